// Members of host classes and objects, reached through the host's own calls
// by name (which choose the overload, fill in defaults, convert arguments and
// report exceptions), New, and the passage of values to and from the host.
#include "Interpreter.h"

#include <host/Classes.h>

#include <cstdlib>

namespace script {

namespace {

// The names a class answers to, along its chain, for near matches.
std::vector<std::string> MemberNames(const host::ClassInfo* cls, bool shared) {
  // The walk goes from the class up to its ancestors, so the nearest names come first, and a name
  // declared at two levels is listed twice. Constants are added whatever "shared" says, since they
  // answer through a class and through an object alike. A null class gives an empty list.
  std::vector<std::string> names;
  for (const host::ClassInfo* c = cls; c; c = c->super) {
    for (const host::PropertyInfo& p : shared ? c->sharedProperties : c->properties)
      names.push_back(p.name);
    for (const host::MethodInfo& m : shared ? c->sharedMethods : c->methods)
      names.push_back(m.declaration.name);
    for (const host::ConstantInfo& k : c->constants)
      names.push_back(k.name);
  }
  return names;
}

// The pointer returned points into the list itself, so it is good only as long as that list stays
// unchanged.
const host::PropertyInfo* FindIn(const std::vector<host::PropertyInfo>& list, const std::string& name) {
  for (const host::PropertyInfo& p : list)
    if (host::SameIdentifier(p.name, name)) return &p;
  return nullptr;
}

// Searching upwards from the class means a property declared again in a subclass hides the
// inherited one. A null class gives null, so the result of classNamed can be passed in untested,
// as objectMember does with "Variant".
const host::PropertyInfo* Property(const host::ClassInfo* cls, const std::string& name, bool shared) {
  for (const host::ClassInfo* c = cls; c; c = c->super)
    if (const host::PropertyInfo* p = FindIn(shared ? c->sharedProperties : c->properties, name)) return p;
  return nullptr;
}

// Tells only that some overload of the name exists; which one is called is settled later, by
// Choose and the host. Callers use it to pick between a call, a property access and an error
// message.
bool HasMethod(const host::ClassInfo* cls, const std::string& name, bool shared) {
  for (const host::ClassInfo* c = cls; c; c = c->super)
    for (const host::MethodInfo& m : shared ? c->sharedMethods : c->methods)
      if (host::SameIdentifier(m.declaration.name, name)) return true;
  return false;
}

// There is no "shared" flag because a class keeps a single list of constants. The nearest
// declaration wins, as in Property.
const host::ConstantInfo* Constant(const host::ClassInfo* cls, const std::string& name) {
  for (const host::ClassInfo* c = cls; c; c = c->super)
    for (const host::ConstantInfo& k : c->constants)
      if (host::SameIdentifier(k.name, name)) return &k;
  return nullptr;
}

// A constant's value as registered: a number, a quoted string, or text.
Value ConstantValue(const std::string& text) {
  // The length test keeps a lone quote from serving as both the opening and the closing one, which
  // would make size() - 2 wrap around. With "ab" in quotes the size is 4, and substr(1, 2) gives
  // ab.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return Value::string(text.substr(1, text.size() - 2));
  char* end = nullptr;
  // Base 0 lets the prefix choose the base, so 0x10 reads as 16. The number counts only if it uses
  // up the whole text: 1.5 stops at the point and goes on to strtod. The test for empty text is
  // needed because there "end" is at the terminator too, and the constant would become 0.
  const long long i = std::strtoll(text.c_str(), &end, 0);
  if (!text.empty() && *end == '\0') return Value::integer(i);
  const double d = std::strtod(text.c_str(), &end);
  if (!text.empty() && *end == '\0') return Value::real(d);
  // Tried after both number forms have failed; what is left over becomes plain text below.
  if (host::SameIdentifier(text, "true") || host::SameIdentifier(text, "false"))
    return Value::boolean(host::SameIdentifier(text, "true"));
  return Value::string(text);
}

// The member to call: its name, or, when the arguments leave overloads
// that differ only where a Nil is passed (Nil fits any object or String),
// the one declaration whose parameter types are the declared types of the
// variables passed there, as the host's compiler chooses.
std::string Choose(const host::ClassInfo* cls, const std::string& name, bool shared,
                   const std::vector<Value>& args, const std::vector<TypeRef>& declared) {
  // Looks for a Nil argument that came from a variable with a declared type. A literal Nil, or the
  // result of a call, has an empty type name in "declared" and does not count. The second bound
  // matters because "declared" is empty when the caller had no call expression to read types from.
  bool nilWithType = false;
  for (std::size_t i = 0; i < args.size() && i < declared.size(); ++i)
    nilWithType |= args[i].isNil() && !declared[i].name.empty();
  // The usual case: nothing is ambiguous in the way described above, so the host gets the bare
  // name and picks the overload from the values.
  if (!nilWithType) return name;
  std::vector<const host::MethodInfo*> fitting;
  for (const host::ClassInfo* c = cls; c; c = c->super)
    for (const host::MethodInfo& m : shared ? c->sharedMethods : c->methods) {
      // Keeps the overloads that can take this number of arguments: with three listed parameters,
      // one of them required, 1 to 3 arguments fit. The upper limit also keeps d.params[i] below
      // within the listed parameters. Methods that take an assigned value are left out, since
      // those are reached through assignMember.
      const host::Declaration& d = m.declaration;
      if (!host::SameIdentifier(d.name, name) || d.hasAssigns() || args.size() > d.listedCount() ||
          args.size() < d.requiredCount())
        continue;
      // Name and arrayness must both match exactly; a parameter of a superclass type does not
      // agree. Given Draw(p As Picture) and Draw(g As Group), a Nil held in a variable declared As
      // Group leaves just the second. Arguments that are not Nil are not looked at, as the host
      // can judge those by value.
      bool agrees = true;
      for (std::size_t i = 0; i < args.size() && i < declared.size(); ++i)
        if (args[i].isNil() && !declared[i].name.empty())
          agrees &= host::SameIdentifier(d.params[i].type.name, declared[i].name) &&
                    d.params[i].type.isArray == declared[i].isArray;
      if (agrees) fitting.push_back(&m);
    }
  // A full declaration is passed on only when exactly one fits. With none, or with two along the
  // class chain, the bare name goes to the host, which then chooses or reports the problem.
  return fitting.size() == 1 ? fitting[0]->declarationText : name;
}

// Gives the element code for an array handed to the host. Widths are not kept: whole numbers go
// out as Int64 and fractional ones as Double, and whatever is not one of the four plain types
// travels as objects.
host::VariantType ElementCode(const std::string& type) {
  switch (ClassifyType(type)) {
    case TypeClass::Integer:
      return host::kTypeInt64;
    case TypeClass::Double:
      return host::kTypeDouble;
    case TypeClass::Boolean:
      return host::kTypeBoolean;
    case TypeClass::String:
      return host::kTypeString;
    default:
      return host::kTypeObject;
  }
}

}  // namespace

// Gives null for a name the host does not know, so the result must be tested unless isClassName
// has just returned true for that name.
const host::ClassInfo* Interpreter::classNamed(const std::string& name) const {
  return host_.findClass(name);
}

// A variable or a script function of the same name hides the class. Since a true answer includes a
// successful lookup, evalMember and assignMember dereference classNamed right after it without
// another test.
bool Interpreter::isClassName(const Expr& e) const {
  if (e.kind != ExprKind::Name) return false;
  return !findVariable(e.text) && !findFunction(e.text) && classNamed(e.text);
}

// Does not return: it throws a host exception object wrapped in a ScriptRaise, where mistakes in
// the script itself are thrown as ScriptError. Callers rely on that and carry on below the call as
// if the bad case were ruled out.
void Interpreter::raise(const std::string& className, const std::string& message, Pos pos) {
  host::ObjectRef e = host_.exception(className, message);
  throw ScriptRaise{host::Value(std::move(e)), pos};
}

// The script has one integer and one floating type, so the host's many kinds are folded into those
// two. Plain kinds return from inside the switch; an object leaves it and is then sorted into
// array, boxed value or real object.
Value Interpreter::fromHost(const host::Value& v) {
  using K = host::Value::Kind;
  switch (v.kind()) {
    case K::Nil:
      return {};
    case K::Boolean:
      return Value::boolean(v.asBool());
    case K::Integer:
    case K::Int32:
    case K::Int64:
    case K::UInt32:
    case K::Color:
      return Value::integer(v.asInt64());
    case K::UInt64:
      // The 64 bits are kept and read as signed, so the largest UInt64 comes out as -1.
      return Value::integer(static_cast<std::int64_t>(v.asUInt64()));
    case K::Pointer:
      // A pointer becomes its address as a number; toHost would hand it back as an Integer, not as
      // a Pointer.
      return Value::integer(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(v.asPointer())));
    case K::Single:
    case K::Double:
      return Value::real(v.asDouble());
    case K::String:
    case K::Text:
      return Value::string(v.asString());
    case K::Object:
      break;
  }
  const std::string cls = host_.className(v);
  if (host::SameIdentifier(cls, "Array")) {
    // The script works on its own ArrayData, filled element by element through fromHost, so later
    // changes on the script's side do not reach the host's array. The element name set here is
    // what arrayMember coerces to when something is appended or inserted.
    auto a = std::make_shared<ArrayData>();
    const host::VariantType code = host_.arrayElementType(v);
    a->element.name = code == host::kTypeString || code == host::kTypeText     ? "String"
                      : code == host::kTypeDouble || code == host::kTypeSingle ? "Double"
                      : code == host::kTypeBoolean                             ? "Boolean"
                      : code == host::kTypeInt32 || code == host::kTypeInt64   ? "Integer"
                                                                               : "Variant";
    for (const host::Value& item : host_.elements(v))
      a->items.push_back(fromHost(item));
    return Value::array(std::move(a));
  }
  // A boxed plain value reads as that value; objects are their own variants.
  if (host::SameIdentifier(cls, "Variant")) {
    // Unboxing that yields the very same object means there was no box to open; without the
    // identity test the recursion would not end. A box around 5 comes back as the Integer 5.
    host::Value inner = host_.unbox(v);
    if (inner.kind() != K::Object || inner.object() != v.object()) return fromHost(inner);
  }
  return Value::object(v);
}

