// SPDX-License-Identifier: MIT
#pragma once
// What a comparison run needs from its window. The window implements it on Qt; the command-line
// tool and the tests implement it without a toolkit. Every call is one change, issued in order.

#include "difftable.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TCursor { Default, AppStart, HourGlass };

enum class TIcon { Error, Warning };

// A modal message: the text and caption the user sees, and, for a file that failed, which file
// and why (the window shows the reason beneath the text; the command line prints it).
struct TMessage {
    std::string Text;
    std::string Caption;
    TIcon Icon = TIcon::Error;
    std::string File;
    std::string Reason;
};

// The difference rows found in one block, as values: per row its offset and, for every file,
// its byte there (0..255) or EndOfFile. Compact, so that rows of hundreds of files cost little
// on their way to the window; their texts are made where they go into the table.
struct TRowBatch {
    static constexpr std::int16_t EndOfFile = -1;

    std::int32_t Files = 0; // N, the file columns
    std::vector<std::uint64_t> Offsets;
    std::vector<std::int16_t> Bytes; // Files values per row, row after row

    [[nodiscard]] std::size_t Rows() const { return Offsets.size(); }

    // Appends the texts of every row to column column (0 the offsets, 1..N the files).
    void AppendColumnTo(TCFiles& table, std::int32_t column) const;
    // Appends every row to every column of table.
    void AppendTo(TCFiles& table) const;
};

class THost {
public:
    virtual ~THost() = default;

    virtual void SetCaption(std::int32_t column, const std::string& text) = 0;
    // Appends every row of the batch to the table, offset column first.
    virtual void AppendRows(TRowBatch batch) = 0;
    virtual void SetCounter(std::int32_t diffCount) = 0;
    virtual void SetProgressMax(std::int64_t max) = 0;
    virtual void SetProgressPosition(std::int64_t position) = 0;
    virtual void SetCursor(TCursor cursor) = 0;
    // Shows a modal message and returns once the user has dismissed it.
    virtual void ShowMessage(const TMessage& message) = 0;
    // Paints the window at once, so that the sizes show before the comparison begins.
    virtual void Repaint() = 0;
    // The finished state: progress hidden, OK enabled, Break pressed.
    virtual void Finish() = 0;
};
