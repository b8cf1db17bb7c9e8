// SPDX-License-Identifier: MIT
// The safe save's policy against a fake system: which steps it takes in which order, how often
// it tries a name, what it tells, and that the target keeps its bytes on every failure.

#include "savefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the fake system is asked to do, and what it did. Files live in Disk, by name.
struct TFakeWorld {
    // The target as Resolve finds it.
    bool Exists = true;
    bool Direct = false;
    bool Resolves = true;
    bool Writable = true;
    bool FolderOpens = true;
    TAttempt Nameless = TAttempt::Made;
    // How many names are taken before one is free, for a named temporary file and for naming
    // a nameless one.
    int NamesTaken = 0;
    int NamingTaken = 0;
    // A named temporary file that cannot be made for another reason.
    bool NamedFails = false;
    // No file can be made in the temporary folder either.
    bool ElsewhereFails = false;
    // The steps that fail: "write", "sync", "close", "rename", "open in place", "keep",
    // "write over", "put back".
    std::string Failing;
    std::string AlsoFailing;

    std::map<std::string, std::string> Disk;
    std::vector<std::string> Calls;
    std::vector<int> Attempts;
    bool ReaderMayLeave = false;
};

class TFakeReplacer final : public TFileReplacer {
public:
    explicit TFakeReplacer(TFakeWorld& world) : World(world) {}

    bool Resolve(const std::string& path, TReplaceTarget& target, std::string& reason) override
    {
        World.Calls.push_back("resolve");
        if (!World.Resolves)
            return Fails("loop", reason);
        Target = "resolved/" + path;
        target = {Target, World.Exists, World.Direct, "direct/" + path};
        return true;
    }
    bool MayReplace(std::string& reason) override
    {
        World.Calls.push_back("may replace");
        return World.Writable || Fails("read-only", reason);
    }
    bool OpenFolder(std::string& reason) override
    {
        World.Calls.push_back("folder");
        return World.FolderOpens || Fails("no folder", reason);
    }
    TAttempt MakeNameless(std::string& reason) override
    {
        World.Calls.push_back("nameless");
        if (World.Nameless != TAttempt::Made) {
            reason = "no nameless files";
            return World.Nameless;
        }
        Open = true;
        return TAttempt::Made;
    }
    TAttempt MakeNamed(int attempt, std::string& reason) override
    {
        World.Attempts.push_back(attempt);
        if (World.NamedFails) {
            reason = "folder full";
            return TAttempt::Failed;
        }
        if (attempt < World.NamesTaken) {
            reason = "name taken";
            return TAttempt::NameTaken;
        }
        World.Calls.push_back("named");
        Temp = "temp" + std::to_string(attempt);
        World.Disk[Temp];
        Open = true;
        return TAttempt::Made;
    }
    TAttempt NameNameless(int attempt, std::string& reason) override
    {
        World.Attempts.push_back(attempt);
        if (attempt < World.NamingTaken) {
            reason = "name taken";
            return TAttempt::NameTaken;
        }
        World.Calls.push_back("name it");
        Temp = "temp" + std::to_string(attempt);
        World.Disk[Temp] = Pending;
        return TAttempt::Made;
    }
    void KeepOwnerAndMode() override { World.Calls.push_back("owner"); }
    bool OpenInPlace(const std::string& name, bool waitForReader, std::string& reason) override
    {
        World.Calls.push_back("in place " + name + (waitForReader ? " waiting" : ""));
        if (World.Failing == "open in place")
            return Fails("no reader", reason);
        InPlace = Open = true;
        Target = name;
        World.Disk[Target].clear();
        return true;
    }
    bool Write(std::string_view data, bool readerMayLeave, std::string& reason) override
    {
        World.ReaderMayLeave = readerMayLeave;
        if (World.Failing == "write")
            return Fails("disk full", reason);
        (InPlace ? World.Disk[Target] : Temp.empty() ? Pending : World.Disk[Temp]).append(data);
        return true;
    }
    bool Sync(std::string& reason) override { return Step("sync", reason); }
    bool Close(std::string& reason) override
    {
        Open = false;
        return Step("close", reason);
    }
    bool PutInPlace(std::string& reason) override
    {
        if (!Step("rename", reason))
            return false;
        World.Disk[Target] = World.Disk[Temp];
        World.Disk.erase(Temp);
        Temp.clear();
        return true;
    }
    void EmptyInPlace() override
    {
        World.Calls.push_back("empty");
        World.Disk[Target].clear();
    }
    bool MakeElsewhere(std::string& reason) override
    {
        World.Calls.push_back("elsewhere");
        if (World.ElsewhereFails)
            return Fails("temporary folder full", reason);
        Open = true;
        return true;
    }
    bool KeepOldBytes(std::string& reason) override
    {
        if (!Step("keep", reason))
            return false;
        Kept = World.Disk[Target];
        return true;
    }
    bool WriteOver(std::string& reason) override
    {
        // A write that fails part way leaves the target cut short.
        World.Disk[Target] = Pending.substr(0, Pending.size() / 2);
        if (!Step("write over", reason))
            return false;
        World.Disk[Target] = Pending;
        return true;
    }
    bool PutBackOldBytes(std::string& reason) override
    {
        World.Calls.push_back("put back");
        if (World.AlsoFailing == "put back")
            return Fails("put back failed", reason);
        World.Disk[Target] = Kept;
        return true;
    }
    void Discard() override
    {
        if (!Temp.empty())
            World.Disk.erase(Temp);
        Temp.clear();
        Pending.clear();
        Open = false;
    }
    [[nodiscard]] bool IsOpen() const override { return Open; }

private:
    bool Fails(const char* why, std::string& reason)
    {
        reason = why;
        return false;
    }
    bool Step(const std::string& name, std::string& reason)
    {
        World.Calls.push_back(name);
        return World.Failing != name || Fails((name + " failed").c_str(), reason);
    }