// The reverse of fromHost. An object goes over as the host value it already is, while an array is
// converted into a separate list, so what the host does to that array is not seen in the script's
// ArrayData.
host::Value Interpreter::toHost(const Value& v, Pos pos) {
  switch (v.kind()) {
    case Value::Kind::Nil:
      return {};
    case Value::Kind::Boolean:
      return host::Value(v.asBool());
    case Value::Kind::Integer:
      return host::Value::integer(static_cast<std::intptr_t>(v.asInteger()));
    case Value::Kind::Double:
      return host::Value(v.asDouble());
    case Value::Kind::String:
      return host::Value(v.asString());
    case Value::Kind::Object:
      return v.asObject();
    case Value::Kind::Array: {
      std::vector<host::Value> items;
      for (const Value& item : v.asArray()->items)
        items.push_back(toHost(item, pos));
      return host::Value(host_.array(ElementCode(v.asArray()->element.name), items));
    }
  }
  return {};
}

// Keeps the order of the arguments, because the host matches them to parameters by position.
std::vector<host::Value> Interpreter::hostArgs(const std::vector<Value>& args, Pos pos) {
  std::vector<host::Value> out;
  for (const Value& a : args)
    out.push_back(toHost(a, pos));
  return out;
}

// Every host call made here for a member or a constructor passes through this, setters included,
// since it is what turns failures into throws. A call that could not be made becomes a
// ScriptError; an exception raised by the called code becomes a ScriptRaise; only after both tests
// is the value read.
Value Interpreter::result(const host::CallResult& r, Pos pos) {
  if (!r.ok()) throw ScriptError(pos, r.error());
  if (r.raised()) {
    const host::RaisedException& e = *r.exception();
    // The original exception object is passed on when there is one, so its class and contents
    // survive. Otherwise a new one is built from the class name and message.
    if (e.object) throw ScriptRaise{host::Value(e.object), pos};
    raise(e.className, e.message, pos);
  }
  return fromHost(r.value());
}

