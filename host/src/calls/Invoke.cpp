// Calls through libffi, member lookup and overload choice.
#include "calls/Invoke.h"

#include "objects/Exceptions.h"
#include "objects/Objects.h"
#include "runtime/State.h"
#include "values/Variants.h"

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <cstring>
#include <exception>
#include <optional>

namespace host {

// CArgs gathers one call's arguments in parallel vectors: types_[i] tells libffi how to read
// slots_[i], so every add pushes to both. The order of the adds is the order of the C parameters,
// and call() must come last, because it takes the slots' addresses.
void CArgs::addPointer(void* p) {
  types_.push_back(CType::Pointer);
  slots_.push_back(Slot{});
  slots_.back().p = p;
}

void CArgs::addWord(std::intptr_t w) {
  types_.push_back(CType::SInt64);
  slots_.push_back(Slot{});
  slots_.back().i64 = w;
}

void CArgs::add(const Value& v, const HostType& t) {
  // The copy goes in first and the slot is filled from it, so a string or object handle in the
  // slot belongs to a value that lives as long as this CArgs. The caller may pass a temporary, as
  // CallMethod does for defaults.
  held_.push_back(v);
  types_.push_back(t.ctype);
  slots_.push_back(Slot{});
  ToSlot(held_.back(), t, slots_.back(), temps_);
}

void CArgs::addByRef(const Value& v, const HostType& t) {
  // A scalar fits in one slot and needs no boxing, so the callee can overwrite it in place without
  // any reference changing hands. That is also why the temporaries vector below stays empty.
  if (!IsScalar(t.category)) throw Error("ByRef parameters of type " + t.spelled + " are not supported");
  byRef_.emplace_back(Slot{}, t);
  std::vector<Value> unused;
  ToSlot(v, t, byRef_.back().first, unused);
  addPointer(&byRef_.back().first);
}

// Reads back the slots whose addresses the callee was given. Before call() has run they still hold
// the values passed in.
std::vector<Value> CArgs::byRefValues() const {
  std::vector<Value> out;
  for (const auto& [slot, type] : byRef_)
    out.push_back(FromMemory(type, &slot));
  return out;
}

Value CArgs::call(REALproc fn, const HostType& result) {
  if (!fn) throw Error("the member has no function");
  std::vector<ffi_type*> argTypes;
  std::vector<void*> argValues;
  // Slot addresses are taken here, not in the add methods, because a later push_back could move
  // slots_ and leave earlier addresses dangling.
  for (std::size_t i = 0; i < types_.size(); ++i) {
    argTypes.push_back(FfiType(types_[i]));
    argValues.push_back(&slots_[i]);
  }
  ffi_cif cif;
  // The cif keeps a pointer to the argTypes array instead of copying it, so the vector has to stay
  // alive and unchanged until ffi_call returns.
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types_.size()), FfiType(result.ctype),
                   argTypes.data()) != FFI_OK)
    throw Error("libffi cannot prepare the call");
  // libffi widens integer results narrower than a register to a full word, so the result buffer
  // must not be sized by the declared type. FromResult narrows the value again.
  Slot out{};
  ffi_call(&cif, fn, &out, argValues.data());
  return FromResult(result, out);
}

// A class's own chain is searched first, most derived class first, so a property declared there
// hides a variant property of the same name. `declaring` is written only on a hit, and callers may
// pass null when they don't need it.
const PropertyInfo* FindProperty(const ClassInfo* cls, std::string_view name, const ClassInfo** declaring) {
  for (const ClassInfo* c = cls; c; c = c->super)
    for (const PropertyInfo& p : c->properties)
      if (SameIdentifier(p.name, name)) {
        if (declaring) *declaring = c;
        return &p;
      }
  // The fallback is skipped for a class that already descends from the variant class, as its chain
  // has been searched by then. A null cls ends here with no property.
  if (const ClassInfo* v = VariantClass(); v && cls && !cls->isSubclassOf(v))
    return FindProperty(v, name, declaring);
  return nullptr;
}

