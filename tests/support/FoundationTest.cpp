/*
 * Supplies the OBJC_CLASS_IMPL counterpart to the OBJC_CLASS declaration inside Tracked.
 */
#include "FoundationTest.h"

namespace foundation_test {
OBJC_CLASS_IMPL(Tracked)
}  // namespace foundation_test
