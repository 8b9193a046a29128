// The resolver and its table: one row per entry point, the name a plugin
// asks for and the function it gets. The configuration decides what the
// resolver offers (withheld and late entry points, the version).
//
// Every function handed out first checks that it runs on a host thread; a
// call from any other thread is a ledger fault and does nothing.
#include "runtime/EntryPoints.h"

#include "pictures/PictureEntryPoints.h"
#include "runtime/FrameworkMethods.h"
#include "runtime/State.h"
#include "runtime/Threads.h"

#include <cstring>
#include <string_view>
#include <type_traits>

namespace host {

namespace {

// Hands plugins their functions by name: Resolve looks the name up in kEntryPoints and returns the
// address of a Guarded wrapper, which checks the thread and then forwards to the function in
// host::entry. That wrapper address doubles as the row's identity, since OffHostThread finds the
// name for its fault by it and Resolve recognises the version function by it. The framework's
// global methods take a second route: FrameworkMethods parses their declarations once, and
// LoadGlobalMethod matches a plugin's declaration against them.
void OffHostThread(const void* function);

// Left without a definition, so Entry compiles only for plain function pointers, which the
// specialization below matches.
template <auto Fn>
struct Guarded;
// Takes the return and parameter types out of the pointer, so call has the same signature as Fn
// and a plugin can call the wrapper as if it were the function.
template <class R, class... A, R (*Fn)(A...)>
struct Guarded<Fn> {
  // A static member, because a plugin needs a plain function address with no object behind it. Its
  // own address is what the table holds, so it can pass &call to have itself named in the fault.
  static R call(A... args) {
    if (!OnHostThread()) {
      OffHostThread(reinterpret_cast<const void*>(&call));
      // The caller still needs a value: R{} is null for a handle, 0 for a number and false for a
      // bool, so NewInstance gives null here and VariantToInt32 gives 0. A void function has
      // nothing to return and takes the other branch.
      if constexpr (std::is_void_v<R>)
        return;
      else
        return R{};
    }
    return Fn(args...);
  }
};

// Gives the same address each time for the same Fn, which the comparisons in OffHostThread and
// Resolve depend on.
template <auto Fn>
constexpr void* Entry() {
  return reinterpret_cast<void*>(&Guarded<Fn>::call);
}

// Both lookups scan these rows: FindRow by name, OffHostThread by address.
struct Row {
  // Compared exactly, upper and lower case included: "newPicture" is found, "NewPicture" is not.
  const char* name;
  // The Guarded wrapper made by Entry. A bare function here would skip the thread check and would
  // not be found by OffHostThread.
  void* address;
};

// Pictures and graphics add their rows here as they come.
const Row kEntryPoints[] = {
    // Classes, objects, properties, exceptions.
    {"PluginRegisterClass", Entry<&entry::RegisterClass>()},
    {"PluginNewInstance", Entry<&entry::NewInstance>()},
    {"REALLockObject", Entry<&entry::LockObject>()},
    {"REALUnlockObject", Entry<&entry::UnlockObject>()},
    {"pluginObjectType", Entry<&entry::GetClassRef>()},
    {"RuntimeObjectIsa", Entry<&entry::ObjectIsA>()},
    {"RuntimeRaiseException", Entry<&entry::RaiseException>()},
    {"REALLoadObjectMethod", Entry<&entry::LoadObjectMethod>()},
    {"REALLoadGlobalMethod", Entry<&entry::LoadGlobalMethod>()},
    {"REALGetPropValueInt", Entry<&entry::GetPropValueInt32>()},
    {"REALGetPropValueInt64", Entry<&entry::GetPropValueInt64>()},
    {"REALGetPropValueBool", Entry<&entry::GetPropValueBool>()},
    {"REALGetPropValueSingle", Entry<&entry::GetPropValueSingle>()},
    {"REALGetPropValueDouble", Entry<&entry::GetPropValueDouble>()},
    {"REALGetPropValueString", Entry<&entry::GetPropValueString>()},
    {"REALGetPropValueObject", Entry<&entry::GetPropValueObject>()},
    {"REALSetPropValueInt", Entry<&entry::SetPropValueInt32>()},
    {"REALSetPropValueString", Entry<&entry::SetPropValueString>()},
    {"REALGetRBVersion", Entry<&entry::GetRBVersion>()},
    {"RegisterPluginVersion", Entry<&entry::RegisterPluginVersion>()},
    // Strings and texts.
    {"REALLockString", Entry<&entry::LockString>()},
    {"REALUnlockString", Entry<&entry::UnlockString>()},
    {"REALBuildString", Entry<&entry::BuildString>()},
    {"REALBuildStringWithEncoding", Entry<&entry::BuildStringWithEncoding>()},
    {"REALGetStringEncoding", Entry<&entry::GetStringEncoding>()},
    {"REALSetStringEncoding", Entry<&entry::SetStringEncoding>()},
    {"REALConvertString", Entry<&entry::ConvertString>()},
    {"PluginGetStringData", Entry<&entry::GetStringData>()},
    {"PluginDisposeStringData", Entry<&entry::DisposeStringData>()},
    {"StringGetCString", Entry<&entry::StringGetCString>()},
    {"REALGetStringCFString", Entry<&entry::GetStringCFString>()},
    {"REALLockText", Entry<&entry::LockText>()},
    {"REALUnlockText", Entry<&entry::UnlockText>()},
    {"PluginCopyTextCFString", Entry<&entry::CopyTextCFString>()},
    {"PluginNewVariantText", Entry<&entry::NewVariantText>()},
    // Variants.
    {"StringToVariant", Entry<&entry::StringToVariant>()},
    {"Int32ToVariant", Entry<&entry::Int32ToVariant>()},
    {"UInt32ToVariant", Entry<&entry::UInt32ToVariant>()},
    {"Int64ToVariant", Entry<&entry::Int64ToVariant>()},
    {"UInt64ToVariant", Entry<&entry::UInt64ToVariant>()},
    {"SingleToVariant", Entry<&entry::SingleToVariant>()},
    {"DoubleToVariant", Entry<&entry::DoubleToVariant>()},
    {"BooleanToVariant", Entry<&entry::BooleanToVariant>()},
    {"VariantToString", Entry<&entry::VariantToString>()},
    {"VariantToInt32", Entry<&entry::VariantToInt32>()},
    {"VariantToInt64", Entry<&entry::VariantToInt64>()},
    {"VariantToSingle", Entry<&entry::VariantToSingle>()},
    {"VariantToDouble", Entry<&entry::VariantToDouble>()},
    // Arrays.
    {"RuntimeArrayCreateSingleDimBoundedArray", Entry<&entry::CreateArray>()},
    {"RuntimeUBound", Entry<&entry::UBound>()},
    {"RuntimeArrayDirectGetInsertProc", Entry<&entry::ArrayInsertProc>()},
    {"RuntimeArrayDirectGetGetProc", Entry<&entry::ArrayGetProc>()},
    // Memory blocks, folder items, threads.
    {"newMemoryBlock", Entry<&entry::NewMemoryBlock>()},
    {"memoryBlockGetPtr", Entry<&entry::MemoryBlockGetPtr>()},
    {"memoryBlockGetSize", Entry<&entry::MemoryBlockGetSize>()},
    {"REALFSRefFromFolderItem", Entry<&entry::FSRefFromFolderItem>()},
    {"REALFolderItemFromParentFSRef", Entry<&entry::FolderItemFromParentFSRef>()},
    {"FolderItemFromFSSpec", Entry<&entry::FolderItemFromFSSpec>()},
    {"REALYieldToRB", Entry<&entry::YieldToRB>()},
    // Pictures and graphics.
    {"newPicture", Entry<&entry::NewPicture>()},
    {"lockPictureDescription", Entry<&entry::LockPictureDescription>()},
    {"REALLockPictureDescription", Entry<&entry::LockPictureDescriptionOfType>()},
    {"unlockPictureDescription", Entry<&entry::UnlockPictureDescription>()},
    {"REALPictureClearCache", Entry<&entry::PictureClearCache>()},
    {"pluginPictureGraphicsGetter", Entry<&entry::PictureGraphics>()},
    {"REALGetPictureMask", Entry<&entry::GetPictureMask>()},
    {"REALCopyPictureCGImage", Entry<&entry::CopyPictureCGImage>()},
};

// The framework's global methods, by declaration.
abi::MethodRecord gFrameworkMethods[] = {
    {reinterpret_cast<REALproc>(Entry<&entry::VarType>()),
     nullptr,
     "VarType(value As Variant) As Int32",
     4,
     {}},
    {reinterpret_cast<REALproc>(Entry<&entry::LenB>()), nullptr, "LenB( s as string ) as integer", 4, {}},
};

// The pointer leads into a constant static table, so it stays valid. The first row with the name
// wins.
const Row* FindRow(std::string_view name) {
  for (const Row& row : kEntryPoints)
    if (name == row.name) return &row;
  return nullptr;
}

// Searches the table backwards, from address to name. The wrappers of VarType and LenB stand in
// gFrameworkMethods and have no row, so a fault in one of them keeps the general wording "an entry
// point".
void OffHostThread(const void* function) {
  const char* name = "an entry point";
  for (const Row& row : kEntryPoints)
    if (row.address == function) name = row.name;
  TheState().ledger.fault(std::string(name) + " was called off a host thread");
}

// The tests run in a fixed order: the name must be there before it can go into a fault text, and
// the thread must be right before the lookup lists are touched. Null is the one answer for each
// kind of refusal.
void* Resolve(const char* name) {
  if (!name) return nullptr;
  if (!OnHostThread()) {
    TheState().ledger.fault(std::string("the resolver was asked for ") + name + " off a host thread");
    return nullptr;
  }
  State& s = TheState();
  // Plugins ask again after every failed lookup, so keep only the recent ones.
  constexpr std::size_t kKept = 10000;
  // Trims in batches, so the cost of moving the rest comes once in many lookups. With 20000 names
  // stored, the oldest 10000 go and the new one makes 10001; the list then grows to 20000 again
  // before the next cut.
  if (s.lookups.size() >= 2 * kKept)
    s.lookups.erase(s.lookups.begin(), s.lookups.begin() + static_cast<std::ptrdiff_t>(kKept));
  // Recorded before the answer is known, so names that are unknown, withheld or late show up in
  // Host::lookups too.
  s.lookups.push_back(name);
  const Row* row = FindRow(name);
  if (!row || s.config.withheld.count(name)) return nullptr;
  // Without a configured version the version function is not offered at all, just like an unknown
  // name. The row is recognised by address, so renaming it in the table does not disturb this
  // test.
  if (row->address == Entry<&entry::GetRBVersion>() && !s.config.version) return nullptr;
  // A late name is refused once: the first insert succeeds and gives null, the second finds the
  // name already there and falls through to the address. Names that are not late never enter
  // lateAsked, and Host::reset empties it.
  if (s.config.late.count(name) && s.lateAsked.insert(name).second) return nullptr;
  return row->address;
}

}  // namespace

REALResolver TheResolver() {
  return &Resolve;
}

// Built on the first call and unchanged afterwards, so callers may keep pointers to its elements,
// as Host::callGlobal does while it chooses an overload.
const std::vector<MethodInfo>& FrameworkMethods() {
  static const std::vector<MethodInfo> methods = [] {
    std::vector<MethodInfo> out;
    for (const abi::MethodRecord& r : gFrameworkMethods) {
      MethodInfo m;
      m.declarationText = r.declaration;
      // Dereferenced without a test, so each declaration in gFrameworkMethods has to be one that
      // ParseDeclaration accepts.
      m.declaration = *ParseDeclaration(r.declaration);
      // This is the Guarded wrapper, so calls made through the C++ API pass the thread check as
      // well.
      m.function = r.function;
      m.flags = r.flags;
      out.push_back(std::move(m));
    }
    return out;
  }();
  return methods;
}

namespace entry {

// Compares parsed declarations instead of text. A null declaration, one that does not parse and
// one that matches no method all give null.
void* LoadGlobalMethod(void*, const char* declaration) {
  auto wanted = declaration ? ParseDeclaration(declaration) : std::nullopt;
  if (!wanted) return nullptr;
  for (const MethodInfo& m : FrameworkMethods())
    if (SameSignature(m.declaration, *wanted)) return reinterpret_cast<void*>(m.function);
  return nullptr;
}

}  // namespace entry

}  // namespace host
