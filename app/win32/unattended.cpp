// SPDX-License-Identifier: MIT
// quorvel-unattended.exe: the window as quorvel.exe runs it, for benchmarks only (it is not
// shipped). The window closes by itself once the run has finished and every list shows its
// rows (lists take new counts in slices of the UI thread's time); the program then prints to
// standard error the milliseconds from its start to the finish, the milliseconds of the run
// itself (from Timer1 starting it to the finish), the longest a call posted to the UI thread
// every 5 ms during the run waited (how long input would have waited), the longest gap between
// ticks of a 5 ms timer on the UI thread, and the process's peak working set. With
// QUORVEL_UNWATCHED set neither watch runs, and "not watched" stands for both. Message boxes
// are printed instead of waiting for a click.

#include "Unit1.h"
#include "win32native.h"
#include "win32window.h"
#include "commandline.h"
#include "messages.h"
#include "startup.h"
#include "win32system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
// After windows.h, which it needs.
#include <psapi.h>

namespace {

using TClock = std::chrono::steady_clock;

class TPrintingPresenter : public TMessagePresenter {
public:
    void Show(const TMessageBox& box) override
    {
        std::fprintf(stderr, "quorvel: %s: %s%s%s\n", box.Caption.c_str(), box.Text.c_str(),
                     box.Informative.empty() ? "" : " ", box.Informative.c_str());
    }
};

long long MillisecondsSince(TClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// Ticks every 5 ms on the UI thread and keeps the longest gap between two ticks. A timer ranks
// below painting in a Windows message queue, so this gap also counts paints that a key or a
// click would not wait for.
struct TTimerWatch {
    TWindowControl* Window = nullptr;
    TClock::time_point Last;
    long long Longest = 0;
    bool Running = false;

    void Tick()
    {
        if (!Running)
            return;
        const TClock::time_point now = TClock::now();
        Longest = std::max<long long>(
            Longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - Last).count());
        Last = now;
        Window->PostAfter(5, [this] { Tick(); });
    }
};

// Posts a call to the UI thread every 5 ms from a thread of its own and keeps the longest time
// one waited to be carried out: input ranks right after posted calls, so this is how long a
// key or a click would have waited.
class TInputWatch {
public:
    ~TInputWatch() { Stop(); }

    void Start(TWindowControl& window)
    {
        Running.store(true);
        Begun = TClock::now();
        Prober = std::thread([this, &window] {
            while (Running.load()) {
                const TClock::time_point sent = TClock::now();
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
    TClock::time_point Begun;
    long long Longest = 0;
    long long LongestAt = 0;
};

} // namespace

int main()
{
    const TClock::time_point start = TClock::now();
    TPrintingPresenter presenter;
    TTimerWatch timer;
    TInputWatch input;
    TClock::time_point runStart = start;
    std::function<void()> settled;
    // Benchmarks time their runs unwatched, so that the watching costs them nothing: under wine
    // the two watches took about 40 ms of a run over two large files.
    const bool watched = _wgetenv(L"QUORVEL_UNWATCHED") == nullptr;
    RunWindow(WinToolkit(), SplitCommandLine(GetCommandLineW()), &presenter, [&](TForm1& form) {
        timer.Window = form.Window.get();
        form.SetThreadStarter([&](TPorownujWWatku& thread) {
            runStart = TClock::now();
            timer.Running = true;
            timer.Last = runStart;
            if (watched) {
                timer.Tick();
                input.Start(*form.Window);
            }
            return thread.Start();
        });
        // The finish counts once every list shows its rows: lists take new counts in slices
        // of the UI thread's time, and may still be doing so when the run has finished.
        auto* window = dynamic_cast<TWinWindow*>(form.Window.get());
        settled = [&, window] {
            if (window != nullptr && window->Behind()) {
                window->PostAfter(1, settled);
                return;
            }
            timer.Running = false;
            input.Stop();
            PROCESS_MEMORY_COUNTERS memory{};
            GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
            char stall[96] = "longest stall not watched; timer gap not watched";
            if (watched)
                std::snprintf(stall, sizeof stall,
                              "longest stall %lld ms (from %lld ms); timer gap %lld ms",
                              input.LongestWait(), input.LongestWaitAt(), timer.Longest);
            std::fprintf(stderr,
                         "quorvel: finished after %lld ms; run %lld ms; %s; peak working set %llu "
                         "KiB\n",
                         MillisecondsSince(start), MillisecondsSince(runStart), stall,
                         static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
            form.Window->Post([&form] { form.Window->Close(); });
        };
        form.OnFinished([&] { settled(); });
    });
    return 0;
}
