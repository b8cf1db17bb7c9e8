// SPDX-License-Identifier: MIT
#pragma once
// The run's host in the window: every call on the worker thread becomes a change on the UI
// thread, in the order issued, paced by TUpdatePacer.

#include "host.h"
#include "updatepacer.h"

class TForm1;

class TWindowHost : public THost, public TUpdatePacer {
public:
    // Delivers the run's changes to the form, paced by the clock.
    explicit TWindowHost(TForm1& form, TClock& clock = SteadyClock());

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
    // Carries update out on the form, in the order rows, progress, counter.
    void ApplyUpdate(TUpdate& update);

    TForm1& Form;
};
