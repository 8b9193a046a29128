#include "ObjectsTest.h"

#include <deque>

namespace {

void DropSlot(REALobject obj) {
  DropWrappedObject(WrappedObject(obj));
}

}  // namespace

void ObjectsTest::RegisterWrapperClass(const char* hostName, const char* superName) {
  // The host keeps pointers to the records and their names for good.
  static std::deque<std::string> names;
  static std::deque<REALclassDefinition> definitions;
  const char* name = names.emplace_back(hostName).c_str();
  const char* super = superName ? names.emplace_back(superName).c_str() : nullptr;
  REALclassDefinition& definition = definitions.emplace_back();
  definition.version = 13;
  definition.name = name;
  definition.superName = super;
  // A subclass shares its superclass's slot and destructor hook.
  definition.dataSize = super ? 0 : sizeof(void*);
  definition.destructor = super ? nullptr : &DropSlot;
  ASSERT_TRUE(MyREALRegisterClass(&definition)) << hostName;
}
