// SPDX-License-Identifier: MIT
#pragma once
// The command line as Windows hands it over: one string, split here into arguments.

#include <string>
#include <vector>

// The arguments after the program's name, in UTF-8: split at blanks and control characters;
// a stretch in double quotes keeps its blanks and loses its quotes (anywhere in an argument).
[[nodiscard]] std::vector<std::string> SplitCommandLine(const std::wstring& line);
