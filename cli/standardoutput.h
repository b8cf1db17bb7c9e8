// SPDX-License-Identifier: MIT
#pragma once
// The report on standard output: on a Windows console as text with the names as they are,
// everywhere else as its bytes; a reader that goes away early ends the program as a closed pipe
// does.

#include "report.h"

// How writing the report to standard output ended.
enum class TOutputEnd { Written, Failed, ReaderGone };

// Writes the report that produce makes to standard output. ReaderGone when the reader closed the
// pipe before the end; Failed with result saying why.
TOutputEnd WriteStandardOutput(const TReportProducer& produce, TReportResult& result);
