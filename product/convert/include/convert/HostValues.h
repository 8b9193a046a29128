// Host value objects with a direct native counterpart: memory blocks and
// NSData, host dates and native calendar dates, folder items and file URLs,
// and host string arrays filled from native arrays.
//
// Native results are autoreleased; host results carry one reference for the
// caller. They run on the host's thread inside the caller's guard and pool.
#pragma once

#include <plugin/HostTypes.h>

class NSArray;
class NSData;
class NSDate;
class NSURL;

// A copy of the block's bytes; nil for nil, an empty block, or when its
// bytes cannot be reached.
NSData* NewNSData(REALmemoryBlock block);
// A new memory block holding a copy of the bytes; nil for nil or empty
// data. When the host cannot give a block of that size it raises
// OutOfMemoryException and gives nil.
REALmemoryBlock NSDataRB(NSData* data);

// The date the host date's six fields name, in the local time zone; nil when
// a field cannot be read (or is negative where it cannot be).
NSDate* NewNSDate(REALobject date);
// A new host Date with the calendar fields of the instant in the local time
// zone; nil when the host cannot make one.
REALobject NSDateRB(NSDate* date);

// The file URL of a folder item, also of one that does not exist yet inside
// an existing folder; nil otherwise. Names are kept as the file system keeps
// them.
NSURL* NewNSURLfile(REALfolderItem item);
// The folder item of a file URL: an existing item, or a missing one inside
// an existing folder (its name cut to 255 UTF-16 units); nil otherwise.
REALfolderItem NSURLRBFile(NSURL* url);

// Inserts the strings at positions 0, 1, 2 ... of the host string array.
void FillStringArray(REALarray array, NSArray* strings);
