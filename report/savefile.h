// SPDX-License-Identifier: MIT
#pragma once
// A file saved so that nothing is lost: the data goes to a temporary file beside the target,
// is flushed to disk, and only then replaces the target by a rename. Until Commit() succeeds
// the target stays exactly as it was. What differs between systems lives in posixsave.cpp and
// win32save.cpp.

#include <cstdio>
#include <string>
#include <string_view>

class TSaveFile {
public:
    TSaveFile() = default;
    // Removes the temporary file when Commit() has not succeeded.
    ~TSaveFile();
    TSaveFile(const TSaveFile&) = delete;
    TSaveFile& operator=(const TSaveFile&) = delete;

    // Prepares to replace path (a symlink is followed). Only what cannot be replaced (a FIFO, a
    // device, an open descriptor named through /dev/fd) is written directly. Where no temporary
    // file can be made beside an existing file, the save is refused and the file left alone.
    // A FIFO that no program reads is waited for unless waitForReader is cleared; then it is
    // refused at once, and a reader that goes away fails the save (EPIPE) instead of ending the
    // program by SIGPIPE. False with Error() set on failure.
    bool Open(const std::string& path, bool waitForReader = true);
    // Appends data; false with Error() set when the write failed.
    bool Write(std::string_view data);
    // Flushes the data to disk and puts it in the target's place; false with Error() set, the
    // target then untouched.
    bool Commit();
    // Drops what was written; the target stays as it was. A file written in place is emptied
    // rather than left cut short.
    void Cancel();

    // The system's reason for the last failure.
    [[nodiscard]] const std::string& Error() const { return ErrorText; }
    // True when the target is written in place (no temporary file).
    [[nodiscard]] bool Direct() const { return InPlace; }

    // Test hook: makes the temporary file a named one from the start, as on file systems that
    // cannot make a nameless one.
    static void UseNamedTemporaryFiles(bool named);

private:
    // Opens path itself for writing, emptied, as the only way to reach it.
    bool OpenDirect(const std::string& path, bool waitForReader);

    int Descriptor = -1;
    bool InPlace = false;
    std::string Target;   // where the data ends up, symlinks resolved
    std::string TempPath; // the temporary file's name, while it has one
    std::string ErrorText;
    // Only the POSIX save uses these; the Windows one leaves them as they are.
    int Folder = -1;       // the target's folder, open
    std::string Name;      // the target's name in Folder
    bool Nameless = false; // the temporary file has no name until Commit()
    bool Patient = true;   // waits for a FIFO's reader, and SIGPIPE ends the program
};

// True when a and b name the same existing file (same device and inode, also through
// symlinks and hard links).
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

// True when the open descriptor is the existing file name (a regular file, by device and inode).
[[nodiscard]] bool IsSameFile(int descriptor, const std::string& name);

// Writes all of data to an open descriptor, going on after interruptions; false with errno set
// when a write failed.
bool WriteAllTo(int descriptor, std::string_view data);

// Removes the temporary file of a save under way, if it has a name. Safe to call from a
// signal handler, for one that ends the program during a save.
void RemoveUnfinishedSave();

// Makes an open descriptor write bytes as they are (a text-mode one on Windows would turn every
// CR LF into CR CR LF).
void UseBinaryMode(int descriptor);

// A temporary file that has no name and is gone whatever ends the program, opened for reading
// and writing in binary; null with folder (where it was to be) and error (an errno value) set.
[[nodiscard]] std::FILE* OpenNamelessFile(std::string& folder, int& error);