    TFakeWorld& World;
    std::string Target;
    std::string Temp;
    std::string Pending; // what a nameless file, or one gathered elsewhere, holds
    std::string Kept;    // the old bytes of a target updated in place
    bool Open = false;
    bool InPlace = false;
};

// Saves data to "report.txt" through the fake; false where a step failed, error then set.
bool Save(TFakeWorld& world, const std::string& data, std::string& error, bool wait = true)
{
    TSaveFile file(std::make_unique<TFakeReplacer>(world));
    const bool ok = file.Open("report.txt", wait) && file.Write(data) && file.Commit();
    error = file.Error();
    return ok;
}

const std::string Target = "resolved/report.txt";
using TSteps = std::vector<std::string>;

TEST(SavePolicy, ANewReportIsSyncedNamedAndRenamedIntoPlace)
{
    TFakeWorld world;
    world.Exists = false;
    std::string error;
    ASSERT_TRUE(Save(world, "new report", error)) << error;
    EXPECT_EQ(world.Calls, (TSteps{"resolve", "folder", "nameless", "owner", "sync", "name it",
                                   "close", "rename"}));
    EXPECT_EQ(world.Disk, (std::map<std::string, std::string>{{Target, "new report"}}));
    EXPECT_FALSE(world.ReaderMayLeave);
}

TEST(SavePolicy, AnExistingReportIsAskedAboutAndReplacedThroughANamedFile)
{
    TFakeWorld world;
    world.Disk[Target] = "old";
    world.Nameless = TAttempt::Unsupported;
    std::string error;
    ASSERT_TRUE(Save(world, "new", error)) << error;
    const TSteps steps = {"resolve", "may replace", "folder", "nameless", "named",
                          "owner",   "sync",        "close",  "rename"};
    EXPECT_EQ(world.Calls, steps);
    EXPECT_EQ(world.Disk, (std::map<std::string, std::string>{{Target, "new"}}));
}

TEST(SavePolicy, NamedOnlyNeverAsksForANamelessFile)
{
    TFakeWorld world;
    TSaveFile::UseNamedTemporaryFiles(true);
    std::string error;
    const bool saved = Save(world, "new", error);
    TSaveFile::UseNamedTemporaryFiles(false);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(std::count(world.Calls.begin(), world.Calls.end(), "nameless"), 0);
    EXPECT_EQ(world.Disk, (std::map<std::string, std::string>{{Target, "new"}}));
}

