// SPDX-License-Identifier: MIT
#include "unattended.h"

#include "Unit1.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using TSteady = std::chrono::steady_clock;

long long MillisecondsSince(TSteady::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - start).count();
}

// Boxes go to standard error and need no click.
class TPrintingPresenter : public TMessagePresenter {
public:
    void Show(const TMessageBox& box) override
    {
        std::fprintf(stderr, "quorvel: %s: %s%s%s\n", box.Caption.c_str(), box.Text.c_str(),
                     box.Informative.empty() ? "" : " ", box.Informative.c_str());
    }
};

// Ticks every 5 ms on the UI thread and keeps the longest gap between two ticks. Where a timer
// ranks below painting (Windows), this gap also counts paints that a key or a click would not
// wait for.
struct TTimerWatch {
    TWindowControl* Window = nullptr;
    TSteady::time_point Last;
    long long Longest = 0;
    bool Running = false;

    void Tick()
    {
        if (!Running)
            return;
        const TSteady::time_point now = TSteady::now();
        Longest = std::max<long long>(
            Longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - Last).count());
        Last = now;
        Window->PostAfter(5, [this] { Tick(); });
    }
};

// Posts a call to the UI thread every 5 ms from a thread of its own and keeps the longest time
// one waited to be carried out: input ranks with posted calls, so this is how long a key or a
// click would have waited.
class TInputWatch {
public:
    ~TInputWatch() { Stop(); }

    void Start(TWindowControl& window)
    {
        Running.store(true);
        Begun = TSteady::now();
        Prober = std::thread([this, &window] {
            while (Running.load()) {
                const TSteady::time_point sent = TSteady::now();
                window.Post([this, sent] {
                    const long long waited = MillisecondsSince(sent);
                    if (waited > Longest) {
                        Longest = waited;
                        LongestAt =
                            std::chrono::duration_cast<std::chrono::milliseconds>(sent - Begun)
                                .count();
                    }
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }

    // On the UI thread: no call is posted after this returns.
    void Stop()
    {
        Running.store(false);
        if (Prober.joinable())
            Prober.join();
    }

    // On the UI thread: the longest wait, and when it began (milliseconds from the start).
    [[nodiscard]] long long LongestWait() const { return Longest; }
    [[nodiscard]] long long LongestWaitAt() const { return LongestAt; }

private:
    std::atomic<bool> Running{false};
    std::thread Prober;
    TSteady::time_point Begun;
    long long Longest = 0;
    long long LongestAt = 0;
};

// The rows the window shows and the offset of the last one, as "rows (last offset L)".
std::string RowsShown(const TForm1& form)
{
    const std::int64_t rows = form.Files ? form.Files->CompleteRows() : 0;
    const long long last = rows > 0 ? static_cast<long long>(form.Files->Offset(rows - 1)) : -1;
    return std::to_string(rows) + " (last offset " + std::to_string(last) + ")";
}

} // namespace

struct TUnattended::TState {
    TUnattendedSystem System;
    TSteady::time_point Start = TSteady::now();
    TSteady::time_point RunStart = Start;
    TPrintingPresenter Printed;
    TTimerWatch Timer;
    TInputWatch Input;
    // Benchmarks time their runs unwatched, so that the watching costs them nothing: under
    // wine the two watches take a visible part of a run (docs/performance.md).
    bool Watched = std::getenv("QUORVEL_UNWATCHED") == nullptr;
    // When Esc was pressed for Break, and the rows shown when it had greyed (empty: not yet).
    bool Pressed = false;
    TSteady::time_point PressedAt;
    std::string AtBreak;

    void AttachBreak(TForm1& form);
    void Finish(TForm1& form);
};

TUnattended::TUnattended(TUnattendedSystem system) : State(std::make_unique<TState>())
{
    State->System = std::move(system);
}

TUnattended::~TUnattended() = default;

TMessagePresenter& TUnattended::Presenter()
{
    return State->Printed;
}

void TUnattended::Attach(TForm1& form)
{
    TState& s = *State;
    s.Timer.Window = form.Window.get();
    const char* breakAfter = std::getenv("QUORVEL_BREAK_AFTER_MS");
    const int breakMs = breakAfter != nullptr ? std::atoi(breakAfter) : 0;
    if (breakMs > 0)
        s.AttachBreak(form);
    form.SetThreadStarter([&s, &form, breakMs](TPorownujWWatku& thread) {
        s.RunStart = TSteady::now();
        s.Timer.Running = true;
        s.Timer.Last = s.RunStart;
        if (s.Watched) {
            s.Timer.Tick();
            s.Input.Start(*form.Window);
        }
        if (breakMs > 0)
            form.Window->PostAfter(breakMs, [&s, &form] {
                if (!form.Button2->Enabled())
                    return;
                s.Pressed = true;
                s.PressedAt = TSteady::now();
                s.System.PressEscape(form);
            });
        return thread.Start();
    });
    // The finish is delivered after everything of the run: the window then shows all of it.
    form.OnFinished([&s, &form] { s.Finish(form); });
}

void TUnattended::TState::AttachBreak(TForm1& form)
{
    form.OnBreak([this, &form] {
        if (!Pressed || !AtBreak.empty())
            return;
        AtBreak = RowsShown(form);
        std::fprintf(stderr, "quorvel: break greyed after %lld ms; rows shown then %s\n",
                     MillisecondsSince(PressedAt), AtBreak.c_str());
    });
    form.OnFinished([this, &form] {
        if (!AtBreak.empty())
            std::fprintf(stderr, "quorvel: rows shown at the finish %s\n", RowsShown(form).c_str());
    });
}

void TUnattended::TState::Finish(TForm1& form)
{
    // The times first: stopping the input watch waits for its thread's next post.
    const long long finished = MillisecondsSince(Start);
    const long long run = MillisecondsSince(RunStart);
    Timer.Running = false;
    Input.Stop();
    char stall[96] = "longest stall not watched; timer gap not watched";
    if (Watched)
        std::snprintf(stall, sizeof stall,
                      "longest stall %lld ms (from %lld ms); timer gap %lld ms",
                      Input.LongestWait(), Input.LongestWaitAt(), Timer.Longest);
    const auto peak =
        static_cast<unsigned long long>(System.PeakMemoryKiB ? System.PeakMemoryKiB() : 0);
    std::fprintf(stderr,
                 "quorvel: finished after %lld ms; run %lld ms; %s; peak working set %llu KiB\n",
                 finished, run, stall, peak);
    form.Window->Post([this, &form] {
        const char* savePath = std::getenv("QUORVEL_SAVE_ON_FINISH");
        if (savePath != nullptr && *savePath != '\0' && System.SaveThroughDialog &&
            System.SaveThroughDialog(form, savePath))
            std::fprintf(stderr, "quorvel: saved %s\n", savePath);
        form.Window->Close();
    });
}
