// NSData / NSMutableData and the CFData calls: ownership of buffers, files,
// growth, ranges, equality and copies.
#include <CoreFoundation/CFData.h>
#include <Foundation/NSData.h>

#include "FoundationTest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using foundation_test::FoundationTest;
using foundation_test::RaisedName;
using foundation_test::Utf8;

// Gives each test its own directory under /tmp and deletes it afterwards, so files written by one
// test are never seen by the next. The base fixture is set up before the directory exists and torn
// down after it is gone.
class DataTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    char tmpl[] = "/tmp/qrx_data_test_XXXXXX";
    // mkdtemp writes the chosen name over the X characters in place, so the template has to be a
    // writable array rather than a pointer to a literal. On failure the assertion leaves SetUp
    // before dir_ is set.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing, so TearDown
    // still reaches the base class.
    std::filesystem::remove_all(dir_, ec);
    FoundationTest::TearDown();
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  // Reads in binary mode and through the stream buffer, which keeps zero bytes and line ends as
  // they are. A file that can't be opened gives the same empty string as an empty file.
  static std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

// Copies by length, so zero bytes survive. Nil data and empty data both come out as "", so tests
// that must tell them apart check the pointer as well.
std::string Contents(const NSData* d) {
  return d && d->length() ? std::string(static_cast<const char*>(d->bytes()), d->length()) : std::string();
}

TEST_F(DataTest, DataWithBytesCopies) {
  char source[] = "hello";
  NSData* d = NSData::dataWithBytes(source, 5);
  // Changing the source after the call tells a real copy from a kept pointer.
  source[0] = 'J';
  EXPECT_EQ(Contents(d), "hello");
  EXPECT_EQ(d->length(), 5u);
  EXPECT_EQ(NSData::dataWithBytes(nullptr, 0)->length(), 0u);
  EXPECT_EQ(NSData::dataWithBytes(nullptr, 0)->bytes(), nullptr);
  // Null bytes are accepted only with length 0; a length with nothing behind it gives nil instead
  // of an object.
  EXPECT_EQ(NSData::dataWithBytes(nullptr, 3), nullptr);
}

TEST_F(DataTest, NoCopyDataOwnsOrBorrowsTheBuffer) {
  // Owned: freed with the data (the sanitizer build reports a leak or a double free otherwise).
  auto* owned = static_cast<char*>(std::malloc(4));
  // Four bytes and no terminator: from here on only the length says where the content ends.
  std::memcpy(owned, "abcd", 4);
  NSData* a = NSData::alloc()->initWithBytesNoCopy(owned, 4, true);
  // The same address proves that nothing was copied, so the release below must be what frees the
  // block.
  EXPECT_EQ(a->bytes(), owned);
  a->release();
  // Borrowed: left alone.
  char borrowed[] = "wxyz";
  NSData* b = NSData::alloc()->initWithBytesNoCopy(borrowed, 4, false);
  EXPECT_EQ(b->bytes(), borrowed);
  b->release();
  // Reading the array after the release shows that its bytes were neither freed nor changed.
  EXPECT_EQ(std::string(borrowed), "wxyz");
  // Mutable data copies, so that it can grow, and frees the original when told to.
  auto* given = static_cast<char*>(std::malloc(2));
  std::memcpy(given, "mn", 2);
  NSData* m = NSMutableData::alloc()->initWithBytesNoCopy(given, 2, true);
  // Growing from 2 to 3 bytes would overrun the given block if it were still in use. The test
  // doesn't touch that block after the init, because ownership has passed on.
  static_cast<NSMutableData*>(m)->appendBytes("o", 1);
  EXPECT_EQ(Contents(m), "mno");
  m->release();
}

