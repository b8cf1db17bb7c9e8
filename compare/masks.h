// SPDX-License-Identifier: MIT
#pragma once
// Stretches of offsets that a run leaves out: bytes that are meant to differ (timestamps,
// signatures, erased fill) give no row, no region and no mark on the map.

#include <cstdint>
#include <vector>

// The offsets Start up to, not including, End.
struct TMask {
    std::int64_t Start = 0;
    std::int64_t End = 0;
};

// The mask of length offsets from start; an end past the largest offset stops there.
[[nodiscard]] TMask MaskOf(std::int64_t start, std::int64_t length);

// The masks sorted by their start, those that overlap or touch merged into one and empty ones
// left out, so that an offset is looked up with one search.
[[nodiscard]] std::vector<TMask> MergeMasks(std::vector<TMask> masks);

// How many of the offsets lo up to hi lie inside merged masks.
[[nodiscard]] std::int64_t MaskedWithin(const std::vector<TMask>& merged, std::int64_t lo,
                                        std::int64_t hi);
