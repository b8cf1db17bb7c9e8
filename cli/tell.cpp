// SPDX-License-Identifier: MIT
#include "tell.h"

#include "console.h"

#include <cstdio>

void Tell(const std::string& file, const std::string& reason)
{
    std::string line = std::string(Program) + ": " + file;
    if (!reason.empty())
        line += ": " + reason;
    WriteError(line + "\n");
}

void TellNoMemory()
{
    // Formats straight to stderr, because building a std::string as Tell does could throw
    // std::bad_alloc again.
    std::fprintf(stderr, "%s: Not enough memory\n", Program);
}
