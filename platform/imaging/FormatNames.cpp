/*
 * Turns rows of the codec format table into Foundation arrays of names; a pointer to member picks
 * which list of a row is read, so the same code serves types and extensions.
 */
#include "imaging/FormatNames.h"

#include <Foundation/NSString.h>

#include <vector>

namespace imaging {

namespace {

void addNames(std::vector<id>& to, const codecs::FormatInfo& row, FormatNameList list) {
  for (const char* name : row.*list)
    to.push_back(NSSTR(name));
}

NSArray* arrayOf(const std::vector<id>& names) {
  return NSArray::arrayWithObjects(names.data(), names.size());
}

}  // namespace

NSArray* formatNames(codecs::Format format, FormatNameList list) {
  std::vector<id> names;
  // A format without a row adds no names, so the array is built from none.
  if (const codecs::FormatInfo* row = codecs::find(format)) addNames(names, *row, list);
  return arrayOf(names);
}

NSArray* bitmapFormatNames(FormatNameList list) {
  std::vector<id> names;
  for (const codecs::FormatInfo& row : codecs::formats())
    if (row.decode) addNames(names, row, list);
  return arrayOf(names);
}

}  // namespace imaging