// A hundred names are tried in turn, numbered from 0; a name taken after that refuses the
// save of a new file, and has an existing one updated in place.
TEST(SavePolicy, AHundredTemporaryNamesAreTriedBeforeTheSaveIsRefused)
{
    struct TCase {
        int Taken;
        bool Exists;
        bool Saved;
        std::string Error;
    };
    const TCase cases[] = {
        {0, true, true, ""},
        {99, true, true, ""},
        // An existing file is then updated in place; a new one cannot be made.
        {100, true, true, ""},
        {100, false, false, "name taken"},
    };
    for (const TCase& c : cases) {
        TFakeWorld world;
        world.Nameless = TAttempt::Unsupported;
        world.NamesTaken = c.Taken;
        world.Exists = c.Exists;
        if (c.Exists)
            world.Disk[Target] = "old";
        std::string error;
        EXPECT_EQ(Save(world, "new", error), c.Saved) << c.Taken;
        EXPECT_EQ(error, c.Error) << c.Taken;
        std::vector<int> tried(static_cast<std::size_t>(std::min(c.Taken + 1, 100)));
        for (std::size_t i = 0; i < tried.size(); ++i)
            tried[i] = static_cast<int>(i);
        EXPECT_EQ(world.Attempts, tried) << c.Taken;
        std::map<std::string, std::string> after;
        if (c.Saved || c.Exists)
            after[Target] = c.Saved ? "new" : "old";
        EXPECT_EQ(world.Disk, after) << c.Taken;
        // A file updated in place keeps its own owner and mode.
        EXPECT_EQ(std::count(world.Calls.begin(), world.Calls.end(), "owner"),
                  c.Saved && c.Taken < 100 ? 1 : 0);
    }
}

TEST(SavePolicy, ANamelessFileGetsAHundredTriesAtANameToo)
{
    for (const int taken : {99, 100}) {
        TFakeWorld world;
        world.Disk[Target] = "old";
        world.NamingTaken = taken;
        std::string error;
        const bool saved = Save(world, "new", error);
        EXPECT_EQ(saved, taken < 100) << taken;
        EXPECT_EQ(error, taken < 100 ? "" : "name taken") << taken;
        EXPECT_EQ(world.Attempts.size(), static_cast<std::size_t>(std::min(taken + 1, 100)));
        EXPECT_EQ(world.Disk,
                  (std::map<std::string, std::string>{{Target, saved ? "new" : "old"}}));
    }
}

// Whatever step fails, the old report stands byte for byte, no temporary file is left, and the
// reason is the system's own.
TEST(SavePolicy, AFailingStepKeepsTheOldReportAndLeavesNoTemporaryFile)
{
    struct TCase {
        std::string Failing;
        TAttempt Nameless;
        std::string Error;
    };
    const TCase cases[] = {
        {"write", TAttempt::Unsupported, "disk full"},
        {"sync", TAttempt::Unsupported, "sync failed"},
        {"sync", TAttempt::Made, "sync failed"},
        {"close", TAttempt::Unsupported, "close failed"},
        {"close", TAttempt::Made, "close failed"},
        {"rename", TAttempt::Unsupported, "rename failed"},
        {"rename", TAttempt::Made, "rename failed"},
    };
    for (const TCase& c : cases) {
        TFakeWorld world;
        world.Disk[Target] = "old";
        world.Nameless = c.Nameless;
        world.Failing = c.Failing;
        std::string error;
        EXPECT_FALSE(Save(world, "new", error)) << c.Failing;
        EXPECT_EQ(error, c.Error) << c.Failing;
        EXPECT_EQ(world.Disk, (std::map<std::string, std::string>{{Target, "old"}})) << c.Failing;
    }
}

// What cannot be reached or may not be written is refused before any file is made.
TEST(SavePolicy, WhatCannotBeReplacedIsRefusedBeforeAnyFileIsMade)
{
    struct TCase {
        const char* Name;
        bool Resolves;
        bool Writable;
        bool FolderOpens;
        TAttempt Nameless;
        bool NamedFails;
        std::string Error;
    };
    const TCase cases[] = {
        {"a way that fails", false, true, true, TAttempt::Made, false, "loop"},
        {"a read-only file", true, false, true, TAttempt::Made, false, "read-only"},
        {"a missing folder", true, true, false, TAttempt::Made, false, "no folder"},
        {"a nameless file failing", true, true, true, TAttempt::Failed, false,
         "No new file can be made in its folder (no nameless files) nor in the temporary "
         "folder (temporary folder full)"},
        {"a named file failing", true, true, true, TAttempt::Unsupported, true,
         "No new file can be made in its folder (folder full) nor in the temporary folder "
         "(temporary folder full)"},
    };
    for (const TCase& c : cases) {
        TFakeWorld world;
        world.Disk[Target] = "old";
        world.Resolves = c.Resolves;
        world.Writable = c.Writable;
        world.FolderOpens = c.FolderOpens;
        world.Nameless = c.Nameless;
        world.NamedFails = c.NamedFails;
        world.ElsewhereFails = true;
        TSaveFile file(std::make_unique<TFakeReplacer>(world));
        EXPECT_FALSE(file.Open("report.txt")) << c.Name;
        EXPECT_EQ(file.Error(), c.Error) << c.Name;
        EXPECT_FALSE(file.Write("new")) << c.Name;
        EXPECT_FALSE(file.Commit()) << c.Name;
        EXPECT_EQ(world.Disk, (std::map<std::string, std::string>{{Target, "old"}})) << c.Name;
        // A named file failing for another reason than its name is not tried again.
        EXPECT_LE(world.Attempts.size(), 1u) << c.Name;
    }
}

