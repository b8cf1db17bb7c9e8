// SPDX-License-Identifier: MIT
#pragma once
// What the command-line front needs that differs between systems, behind one interface with one
// file per system: posixio.cpp and win32io.cpp.

#include <string>

// The bytes a report shows for a file name. On Linux the name as it stands. On Windows, where
// names travel through the program as UTF-8, the name in the ANSI code page when every character
// has a place there, and otherwise its UTF-8 bytes unchanged.
[[nodiscard]] std::string ReportName(const std::string& name);

// From now on ReportName leaves every name in UTF-8 (Windows; nothing to do elsewhere): for a
// report shown on a console, which takes UTF-16 and so can show every name.
void KeepReportNamesInUtf8();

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
