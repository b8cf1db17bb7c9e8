// SPDX-License-Identifier: MIT
#include "masks.h"

#include <algorithm>
#include <cstdint>

// Builds masks, merges them into a disjoint list and counts how much of a window that list covers.
// MaskedWithin sums mask by mask, so overlapping ones would count twice without MergeMasks first.
TMask MaskOf(std::int64_t start, std::int64_t length)
{
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    const std::int64_t size = std::max<std::int64_t>(length, 0);
    // Comparing before adding avoids overflow: from INT64_MAX - 5 with size 10 ends at INT64_MAX.
    return {from, size > INT64_MAX - from ? INT64_MAX : from + size};
}

std::vector<TMask> MergeMasks(std::vector<TMask> masks)
{
    std::sort(masks.begin(), masks.end(),
              [](const TMask& a, const TMask& b) { return a.Start < b.Start; });
    std::vector<TMask> merged;
    for (const TMask& mask : masks) {
        if (mask.End <= mask.Start)
            continue;
        // After the sort only the last merged mask can reach this one; max keeps 0-10 whole when
        // 2-5 follows.
        if (!merged.empty() && mask.Start <= merged.back().End)
            merged.back().End = std::max(merged.back().End, mask.End);
        else
            merged.push_back(mask);
    }
    return merged;
}

std::int64_t MaskedWithin(const std::vector<TMask>& merged, std::int64_t lo, std::int64_t hi)
{
    std::int64_t masked = 0;
    for (const TMask& mask : merged) {
        const std::int64_t from = std::max(mask.Start, lo);
        const std::int64_t to = std::min(mask.End, hi);
        if (from < to)
            masked += to - from;
    }
    return masked;
}
