// SPDX-License-Identifier: MIT
#pragma once
// What a comparison run needs from its window. The window implements it on Qt; the command-line
// tool and the tests implement it without a toolkit. Every call is one change, issued in order.

#include "difftable.h"

#include <cstdint>
#include <string>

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
