// SPDX-License-Identifier: MIT
#pragma once
// Anchoring, written once for every control layer: a control keeps its distance to its
// parent's right or bottom edge when the parent is resized, and stretches when it is anchored
// to both opposite edges. A layer keeps each control's gaps and asks here where it goes.

#include "controls.h"

// The edges a control is anchored to (TAnchor flags), and the gaps it keeps to its parent's
// right and bottom edges.
struct TAnchorGaps {
    int Sides = 0;
    int Right = 0;
    int Bottom = 0;
};

// The gaps of a control at bounds in a parent whose client area is parentWidth x parentHeight.
[[nodiscard]] TAnchorGaps TakeGaps(int sides, const TBounds& bounds, int parentWidth,
                                   int parentHeight);

// Where a control at bounds, keeping gaps, stands in a parent whose client area has become
// parentWidth x parentHeight; a stretched side never grows below zero.
[[nodiscard]] TBounds FollowParent(const TAnchorGaps& gaps, const TBounds& bounds, int parentWidth,
                                   int parentHeight);