// Unlike FindProperty, this has no variant fallback and reports no declaring class, since a shared
// property has no instance data to locate.
const PropertyInfo* FindSharedProperty(const ClassInfo* cls, std::string_view name) {
  for (const ClassInfo* c = cls; c; c = c->super)
    for (const PropertyInfo& p : c->sharedProperties)
      if (SameIdentifier(p.name, name)) return &p;
  return nullptr;
}

// Resolves the whole parameter list, an Assigns parameter included, so that index i here matches
// d.params[i].
std::vector<HostType> ParameterTypes(const Declaration& d) {
  std::vector<HostType> types;
  for (const Parameter& p : d.params)
    types.push_back(ResolveType(p.type));
  return types;
}

HostType ResultType(const Declaration& d) {
  return d.result ? ResolveType(*d.result) : VoidType();
}

namespace {

// A plain member name holds no parenthesis, space or tab, so one of these marks the text as a
// declaration to be parsed, such as "Add(x As Integer)".
bool LooksLikeDeclaration(std::string_view member) {
  return member.find_first_of("( \t") != std::string_view::npos;
}

std::string Describe(const std::vector<Value>& args) {
  std::string s = "(";
  for (std::size_t i = 0; i < args.size(); ++i)
    s += (i ? ", " : "") + args[i].describe();
  return s + ")";
}

// The value an assigning call passes last, and its type: the Assigns
// parameter, or the result type of a method with a setter function.
std::optional<HostType> AssignedType(const MethodInfo& m) {
  // The Assigns parameter is taken to be the last in the list. It is tested before the setter
  // function, and CallMethod picks the function to call in the same order.
  if (m.declaration.hasAssigns()) return ResolveType(m.declaration.params.back().type);
  if (m.setterFunction && m.declaration.result) return ResolveType(*m.declaration.result);
  return std::nullopt;
}

// The score of a candidate for the arguments, 0 with a reason when it does not fit.
int Score(const MethodInfo& m, const std::vector<Value>& args, const Value* assigned, std::string& why) {
  const Declaration& d = m.declaration;
  if (args.size() > d.listedCount() || args.size() < d.requiredCount()) {
    why = "takes " +
          (d.requiredCount() == d.listedCount()
               ? std::to_string(d.listedCount())
               : std::to_string(d.requiredCount()) + " to " + std::to_string(d.listedCount())) +
          " arguments, not " + std::to_string(args.size());
    return 0;
  }
  // Starting at 1 keeps a fitting method without arguments apart from the 0 that means no fit. Two
  // arguments that fit with 3 and 2 give 1 + 3 + 2 = 6.
  int score = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string reason;
    int fit = Fit(args[i], ResolveType(d.params[i].type), &reason);
    if (fit == 0) {
      why = "argument " + std::to_string(i + 1) + ": " + reason;
      return 0;
    }
    score += fit;
  }
  // The assigned value is scored like one more argument, so overloads that differ only in the
  // assigned type can still be told apart.
  if (assigned) {
    auto t = AssignedType(m);
    if (!t) {
      why = "cannot be assigned to";
      return 0;
    }
    std::string reason;
    int fit = Fit(*assigned, *t, &reason);
    if (fit == 0) {
      why = "the assigned value: " + reason;
      return 0;
    }
    score += fit;
  }
  return score;
}

}  // namespace