// Gives one entry per argument, in step with the argument values, for Choose to compare. For the
// arguments a, 3, b the result is the type of a, an empty TypeRef, and the type of b. "first"
// skips operands that are not arguments: a Call holds its callee as operand 0, while New has its
// arguments from 0.
std::vector<TypeRef> Interpreter::declaredTypes(const Expr* call, const std::vector<Value>* args,
                                                std::size_t first) {
  std::vector<TypeRef> types;
  if (!call || !args) return types;
  for (std::size_t i = first; i < call->operands.size(); ++i) {
    const Expr& arg = *call->operands[i];
    const Variable* v = arg.kind == ExprKind::Name ? findVariable(arg.text) : nullptr;
    types.push_back(v ? v->type : TypeRef());
  }
  return types;
}

// Tries the owner as System, then as a class, then as a value. A null "args" means the member was
// written without parentheses, which is not the same as an empty list: constants and shared
// properties are read only when it is null. The arguments are already values here, so the owner is
// evaluated after them.
Value Interpreter::evalMember(const Expr& member, const std::vector<Value>* args, Pos pos, const Expr* call) {
  const Expr& owner = *member.operands[0];
  const std::string& name = member.text;
  if (owner.kind == ExprKind::Name && host::SameIdentifier(owner.text, "System") &&
      !findVariable(owner.text)) {
    // The table is keyed in lower case with the prefix, so System.Beep is looked up as
    // "system.beep". A variable called System takes precedence over these built-ins.
    auto builtin = Builtins().find("system." + Lowercase(name));
    if (builtin == Builtins().end()) throw ScriptError(member.pos, "System has no member " + name);
    std::vector<Value> none = args ? *args : std::vector<Value>();
    return builtin->second(*this, none, pos);
  }
  const std::vector<TypeRef> declared = declaredTypes(call, args);
  // Tested before eval, because a class name has no value of its own to evaluate.
  if (isClassName(owner)) return sharedMember(*classNamed(owner.text), name, args, member.pos, declared);
  const Value object = eval(owner);
  // The order of the tests matters: script arrays are not host objects and have their own members,
  // and a Nil owner raises a host exception, whereas a member asked of a plain value is a
  // ScriptError.
  if (object.kind() == Value::Kind::Array) return arrayMember(object, name, args, member.pos);
  if (object.isNil()) raise("NilObjectException", "This object is Nil, so it has no " + name, member.pos);
  if (object.kind() != Value::Kind::Object)
    throw ScriptError(member.pos, describe(object) + " has no member " + name);
  return objectMember(object, name, args, member.pos, declared);
}

