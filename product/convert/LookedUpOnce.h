// A class (or anything else named) looked up at its first use and kept,
// null included: what is missing then stays missing, and later uses ask
// nothing.
#pragma once

template <class T, T (*Lookup)(const char*)>
struct LookedUpOnce {
  const char* name;
  T value = nullptr;
  bool lookedUp = false;

  T get() {
    if (!lookedUp) {
      value = Lookup(name);
      lookedUp = true;
    }
    return value;
  }
};
