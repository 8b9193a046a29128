// The names the format table lists formats under, as the arrays of
// constant strings that the type-list methods return.
#pragma once

#include <Foundation/NSArray.h>

#include "codecs/Formats.h"

namespace imaging {

// &codecs::FormatInfo::types or &codecs::FormatInfo::extensions.
using FormatNameList = std::span<const char* const> codecs::FormatInfo::*;

// One format's names.
NSArray* formatNames(codecs::Format format, FormatNameList list);
// The names of every bitmap format (a row with a decoder), in the table's
// order.
NSArray* bitmapFormatNames(FormatNameList list);

}  // namespace imaging
