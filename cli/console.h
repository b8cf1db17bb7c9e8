// SPDX-License-Identifier: MIT
#pragma once
// What the command line needs of the system's console, behind one interface with one file per
// system: posixconsole.cpp and win32console.cpp. Each also holds the system's entry point, which
// hands the arguments, as UTF-8, to ReportMainTold. Text held as UTF-8 reaches a console as the
// characters it stands for, and a reader that goes away early ends the program as a closed pipe
// does.

#include "report.h"

#include <atomic>
#include <string_view>

// The program proper (main.cpp): the exit status for the command line argv.
int ReportMainTold(int argc, char** argv);

// The first Ctrl+C sets stop (from a signal handler or a thread of the system's); a second one
// ends the program at once.
void CatchCtrlC(std::atomic<bool>& stop);

// Standard error as one terminal line that can be drawn over: the progress display. Usable()
// is false where a line cannot be cleared (a file, a pipe, a console that takes no escapes and
// has no screen buffer); nothing is to be drawn then.
class TStatusLine {
public:
    TStatusLine();
    // Leaves the terminal's settings as they were found.
    ~TStatusLine();
    TStatusLine(const TStatusLine&) = delete;
    TStatusLine& operator=(const TStatusLine&) = delete;

    [[nodiscard]] bool Usable() const { return Kind != TKind::None; }
    // Erases the line the cursor is on and puts the cursor at its start.
    void Clear();

private:
    enum class TKind { None, Escapes, ScreenBuffer };
    TKind Kind = TKind::None;
    // The console mode to put back (Windows), and whether it was changed.
    unsigned long SavedMode = 0;
    bool ModeChanged = false;
};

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
