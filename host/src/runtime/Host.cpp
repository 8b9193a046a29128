// The C++ API: configuration, classes, host values, calls and threads,
// built on the same functions the entry points use.
#include <host/Host.h>

#include "calls/Invoke.h"
#include "objects/HostClasses.h"
#include "runtime/FrameworkMethods.h"
#include "runtime/State.h"
#include "runtime/Threads.h"
#include "values/Arrays.h"
#include "values/Strings.h"
#include "values/Texts.h"
#include "values/Variants.h"

namespace host {

// Checks in a fixed order: a call that failed throws its error text, a call that went through but
// raised throws the class and message of the exception, and the value comes back only when neither
// happened.
const Value& CallResult::get() const {
  if (!ok()) throw Error(error_);
  if (exception_) throw Error("raised " + exception_->className + ": " + exception_->message);
  return value_;
}

std::string CallResult::describe() const {
  if (!ok()) return "failed: " + error_;
  if (exception_) return "raised " + exception_->className + ": " + exception_->message;
  return "ok: " + value_.describe();
}

// An empty text is replaced by a general one, so describe() and the Error thrown by get() have
// something to say after a failure.
CallResult CallResult::failure(std::string error) {
  CallResult r;
  r.error_ = error.empty() ? "the call failed" : std::move(error);
  return r;
}

// Success means that the call itself went through. It may still carry an exception raised by the
// called code, and get() then throws instead of giving the value.
CallResult CallResult::success(Value value, std::optional<RaisedException> exception) {
  CallResult r;
  r.value_ = std::move(value);
  r.exception_ = std::move(exception);
  return r;
}

Host::Host() = default;

Host& Host::get() {
  // Created on the first call and never deleted, so the reference stays valid even in destructors
  // that run at process exit.
  static Host* host = new Host();
  TheState();
  return *host;
}

// The check for live objects comes before any change, so a refused reset leaves classes, lists and
// configuration as they were. Only objects of plugin classes block it; objects of host classes may
// stay alive across a reset.
bool Host::reset(const Config& config, std::string* why) {
  State& s = TheState();
  std::string alive;
  s.ledger.forEachLive([&](const void* p, Counted kind) {
    // The ledger counts other kinds too, and only an Object has the header with the class pointer
    // that is read below.
    if (kind != Counted::Object) return;
    auto o = static_cast<REALobject>(const_cast<void*>(p));
    // Names are added until the list has 200 characters. The name that crosses the limit is still
    // written whole: at 198 characters one more is added, at 200 none. A class appears once for
    // each of its live objects found before that.
    if (!o->cls->hostClass && alive.size() < 200) alive += (alive.empty() ? "" : ", ") + o->cls->name;
  });
  if (!alive.empty()) {
    if (why) *why = "objects of plugin classes are still alive: " + alive;
    return false;
  }
  s.classes->dropPluginClasses();
  s.lookups.clear();
  s.lateAsked.clear();
  s.registrationErrors.clear();
  s.config = config;
  RegisterApplicationClass(config.app);
  return true;
}

// Refers to the live settings. reset() assigns over them in place, so a reference kept across it
// shows the new configuration.
const Config& Host::config() const {
  return TheState().config;
}

REALResolver Host::resolver() {
  return TheResolver();
}

// Returned as a copy, so a list taken before reset() keeps its entries when reset() clears the
// original.
std::vector<std::string> Host::lookups() const {
  return TheState().lookups;
}

const ClassInfo* Host::findClass(std::string_view name) const {
  return FindClass(name);
}

// In order of registration; a class dropped and registered again moves to the end. The list is a
// copy, and its pointers outlive a drop because the table keeps each ClassInfo it was given.
std::vector<const ClassInfo*> Host::classes() const {
  return Classes().ordered();
}

std::vector<std::string> Host::registrationErrors() const {
  return TheState().registrationErrors;
}

StringRef Host::string(std::string_view utf8) {
  return StringRef::adopt(NewString(utf8, kEncodingUTF8));
}

StringRef Host::string(std::string_view bytes, Encoding encoding) {
  return StringRef::adopt(NewString(bytes, encoding));
}

// Goes through a host string to get the UTF-16 form. Bytes that do not convert throw, and the
// intermediate string gives back its reference on either way out.
TextRef Host::text(std::string_view utf8) {
  StringRef s = string(utf8);
  auto utf16 = StringToUTF16(s.get());
  if (!utf16) throw Error("the text is not UTF-8");
  return TextRef::adopt(NewText(std::move(*utf16)));
}

ObjectRef Host::memoryBlock(std::span<const std::uint8_t> bytes) {
  return ObjectRef::adopt(NewMemoryBlockObject(bytes));
}

ObjectRef Host::memoryBlock(std::size_t size) {
  std::vector<std::uint8_t> zeros(size);
  return memoryBlock(zeros);
}

ObjectRef Host::folderItem(const std::string& path) {
  return ObjectRef::adopt(NewFolderItemObject(path));
}

ObjectRef Host::date(const DateFields& fields) {
  return ObjectRef::adopt(NewDateObject(fields));
}

// Entries are set in the order given. Keys and values are both boxed first, as DictionarySet takes
// objects, and the local references to the boxes end with each turn of the loop.
ObjectRef Host::dictionary(const std::vector<std::pair<Value, Value>>& entries) {
  ObjectRef d = ObjectRef::adopt(NewDictionaryObject());
  for (const auto& [key, value] : entries) {
    ObjectRef k = ObjectRef::adopt(BoxValue(key));
    ObjectRef v = ObjectRef::adopt(BoxValue(value));
    DictionarySet(d.get(), k.get(), v.get());
  }
  return d;
}

ObjectRef Host::variant(const Value& value) {
  return ObjectRef::adopt(BoxValue(value));
}

ObjectRef Host::variant(const Value& value, VariantType type) {
  REALobject v = BoxValue(value, type);
  // A null box is the right answer only when nil was asked for. With another type code it means
  // that the value does not fit.
  if (!v && type != kTypeNil)
    throw Error("a variant of type code " + std::to_string(type) + " cannot hold " + value.describe());
  return ObjectRef::adopt(v);
}

// The values are appended one by one. The first that does not fit throws with its index counted
// from 0, so the third value is "element 2", and the partly filled array is released on the way
// out.
ObjectRef Host::array(VariantType elementType, const std::vector<Value>& values) {
  ObjectRef a = ObjectRef::adopt(NewArray(elementType, 0));
  if (!a) throw Error("there are no arrays of element type code " + std::to_string(elementType));
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!ArrayAppend(a.get(), values[i]))
      throw Error("element " + std::to_string(i) + " (" + values[i].describe() +
                  ") does not fit an array of element type code " + std::to_string(elementType));
  return a;
}

