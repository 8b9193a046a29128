// The object runtime: reference counts, classes, run-time methods, pools,
// exceptions and the log.
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Exercises the runtime through small NSObject subclasses whose destructor adds to one shared
// counter, so a test can tell the moment an object is really freed. The counter is atomic because
// last releases also happen on worker threads. The fixture zeroes it and empties the kept log
// before each test, while methods and classes added at run time outlast the test that adds them.
// Pool tests also read the thread's pool depth, which has to be back at its starting value once
// the pools are gone.
std::atomic<int> gDeallocs{0};

class Probe : public NSObject {
  OBJC_CLASS(Probe, NSObject)
 protected:
  ~Probe() override { ++gDeallocs; }
};

class ProbeChild : public Probe {
  OBJC_CLASS(ProbeChild, Probe)
};

}  // namespace

OBJC_CLASS_IMPL(Probe)
OBJC_CLASS_IMPL(ProbeChild)

namespace {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDeallocs = 0;
    platform::SetLogToStandardError(false);
    // Taking the messages also removes them, so a test that counts lines sees just its own.
    platform::TakeLoggedMessages();
  }
  void TearDown() override { platform::SetLogToStandardError(true); }
};

TEST_F(RuntimeTest, RetainReleaseBalanceFreesOnLastRelease) {
  Probe* p = Probe::alloc();
  EXPECT_EQ(p->retainCount(), 1u);
  EXPECT_EQ(p->retain(), p);
  EXPECT_EQ(p->retainCount(), 2u);
  p->release();
  EXPECT_EQ(gDeallocs, 0);
  p->release();
  EXPECT_EQ(gDeallocs, 1);
}

TEST_F(RuntimeTest, RetainCountIsAtomicAcrossThreads) {
  // The reference from alloc is held until the threads are joined, so the count cannot reach zero
  // while they work.
  Probe* p = Probe::alloc();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([p] {
      for (int i = 0; i < 10000; ++i)
        p->retain();
      for (int i = 0; i < 10000; ++i)
        p->release();
    });
  for (auto& t : threads)
    t.join();
  // Eight threads each add and remove 10000 references; a single lost update would leave a count
  // other than 1.
  EXPECT_EQ(p->retainCount(), 1u);
  p->release();
  EXPECT_EQ(gDeallocs, 1);
}

TEST_F(RuntimeTest, ClassChainAndLookupByName) {
  NSRef<ProbeChild> c = NSRef<ProbeChild>::adopt(ProbeChild::alloc());
  EXPECT_EQ(c->getClass(), ProbeChild::classObject());
  EXPECT_EQ(c->superclass(), Probe::classObject());
  EXPECT_TRUE(c->isKindOfClass(Probe::classObject()));
  EXPECT_TRUE(c->isKindOfClass(NSObject::classObject()));
  // Kind accepts the class or an ancestor, member just the exact class, so Probe passes the first
  // test and fails this one.
  EXPECT_FALSE(c->isMemberOfClass(Probe::classObject()));
  EXPECT_TRUE(c->isMemberOfClass(ProbeChild::classObject()));
  EXPECT_FALSE(c->isKindOfClass(nullptr));
  EXPECT_EQ(objc_lookUpClass("ProbeChild"), ProbeChild::classObject());
  EXPECT_EQ(objc_lookUpClass("NSAutoreleasePool"), NSAutoreleasePool::classObject());
  EXPECT_EQ(NSClassFromString(CFSTR("Probe")), Probe::classObject());
  EXPECT_EQ(objc_lookUpClass("NoSuchClassAnywhere"), nullptr);
  EXPECT_EQ(objc_lookUpClass(nullptr), nullptr);
  EXPECT_EQ(NSClassFromString(nullptr), nullptr);
  EXPECT_STREQ(NSObject::classObject()->name(), "NSObject");
  EXPECT_EQ(NSObject::classObject()->superclass(), nullptr);
}

// A method added at run time, as a companion component adds its categories.
NSObject* gAnswerFor = nullptr;
// Doubles the argument and adds one if the receiver is the expected object, so one number checks
// both the argument and self.
int AnswerImp(void* self, SEL, int x) {
  return x * 2 + (self == gAnswerFor ? 1 : 0);
}
// Hands back its receiver, which shows the class the message was sent to.
void* ClassSideImp(void* self, SEL) {
  return self;
}