// A file in a folder that takes no new file is updated in place: the new data is gathered in
// the temporary folder, the old bytes are kept aside before the target is touched, and a write
// over it that fails puts them back.
TEST(SavePolicy, AFileInAFolderThatTakesNoNewFileIsUpdatedInPlace)
{
    struct TCase {
        std::string Failing;
        std::string AlsoFailing;
        bool Saved;
        TSteps Steps; // after the data is written
        std::string After;
        std::string Error;
    };
    const TCase cases[] = {
        {"", "", true, {"keep", "write over"}, "the new report", ""},
        {"keep", "", false, {"keep"}, "old", "keep failed"},
        {"write over", "", false, {"keep", "write over", "put back"}, "old", "write over failed"},
        {"write over",
         "put back",
         false,
         {"keep", "write over", "put back"},
         "the new",
         "write over failed; the old file could not be put back: put back failed"},
    };
    for (const TCase& c : cases) {
        TFakeWorld world;
        world.Disk[Target] = "old";
        world.Nameless = TAttempt::Failed;
        world.Failing = c.Failing;
        world.AlsoFailing = c.AlsoFailing;
        std::string error;
        EXPECT_EQ(Save(world, "the new report", error), c.Saved) << c.Failing;
        EXPECT_EQ(error, c.Error) << c.Failing;
        TSteps steps = {"resolve", "may replace", "folder", "nameless", "elsewhere"};
        steps.insert(steps.end(), c.Steps.begin(), c.Steps.end());
        EXPECT_EQ(world.Calls, steps) << c.Failing;
        EXPECT_EQ(world.Disk, (std::map<std::string, std::string>{{Target, c.After}})) << c.Failing;
    }
}

// A new file is made even where an existing one could not be written.
TEST(SavePolicy, ANewTargetIsNotAskedWhetherItMayBeWritten)
{
    TFakeWorld world;
    world.Exists = false;
    world.Writable = false;
    std::string error;
    EXPECT_TRUE(Save(world, "new", error)) << error;
    EXPECT_EQ(std::count(world.Calls.begin(), world.Calls.end(), "may replace"), 0);
}

// A FIFO or a device is written as it stands: synced and closed, never renamed; a reader that
// may leave is one not waited for.
TEST(SavePolicy, WhatCannotBeReplacedIsWrittenInPlace)
{
    for (const bool wait : {true, false}) {
        TFakeWorld world;
        world.Direct = true;
        std::string error;
        ASSERT_TRUE(Save(world, "data", error, wait)) << error;
        const std::string opened =
            wait ? "in place direct/report.txt waiting" : "in place direct/report.txt";
        EXPECT_EQ(world.Calls, (TSteps{"resolve", opened, "sync", "close"}));
        EXPECT_EQ(world.ReaderMayLeave, !wait);
        EXPECT_EQ(world.Disk, (std::map<std::string, std::string>{{"direct/report.txt", "data"}}));
    }
}

// Written in place, a report cut short must not read as whole: a cancel or a failed sync
// empties it; one that could not be opened is told as the system tells it.
TEST(SavePolicy, AReportCutShortInPlaceIsEmptied)
{
    for (const std::string failing : {"", "sync", "close"}) {
        TFakeWorld world;
        world.Direct = true;
        world.Failing = failing;
        TSaveFile file(std::make_unique<TFakeReplacer>(world));
        ASSERT_TRUE(file.Open("report.txt"));
        EXPECT_TRUE(file.Direct());
        ASSERT_TRUE(file.Write("half"));
        if (failing.empty())
            file.Cancel();
        else
            EXPECT_FALSE(file.Commit());
        // A close that failed leaves nothing open to empty.
        const bool emptied = failing != "close";
        EXPECT_EQ(world.Disk["direct/report.txt"], emptied ? "" : "half") << failing;
        EXPECT_EQ(std::count(world.Calls.begin(), world.Calls.end(), "empty"), emptied ? 1 : 0);
        EXPECT_FALSE(file.Direct());
    }
    TFakeWorld world;
    world.Direct = true;
    world.Failing = "open in place";
    TSaveFile file(std::make_unique<TFakeReplacer>(world));
    EXPECT_FALSE(file.Open("report.txt", false));
    EXPECT_EQ(file.Error(), "no reader");
    EXPECT_FALSE(file.Direct());
}

} // namespace
