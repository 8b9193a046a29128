// The compositing table. AppKit's operations 0 to 13 are the Porter-Duff
// operators (with plus darker and plus lighter); 14 to 28 are the separable
// and non-separable blend modes that later systems added, in AppKit's order
// (soft light before hard light).
#include "coregraphics/Compositing.h"

#include <iterator>

namespace cg {

namespace {

constexpr Operation kOperations[] = {
    /* 0 clear            */ {PIXMAN_OP_CLEAR, false, false},
    /* 1 copy             */ {PIXMAN_OP_SRC, false, false},
    /* 2 source over      */ {PIXMAN_OP_OVER, true, false},
    /* 3 source in        */ {PIXMAN_OP_IN, false, false},
    /* 4 source out       */ {PIXMAN_OP_OUT, false, false},
    /* 5 source atop      */ {PIXMAN_OP_ATOP, true, false},
    /* 6 destination over */ {PIXMAN_OP_OVER_REVERSE, true, false},
    /* 7 destination in   */ {PIXMAN_OP_IN_REVERSE, false, false},
    /* 8 destination out  */ {PIXMAN_OP_OUT_REVERSE, true, false},
    /* 9 destination atop */ {PIXMAN_OP_ATOP_REVERSE, false, false},
    /* 10 XOR             */ {PIXMAN_OP_XOR, true, false},
    /* 11 plus darker     */ {PIXMAN_OP_ADD, true, true},
    /* 12 highlight       */ {PIXMAN_OP_OVER, true, false},
    /* 13 plus lighter    */ {PIXMAN_OP_ADD, true, false},
    /* 14 multiply        */ {PIXMAN_OP_MULTIPLY, true, false},
    /* 15 screen          */ {PIXMAN_OP_SCREEN, true, false},
    /* 16 overlay         */ {PIXMAN_OP_OVERLAY, true, false},
    /* 17 darken          */ {PIXMAN_OP_DARKEN, true, false},
    /* 18 lighten         */ {PIXMAN_OP_LIGHTEN, true, false},
    /* 19 colour dodge    */ {PIXMAN_OP_COLOR_DODGE, true, false},
    /* 20 colour burn     */ {PIXMAN_OP_COLOR_BURN, true, false},
    /* 21 soft light      */ {PIXMAN_OP_SOFT_LIGHT, true, false},
    /* 22 hard light      */ {PIXMAN_OP_HARD_LIGHT, true, false},
    /* 23 difference      */ {PIXMAN_OP_DIFFERENCE, true, false},
    /* 24 exclusion       */ {PIXMAN_OP_EXCLUSION, true, false},
    /* 25 hue             */ {PIXMAN_OP_HSL_HUE, true, false},
    /* 26 saturation      */ {PIXMAN_OP_HSL_SATURATION, true, false},
    /* 27 colour          */ {PIXMAN_OP_HSL_COLOR, true, false},
    /* 28 luminosity      */ {PIXMAN_OP_HSL_LUMINOSITY, true, false},
};

// Core Graphics' blend modes in their own order, as AppKit numbers.
constexpr NSInteger kBlendModes[] = {
    /* normal */ 2,
    /* multiply */ 14,
    /* screen */ 15,
    /* overlay */ 16,
    /* darken */ 17,
    /* lighten */ 18,
    /* colour dodge */ 19,
    /* colour burn */ 20,
    /* soft light */ 21,
    /* hard light */ 22,
    /* difference */ 23,
    /* exclusion */ 24,
    /* hue */ 25,
    /* saturation */ 26,
    /* colour */ 27,
    /* luminosity */ 28,
    /* clear */ 0,
    /* copy */ 1,
    /* source in */ 3,
    /* source out */ 4,
    /* source atop */ 5,
    /* destination over */ 6,
    /* destination in */ 7,
    /* destination out */ 8,
    /* destination atop */ 9,
    /* XOR */ 10,
    /* plus darker */ 11,
    /* plus lighter */ 13,
};

}  // namespace

const Operation& OperationFor(NSInteger op) {
  if (op < 0 || op >= NSInteger(std::size(kOperations))) return kOperations[kSourceOver];
  return kOperations[op];
}

NSInteger CompositingOperationForBlendMode(CGBlendMode mode) {
  if (mode < 0 || mode >= CGBlendMode(std::size(kBlendModes))) return kSourceOver;
  return kBlendModes[mode];
}

}  // namespace cg
