// SPDX-License-Identifier: MIT
// The system interface on Linux and other POSIX systems.

#include "systemio.h"

#include <cstdio>
#include <unistd.h>

std::string ReportName(const std::string& name)
{
    return name;
}

void KeepReportNamesInUtf8() {}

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
