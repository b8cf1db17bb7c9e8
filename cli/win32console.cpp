// SPDX-License-Identifier: MIT
// The command line's standard streams on Windows. A console is written with WriteConsoleW,
// which shows every character whatever the console's code page; files and pipes get bytes.

#include "console.h"

#include "systemio.h"
#include "widename.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <new>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// The handle when it is a console, else nullptr. GetConsoleMode fails for files, pipes and
// NUL, which _isatty takes for a terminal.
HANDLE ConsoleOf(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

// Writes UTF-8 text to a console as UTF-16; false when the console refused it.
bool WriteConsoleText(HANDLE console, std::string_view text)
{
    const std::wstring wide = WideName(std::string(text));
    std::size_t done = 0;
    while (done < wide.size()) {
        // Consoles take a limited amount at once; 8192 characters is safe on all of them.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + done, want, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

void WriteError(std::string_view text)
{
    if (const HANDLE console = ConsoleOf(STD_ERROR_HANDLE)) {
        std::fflush(stderr);
        if (WriteConsoleText(console, text))
            return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int StatusColumns()
{
    const HANDLE console = ConsoleOf(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console == nullptr || !GetConsoleScreenBufferInfo(console, &info) || info.dwSize.X < 2)
        return 0;
    // A line that fills the last column moves the cursor on to the next row.
    return info.dwSize.X - 1;
}

TOutputEnd WriteStandardOutput(const TReportProducer& produce, TReportResult& result)
{
    if (const HANDLE console = ConsoleOf(STD_OUTPUT_HANDLE)) {
        // The console shows every name as it is, so none is put into the ANSI code page.
        KeepReportNamesInUtf8();
        std::fflush(stdout);
        bool ok = false;
        try {
            ok = produce([&](std::string_view data) { return WriteConsoleText(console, data); });
        } catch (const std::bad_alloc&) {
            result = {false, "Cannot write standard output: Not enough memory",
                      "standard output", "Not enough memory"};
            return TOutputEnd::Failed;
        }
        if (ok)
            return TOutputEnd::Written;
        const std::string reason = SystemMessage(GetLastError());
        result = {false, "Cannot write standard output: " + reason, "standard output", reason};
        return TOutputEnd::Failed;
    }
    // The C runtime keeps the system's reason for a failed write in _doserrno: a reader that has
    // closed its end of the pipe gives ERROR_NO_DATA (ERROR_BROKEN_PIPE or
    // ERROR_PIPE_NOT_CONNECTED on some systems), which the runtime calls "Invalid argument".
    _doserrno = 0;
    result = WriteReportTo(_fileno(stdout), "standard output", produce);
    if (result.Ok)
        return TOutputEnd::Written;
    if (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE ||
        _doserrno == ERROR_PIPE_NOT_CONNECTED)
        return TOutputEnd::ReaderGone;
    return TOutputEnd::Failed;
}
