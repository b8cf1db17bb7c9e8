// SPDX-License-Identifier: MIT
#pragma once
// The command line's standard streams where systems differ, one file per system
// (posixconsole.cpp, win32console.cpp): text held as UTF-8 reaches a console as the characters
// it stands for, and a reader that goes away early ends the program as a closed pipe does.

#include "report.h"

#include <string_view>

// Writes text held as UTF-8 to standard error. A Windows console takes it as UTF-16, so every
// name shows as it is whatever the console's code page; a file or a pipe gets the UTF-8 bytes,
// so each line is in one encoding.
void WriteError(std::string_view text);

// How many characters a line drawn over itself on standard error may hold without wrapping
// (a wrapped line cannot be drawn over from its start); 0 where no limit is known.
[[nodiscard]] int StatusColumns();

// How writing the report to standard output ended.
enum class TOutputEnd { Written, Failed, ReaderGone };

// Writes the report that produce makes to standard output: on a Windows console as UTF-16 with
// the names as they are, everywhere else as its bytes. ReaderGone when the reader closed the
// pipe before the end; Failed with result saying why.
TOutputEnd WriteStandardOutput(const TReportProducer& produce, TReportResult& result);
