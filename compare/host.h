// SPDX-License-Identifier: MIT
#pragma once
// What a comparison run needs from its window. The window implements it on Qt; the command-line
// tool and the tests implement it without a toolkit. Every call is one change, issued in order.

#include "difftable.h"

#include <cstdint>
#include <string>
#include <utility>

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

// A host in front of another that passes everything on: those that look at the run on its way
// override only what they look at.
class TForwardingHost : public THost {
public:
    explicit TForwardingHost(THost& inner) : Inner(inner) {}

    void SetCaption(std::int32_t column, const std::string& text) override
    {
        Inner.SetCaption(column, text);
    }
    void AppendRows(TRowBatch batch) override { Inner.AppendRows(std::move(batch)); }
    void SetCounter(std::int32_t diffCount) override { Inner.SetCounter(diffCount); }
    void SetProgressMax(std::int64_t max) override { Inner.SetProgressMax(max); }
    void SetProgressPosition(std::int64_t position) override
    {
        Inner.SetProgressPosition(position);
    }
    void SetCursor(TCursor cursor) override { Inner.SetCursor(cursor); }
    void ShowMessage(const TMessage& message) override { Inner.ShowMessage(message); }
    void Repaint() override { Inner.Repaint(); }
    void Finish() override { Inner.Finish(); }

protected:
    THost& Inner;
};
