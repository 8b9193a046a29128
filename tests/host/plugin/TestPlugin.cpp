// A plugin for the host's own tests, loaded through the host exactly as a
// real plugin is: it exports REALPluginMain and reaches the host only
// through the resolver. It registers hand-made class tables in both record
// layouts, with members of every parameter and result type, and a few that
// misbehave on purpose (leaks, over-releases, exceptions).
#include <host/Abi.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace host;
using namespace host::abi;

namespace {

// Set first thing in REALPluginMain; each lookup through Entry needs it.
REALResolver gResolver = nullptr;
// Stays 0 when the host offers no REALGetRBVersion.
double gVersion = 0;
std::string gLog;  // constructor and destructor hooks, in order

// Looks the name up anew on each call. The cast is unchecked, so F must match the host function's
// real signature. An absent entry is only noticed by callers that test the result, as
// REALPluginMain does.
template <class F>
F Entry(const char* name) {
  return reinterpret_cast<F>(gResolver(name));
}

// The length is passed along, so the bytes need no closing zero. The caller owns the new string:
// it returns it to the host or drops it with UnlockStr.
REALstring Str(const std::string& s) {
  auto build = Entry<REALstring (*)(const void*, std::int32_t, std::uint32_t)>("REALBuildStringWithEncoding");
  return build(s.data(), static_cast<std::int32_t>(s.size()), kEncodingUTF8);
}

// A null string reads as empty, and "?" stands for a string whose data the host would not give.
// The bytes are copied before the dispose call, after which d must not be read.
std::string Text(REALstring s) {
  if (!s) return std::string();
  auto data = Entry<int (*)(REALstring, std::uint32_t, REALstringData*)>("PluginGetStringData");
  auto dispose = Entry<void (*)(REALstringData*)>("PluginDisposeStringData");
  REALstringData d{};
  if (!data(s, kEncodingUTF8, &d)) return "?";
  std::string out(static_cast<const char*>(d.data), d.length);
  dispose(&d);
  return out;
}

// Null is let through here and in the three helpers below, so accessors can pass on an empty
// member without a test of their own.
void Lock(REALobject o) {
  if (o) Entry<void (*)(REALobject)>("REALLockObject")(o);
}
void Unlock(REALobject o) {
  if (o) Entry<void (*)(REALobject)>("REALUnlockObject")(o);
}
void LockStr(REALstring s) {
  if (s) Entry<void (*)(REALstring)>("REALLockString")(s);
}
void UnlockStr(REALstring s) {
  if (s) Entry<void (*)(REALstring)>("REALUnlockString")(s);
}
// The caller gets a reference to drop or hand on. Fail and Make both allow for null.
REALobject New(const char* className) {
  return Entry<REALobject (*)(const char*)>("PluginNewInstance")(className);
}

// TestBase: instance data of every member type.
struct BaseData {
  std::intptr_t handle;  // the Handle word, served by the host
  std::intptr_t count;
  REALstring label;
  REALobject child;
  double ratio;
  float small;
  std::uint32_t tint;
  std::int64_t wide;
  std::int32_t narrow;
  std::uint8_t flag;
  void* data;
  REALobject anything;
  // Reached through slotA, slotB and entry. The index is masked with 3, so the length has to stay
  // 4, here and in items.
  std::intptr_t slots[4];
  REALstring items[4];
};

// Declared ahead because Base and Child read dataOffset from definitions that can only be filled
// in after the tables of functions below.
extern REALclassDefinition gBase;
extern REALclassDefinition gChild;

// The instance data starts dataOffset bytes into the object. The definition here leaves that field
// at 0, so this relies on the value the host puts there when it registers the class.
BaseData& Base(REALobject o) {
  return *reinterpret_cast<BaseData*>(reinterpret_cast<char*>(o) + gBase.dataOffset);
}

// Sets no field. The accessors and the destructor count on data that starts out zeroed: a stray
// value in label would be unlocked as if it were a string.
void BaseConstructor(REALobject) {
  gLog += "TestBase+ ";
}

// Drops the references the setters took. The data pointer is left alone, since SetData stores a
// bare address and takes nothing over.
void BaseDestructor(REALobject o) {
  gLog += "TestBase- ";
  BaseData& b = Base(o);
  UnlockStr(b.label);
  Unlock(b.child);
  Unlock(b.anything);
  for (REALstring s : b.items)
    UnlockStr(s);
}

// Property accessors: getter(object, param), setter(object, param, value).
std::intptr_t GetCount(REALobject o, std::intptr_t) {
  return Base(o).count;
}
void SetCount(REALobject o, std::intptr_t, std::intptr_t v) {
  Base(o).count = v;
}
// The result carries a reference for the caller. Without the lock, the caller's release would use
// up the one the member holds.
REALstring GetLabel(REALobject o, std::intptr_t) {
  LockStr(Base(o).label);
  return Base(o).label;
}
// The new string is locked before the old one is unlocked. If label is set to the string it
// already holds, with a count of 1, the other order would take the count to 0 and store a dead
// string.
void SetLabel(REALobject o, std::intptr_t, REALstring v) {
  LockStr(v);
  UnlockStr(Base(o).label);
  Base(o).label = v;
}
REALobject GetChild(REALobject o, std::intptr_t) {
  Lock(Base(o).child);
  return Base(o).child;
}
// Same order as in SetLabel, for an object that is set as the child it already is.
void SetChild(REALobject o, std::intptr_t, REALobject v) {
  Lock(v);
  Unlock(Base(o).child);
  Base(o).child = v;
}
REALobject GetAnything(REALobject o, std::intptr_t) {
  Lock(Base(o).anything);
  return Base(o).anything;
}
// A Variant arrives as an object reference, so it is held and released just like child.
void SetAnything(REALobject o, std::intptr_t, REALobject v) {
  Lock(v);
  Unlock(Base(o).anything);
  Base(o).anything = v;
}
double GetRatio(REALobject o, std::intptr_t) {
  return Base(o).ratio;
}
void SetRatio(REALobject o, std::intptr_t, double v) {
  Base(o).ratio = v;
}
float GetSmall(REALobject o, std::intptr_t) {
  return Base(o).small;
}
void SetSmall(REALobject o, std::intptr_t, float v) {
  Base(o).small = v;
}
std::uint32_t GetTint(REALobject o, std::intptr_t) {
  return Base(o).tint;
}
void SetTint(REALobject o, std::intptr_t, std::uint32_t v) {
  Base(o).tint = v;
}
std::int64_t GetWide(REALobject o, std::intptr_t) {
  return Base(o).wide;
}
void SetWide(REALobject o, std::intptr_t, std::int64_t v) {
  Base(o).wide = v;
}
std::int32_t GetNarrow(REALobject o, std::intptr_t) {
  return Base(o).narrow;
}
void SetNarrow(REALobject o, std::intptr_t, std::int32_t v) {
  Base(o).narrow = v;
}
std::uint8_t GetFlag(REALobject o, std::intptr_t) {
  return Base(o).flag;
}
void SetFlag(REALobject o, std::intptr_t, std::uint8_t v) {
  Base(o).flag = v;
}
void* GetData(REALobject o, std::intptr_t) {
  return Base(o).data;
}
void SetData(REALobject o, std::intptr_t, void* v) {
  Base(o).data = v;
}
// Two properties share these accessors and tell themselves apart by the parameter.
std::intptr_t GetSlot(REALobject o, std::intptr_t param) {
  // slotA passes 0 and slotB passes 1. The mask keeps other numbers within the array: 5 becomes 1
  // and -1 becomes 3.
  return Base(o).slots[param & 3];
}
void SetSlot(REALobject o, std::intptr_t param, std::intptr_t v) {
  Base(o).slots[param & 3] = v;
}

// Methods: the object first, then the declared parameters.
std::int64_t AddIntegers(REALobject, std::intptr_t a, std::int32_t b, std::int64_t c) {
  return a + b + c;
}
// Mixes widths and signs so that an argument extended the wrong way shows in the sum: -1 for a,
// read as an unsigned byte, would count as 255 and put the result off by 256.
double Mix(REALobject, std::int8_t a, std::uint8_t b, std::int16_t c, std::uint16_t d, std::uint32_t e,
           std::uint64_t f) {
  return double(a) + b + c + d + e + double(f);
}
double Scale(REALobject, float x, double y) {
  return x * y;
}
float Half(REALobject, float x) {
  return x / 2;
}
// Takes a nonzero byte as true and answers with exactly 0 or 1.
std::uint8_t Negate(REALobject, std::uint8_t b) {
  return !b;
}
// Reads the argument's bytes and builds a new string from them, where Same below hands back the
// very string it was given. A null string gives "echo:".
REALstring Echo(REALobject, REALstring s) {
  return Str("echo:" + Text(s));
}
// The argument's reference belongs to the caller, so the result needs one of its own.
REALstring Same(REALobject, REALstring s) {
  LockStr(s);
  return s;
}
// Flips the low 24 bits and leaves the top byte as it was: &h112233 becomes &hEEDDCC.
std::uint32_t Invert(REALobject, std::uint32_t c) {
  return c ^ 0xFFFFFF;
}
// The pointer is taken as char* so that n counts bytes.
void* PtrPlus(REALobject, char* p, std::intptr_t n) {
  return p + n;
}
// Loads a global function by its declaration and calls it through the returned pointer; -1 means
// that the host did not find it.
std::int32_t Kind(REALobject, REALobject v) {
  auto load = Entry<void* (*)(void*, const char*)>("REALLoadGlobalMethod");
  auto varType =
      reinterpret_cast<std::int32_t (*)(REALobject)>(load(nullptr, "VarType(value As Variant) As Int32"));
  return varType ? varType(v) : -1;
}
REALobject SameObject(REALobject, REALobject o) {
  Lock(o);
  return o;
}
// Writes down what arrived for each parameter. With all of them left out, the defaults in the
// declaration give "7|x|1.5|nil|true".
REALstring Defaults(REALobject, std::intptr_t a, REALstring s, double d, REALobject o, std::uint8_t b) {
  char number[32];
  std::snprintf(number, sizeof number, "%g", d);
  return Str(std::to_string(a) + "|" + Text(s) + "|" + number + "|" + (o ? "object" : "nil") + "|" +
             (b ? "true" : "false"));
}
// This and the next four are the overloads of pick. Each answers with a fixed word, so the result
// tells which one the host chose.
REALstring PickInteger(REALobject, std::intptr_t) {
  return Str("integer");
}
REALstring PickDouble(REALobject, double) {
  return Str("double");
}
REALstring PickString(REALobject, REALstring) {
  return Str("string");
}
REALstring PickTwo(REALobject, std::intptr_t, std::intptr_t) {
  return Str("two");
}
REALstring PickObject(REALobject, REALobject) {
  return Str("object");
}
// The getter half of item. It locks the string for the caller, as GetLabel does.
REALstring GetItem(REALobject o, std::intptr_t index) {
  REALstring s = Base(o).items[index & 3];
  LockStr(s);
  return s;
}
// Shares one method record with GetItem, as its setter function, and takes the value after the
// index. It locks before it unlocks for the same reason as SetLabel.
void SetItem(REALobject o, std::intptr_t index, REALstring value) {
  REALstring& slot = Base(o).items[index & 3];
  LockStr(value);
  UnlockStr(slot);
  slot = value;
}
// The parameter marked Assigns comes last. It writes to the same slots as the properties: entry(1)
// = 9 makes slotB read 9.
void AssignEntry(REALobject o, std::intptr_t index, std::intptr_t value) {
  Base(o).slots[index & 3] = value;
}
// Raises a host exception and returns `result`, as a method under the guard
// returns its neutral result after raising.
std::intptr_t Fail(REALobject, REALstring className, REALstring message, std::intptr_t errorNumber,
                   std::intptr_t result) {
  // An unknown class name gives null, and the fallback keeps an object at hand for the two
  // property calls below.
  REALobject e = New(Text(className).c_str());
  if (!e) e = New("RuntimeException");
  Entry<bool (*)(REALobject, const char*, REALstring)>("REALSetPropValueString")(e, "Message", message);
  Entry<bool (*)(REALobject, const char*, std::int32_t)>("REALSetPropValueInt")(
      e, "ErrorNumber", static_cast<std::int32_t>(errorNumber));
  // The raise is expected to return here: the reference from New is still to be dropped and the
  // result to be handed back.
  Entry<void (*)(REALobject)>("RuntimeRaiseException")(e);
  Unlock(e);
  return result;
}
// The new string is neither returned nor unlocked, so each call leaves one reference over for the
// host to notice.
void LeakString(REALobject) {
  Str("planted leak");
}
// Drops a reference that this method never took, at the expense of whoever passed the object.
void OverRelease(REALobject, REALobject o) {
  Unlock(o);
}
// Hands control to the host once per round. Zero or a negative count yields not at all and is
// returned unchanged.
std::intptr_t Spin(REALobject, std::intptr_t times) {
  auto yield = Entry<void (*)()>("REALYieldToRB");
  for (std::intptr_t i = 0; i < times; ++i)
    yield();
  return times;
}
void ThrowCpp(REALobject) {
  throw std::runtime_error("thrown by the test plugin");
}
// Raises a Foundation exception, where ThrowCpp throws a standard C++ one, so both kinds reach the
// host out of a method.
void ThrowNative(REALobject) {
  NSException::raise(NSInvalidArgumentException, "raised by the test plugin");
}
// ByRef parameters arrive as the addresses of the caller's values.
void Bump(REALobject, std::intptr_t* n, double* x, std::intptr_t by) {
  *n += by;
  *x *= by;
}
void ByRefString(REALobject, REALstring*) {}
// A count of -1 differs from zeroed data, which shows that this declared Constructor ran and not
// just the BaseConstructor hook.
void ConstructEmpty(REALobject o) {
  Base(o).count = -1;
}
void ConstructCount(REALobject o, std::intptr_t count) {
  Base(o).count = count;
}
REALstring Names(REALobject o) {
  return Str("names");
}
// An array of strings, built as plugins build them: empty, then inserted.
REALobject Words(REALobject, std::intptr_t n) {
  auto create = Entry<REALobject (*)(std::int32_t, std::int32_t)>("RuntimeArrayCreateSingleDimBoundedArray");
  auto insertProc = Entry<void* (*)(REALobject)>("RuntimeArrayDirectGetInsertProc");
  // An upper bound of -1 makes an array without elements; the inserts then let it grow by one
  // each.
  REALobject array = create(kArrayTypeString, -1);
  auto insert = reinterpret_cast<void (*)(REALobject, std::int32_t, REALstring)>(insertProc(array));
  for (std::intptr_t i = 0; i < n; ++i) {
    REALstring s = Str("word" + std::to_string(i));
    insert(array, static_cast<std::int32_t>(i), s);
    // The array has to hold its own reference by now, because this drops the one from Str. Leaving
    // it out would leak a string per word.
    UnlockStr(s);
  }
  return array;
}
std::int64_t SumArray(REALobject, REALobject array) {
  auto ubound = Entry<std::int32_t (*)(REALobject)>("RuntimeUBound");
  auto getProc = Entry<void* (*)(REALobject)>("RuntimeArrayDirectGetGetProc");
  auto get = reinterpret_cast<void (*)(REALobject, std::int32_t, std::int32_t*)>(getProc(array));
  std::int64_t sum = 0;
  // The upper bound is the last index, so the loop includes it. An empty array has -1, which skips
  // the loop and gives 0.
  for (std::int32_t i = 0, n = ubound(array); i <= n; ++i) {
    std::int32_t v = 0;
    get(array, i, &v);
    // The element was written through a pointer to 32 bits, which fits only the declared Int32
    // array; the sum is kept in 64.
    sum += v;
  }
  return sum;
}

// The dictionary members, loaded by declaration as plugins load them.
struct DictionaryMethods {
  std::intptr_t count = 0;
  REALobject (*key)(REALobject, std::intptr_t) = nullptr;
  REALobject (*value)(REALobject, REALobject) = nullptr;
  void (*assign)(REALobject, REALobject, REALobject) = nullptr;
};

// Takes the count once, so entries added later are not in it. The two Value members share a name
// and are told apart by their full declarations, the second with its Assigns parameter.
DictionaryMethods Methods(REALobject d) {
  auto load = Entry<void* (*)(REALobject, const char*)>("REALLoadObjectMethod");
  DictionaryMethods m;
  std::int32_t count = 0;
  Entry<bool (*)(REALobject, const char*, std::int32_t*)>("REALGetPropValueInt")(d, "Count", &count);
  m.count = count;
  m.key = reinterpret_cast<decltype(m.key)>(load(d, "Key(index As Integer) As Variant"));
  m.value = reinterpret_cast<decltype(m.value)>(load(d, "Value(key As Variant) As Variant"));
  m.assign =
      reinterpret_cast<decltype(m.assign)>(load(d, "Value(key As Variant, Assigns _value As Variant)"));
  return m;
}

// Sums the numbers of a dictionary, nested dictionaries included.
double SumDictionary(REALobject d) {
  auto isA = Entry<bool (*)(REALobject, REALclassRef)>("RuntimeObjectIsa");
  auto classRef = Entry<REALclassRef (*)(const char*)>("pluginObjectType");
  auto toDouble = Entry<double (*)(REALobject)>("VariantToDouble");
  DictionaryMethods m = Methods(d);
  double sum = 0;
  for (std::intptr_t i = 0; i < m.count; ++i) {
    REALobject key = m.key(d, i);
    REALobject value = m.value(d, key);
    // Only dictionaries are descended into; other values go to the host's conversion. For
    // MakeDictionary that means "a", then "b" and "c" one level down.
    sum += isA(value, classRef("Dictionary")) ? SumDictionary(value) : toDouble(value);
    // Both key and value came with a reference for this loop to drop.
    Unlock(key);
    Unlock(value);
  }
  return sum;
}

// The entry for the table of shared methods, whose functions receive no object ahead of the
// declared parameters.
double SumDictionaryShared(REALobject d) {
  return SumDictionary(d);
}

// {"a": 1, "inner": {"b": 2.5, "c": "x"}}
REALobject MakeDictionary() {
  auto int32 = Entry<REALobject (*)(std::int32_t)>("Int32ToVariant");
  auto dbl = Entry<REALobject (*)(double)>("DoubleToVariant");
  auto str = Entry<REALobject (*)(REALstring)>("StringToVariant");
  // Takes over the caller's reference to value and drops it once the dictionary has the entry, so
  // values can be made right in the call.
  auto keyed = [&](REALobject d, const char* key, REALobject value) {
    REALstring k = Str(key);
    REALobject kv = str(k);
    Methods(d).assign(d, kv, value);
    Unlock(kv);
    UnlockStr(k);
    Unlock(value);
  };
  REALobject outer = New("Dictionary");
  REALobject inner = New("Dictionary");
  keyed(inner, "b", dbl(2.5));
  REALstring x = Str("x");
  keyed(inner, "c", str(x));
  UnlockStr(x);
  keyed(outer, "a", int32(1));
  // From here on only outer holds inner, so inner must not be used again.
  keyed(outer, "inner", inner);
  return outer;
}

REALobject Make(std::intptr_t count) {
  REALobject o = New("TestBase");
  if (o) Base(o).count = count;
  return o;
}
// Reading empties the log, so a test sees the hooks run since the last read. The log is shared by
// all instances, and the text is built before it is cleared.
REALstring HookLog() {
  REALstring s = Str(gLog);
  gLog.clear();
  return s;
}
double Version() {
  return gVersion;
}

// TestChild: a subclass with its own data, hooks and an override.
struct ChildData {
  std::intptr_t extra;
  std::intptr_t reserved;
};
// The subclass data has an offset of its own, apart from BaseData, so Base and Child can both be
// used on one TestChild.
ChildData& Child(REALobject o) {
  return *reinterpret_cast<ChildData*>(reinterpret_cast<char*>(o) + gChild.dataOffset);
}
// The 5 can be read through extra, which has no setter, and so proves that this hook ran on the
// right data.
void ChildConstructor(REALobject o) {
  gLog += "TestChild+ ";
  Child(o).extra = 5;
}
void ChildDestructor(REALobject) {
  gLog += "TestChild- ";
}
std::intptr_t GetExtra(REALobject o, std::intptr_t) {
  return Child(o).extra;
}
// Declared with the same text as the Integer overload of pick in TestBase; the other overloads are
// not repeated for the subclass.
REALstring ChildPickInteger(REALobject, std::intptr_t) {
  return Str("child integer");
}

// Drops the function's type. From then on the declaration string beside it is what describes the
// call, so the two must be changed together.
template <class F>
REALproc P(F* f) {
  return reinterpret_cast<REALproc>(f);
}
// Takes the place of an accessor's address for a property the host serves itself. The param is
// then a position in the instance data: 0 for Handle, the first word.
const REALproc kAllOnesProc = reinterpret_cast<REALproc>(kAllOnes);

// Fields not named here stay zero. A null setter, as for countOnly and extra, leaves the property
// with a getter alone.
REALproperty Prop(const char* name, const char* type, REALproc getter, REALproc setter, word param = 0) {
  REALproperty p{};
  p.name = name;
  p.type = type;
  p.flags = kPropertyFlags;
  p.getter = getter;
  p.setter = setter;
  p.param = param;
  return p;
}
MethodRecord Method(REALproc f, const char* declaration, REALproc setter = nullptr,
                    word flags = kMemberFlags) {
  MethodRecord m{};
  m.function = f;
  m.setterFunction = setter;
  m.declaration = declaration;
  m.flags = flags;
  return m;
}

REALproperty gBaseProperties[] = {
    Prop("Handle", "Integer", kAllOnesProc, kAllOnesProc),
    Prop("count", "Integer", P(&GetCount), P(&SetCount)),
    Prop("label", "String", P(&GetLabel), P(&SetLabel)),
    Prop("child", "TestBase", P(&GetChild), P(&SetChild)),
    Prop("ratio", "Double", P(&GetRatio), P(&SetRatio)),
    Prop("small", "Single", P(&GetSmall), P(&SetSmall)),
    Prop("tint", "Color", P(&GetTint), P(&SetTint)),
    Prop("wide", "Int64", P(&GetWide), P(&SetWide)),
    Prop("narrow", "Int32", P(&GetNarrow), P(&SetNarrow)),
    Prop("flag", "Boolean", P(&GetFlag), P(&SetFlag)),
    Prop("data", "Ptr", P(&GetData), P(&SetData)),
    Prop("anything", "Variant", P(&GetAnything), P(&SetAnything)),
    Prop("slotA", "Integer", P(&GetSlot), P(&SetSlot), 0),
    Prop("slotB", "Integer", P(&GetSlot), P(&SetSlot), 1),
    Prop("countOnly", "Integer", P(&GetCount), nullptr),
    // Served by the host, but beyond the instance data: refused.
    Prop("outside", "Integer", kAllOnesProc, kAllOnesProc, 4096),
};

// Declared types and C++ parameters must agree in width: Integer is std::intptr_t, Boolean one
// byte, Color 32 bits without a sign, and strings, objects and Variants are pointers.
MethodRecord gBaseMethods[] = {
    Method(P(&AddIntegers), "addIntegers(a as Integer, b as Int32, c as Int64) as Int64"),
    Method(P(&Mix),
           "mix(a as Int8, b as UInt8, c as Int16, d as UInt16, e as UInt32, f as UInt64) as Double"),
    Method(P(&Scale), "scale(x as Single, y as Double) as Double"),
    Method(P(&Half), "half(x as Single) as Single"),
    Method(P(&Negate), "negate(b as Boolean) as Boolean"),
    Method(P(&Echo), "echo(s as String) as String"),
    Method(P(&Same), "same(s as String) as String"),
    Method(P(&Invert), "invert(c as Color) as Color"),
    Method(P(&PtrPlus), "ptrPlus(p as Ptr, n as Integer) as Ptr"),
    Method(P(&Kind), "kind(v as Variant) as Int32"),
    Method(P(&SameObject), "sameObject(o as TestBase) as TestBase"),
    Method(P(&Defaults),
           "defaults(a as Integer = 7, s as String = \"x\", d as Double = 1.5, "
           "o as TestBase = nil, b as Boolean = true) as String"),
    Method(P(&PickInteger), "pick(a as Integer) as String"),
    Method(P(&PickDouble), "pick(a as Double) as String"),
    Method(P(&PickString), "pick(a as String) as String"),
    Method(P(&PickTwo), "pick(a as Integer, b as Integer) as String"),
    Method(P(&PickObject), "pick(a as TestBase) as String"),
    Method(P(&GetItem), "item(index as Integer) as String", P(&SetItem)),
    Method(P(&AssignEntry), "entry(index as Integer, Assigns value as Integer)"),
    Method(P(&Fail),
           "fail(className as String, message as String, errorNumber as Integer, result as Integer) "
           "as Integer"),
    Method(P(&LeakString), "leakString"),
    Method(P(&OverRelease), "overRelease(o as TestBase)"),
    Method(P(&Spin), "spin(times as Integer) as Integer"),
    Method(P(&ThrowCpp), "throwCpp"),
    Method(P(&ThrowNative), "throwNative"),
    Method(P(&ConstructEmpty), "Constructor"),
    Method(P(&ConstructCount), "Constructor(count as Integer)"),
    Method(P(&Names), "names as String", nullptr, 0x40000),
    Method(P(&Words), "words(n as Integer) as String()"),
    Method(P(&SumArray), "sumArray(values() as Int32) as Int64"),
    Method(P(&Bump), "bump(ByRef n as Integer, ByRef x as Double, by as Integer)"),
    Method(P(&ByRefString), "byRefString(ByRef s as String)"),
};

// One constant is written without spaces around the equals sign and one with them, so reading must
// cope with both.
ConstantRecord gBaseConstants[] = {{"kZero=0", {}}, {"kGreeting = \"hello\"", {}}};

// These functions start directly with the declared parameters; there is no object in front as in
// gBaseMethods.
MethodRecord gBaseShared[] = {
    Method(P(&Make), "make(count as Integer) as TestBase"),
    Method(P(&HookLog), "hookLog as String"),
    Method(P(&Version), "version as Double"),
    Method(P(&MakeDictionary), "makeDictionary as Dictionary"),
    Method(P(&SumDictionaryShared), "sumDictionary(d as Dictionary) as Double"),
};

// Filled in when the library is loaded, before REALPluginMain can pass its address on.
REALclassDefinition gBase = [] {
  REALclassDefinition d{};
  d.version = 13;
  d.name = "TestBase";
  // Rounds up to a multiple of 16: 144 stays 144, and 145 would become 160.
  d.dataSize = (sizeof(BaseData) + 15) / 16 * 16;
  d.constructor = &BaseConstructor;
  d.destructor = &BaseDestructor;
  d.properties = gBaseProperties;
  d.propertyCount = std::size(gBaseProperties);
  d.methods = gBaseMethods;
  d.methodCount = std::size(gBaseMethods);
  d.constants = gBaseConstants;
  d.constantCount = std::size(gBaseConstants);
  d.classFlags = kMemberFlags;
  d.sharedMethods = gBaseShared;
  d.sharedMethodCount = std::size(gBaseShared);
  return d;
}();

REALproperty gChildProperties[] = {Prop("extra", "Integer", P(&GetExtra), nullptr)};
MethodRecord gChildMethods[] = {Method(P(&ChildPickInteger), "pick(a as Integer) as String")};
ConstantRecord gChildConstants[] = {{"kAnswer = 42", {}}};

// Uses the same record layout as version 13 under the number 12. The superclass is given by name,
// so TestBase has to be registered first.
REALclassDefinition gChild = [] {
  REALclassDefinition d{};
  d.version = 12;
  d.name = "TestChild";
  d.superName = "TestBase";
  d.dataSize = sizeof(ChildData);
  d.constructor = &ChildConstructor;
  d.destructor = &ChildDestructor;
  d.properties = gChildProperties;
  d.propertyCount = 1;
  d.methods = gChildMethods;
  d.methodCount = 1;
  d.constants = gChildConstants;
  d.constantCount = 1;
  d.classFlags = kMemberFlags;
  return d;
}();

// OldStyle: the version-9 layout, with the shorter member records.
extern REALclassDefinition9 gOld;
// Skips one pointer-sized word, the Handle at the start of the data, so that the value does not
// overwrite it.
std::intptr_t& OldValue(REALobject o) {
  return *reinterpret_cast<std::intptr_t*>(reinterpret_cast<char*>(o) + gOld.dataOffset + sizeof(void*));
}
std::intptr_t GetOldValue(REALobject o, std::intptr_t) {
  return OldValue(o);
}
void SetOldValue(REALobject o, std::intptr_t, std::intptr_t v) {
  OldValue(o) = v;
}
std::intptr_t Twice(REALobject o, std::intptr_t x) {
  return 2 * x;
}
REALobject CreateOld(std::intptr_t v) {
  REALobject o = New("OldStyle");
  if (o) OldValue(o) = v;
  return o;
}

REALproperty9 gOldProperties[] = {
    {0, "Handle", "Integer", kPropertyFlags, kAllOnesProc, kAllOnesProc, 0, {}},
    {0, "value", "Integer", kPropertyFlags, P(&GetOldValue), P(&SetOldValue), 0, {}},
};
MethodRecord9 gOldMethods[] = {{P(&Twice), nullptr, "twice(x as Integer) as Integer", kMemberFlags}};
MethodRecord9 gOldShared[] = {{P(&CreateOld), nullptr, "create(v as Integer) as OldStyle", kMemberFlags},
                              {P(&Version), nullptr, "version as Double", kMemberFlags}};
ConstantRecord9 gOldConstants[] = {{"kOld=1", {}}, {"kOlder = 2", {}}};

REALclassDefinition9 gOld = [] {
  REALclassDefinition9 d{};
  d.version = 9;
  d.name = "OldStyle";
  // Room for two 8-byte words, the Handle and the value that OldValue reaches. The counts below
  // are written out as numbers and must follow the tables.
  d.dataSize = 16;
  d.properties = gOldProperties;
  d.propertyCount = 2;
  d.methods = gOldMethods;
  d.methodCount = 1;
  d.constants = gOldConstants;
  d.constantCount = 2;
  d.classFlags = kMemberFlags;
  d.sharedMethods = gOldShared;
  d.sharedMethodCount = 2;
  return d;
}();

// A class whose hooks throw, as a plugin without a guard would.
void ThrowingConstructor(REALobject) {
  throw std::runtime_error("constructor");
}
void ThrowingDestructor(REALobject) {
  throw std::runtime_error("destructor");
}
// Has neither data nor members, so creating and destroying an instance exercises nothing but the
// two hooks.
REALclassDefinition gThrower = [] {
  REALclassDefinition d{};
  d.version = 13;
  d.name = "Thrower";
  d.constructor = &ThrowingConstructor;
  d.destructor = &ThrowingDestructor;
  return d;
}();

// Records the host must refuse, each for its own reason.
MethodRecord gBrokenMethods[] = {Method(P(&Twice), "bad(x as) as Integer"),
                                 Method(P(&Twice), "fine(x as Integer) as Integer")};
// The first declaration lacks a type after "as", while the second is well formed and shows what
// becomes of a good record beside a bad one.
REALclassDefinition gBroken = [] {
  REALclassDefinition d{};
  d.version = 13;
  d.name = "Broken";
  d.methods = gBrokenMethods;
  d.methodCount = 2;
  return d;
}();
// Its superclass is a name that this plugin does not register.
REALclassDefinition gOrphan = [] {
  REALclassDefinition d{};
  d.version = 13;
  d.name = "Orphan";
  d.superName = "NoSuchClass";
  return d;
}();
// One above 13, the version the plugin announces for itself.
REALclassDefinition gFuture = [] {
  REALclassDefinition d{};
  d.version = 14;
  d.name = "Future";
  return d;
}();

}  // namespace

// The resolver is stored before the first Entry call, which would otherwise go through a null
// pointer. The definitions are handed over by address and must outlive this call, since Base,
// Child and OldValue later read dataOffset from them.
extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
  gResolver = resolver;
  if (auto version = Entry<double (*)()>("REALGetRBVersion")) gVersion = version();
  if (auto announce = Entry<void (*)(std::int32_t)>("RegisterPluginVersion")) announce(13);
  auto registerClass = Entry<void (*)(void*)>("PluginRegisterClass");
  if (!registerClass) return;
  // TestBase goes before TestChild, which names it as its superclass.
  registerClass(&gBase);
  registerClass(&gChild);
  registerClass(&gOld);
  registerClass(&gBroken);
  registerClass(&gThrower);
  registerClass(&gOrphan);
  registerClass(&gFuture);
}
