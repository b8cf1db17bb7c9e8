// SPDX-License-Identifier: MIT
// File names in reports on Linux and other POSIX systems.

#include "reportname.h"

std::vector<std::string> ReportNames(std::vector<std::string> names)
{
    return names;
}

void KeepReportNamesInUtf8() {}
