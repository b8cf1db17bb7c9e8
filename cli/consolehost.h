// SPDX-License-Identifier: MIT
#pragma once
// The host of quorvel-report's run: it takes the captions into the table and the rows into the
// listing, on the run's thread, and tells the user on standard error (messages, and a progress
// line on a console).

#include "console.h"
#include "listings.h"
#include "tablehost.h"

#include <atomic>
#include <chrono>
#include <cstdint>

class TConsoleHost : public TTableHost {
public:
    // stop is set when the listing can take no more, enough when it is past its limit.
    TConsoleHost(TCFiles& files, TListing& stream, std::atomic<bool>& stop,
                 std::atomic<bool>& enough, bool quiet);

    void AppendRows(TRowBatch batch) override;
    void SetProgressMax(std::int64_t max) override { ProgressMax = max; }
    void SetProgressPosition(std::int64_t position) override;
    void ShowMessage(const TMessage& message) override;
    void Finish() override { ClearProgress(); }

    // What the run counts, for count of them.
    [[nodiscard]] const char* Unit(std::int64_t count) const { return Stream.Unit(count); }

private:
    void ClearProgress();

    TListing& Stream;
    std::atomic<bool>& Stop;
    std::atomic<bool>& Enough;
    const bool Quiet;
    TStatusLine Line;
    const bool ShowProgress;
    const std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point LastDrawn{};
    std::int64_t ProgressMax = 0;
    bool Drawn = false;
};
