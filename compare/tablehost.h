// SPDX-License-Identifier: MIT
#pragma once
// A host without a window: captions and rows go straight into a table on the calling thread.
// The command-line tool and the tests build on it.

#include "difftable.h"
#include "host.h"

class TTableHost : public THost {
public:
    explicit TTableHost(TCFiles& files) : Files(files) {}

    void SetCaption(std::int32_t column, const std::string& text) override
    {
        Files.SetCaption(column, text);
    }

    void AppendRows(TRowBatch batch) override { Files.AppendRows(batch); }

    void SetCounter(std::int32_t) override {}
    void SetProgressMax(std::int64_t) override {}
    void SetProgressPosition(std::int64_t) override {}
    void SetCursor(TCursor) override {}
    void ShowMessage(const TMessage&) override {}
    void Repaint() override {}
    void Finish() override {}

protected:
    TCFiles& Files;
};
