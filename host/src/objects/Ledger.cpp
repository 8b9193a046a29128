// The reference ledger.
#include <host/Ledger.h>

#include "objects/Objects.h"
#include "values/Strings.h"
#include "values/Texts.h"

#include <algorithm>

namespace host {

namespace {

std::string Describe(const void* p, Counted kind) {
  switch (kind) {
    case Counted::Object: {
      auto o = static_cast<REALobject>(const_cast<void*>(p));
      return o->cls->name + " object (" + std::to_string(o->refs) + " references)";
    }
    case Counted::String: {
      auto s = static_cast<REALstring>(const_cast<void*>(p));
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
  std::lock_guard lock(faultsMutex_);
  return Mark{nextSerial_, faults_.size()};
}

std::size_t Ledger::live(Counted kind) const {
  return static_cast<std::size_t>(
      std::count_if(live_.begin(), live_.end(), [kind](const auto& e) { return e.second.kind == kind; }));
}

std::vector<std::string> Ledger::leakedSince(const Mark& mark) const {
  std::vector<std::pair<std::uint64_t, std::string>> found;
  for (const auto& [p, e] : live_)
    if (e.serial >= mark.serial) found.emplace_back(e.serial, Describe(p, e.kind));
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found)
    out.push_back(std::move(f.second));
  return out;
}

std::vector<std::string> Ledger::faultsSince(const Mark& mark) const {
  std::lock_guard lock(faultsMutex_);
  if (mark.faults >= faults_.size()) return {};
  return std::vector<std::string>(faults_.begin() + static_cast<std::ptrdiff_t>(mark.faults), faults_.end());
}

std::vector<std::string> Ledger::faults() const {
  std::lock_guard lock(faultsMutex_);
  return faults_;
}

std::uint64_t Ledger::add(const void* p, Counted kind) {
  std::uint64_t serial = nextSerial_++;
  live_[p] = Entry{kind, serial};
  return serial;
}

void Ledger::remove(const void* p) {
  live_.erase(p);
}

bool Ledger::alive(const void* p, Counted kind) const {
  auto it = live_.find(p);
  return it != live_.end() && it->second.kind == kind;
}

void Ledger::fault(std::string what) {
  std::lock_guard lock(faultsMutex_);
  faults_.push_back(std::move(what));
}

}  // namespace host
