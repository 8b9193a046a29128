// The compositing operations by AppKit's number, and what each does in
// pixman: the one table that both NSGraphicsContext's compositing operation
// and CGContextSetBlendMode reach.
#pragma once

#include <CoreGraphics/CGContext.h>

#include <pixman.h>

namespace cg {

struct Operation {
  pixman_op_t op;
  // A bounded operation leaves the destination as it is where the source is
  // clear, so a partly covered pixel may be drawn with the source scaled by
  // its coverage. Unbounded ones (copy, clear, source in, ...) are drawn
  // whole and then mixed with the old pixel by coverage.
  bool bounded;
  // Plus darker has no pixman operator; the drawing code does it by hand.
  bool plusDarker;
};

inline constexpr NSInteger kSourceOver = 2;

// The operation for an AppKit number; numbers outside the table draw as
// source over.
const Operation& OperationFor(NSInteger compositingOperation);
// The AppKit number a Core Graphics blend mode draws as.
NSInteger CompositingOperationForBlendMode(CGBlendMode mode);

}  // namespace cg
