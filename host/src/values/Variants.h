// Variants: the host class "Variant" that boxes plain values (numbers,
// booleans, colours, currency, strings, texts) with a type code, and the
// variant view of every other object (an object is its own variant).
#pragma once

#include <host/Abi.h>
#include <host/Value.h>

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// A variant for a value with one reference for the caller: a box for plain
// values, the object itself (shared) for an object, null for nil.
REALobject BoxValue(const Value& value);
// A box of an explicit type code; null when the value cannot have that code.
REALobject BoxValue(const Value& value, VariantType type);
// The type code of any host value seen as a variant.
std::int32_t VarTypeOf(REALobject variant);
// The plain value a box holds; an object other than a box is itself.
Value UnboxValue(REALobject variant);

// The variant's value converted as the host converts variants.
std::int64_t VariantInt64(REALobject variant);
double VariantDouble(REALobject variant);
bool VariantBoolean(REALobject variant);
// A new host string (one reference), or null for nil and objects.
REALstring VariantString(REALobject variant);

// Variant keys as the host compares them: strings case-insensitively,
// numbers by value, objects by identity.
bool SameKey(REALobject a, REALobject b);
// A hash that agrees with SameKey: keys that are the same key hash alike.
std::size_t KeyHash(REALobject key);

void RegisterVariantClass();
const struct ClassInfo* VariantClass();

}  // namespace host
