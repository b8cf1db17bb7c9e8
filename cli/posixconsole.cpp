// SPDX-License-Identifier: MIT
// The command line's standard streams on Linux and other POSIX systems: bytes as they are. A
// reader that goes away ends the program through SIGPIPE, before any write could report it.

#include "console.h"

#include <cstdio>
#include <unistd.h>

void WriteError(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int StatusColumns()
{
    return 0;
}

TOutputEnd WriteStandardOutput(const TReportProducer& produce, TReportResult& result)
{
    result = WriteReportTo(STDOUT_FILENO, "standard output", produce);
    return result.Ok ? TOutputEnd::Written : TOutputEnd::Failed;
}
