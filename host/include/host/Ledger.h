// The reference ledger: the host counts every object, string, text and
// string-data record it hands out and every reference given back, and keeps
// a note of every misuse (a release of something that is not alive, an entry
// point called off a host thread). Tests compare marks: whatever is alive at
// the end of a test and was not at its start was left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

enum class Counted { Object, String, Text, StringData };

class Ledger {
 public:
  // A value alive at a mark, with the references it held then.
  struct Held {
    Counted kind;
    std::uint64_t serial;
    std::int64_t references;
  };
  // A point in the ledger's history to compare with: what was alive then,
  // each value with its references, so that a test which locks or releases a
  // value made before the mark and does not give it back is caught too.
  struct Mark {
    std::uint64_t serial = 0;  // values made after the mark have larger serials
    std::size_t faults = 0;
    std::unordered_map<const void*, Held> held;
    // The values alive at the mark belong to the test, which may give them
    // back (a test's own values once it starts counting afresh); otherwise
    // one that is gone was released once too often.
    bool heldMayGo = false;
  };

  Mark mark() const;
  // The same, for a test that holds what is alive now and may give it back.
  Mark markTakingOver() const;
  std::size_t live(Counted kind) const;
  std::size_t liveTotal() const { return live_.size(); }
  std::uint64_t referencesHandedOut() const { return handedOut_; }  // creations and locks
  std::uint64_t referencesGivenBack() const { return givenBack_; }  // unlocks and disposals

  // The values made since the mark that are still alive, described
  // ("String \"abc\" (1 reference)", "NSImageQRX object (2 references)"),
  // then the values alive at the mark whose references changed, or which
  // are gone unless the mark lets them go ("String \"abc\" (3 references,
  // 1 at the start)").
  std::vector<std::string> leakedSince(const Mark& mark) const;
  // Misuse recorded since the mark, described.
  std::vector<std::string> faultsSince(const Mark& mark) const;
  std::vector<std::string> faults() const;

  // Host internals: a value comes alive, goes, and is looked up.
  std::uint64_t add(const void* p, Counted kind);
  void remove(const void* p);
  bool alive(const void* p, Counted kind) const;
  template <class F>
  void forEachLive(F f) const {
    for (const auto& [p, e] : live_)
      f(p, e.kind);
  }
  void countHandedOut() { ++handedOut_; }
  void countGivenBack() { ++givenBack_; }
  // Misuse can be noted from any thread (an entry point called off a host
  // thread); everything else runs on host threads only.
  void fault(std::string what);

 private:
  struct Entry {
    Counted kind;
    std::uint64_t serial;
  };
  std::unordered_map<const void*, Entry> live_;
  mutable std::mutex faultsMutex_;
  std::vector<std::string> faults_;
  std::uint64_t nextSerial_ = 1;
  std::uint64_t handedOut_ = 0;
  std::uint64_t givenBack_ = 0;
};

}  // namespace host