// adopt takes over the one reference NewObject returns. Only the constructor hooks of the class
// chain run here, not a Constructor method; construct() does both. An unknown class name gives an
// empty reference rather than an Error.
ObjectRef Host::newInstance(std::string_view className) {
  return ObjectRef::adopt(NewObject(className));
}

// Builds the exception object without raising it. A property the class does not have is skipped,
// so the message or number may be left out, and an unknown class gives an empty reference.
ObjectRef Host::exception(std::string_view className, std::string_view message, std::int64_t errorNumber) {
  ObjectRef e = newInstance(className);
  if (!e) return e;
  const ClassInfo* declaring = nullptr;
  if (const PropertyInfo* p = FindProperty(e->cls, "Message", &declaring))
    WriteProperty(e.get(), declaring, *p, Value(message));
  if (const PropertyInfo* p = FindProperty(e->cls, "ErrorNumber", &declaring))
    WriteProperty(e.get(), declaring, *p, Value::integer(static_cast<std::intptr_t>(errorNumber)));
  return e;
}

namespace {

const ClassInfo* ClassOrThrow(std::string_view className) {
  const ClassInfo* cls = FindClass(className);
  if (!cls) throw Error("no class named " + std::string(className) + " is registered");
  return cls;
}

// The kind is tested before the handle is taken out, and the handle must be live because callers
// read its class next. A null handle is refused as not live. No reference is added.
REALobject Receiver(const Value& object) {
  if (object.kind() != Value::Kind::Object)
    throw Error("the receiver is " + object.describe() + ", not an object");
  REALobject o = object.object();
  if (!IsLiveObject(o)) throw Error("the receiver is not a live object");
  return o;
}

// Names the class that was asked, even if the member is inherited: a member of Base looked up
// through Derived reads "Derived.member".
std::string What(const ClassInfo* cls, std::string_view member) {
  return cls->name + "." + std::string(member);
}

}  // namespace

CallResult Host::construct(std::string_view className, const std::vector<Value>& args) {
  return construct(className, "Constructor", args);
}

