// SPDX-License-Identifier: MIT
// The console on Linux and other POSIX systems, and the entry point.

#include "console.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<bool>* StopFlag = nullptr;

static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal");

// The handler resets itself (SA_RESETHAND), so a second Ctrl+C ends the program.
extern "C" void OnInterrupt(int)
{
    if (StopFlag != nullptr)
        StopFlag->store(true);
}

} // namespace

void CatchCtrlC(std::atomic<bool>& stop)
{
    StopFlag = &stop;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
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

// A reader that goes away ends the program through SIGPIPE, before any write could report it.
TOutputEnd WriteStandardOutput(const TReportProducer& produce, TReportResult& result)
{
    result = WriteReportTo(STDOUT_FILENO, "standard output", produce);
    return result.Ok ? TOutputEnd::Written : TOutputEnd::Failed;
}

int main(int argc, char** argv)
{
    return ReportMainTold(argc, argv);
}