std::vector<const MethodInfo*> Candidates(const ClassInfo* cls, std::string_view member, bool shared,
                                          bool assigning) {
  std::vector<const MethodInfo*> out;
  std::optional<Declaration> wanted;
  // Text that looks like a declaration but can't be parsed is an error at once; an empty list
  // would be reported later as a missing member.
  if (LooksLikeDeclaration(member)) {
    std::string why;
    wanted = ParseDeclaration(member, &why);
    if (!wanted) throw Error("cannot read the declaration: " + why);
  }
  for (const ClassInfo* c = cls; c; c = c->super) {
    for (const MethodInfo& m : shared ? c->sharedMethods : c->methods) {
      // With a whole declaration the signature alone decides, and `assigning` has no influence.
      if (wanted) {
        if (SameSignature(m.declaration, *wanted)) out.push_back(&m);
        continue;
      }
      if (!SameIdentifier(m.declaration.name, member)) continue;
      // A method with a setter function but no Assigns parameter is a candidate both for reading
      // and for assigning. One with an Assigns parameter qualifies for assigning alone.
      bool assignable = m.declaration.hasAssigns() || m.setterFunction;
      if (assigning ? assignable : !m.declaration.hasAssigns()) out.push_back(&m);
    }
  }
  return out;
}

const MethodInfo* ChooseOverload(const std::vector<const MethodInfo*>& candidates, std::string_view what,
                                 const std::vector<Value>& args, const Value* assigned) {
  if (candidates.empty()) throw Error(std::string(what) + ": no such member");
  const MethodInfo* best = nullptr;
  int bestScore = 0;
  std::string reasons;
  for (const MethodInfo* m : candidates) {
    std::string why;
    int score = Score(*m, args, assigned, why);
    // The comparison is strict, so the earlier candidate wins a tie. Candidates lists derived
    // classes first, so an override with the same parameters as its base method is chosen over it:
    // if both score 4, the override stays.
    if (score > bestScore) {
      best = m;
      bestScore = score;
    }
    if (score == 0) reasons += "\n  \"" + m->declarationText + "\": " + why;
  }
  if (!best)
    throw Error(std::string(what) + ": no overload takes " + Describe(args) +
                (assigned ? " = " + assigned->describe() : "") + reasons);
  return best;
}

Value CallMethod(REALobject self, const MethodInfo& m, const std::vector<Value>& args, const Value* assigned,
                 std::vector<Value>* byRef) {
  const Declaration& d = m.declaration;
  std::vector<HostType> types = ParameterTypes(d);
  CArgs c;
  // The C order is the object, if there is one, then the listed parameters, then the assigned
  // value. The callee reads its arguments by position, so these adds must not be reordered.
  if (self) c.addPointer(self);
  for (std::size_t i = 0; i < d.listedCount(); ++i) {
    if (i < args.size() && d.params[i].byRef) {
      c.addByRef(args[i], types[i]);
    } else if (i < args.size()) {
      c.add(args[i], types[i]);
    } else if (d.params[i].defaultValue) {
      // The default becomes a local value that ends with this block. That works because add()
      // keeps its own copy and addByRef() stores the scalar in its own slot.
      Value v = FromDefault(*d.params[i].defaultValue, types[i]);
      d.params[i].byRef ? c.addByRef(v, types[i]) : c.add(v, types[i]);
    } else {
      throw Error("\"" + m.declarationText + "\": argument " + std::to_string(i + 1) + " is missing");
    }
  }
  if (!assigned) {
    if (!m.function) throw Error("\"" + m.declarationText + "\" can only be assigned to");
    Value result = c.call(m.function, ResultType(d));
    // The ByRef slots hold the callee's values only once the call has returned. An assigning call
    // leaves `byRef` untouched.
    if (byRef) *byRef = c.byRefValues();
    return result;
  }
  auto t = AssignedType(m);
  if (!t) throw Error("\"" + m.declarationText + "\" cannot be assigned to");
  c.add(*assigned, *t);
  // An Assigns method receives the value through its ordinary function, while a method with a
  // setter uses that separate function. The setter's own result type describes the assigned value,
  // so the call is made as void.
  return c.call(d.hasAssigns() ? m.function : m.setterFunction, VoidType());
}

