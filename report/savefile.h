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

    // Prepares to replace path (a symlink is followed). A FIFO, a device, or a folder in which
    // no new file can be made is written directly instead. False with Error() set on failure.
    bool Open(const std::string& path);
    // Appends data; false with Error() set when the write failed.
    bool Write(std::string_view data);
    // Flushes the data to disk and puts it in the target's place; false with Error() set, the
    // target then untouched.
    bool Commit();
    // Drops what was written; the target stays as it was.
    void Cancel();

    // The system's reason for the last failure.
    [[nodiscard]] const std::string& Error() const { return ErrorText; }
    // True when the target is written in place (no temporary file).
    [[nodiscard]] bool Direct() const { return TempPath.empty(); }

private:
    // Opens path itself for writing, emptied, as the last way out.
    bool OpenDirect(const std::string& path);

    int Descriptor = -1;
    std::string Target;   // where the data ends up, symlinks resolved
    std::string TempPath; // the temporary file; empty when writing directly
    std::string ErrorText;
};

// True when a and b name the same existing file (same device and inode, also through
// symlinks and hard links).
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

// Writes all of data to an open descriptor, going on after interruptions; false with errno set
// when a write failed.
bool WriteAllTo(int descriptor, std::string_view data);

// A write past the file-size limit fails with an error instead of ending the process.
void IgnoreFileSizeSignal();

// Makes an open descriptor write bytes as they are (a text-mode one on Windows would turn every
// CR LF into CR CR LF).
void UseBinaryMode(int descriptor);

// A temporary file that has no name and is gone whatever ends the program, opened for reading
// and writing in binary; null with folder (where it was to be) and error (an errno value) set.
[[nodiscard]] std::FILE* OpenNamelessFile(std::string& folder, int& error);
