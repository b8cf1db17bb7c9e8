// SPDX-License-Identifier: MIT
// File names in reports on Linux and other POSIX systems.

#include "reportname.h"

std::string ReportName(const std::string& name)
{
    return name;
}

void KeepReportNamesInUtf8() {}