Value Interpreter::sharedMember(const host::ClassInfo& cls, const std::string& name,
                                const std::vector<Value>* args, Pos pos,
                                const std::vector<TypeRef>& declared) {
  // Constants and properties answer only without parentheses; with them, the search goes straight
  // to the methods. A method may still be called without parentheses, and then gets an empty
  // argument list.
  if (const host::ConstantInfo* k = Constant(&cls, name); k && !args) return ConstantValue(k->value);
  if (!args && Property(&cls, name, true)) return result(host_.getShared(cls.name, name), pos);
  if (HasMethod(&cls, name, true))
    return result(host_.callShared(cls.name, args ? Choose(&cls, name, true, *args, declared) : name,
                                   hostArgs(args ? *args : std::vector<Value>(), pos)),
                  pos);
  // An instance member named through its class gets its own message, since "no shared member"
  // alone would hide that the name does exist.
  if (HasMethod(&cls, name, false) || Property(&cls, name, false))
    throw ScriptError(
        pos, name + " is a member of each " + cls.name + " object, not of the class; call it on an object");
  std::vector<std::string> names = MemberNames(&cls, true);
  throw ScriptError(pos, cls.name + " has no shared member " + name + DidYouMean(name, names));
}

Value Interpreter::objectMember(const Value& object, const std::string& name, const std::vector<Value>* args,
                                Pos pos, const std::vector<TypeRef>& declared) {
  // The lookup uses the class of the object itself, not the declared type of the variable holding
  // it, so members of a subclass can be reached.
  const host::ClassInfo* cls = classNamed(className(object));
  if (!cls) throw ScriptError(pos, "this object's class is not registered");
  const host::Value& o = object.asObject();
  // When a class has both a method and a property of one name, parentheses decide: obj.Size()
  // calls the method and obj.Size reads the property.
  if (HasMethod(cls, name, false) && (args || !Property(cls, name, false)))
    return result(host_.call(o, args ? Choose(cls, name, false, *args, declared) : name,
                             hostArgs(args ? *args : std::vector<Value>(), pos)),
                  pos);
  // The variant properties (Type, StringValue, ...) answer for every object.
  if (Property(cls, name, false) || Property(classNamed("Variant"), name, false)) {
    Value v = result(host_.get(o, name), pos);
    // Arguments on a property index its value: obj.Items(2) reads Items and then takes element 2
    // of it. Empty parentheses give the value itself.
    if (args && !args->empty()) return element(v, *args, pos);
    return v;
  }
  if (const host::ConstantInfo* k = Constant(cls, name); k && !args) return ConstantValue(k->value);
  // A shared member can be reached through an object of its class too.
  if (HasMethod(cls, name, true) || Property(cls, name, true))
    return sharedMember(*cls, name, args, pos, declared);
  std::vector<std::string> names = MemberNames(cls, false);
  for (const std::string& shared : MemberNames(cls, true))
    names.push_back(shared);
  throw ScriptError(pos, cls->name + " has no member " + name + DidYouMean(name, names));
}