// Runs one scenario on both classes and tells them apart by the time of the callback. Immutable
// data shows 0 calls before the release and 1 after it; mutable data shows 1 straight after init
// and still 1 at the end.
TEST_F(DataTest, ADeallocatorGetsTheBufferOnceWhenTheDataGoes) {
  struct Case {
    bool mutableData;
    bool copiedAtOnce;  // mutable data copies, and hands the buffer back at once
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.mutableData);
    char buffer[] = "pqrs";
    int calls = 0;
    void* given = nullptr;
    NSData* fresh = c.mutableData ? NSMutableData::alloc() : NSData::alloc();
    // The callback captures this iteration's locals by reference, so the data has to be released
    // before the iteration ends.
    NSData* d = fresh->initWithBytesNoCopy(buffer, 4, [&](void* bytes, NSUInteger length) {
      ++calls;
      given = bytes;
      EXPECT_EQ(length, 4u);
    });
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Contents(d), "pqrs");
    // Immutable data points at the caller's buffer itself, while mutable data must show a
    // different address with the same content.
    EXPECT_EQ(d->bytes() == buffer, !c.copiedAtOnce);
    EXPECT_EQ(calls, c.copiedAtOnce ? 1 : 0);
    d->release();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(given, buffer);
  }
  // Null bytes with a length give nil, and nothing is handed over.
  int calls = 0;
  EXPECT_EQ(NSData::alloc()->initWithBytesNoCopy(nullptr, 3, [&](void*, NSUInteger) { ++calls; }), nullptr);
  EXPECT_EQ(calls, 0);
}

TEST_F(DataTest, FilesWriteAtomicallyAndReadBack) {
  const std::string p = path("out.bin");
  // The explicit length is needed because the content starts with a zero byte; without it the
  // string would be empty.
  const std::string bytes("\x00\x01\xFFzz", 5);
  NSData* d = NSData::dataWithBytes(bytes.data(), bytes.size());
  // Both modes write to the same path, so the first pass creates the file and the second
  // overwrites it.
  for (bool atomic : {true, false}) {
    SCOPED_TRACE(atomic);
    ASSERT_TRUE(d->writeToFile(NSString::stringWithUTF8String(p.c_str()), atomic));
    EXPECT_EQ(Slurp(p), bytes);
    NSData* back = NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(p.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqual(d));
  }
  // Nothing is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()),
            1);
  // Rewriting replaces the whole file.
  ASSERT_TRUE(NSData::dataWithBytes("x", 1)->writeToFile(NSString::stringWithUTF8String(p.c_str()), true));
  // The new content is shorter than the 5 bytes written before, so any old tail would show here.
  EXPECT_EQ(Slurp(p), "x");
  // An empty file reads as empty data.
  ASSERT_TRUE(NSData::data()->writeToFile(NSString::stringWithUTF8String(p.c_str()), false));
  NSData* empty = NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(p.c_str()));
  // Non-nil is the point of this check: a failed read gives nil, an empty file gives an object of
  // length 0.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length(), 0u);
}

// File failures are reported by nil or false and not by an exception, even for a nil path.
TEST_F(DataTest, UnreadableAndUnwritablePathsFail) {
  NSString* missing = NSString::stringWithUTF8String(path("missing").c_str());
  NSString* inMissingFolder = NSString::stringWithUTF8String(path("no/such/file").c_str());
  NSString* folder = NSString::stringWithUTF8String(dir_.c_str());
  EXPECT_EQ(NSData::dataWithContentsOfFile(missing), nullptr);
  // A folder is a case of its own, since POSIX lets a directory be opened for reading and fails
  // only at the read.
  EXPECT_EQ(NSData::dataWithContentsOfFile(folder), nullptr);
  EXPECT_EQ(NSData::dataWithContentsOfFile(nullptr), nullptr);
  NSData* d = NSData::dataWithBytes("a", 1);
  EXPECT_FALSE(d->writeToFile(inMissingFolder, true));
  EXPECT_FALSE(d->writeToFile(inMissingFolder, false));
  EXPECT_FALSE(d->writeToFile(folder, true));
  EXPECT_FALSE(d->writeToFile(nullptr, true));
}

