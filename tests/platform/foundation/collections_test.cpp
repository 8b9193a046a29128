// NSArray, NSSet, NSDictionary, NSNull and the enumerators: nil handling,
// range errors, equality by content, key copies and reference balance.
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>

#include "FoundationTest.h"

#include <functional>
#include <vector>

namespace {

using foundation_test::FoundationTest;
using foundation_test::RaisedName;
using foundation_test::Tracked;
using foundation_test::Utf8;

using CollectionsTest = FoundationTest;

// Callers never release the result. Because two calls with the same text give two equal but
// distinct objects, a test can tell a comparison by content from one by pointer.
NSString* Str(const char* s) {
  return NSString::stringWithUTF8String(s);  // a new object each time
}

// Drains the enumerator to its nil end, so the same one can't be walked again afterwards. The cast
// is unchecked: pass only enumerators over strings.
std::vector<std::string> Strings(NSEnumerator* e) {
  std::vector<std::string> out;
  while (NSObject* o = e->nextObject())
    out.push_back(Utf8(static_cast<NSString*>(o)));
  return out;
}

TEST_F(CollectionsTest, ArraysHoldTheirObjectsInOrder) {
  NSArray* a = NSArray::arrayWithObjects({Str("a"), Str("b"), Str("c")});
  ASSERT_EQ(a->count(), 3u);
  EXPECT_EQ(Utf8(static_cast<NSString*>(a->objectAtIndex(1))), "b");
  EXPECT_EQ(Utf8(static_cast<NSString*>(a->firstObject())), "a");
  EXPECT_EQ(Utf8(static_cast<NSString*>(a->lastObject())), "c");
  EXPECT_EQ(Strings(a->objectEnumerator()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Strings(a->reverseObjectEnumerator()), (std::vector<std::string>{"c", "b", "a"}));
  // Membership by isEqual:, not identity.
  EXPECT_TRUE(a->containsObject(Str("c")));
  EXPECT_EQ(a->indexOfObject(Str("b")), 1u);
  // The fresh "b" equals the element at index 1 but is another object, so the lookup by content
  // finds it and the one by pointer does not.
  EXPECT_EQ(a->indexOfObjectIdenticalTo(Str("b")), NSNotFound);
  EXPECT_EQ(a->indexOfObject(nullptr), NSNotFound);
  EXPECT_FALSE(a->containsObject(nullptr));
  EXPECT_TRUE(a->isEqual(NSArray::arrayWithObjects({Str("a"), Str("b"), Str("c")})));
  EXPECT_FALSE(a->isEqual(NSArray::arrayWithObjects({Str("a"), Str("b")})));
  EXPECT_EQ(Utf8(a->description()), "(\n    a,\n    b,\n    c\n)");
  EXPECT_EQ(NSArray::array()->firstObject(), nullptr);
}

// How nil is treated depends on the call: it ends a braced list, raises where an object is
// required, and is accepted as nothing to do by the removing and bulk-adding calls at the end.
TEST_F(CollectionsTest, ArrayNilHandling) {
  // A list ends at its first nil, as the nil-terminated list does.
  EXPECT_EQ(NSArray::arrayWithObjects({Str("a"), nullptr, Str("c")})->count(), 1u);
  // Here the length is given as 2, so the nil lies inside the promised range and is an error, not
  // an end marker as in the braced list above.
  const id withNil[] = {Str("a"), nullptr};
  EXPECT_EQ(RaisedName([&] { NSArray::arrayWithObjects(withNil, 2); }), "NSInvalidArgumentException");
  EXPECT_EQ(RaisedName([] { NSArray::arrayWithObject(nullptr); }), "NSInvalidArgumentException");
  NSMutableArray* m = NSMutableArray::array();
  EXPECT_EQ(RaisedName([&] { m->addObject(nullptr); }), "NSInvalidArgumentException");
  EXPECT_EQ(RaisedName([&] { m->insertObject(nullptr, 0); }), "NSInvalidArgumentException");
  // The two calls that raised must have left the array untouched.
  EXPECT_EQ(m->count(), 0u);
  EXPECT_EQ(NSArray::arrayWithArray(nullptr)->count(), 0u);
  m->removeObject(nullptr);
  m->addObjectsFromArray(nullptr);
}

// Each row goes just past what its call accepts on a two-element array, apart from the largest
// index, which would expose wrapping arithmetic. Inserting uses 3 because index 2 equals the count
// and is a valid append; the range (1, 2) starts inside but ends at 3. Every call must raise, and
// none may change the array.
TEST_F(CollectionsTest, IndexesBeyondTheEndRaiseRangeErrors) {
  NSMutableArray* m = NSMutableArray::arrayWithObjects({Str("a"), Str("b")});
  struct Row {
    const char* what;
    std::function<void()> call;
  } rows[] = {
      {"objectAtIndex", [&] { m->objectAtIndex(2); }},
      {"objectAtIndex max", [&] { m->objectAtIndex(NSUIntegerMax); }},
      {"removeObjectAtIndex", [&] { m->removeObjectAtIndex(2); }},
      {"insertObject", [&] { m->insertObject(Str("x"), 3); }},
      {"replaceObjectAtIndex", [&] { m->replaceObjectAtIndex(2, Str("x")); }},
      {"subarrayWithRange", [&] { m->subarrayWithRange(NSMakeRange(1, 2)); }},
      {"empty objectAtIndex", [] { NSArray::array()->objectAtIndex(0); }},
      {"empty removeLastObject", [] { NSMutableArray::array()->removeLastObject(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(RaisedName(r.call), "NSRangeException");
  }
  EXPECT_EQ(m->count(), 2u);
}

TEST_F(CollectionsTest, MutableArrayEditing) {
  NSMutableArray* m = NSMutableArray::array();
  for (const char* s : {"a", "b", "a", "c"})
    m->addObject(Str(s));
  // The contents go from a b a c to z a b a c, and removing "a" takes out both copies, leaving z b
  // c. The next three edits then give z y c, y c and finally y.
  m->insertObject(Str("z"), 0);
  m->removeObject(Str("a"));  // every equal object
  EXPECT_EQ(Strings(m->objectEnumerator()), (std::vector<std::string>{"z", "b", "c"}));
  m->replaceObjectAtIndex(1, Str("y"));
  m->removeObjectAtIndex(0);
  m->removeLastObject();
  EXPECT_EQ(Strings(m->objectEnumerator()), (std::vector<std::string>{"y"}));
  // The array is its own source here. The number of objects to add has to be settled before
  // appending, or the walk would chase the growing end; one element becomes exactly two.
  m->addObjectsFromArray(m);
  EXPECT_EQ(m->count(), 2u);
  // The copy is owned by the test, hence the release at the end. It has to be an independent,
  // immutable snapshot: emptying the original leaves its two elements in place.
  NSArray* frozen = static_cast<NSArray*>(m->copy());
  m->removeAllObjects();
  EXPECT_EQ(frozen->count(), 2u);
  EXPECT_FALSE(frozen->isKindOfClass(NSMutableArray::classObject()));
  frozen->release();
}

TEST_F(CollectionsTest, EnumeratingAChangingArrayNeverReadsPastItsEnd) {
  NSMutableArray* m = NSMutableArray::arrayWithObjects({Str("a"), Str("b"), Str("c")});
  NSEnumerator* e = m->objectEnumerator();
  EXPECT_NE(e->nextObject(), nullptr);
  // One object has been taken when the array is emptied, so the enumerator's next position now
  // lies beyond the end and must be checked against the current count.
  m->removeAllObjects();
  EXPECT_EQ(e->nextObject(), nullptr);
  m->addObject(Str("d"));
  EXPECT_EQ(e->nextObject(), nullptr);  // a finished walk stays finished
}

TEST_F(CollectionsTest, AnEnumeratorKeepsItsCollectionAlive) {
  int deallocs = 0;
  NSEnumerator* e = nullptr;
  {
    AutoreleasePoolScope inner;
    NSMutableArray* m = NSMutableArray::alloc();
    NSRef<Tracked> t = NSRef<Tracked>::adopt(Tracked::make(&deallocs));
    m->addObject(t.get());
    // The enumerator has to be retained to outlive the inner pool. Once the scope closes, the
    // test's own references to the array and the tracked object are gone, so the enumerator alone
    // keeps the array, and the array keeps the object.
    e = objc_retain(m->objectEnumerator());
    m->release();
  }
  EXPECT_EQ(deallocs, 0);
  EXPECT_NE(e->nextObject(), nullptr);
  EXPECT_EQ(e->nextObject(), nullptr);
  EXPECT_EQ(deallocs, 1);  // the finished walk let the array go
  e->release();
}

TEST_F(CollectionsTest, CollectionsRetainWhatTheyHoldAndReleaseItAll) {
  int deallocs = 0;
  NSRef<Tracked> a = NSRef<Tracked>::adopt(Tracked::make(&deallocs));
  NSRef<Tracked> b = NSRef<Tracked>::adopt(Tracked::make(&deallocs));
  {
    // The three collections are autoreleased, so this pool's end destroys them and must bring both
    // objects back to the test's single reference.
    AutoreleasePoolScope inner;
    NSMutableArray* array = NSMutableArray::array();
    NSMutableSet* set = NSMutableSet::set();
    NSMutableDictionary* dict = NSMutableDictionary::dictionary();
    array->addObject(a.get());
    array->addObject(a.get());
    set->addObject(a.get());
    set->addObject(a.get());  // already a member
    dict->setObject(a.get(), CFSTR("k"));
    dict->setObject(b.get(), CFSTR("k"));  // replaces a
    // One reference from the test, two from the array, which holds duplicates, and one from the
    // set, which ignores the second add. The dictionary gave its reference up when b replaced a,
    // so b has two: the test's and the dictionary's.
    EXPECT_EQ(a->retainCount(), 4u);
    EXPECT_EQ(b->retainCount(), 2u);
    array->removeObjectAtIndex(0);
    EXPECT_EQ(a->retainCount(), 3u);
  }
  EXPECT_EQ(a->retainCount(), 1u);
  EXPECT_EQ(b->retainCount(), 1u);
  a.reset();
  b.reset();
  EXPECT_EQ(deallocs, 2);
}

TEST_F(CollectionsTest, SetsKeepDistinctObjectsByContent) {
  NSString* first = Str("x");
  NSMutableSet* s = NSMutableSet::setWithObjects({first, Str("y")});
  s->addObject(Str("x"));
  EXPECT_EQ(s->count(), 2u);
  EXPECT_EQ(s->member(Str("x")), first);  // the member, not the argument
  EXPECT_TRUE(s->containsObject(Str("y")));
  EXPECT_FALSE(s->containsObject(Str("z")));
  EXPECT_FALSE(s->containsObject(nullptr));
  EXPECT_EQ(s->member(nullptr), nullptr);
  // The comparison depends on order, so it also requires the set to list its members in the order
  // they were added.
  EXPECT_EQ(Strings(s->allObjects()->objectEnumerator()), (std::vector<std::string>{"x", "y"}));
  EXPECT_NE(s->anyObject(), nullptr);
  EXPECT_EQ(NSSet::set()->anyObject(), nullptr);
  EXPECT_EQ(RaisedName([&] { s->addObject(nullptr); }), "NSInvalidArgumentException");
  s->removeObject(Str("x"));
  s->removeObject(nullptr);
  EXPECT_EQ(s->count(), 1u);
  // The repeated "b" collapses to one member, and equality ignores order, so b, a, b matches a, b.
  EXPECT_TRUE(NSSet::setWithArray(NSArray::arrayWithObjects({Str("b"), Str("a"), Str("b")}))
                  ->isEqual(NSSet::setWithObjects({Str("a"), Str("b")})));
  // Intersecting a b c with b c d leaves b c, and subtracting c leaves b.
  NSMutableSet* t = NSMutableSet::setWithObjects({Str("a"), Str("b"), Str("c")});
  t->intersectSet(NSSet::setWithObjects({Str("b"), Str("c"), Str("d")}));
  t->minusSet(NSSet::setWithObjects({Str("c")}));
  EXPECT_EQ(Strings(t->objectEnumerator()), (std::vector<std::string>{"b"}));
}

TEST_F(CollectionsTest, DictionariesFindObjectsByEqualKeys) {
  NSMutableDictionary* d = NSMutableDictionary::dictionaryWithCapacity(4);
  d->setObject(NSNumber::numberWithInt(1), Str("one"));
  d->setObject(NSNumber::numberWithInt(2), NSNumber::numberWithInt(2));
  d->setObject(NSNumber::numberWithInt(3), Str("three"));
  EXPECT_EQ(d->count(), 3u);
  EXPECT_EQ(static_cast<NSNumber*>(d->objectForKey(Str("one")))->intValue(), 1);
  // The key was stored as the integer 2 and is looked up as the double 2.0. Numbers that compare
  // equal must therefore also hash alike, whatever type they were made from.
  EXPECT_EQ(static_cast<NSNumber*>(d->objectForKey(NSNumber::numberWithDouble(2.0)))->intValue(), 2);
  EXPECT_EQ(d->objectForKey(Str("missing")), nullptr);
  EXPECT_EQ(d->objectForKey(nullptr), nullptr);
  // Keys and values line up, in the order they were added.
  NSArray* keys = d->allKeys();
  NSArray* values = d->allValues();
  // This stops the test early if the count is wrong, since the loop below indexes up to 2.
  ASSERT_EQ(keys->count(), 3u);
  for (NSUInteger i = 0; i < 3; ++i)
    EXPECT_TRUE(d->objectForKey(keys->objectAtIndex(i))->isEqual(values->objectAtIndex(i)));
  EXPECT_EQ(Utf8(keys->objectAtIndex(2)->description()), "three");
  int walked = 0;
  for (NSEnumerator* e = d->keyEnumerator(); e->nextObject();)
    ++walked;
  EXPECT_EQ(walked, 3);
  d->removeObjectForKey(Str("one"));
  d->removeObjectForKey(Str("not there"));
  EXPECT_EQ(d->count(), 2u);
  EXPECT_EQ(Utf8(NSDictionary::dictionaryWithObject(Str("v"), Str("k"))->description()), "{\n    k = v;\n}");
}

TEST_F(CollectionsTest, SetObjectCopiesItsKey) {
  NSMutableString* key = NSMutableString::string();
  key->appendString(CFSTR("abc"));
  NSMutableDictionary* d = NSMutableDictionary::dictionary();
  d->setObject(CFSTR("value"), key);
  key->appendString(CFSTR("def"));  // the dictionary's key is a copy
  EXPECT_NE(d->objectForKey(CFSTR("abc")), nullptr);
  // The caller's string now reads "abcdef", while the stored key still reads "abc". Sharing the
  // string would have changed a key's hash while it sat in the table.
  EXPECT_EQ(d->objectForKey(key), nullptr);
  NSObject* stored = d->allKeys()->objectAtIndex(0);
  EXPECT_NE(stored, key);
  EXPECT_FALSE(stored->isKindOfClass(NSMutableString::classObject()));
  // An object that cannot be copied cannot be a key.
  NSRef<NSObject> plain = NSRef<NSObject>::adopt(NSObject::alloc());
  EXPECT_EQ(RaisedName([&] { d->setObject(CFSTR("v"), plain.get()); }), "NSInvalidArgumentException");
  EXPECT_EQ(d->count(), 1u);
}

TEST_F(CollectionsTest, DictionaryNilHandling) {
  NSMutableDictionary* d = NSMutableDictionary::dictionary();
  EXPECT_EQ(RaisedName([&] { d->setObject(nullptr, CFSTR("k")); }), "NSInvalidArgumentException");
  EXPECT_EQ(RaisedName([&] { d->setObject(CFSTR("v"), nullptr); }), "NSInvalidArgumentException");
  // Unlike removing nil from an array or a set, removing a nil key raises.
  EXPECT_EQ(RaisedName([&] { d->removeObjectForKey(nullptr); }), "NSInvalidArgumentException");
  const id objects[] = {CFSTR("a"), CFSTR("b")};
  const id keys[] = {CFSTR("ka"), nullptr};
  EXPECT_EQ(RaisedName([&] { NSDictionary::dictionaryWithObjects(objects, keys, 2); }),
            "NSInvalidArgumentException");
  // With a count of 1 the nil in the second slot is outside the range, so the same arrays are
  // accepted.
  EXPECT_EQ(NSDictionary::dictionaryWithObjects(objects, keys, 1)->count(), 1u);
  // One object against no keys: the two arrays must have equal lengths.
  EXPECT_EQ(RaisedName([&] {
              NSDictionary::dictionaryWithObjects(NSArray::arrayWithObjects({CFSTR("a")}), NSArray::array());
            }),
            "NSInvalidArgumentException");
  EXPECT_EQ(NSDictionary::dictionaryWithDictionary(nullptr)->count(), 0u);
}

TEST_F(CollectionsTest, DictionaryCopiesAndEquality) {
  const id objects[] = {CFSTR("1"), CFSTR("2")};
  const id keys[] = {CFSTR("a"), CFSTR("b")};
  NSDictionary* d = NSDictionary::dictionaryWithObjects(objects, keys, 2);
  NSMutableDictionary* m = static_cast<NSMutableDictionary*>(d->mutableCopy());
  EXPECT_TRUE(m->isEqual(d));
  m->setObject(CFSTR("3"), CFSTR("c"));
  EXPECT_FALSE(m->isEqual(d));
  EXPECT_EQ(d->count(), 2u);
  // Copying an immutable dictionary may hand back the same object with one more reference, which
  // the release below balances.
  NSObject* same = d->copy();
  EXPECT_EQ(same, d);
  same->release();
  // Keys a and b are already present, so their entries are replaced and the count stays at 3.
  m->addEntriesFromDictionary(d);
  EXPECT_EQ(m->count(), 3u);
  EXPECT_EQ(Utf8(static_cast<NSString*>(m->allKeysForObject(CFSTR("2"))->objectAtIndex(0))), "b");
  m->release();
}

TEST_F(CollectionsTest, NullIsOneImmortalObject) {
  NSNull* n = NSNull::null();
  EXPECT_EQ(n, NSNull::null());
  EXPECT_EQ(n, kCFNull);
  EXPECT_EQ(CFGetTypeID(n), CFNullGetTypeID());
  // The count is compared with itself, not a fixed number; two unmatched releases must not lower
  // it.
  const NSUInteger count = n->retainCount();
  n->release();
  n->release();
  EXPECT_EQ(n->retainCount(), count);
  NSObject* c = n->copy();
  EXPECT_EQ(c, n);
  EXPECT_EQ(Utf8(n->description()), "<null>");
  // It can stand in for nil inside collections.
  NSArray* a = NSArray::arrayWithObjects({CFSTR("x"), NSNull::null()});
  // The null object is a real element, so it does not end the list as nil would.
  EXPECT_EQ(a->count(), 2u);
  EXPECT_TRUE(a->containsObject(kCFNull));
}

}  // namespace
