// SPDX-License-Identifier: MIT
#pragma once
// The program proper (main.cpp), which the system's entry point (posixentry.cpp,
// win32entry.cpp) hands the arguments as UTF-8.

// The exit status for the command line argv.
int ReportMainTold(int argc, char** argv);
