// The list of the host's own classes and the helpers that build their records.
#include "objects/HostClasses.h"

#include "objects/Exceptions.h"
#include "runtime/State.h"
#include "values/Arrays.h"
#include "values/Variants.h"

namespace host {

namespace {

// One row per host class file; a new host class adds its row here.
constexpr void (*kHostClasses[])() = {
    &RegisterExceptionClasses, &RegisterVariantClass,    &RegisterArrayClass, &RegisterMemoryBlockClass,
    &RegisterFolderItemClass,  &RegisterDictionaryClass, &RegisterDateClass,  &RegisterPictureClasses,
};

}  // namespace

abi::REALproperty PropertyRecord(const char* name, const char* type, REALproc getter, REALproc setter,
                                 word param) {
  // Value-initialised, so a field that is not set below is zero or null.
  abi::REALproperty p{};
  p.name = name;
  p.type = type;
  p.flags = abi::kPropertyFlags;
  p.getter = getter;
  p.setter = setter;
  p.param = param;
  return p;
}

// With a setterFunction, one record serves two forms: the declaration as written, and its Assigns
// form, which LoadObjectMethod matches against the same declaration.
abi::MethodRecord MethodEntry(const char* declaration, REALproc function, REALproc setterFunction) {
  abi::MethodRecord m{};
  m.function = function;
  m.setterFunction = setterFunction;
  m.declaration = declaration;
  m.flags = abi::kMemberFlags;
  return m;
}

// The record stores pointers to the names and to the property and method arrays, not copies, so
// these must live as long as the record is used. A span left at its default gives a null pointer
// and a count of zero.
abi::REALclassDefinition ClassRecord(const char* name, const char* superName, std::size_t dataSize,
                                     abi::REALconstructor constructor, abi::REALdestructor destructor,
                                     std::span<abi::REALproperty> properties,
                                     std::span<abi::MethodRecord> methods,
                                     std::span<abi::MethodRecord> sharedMethods) {
  abi::REALclassDefinition d{};
  d.version = 13;
  d.name = name;
  d.superName = superName;
  d.dataSize = dataSize;
  d.constructor = constructor;
  d.destructor = destructor;
  d.properties = properties.data();
  d.propertyCount = properties.size();
  d.methods = methods.data();
  d.methodCount = methods.size();
  d.classFlags = abi::kMemberFlags;
  d.sharedMethods = sharedMethods.data();
  d.sharedMethodCount = sharedMethods.size();
  return d;
}

const ClassInfo* RegisterHostClass(abi::REALclassDefinition& definition) {
  const ClassInfo* c = RegisterClassDefinition(&definition, true);
  // A refusal is recorded and the caller gets null; nothing is thrown, so the remaining classes
  // are still registered.
  if (!c)
    TheState().ledger.fault(std::string("the host class ") + definition.name + " could not be registered");
  return c;
}

void RegisterHostClasses() {
  for (auto fn : kHostClasses)
    fn();
}

// Can be run again for another kind: all three names are dropped before one is registered, so the
// class of an earlier kind does not stay beside the new one. For AppKind::Console, for example,
// "Application" and "WebApplication" are dropped and only "ConsoleApplication" is registered
// again.
void RegisterApplicationClass(AppKind kind) {
  // Only existence matters: plugins ask for the class by name to learn the
  // kind of application.
  static abi::REALclassDefinition desktop = ClassRecord("Application", nullptr, 0, nullptr, nullptr);
  // Static like the desktop record, so each run passes the same records instead of ones that end
  // with the call.
  static abi::REALclassDefinition console = ClassRecord("ConsoleApplication", nullptr, 0, nullptr, nullptr);
  static abi::REALclassDefinition web = ClassRecord("WebApplication", nullptr, 0, nullptr, nullptr);
  for (const char* name : {"Application", "ConsoleApplication", "WebApplication"})
    Classes().drop(name);
  // Any kind other than Desktop and Console gets the web class.
  RegisterHostClass(kind == AppKind::Desktop ? desktop : kind == AppKind::Console ? console : web);
  ConfigurePictureClass();
}

}  // namespace host
