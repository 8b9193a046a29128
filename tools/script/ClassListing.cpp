// `qrx_host list`: the registered classes and their members, written as
// their declarations, as host code sees them.
#include "Runner.h"

#include <host/Classes.h>

#include <ostream>

namespace script {

namespace {

// One class is one header line followed by its members in a fixed order: constants, then
// properties, then methods, with the shared ones after those of an instance.
void ListClass(const host::ClassInfo& c, std::ostream& out) {
  out << "Class " << c.name;
  if (!c.superName.empty()) out << " Inherits " << c.superName;
  out << '\n';
  for (const host::ConstantInfo& k : c.constants)
    out << "  Const " << k.name << " = " << k.value << '\n';
  // Serves both property lists. The word passed in lands directly before "Property", so "Shared "
  // brings its own space and an instance property passes an empty string.
  auto property = [&](const host::PropertyInfo& p, const char* shared) {
    out << "  " << shared << "Property " << p.name << " As " << p.type;
    // A missing setter counts as read-only only when the host does not serve the property itself;
    // a host-served one is listed without the mark.
    if (!p.servedByHost() && !p.setter) out << " (read-only)";
    out << '\n';
  };
  for (const host::PropertyInfo& p : c.properties)
    property(p, "");
  for (const host::PropertyInfo& p : c.sharedProperties)
    property(p, "Shared ");
  for (const host::MethodInfo& m : c.methods)
    out << "  " << m.declarationText << (m.setterFunction ? " (and assigns)" : "") << '\n';
  for (const host::MethodInfo& m : c.sharedMethods)
    out << "  Shared " << m.declarationText << '\n';
}

}  // namespace

// An empty className lists every class. An unknown one returns 1 with the message on err and
// nothing written to out; the other paths return 0.
int ListClasses(const std::string& className, std::ostream& out, std::ostream& err) {
  const host::Host& h = host::Host::get();
  if (!className.empty()) {
    const host::ClassInfo* c = h.findClass(className);
    if (!c) {
      std::vector<std::string> names;
      for (const host::ClassInfo* k : h.classes())
        names.push_back(k->name);
      err << "qrx_host: no class is named " << className << DidYouMean(className, names) << '\n';
      return 1;
    }
    ListClass(*c, out);
    return 0;
  }
  // The blank line goes before each class but the first, so the listing neither starts nor ends
  // with one.
  bool first = true;
  for (const host::ClassInfo* c : h.classes()) {
    if (!first) out << '\n';
    first = false;
    ListClass(*c, out);
  }
  return 0;
}

}  // namespace script
