// SPDX-License-Identifier: MIT
#pragma once
// The window as the program runs it, for tests and benchmarks only (not shipped), written once
// over the control layer. The window closes by itself once the run has finished and the
// window shows all of it; the program then prints to standard error
//   quorvel: finished after F ms; run R ms; longest stall S ms (from A ms); timer gap T ms;
//   peak working set K KiB
// F from the program's start, R from Timer1 starting the run, S the longest a call posted to
// the UI thread every 5 ms during the run waited (how long input would have waited; A when it
// was posted), T the longest gap between ticks of a 5 ms timer on the UI thread, K the
// process's peak memory. With QUORVEL_UNWATCHED set neither watch runs, and "not watched"
// stands for both. Message boxes are printed ("quorvel: CAPTION: TEXT REASON") instead of
// waiting for a click.
// QUORVEL_SAVE_ON_FINISH=PATH saves the hexadecimal report through the save dialog before the
// window closes, and prints "quorvel: saved PATH" once the file is there.
// QUORVEL_BREAK_AFTER_MS=T presses Esc (Break) T ms after Timer1, as a queued key like the
// user's, and prints how long Break took to grey and the rows shown then and at the finish.

#include "messages.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TForm1;

// What the unattended entry needs of a system besides the control layer.
struct TUnattendedSystem {
    // Queues Esc to the window as a key of the user's would come.
    std::function<void(TForm1&)> PressEscape;
    // Saves the hexadecimal report to path through the save dialog (Save (Hex), the name given,
    // accepted); true when the file is there afterwards.
    std::function<bool(TForm1&, const std::string& path)> SaveThroughDialog;
    // The process's peak memory in KiB.
    std::function<std::uint64_t()> PeakMemoryKiB;
};

class TUnattended {
public:
    // Takes the program's start as now.
    explicit TUnattended(TUnattendedSystem system);
    ~TUnattended();
    TUnattended(const TUnattended&) = delete;
    TUnattended& operator=(const TUnattended&) = delete;

    // Prints the boxes instead of showing them.
    [[nodiscard]] TMessagePresenter& Presenter();
    // Watches the form's run and closes its window at the finish; before it is shown.
    void Attach(TForm1& form);

private:
    struct TState;
    std::unique_ptr<TState> State;
};
