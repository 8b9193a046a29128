// Shared pieces of the companion's guard.
#include "Members.h"

namespace qrxcompanion {

void RaiseQuietly(const char* className, const char* message) {
  try {
    RaiseException(className, message);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    // The host could not even take the exception; the caller still returns
    // its neutral result.
  }
}

}  // namespace qrxcompanion
