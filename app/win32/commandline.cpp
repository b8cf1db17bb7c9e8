// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "widename.h"

// Scans the line once, flipping a flag at each double quote; the program's name goes through the
// same scan before being dropped.
std::vector<std::string> SplitCommandLine(const std::wstring& line)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    bool first = true;
    while (true) {
        while (i < line.size() && line[i] <= L' ')
            ++i;
        if (i >= line.size())
            break;
        std::wstring arg;
        bool quoted = false;
        // The input a"b c"d gives ab cd, "" gives an empty argument, and an unclosed quote runs to
        // the end.
        while (i < line.size() && (quoted || line[i] > L' ')) {
            if (line[i] == L'"')
                quoted = !quoted;
            else
                arg.push_back(line[i]);
            ++i;
        }
        // The first is the program's own name.
        if (!first)
            args.push_back(Utf8Name(arg));
        first = false;
    }
    return args;
}
