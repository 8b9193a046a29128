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

// A class the host always has, looked up until it is found and then kept: a
// host that offers it (or the lookup) late still gets it converted.
template <class T, T (*Lookup)(const char*)>
struct KeptOnceFound {
  const char* name;
  T value = nullptr;

  T get() {
    if (!value) value = Lookup(name);
    return value;
  }
};
