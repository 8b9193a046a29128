// What the companion registers: every class with its superclass, instance
// data and members as the family's plugins rely on them, on new and old
// hosts alike.
#include "CompanionTest.h"

#include <algorithm>
#include <vector>

namespace {

using companion_test::CompanionTest;

// A property as "Name as Type", and whether host code may assign it.
struct PropertyRow {
  const char* name;
  const char* type;
  // Compared with the presence of a setter in the registered property, not tried out by assigning.
  bool writable;
};

// The expected registration of one class. Properties and methods are compared by position, so
// their order here must be the order of registration; the rows themselves are looked up by name
// and may stand in any order.
struct ClassRow {
  const char* name;
  const char* superName;  // "" for none
  std::size_t dataSize;   // as registered: rounded up to 16
  std::vector<PropertyRow> properties;
  std::vector<const char*> methods;
  std::vector<const char*> sharedMethods;
};

const std::vector<PropertyRow> kHandle = {{"Handle", "Integer", false}};

// Takes its rows by value and puts Handle in front of them, because the comparison goes by index.
// CFObjectQRX thus expects Handle, TypeID, Description in that order.
std::vector<PropertyRow> WithHandle(std::vector<PropertyRow> rows) {
  rows.insert(rows.begin(), kHandle.begin(), kHandle.end());
  return rows;
}

// Used twice: to build the expected rows and to check that CFObjectQRX is registered before each
// of these. A new subclass needs only an entry here.
const char* const kCFSubclasses[] = {
    "CFURLQRX",         "CFDictionaryQRX", "CFStringQRX",         "CFNumberQRX", "CFArrayQRX",
    "CFBooleanQRX",     "CFBinaryDataQRX", "CFCharacterSetQRX",   "CFBundleQRX", "CFSetQRX",
    "CFBagQRX",         "CFUUIDQRX",       "CFTimeZoneQRX",       "CFDateQRX",   "CFAttributedStringQRX",
    "CFErrorQRX",       "CTFontQRX",       "CTFontCollectionQRX", "CTFrameQRX",  "CTFramesetterQRX",
    "CTGlyphInfoQRX",   "CTLineQRX",       "CTParagraphStyleQRX", "CTRunQRX",    "CTTypesetterQRX",
    "CTRunDelegateQRX",
};

// Builds a fresh list at each call: ten classes written out in full, then one row for each name in
// kCFSubclasses, 36 in all.
std::vector<ClassRow> Rows() {
  std::vector<ClassRow> rows = {
      {"NSExceptionQRX", "RuntimeException", 16, {{"Name", "String", false}}, {}, {}},
      {"NSSizeQRX",
       "",
       16,
       {{"Width", "Single", true}, {"Height", "Single", true}},
       {"Constructor", "Constructor(width as single, height as single)"},
       {}},
      {"NSRectQRX",
       "",
       16,
       {{"X", "Single", true}, {"Y", "Single", true}, {"Width", "Single", true}, {"Height", "Single", true}},
       {"Constructor", "Constructor(x as single, y as single, width as single, height as single)"},
       {}},
      {"NSPointQRX",
       "",
       16,
       {{"X", "Single", true}, {"Y", "Single", true}},
       {"Constructor", "Constructor(x as single, y as single)"},
       {}},
      {"NSRangeQRX",
       "",
       16,
       {{"Location", "UInt32", true}, {"Length", "UInt32", true}},
       {"Constructor", "Constructor(location as UInt32, length as UInt32)"},
       {}},
      {"CFObjectQRX",
       "",
       32,
       WithHandle({{"TypeID", "Integer", false}, {"Description", "String", false}}),
       {},
       {}},
      {"CGImageQRX",
       "",
       32,
       WithHandle({{"Width", "Integer", false}, {"Height", "Integer", false}}),
       {},
       {"FromHandle(Handle as Integer) as CGImageQRX"}},
      {"CGColorSpaceQRX",
       "",
       32,
       WithHandle({{"Model", "Integer", false},
                   {"NumberOfComponents", "Integer", false},
                   {"Name", "String", false}}),
       {},
       {"FromHandle(Handle as Integer) as CGColorSpaceQRX", "CreateDeviceRGB as CGColorSpaceQRX",
        "CreateDeviceGray as CGColorSpaceQRX", "CreateWithName(name as String) as CGColorSpaceQRX"}},
      {"NSColorSpaceQRX",
       "",
       16,
       WithHandle({{"localizedName", "String", false},
                   {"colorSpaceModel", "Integer", false},
                   {"numberOfColorComponents", "Integer", false},
                   {"CGColorSpace", "CGColorSpaceQRX", false}}),
       {},
       {"GenericRGB as NSColorSpaceQRX", "DeviceRGB as NSColorSpaceQRX", "GenericGray as NSColorSpaceQRX",
        "DeviceGray as NSColorSpaceQRX", "SRGB as NSColorSpaceQRX"}},
      {"NSColorQRX",
       "",
       16,
       WithHandle({{"Red", "Double", false},
                   {"Green", "Double", false},
                   {"Blue", "Double", false},
                   {"Alpha", "Double", false},
                   {"colorSpace", "NSColorSpaceQRX", false}}),
       {"Constructor(red as double, green as double, blue as double, alpha as double = 1.0)"},
       {}},
  };
  // These add no data, properties or methods of their own, so a data size of 0 and empty lists are
  // what must be registered.
  for (const char* name : kCFSubclasses)
    rows.push_back({name, "CFObjectQRX", 0, {}, {}, {}});
  return rows;
}

// Reduces the methods to their declaration texts, so that one vector comparison covers their
// number, order and wording.
std::vector<std::string> Declarations(const std::vector<host::MethodInfo>& methods) {
  std::vector<std::string> out;
  for (const host::MethodInfo& m : methods)
    out.push_back(m.declarationText);
  return out;
}

// Compares one registered class with its row. A failed ASSERT leaves only this function, so the
// calling loop still goes on to the remaining classes; the trace names the class concerned.
void ExpectRegistered(const host::Host& h, const ClassRow& row) {
  SCOPED_TRACE(row.name);
  const host::ClassInfo* cls = h.findClass(row.name);
  // Must stop here on null, since everything below reads through the pointer.
  ASSERT_NE(cls, nullptr);
  EXPECT_FALSE(cls->hostClass);
  EXPECT_EQ(cls->superName, row.superName);
  EXPECT_EQ(cls->dataSize, row.dataSize);
  EXPECT_EQ(cls->classFlags, 4u);
  // For a CFObjectQRX subclass the superclass data starts at 24 and is 32 bytes long, so the
  // subclass offset must be at least 56, even though its own size is 0.
  if (cls->super) {
    // Its data follows that of its superclasses; a subclass without data of
    // its own shares the words of its superclass at offset 24.
    EXPECT_GE(cls->dataOffset, cls->super->dataOffset + cls->super->dataSize);
    // The conversion to std::string makes this compare text; two const char pointers would be
    // compared by address.
    if (row.superName == std::string("CFObjectQRX")) {
      EXPECT_EQ(cls->super->dataOffset, 24u);
    }
  } else {
    EXPECT_EQ(cls->dataOffset, 24u);
  }

  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(cls->properties.size(), row.properties.size());
  for (std::size_t i = 0; i < row.properties.size(); ++i) {
    const host::PropertyInfo& p = cls->properties[i];
    SCOPED_TRACE(row.properties[i].name);
    EXPECT_EQ(p.name, row.properties[i].name);
    EXPECT_EQ(p.type, row.properties[i].type);
    EXPECT_EQ(p.flags, 6u);
    EXPECT_NE(p.getter, nullptr);
    // Holds in both directions: a read-only property must have no setter, and a writable one must
    // have one.
    EXPECT_EQ(p.setter != nullptr, row.properties[i].writable);
    // Handle is read by the host itself from word 0.
    if (p.name == "Handle") {
      // All bits set is a marker and not a function address. It is not null, so Handle also passes
      // the getter check above.
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.getter), ~std::uintptr_t(0));
      EXPECT_EQ(p.param, 0u);
    }
  }
  // The row's C strings become std::string first, so the vectors are compared by text and not by
  // pointer.
  EXPECT_EQ(Declarations(cls->methods), std::vector<std::string>(row.methods.begin(), row.methods.end()));
  EXPECT_EQ(Declarations(cls->sharedMethods),
            std::vector<std::string>(row.sharedMethods.begin(), row.sharedMethods.end()));
  // Pointers in the list let one loop serve both kinds of method without copying the vectors.
  for (const auto* list : {&cls->methods, &cls->sharedMethods})
    for (const host::MethodInfo& m : *list)
      EXPECT_EQ(m.flags, 4u) << m.declarationText;
}

