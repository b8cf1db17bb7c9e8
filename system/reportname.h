// SPDX-License-Identifier: MIT
#pragma once
// How a file name is shown in a report, which differs between systems.

#include <string>

// The bytes a report shows for a file name. On Linux the name as it stands. On Windows, where
// names travel through the program as UTF-8, the name in the ANSI code page when every character
// has a place there, and otherwise its UTF-8 bytes unchanged.
[[nodiscard]] std::string ReportName(const std::string& name);

// From now on ReportName leaves every name in UTF-8 (Windows; nothing to do elsewhere): for a
// report shown on a console, which takes UTF-16 and so can show every name.
void KeepReportNamesInUtf8();
