// SPDX-License-Identifier: MIT
#pragma once
// The program proper (run.cpp), which the system's entry point (posixentry.cpp,
// win32entry.cpp) hands the arguments as UTF-8.

// The exit status for the command line argv. Memory that runs out anywhere outside the run
// (which tells it itself) is told in words too, and ends in trouble instead of an abort.
int ReportMainTellingNoMemory(int argc, char** argv);
