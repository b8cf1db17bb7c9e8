// SPDX-License-Identifier: MIT
// quorvel-unattended.exe: the window as quorvel.exe runs it, for benchmarks only (it is not
// shipped); what it does and prints is the unattended entry's (app/unattended.h). Here is
// only how Win32 presses a key, answers the save dialog and tells the peak memory.

#include "Unit1.h"
#include "commandline.h"
#include "startup.h"
#include "unattended.h"
#include "widename.h"
#include "win32system.h"
#include "win32window.h"

// After windows.h, which it needs.
#include <psapi.h>

namespace {

void PressEscape(TForm1& form)
{
    // The message loop hands the window's keys to the form, as it does the user's.
    if (auto* window = dynamic_cast<TWinWindow*>(form.Window.get()))
        PostMessageW(window->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
}

bool SaveThroughDialog(TForm1& form, const std::string& path)
{
    const std::wstring name = WideName(path);
    TWinSaveDialog::SetAnswer([path](const std::string&) { return path; });
    DeleteFileW(name.c_str());
    form.SpeedButton1->Click();
    TWinSaveDialog::SetAnswer({});
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::uint64_t PeakMemoryKiB()
{
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    return memory.PeakWorkingSetSize / 1024;
}

} // namespace

int main()
{
    TUnattended unattended({PressEscape, SaveThroughDialog, PeakMemoryKiB});
    RunWindow(WinToolkit(), SplitCommandLine(GetCommandLineW()), &unattended.Presenter(),
              [&unattended](TForm1& form) { unattended.Attach(form); });
    return 0;
}
