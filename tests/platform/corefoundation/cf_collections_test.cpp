// The CF collection calls, above all a dictionary with null callbacks, as a
// registry of wrappers uses one: raw pointers, nothing retained, keys
// compared by address.
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFSet.h>
#include <CoreFoundation/CFString.h>

#include "FoundationTest.h"

namespace {

using foundation_test::FoundationTest;
using foundation_test::RaisedName;
using foundation_test::Tracked;

using CFCollectionsTest = FoundationTest;

// Checks how the callbacks given to a CF collection decide whether it retains its contents and
// whether it compares them by address or by content. Tracked objects make this visible through
// their retain counts and through a counter that rises when one is deallocated. Collections made
// with null callbacks must leave both untouched, while the kCFType callbacks retain and compare
// equal content. The CF references are also used directly as Foundation objects, so both
// interfaces act on the same collection. Tests balance each create or make with a release, and
// where Tracked objects are used the counter confirms it at the end.
TEST_F(CFCollectionsTest, ANullCallbackDictionaryNeitherRetainsNorComparesContent) {
  int deallocs = 0;
  Tracked* native = Tracked::make(&deallocs);
  Tracked* wrapper = Tracked::make(&deallocs);
  // The nulls are the default allocator and the missing key and value callbacks. Capacity 0 sets
  // no limit on the size.
  CFMutableDictionaryRef registry = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(CFGetTypeID(registry), CFDictionaryGetTypeID());

  CFDictionarySetValue(registry, native, wrapper);
  EXPECT_EQ(CFGetRetainCount(native), 1);
  EXPECT_EQ(CFGetRetainCount(wrapper), 1);
  EXPECT_EQ(CFDictionaryGetValue(registry, native), wrapper);
  EXPECT_TRUE(CFDictionaryContainsKey(registry, native));
  EXPECT_EQ(CFDictionaryGetCount(registry), 1);

  // Keys are compared by address: equal strings are different keys.
  NSString* k1 = NSString::stringWithUTF8String("same");
  NSString* k2 = NSString::stringWithUTF8String("same");
  // 0x10 is no valid object, so any attempt to retain or compare the value would go through a bad
  // pointer.
  CFDictionarySetValue(registry, k1, reinterpret_cast<const void*>(0x10));
  EXPECT_EQ(CFDictionaryGetValue(registry, k2), nullptr);
  EXPECT_FALSE(CFDictionaryContainsKey(registry, k2));
  CFDictionarySetValue(registry, k2, reinterpret_cast<const void*>(0x20));
  // The three entries are native, k1 and k2; equal text has not merged the two strings.
  EXPECT_EQ(CFDictionaryGetCount(registry), 3);
  EXPECT_EQ(CFDictionaryGetValue(registry, k1), reinterpret_cast<const void*>(0x10));

  // Values may be any pointer, null too, and are replaced without being touched.
  CFDictionarySetValue(registry, native, reinterpret_cast<const void*>(0x30));
  EXPECT_EQ(CFGetRetainCount(wrapper), 1);
  CFDictionaryRemoveValue(registry, native);
  // The second removal finds no entry and must do nothing.
  CFDictionaryRemoveValue(registry, native);
  EXPECT_FALSE(CFDictionaryContainsKey(registry, native));
  EXPECT_EQ(CFGetRetainCount(native), 1);

  // Freeing an object does not touch an entry that names it, and vice versa.
  CFDictionarySetValue(registry, native, wrapper);
  CFRelease(registry);
  // The registry held no references, so releasing it frees neither object. The two releases that
  // follow drop the last ones and bring the counter to 2.
  EXPECT_EQ(deallocs, 0);
  CFRelease(native);
  CFRelease(wrapper);
  EXPECT_EQ(deallocs, 2);
}

TEST_F(CFCollectionsTest, TypeCallbackDictionaryRetainsAndComparesByContent) {
  int deallocs = 0;
  Tracked* value = Tracked::make(&deallocs);
  CFMutableDictionaryRef d =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  NSMutableString* key = NSMutableString::string();
  key->appendString(CFSTR("key"));
  CFDictionarySetValue(d, key, value);
  EXPECT_EQ(CFGetRetainCount(value), 2);
  EXPECT_EQ(CFGetRetainCount(key), 2);  // retained, not copied, unlike setObject:forKey:
  // The lookup uses a different string object with equal text, which the null-callback dictionary
  // above would not find.
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("key")), value);
  CFDictionaryAddValue(d, CFSTR("key"), CFSTR("ignored"));  // present: left alone
  EXPECT_EQ(CFDictionaryGetValue(d, key), value);
  // Replacing acts only on a key that is present, so the count stays at 1.
  CFDictionaryReplaceValue(d, CFSTR("absent"), CFSTR("ignored"));
  EXPECT_EQ(CFDictionaryGetCount(d), 1);
  const void* got = nullptr;
  // The return value tells a missing key from one stored with a null value, which
  // CFDictionaryGetValue cannot do.
  EXPECT_TRUE(CFDictionaryGetValueIfPresent(d, CFSTR("key"), &got));
  EXPECT_EQ(got, value);
  EXPECT_TRUE(CFDictionaryContainsValue(d, value));
  // One slot each is enough because the dictionary holds one entry; the call writes as many as
  // there are entries and takes no length.
  const void* keys[1];
  const void* values[1];
  CFDictionaryGetKeysAndValues(d, keys, values);
  EXPECT_EQ(keys[0], key);
  EXPECT_EQ(values[0], value);
  // It is an NSMutableDictionary as well.
  EXPECT_EQ(d->objectForKey(CFSTR("key")), value);
  CFDictionaryRemoveAllValues(d);
  // Emptying the dictionary gives up its reference at once, before the dictionary itself is
  // released.
  EXPECT_EQ(CFGetRetainCount(value), 1);
  CFRelease(d);
  CFRelease(value);
  EXPECT_EQ(deallocs, 1);
}

