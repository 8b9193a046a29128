// Any native object as a host value and host values as native objects:
// strings, numbers, booleans, dates, data, URLs, arrays, sets, dictionaries,
// geometry values, Core Foundation objects and the wrappers of the family's
// host classes.
//
// Host results carry one reference for the caller; native results are
// autoreleased, or, for a wrapper's object, the object as the wrapper holds
// it. They run on the host's thread inside the caller's guard and pool: a
// native exception from the frameworks reaches that guard.
#pragma once

#include <plugin/HostTypes.h>

class NSDictionary;
class NSObject;

// The host value that stands for the object: nil for nil, NSNull and every
// object that cannot be converted (or whose host class is not loaded).
REALobject NewVariantFromNSObject(NSObject* object);
// A new host Dictionary with the entries converted by NewVariantFromNSObject;
// nil for nil or when the host cannot make one.
REALobject NSDictionaryRB(NSDictionary* dictionary);

// The native object a host variant holds, by its type code: a number, a
// string (never nil for a string variant), a date, an array or what
// GetObjectAsNSObject gives for an object; nil for nil and other codes.
NSObject* GetVariantAsNSObject(REALvariant value);
// The native object for a host object: data for a memory block, a file URL
// for a folder item, a dictionary, the object a wrapper holds, a boxed
// geometry value; any other object in the run time's host-object wrapper
// when there is one, else nil.
NSObject* GetObjectAsNSObject(REALobject object);
// The entries of a host Dictionary, converted by GetVariantAsNSObject (NSNull
// stands for a key or value that converts to nil; entries with a nil key are
// left out). An empty immutable dictionary when it has no entries; nil for
// nil.
NSDictionary* NewNSDictionary(REALobject dictionary);