Value Interpreter::arrayMember(const Value& array, const std::string& name, const std::vector<Value>* args,
                               Pos pos) {
  // This is the array's own storage, not a copy, so an Append or Remove is seen through every
  // Value that shares this ArrayData.
  ArrayData& a = *array.asArray();
  const std::string n = Lowercase(name);
  // Missing parentheses count as zero arguments, so a.Count and a.Count() are the same. It also
  // means that once need(1) or need(2) has passed, "args" cannot be null and may be dereferenced.
  const std::size_t count = args ? args->size() : 0;
  auto need = [&](std::size_t k) {
    if (count != k) throw ScriptError(pos, name + " takes " + std::to_string(k) + " argument(s)");
  };
  // The cast comes before the subtraction so that an empty array gives -1 rather than a huge
  // unsigned number; three elements give 2.
  if (n == "ubound" || n == "lastrowindex" || n == "lastindex") {
    need(0);
    return Value::integer(static_cast<std::int64_t>(a.items.size()) - 1);
  }
  if (n == "count") {
    need(0);
    return Value::integer(static_cast<std::int64_t>(a.items.size()));
  }
  if (n == "append" || n == "add") {
    need(1);
    // The value is coerced before it is stored, so a value of the wrong type throws and leaves the
    // array as it was.
    a.items.push_back(coerce((*args)[0], a.element, "an element of this array", pos));
    return {};
  }
  if (n == "insert" || n == "addat") {
    need(2);
    // An index equal to the size is allowed and appends: three elements accept 0 to 3. The sign is
    // tested before the unsigned cast, which would otherwise turn -1 into a huge number.
    const Value& index = (*args)[0];
    if (index.kind() != Value::Kind::Integer || index.asInteger() < 0 ||
        static_cast<std::uint64_t>(index.asInteger()) > a.items.size())
      raise("OutOfBoundsException", "Cannot insert at " + text(index, "Insert", pos), pos);
    a.items.insert(a.items.begin() + index.asInteger(),
                   coerce((*args)[1], a.element, "an element of this array", pos));
    return {};
  }
  if (n == "remove" || n == "removeat") {
    need(1);
    // There is no bounds test here; erase needs an index below the size, and checkedIndex is
    // relied on to supply one.
    a.items.erase(a.items.begin() + static_cast<std::ptrdiff_t>(checkedIndex(a, (*args)[0], pos)));
    return {};
  }
  if (n == "pop") {
    need(0);
    if (a.items.empty()) raise("OutOfBoundsException", "Pop of an empty array", pos);
    // Copied first, because pop_back destroys the element.
    Value last = a.items.back();
    a.items.pop_back();
    return last;
  }
  if (n == "indexof") {
    need(1);
    // Kinds must match before equal is asked, so Integer 1 is not found in a place holding Double
    // 1.0. The lowest matching index wins, and -1 means not found.
    for (std::size_t i = 0; i < a.items.size(); ++i)
      if (a.items[i].kind() == (*args)[0].kind() && equal(a.items[i], (*args)[0], pos))
        return Value::integer(static_cast<std::int64_t>(i));
    return Value::integer(-1);
  }
  // These names are kept by hand, so a member added above has to be added here as well to be
  // suggested.
  throw ScriptError(pos, "an array has no member " + name +
                             DidYouMean(name, {"Ubound", "LastRowIndex", "Count", "Append", "Add", "Insert",
                                               "AddAt", "Remove", "RemoveAt", "Pop", "IndexOf"}));
}