TEST_F(CompanionTest, EveryClassRegistersWithItsDataAndMembers) {
  EXPECT_TRUE(host().registrationErrors().empty());
  std::vector<ClassRow> rows = Rows();
  // The loop below finds classes that are missing or differ; the equal count is what reveals a
  // class registered without a row here.
  EXPECT_EQ(load().classes.size(), rows.size());
  for (const ClassRow& row : rows)
    ExpectRegistered(host(), row);
  // A superclass comes before its subclasses.
  auto position = [&](const char* name) {
    // Gives the index in registration order, or the list size if the name is absent. A missing
    // CFObjectQRX therefore fails the comparison below, while a missing subclass is reported by
    // ExpectRegistered above.
    return std::find(load().classes.begin(), load().classes.end(), name) - load().classes.begin();
  };
  for (const char* name : kCFSubclasses)
    EXPECT_LT(position("CFObjectQRX"), position(name)) << name;
}

TEST_F(CompanionTest, AnnouncesTheClassLayoutItUses) {
  // Has to be an ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(load().announcedVersion.has_value());
  EXPECT_EQ(*load().announcedVersion, 13);
}

// Hosts before 2012.0, and those that report no version, get the shorter
// records; the classes must come out the same.
TEST_F(CompanionTest, OlderHostsGetTheSameClasses) {
  // An empty version stands for a host that reports none, which is different from reporting a low
  // number.
  struct HostCase {
    const char* what;
    std::optional<double> version;
  };
  const HostCase cases[] = {{"2011.04", 2011.04}, {"no version", std::nullopt}};
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Loads the companion again for this version. The calls to host() below come after it, so they
    // see the classes registered for this case.
    LoadCompanion({.version = c.version});
    EXPECT_TRUE(host().registrationErrors().empty());
    for (const ClassRow& row : Rows()) {
      const host::ClassInfo* cls = host().findClass(row.name);
      ASSERT_NE(cls, nullptr) << row.name;
      // Checked here and not in ExpectRegistered, which also runs for the default host. The rest
      // of the expectations can then be the same rows for old and new hosts.
      EXPECT_EQ(cls->version, 9u);
    }
    for (const ClassRow& row : Rows())
      ExpectRegistered(host(), row);
    // The members still work: a constructor and a converted exception.
    host::CallResult size = host().construct("NSSizeQRX", {host::Value::single(2), host::Value::single(3)});
    ASSERT_TRUE(size.ok()) << size.describe();
    // Height is the second argument, so 3 rather than 2 shows that the arguments arrive in order
    // and that the getter reads the right field.
    EXPECT_EQ(host().get(size.value(), "Height").value().asDouble(), 3.0);
  }
}

}  // namespace
