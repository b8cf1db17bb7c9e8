// SPDX-License-Identifier: MIT
#pragma once
// A plain reference for the comparison, byte by byte: every offset below the largest size at
// which some file has ended or differs from the first file, as "offset|byte|byte..." lines in
// decimal ("eof" where a file has ended), up to the difference limit (0: none). Only offsets
// from skip up to skip + bytes are looked at (bytes < 0: to the end).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> ReferenceRows(const std::vector<std::string>& contents,
                                              std::size_t limit = 32735, std::int64_t skip = 0,
                                              std::int64_t bytes = -1)
{
    std::size_t max = 0;
    for (const std::string& c : contents)
        max = std::max(max, c.size());
    std::size_t end = max;
    if (bytes >= 0 && static_cast<std::uint64_t>(skip) + static_cast<std::uint64_t>(bytes) < max)
        end = static_cast<std::size_t>(skip + bytes);
    std::vector<std::string> rows;
    for (std::size_t o = static_cast<std::size_t>(skip);
         o < end && (limit == 0 || rows.size() < limit); ++o) {
        bool differs = false;
        for (const std::string& c : contents)
            differs = differs || o >= c.size() || c[o] != contents[0][o];
        if (!differs)
            continue;
        std::string row = std::to_string(o);
        for (const std::string& c : contents)
            row += o >= c.size() ? "|eof" : "|" + std::to_string(static_cast<unsigned char>(c[o]));
        rows.push_back(row);
    }
    return rows;
}

// A stretch of offsets left out of the comparison: Length offsets from Start.
struct TReferenceMask {
    std::int64_t Start = 0;
    std::int64_t Length = 0;
};

// The plain reference with a start for each file and masks: file k's byte at starts[k] + i is
// compared with the first file's at starts[0] + i and shown at the first file's offset
// starts[0] + i; file k has ended there when starts[k] + i is not below its size. i counts up
// while some file still holds a byte there, and stays below bytes (bytes < 0: no bound). An
// offset inside a mask is not compared. Rows as ReferenceRows gives them, all of them; masked
// gets the number of offsets of that range that the masks hold.
inline std::vector<std::string> ReferenceOffsetRows(const std::vector<std::string>& contents,
                                                    const std::vector<std::int64_t>& starts,
                                                    const std::vector<TReferenceMask>& masks,
                                                    std::int64_t bytes = -1,
                                                    std::int64_t* masked = nullptr)
{
    std::int64_t last = 0; // i below this: some file holds a byte
    for (std::size_t k = 0; k < contents.size(); ++k)
        last = std::max(last, static_cast<std::int64_t>(contents[k].size()) - starts[k]);
    if (bytes >= 0)
        last = std::min(last, bytes);
    std::vector<std::string> rows;
    std::int64_t maskedCount = 0;
    for (std::int64_t i = 0; i < last; ++i) {
        const std::int64_t offset = starts[0] + i;
        bool inMask = false;
        for (const TReferenceMask& m : masks)
            inMask = inMask || (offset >= m.Start && offset - m.Start < m.Length);
        if (inMask) {
            ++maskedCount;
            continue;
        }
        std::vector<int> values;
        for (std::size_t k = 0; k < contents.size(); ++k) {
            const std::int64_t at = starts[k] + i;
            values.push_back(at < static_cast<std::int64_t>(contents[k].size())
                                 ? static_cast<unsigned char>(contents[k][at])
                                 : -1);
        }
        bool differs = false;
        for (const int v : values)
            differs = differs || v < 0 || v != values[0];
        if (!differs)
            continue;
        std::string row = std::to_string(offset);
        for (const int v : values)
            row += v < 0 ? "|eof" : "|" + std::to_string(v);
        rows.push_back(row);
    }
    if (masked != nullptr)
        *masked = maskedCount;
    return rows;
}

// The regions of reference rows ("offset|..."): maximal runs of consecutive offsets, as
// "first|last|bytes".
inline std::vector<std::string> ReferenceRegionsOf(const std::vector<std::string>& rows)
{
    std::vector<std::string> regions;
    long long first = -1;
    long long last = -2;
    const auto close = [&] {
        if (first >= 0)
            regions.push_back(std::to_string(first) + "|" + std::to_string(last) + "|" +
                              std::to_string(last - first + 1));
    };
    for (const std::string& row : rows) {
        const long long offset = std::stoll(row.substr(0, row.find('|')));
        if (offset != last + 1) {
            close();
            first = offset;
        }
        last = offset;
    }
    close();
    return regions;
}

// The regions of the reference rows: maximal runs of consecutive differing offsets, as
// "first|last|bytes" in decimal, all of them.
inline std::vector<std::string> ReferenceRegions(const std::vector<std::string>& contents,
                                                 std::int64_t skip = 0, std::int64_t bytes = -1)
{
    return ReferenceRegionsOf(ReferenceRows(contents, 0, skip, bytes));
}