// "args" is set when the target has parentheses, as in obj.Cell(1, 2) = v, and null for a plain
// property. Neither a class nor an array takes such indexed assignment to its members here.
void Interpreter::assignMember(const Expr& target, const std::vector<Value>* args, const Value& value) {
  const Expr& owner = *target.operands[0];
  const std::string& name = target.text;
  const Pos pos = target.pos;
  if (isClassName(owner)) {
    const host::ClassInfo& cls = *classNamed(owner.text);
    if (!args && Property(&cls, name, true)) {
      // The value returned is dropped; result is called for the exception or error it may throw.
      result(host_.setShared(cls.name, name, toHost(value, pos)), pos);
      return;
    }
    throw ScriptError(
        pos, cls.name + " has no shared property " + name + DidYouMean(name, MemberNames(&cls, true)));
  }
  const Value object = eval(owner);
  if (object.isNil())
    raise("NilObjectException", "This object is Nil, so its " + name + " cannot be set", pos);
  if (object.kind() != Value::Kind::Object)
    throw ScriptError(pos, describe(object) + " has no property " + name + " to assign");
  const host::ClassInfo* cls = classNamed(className(object));
  if (!cls) throw ScriptError(pos, "this object's class is not registered");
  const host::Value v = toHost(value, pos);
  if (!args && Property(cls, name, false)) {
    result(host_.set(object.asObject(), name, v), pos);
    return;
  }
  // Reached for an indexed target, or for a name that is no property. The index arguments and the
  // assigned value go over separately: for obj.Cell(1, 2) = v they are 1, 2 and then v. Whether an
  // overload accepts an assigned value is left to the host.
  if (HasMethod(cls, name, false)) {
    result(host_.assign(object.asObject(), name, hostArgs(args ? *args : std::vector<Value>(), pos), v), pos);
    return;
  }
  throw ScriptError(pos, cls->name + " has no member " + name + DidYouMean(name, MemberNames(cls, false)));
}

Value Interpreter::construct(const Expr& e) {
  const host::ClassInfo* cls = classNamed(e.text);
  if (!cls) {
    std::vector<std::string> names;
    for (const host::ClassInfo* c : host_.classes())
      names.push_back(c->name);
    throw ScriptError(e.pos, "unknown class " + e.text + DidYouMean(e.text, names));
  }
  // Evaluated only once the class is known, so a misspelt class is reported before the arguments
  // have any side effects.
  std::vector<Value> args = evalArgs(e, 0);
  // Created through a host call of its own. The sign is tested before the cast to an unsigned
  // size, and a null block is turned into an exception the script's way instead of a Nil object.
  if (host::SameIdentifier(cls->name, "MemoryBlock")) {
    if (args.size() != 1 || args[0].kind() != Value::Kind::Integer || args[0].asInteger() < 0)
      throw ScriptError(e.pos, "New MemoryBlock takes its size, an Integer of 0 or more");
    host::ObjectRef block = host_.memoryBlock(static_cast<std::size_t>(args[0].asInteger()));
    if (!block) raise("OutOfMemoryException", "There is not enough memory for the MemoryBlock", e.pos);
    return Value::object(host::Value(std::move(block)));
  }
  // New SomeException(message [, errorNumber]), as newer hosts allow.
  const host::ClassInfo* runtime = classNamed("RuntimeException");
  if (runtime && (cls == runtime || cls->isSubclassOf(runtime)) && !args.empty() &&
      !HasMethod(cls, "Constructor", false)) {
    if (args.size() > 2 || args[0].kind() != Value::Kind::String ||
        (args.size() == 2 && args[1].kind() != Value::Kind::Integer))
      throw ScriptError(e.pos, "New " + cls->name + " takes a message and an error number");
    return Value::object(host::Value(
        host_.exception(cls->name, args[0].asString(), args.size() == 2 ? args[1].asInteger() : 0)));
  }
  // The types are read from operand 0 on, matching evalArgs above, since New has no callee among
  // its operands.
  const std::string constructor = Choose(cls, "Constructor", false, args, declaredTypes(&e, &args, 0));
  return result(host_.construct(cls->name, constructor, hostArgs(args, e.pos)), e.pos);
}

}  // namespace script
