// SPDX-License-Identifier: MIT
#pragma once
// The program's start: the limits, the application, the checks for memory, and the window with
// its run. The shipped entry (main.cpp) and the unattended one for tests and benchmarks
// (unattended.cpp) both start here.

#include <functional>

class TForm1;
class TMessagePresenter;

struct TEntryHooks {
    // Shows the message boxes in place of the toolkit's; null for the toolkit's own.
    TMessagePresenter* Presenter = nullptr;
    // Called with the window once it stands, before its run.
    std::function<void(TForm1&)> Attach;
};

// Runs quorvel on argv; the exit status.
int QuorvelMain(int argc, char** argv, const TEntryHooks& hooks = {});
