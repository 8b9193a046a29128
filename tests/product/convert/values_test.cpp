// Memory blocks, dates, folder items and string arrays.
#include "ConvertTest.h"
#include "TempFolder.h"

#include <convert/HostValues.h>
#include <plugin/HostRef.h>

#include <CoreFoundation/CFURL.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSCalendarDate.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using ValuesTest = ConvertTest;

// Takes over the reference that a conversion returned, so the Value releases it at the end of its
// scope. Pass it a new object, not a borrowed one, which would then be released once too often.
host::Value Adopt(REALobject object) {
  return host::Value(host::ObjectRef::adopt(object));
}

TEST_F(ValuesTest, MemoryBlocksAndDataCopyEachOther) {
  // The zero at the front would expose a copy that stops at a zero byte, and 255 one that loses
  // the top bit.
  const std::vector<std::uint8_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 255};
  host::Value block(host().memoryBlock(std::span<const std::uint8_t>(ten)));
  NSData* data = NewNSData(block.object());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->length(), 10u);
  EXPECT_EQ(std::memcmp(data->bytes(), ten.data(), 10), 0);

  const host::Value back = Adopt(NSDataRB(data));
  EXPECT_EQ(host().bytes(back), ten);
  // Independent of the data it came from.
  EXPECT_NE(back.object(), block.object());

  // Nothing in gives nothing out: null and empty input both yield null in either direction, not an
  // empty block or an empty data object.
  EXPECT_EQ(NewNSData(nullptr), nullptr);
  EXPECT_EQ(NewNSData(host::Value(host().memoryBlock(std::size_t(0))).object()), nullptr);
  EXPECT_EQ(NSDataRB(nullptr), nullptr);
  EXPECT_EQ(NSDataRB(NSData::data()), nullptr);
}

// With no memory left even for the message, a block that cannot be made
// raises OutOfMemoryException once, with no message.
TEST_F(ValuesTest, ABlockTheHostCannotGiveWithNoRoomForTheMessage) {
  host::Config config;
  config.version = 2013.04;
  config.allocationLimit = 4;
  config.allocationFailure = host::AllocationFailure::ThrowBadAlloc;
  ASSERT_TRUE(host().reset(config));
  Rebaseline();
  const std::vector<std::uint8_t> ten(10, 7);
  NSData* data = NSData::dataWithBytes(ten.data(), ten.size());
  // Starts as a non-null dummy that is not dereferenced, so the null expected below can only have
  // come from NSDataRB returning.
  REALmemoryBlock block = reinterpret_cast<REALmemoryBlock>(1);
  // The conversion runs inside host().run so that the exception it raises ends up in the
  // CallResult. The block leaves through the captured variable, as the lambda's own return value
  // is just an empty Value.
  const host::CallResult call = host().run([&] {
    block = NSDataRB(data);
    return host::Value();
  });
  EXPECT_EQ(block, nullptr);
  ASSERT_TRUE(call.raised()) << call.describe();
  EXPECT_EQ(call.exception()->className, "OutOfMemoryException");
  EXPECT_EQ(call.exception()->message, "");
}

TEST_F(ValuesTest, DatesRoundTripInTheLocalTimeZone) {
  // The month, day, hour, minute and second all differ, so two swapped fields cannot go unnoticed.
  const host::DateFields fields{2012, 7, 14, 8, 5, 9};
  const host::Value date(host().date(fields));
  auto* native = static_cast<NSDate*>(NewNSDate(date.object()));
  ASSERT_NE(native, nullptr);
  // An NSDate is a bare moment with no time zone. The calendar date splits it up in the default
  // zone, so the hour comes out as 8 only if NewNSDate took the fields as local time.
  NSRef<NSCalendarDate> calendar =
      NSRef<NSCalendarDate>::adopt(NSCalendarDate::alloc()->initWithTimeIntervalSinceReferenceDate(
          native->timeIntervalSinceReferenceDate()));
  EXPECT_EQ(calendar->yearOfCommonEra(), 2012);
  EXPECT_EQ(calendar->monthOfYear(), 7);
  EXPECT_EQ(calendar->dayOfMonth(), 14);
  EXPECT_EQ(calendar->hourOfDay(), 8);
  EXPECT_EQ(calendar->minuteOfHour(), 5);
  EXPECT_EQ(calendar->secondOfMinute(), 9);

  const host::Value back = Adopt(NSDateRB(native));
  EXPECT_EQ(host().dateFields(back), std::optional<host::DateFields>(fields));
}

