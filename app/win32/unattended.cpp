// SPDX-License-Identifier: MIT
// quorvel-unattended.exe: the window as quorvel.exe runs it, for benchmarks only (it is not
// shipped). The window closes by itself once the run has finished; the program then prints to
// standard error the milliseconds from its start to the finish, the milliseconds of the run
// itself (from Timer1 starting it to the finish), the longest gap between ticks of a 5 ms timer
// on the UI thread during the run (how long input would have waited), and the process's peak
// working set. Message boxes are printed instead of waiting for a click.

#include "Unit1.h"
#include "win32native.h"
#include "commandline.h"
#include "messages.h"
#include "startup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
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

// Ticks every 5 ms on the UI thread and keeps the longest gap between two ticks.
struct TStallWatch {
    TWindowControl* Window = nullptr;
    TClock::time_point Start;
    TClock::time_point Last;
    long long Longest = 0;
    // Where the longest gap began, in milliseconds from the start of the run.
    long long LongestAt = 0;
    bool Running = false;

    void Tick()
    {
        if (!Running)
            return;
        const TClock::time_point now = TClock::now();
        const long long gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - Last).count();
        if (gap > Longest) {
            Longest = gap;
            LongestAt = std::chrono::duration_cast<std::chrono::milliseconds>(Last - Start).count();
        }
        Last = now;
        Window->PostAfter(5, [this] { Tick(); });
    }
};

} // namespace

int main()
{
    const TClock::time_point start = TClock::now();
    TPrintingPresenter presenter;
    TStallWatch watch;
    TClock::time_point runStart = start;
    RunWindow(SplitCommandLine(GetCommandLineW()), &presenter, [&](TForm1& form) {
        watch.Window = form.Window.get();
        form.SetThreadStarter([&](TPorownujWWatku& thread) {
            runStart = TClock::now();
            watch.Running = true;
            watch.Start = runStart;
            watch.Last = runStart;
            watch.Tick();
            return thread.Start();
        });
        form.OnFinished([&] {
            watch.Running = false;
            PROCESS_MEMORY_COUNTERS memory{};
            GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
            std::fprintf(stderr,
                         "quorvel: finished after %lld ms; run %lld ms; longest stall %lld ms "
                         "(from %lld ms); peak working set %llu KiB\n",
                         MillisecondsSince(start), MillisecondsSince(runStart), watch.Longest,
                         watch.LongestAt,
                         static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
            form.Window->Post([&form] { form.Window->Close(); });
        });
    });
    return 0;
}
