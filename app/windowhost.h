// SPDX-License-Identifier: MIT
#pragma once
// The run's host on Qt: every call on the worker thread becomes a change on the UI thread, in
// the order issued. Progress and counter come once per block, so they are coalesced.

#include "host.h"

#include <chrono>
#include <cstdint>

class TForm1;

class TWindowHost : public THost {
public:
    // At most one progress update per this interval reaches the UI thread.
    static constexpr std::chrono::milliseconds ProgressInterval{15};

    explicit TWindowHost(TForm1& form) : Form(form) {}

    void SetCaption(std::int32_t column, const std::string& text) override;
    void AppendRows(TRowBatch batch) override;
    void SetCounter(std::int32_t diffCount) override;
    void SetProgressMax(std::int64_t max) override;
    void SetProgressPosition(std::int64_t position) override;
    void SetCursor(TCursor cursor) override;
    void ShowMessage(const TMessage& message) override;
    void Repaint() override;
    void Finish() override;

private:
    // Posts the latest progress and counter now, when the interval has passed.
    void PostProgressWhenDue();
    // Posts whatever progress is pending, so that it lands before the next change.
    void FlushProgress();

    TForm1& Form;
    // Worker-side state only: the host is called from the worker thread alone.
    std::chrono::steady_clock::time_point LastPost{};
    std::int64_t PendingPosition = -1;
    std::int32_t PendingCounter = -1;
};
