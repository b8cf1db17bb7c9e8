// SPDX-License-Identifier: MIT
#include "anchoring.h"

#include <algorithm>

// Each axis is solved separately: TakeGaps records the far-edge distance, and FollowParent
// restores it by moving or stretching the control.
TAnchorGaps TakeGaps(int sides, const TBounds& bounds, int parentWidth, int parentHeight)
{
    return {sides, parentWidth - bounds.Left - bounds.Width,
            parentHeight - bounds.Top - bounds.Height};
}

TBounds FollowParent(const TAnchorGaps& gaps, const TBounds& bounds, int parentWidth,
                     int parentHeight)
{
    TBounds b = bounds;
    if ((gaps.Sides & akRight) != 0) {
        // With Left 13 and Width 418 in a parent 570 wide, the gap is 139, so at 600 the width
        // becomes 448.
        if ((gaps.Sides & akLeft) != 0)
            b.Width = std::max(0, parentWidth - b.Left - gaps.Right);
        else
            b.Left = parentWidth - b.Width - gaps.Right;
    }
    if ((gaps.Sides & akBottom) != 0) {
        if ((gaps.Sides & akTop) != 0)
            b.Height = std::max(0, parentHeight - b.Top - gaps.Bottom);
        else
            b.Top = parentHeight - b.Height - gaps.Bottom;
    }
    return b;
}