TEST_F(RuntimeTest, MethodAddedAtRunTimeIsFoundAndCalled) {
  NSRef<ProbeChild> c = NSRef<ProbeChild>::adopt(ProbeChild::alloc());
  gAnswerFor = c.get();
  EXPECT_FALSE(c->respondsToSelector("answerQRX:"));
  // The cast drops the signature, so each call through objc_msgSend has to name the same result
  // and argument types: receiver, selector, then an int.
  ASSERT_TRUE(class_addMethod(Probe::classObject(), "answerQRX:", reinterpret_cast<IMP>(&AnswerImp)));
  EXPECT_TRUE(c->respondsToSelector("answerQRX:"));  // inherited from Probe
  // 20 doubled plus 1 for the right receiver is 41; a result of 40 would mean that self was wrong.
  EXPECT_EQ(objc_msgSend<int>(c.get(), "answerQRX:", 20), 41);

  EXPECT_FALSE(ProbeChild::classObject()->respondsToSelector("classSideQRX"));
  ASSERT_TRUE(
      class_addClassMethod(Probe::classObject(), "classSideQRX", reinterpret_cast<IMP>(&ClassSideImp)));
  EXPECT_TRUE(ProbeChild::classObject()->respondsToSelector("classSideQRX"));
  // The method was added to Probe, yet self is ProbeChild: an inherited class method receives the
  // class it was sent to, not the one that holds it.
  EXPECT_EQ(objc_msgSendClass<void*>(ProbeChild::classObject(), "classSideQRX"), ProbeChild::classObject());
  // Class methods are not instance methods.
  EXPECT_FALSE(c->respondsToSelector("classSideQRX"));
}

TEST_F(RuntimeTest, BuiltInSelectorsAnswer) {
  NSRef<Probe> p = NSRef<Probe>::adopt(Probe::alloc());
  for (SEL sel : {"retain", "release", "description", "isKindOfClass:", "respondsToSelector:", "class"})
    EXPECT_TRUE(p->respondsToSelector(sel)) << sel;
  EXPECT_FALSE(p->respondsToSelector("_cfTypeID"));
  EXPECT_FALSE(p->respondsToSelector(nullptr));
  EXPECT_EQ(objc_msgSend<Class>(p.get(), "class"), Probe::classObject());
}

TEST_F(RuntimeTest, UnknownSelectorRaisesInvalidArgument) {
  // Opened outside the try, so this pool is still there while the handler reads the exception.
  AutoreleasePoolScope pool;
  NSRef<Probe> p = NSRef<Probe>::adopt(Probe::alloc());
  try {
    objc_msgSend<void>(p.get(), "noSuchSelectorQRX");
    FAIL() << "no exception";
  } catch (NSException* e) {
    EXPECT_STREQ(e->name()->UTF8String(), "NSInvalidArgumentException");
    EXPECT_NE(
        std::string(e->reason()->UTF8String()).find("-[Probe noSuchSelectorQRX]: unrecognized selector"),
        std::string::npos);
  }
}

TEST_F(RuntimeTest, NilReceiversAnswerZero) {
  NSString* nothing = nullptr;
  // Calling a member function on a null pointer is undefined in C++, so calls that may meet nil go
  // through objc_send, which answers zero or null instead.
  EXPECT_EQ(objc_send(nothing, &NSString::length), 0u);
  EXPECT_EQ(objc_send(nothing, &NSString::UTF8String), nullptr);
  EXPECT_EQ(objc_msgSend<int>(nullptr, "anything"), 0);
  EXPECT_EQ(objc_msgSendClass<int>(nullptr, "anything"), 0);
}

TEST_F(RuntimeTest, CopyOfUncopyableClassRaises) {
  AutoreleasePoolScope pool;
  NSRef<Probe> p = NSRef<Probe>::adopt(Probe::alloc());
  EXPECT_THROW(p->copy(), NSException*);
}

TEST_F(RuntimeTest, RunTimeSubclassWithLongName) {
  const std::string name(200, 'Z');
  Class sub = objc_allocateClassPair(Probe::classObject(), name.c_str());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(objc_allocateClassPair(Probe::classObject(), name.c_str()), nullptr);  // taken
  NSRef<Probe> p = NSRef<Probe>::adopt(Probe::alloc());
  // The object now stands one step lower: its class is the new one and its superclass is Probe,
  // where before they were Probe and NSObject.
  object_setClass(p.get(), sub);
  EXPECT_EQ(p->getClass(), sub);
  EXPECT_EQ(p->superclass(), Probe::classObject());
  EXPECT_TRUE(p->isKindOfClass(Probe::classObject()));
  // A class outside the object's own chain is refused.
  NSRef<NSObject> o = NSRef<NSObject>::adopt(NSObject::alloc());
  // This object was built as a plain NSObject, while the new class descends from Probe, so
  // accepting it would let Probe's code run on something that is not a Probe.
  object_setClass(o.get(), sub);
  EXPECT_EQ(o->getClass(), NSObject::classObject());
}

