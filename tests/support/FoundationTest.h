// Shared pieces of the Foundation tests: a fixture with an autorelease pool
// per test, an object that counts its deallocations, and a helper that
// reports the name of the native exception a call raises.
#pragma once

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace foundation_test {

// Counts deallocations through a shared counter.
class Tracked : public NSObject {
  OBJC_CLASS(Tracked, NSObject)
  static Tracked* make(int* deallocs) {
    Tracked* t = alloc();
    t->deallocs_ = deallocs;
    return t;
  }

 protected:
  ~Tracked() override {
    if (deallocs_) ++*deallocs_;
  }

 private:
  int* deallocs_ = nullptr;
};

class FoundationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetLogToStandardError(false);
    pool_ = std::make_unique<AutoreleasePoolScope>();
  }
  void TearDown() override {
    pool_.reset();
    platform::TakeLoggedMessages();
    platform::SetLogToStandardError(true);
  }
  // Drains the test's pool and opens a new one.
  void Drain() {
    pool_.reset();
    pool_ = std::make_unique<AutoreleasePoolScope>();
  }

 private:
  std::unique_ptr<AutoreleasePoolScope> pool_;
};

// The name of the NSException that f raises, or "" when it raises none.
template <class F>
std::string RaisedName(F&& f) {
  try {
    f();
  } catch (NSException* e) {
    return e->name() ? e->name()->utf8() : std::string("(unnamed)");
  }
  return "";
}

inline std::string Utf8(const NSString* s) {
  return s ? s->utf8() : std::string("(nil)");
}

}  // namespace foundation_test