TEST_F(CFCollectionsTest, CopyStringKeyCallbacksStoreACopy) {
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks,
                                                       &kCFTypeDictionaryValueCallBacks);
  NSMutableString* key = NSMutableString::string();
  key->appendString(CFSTR("k"));
  CFDictionarySetValue(d, key, CFSTR("v"));
  // Changes the caller's string to "k2". The entry must still be found under "k", because its key
  // was copied when it was set.
  key->appendString(CFSTR("2"));
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("k")), CFSTR("v"));
  EXPECT_EQ(CFGetRetainCount(key), 1);
  CFRelease(d);
}

TEST_F(CFCollectionsTest, CreateAndCopyKeepTheCallbacks) {
  int deallocs = 0;
  Tracked* t = Tracked::make(&deallocs);
  const void* keys[] = {t};
  const void* values[] = {t};
  CFDictionaryRef raw = CFDictionaryCreate(nullptr, keys, values, 1, nullptr, nullptr);
  CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, raw);
  // t is both key and value in two dictionaries. Had the copy or its source retained it, the count
  // would be above 1; the copy takes its callbacks from the source, as none are passed.
  EXPECT_EQ(CFGetRetainCount(t), 1);
  EXPECT_EQ(CFDictionaryGetValue(copy, t), t);
  CFRelease(copy);
  CFRelease(raw);
  // A count of 1 with no key array is refused with null.
  EXPECT_EQ(CFDictionaryCreate(nullptr, nullptr, values, 1, nullptr, nullptr), nullptr);
  EXPECT_EQ(CFDictionaryGetValue(nullptr, t), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(nullptr), 0);
  // Reading from a null dictionary gives null or 0, but writing to one raises.
  EXPECT_EQ(RaisedName([&] { CFDictionarySetValue(nullptr, t, t); }), "NSInvalidArgumentException");
  CFRelease(t);
  EXPECT_EQ(deallocs, 1);
}

