// SPDX-License-Identifier: MIT
#pragma once
// What the command line needs of the system's console. Text held as UTF-8 reaches a console as
// the characters it stands for.

#include <atomic>
#include <string>
#include <string_view>

// The first Ctrl+C sets stop (from a signal handler or a thread of the system's); a second one
// ends the program at once, after removing the temporary file of a save under way.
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

// True when standard output is a console that takes text as characters, not bytes (Windows);
// it then shows every name as it is.
[[nodiscard]] bool StandardOutputIsConsole();

// Writes text held as UTF-8 to that console; false when the console refused it, the reason
// then in ConsoleError().
bool WriteOutputConsole(std::string_view text);
[[nodiscard]] std::string ConsoleError();

// Standard output as a descriptor, to write bytes to.
[[nodiscard]] int StandardOutputDescriptor();

// Forgets the reason of an earlier failed write to standard output, so that ReaderWentAway
// tells of the writes after it.
void ForgetOutputError();

// True when a write to standard output failed because its reader had closed the pipe. On
// Linux that never comes to be asked: the closed pipe ends the program first.
[[nodiscard]] bool ReaderWentAway();
