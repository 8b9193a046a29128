// One-dimensional host arrays of every element type: 32- and 64-bit
// integers, singles, doubles, booleans, colours, strings, texts, dates and
// objects. Arrays are host objects of the class "Array".
#pragma once

#include <host/Abi.h>
#include <host/Value.h>

#include <cstdint>
#include <vector>

namespace host {

// A new array of `count` default elements (0, false, nil) of the element
// type (a variant type code); null for an element type arrays cannot have.
REALobject NewArray(std::int32_t elementType, std::int32_t count);
// The element type code of an array; 0 for anything that is not an array.
std::int32_t ArrayElementType(REALobject o);
std::int32_t ArrayCount(REALobject array);
// Appends a value (it must fit the element type); false when it does not.
bool ArrayAppend(REALobject array, const Value& value);
std::vector<Value> ArrayElements(REALobject array);

void RegisterArrayClass();

}  // namespace host
