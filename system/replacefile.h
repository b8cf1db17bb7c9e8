// SPDX-License-Identifier: MIT
#pragma once
// The system's steps of replacing a file so that nothing is lost: follow the name to what it
// names, make a temporary file beside it, sync it, and rename it over the target; or, for what
// cannot be replaced (a FIFO, a device), write it in place; or, for a file in a folder that takes
// no new file, write it over with its old bytes kept aside. In which order the steps are taken,
// how often a name is tried and what the user is told is the save's policy (report/savefile.h),
// written once over this interface. One object serves one save at a time.

#include <memory>
#include <string>
#include <string_view>

class TSaveStop;

// How one attempt at making a file went.
enum class TAttempt {
    Made,
    // Another file has that name: another name may do.
    NameTaken,
    // The system or the file system cannot make such a file: the other kind may do.
    Unsupported,
    Failed,
};

// Where a save goes, as Resolve found it.
struct TReplaceTarget {
    // The file that ends up with the data, symlinks followed.
    std::string Target;
    bool Exists = false;
    // It can only be written as it stands (a FIFO, a device, an open descriptor's name), under
    // DirectName.
    bool Direct = false;
    std::string DirectName;
};

class TFileReplacer {
public:
    virtual ~TFileReplacer() = default;

    // Follows path to what a save replaces; false with reason when the way there fails.
    virtual bool Resolve(const std::string& path, TReplaceTarget& target, std::string& reason) = 0;
    // True when the user may write the existing target; else false with reason.
    virtual bool MayReplace(std::string& reason) = 0;
    // Gets hold of the target's folder, where the temporary file goes.
    virtual bool OpenFolder(std::string& reason) = 0;
    // A temporary file that has no name until NameNameless (gone whatever ends the program).
    virtual TAttempt MakeNameless(std::string& reason) = 0;
    // A temporary file with a name of its own; attempt counts the names tried before.
    virtual TAttempt MakeNamed(int attempt, std::string& reason) = 0;
    // Gives the nameless temporary file a name, to rename it by.
    virtual TAttempt NameNameless(int attempt, std::string& reason) = 0;
    // Gives the temporary file the owner and permissions the target has, or a new file gets.
    virtual void KeepOwnerAndMode() = 0;
    // From the next OpenInPlace on, a write that waits on a reader (a FIFO, a pipe, a device)
    // also waits on stop, and fails at once when it is stopped; null for none. A replacer that
    // writes only files that never wait may ignore it.
    virtual void WatchStop(const TSaveStop* stop) { (void)stop; }
    // Opens name itself for writing, emptied. With waitForReader cleared a FIFO that no program
    // reads is refused at once.
    virtual bool OpenInPlace(const std::string& name, bool waitForReader, std::string& reason) = 0;
    // Writes all of data. With readerMayLeave, a reader that goes away fails the write instead
    // of ending the program.
    virtual bool Write(std::string_view data, bool readerMayLeave, std::string& reason) = 0;
    // Puts what was written on the disk, where the file is one that can be synced.
    virtual bool Sync(std::string& reason) = 0;
    // Closes the file written.
    virtual bool Close(std::string& reason) = 0;
    // Renames the closed temporary file over the target.
    virtual bool PutInPlace(std::string& reason) = 0;
    // Empties a regular file written in place.
    virtual void EmptyInPlace() = 0;

    // Where no file can be made beside an existing target the user may write, it is updated in
    // place, in these steps. The new data is gathered first in a nameless file of the temporary
    // folder, which Write then writes to.
    virtual bool MakeElsewhere(std::string& reason) = 0;
    // Opens the target and copies its bytes to a nameless file of the temporary folder.
    virtual bool KeepOldBytes(std::string& reason) = 0;
    // Writes the gathered data over the target from its start, cuts it to that length and puts
    // it on the disk.
    virtual bool WriteOver(std::string& reason) = 0;
    // Writes the kept bytes back over the target, cut to their length, and puts them on the disk.
    virtual bool PutBackOldBytes(std::string& reason) = 0;
    // Closes what is open and removes the temporary file, if it has a name.
    virtual void Discard() = 0;
    [[nodiscard]] virtual bool IsOpen() const = 0;
};

// The replacer of this system.
[[nodiscard]] std::unique_ptr<TFileReplacer> SystemFileReplacer();

// Removes the temporary file of a save under way, if it has a name. Safe to call from a
// signal handler, for one that ends the program during a save.
void RemoveUnfinishedSave();
