// SPDX-License-Identifier: MIT
// The console on Windows.

#include "console.h"
#include "widename.h"

#include <algorithm>
#include <cstdio>
#include <io.h>
#include <new>
#include <string>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

std::atomic<bool>* StopFlag = nullptr;

// Standard output's console, as StandardOutputIsConsole found it.
HANDLE OutputConsole = nullptr;

// Runs on a thread of its own. Declining the second Ctrl+C lets the default handler end the
// process at once.
BOOL WINAPI OnConsoleControl(DWORD event)
{
    static std::atomic<bool> seen{false};
    if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || seen.exchange(true))
        return FALSE;
    if (StopFlag != nullptr)
        StopFlag->store(true);
    return TRUE;
}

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

void CatchCtrlC(std::atomic<bool>& stop)
{
    StopFlag = &stop;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

TStatusLine::TStatusLine()
{
    // Only a console can show the line; GetConsoleMode fails for files, pipes and NUL (which
    // _isatty takes for a terminal).
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == INVALID_HANDLE_VALUE || error == nullptr || !GetConsoleMode(error, &mode))
        return;
    // The screen buffer is cleared alike on every console, the oldest included, and under wine,
    // which accepts the escape mode without acting on the escapes. A console that offers no
    // buffer gets the escapes, once it has agreed to act on them.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(error, &info)) {
        Kind = TKind::ScreenBuffer;
    } else if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        Kind = TKind::Escapes;
    } else if (SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        SavedMode = mode;
        ModeChanged = true;
        Kind = TKind::Escapes;
    }
}

TStatusLine::~TStatusLine()
{
    if (ModeChanged)
        SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), SavedMode);
}

void TStatusLine::Clear()
{
    if (Kind == TKind::Escapes) {
        std::fputs("\r\033[K", stderr);
        return;
    }
    if (Kind != TKind::ScreenBuffer)
        return;
    std::fflush(stderr);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(error, &info))
        return;
    const COORD start{0, info.dwCursorPosition.Y};
    DWORD written = 0;
    FillConsoleOutputCharacterW(error, L' ', static_cast<DWORD>(info.dwSize.X), start, &written);
    FillConsoleOutputAttribute(error, info.wAttributes, static_cast<DWORD>(info.dwSize.X), start,
                               &written);
    SetConsoleCursorPosition(error, start);
}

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

bool StandardOutputIsConsole()
{
    OutputConsole = ConsoleOf(STD_OUTPUT_HANDLE);
    return OutputConsole != nullptr;
}

bool WriteOutputConsole(std::string_view text)
{
    return OutputConsole != nullptr && WriteConsoleText(OutputConsole, text);
}

std::string ConsoleError()
{
    return SystemMessage(GetLastError());
}

int StandardOutputDescriptor()
{
    return _fileno(stdout);
}

void ForgetOutputError()
{
    _doserrno = 0;
}

bool ReaderWentAway()
{
    // The C runtime keeps the system's reason for a failed write in _doserrno: a reader that has
    // closed its end of the pipe gives ERROR_NO_DATA (ERROR_BROKEN_PIPE or
    // ERROR_PIPE_NOT_CONNECTED on some systems), which the runtime calls "Invalid argument".
    return _doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE ||
           _doserrno == ERROR_PIPE_NOT_CONNECTED;
}