TEST_F(ValuesTest, ObjectWithoutTheDateFieldsIsNoDate) {
  EXPECT_EQ(NewNSDate(nullptr), nullptr);
  // A memory block is a valid host object but has no date fields, and must give null just as a
  // null object does.
  EXPECT_EQ(NewNSDate(host::Value(host().memoryBlock(std::size_t(4))).object()), nullptr);
  EXPECT_EQ(NSDateRB(nullptr), nullptr);
}

class FileLocationsTest : public ConvertTest {
 protected:
  // Gives a printable marker for a null URL or a null path, because building a std::string from a
  // null pointer is undefined. A failed conversion then shows up as a plain mismatch.
  static std::string PathOf(NSURL* url) {
    const char* path = url ? url->fileSystemRepresentation() : nullptr;
    return path ? path : "<nil>";
  }
  const TempFolder folder_{"qrx_convert"};
};

TEST_F(FileLocationsTest, FolderItemsBecomeFileURLsAndBack) {
  const std::string existing = (folder_ / "here.png").string();
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // loop looks at it.
  std::ofstream(existing) << "x";
  // A new file with a precomposed é keeps the very bytes of its name.
  const std::string fresh = (folder_ / "caf\xc3\xa9 new.png").string();
  const std::string orphan = (folder_ / "no such folder" / "file.png").string();

  for (const std::string& path : {existing, fresh}) {
    SCOPED_TRACE(path);
    const host::Value item(host().folderItem(path));
    NSURL* url = NewNSURLfile(item.object());
    ASSERT_NE(url, nullptr);
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(PathOf(url), path);
    const host::Value back = Adopt(NSURLRBFile(url));
    ASSERT_FALSE(back.isNil());
    EXPECT_EQ(host().path(back), path);
  }
  // A missing file is accepted, as the loop showed with the fresh name, but a missing parent
  // folder is not: both directions give null.
  EXPECT_EQ(NewNSURLfile(host::Value(host().folderItem(orphan)).object()), nullptr);
  EXPECT_EQ(NSURLRBFile(NSURL::fileURLWithPath(NSString::stringWithUTF8String(orphan.c_str()), false)),
            nullptr);
  EXPECT_EQ(NewNSURLfile(nullptr), nullptr);
  EXPECT_EQ(NSURLRBFile(nullptr), nullptr);
}

TEST_F(FileLocationsTest, RootOfTheVolumeAndLongNames) {
  const host::Value root = Adopt(NSURLRBFile(NSURL::fileURLWithPath(CFSTR("/"), true)));
  ASSERT_FALSE(root.isNil());
  EXPECT_EQ(host().path(root), "/");

  // A missing file's name is cut to 255 UTF-16 units.
  const std::string longName(300, 'n');
  // No file of this name is created. Of the 300 letters, one unit apiece, 45 are dropped and the
  // first 255 stay; the folder part is unchanged.
  NSURL* url = NSURL::fileURLWithPath(NSString::stringWithUTF8String((folder_ / longName).c_str()), false);
  const host::Value item = Adopt(NSURLRBFile(url));
  ASSERT_FALSE(item.isNil());
  EXPECT_EQ(host().path(item), (folder_ / std::string(255, 'n')).string());
}

TEST_F(ValuesTest, StringArraysFillInOrder) {
  host::Value array(host().array(host::kTypeString, {}));
  NSArray* strings = NSArray::arrayWithObjects({CFSTR("one"), CFSTR("two"), CFSTR("thr\u00e9e")});
  FillStringArray(reinterpret_cast<REALarray>(array.object()), strings);
  const std::vector<host::Value> elements = host().elements(array);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].asString(), "one");
  EXPECT_EQ(elements[1].asString(), "two");
  // The literal is split because a hex escape takes in every hex digit after it: written in one
  // piece, the final e would be read as part of the escape.
  EXPECT_EQ(elements[2].asString(),
            "thr\xc3\xa9"
            "e");
  // With either argument null the call does nothing. In particular, a null list does not clear the
  // array, which keeps its 3 elements.
  FillStringArray(nullptr, strings);
  FillStringArray(reinterpret_cast<REALarray>(array.object()), nullptr);
  EXPECT_EQ(host().elements(array).size(), 3u);
}

}  // namespace
