// The entry points for classes, objects and properties: registration,
// instances, class references, method lookup by declaration, and the
// property readers and writers.
#include "runtime/EntryPoints.h"

#include "calls/Invoke.h"
#include "objects/Exceptions.h"
#include "objects/Objects.h"
#include "runtime/State.h"
#include "values/Strings.h"

namespace host {

namespace {

// The Assigns form of a member reaches a method registered with a setter
// function: "Value(key As Variant, Assigns v As Variant)" is the setter of
// "Value(key As Variant) As Variant".
bool IsSetterOf(const MethodInfo& m, const Declaration& wanted) {
  // Only a record in getter form qualifies: it has a result to compare the assigned value with,
  // and no Assigns parameter of its own.
  if (!m.setterFunction || !m.declaration.result || m.declaration.hasAssigns()) return false;
  const Declaration& d = m.declaration;
  if (!SameIdentifier(d.name, wanted.name) || d.params.size() + 1 != wanted.params.size()) return false;
  // Rewrites the wanted setter as its getter: "Item(i As Integer, Assigns s As String)" becomes
  // "Item(i As Integer) As String". The last parameter's type must be taken before that parameter
  // is removed.
  Declaration asGetter = wanted;
  asGetter.result = wanted.params.back().type;
  asGetter.params.pop_back();
  return SameSignature(d, asGetter);
}

// Reads a property for the plugin: the value goes to `out` when its kind is
// one that `accept` takes; references pass on to the caller.
template <class T, class Accept, class Convert>
bool ReadInto(REALobject o, const char* name, T* out, Accept accept, Convert convert) {
  // Each failure returns before `out` is written, so the caller's variable keeps its old value
  // when the result is false.
  if (!out || !name || !Usable(o, "REALGetPropValue")) return false;
  // The property may be declared by a superclass, so the lookup also yields the declaring class,
  // which ReadProperty needs along with the object.
  const ClassInfo* declaring = nullptr;
  const PropertyInfo* p = FindProperty(o->cls, name, &declaring);
  if (!p) return false;
  Value v;
  // Callers of these entry points learn of failure only through the bool, so an Error ends here.
  try {
    v = ReadProperty(o, declaring, *p);
  } catch (const Error&) {
    return false;
  }
  // The kind is tested before the conversion, so `convert` sees only values that the calling entry
  // point can represent.
  if (!accept(v)) return false;
  *out = convert(v);
  return true;
}

// The writing counterpart of ReadInto: an unknown property or an Error gives false. It does not
// check the value's kind itself; that is left to WriteProperty.
bool WriteFrom(REALobject o, const char* name, const Value& v) {
  if (!name || !Usable(o, "REALSetPropValue")) return false;
  const ClassInfo* declaring = nullptr;
  const PropertyInfo* p = FindProperty(o->cls, name, &declaring);
  if (!p) return false;
  try {
    WriteProperty(o, declaring, *p, v);
  } catch (const Error&) {
    return false;
  }
  return true;
}

}  // namespace

namespace entry {

void RegisterClass(void* definition) {
  // The same path as RegisterHostClass, with false in place of its true. The result is dropped, so
  // the plugin is not told here of a refusal.
  RegisterClassDefinition(definition, false);
}

REALobject NewInstance(const char* className) {
  return className ? NewObject(className) : nullptr;
}

void LockObject(REALobject o) {
  // The qualified name selects the runtime's function instead of this one of the same name.
  host::LockObject(o, "REALLockObject");
}

void UnlockObject(REALobject o) {
  host::UnlockObject(o, "REALUnlockObject");
}

REALclassRef GetClassRef(const char* className) {
  const ClassInfo* c = className ? FindClass(className) : nullptr;
  return c ? c->ref() : nullptr;
}

bool ObjectIsA(REALobject o, REALclassRef cls) {
  if (!cls || !Usable(o, "RuntimeObjectIsa")) return false;
  const ClassInfo* c = ClassInfo::from(cls);
  // The reference comes from the plugin, so it is looked up among the known classes before IsA
  // uses it.
  if (!Classes().known(c)) {
    TheState().ledger.fault("RuntimeObjectIsa: not a class reference");
    return false;
  }
  return IsA(o, c);
}

void* LoadObjectMethod(REALobject o, const char* declaration) {
  if (!declaration || !Usable(o, "REALLoadObjectMethod")) return nullptr;
  auto wanted = ParseDeclaration(declaration);
  if (!wanted) return nullptr;
  // Searches from the object's own class upwards, so a subclass's method is found before one with
  // the same signature in a superclass.
  for (const ClassInfo* c = o->cls; c; c = c->super)
    for (const MethodInfo& m : c->methods) {
      // A matching record without a function does not end the search; a later record or a
      // superclass may still supply one.
      if (SameSignature(m.declaration, *wanted) && m.function) return reinterpret_cast<void*>(m.function);
      if (wanted->hasAssigns() && IsSetterOf(m, *wanted)) return reinterpret_cast<void*>(m.setterFunction);
    }
  return nullptr;
}

// Colours are read as integers too. A wider value is cut to its low 32 bits and still reported as
// success: 4294967297 arrives as 1.
bool GetPropValueInt32(REALobject o, const char* name, std::int32_t* out) {
  return ReadInto(
      o, name, out, [](const Value& v) { return v.isIntegral() || v.kind() == Value::Kind::Color; },
      [](const Value& v) { return static_cast<std::int32_t>(v.asInt64()); });
}

bool GetPropValueInt64(REALobject o, const char* name, std::int64_t* out) {
  return ReadInto(
      o, name, out, [](const Value& v) { return v.isIntegral() || v.kind() == Value::Kind::Color; },
      [](const Value& v) { return v.asInt64(); });
}

// Takes only Boolean properties; an Integer property holding 1 gives false and leaves `out` alone.
bool GetPropValueBool(REALobject o, const char* name, std::uint8_t* out) {
  return ReadInto(
      o, name, out, [](const Value& v) { return v.kind() == Value::Kind::Boolean; },
      [](const Value& v) { return static_cast<std::uint8_t>(v.asBool()); });
}

// Narrowing to float can round: 16777217 arrives as 16777216.
bool GetPropValueSingle(REALobject o, const char* name, float* out) {
  return ReadInto(
      o, name, out, [](const Value& v) { return v.isNumber(); },
      [](const Value& v) { return static_cast<float>(v.asDouble()); });
}

bool GetPropValueDouble(REALobject o, const char* name, double* out) {
  return ReadInto(
      o, name, out, [](const Value& v) { return v.isNumber(); }, [](const Value& v) { return v.asDouble(); });
}

bool GetPropValueString(REALobject o, const char* name, REALstring* out) {
  return ReadInto(
      o, name, out, [](const Value& v) { return v.kind() == Value::Kind::String; },
      [](const Value& v) {
        // The reader hands its reference on.
        REALstring s = v.string();
        host::LockString(s);
        return s;
      });
}

// Nil is accepted, so a true result does not promise an object.
bool GetPropValueObject(REALobject o, const char* name, REALobject* out) {
  return ReadInto(
      o, name, out, [](const Value& v) { return v.kind() == Value::Kind::Object || v.isNil(); },
      [](const Value& v) {
        REALobject r = v.object();
        // The Value ends with ReadInto, so the plugin needs a reference of its own.
        host::LockObject(r);
        return r;
      });
}

bool SetPropValueInt32(REALobject o, const char* name, std::int32_t value) {
  return WriteFrom(o, name, Value::int32(value));
}

bool SetPropValueString(REALobject o, const char* name, REALstring value) {
  // Null passes on to the property, while a string that is not alive is stopped before a Value is
  // built around it.
  if (value && !IsLiveString(value)) {
    TheState().ledger.fault("REALSetPropValueString: not a live string");
    return false;
  }
  return WriteFrom(o, name, Value::string(value));
}

double GetRBVersion() {
  // Without a configured version the plugin sees 0.
  return TheState().config.version.value_or(0.0);
}

void RegisterPluginVersion(std::int32_t version) {
  State& s = TheState();
  // With a negative currentPlugin there is no plugin to credit, and the announcement is ignored.
  if (s.currentPlugin >= 0) s.plugins[static_cast<std::size_t>(s.currentPlugin)].announcedVersion = version;
}

std::intptr_t LenB(REALstring s) {
  // A string that is not alive gives 0 without its length being read; unlike SetPropValueString,
  // this adds no fault of its own.
  return IsLiveString(s) ? s->length : 0;
}

}  // namespace entry

}  // namespace host
