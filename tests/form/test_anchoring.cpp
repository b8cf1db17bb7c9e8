// SPDX-License-Identifier: MIT
// Anchoring, as both control layers place their controls by it: the designed window's own
// controls, taken at the designed client size and followed to others.

#include "anchoring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The client area the window is designed at.
constexpr int DesignedWidth = 570;
constexpr int DesignedHeight = 388;

struct TAnchorCase {
    const char* What;
    int Sides;
    TBounds At;
    int Width;
    int Height;
    TBounds Expected;
};

bool operator==(const TBounds& a, const TBounds& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

std::string Show(const TBounds& b)
{
    return "{" + std::to_string(b.Left) + ", " + std::to_string(b.Top) + ", " +
           std::to_string(b.Width) + ", " + std::to_string(b.Height) + "}";
}

// Expectations worked out by hand from the designed places (Unit1.cpp, columnview.cpp): OK,
// the counter, the panel and a list, each grown and shrunk; a stretched side is cut at zero.
const TAnchorCase Cases[] = {
    {"OK grows", akRight | akBottom, {495, 354, 65, 22}, 800, 600, {725, 566, 65, 22}},
    {"OK shrinks", akRight | akBottom, {495, 354, 65, 22}, 400, 300, {325, 266, 65, 22}},
    {"counter", akLeft | akBottom, {117, 354, 6, 13}, 800, 600, {117, 566, 6, 13}},
    {"panel", akLeft | akRight | akBottom, {13, 376, 418, 10}, 800, 600, {13, 588, 648, 10}},
    {"narrow panel", akLeft | akRight | akBottom, {13, 376, 418, 10}, 100, 388, {13, 376, 0, 10}},
    {"list", akLeft | akTop | akBottom, {0, 25, 121, 320}, 800, 600, {0, 25, 121, 532}},
    {"low list", akLeft | akTop | akBottom, {0, 25, 121, 320}, 570, 40, {0, 25, 121, 0}},
    {"no anchors", 0, {10, 20, 30, 40}, 800, 600, {10, 20, 30, 40}},
    {"left and top", akLeft | akTop, {10, 20, 30, 40}, 100, 100, {10, 20, 30, 40}},
    // A control anchored to the right alone may leave its parent to the left.
    {"right only", akRight, {495, 354, 65, 22}, 50, 388, {-25, 354, 65, 22}},
    {"all", akLeft | akTop | akRight | akBottom, {5, 5, 560, 378}, 600, 400, {5, 5, 590, 390}},
};

TEST(Anchoring, FollowsTheParentAsEachDesignedControlShould)
{
    for (const TAnchorCase& c : Cases) {
        const TAnchorGaps gaps = TakeGaps(c.Sides, c.At, DesignedWidth, DesignedHeight);
        const TBounds placed = FollowParent(gaps, c.At, c.Width, c.Height);
        EXPECT_TRUE(placed == c.Expected)
            << c.What << ": " << Show(placed) << " instead of " << Show(c.Expected);
        // Back at the designed size every control stands where it was designed, unless a
        // stretched side was cut at zero on the way.
        const TBounds back = FollowParent(gaps, placed, DesignedWidth, DesignedHeight);
        if (placed.Width > 0 && placed.Height > 0) {
            EXPECT_TRUE(back == c.At) << c.What << ", back: " << Show(back);
        }
    }
}

TEST(Anchoring, GapsComeFromTheParentAsItIsWhenTaken)
{
    // A control anchored in a parent other than the window: the progress bar in its panel.
    const TBounds bar{10, 1, 399, 8};
    const TAnchorGaps gaps = TakeGaps(akLeft | akRight | akBottom, bar, 418, 10);
    EXPECT_EQ(gaps.Right, 9);
    EXPECT_EQ(gaps.Bottom, 1);
    EXPECT_TRUE(FollowParent(gaps, bar, 648, 10) == (TBounds{10, 1, 629, 8}));
    // A bounds that changed after the gaps were taken keeps the gaps, not the bounds.
    EXPECT_TRUE(FollowParent(gaps, {20, 1, 100, 8}, 648, 10) == (TBounds{20, 1, 619, 8}));
}

} // namespace
