// SPDX-License-Identifier: MIT
// The entry point on Linux and other POSIX systems, where the arguments arrive as they are.

#include "entry.h"

int main(int argc, char** argv)
{
    return ReportMainTellingNoMemory(argc, argv);
}
