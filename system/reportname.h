// SPDX-License-Identifier: MIT
#pragma once
// How a file name is shown in a report, which differs between systems.

#include <string>
#include <vector>

// The bytes a report shows for its file names, in the order given: one encoding for them all.
// On Linux the names as they stand. On Windows, where names travel through the program as
// UTF-8, every name in the ANSI code page when every character of every name has a place
// there, and otherwise every name in UTF-8 (one given in ANSI, the window's argv, turned into
// it).
[[nodiscard]] std::vector<std::string> ReportNames(std::vector<std::string> names);

// From now on ReportNames leaves every name in UTF-8 (Windows; nothing to do elsewhere): for a
// report shown on a console, which takes UTF-16 and so can show every name.
void KeepReportNamesInUtf8();
