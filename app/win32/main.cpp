// SPDX-License-Identifier: MIT
// quorvel.exe: the window on Win32. The file names come from the wide command line, so that
// every name Windows can hold arrives whole.
#include "Unit1.h"
#include "commandline.h"
#include "startup.h"
#include "win32system.h"

#include <exception>
#include <new>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    try {
        RunWindow(WinToolkit(), SplitCommandLine(GetCommandLineW()), nullptr);
    } catch (const std::bad_alloc&) {
        ShowMessageBox(nullptr, AppTitle, "Not enough memory to show the window", TIcon::Error);
    } catch (const std::exception& error) {
        ShowMessageBox(nullptr, AppTitle, error.what(), TIcon::Error);
    }
    return 0;
}
