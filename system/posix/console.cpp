// SPDX-License-Identifier: MIT
// The console on Linux and other POSIX systems.

#include "console.h"
#include "replacefile.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<bool>* StopFlag = nullptr;

static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal");

// The first Ctrl+C asks the run to stop. The second ends the program as the system would, after
// removing the temporary file of a save under way.
extern "C" void OnInterrupt(int)
{
    static volatile std::sig_atomic_t seen = 0;
    if (seen != 0) {
        RemoveUnfinishedSave();
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        return;
    }
    seen = 1;
    if (StopFlag != nullptr)
        StopFlag->store(true);
}

} // namespace

void CatchCtrlC(std::atomic<bool>& stop)
{
    StopFlag = &stop;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

TStatusLine::TStatusLine()
{
    if (isatty(2) == 1)
        Kind = TKind::Escapes;
}

TStatusLine::~TStatusLine() = default;

void TStatusLine::Clear()
{
    if (Kind == TKind::Escapes)
        std::fputs("\r\033[K", stderr);
}

void WriteError(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int StatusColumns()
{
    return 0;
}

bool StandardOutputIsConsole()
{
    // A terminal takes the report's bytes as they are.
    return false;
}

bool WriteOutputConsole(std::string_view)
{
    return false;
}

std::string ConsoleError()
{
    return {};
}

int StandardOutputDescriptor()
{
    return STDOUT_FILENO;
}

void ForgetOutputError() {}

bool ReaderWentAway()
{
    // A reader that goes away ends the program through SIGPIPE, before any write could tell.
    return false;
}
