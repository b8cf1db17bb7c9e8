// SPDX-License-Identifier: MIT
// The safe save's policy, the same on every system.

#include "savefile.h"

#include <atomic>

namespace {

std::atomic<bool> NamedOnly{false};

// Tries make with one attempt number after another until a name is not taken.
template <class Make>
TAttempt TryNames(std::string& reason, Make make)
{
    TAttempt attempt = TAttempt::NameTaken;
    for (int tried = 0; tried < TSaveFile::NameAttempts && attempt == TAttempt::NameTaken; ++tried)
        attempt = make(tried, reason);
    return attempt;
}

} // namespace

TSaveFile::TSaveFile() : TSaveFile(SystemFileReplacer()) {}

TSaveFile::TSaveFile(std::unique_ptr<TFileReplacer> replacer) : System(std::move(replacer)) {}

TSaveFile::~TSaveFile()
{
    Cancel();
}

void TSaveFile::UseNamedTemporaryFiles(bool named)
{
    NamedOnly.store(named);
}

bool TSaveFile::Open(const std::string& path, bool waitForReader)
{
    Cancel();
    ErrorText.clear();
    System->WatchStop(Stop);
    TReplaceTarget target;
    std::string reason;
    if (!System->Resolve(path, target, reason))
        return Fail(reason);
    // An open descriptor, a FIFO or a device can only be written as it stands.
    if (target.Direct)
        return OpenDirect(target.DirectName, waitForReader);
    // A file the user may not write is not replaced behind their back.
    if (target.Exists && !System->MayReplace(reason))
        return Fail(reason);
    if (!System->OpenFolder(reason))
        return Fail(reason);
    if (!MakeTemporary(reason)) {
        if (!target.Exists)
            return Fail(reason);
        // A file the user may write in a folder they may not is updated in place, never emptied
        // first: the new data waits in the temporary folder until it is complete.
        std::string elsewhere;
        if (!System->MakeElsewhere(elsewhere))
            return Fail("No new file can be made in its folder (" + reason +
                        ") nor in the temporary folder (" + elsewhere + ")");
        Updating = true;
        return true;
    }
    System->KeepOwnerAndMode();
    return true;
}

bool TSaveFile::MakeTemporary(std::string& reason)
{
    Nameless = !NamedOnly.load();
    if (Nameless) {
        const TAttempt made = System->MakeNameless(reason);
        if (made == TAttempt::Made)
            return true;
        if (made != TAttempt::Unsupported)
            return false;
        Nameless = false;
    }
    return TryNames(reason, [this](int tried, std::string& why) {
               return System->MakeNamed(tried, why);
           }) == TAttempt::Made;
}

bool TSaveFile::OpenDirect(const std::string& path, bool waitForReader)
{
    Nameless = false;
    std::string reason;
    if (!System->OpenInPlace(path, waitForReader, reason)) {
        ErrorText = reason;
        return false;
    }
    InPlace = true;
    Patient = waitForReader;
    return true;
}

bool TSaveFile::Write(std::string_view data)
{
    if (!System->IsOpen() || GivenUp())
        return false;
    std::string reason;
    if (System->Write(data, InPlace && !Patient, reason))
        return true;
    ErrorText = reason;
    GivenUp();
    return false;
}

bool TSaveFile::GivenUp()
{
    if (Stop == nullptr || !Stop->Stopped())
        return false;
    ErrorText = GivenUpText;
    return true;
}

bool TSaveFile::Commit()
{
    if (!System->IsOpen())
        return false;
    // Given up before it is in place, the save leaves the target as it was.
    if (GivenUp())
        return Fail(ErrorText);
    std::string reason;
    if (Updating)
        return CommitUpdate();
    if (!System->Sync(reason))
        return Fail(reason);
    if (Nameless && !InPlace && TryNames(reason, [this](int tried, std::string& why) {
                                    return System->NameNameless(tried, why);
                                }) != TAttempt::Made)
        return Fail(reason);
    if (!System->Close(reason))
        return Fail(reason);
    if (InPlace) {
        InPlace = false;
        return true;
    }
    if (!System->PutInPlace(reason))
        return Fail(reason);
    return true;
}

bool TSaveFile::CommitUpdate()
{
    std::string reason;
    // Until the old bytes are kept aside nothing of the target is touched.
    if (!System->KeepOldBytes(reason))
        return Fail(reason);
    if (!System->WriteOver(reason)) {
        std::string lost;
        if (!System->PutBackOldBytes(lost))
            reason += "; the old file could not be put back: " + lost;
        return Fail(reason);
    }
    System->Discard();
    Updating = false;
    return true;
}

void TSaveFile::Cancel()
{
    // A report cut short in place must not read as whole: nothing is left of it instead.
    if (InPlace && System->IsOpen())
        System->EmptyInPlace();
    System->Discard();
    InPlace = false;
    Updating = false;
    Nameless = false;
    Patient = true;
}

bool TSaveFile::Fail(const std::string& reason)
{
    ErrorText = reason;
    Cancel();
    return false;
}