// The exact text "Constructor" means any constructor, and a class without one is then accepted if
// there are no arguments. Any other text, such as a full declaration, must match something.
CallResult Host::construct(std::string_view className, std::string_view constructor,
                           const std::vector<Value>& args) {
  return RunCall([&]() -> Value {
    const ClassInfo* cls = ClassOrThrow(className);
    std::vector<const MethodInfo*> constructors;
    // Starts at the class itself and moves to its super only while nothing is found. The first
    // class that yields candidates ends the walk, so constructors above it are not considered.
    for (const ClassInfo* c = cls; c && constructors.empty(); c = c->super)
      constructors = Candidates(c, constructor, false, false);
    // A constructor asked for by its declaration must be there.
    if (constructors.empty() && constructor != "Constructor")
      throw Error(What(cls, constructor) + ": no such member");
    const MethodInfo* chosen = constructors.empty()
                                   ? nullptr
                                   : ChooseOverload(constructors, What(cls, "Constructor"), args, nullptr);
    // Decided before the object exists, so arguments that nothing can take create no object and
    // run no hooks.
    if (!chosen && !args.empty()) throw Error(cls->name + " has no Constructor that takes arguments");
    // The constructor hooks run inside NewObject, base class first, before the chosen Constructor
    // is called. If that call throws, the reference held here is given back.
    ObjectRef o = ObjectRef::adopt(NewObject(cls));
    if (chosen) CallMethod(o.get(), *chosen, args, nullptr);
    return Value(std::move(o));
  });
}

CallResult Host::call(const Value& object, std::string_view member, const std::vector<Value>& args) {
  // Kept outside the body because the body can return only a Value. It stays empty when the call
  // fails before CallMethod fills it.
  std::vector<Value> byRef;
  CallResult r = RunCall([&]() -> Value {
    REALobject o = Receiver(object);
    const MethodInfo* m =
        ChooseOverload(Candidates(o->cls, member, false, false), What(o->cls, member), args, nullptr);
    return CallMethod(o, *m, args, nullptr, &byRef);
  });
  r.setByRefValues(std::move(byRef));
  return r;
}

// Differs from call() in having no receiver: the class is found by name, Candidates is asked for
// shared members, and CallMethod gets a null object.
CallResult Host::callShared(std::string_view className, std::string_view member,
                            const std::vector<Value>& args) {
  std::vector<Value> byRef;
  CallResult r = RunCall([&]() -> Value {
    const ClassInfo* cls = ClassOrThrow(className);
    const MethodInfo* m =
        ChooseOverload(Candidates(cls, member, true, false), What(cls, member), args, nullptr);
    return CallMethod(nullptr, *m, args, nullptr, &byRef);
  });
  r.setByRefValues(std::move(byRef));
  return r;
}

CallResult Host::callGlobal(std::string_view member, const std::vector<Value>& args) {
  return RunCall([&]() -> Value {
    std::vector<const MethodInfo*> candidates;
    // A text with a parenthesis is read as a declaration and matched by signature, so "LenB( s as
    // string ) as integer" picks that one form, while "LenB" matches by name and leaves the choice
    // to the arguments. A text that does not parse is compared as a name.
    auto wanted = member.find('(') != std::string_view::npos ? ParseDeclaration(member) : std::nullopt;
    for (const MethodInfo& m : FrameworkMethods())
      if (wanted ? SameSignature(m.declaration, *wanted) : SameIdentifier(m.declaration.name, member))
        candidates.push_back(&m);
    const MethodInfo* m = ChooseOverload(candidates, member, args, nullptr);
    return CallMethod(nullptr, *m, args, nullptr);
  });
}

// Calls a method that is assigned to, as in object.Item(3) = "x", where args holds 3 and value
// holds "x". The value takes part in choosing the overload as well as in the call.
CallResult Host::assign(const Value& object, std::string_view member, const std::vector<Value>& args,
                        const Value& value) {
  return RunCall([&]() -> Value {
    REALobject o = Receiver(object);
    const MethodInfo* m =
        ChooseOverload(Candidates(o->cls, member, false, true), What(o->cls, member), args, &value);
    return CallMethod(o, *m, args, &value);
  });
}

CallResult Host::get(const Value& object, std::string_view property) {
  return RunCall([&]() -> Value {
    REALobject o = Receiver(object);
    // Receives the class of the chain that declares the property, which may be a base of the
    // object's class. ReadProperty needs it beside the object.
    const ClassInfo* declaring = nullptr;
    const PropertyInfo* p = FindProperty(o->cls, property, &declaring);
    if (!p) throw Error(What(o->cls, property) + ": no such property");
    return ReadProperty(o, declaring, *p);
  });
}

// A successful write returns an empty Value, so only the state of the result tells anything.
CallResult Host::set(const Value& object, std::string_view property, const Value& value) {
  return RunCall([&]() -> Value {
    REALobject o = Receiver(object);
    const ClassInfo* declaring = nullptr;
    const PropertyInfo* p = FindProperty(o->cls, property, &declaring);
    if (!p) throw Error(What(o->cls, property) + ": no such property");
    WriteProperty(o, declaring, *p, value);
    return Value();
  });
}