TEST_F(CFCollectionsTest, ArraysWithEitherKindOfCallbacks) {
  int deallocs = 0;
  Tracked* t = Tracked::make(&deallocs);
  const void* values[] = {t, CFSTR("s")};
  CFArrayRef objects = CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks);
  EXPECT_EQ(CFGetRetainCount(t), 2);
  EXPECT_EQ(CFArrayGetCount(objects), 2);
  EXPECT_EQ(CFArrayGetValueAtIndex(objects, 0), t);
  EXPECT_EQ(objects->objectAtIndex(1), CFSTR("s"));
  EXPECT_TRUE(CFArrayContainsValue(objects, CFRangeMake(0, 2), NSString::stringWithUTF8String("s")));
  // The range covers index 0 alone, so the string at index 1 is not found and the result is -1.
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(objects, CFRangeMake(0, 1), CFSTR("s")), -1);
  EXPECT_EQ(RaisedName([&] { CFArrayGetValueAtIndex(objects, 2); }), "NSRangeException");
  EXPECT_EQ(RaisedName([&] { CFArrayGetValueAtIndex(objects, -1); }), "NSRangeException");
  // The range starts at 1 and would end at 6 in an array of two, so it raises instead of being
  // shortened.
  EXPECT_EQ(RaisedName([&] { CFArrayContainsValue(objects, CFRangeMake(1, 5), t); }), "NSRangeException");

  CFMutableArrayRef raw = CFArrayCreateMutable(nullptr, 0, nullptr);
  CFArrayAppendValue(raw, t);
  CFArrayAppendValue(raw, reinterpret_cast<const void*>(0x40));  // not an object at all
  // Inserting at the front shifts the others, giving null, t, 0x40. That is why 0x40 is found at
  // index 2 below.
  CFArrayInsertValueAtIndex(raw, 0, nullptr);
  EXPECT_EQ(CFArrayGetCount(raw), 3);
  EXPECT_EQ(CFGetRetainCount(t), 2);
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(raw, CFRangeMake(0, 3), reinterpret_cast<const void*>(0x40)), 2);
  // Index 3 equals the count, and setting there appends: null, t, 0x40, t. Removing index 0 then
  // leaves t, 0x40, t, which is what out receives.
  CFArraySetValueAtIndex(raw, 3, t);
  CFArrayRemoveValueAtIndex(raw, 0);
  const void* out[3];
  CFArrayGetValues(raw, CFRangeMake(0, 3), out);
  EXPECT_EQ(out[0], t);
  EXPECT_EQ(out[2], t);
  CFRelease(raw);
  CFRelease(objects);
  // The raw array took no reference, so only the release of objects lowers the count, from 2 to 1.
  EXPECT_EQ(CFGetRetainCount(t), 1);
  CFRelease(t);
  EXPECT_EQ(deallocs, 1);
  EXPECT_EQ(CFArrayGetCount(nullptr), 0);
  EXPECT_EQ(CFArrayCreate(nullptr, nullptr, 1, &kCFTypeArrayCallBacks), nullptr);
}

TEST_F(CFCollectionsTest, SetCalls) {
  const void* values[] = {CFSTR("a"), NSString::stringWithUTF8String("a"), CFSTR("b")};
  CFSetRef s = CFSetCreate(nullptr, values, 3, &kCFTypeSetCallBacks);
  EXPECT_EQ(CFGetTypeID(s), CFSetGetTypeID());
  // Three values went in, but the two strings "a" have equal content and count as one member.
  EXPECT_EQ(CFSetGetCount(s), 2);
  EXPECT_TRUE(CFSetContainsValue(s, NSString::stringWithUTF8String("b")));
  // Returns the stored member, not the string asked with. It is the first "a", so the later equal
  // one did not replace it.
  EXPECT_EQ(CFSetGetValue(s, NSString::stringWithUTF8String("a")), CFSTR("a"));
  CFRelease(s);
  CFMutableSetRef raw = CFSetCreateMutable(nullptr, 0, nullptr);
  CFSetAddValue(raw, values[0]);
  CFSetAddValue(raw, values[1]);  // equal content, different address
  EXPECT_EQ(CFSetGetCount(raw), 2);
  CFSetRemoveValue(raw, values[0]);
  // Only the entry with this address has gone; the other "a" was a separate member.
  EXPECT_FALSE(CFSetContainsValue(raw, values[0]));
  CFRelease(raw);
}

}  // namespace

namespace {

TEST_F(CFCollectionsTest, FoundationMethodsOnANullCallbackDictionaryKeepRawKeys) {
  // setObject:forKey: copies keys, but a dictionary that does not retain them
  // would be left with a copy nobody holds: it stores the key itself.
  CFMutableDictionaryRef raw = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  NSMutableString* key = NSMutableString::string();
  key->appendString(CFSTR("k"));
  raw->setObject(CFSTR("v"), key);
  // Lookup is by address, so finding the value with the original pointer shows that no copy was
  // stored as the key.
  EXPECT_EQ(CFDictionaryGetValue(raw, key), CFSTR("v"));
  EXPECT_EQ(CFGetRetainCount(key), 1);
  raw->removeObjectForKey(key);
  EXPECT_EQ(CFDictionaryGetCount(raw), 0);
  CFRelease(raw);
}

}  // namespace
