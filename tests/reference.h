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

// The regions of the reference rows: maximal runs of consecutive differing offsets, as
// "first|last|bytes" in decimal, all of them.
inline std::vector<std::string> ReferenceRegions(const std::vector<std::string>& contents,
                                                 std::int64_t skip = 0, std::int64_t bytes = -1)
{
    std::vector<std::string> regions;
    long long first = -1;
    long long last = -2;
    const auto close = [&] {
        if (first >= 0)
            regions.push_back(std::to_string(first) + "|" + std::to_string(last) + "|" +
                              std::to_string(last - first + 1));
    };
    for (const std::string& row : ReferenceRows(contents, 0, skip, bytes)) {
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
