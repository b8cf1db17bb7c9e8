// SPDX-License-Identifier: MIT
// send-ctrl-c PID: presses Ctrl+C in the console of process PID, as a user would at its keyboard.
// A console sends Ctrl+C only to the processes attached to it, so this helper attaches to that
// console on its own, leaving the test that starts it where it was. Exit 0 when sent, 1 when
// the console cannot be reached, 3 when Ctrl+C cannot be sent.

#include <cstdlib>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const DWORD pid = std::strtoul(argv[1], nullptr, 10);
    FreeConsole();
    // A process just started may not have its console yet (wine sets it up a moment later).
    bool attached = false;
    for (int tries = 0; tries < 100 && !attached; ++tries) {
        attached = AttachConsole(pid) != 0;
        if (!attached)
            Sleep(50);
    }
    if (!attached)
        return 1;
    // Not for this helper itself.
    SetConsoleCtrlHandler(nullptr, TRUE);
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 3;
}
