// SPDX-License-Identifier: MIT
// The entry point on Windows. Windows hands main() its arguments in the ANSI code page, which
// cannot hold every file name; the UTF-16 ones can, and go on as UTF-8.

#include "entry.h"
#include "widename.h"

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(Utf8Name(argv[i]));
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return ReportMainTellingNoMemory(argc, pointers.data());
}