namespace {

// The word a host-served property names, which must lie inside the
// declaring class's instance data.
char* ServedWord(REALobject self, const ClassInfo* declaring, const PropertyInfo& p, const HostType& t) {
  // The first test keeps the subtraction from wrapping, and comparing with the remainder avoids an
  // overflowing sum. With 24 bytes of data, an 8-byte value at offset 16 passes (8 > 8 is false),
  // while one at offset 20 is refused (8 > 4).
  if (p.param > declaring->dataSize || CSize(t.ctype) > declaring->dataSize - p.param)
    throw Error("the property " + p.name + " lies outside the instance data of " + declaring->name);
  return InstanceData(self, declaring) + p.param;
}

}  // namespace

Value ReadProperty(REALobject self, const ClassInfo* declaring, const PropertyInfo& p) {
  HostType t = ResolveType(p.typeName);
  // The getter has three states: all ones means the value is read straight from instance data,
  // null means it can't be read, and the rest is a function to call. The marker must be tested
  // first, as it is not null and would otherwise be called.
  if (reinterpret_cast<word>(p.getter) == kAllOnes) return FromMemory(t, ServedWord(self, declaring, p, t));
  if (!p.getter) throw Error("the property " + p.name + " cannot be read");
  CArgs c;
  c.addPointer(self);
  // For an accessor function `param` is handed over as a plain word; for a property served from
  // memory the same field is the byte offset.
  c.addWord(static_cast<std::intptr_t>(p.param));
  return c.call(p.getter, t);
}

void WriteProperty(REALobject self, const ClassInfo* declaring, const PropertyInfo& p, const Value& v) {
  HostType t = ResolveType(p.typeName);
  std::string why;
  // The fit is checked before anything is written or called, because ToMemory and CArgs::add
  // convert without checking ranges: 300 for a UInt8 property must stop here and not be cut down.
  if (!Fit(v, t, &why)) throw Error("the property " + p.name + " (" + p.type + "): " + why);
  if (reinterpret_cast<word>(p.setter) == kAllOnes) {
    ToMemory(v, t, ServedWord(self, declaring, p, t));
    return;
  }
  if (!p.setter) throw Error("the property " + p.name + " is read-only");
  CArgs c;
  c.addPointer(self);
  c.addWord(static_cast<std::intptr_t>(p.param));
  c.add(v, t);
  c.call(p.setter, VoidType());
}

Value ReadSharedProperty(const PropertyInfo& p) {
  // The all-ones marker means instance data, and a shared property has no instance, so here it
  // counts as having no getter. The call passes the parameter word without an object.
  if (!p.getter || reinterpret_cast<word>(p.getter) == kAllOnes)
    throw Error("the shared property " + p.name + " cannot be read");
  CArgs c;
  c.addWord(static_cast<std::intptr_t>(p.param));
  return c.call(p.getter, ResolveType(p.typeName));
}

void WriteSharedProperty(const PropertyInfo& p, const Value& v) {
  HostType t = ResolveType(p.typeName);
  std::string why;
  if (!Fit(v, t, &why)) throw Error("the shared property " + p.name + " (" + p.type + "): " + why);
  if (!p.setter || reinterpret_cast<word>(p.setter) == kAllOnes)
    throw Error("the shared property " + p.name + " is read-only");
  CArgs c;
  c.addWord(static_cast<std::intptr_t>(p.param));
  c.add(v, t);
  c.call(p.setter, VoidType());
}

