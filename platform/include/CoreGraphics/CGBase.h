// Core Graphics' base definitions. CGFloat is single precision, as on the
// 32-bit original (Core Foundation's base header declares the same alias).
#pragma once

#include <CoreFoundation/CFBase.h>

#include <cstddef>
#include <cstdint>

using CGFloat = float;