CallResult Host::getShared(std::string_view className, std::string_view property) {
  return RunCall([&]() -> Value {
    const ClassInfo* cls = ClassOrThrow(className);
    const PropertyInfo* p = FindSharedProperty(cls, property);
    if (!p) throw Error(What(cls, property) + ": no such shared property");
    return ReadSharedProperty(*p);
  });
}

CallResult Host::setShared(std::string_view className, std::string_view property, const Value& value) {
  return RunCall([&]() -> Value {
    const ClassInfo* cls = ClassOrThrow(className);
    const PropertyInfo* p = FindSharedProperty(cls, property);
    if (!p) throw Error(What(cls, property) + ": no such shared property");
    WriteSharedProperty(*p, value);
    return Value();
  });
}

// Gives the caller's own code the same treatment as the calls above, with its outcome in a
// CallResult.
CallResult Host::run(const std::function<Value()>& body) {
  return RunCall(body);
}

// Empty for a value that is not an object and also for a handle that is no longer live.
std::string Host::className(const Value& object) const {
  return object.kind() == Value::Kind::Object ? ClassNameOf(object.object()) : std::string();
}

// True for the class itself and its bases. Null, dead handles and unknown class names all give
// false.
bool Host::isA(const Value& object, std::string_view className) const {
  return object.kind() == Value::Kind::Object && IsA(object.object(), className);
}

VariantType Host::varType(const Value& value) const {
  if (value.kind() == Value::Kind::Object) return static_cast<VariantType>(VarTypeOf(value.object()));
  // A plain value has no type code until it is boxed, so a temporary box is made and released on
  // return.
  ObjectRef box = ObjectRef::adopt(BoxValue(value));
  return static_cast<VariantType>(VarTypeOf(box.get()));
}

std::vector<std::uint8_t> Host::bytes(const Value& v) const {
  const std::span<const std::uint8_t> b = view(v);
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

// Copies nothing: the span points at the bytes of the string or memory block and must not be used
// after they are gone. bytes() gives a copy to keep.
std::span<const std::uint8_t> Host::view(const Value& v) const {
  if (v.kind() == Value::Kind::String) {
    std::string_view b = StringBytes(v.string());
    return {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()};
  }
  if (v.kind() == Value::Kind::Object) return MemoryBlockBytes(v.object());
  throw Error(v.describe() + " is neither a String nor a MemoryBlock");
}

Encoding Host::encoding(const Value& string) const {
  return StringEncoding(string.string());
}

// The null pointer stands for both cases, a value that is not an object and an object without a
// path, so one test covers them.
std::string Host::path(const Value& folderItem) const {
  const std::string* p =
      folderItem.kind() == Value::Kind::Object ? FolderItemPath(folderItem.object()) : nullptr;
  if (!p) throw Error(folderItem.describe() + " is not a FolderItem");
  return *p;
}

std::optional<DateFields> Host::dateFields(const Value& date) const {
  return date.kind() == Value::Kind::Object ? DateObjectFields(date.object()) : std::nullopt;
}

// Keys and values come back as objects, the form dictionary() stored them in; unbox() turns one
// into a plain value.
std::vector<std::pair<Value, Value>> Host::entries(const Value& dictionary) const {
  std::vector<std::pair<Value, Value>> out;
  for (auto [k, v] : DictionaryEntries(dictionary.object()))
    out.emplace_back(Value::object(k), Value::object(v));
  return out;
}

std::vector<Value> Host::elements(const Value& array) const {
  return ArrayElements(array.object());
}

VariantType Host::arrayElementType(const Value& array) const {
  return static_cast<VariantType>(ArrayElementType(array.object()));
}

// A value that is not an object is returned unchanged, so callers need not test first.
Value Host::unbox(const Value& variant) const {
  return variant.kind() == Value::Kind::Object ? UnboxValue(variant.object()) : variant;
}

HostThread Host::startThread(std::function<void()> body) {
  if (!onHostThread()) throw Error("host threads are started from a host thread");
  return HostThread(StartHostThread(std::move(body)));
}

void Host::join(HostThread& thread) {
  // Tested before the thread check, so joining a handle that is already joined does nothing,
  // whichever thread asks.
  if (!thread.joinable()) return;
  if (!onHostThread()) throw Error("host threads are joined from a host thread");
  JoinHostThread(thread.id_);
  // Cleared only once the join has returned, so a join that throws leaves the handle with its id.
  thread.id_ = 0;
}

void Host::yield() {
  YieldHostThread();
}

void Host::yieldAtLoopEnd() {
  YieldHostThreadAtLoopEnd();
}

bool Host::onHostThread() const {
  return OnHostThread();
}

// The live ledger, not a snapshot: faults noted by later calls show through the same reference.
Ledger& Host::ledger() {
  return TheState().ledger;
}

}  // namespace host
