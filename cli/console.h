// SPDX-License-Identifier: MIT
#pragma once
// What the command line needs of the system's console, behind one interface with one file per
// system: posixconsole.cpp and win32console.cpp. Each also holds the system's entry point, which
// hands the arguments, as UTF-8, to ReportMainTold.

#include <atomic>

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
