// The system's standard images: simple drawings of a few kinds of icon,
// made with Core Graphics at any square pixel size, for imageNamed: and
// initWithIconRef:.
#pragma once

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImage.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace imaging {

enum class IconKind : std::uint8_t {
  Document,
  Folder,
  Computer,
  Caution,
  TrashEmpty,
  TrashFull,
  LockLocked,
  LockUnlocked,
  Add,
  Remove,
  GoRight,
  GoLeft,
  RightTriangle,
  LeftTriangle,
  Stop,
  Check,
  Dash,
  Home,
  StatusAvailable,
  StatusPartiallyAvailable,
  StatusUnavailable,
  StatusNone,
};

// The kind drawn for a standard image name ("NSFolder"); names with no
// drawing of their own are documents. Nothing for other names.
std::optional<IconKind> iconKindForName(std::string_view name);

// The icon drawn at `pixels` × `pixels`, lower left origin, upright; its
// size in points is its pixels. Null when no bitmap can be had.
NSRef<NSBitmapImageRep> drawIcon(IconKind kind, std::size_t pixels);

// The one image of a standard name, made on first use at 32 × 32 and kept
// for the life of the process (not retained for the caller); nil for other
// names.
NSImage* standardImageNamed(NSString* name);

}  // namespace imaging
