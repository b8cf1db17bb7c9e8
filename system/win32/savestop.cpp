// SPDX-License-Identifier: MIT
// Giving up a save on Windows: an event, set when stopped, for an overlapped write to wait on
// beside its own.

#include "savestop.h"

#include <windows.h>

TSaveStop::TSaveStop()
{
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event != nullptr)
        Waitable = reinterpret_cast<std::intptr_t>(event);
}

TSaveStop::~TSaveStop()
{
    if (Waitable != -1)
        CloseHandle(reinterpret_cast<HANDLE>(Waitable));
}

void TSaveStop::Stop()
{
    Flag.store(true);
    if (Waitable != -1)
        SetEvent(reinterpret_cast<HANDLE>(Waitable));
}
