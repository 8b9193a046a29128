// Host texts: immutable Unicode text values, reference counted.
#pragma once

#include <host/Abi.h>

#include <cstdint>
#include <string>

struct REALtextStruct {
  std::intptr_t refs;
  std::u16string text;
};

namespace host {

RuntimeText NewText(std::u16string text);  // one reference for the caller
void LockText(RuntimeText t, const char* who = "REALLockText");
void UnlockText(RuntimeText t, const char* who = "REALUnlockText");
bool IsLiveText(RuntimeText t);

}  // namespace host