TEST_F(DataTest, MutableDataGrowsAndZeroFills) {
  NSMutableData* m = NSMutableData::dataWithCapacity(2);
  ASSERT_NE(m, nullptr);
  // Capacity isn't length: room for 2 bytes was asked for, but the data is empty and so gives a
  // null pointer.
  EXPECT_EQ(m->mutableBytes(), nullptr);
  for (int i = 0; i < 100; ++i)
    m->appendBytes("ab", 2);
  EXPECT_EQ(m->length(), 200u);
  EXPECT_EQ(Contents(m).substr(196), "abab");
  m->setLength(202);
  // Bytes 198 and 199 are the last "ab" appended; 200 and 201 are the new ones and must be zero.
  EXPECT_EQ(Contents(m).substr(198), std::string("ab\0\0", 4));
  m->setLength(1);
  EXPECT_EQ(Contents(m), "a");
  // Bytes 1 and 2 held 'b' and 'a' before the cut to length 1, so this fails if growing merely
  // uncovers old content.
  m->increaseLengthBy(2);
  EXPECT_EQ(Contents(m), std::string("a\0\0", 3));
  EXPECT_EQ(Contents(NSMutableData::dataWithLength(3)), std::string(3, '\0'));
}

TEST_F(DataTest, AppendingDataToItselfDoublesIt) {
  NSMutableData* m = NSMutableData::dataWithBytes("xyz", 3);
  for (int i = 0; i < 6; ++i)
    m->appendData(m);  // the source moves when the buffer grows
  // Each pass appends the whole current content, so six passes give 3 * 2^6 = 192 bytes.
  EXPECT_EQ(m->length(), 3u * 64);
  EXPECT_EQ(Contents(m).substr(0, 6), "xyzxyz");
  EXPECT_EQ(Contents(m).substr(189), "xyz");
}

TEST_F(DataTest, ReplacingBytesAndRangeErrors) {
  NSMutableData* m = NSMutableData::dataWithBytes("abcdef", 6);
  // Takes out "bc" and puts in four bytes, so the tail "def" moves and the length goes from 6 to
  // 8.
  m->replaceBytesInRange(NSMakeRange(1, 2), "XYZW", 4);
  EXPECT_EQ(Contents(m), "aXYZWdef");
  // Null with length 0 is a plain deletion, here of the first five bytes "aXYZW".
  m->replaceBytesInRange(NSMakeRange(0, 5), nullptr, 0);
  EXPECT_EQ(Contents(m), "def");
  m->resetBytesInRange(NSMakeRange(1, 1));
  EXPECT_EQ(Contents(m), std::string("d\0f", 3));
  char out[4] = {};
  m->getBytes(out, NSMakeRange(2, 1));
  EXPECT_EQ(out[0], 'f');
  // The data is 3 bytes long now, and location 2 plus length 2 ends at 4.
  EXPECT_EQ(RaisedName([&] { m->getBytes(out, NSMakeRange(2, 2)); }), "NSRangeException");
  // An empty range still needs a valid location: inserting at 3 would be appending, but 4 lies
  // past the end.
  EXPECT_EQ(RaisedName([&] { m->replaceBytesInRange(NSMakeRange(4, 0), "a", 1); }), "NSRangeException");
  // NSUIntegerMax + 2 wraps round to 1, so a check that simply adds location and length would let
  // this range through.
  EXPECT_EQ(RaisedName([&] { m->subdataWithRange(NSMakeRange(NSUIntegerMax, 2)); }), "NSRangeException");
  EXPECT_EQ(RaisedName([&] { m->appendBytes(nullptr, 3); }), "NSInvalidArgumentException");
  EXPECT_EQ(Contents(m->subdataWithRange(NSMakeRange(1, 2))), std::string("\0f", 2));
}