TEST_F(RuntimeTest, PoolReleasesOnDrainAndNests) {
  NSAutoreleasePool* outer = NSAutoreleasePool::alloc()->init();
  Probe::alloc()->autorelease();
  NSAutoreleasePool* inner = NSAutoreleasePool::alloc()->init();
  Probe::alloc()->autorelease();
  Probe::alloc()->autorelease();
  EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), 2u);
  // Frees just the two objects added while the inner pool was on top; the first one waits for the
  // outer pool. Draining also ends the pool, so it gets no release of its own.
  inner->drain();
  EXPECT_EQ(gDeallocs, 2);
  outer->release();
  EXPECT_EQ(gDeallocs, 3);
  EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), 0u);
}

TEST_F(RuntimeTest, ReleasingOuterPoolEmptiesInnerPoolsToo) {
  NSAutoreleasePool* outer = NSAutoreleasePool::alloc()->init();
  NSAutoreleasePool::alloc()->init();  // left open, as Cocoa allows
  Probe::alloc()->autorelease();
  // The object sits in the inner pool, which nothing releases directly; it is freed because
  // closing the outer pool first closes those above it.
  outer->release();
  EXPECT_EQ(gDeallocs, 1);
  EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), 0u);
}

TEST_F(RuntimeTest, PoolsWorkOnWorkerThreads) {
  std::thread worker([] {
    // Pools are kept per thread, so a new thread starts at depth 0 whatever its creator has open.
    EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), 0u);
    AutoreleasePoolScope pool;
    for (int i = 0; i < 100; ++i)
      Probe::alloc()->autorelease();
    EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), 1u);
  });
  // The worker's pool closes as the lambda ends, before join returns, so all 100 objects are
  // counted by the next check.
  worker.join();
  EXPECT_EQ(gDeallocs, 100);
  EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), 0u);
}

TEST_F(RuntimeTest, ExceptionThrownThroughNestedPoolsSurvivesToItsHandler) {
  AutoreleasePoolScope outer;
  try {
    AutoreleasePoolScope middle;
    Probe::alloc()->autorelease();
    {
      AutoreleasePoolScope inner;
      Probe::alloc()->autorelease();
      NSException::exceptionWithName(CFSTR("QRXTestException"), CFSTR("deep"), nullptr)->raise();
    }
  } catch (NSException* e) {
    // The pools the throw passed through handed their objects down instead of
    // freeing them, so the exception is still alive.
    EXPECT_STREQ(e->name()->UTF8String(), "QRXTestException");
    EXPECT_STREQ(e->reason()->UTF8String(), "deep");
    // Both probes now belong to the outer pool, the one still open, so neither has been freed yet.
    EXPECT_EQ(gDeallocs, 0);
    EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), 1u);
  }
}

TEST_F(RuntimeTest, NonNativeExceptionsPassThroughPools) {
  EXPECT_THROW(
      {
        AutoreleasePoolScope pool;
        throw std::runtime_error("not native");
      },
      std::runtime_error);
  // A depth above 0 would mean that unwinding had left the pool open.
  EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), 0u);
}

TEST_F(RuntimeTest, RaiseWithFormat) {
  AutoreleasePoolScope pool;
  try {
    NSException::raise(NSRangeException, "index %d of %@", 7, CFSTR("list"));
  } catch (NSException* e) {
    EXPECT_STREQ(e->reason()->UTF8String(), "index 7 of list");
    EXPECT_EQ(e->userInfo(), nullptr);
  }
}

TEST_F(RuntimeTest, NSLogFormatsObjectsAndKeepsMessages) {
  AutoreleasePoolScope pool;
  NSException* e = NSException::exceptionWithName(CFSTR("Name"), CFSTR("Why"), nullptr);
  // The trailing newline is not kept in the stored message, and a null object prints as (null).
  NSLog(CFSTR("A %@: %@, Info: %@\n"), e->name(), e->reason(), nullptr);
  // The width of 5 pads 1.50 with one space, 1 shifted by 40 is 1099511627776, and 255 in
  // hexadecimal is ff; %% takes no argument.
  NSLog(CFSTR("%d|%5.2f|%s|%lld|%zu|%x|%%|%c"), -3, 1.5, "txt", 1LL << 40, static_cast<size_t>(9), 255, 'q');
  auto lines = platform::TakeLoggedMessages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "A Name: Why, Info: (null)");
  EXPECT_EQ(lines[1], "-3| 1.50|txt|1099511627776|9|ff|%|q");
  EXPECT_TRUE(platform::TakeLoggedMessages().empty());
}

TEST_F(RuntimeTest, DescriptionNamesTheClass) {
  AutoreleasePoolScope pool;
  NSRef<Probe> p = NSRef<Probe>::adopt(Probe::alloc());
  // With a start position of 0, rfind matches nowhere but at the front, so this checks the prefix
  // and leaves the varying address alone.
  EXPECT_EQ(std::string(p->description()->UTF8String()).rfind("<Probe: 0x", 0), 0u);
}

}  // namespace
