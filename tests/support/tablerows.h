// SPDX-License-Identifier: MIT
#pragma once
// A table's file columns named, and its rows in the plain reference's form (tests/reference.h),
// so that a run's table and the reference can be compared line for line.

#include "difftable.h"

#include <string>
#include <vector>

// Names the file columns 1, 2, ... after names, as the window does with its arguments.
inline void CaptionFiles(TCFiles& files, const std::vector<std::string>& names)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        files.SetCaption(static_cast<std::int32_t>(i + 1), names[i]);
}

// The complete rows of a table as "offset|byte|...|eof" lines, in decimal.
inline std::vector<std::string> TableRows(const TCFiles& files)
{
    std::vector<std::string> rows;
    for (std::int64_t r = 0; r < files.CompleteRows(); ++r) {
        std::string row = std::to_string(files.Offset(r));
        for (std::int32_t c = 1; c <= files.Count(); ++c) {
            const std::int16_t value = files.Byte(r, c);
            row += value == TRowBatch::EndOfFile ? "|eof" : "|" + std::to_string(value);
        }
        rows.push_back(row);
    }
    return rows;
}