TEST_F(DataTest, EqualityHashAndCopies) {
  NSData* a = NSData::dataWithBytes("same", 4);
  NSMutableData* b = NSMutableData::dataWithBytes("same", 4);
  // Equality is asked in both directions because each side answers with its own class's method.
  EXPECT_TRUE(a->isEqual(b));
  EXPECT_TRUE(b->isEqual(a));
  // Equal objects need equal hashes, or hashed collections would fail to find one by the other.
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(NSData::dataWithBytes("samf", 4)));
  EXPECT_FALSE(a->isEqual(CFSTR("same")));
  // An immutable data's copy is itself; a mutable one's is a frozen snapshot.
  NSObject* ca = a->copy();
  // The copy is the same pointer but still counts as a new reference, which the release below
  // gives back.
  EXPECT_EQ(ca, a);
  ca->release();
  auto* cb = static_cast<NSData*>(b->copy());
  b->appendBytes("!", 1);
  EXPECT_EQ(Contents(cb), "same");
  EXPECT_FALSE(cb->isKindOfClass(NSMutableData::classObject()));
  cb->release();
  auto* ma = static_cast<NSMutableData*>(a->mutableCopy());
  ma->appendBytes("?", 1);
  EXPECT_EQ(Contents(a), "same");
  EXPECT_EQ(Contents(ma), "same?");
  ma->release();
  // Bytes print as hex in groups of four, so five bytes give one full group and a short one.
  EXPECT_EQ(Utf8(NSData::dataWithBytes("\x01\x02\x03\x04\x05", 5)->description()), "<01020304 05>");
}

TEST_F(DataTest, CFDataCalls) {
  const std::uint8_t bytes[] = {1, 2, 3};
  CFDataRef d = CFDataCreate(nullptr, bytes, 3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(CFDataGetLength(d), 3);
  EXPECT_NE(CFDataGetBytePtr(d), bytes);
  EXPECT_EQ(CFDataGetBytePtr(d)[2], 3);
  EXPECT_EQ(CFGetTypeID(d), CFDataGetTypeID());
  EXPECT_EQ(CFGetRetainCount(d), 1);
  // Capacity 0 sets no limit in CFData, so the appends below can grow the data freely.
  CFMutableDataRef m = CFDataCreateMutable(nullptr, 0);
  CFDataAppendBytes(m, CFDataGetBytePtr(d), CFDataGetLength(d));
  CFDataAppendBytes(m, bytes, 0);
  // Lengths of 0 and -1 must both add nothing, as the comparison with d then confirms.
  CFDataAppendBytes(m, bytes, -1);
  EXPECT_TRUE(CFEqual(m, d));
  CFDataSetLength(m, 5);
  // The content is now 1, 2, 3, 0, 0; index 4 is the last byte added by the longer length.
  EXPECT_EQ(CFDataGetMutableBytePtr(m)[4], 0);
  std::uint8_t two[2];
  CFDataGetBytes(m, CFRangeMake(1, 2), two);
  EXPECT_EQ(two[1], 3);
  EXPECT_EQ(RaisedName([&] { CFDataGetBytes(m, CFRangeMake(-1, 2), two); }), "NSRangeException");
  EXPECT_EQ(RaisedName([&] { CFDataSetLength(m, -1); }), "NSInvalidArgumentException");
  CFDataDeleteBytes(m, CFRangeMake(0, 4));
  EXPECT_EQ(CFDataGetLength(m), 1);
  CFRelease(m);
  CFRelease(d);
  // The getters accept null and answer with 0 or null, while the create calls refuse bad input
  // with null.
  EXPECT_EQ(CFDataGetLength(nullptr), 0);
  EXPECT_EQ(CFDataGetBytePtr(nullptr), nullptr);
  EXPECT_EQ(CFDataCreate(nullptr, nullptr, 2), nullptr);
  EXPECT_EQ(CFDataCreate(nullptr, bytes, -1), nullptr);
  // A borrowed buffer stays the caller's.
  CFDataRef borrowed = CFDataCreateWithBytesNoCopy(nullptr, bytes, 3, kCFAllocatorNull);
  EXPECT_EQ(CFDataGetBytePtr(borrowed), bytes);
  CFRelease(borrowed);
  auto* owned = static_cast<std::uint8_t*>(std::malloc(1));
  *owned = 9;
  // With the default allocator as deallocator the release also frees the malloc block, so there is
  // no free call here.
  CFRelease(CFDataCreateWithBytesNoCopy(nullptr, owned, 1, kCFAllocatorDefault));
}

}  // namespace
