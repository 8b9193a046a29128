// Start-up and class registration: the host's version, the class-definition
// layout announced to it, the version-dependent member flags, and the
// registration of one class definition in the layout the host reads.
#pragma once

#include <plugin/Glue.h>

#include <cstddef>
#include <cstdint>

// The class-definition version announced to the host, 9 to 13.
extern std::int32_t CurrentREALControlVersion;

// Host versions at which behaviour changes.
inline constexpr double kRBVersionMemberMarkers = 2010.029;  // 0x40000/0x80000 count
inline constexpr double kRBVersionStringData = 2012.0;       // strings through PluginGetStringData; layout 10
inline constexpr double kRBVersionLayout11 = 2013.0;
inline constexpr double kRBVersionLayout12 = 2013.03;
inline constexpr double kRBVersionLayout13 = 2013.04;

// The class-definition version for a host version: 13 from 2013.04, 12 from
// 2013.03, 11 from 2013.0, 10 from 2012.0, else 9.
std::int32_t ControlVersionForHost(double version);

// The first steps of every plugin's REALPluginMain: keeps the resolver,
// reads the host's version and announces the class-definition version.
void InitializePluginFrame(REALResolver resolver);

// Resolves the version-dependent marker bits of every flags word of the
// definition in place.
void FixConsoleFlags(REALclassDefinition* definition);

// Rounds dataSize up to a multiple of 16 and registers the definition in the
// layout CurrentREALControlVersion asks for: as it is from version 10 on,
// rewritten into the 25-word layout of version 9 before that. When the
// version-9 layout cannot be allocated, the class is not registered, the
// definition keeps its layout and nothing leaks; returns false then.
bool MyREALRegisterClass(REALclassDefinition* definition);

// The properties in the 10-word layout of version 9, newly allocated; null
// for no properties (or when the memory cannot be had).
void* FixProperties(const REALproperty* properties, REALword count);

// For tests: the zero-filling allocator behind the version-9 layout
// (calloc by default; null restores it).
using RegistrationAllocator = void* (*)(std::size_t count, std::size_t size);
void SetRegistrationAllocatorForTesting(RegistrationAllocator allocator);
