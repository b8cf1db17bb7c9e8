// SPDX-License-Identifier: MIT
#pragma once
// A host that lets the run go on over the whole range for the picture of where the files differ,
// while the host behind it sees exactly what a run with the report's own limit would show: its
// rows up to that limit, and none after it has asked for no more.

#include "diffmap.h"
#include "host.h"

#include <atomic>
#include <cstdint>

class TMapHost : public TForwardingHost {
public:
    // limit: the rows the report takes (0: all). done: set by inner once it wants no more rows
    // (it would otherwise have stopped the run). map may be null where only the whole run is
    // wanted (for the majority's image).
    TMapHost(THost& inner, TDiffMap* map, std::int64_t limit, const std::atomic<bool>& done)
        : TForwardingHost(inner), Map(map), Limit(limit), Done(done)
    {
    }

    void SetCaption(std::int32_t column, const std::string& text) override
    {
        if (column >= 1 && Map != nullptr)
            Map->SetSize(column - 1, SizeInCaption(text));
        Inner.SetCaption(column, text);
    }

    void AppendRows(TRowBatch batch) override
    {
        if (Map != nullptr)
            Map->Add(batch);
        if (!Forwarding)
            return;
        const std::int64_t rows = static_cast<std::int64_t>(batch.Rows());
        // As the run itself does: the limit counts as reached once that many rows were shown.
        if (Limit > 0 && rows >= Limit - Shown) {
            const std::int64_t room = Limit - Shown;
            batch.KeepRows(static_cast<std::size_t>(room));
            Reached = true;
            Forwarding = false;
        }
        Shown += static_cast<std::int64_t>(batch.Rows());
        Inner.AppendRows(std::move(batch));
        if (Done.load())
            Forwarding = false;
    }

    // True when the report's limit of rows was reached, as the run would have stopped there.
    [[nodiscard]] bool LimitReached() const { return Reached; }

private:
    TDiffMap* const Map;
    const std::int64_t Limit;
    const std::atomic<bool>& Done;
    std::int64_t Shown = 0;
    bool Forwarding = true;
    bool Reached = false;
};
