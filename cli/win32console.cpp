// SPDX-License-Identifier: MIT
// The console on Windows, and the entry point.

#include "console.h"
#include "widename.h"

#include <cstdio>
#include <string>
#include <vector>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

std::atomic<bool>* StopFlag = nullptr;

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

// Windows hands main() its arguments in the ANSI code page, which cannot hold every file name;
// the UTF-16 ones can, and go on as UTF-8.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(Utf8Name(argv[i]));
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return ReportMainTold(argc, pointers.data());
}
