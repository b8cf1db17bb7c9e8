// SPDX-License-Identifier: MIT
#pragma once
// A file saved so that nothing is lost: the data goes to a temporary file beside the target,
// is flushed to disk, and only then replaces the target by a rename. Until Commit() succeeds
// the target stays exactly as it was (one updated in place is put back should Commit() fail). This
// is the policy; the system's steps are behind TFileReplacer (system/replacefile.h).

#include "replacefile.h"
#include "savestop.h"

#include <memory>
#include <string>
#include <string_view>

class TSaveFile {
public:
    // Saves through the system's own replacer.
    TSaveFile();
    // Saves through replacer (a test's).
    explicit TSaveFile(std::unique_ptr<TFileReplacer> replacer);
    // Removes the temporary file when Commit() has not succeeded.
    ~TSaveFile();
    TSaveFile(const TSaveFile&) = delete;
    TSaveFile& operator=(const TSaveFile&) = delete;

    // Prepares to replace path (a symlink is followed). Only what cannot be replaced (a FIFO, a
    // device, an open descriptor named through /dev/fd) is written directly. Where no temporary
    // file can be made beside an existing file the user may write (their file in a folder they
    // may not write), the new data is gathered in the temporary folder and Commit() writes it
    // over the file in place, its old bytes kept aside and put back should that fail.
    // A FIFO that no program reads is waited for unless waitForReader is cleared; then it is
    // refused at once, and a reader that goes away fails the save (EPIPE) instead of ending the
    // program by SIGPIPE. False with Error() set on failure.
    bool Open(const std::string& path, bool waitForReader = true);
    // Lets stop give this save up from another thread, from the next Open() on (null: none):
    // a write waiting on a slow reader then ends, and Write() and Commit() fail with
    // GivenUpText, the target left as Cancel() leaves it.
    void WatchStop(const TSaveStop* stop) { Stop = stop; }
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

    // How many names a temporary file is given in turn before the save gives up.
    static constexpr int NameAttempts = 100;

    // Test hook: makes the temporary file a named one from the start, as on file systems that
    // cannot make a nameless one.
    static void UseNamedTemporaryFiles(bool named);

private:
    // Opens path itself for writing, emptied, as the only way to reach it.
    bool OpenDirect(const std::string& path, bool waitForReader);
    // Makes the temporary file beside the target: a nameless one where it can, else a named one.
    bool MakeTemporary(std::string& reason);
    // Writes the data gathered elsewhere over the target, the old bytes kept until it is done.
    bool CommitUpdate();
    // Sets Error() to reason, drops the save and says false.
    bool Fail(const std::string& reason);

    // Whether the save has been given up; Error() then says so.
    bool GivenUp();

    std::unique_ptr<TFileReplacer> System;
    const TSaveStop* Stop = nullptr;
    bool InPlace = false;
    bool Updating = false; // gathered elsewhere, to be written over the target by Commit()
    bool Nameless = false; // the temporary file has no name until Commit()
    bool Patient = true;   // waits for a FIFO's reader, and SIGPIPE ends the program
    std::string ErrorText;
};
