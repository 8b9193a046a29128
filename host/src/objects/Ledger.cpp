// The reference ledger.
#include <host/Ledger.h>

#include "objects/Objects.h"
#include "values/Strings.h"
#include "values/Texts.h"

#include <algorithm>

namespace host {

namespace {

// Records which counted values are alive, by address, each with its kind and a rising serial
// number. A mark is a snapshot of the next serial, the number of faults and the reference count of
// each live value. Comparing the ledger with a mark later shows new values that are still alive
// and old ones that are gone or whose count has changed. Counts are read from the values
// themselves, so an entry must be removed before its value's memory goes away.
std::int64_t References(const void* p, Counted kind) {
  switch (kind) {
    case Counted::Object:
      return static_cast<REALobject>(const_cast<void*>(p))->refs;
    case Counted::String:
      return static_cast<REALstring>(const_cast<void*>(p))->refs;
    case Counted::Text:
      return static_cast<RuntimeText>(const_cast<void*>(p))->refs;
    case Counted::StringData:
      // These records have no count here; the constant makes the comparison in leakedSince see a
      // change only when the record is gone.
      return 1;
  }
  return 0;
}

const char* KindName(Counted kind) {
  switch (kind) {
    case Counted::Object:
      return "object";
    case Counted::String:
      return "String";
    case Counted::Text:
      return "Text";
    case Counted::StringData:
      return "string data record";
  }
  return "?";
}

std::string Describe(const void* p, Counted kind) {
  switch (kind) {
    case Counted::Object: {
      auto o = static_cast<REALobject>(const_cast<void*>(p));
      return o->cls->name + " object (" + std::to_string(o->refs) + " references)";
    }
    case Counted::String: {
      auto s = static_cast<REALstring>(const_cast<void*>(p));
      // At most 40 bytes are quoted, and control characters become '?', so a line break in the
      // string cannot split the report.
      std::string text(StringBytes(s).substr(0, 40));
      for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
      return "String \"" + text + "\" (" + std::to_string(s->refs) + " references)";
    }
    case Counted::Text: {
      auto t = static_cast<RuntimeText>(const_cast<void*>(p));
      return "Text of " + std::to_string(t->text.size()) + " units (" + std::to_string(t->refs) +
             " references)";
    }
    case Counted::StringData:
      return "string data not disposed";
  }
  return "?";
}

}  // namespace

Ledger::Mark Ledger::mark() const {
  Mark m;
  {
    std::lock_guard lock(faultsMutex_);
    m.serial = nextSerial_;
    m.faults = faults_.size();
  }
  m.held.reserve(live_.size());
  for (const auto& [p, e] : live_)
    m.held.emplace(p, Held{e.kind, e.serial, References(p, e.kind)});
  return m;
}

// For a stretch of work that may release values it did not create: their disappearance is not
// reported, but a changed count on one still alive is.
Ledger::Mark Ledger::markTakingOver() const {
  Mark m = mark();
  m.heldMayGo = true;
  return m;
}

std::size_t Ledger::live(Counted kind) const {
  return static_cast<std::size_t>(
      std::count_if(live_.begin(), live_.end(), [kind](const auto& e) { return e.second.kind == kind; }));
}

// New values are recognised by serial: if the mark holds 7, the next value added gets 7 and is
// reported while it lives.
std::vector<std::string> Ledger::leakedSince(const Mark& mark) const {
  std::vector<std::pair<std::uint64_t, std::string>> found;
  for (const auto& [p, e] : live_)
    if (e.serial >= mark.serial) found.emplace_back(e.serial, Describe(p, e.kind));
  // Values made before the mark: their references must be what they were.
  for (const auto& [p, held] : mark.held) {
    auto it = live_.find(p);
    // An address can be reused after its value is destroyed. A different serial there means that
    // the old value is gone, even though the pointer is found.
    if (it == live_.end() || it->second.serial != held.serial) {
      if (mark.heldMayGo) continue;
      found.emplace_back(held.serial, std::string("a ") + KindName(held.kind) + " alive at the start (" +
                                          std::to_string(held.references) +
                                          " references) is gone: released once too often?");
      continue;
    }
    const std::int64_t now = References(p, held.kind);
    if (now == held.references) continue;
    std::string text = Describe(p, held.kind);
    // The description ends in a bracket, so the text goes in just before it: "(3 references)"
    // becomes "(3 references, 2 at the start)".
    text.insert(text.size() - 1, ", " + std::to_string(held.references) + " at the start");
    found.emplace_back(held.serial, std::move(text));
  }
  // Orders the report by serial, oldest value first.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found)
    out.push_back(std::move(f.second));
  return out;
}

std::vector<std::string> Ledger::faultsSince(const Mark& mark) const {
  std::lock_guard lock(faultsMutex_);
  // The mark's fault count is the index of the first newer fault: with 2 at the mark and 5 now,
  // the last three are returned.
  if (mark.faults >= faults_.size()) return {};
  return std::vector<std::string>(faults_.begin() + static_cast<std::ptrdiff_t>(mark.faults), faults_.end());
}

std::vector<std::string> Ledger::faults() const {
  std::lock_guard lock(faultsMutex_);
  return faults_;
}

std::uint64_t Ledger::add(const void* p, Counted kind) {
  std::uint64_t serial = nextSerial_++;
  // An entry left at a reused address is overwritten, and the new serial tells the two values
  // apart.
  live_[p] = Entry{kind, serial};
  return serial;
}

void Ledger::remove(const void* p) {
  live_.erase(p);
}

// Looks up the address without reading through it, so it can be asked about a pointer whose value
// is already destroyed. The kind must match too: a live string is not a live object.
bool Ledger::alive(const void* p, Counted kind) const {
  auto it = live_.find(p);
  return it != live_.end() && it->second.kind == kind;
}

void Ledger::fault(std::string what) {
  std::lock_guard lock(faultsMutex_);
  faults_.push_back(std::move(what));
}

}  // namespace host