namespace {

// Nesting depth of RunCall on this thread. It decides which frame drops stale exceptions, opens
// the pool and collects the raised exception.
thread_local int tCallDepth = 0;

std::string StringProperty(REALobject o, const char* name) {
  const ClassInfo* declaring = nullptr;
  const PropertyInfo* p = FindProperty(o->cls, name, &declaring);
  if (!p) return std::string();
  // Used while an exception is being described, so a missing, unreadable or non-string property
  // gives an empty text and doesn't replace the exception with a new error.
  try {
    Value v = ReadProperty(o, declaring, *p);
    return v.kind() == Value::Kind::String ? v.asString() : std::string();
  } catch (const Error&) {
    return std::string();
  }
}

std::int64_t IntegerProperty(REALobject o, const char* name) {
  const ClassInfo* declaring = nullptr;
  const PropertyInfo* p = FindProperty(o->cls, name, &declaring);
  if (!p) return 0;
  try {
    Value v = ReadProperty(o, declaring, *p);
    return v.isIntegral() ? v.asInt64() : 0;
  } catch (const Error&) {
    return 0;
  }
}

std::optional<RaisedException> Collect(REALobject exception) {
  if (!exception) return std::nullopt;
  RaisedException e;
  // The object is adopted before its properties are read, so `e` holds it during those calls.
  e.object = ObjectRef::adopt(exception);
  e.className = exception->cls->name;
  e.message = StringProperty(exception, "Message");
  e.errorNumber = IntegerProperty(exception, "ErrorNumber");
  // Reading the properties may itself raise; that is not the call's exception.
  if (REALobject stray = TakePendingException()) UnlockObject(stray);
  return e;
}

}  // namespace

std::string DescribeCurrentException() {
  try {
    // Rethrows the exception being handled so that the clauses below can sort it by type. This
    // must run inside a catch block; with no exception in flight, `throw;` ends the process.
    throw;
  } catch (NSException* e) {
    return "a native exception (" + objc_send(e->name(), &NSString::utf8) + ": " +
           objc_send(e->reason(), &NSString::utf8) + ")";
  } catch (const std::exception& e) {
    return std::string("a C++ exception (") + e.what() + ")";
  } catch (...) {
    return "an unknown C++ exception";
  }
}

namespace {

bool LoopPoolInPlace() {
  const Config& c = TheState().config;
  // An explicit loopPool setting wins, whether true or false. Without one, only a desktop app gets
  // the pool.
  return c.loopPool.value_or(c.app == AppKind::Desktop);
}

}  // namespace

CallResult RunCall(const std::function<Value()>& body) {
  const bool outermost = tCallDepth == 0;
  if (outermost) {
    // A leftover exception is taken before the body runs, or it would be reported as raised by
    // this call. Its class name is read before the object is unlocked.
    if (REALobject stale = TakePendingException()) {
      TheState().ledger.fault("a " + stale->cls->name + " raised outside any call was dropped");
      UnlockObject(stale);
    }
  }
  ++tCallDepth;
  struct Depth {
    // A destructor restores the depth on every way out, including a throw from this function, so
    // later calls on the thread still recognise the outermost frame.
    ~Depth() { --tCallDepth; }
  } depth;
  std::string error;
  Value result;
  // A desktop host's event loop keeps an autorelease pool, drained once the
  // code it called has returned; a console or web host has none, so there a
  // member that autoreleases without a pool of its own leaks (a ledger fault).
  std::optional<AutoreleasePoolScope> loopPool;
  // Nested calls run under the outermost call's pool. As locals are destroyed in reverse order,
  // the pool drains after the CallResult is built and before the depth drops.
  if (outermost && LoopPoolInPlace()) loopPool.emplace();
  try {
    result = body();
  } catch (const Error& e) {
    error = e.what();
  } catch (...) {
    error = "the callee let " + DescribeCurrentException() + " escape";
  }
  // A nested call leaves a pending exception where it is, since the code around it is still
  // running; the outermost frame collects it.
  if (!outermost) {
    if (!error.empty()) return CallResult::failure(error);
    return CallResult::success(std::move(result), std::nullopt);
  }
  // The exception is taken even when there is an error, so that it doesn't stay pending and turn
  // up as stale in the next call. The error then decides the outcome.
  std::optional<RaisedException> raised = Collect(TakePendingException());
  if (!error.empty()) {
    CallResult r = CallResult::failure(error);
    return r;
  }
  return CallResult::success(std::move(result), std::move(raised));
}

}  // namespace host
