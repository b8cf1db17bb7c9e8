// SPDX-License-Identifier: MIT
#pragma once
// A plain reference for the comparison, byte by byte: every offset below the largest size at
// which some file has ended or differs from the first file, as "offset|byte|byte..." lines in
// decimal ("eof" where a file has ended), up to the difference limit.

#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> ReferenceRows(const std::vector<std::string>& contents,
                                              std::size_t limit = 32735)
{
    std::size_t max = 0;
    for (const std::string& c : contents)
        max = std::max(max, c.size());
    std::vector<std::string> rows;
    for (std::size_t o = 0; o < max && rows.size() < limit; ++o) {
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
