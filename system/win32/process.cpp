// SPDX-License-Identifier: MIT
// The process on Windows.

#include "process.h"

#include <thread>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

void RaiseOpenFileLimit()
{
    // Windows has no such limit to raise (the C runtime allows 2048 descriptors).
}

void UseOneHeap() {}

int UsableCores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

void IgnoreFileSizeSignal()
{
    // Windows has no file-size signal.
}

void CleanUpOnEndingSignals()
{
    // Nothing is caught here that ends the program during a save.
}
