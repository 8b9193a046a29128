// Class registration: reads a class-definition record in either layout
// (version 9 with the shorter member records, or 10 to 13), checks it,
// keeps what was registered for inspection and writes the instance data
// offset back into the record.
#include "objects/Objects.h"
#include "runtime/State.h"

#include <cctype>
#include <memory>

namespace host {

namespace {

// Counts beyond these are taken as a damaged record rather than read.
constexpr word kMaxMembers = 1 << 16;
// In bytes, for one class's own data without its superclasses'. Exactly 1048576 still passes.
constexpr word kMaxDataSize = 1 << 20;

// Gathers complaints about one class's members, each prefixed with the class name, in the list it
// was given by reference. A bad member is reported and left out; the class is registered all the
// same.
class Registrar {
 public:
  Registrar(std::string className, std::vector<std::string>& errors)
      : className_(std::move(className)), errors_(errors) {}
  void error(const std::string& what) { errors_.push_back("class " + className_ + ": " + what); }

 private:
  std::string className_;
  std::vector<std::string>& errors_;
};

std::string Trim(std::string_view s) {
  // The cast matters: isspace is undefined for negative values, which bytes above 127 become where
  // char is signed.
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return std::string(s);
}

// Borrows the declaration parser by wrapping the type: "Integer" is parsed as "value as Integer"
// and the result type is taken. Text that yields parameters is refused, as a bare type has none.
std::optional<TypeName> ParseTypeName(const char* text) {
  auto d = ParseDeclaration(std::string("value as ") + text);
  if (!d || !d->params.empty()) return std::nullopt;
  return d->result;
}

// Decides whether a member array may be read at all. A zero count passes before the pointer is
// looked at, so a null array is fine then. 65536 members pass and 65537 do not. On false the
// caller leaves that whole list empty.
bool CountOk(const void* array, word count, const char* what, Registrar& r) {
  if (count == 0) return true;
  if (count > kMaxMembers) {
    r.error(std::string(what) + " count " + std::to_string(count) + " is not plausible");
    return false;
  }
  if (!array) {
    r.error(std::string(what) + " count is " + std::to_string(count) + " but the array is null");
    return false;
  }
  return true;
}

// A template because the two layouts have member records of different sizes: indexing with the
// wrong record type would step to the wrong addresses. Both kinds only need fields of the same
// names.
template <class Property>
void ReadProperties(const Property* props, word count, const char* what, std::vector<PropertyInfo>& out,
                    Registrar& r) {
  if (!CountOk(props, count, what, r)) return;
  for (word i = 0; i < count; ++i) {
    const Property& p = props[i];
    // Members are numbered from 1 in messages, so props[0] is reported as "property 1".
    std::string where = std::string(what) + " " + std::to_string(i + 1);
    if (!p.name || !*p.name) {
      r.error(where + " has no name");
      continue;
    }
    where += " (" + std::string(p.name) + ")";
    if (!p.type) {
      r.error(where + " has no type");
      continue;
    }
    auto type = ParseTypeName(p.type);
    if (!type) {
      r.error(where + " has a type that cannot be read: \"" + p.type + "\"");
      continue;
    }
    // One accessor is enough; the missing one is stored as null.
    if (!p.getter && !p.setter) {
      r.error(where + " has neither a getter nor a setter");
      continue;
    }
    PropertyInfo info;
    info.name = p.name;
    info.type = p.type;
    info.typeName = *type;
    info.flags = p.flags;
    info.getter = p.getter;
    info.setter = p.setter;
    info.param = p.param;
    out.push_back(std::move(info));
  }
}

// Works like ReadProperties, but name, parameters and result all come from parsing the declaration
// text, and the parser supplies the reason when it fails.
template <class Method>
void ReadMethods(const Method* methods, word count, const char* what, std::vector<MethodInfo>& out,
                 Registrar& r) {
  if (!CountOk(methods, count, what, r)) return;
  for (word i = 0; i < count; ++i) {
    const Method& m = methods[i];
    std::string where = std::string(what) + " " + std::to_string(i + 1);
    if (!m.declaration) {
      r.error(where + " has no declaration");
      continue;
    }
    std::string why;
    auto decl = ParseDeclaration(m.declaration, &why);
    if (!decl) {
      r.error(where + ": " + why);
      continue;
    }
    // A setter function alone is accepted too.
    if (!m.function && !m.setterFunction) {
      r.error(where + " (\"" + m.declaration + "\") has no function");
      continue;
    }
    MethodInfo info;
    info.declarationText = m.declaration;
    info.declaration = std::move(*decl);
    info.function = m.function;
    info.setterFunction = m.setterFunction;
    info.flags = m.flags;
    out.push_back(std::move(info));
  }
}

// Splits each declaration at its first '='. "kMax = 5" gives the name "kMax" and the value "5";
// "kEq = a=b" keeps "a=b" as the value. "= 5" is refused for its empty name, while "kMax =" is
// kept with an empty value.
template <class Constant>
void ReadConstants(const Constant* constants, word count, std::vector<ConstantInfo>& out, Registrar& r) {
  if (!CountOk(constants, count, "constant", r)) return;
  for (word i = 0; i < count; ++i) {
    const char* text = constants[i].declaration;
    std::string where = "constant " + std::to_string(i + 1);
    if (!text) {
      r.error(where + " has no declaration");
      continue;
    }
    std::string_view s(text);
    std::size_t eq = s.find('=');
    // Without an '=' the whole text stands in as the name, which keeps substr in range until the
    // check below rejects it.
    std::string name = Trim(s.substr(0, eq == std::string_view::npos ? s.size() : eq));
    if (eq == std::string_view::npos || name.empty()) {
      r.error(where + " is not of the form Name = value: \"" + text + "\"");
      continue;
    }
    out.push_back(ConstantInfo{text, name, Trim(s.substr(eq + 1))});
  }
}

// Fills in what the record itself says. The superclass link, owning plugin, offset and size depend
// on other classes and on State, so RegisterClassDefinition sets them afterwards.
template <class Definition>
std::unique_ptr<ClassInfo> ReadDefinition(Definition* d, Registrar& r) {
  auto info = std::make_unique<ClassInfo>();
  // Assigning a null pointer to a string is undefined; RegisterClassDefinition has already turned
  // away records without a name.
  info->name = d->name;
  info->superName = d->superName ? d->superName : "";
  info->version = d->version;
  info->dataSize = d->dataSize;
  info->classFlags = d->classFlags;
  info->constructor = d->constructor;
  info->destructor = d->destructor;
  // Keeps the address of the caller's record, not a copy of it.
  info->definition = d;
  ReadProperties(d->properties, d->propertyCount, "property", info->properties, r);
  ReadMethods(d->methods, d->methodCount, "method", info->methods, r);
  ReadConstants(d->constants, d->constantCount, info->constants, r);
  ReadProperties(d->sharedProperties, d->sharedPropertyCount, "shared property", info->sharedProperties, r);
  ReadMethods(d->sharedMethods, d->sharedMethodCount, "shared method", info->sharedMethods, r);
  return info;
}

// The newest class-definition layout a host of the configured version
// reads; a host that reports no version reads only the oldest.
word NewestLayout() {
  const std::optional<double>& v = TheState().config.version;
  if (!v) return 9;
  // Tested from the newest down, so the first match is the highest layout allowed: 2013.03 gives
  // 12, and 2012.5 falls through to 10.
  if (*v >= 2013.04) return 13;
  if (*v >= 2013.03) return 12;
  if (*v >= 2013.0) return 11;
  if (*v >= 2012.0) return 10;
  return 9;
}

}  // namespace

// Works in two stages. Problems in the head refuse the class: an error is recorded, null is
// returned and the record stays unchanged. After that, member problems are only recorded, and the
// class is added with the members that could be read.
const ClassInfo* RegisterClassDefinition(void* definition, bool hostClass) {
  State& s = TheState();
  auto refuse = [&](const std::string& why) -> const ClassInfo* {
    s.registrationErrors.push_back(why);
    return nullptr;
  };
  if (!definition) return refuse("a null class definition was registered");
  // Both layouts start with the same seven words: version, name, superName,
  // dataSize, dataOffset, constructor, destructor.
  auto* head = static_cast<abi::REALclassDefinition*>(definition);
  std::string name = head->name ? head->name : "";
  if (name.empty()) return refuse("a class definition without a name was registered");
  if (head->version < 9 || head->version > 13)
    return refuse("class " + name + ": class-definition version " + std::to_string(head->version) +
                  " is not supported (9 to 13)");
  // The host's own classes skip this test, so their records may use a newer layout than the
  // configured version allows plugins.
  if (!hostClass && head->version > NewestLayout())
    return refuse("class " + name + ": class-definition version " + std::to_string(head->version) +
                  " is newer than this host reads (" + std::to_string(NewestLayout()) + ")");
  if (s.classes->find(name)) return refuse("class " + name + ": a class of that name exists already");
  if (head->dataSize > kMaxDataSize)
    return refuse("class " + name + ": instance data size " + std::to_string(head->dataSize) +
                  " is not plausible");
  const ClassInfo* super = nullptr;
  if (head->superName) {
    // A superclass has to be registered before its subclasses, because its offset and size are
    // needed below.
    super = s.classes->find(head->superName);
    if (!super) return refuse("class " + name + ": the superclass " + head->superName + " is not registered");
  }

  Registrar r(name, s.registrationErrors);
  // The version picks the record type. Up to here only the head was read, which is the same in
  // both layouts.
  std::unique_ptr<ClassInfo> info =
      head->version == 9 ? ReadDefinition(static_cast<abi::REALclassDefinition9*>(definition), r)
                         : ReadDefinition(head, r);
  info->super = super;
  info->hostClass = hostClass;
  info->plugin = hostClass ? -1 : s.currentPlugin;
  // A subclass's data follows directly after its superclass's. If the superclass starts at 24 with
  // 16 bytes, this class starts at 40, and 8 bytes of its own make instanceSize 48.
  info->dataOffset = super ? super->dataOffset + super->dataSize : kInstanceDataOffset;
  info->instanceSize = info->dataOffset + info->dataSize;
  // Writing through head is right for version 9 as well, since dataOffset lies among the seven
  // shared words.
  head->dataOffset = info->dataOffset;
  // loadPlugin copies these names into its result once REALPluginMain has ended.
  if (s.currentPlugin >= 0 && !hostClass) s.plugins[s.currentPlugin].classes.push_back(name);
  return s.classes->add(std::move(info));
}

}  // namespace host
