// SPDX-License-Identifier: MIT
// Bad and extreme inputs for quorvel-report: each is answered with a message that names the file
// and the reason, or with the correct result; nothing hangs and nothing crashes.

#include "inputfile.h"
#include "rowtexts.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string Tool = QUORVEL_REPORT;

class Inputs : public ::testing::Test {
protected:
    TProcessResult Report(std::vector<std::string> args, std::vector<std::string> prefix = {})
    {
        args.insert(args.begin(), Tool);
        args.insert(args.begin(), prefix.begin(), prefix.end());
        return RunProcess(args, Dir.Path, Scratch.Path);
    }
    void File(const std::string& name, const std::string& bytes) { WriteBytes(Dir / name, bytes); }

    // Runs quorvel-report as an ordinary user: root may read and write everything. The program
    // is copied into the (world-readable) test folder, as the build folder may not be.
    TProcessResult AsUser(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv;
        if (::geteuid() == 0) {
            ::chmod(Dir.Path.c_str(), 0777);
            const std::string copy = Dir / "quorvel-report-copy";
            WriteBytes(copy, ReadBytes(Tool));
            ::chmod(copy.c_str(), 0755);
            argv = {
                "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", copy};
        } else {
            argv = {Tool};
        }
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, Dir.Path, Scratch.Path);
    }

    TTempDir Dir;
    TTempDir Scratch;
};

TEST_F(Inputs, WhatCannotBeComparedIsNamedWithItsReason)
{
    File("good", "abc");
    ::mkdir((Dir / "folder").c_str(), 0755);
    ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("nowhere", (Dir / "dangling").c_str()), 0);
    struct TCase {
        std::string Name;
        std::string Reason;
    };
    const TCase cases[] = {
        {"missing", "No such file or directory"},
        {"folder", "Is a directory"},
        {"fifo", "Not a regular file or block device"}, // and the open does not wait for a writer
        {"/dev/zero", "Not a regular file or block device"},
        {"dangling", "No such file or directory"},
    };
    for (const TCase& c : cases) {
        const TProcessResult r = Report({"good", c.Name});
        EXPECT_EQ(r.Status, 2) << c.Name;
        EXPECT_EQ(r.Err, "quorvel-report: " + c.Name + ": " + c.Reason + "\n");
        EXPECT_EQ(r.Out, "");
    }
}

TEST_F(Inputs, AnUnreadableFileAndAnUnwritableReportAreRefusedForAnOrdinaryUser)
{
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv: cannot drop privileges";
    File("a", "abc");
    File("b", "abd");
    File("secret", "abc");
    ::chmod((Dir / "a").c_str(), 0644);
    ::chmod((Dir / "b").c_str(), 0644);
    ::chmod((Dir / "secret").c_str(), 0000);
    ::mkdir((Dir / "readonly").c_str(), 0555);

    TProcessResult r = AsUser({"a", "secret"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "quorvel-report: secret: Permission denied\n");

    r = AsUser({"--output", "readonly/report.txt", "a", "b"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "quorvel-report: readonly/report.txt: Permission denied\n");
}

// Where the report cannot be made beside its target and renamed into place, the save is refused
// with the reason and the old report stays byte for byte; it is never emptied and written in
// place, which a failure would leave cut short.
TEST_F(Inputs, ASaveThatCannotBeMadeSafelyLeavesTheOldReport)
{
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv: cannot drop privileges";
    File("a", std::string(400000, 'a'));
    File("b", std::string(400000, 'b'));
    ::chmod((Dir / "a").c_str(), 0644);
    ::chmod((Dir / "b").c_str(), 0644);
    ::mkdir((Dir / "fixed").c_str(), 0755);
    // A target just short of the longest path: a temporary name beside it would be too long.
    std::string deep = Dir.Path;
    while (deep.size() < PATH_MAX - 220) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    deep += "/" + std::string(PATH_MAX - 20 - deep.size(), 'e');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    const std::string old = "OLD\r\n";
    struct TCase {
        const char* Name;
        std::string Target;
        bool OrdinaryUser;
        std::vector<std::string> Prefix;
        int Status;
        std::string Reason; // the last line on standard error; empty when saved
    };
    const TCase cases[] = {
        // Their report in a folder they may not write is updated in place.
        {"a folder the user may not write", "fixed/report.txt", true, {}, 1, ""},
        {"ulimit -f through /proc/self/cwd",
         "/proc/self/cwd/fixed/report.txt",
         false,
         {"/usr/bin/prlimit", "--fsize=10240", "--"},
         2,
         "File too large"},
        {"a path near the longest", deep + "/report.txt", false, {}, 1, ""},
    };
    for (const TCase& c : cases) {
        ::chmod((Dir / "fixed").c_str(), 0755);
        const std::string target = c.Target[0] == '/' && c.Target.rfind("/proc", 0) != 0
                                       ? c.Target
                                       : Dir / "fixed/report.txt";
        WriteBytes(target, old);
        ::chmod(target.c_str(), 0666);
        if (c.OrdinaryUser)
            ::chmod((Dir / "fixed").c_str(), 0555);
        const std::vector<std::string> args = {"-o", c.Target, "a", "b"};
        const TProcessResult r = c.OrdinaryUser ? AsUser(args) : Report(args, c.Prefix);
        EXPECT_EQ(r.Status, c.Status) << c.Name << ": " << r.Err;
        EXPECT_EQ(r.Signal, 0) << c.Name;
        const std::string now = ReadBytes(target);
        if (c.Reason.empty()) {
            EXPECT_EQ(now.substr(0, 40), ";Number of differences\r\n32735 (0x7FDF)\r\n") << c.Name;
        } else {
            EXPECT_EQ(now, old) << c.Name;
            EXPECT_EQ(r.Err.substr(r.Err.rfind('\n', r.Err.size() - 2) + 1),
                      "quorvel-report: " + c.Target + ": " + c.Reason + "\n")
                << c.Name;
        }
        const std::string folder = target.substr(0, target.rfind('/'));
        EXPECT_EQ(RunProcess({"/bin/ls", "-A", folder}, Dir.Path, Scratch.Path).Out, "report.txt\n")
            << c.Name;
    }
}

// An update in place that fails part way (the small file system of the report fills up, while
// the temporary folder has room) puts the old report back byte for byte.
TEST_F(Inputs, AnUpdateInPlaceThatFailsPutsTheOldReportBack)
{
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "skipped: needs root (a small file system, then an ordinary user)";
    File("a", std::string(400000, 'a'));
    File("b", std::string(400000, 'b'));
    ::chmod((Dir / "a").c_str(), 0644);
    ::chmod((Dir / "b").c_str(), 0644);
    ASSERT_EQ(::mkdir((Dir / "small").c_str(), 0755), 0);
    struct TMount {
        std::string Where;
        std::string Scratch;
        bool Mounted = false;
        ~TMount()
        {
            if (Mounted)
                RunProcess({"/bin/umount", Where}, "/tmp", Scratch);
        }
    } small{Dir / "small", Scratch.Path};
    small.Mounted =
        RunProcess({"/bin/mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", small.Where}, "/tmp",
                   Scratch.Path)
            .Status == 0;
    if (!small.Mounted)
        GTEST_SKIP() << "skipped: needs root and tmpfs mounts";
    const std::string old = "the report of last week\r\n";
    File("small/report.txt", old);
    ::chmod((Dir / "small/report.txt").c_str(), 0666);
    ::chmod((Dir / "small").c_str(), 0555);
    const TProcessResult r = AsUser({"-o", "small/report.txt", "a", "b"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err.substr(r.Err.rfind('\n', r.Err.size() - 2) + 1),
              "quorvel-report: small/report.txt: No space left on device\n");
    EXPECT_TRUE(ReadBytes(Dir / "small/report.txt") == old) << "the old report is not back";
    EXPECT_EQ(RunProcess({"/bin/ls", "-A", Dir / "small"}, Dir.Path, Scratch.Path).Out,
              "report.txt\n");
}

// A report path whose way cannot be followed fails with the reason before anything is written,
// exit status 2, and nothing is changed: a symlink loop stays a link.
TEST_F(Inputs, AReportPathThatCannotBeFollowedChangesNothing)
{
    if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv: cannot drop privileges";
    File("a", "abc");
    File("b", "abd");
    ::chmod((Dir / "a").c_str(), 0644);
    ::chmod((Dir / "b").c_str(), 0644);
    ASSERT_EQ(::symlink("loop", (Dir / "loop").c_str()), 0);
    ::mkdir((Dir / "private").c_str(), 0700);
    File("private/report.txt", "kept");
    ::chmod((Dir / "private/report.txt").c_str(), 0666);
    // No way in for anyone but root: an ordinary user running the tests owns the folder, and
    // 0700 would let them through. The folder's own cleanup gives the rights back.
    ::chmod((Dir / "private").c_str(), 0000);
    std::string tooLong = "x";
    while (tooLong.size() < PATH_MAX + 10)
        tooLong += "/" + std::string(200, 'd');
    struct TCase {
        std::string Target;
        bool OrdinaryUser;
        std::string Reason;
    };
    const TCase cases[] = {
        {"loop", false, "Too many levels of symbolic links"},
        {"loop/report.txt", false, "Too many levels of symbolic links"},
        {"a/report.txt", false, "Not a directory"},
        {std::string(300, 'n'), false, "File name too long"},
        {tooLong, false, "File name too long"},
        {"private/report.txt", true, "Permission denied"},
    };
    const std::string before = RunProcess({"/bin/ls", "-lAR"}, Dir.Path, Scratch.Path).Out;
    for (const TCase& c : cases) {
        const std::vector<std::string> args = {"-o", c.Target, "a", "b"};
        const TProcessResult r = c.OrdinaryUser ? AsUser(args) : Report(args);
        EXPECT_EQ(r.Status, 2) << c.Target;
        EXPECT_EQ(r.Err, "quorvel-report: " + c.Target + ": " + c.Reason + "\n");
        EXPECT_EQ(r.Out, "");
        ::unlink((Dir / "quorvel-report-copy").c_str());
        EXPECT_EQ(RunProcess({"/bin/ls", "-lAR"}, Dir.Path, Scratch.Path).Out, before) << c.Target;
    }
}

// Standard output that is one of the compared files (`1<>a`) is refused as -o is, before
// anything is compared or written.
TEST_F(Inputs, StandardOutputOntoAComparedFileIsRefused)
{
    File("ca", "abc");
    File("cb", "abd");
    ASSERT_EQ(::link((Dir / "ca").c_str(), (Dir / "hard").c_str()), 0);
    struct TCase {
        std::string Redirect;
        std::vector<std::string> Options;
        int Status;
    };
    const TCase cases[] = {
        {"1<>ca", {}, 2},
        {"1<>cb", {"--dec"}, 2},
        {"1<>hard", {}, 2},
        {"1<>ca", {"-s"}, 1},               // nothing goes to standard output
        {"1<>ca", {"-o", "report.txt"}, 1}, // nor here
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = c.Options;
        args.insert(args.end(), {"ca", "cb"});
        const TProcessResult r =
            Report(args, {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + c.Redirect});
        EXPECT_EQ(r.Status, c.Status) << c.Redirect << " " << r.Err;
        EXPECT_EQ(ReadBytes(Dir / "ca"), "abc") << c.Redirect;
        EXPECT_EQ(ReadBytes(Dir / "cb"), "abd") << c.Redirect;
        if (c.Status == 2) {
            EXPECT_EQ(r.Err, "quorvel-report: standard output: It is one of the files being "
                             "compared\n");
        }
    }
}

// A save ended by a signal leaves the old report and no temporary file beside it.
TEST_F(Inputs, ASaveEndedBySignalLeavesNoTemporaryFile)
{
    File("a", std::string(3000000, 'a'));
    File("b", std::string(3000000, 'b'));
    struct TCase {
        const char* Name;
        std::vector<int> Signals;
    };
    const TCase cases[] = {{"SIGTERM", {SIGTERM}},
                           {"SIGHUP", {SIGHUP}},
                           {"SIGKILL", {SIGKILL}},
                           {"Ctrl+C twice", {SIGINT, SIGINT}}};
    const std::string mark = Dir.Path + "/";
    for (const TCase& c : cases) {
        File("report.txt", "old");
        TProcess process({Tool, "--max-differences=0", "-o", "report.txt", "a", "b"}, Dir.Path,
                         Scratch.Path);
        // The save is under way once the program holds a file in the folder other than its
        // inputs and the probe that tells whether the target is a compared file (made and
        // closed again at once, so a SIGKILL just then is no test of the save): the report
        // being written.
        const std::string fds = "/proc/" + std::to_string(process.Id()) + "/fd";
        bool saving = false;
        for (int tries = 0; tries < 30000 && !saving; ++tries) {
            DIR* dir = ::opendir(fds.c_str());
            while (dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
                char link[PATH_MAX + 1] = {};
                const std::string fd = fds + "/" + entry->d_name;
                if (::readlink(fd.c_str(), link, PATH_MAX) > 0 &&
                    std::string(link).rfind(mark, 0) == 0 && std::string(link) != mark + "a" &&
                    std::string(link) != mark + "b" &&
                    std::string(link).rfind(mark + ".quorvel-probe-", 0) != 0)
                    saving = true;
            }
            if (dir != nullptr)
                ::closedir(dir);
            if (!saving)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const int signal : c.Signals) {
            ::kill(process.Id(), signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const TProcessResult r = process.Finish();
        EXPECT_TRUE(saving) << c.Name;
        EXPECT_EQ(r.Signal, c.Signals.back()) << c.Name << " " << r.Status;
        EXPECT_EQ(ReadBytes(Dir / "report.txt"), "old") << c.Name;
        EXPECT_EQ(RunProcess({"/bin/ls", "-A"}, Dir.Path, Scratch.Path).Out, "a\nb\nreport.txt\n")
            << c.Name;
    }
}

// Saving over another user's report as root keeps its owner and group. The rename that keeps
// the old report safe gives the name a new file: a hard link to the old one keeps the old text.
TEST_F(Inputs, AnotherUsersReportStaysTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "skipped: needs root (only root may save over another user's file)";
    File("a", "abc");
    File("b", "abd");
    File("report.txt", "theirs");
    ASSERT_EQ(::chown((Dir / "report.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((Dir / "report.txt").c_str(), 0604), 0);
    ASSERT_EQ(::link((Dir / "report.txt").c_str(), (Dir / "linked.txt").c_str()), 0);
    const TProcessResult r = Report({"-o", "report.txt", "a", "b"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    struct stat info {};
    ASSERT_EQ(::stat((Dir / "report.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadBytes(Dir / "report.txt").substr(0, 33), ";Number of differences\r\n1 (0x1)\r\n");
    EXPECT_EQ(ReadBytes(Dir / "linked.txt"), "theirs");
}

// A loop device over a file of the test folder, detached at the end whatever the test did.
class TLoopDevice {
public:
    explicit TLoopDevice(const std::string& backing, const std::string& scratch)
    {
        const TProcessResult r =
            RunProcess({"/usr/sbin/losetup", "--find", "--show", backing}, "/tmp", scratch);
        if (r.Status == 0 && r.Out.size() > 1)
            Name = r.Out.substr(0, r.Out.size() - 1);
        Scratch = scratch;
    }
    ~TLoopDevice()
    {
        if (!Name.empty())
            RunProcess({"/usr/sbin/losetup", "-d", Name}, "/tmp", Scratch);
    }
    TLoopDevice(const TLoopDevice&) = delete;
    TLoopDevice& operator=(const TLoopDevice&) = delete;

    std::string Name; // empty when none could be set up
    std::string Scratch;
};

// A compared disk is never written over: not through standard output, nor through a second
// node of the same device (mknod), which is another inode standing for the same disk.
TEST_F(Inputs, AComparedBlockDeviceIsNeverWrittenOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "skipped: needs root (loop devices and mknod)";
    const std::string disk = RandomBytes(65536, 7);
    File("backing", disk);
    File("copy", RandomBytes(65536, 8));
    const TLoopDevice loop(Dir / "backing", Scratch.Path);
    if (loop.Name.empty())
        GTEST_SKIP() << "skipped: needs root and a free loop device";
    struct stat info {};
    ASSERT_EQ(::stat(loop.Name.c_str(), &info), 0);
    ASSERT_EQ(::mknod((Dir / "node").c_str(), S_IFBLK | 0600, info.st_rdev), 0);
    struct TCase {
        std::string Redirect; // of standard output, by the shell
        std::vector<std::string> Options;
        std::string Told; // the file the message names
    };
    const TCase cases[] = {
        {">" + loop.Name, {}, "standard output"},
        {">node", {}, "standard output"},
        {"", {"-o", "node"}, "node"},
        {"", {"-o", loop.Name}, loop.Name},
        {"", {"--map=node", "-o", "report.txt"}, "node"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Redirect + " " + ::testing::PrintToString(c.Options));
        WriteBytes(loop.Name, disk);
        std::vector<std::string> args = c.Options;
        args.insert(args.end(), {loop.Name, "copy"});
        const TProcessResult r =
            Report(args, {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + c.Redirect});
        EXPECT_EQ(r.Status, 2) << r.Err;
        EXPECT_EQ(r.Err, "quorvel-report: " + c.Told + ": It is one of the files being compared\n");
        EXPECT_TRUE(ReadBytes(loop.Name) == disk) << "the disk was written over";
    }
}

// A FUSE mirror of a folder (bindfs), unmounted at the end whatever the test did.
class TMirror {
public:
    TMirror(const std::string& from, const std::string& to, const std::string& scratch)
        : To(to), Scratch(scratch)
    {
        ::mkdir(to.c_str(), 0755);
        Mounted = ::access("/usr/bin/bindfs", X_OK) == 0 &&
                  RunProcess({"/usr/bin/bindfs", from, to}, "/tmp", scratch).Status == 0;
    }
    ~TMirror()
    {
        if (Mounted && RunProcess({"/usr/bin/fusermount", "-u", To}, "/tmp", Scratch).Status != 0)
            RunProcess({"/bin/umount", "-l", To}, "/tmp", Scratch);
    }
    TMirror(const TMirror&) = delete;
    TMirror& operator=(const TMirror&) = delete;

    std::string To;
    std::string Scratch;
    bool Mounted = false;
};

// A compared file reached through a FUSE mirror of its folder is never replaced: bindfs keeps
// the inode and changes the device, so the device and inode cannot tell. A report to another
// file there is saved, and nothing is left beside it.
TEST_F(Inputs, AComparedFileThroughAMirrorIsNeverReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "skipped: needs root (a FUSE mount)";
    ::mkdir((Dir / "data").c_str(), 0755);
    File("data/a", "abc");
    File("data/b", "abd");
    ASSERT_EQ(::link((Dir / "data/a").c_str(), (Dir / "data/hard").c_str()), 0);
    const TMirror mirror(Dir / "data", Dir / "mirror", Scratch.Path);
    if (!mirror.Mounted)
        GTEST_SKIP() << "skipped: needs root and bindfs with a usable /dev/fuse";
    struct stat seen {};
    struct stat real {};
    ASSERT_EQ(::stat((Dir / "mirror/a").c_str(), &seen), 0);
    ASSERT_EQ(::stat((Dir / "data/a").c_str(), &real), 0);
    EXPECT_NE(seen.st_dev, real.st_dev) << "the mirror is to be another device";
    struct TCase {
        std::string Redirect; // of standard output, by the shell
        std::vector<std::string> Options;
        std::string Told; // the file the message names; empty when the report is saved
    };
    const TCase cases[] = {
        {"", {"-o", "../mirror/a"}, "../mirror/a"},
        {"", {"-o", "../mirror/hard"}, "../mirror/hard"},
        {"", {"--map=../mirror/b"}, "../mirror/b"},
        {"1<>../mirror/a", {}, "standard output"},
        {"", {"-o", "../mirror/report.txt"}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Redirect + " " + ::testing::PrintToString(c.Options));
        File("data/a", "abc");
        File("data/b", "abd");
        File("data/report.txt", "old");
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + c.Redirect, Tool};
        argv.insert(argv.end(), c.Options.begin(), c.Options.end());
        argv.insert(argv.end(), {"a", "b"});
        const TProcessResult r = RunProcess(argv, Dir / "data", Scratch.Path);
        EXPECT_EQ(ReadBytes(Dir / "data/a"), "abc");
        EXPECT_EQ(ReadBytes(Dir / "data/b"), "abd");
        if (c.Told.empty()) {
            EXPECT_EQ(r.Status, 1) << r.Err;
            EXPECT_EQ(ReadBytes(Dir / "data/report.txt").substr(0, 33),
                      ";Number of differences\r\n1 (0x1)\r\n");
        } else {
            EXPECT_EQ(r.Status, 2);
            EXPECT_EQ(r.Err,
                      "quorvel-report: " + c.Told + ": It is one of the files being compared\n");
        }
        EXPECT_EQ(RunProcess({"/bin/ls", "-A"}, Dir / "data", Scratch.Path).Out,
                  "a\nb\nhard\nreport.txt\n");
    }
}

TEST_F(Inputs, AwkwardNamesAreOpenedAndReportedByteForByte)
{
    // A path of 4000 characters: nested folders, each name within the 255-byte limit.
    std::string longName;
    for (int i = 0; i < 16; ++i) {
        longName += std::string(240, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir((Dir / longName).c_str(), 0755), 0);
        longName += "/";
    }
    longName += std::string(4000 - longName.size(), 'z');
    ASSERT_EQ(longName.size(), 4000u);

    const std::string names[] = {"with  two spaces",       "quote\"d 'name'",   "-leading dash",
                                 "raw \xff\xfe\x80 bytes", "$(touch injected)", longName};
    for (const std::string& name : names) {
        File(name, "same bytes, then X");
        File("twin", "same bytes, then Y");
        const TProcessResult r = Report({"--dec", "--", name, "twin"});
        EXPECT_EQ(r.Status, 1) << name;
        EXPECT_NE(r.Out.find("\r\nF1 - " + name + " <18b>\r\n"), std::string::npos) << name;
        EXPECT_NE(r.Out.find("000000000017 088  089  \r\n"), std::string::npos) << name;
    }
    EXPECT_NE(::access((Dir / "injected").c_str(), F_OK), 0);
}

TEST_F(Inputs, ANameCannotForgeLinesOfTheReport)
{
    // A name that ends its line and adds a file list, a column header and a row of its own.
    const std::string forged = "a\r\nF2 - b <1b>\r\n\r\n;OFFSET      F1   F2   \r\n"
                               "0x0000000000 0x00 0x00 \x1b[8m";
    File(forged, "x");
    File("b", "y");
    const TProcessResult r = Report({"--", forged, "b"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out,
              ";Number of differences\r\n1 (0x1)\r\n\r\n"
              "F1 - a\\u{0D}\\u{0A}F2 - b <1b>\\u{0D}\\u{0A}\\u{0D}\\u{0A};OFFSET      F1   F2"
              "   \\u{0D}\\u{0A}0x0000000000 0x00 0x00 \\u{1B}[8m <1b>\r\n"
              "F2 - b <1b>\r\n\r\n"
              ";OFFSET      F1   F2   \r\n"
              "0x0000000000 0x78 0x79 \r\n");
}

TEST_F(Inputs, SparseFilesPastFourGiBAreComparedInFull)
{
    File("a", "");
    File("b", "");
    const std::int64_t size = 5LL << 30;
    ASSERT_TRUE(SetFileSize(Dir / "a", size));
    ASSERT_TRUE(SetFileSize(Dir / "b", size));
    for (const std::int64_t at : {std::int64_t{(4LL << 30) + 5}, std::int64_t{size - 1}}) {
        FILE* f = std::fopen((Dir / "b").c_str(), "r+b");
        ASSERT_EQ(::fseeko(f, at, SEEK_SET), 0);
        std::fputc(1, f);
        std::fclose(f);
    }
    const TProcessResult r = Report({"--dec", "a", "b"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("F1 - a <5368709120b>\r\n"), std::string::npos);
    const std::string rows = "004294967301 000  001  \r\n005368709119 000  001  \r\n";
    EXPECT_EQ(r.Out.substr(r.Out.size() - rows.size()), rows);
    EXPECT_EQ(r.Out.substr(24, 3), "2\r\n");
}

// Two sparse files of 1 TiB, and something done to the second one while the run reads them.
class Changing : public Inputs {
protected:
    void SetUp() override
    {
        for (const char* name : {"a", "b"}) {
            File(name, "");
            ASSERT_TRUE(SetFileSize(Dir / name, 1LL << 40));
        }
    }
};

TEST_F(Changing, AFileThatShrinksShowsEndOfFileFromWhereItsBytesRanOut)
{
    TProcess process({Tool, "--dec", "a", "b"}, Dir.Path, Scratch.Path);
    WaitUntilCatchingCtrlC(process.Id());
    ASSERT_TRUE(SetFileSize(Dir / "b", 0));
    const TProcessResult r = process.Finish();
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "quorvel-report: standard output: stopped at the limit of 32735 differences "
                     "(--max-differences=0 for all)\n");
    EXPECT_NE(r.Out.find("F2 - b <1099511627776b>\r\n"), std::string::npos);
    // Every row: a zero byte in the first file, the end of the second; no stale bytes.
    std::istringstream lines(r.Out.substr(r.Out.find("F2   \r\n") + 7));
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.substr(12), " 000  eof  \r") << line;
        ++rows;
    }
    EXPECT_EQ(rows, 32735);
}

TEST_F(Changing, AFileThatGrowsIsComparedUpToItsMeasuredSize)
{
    TProcess process({Tool, "a", "b"}, Dir.Path, Scratch.Path);
    WaitUntilCatchingCtrlC(process.Id());
    FILE* f = std::fopen((Dir / "b").c_str(), "ab");
    std::fputs("more bytes", f);
    std::fclose(f);
    ::kill(process.Id(), SIGINT);
    const TProcessResult r = process.Finish();
    EXPECT_EQ(r.Status, 130);
    EXPECT_NE(r.Out.find("F2 - b <1099511627776b>\r\n"), std::string::npos);
    EXPECT_EQ(r.Out.substr(24, 42), "Not finished, stopped by Ctrl+C: 0 (0x0)\r\n");
}

TEST_F(Inputs, HundredsAndThousandsOfFiles)
{
    for (int count : {300, 3000}) {
        std::vector<std::string> args = {"--dec"};
        for (int i = 1; i <= count; ++i) {
            const std::string name = "f" + std::to_string(i);
            File(name, i == count ? "abd" : "abc");
            args.push_back(name);
        }
        // A soft limit below the count: the program raises it to the hard limit by itself.
        const TProcessResult r = Report(args, {"/usr/bin/prlimit", "--nofile=256:20000", "--"});
        EXPECT_EQ(r.Status, 1) << count << r.Err;
        EXPECT_EQ(r.Err, "");
        const std::string header = "F" + std::to_string(count) + "   \r\n";
        const std::size_t rowAt = r.Out.find(header);
        ASSERT_NE(rowAt, std::string::npos);
        std::string row = "000000000002 ";
        for (int i = 1; i < count; ++i)
            row += "099  ";
        row += "100  \r\n";
        // Compared as a whole: a mismatch would print thousands of cells.
        EXPECT_TRUE(r.Out.substr(rowAt + header.size()) == row) << count << " files";
    }
}

TEST_F(Inputs, FilesBeyondTheHardLimitAreEachToldOnce)
{
    std::vector<std::string> args;
    for (int i = 1; i <= 300; ++i) {
        File("f" + std::to_string(i), "abc");
        args.push_back("f" + std::to_string(i));
    }
    const TProcessResult r = Report(args, {"/usr/bin/prlimit", "--nofile=200:200", "--"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "");
    // The first files open; from where descriptors run out, every file is named once, in order.
    std::istringstream lines(r.Err);
    std::string line;
    int expected = -1;
    int told = 0;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find(": Too many open files");
        ASSERT_NE(at, std::string::npos) << line;
        const int file = std::stoi(line.substr(std::string("quorvel-report: f").size()));
        if (expected < 0)
            expected = file;
        EXPECT_EQ(file, expected++);
        ++told;
    }
    EXPECT_GT(told, 50);
    EXPECT_EQ(expected, 301);
}

TEST_F(Inputs, AReportReplacesALongerFileWhole)
{
    File("a", "abc");
    File("b", "abd");
    File("report.txt", std::string(100000, '#'));
    const TProcessResult r = Report({"--output", "report.txt", "a", "b"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(ReadBytes(Dir / "report.txt"),
              ";Number of differences\r\n1 (0x1)\r\n\r\nF1 - a <3b>\r\nF2 - b <3b>\r\n\r\n"
              ";OFFSET      F1   F2   \r\n0x0000000002 0x63 0x64 \r\n");
}

// The report is never written over one of the files being compared, however it is named;
// the refusal comes before anything is compared (the missing file is never reached).
TEST_F(Inputs, AReportOverAComparedFileIsRefusedBeforeComparing)
{
    File("a", "abc");
    File("b", "abd");
    ASSERT_EQ(::symlink("b", (Dir / "link").c_str()), 0);
    ASSERT_EQ(::link((Dir / "a").c_str(), (Dir / "hard").c_str()), 0);
    for (const std::string target : {"a", "./b", "link", "hard"}) {
        const TProcessResult r = Report({"-o", target, "a", "b", "missing"});
        EXPECT_EQ(r.Status, 2) << target;
        EXPECT_EQ(r.Err, "quorvel-report: " + target + ": It is one of the files being compared\n");
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(ReadBytes(Dir / "a"), "abc");
        EXPECT_EQ(ReadBytes(Dir / "b"), "abd");
    }
}

// A save that fails part way (here past `ulimit -f`, which used to kill the program with
// SIGXFSZ) leaves the old report byte for byte, and no temporary file.
TEST_F(Inputs, AFailingSaveKeepsTheOldReportByteForByte)
{
    File("a", std::string(40000, 'a'));
    File("b", std::string(40000, 'b'));
    const std::string old = "the report of last week\r\n";
    struct TCase {
        std::string Limit; // prlimit's --fsize, in bytes
        int Status;
    };
    const TCase cases[] = {{"65536", 2}, {"unlimited", 1}};
    for (const TCase& c : cases) {
        File("report.txt", old);
        const TProcessResult r = Report({"-o", "report.txt", "a", "b"},
                                        {"/usr/bin/prlimit", "--fsize=" + c.Limit, "--"});
        EXPECT_EQ(r.Status, c.Status) << c.Limit << " " << r.Err;
        EXPECT_EQ(r.Signal, 0);
        const std::string now = ReadBytes(Dir / "report.txt");
        if (c.Status == 2) {
            EXPECT_EQ(now, old);
            EXPECT_NE(r.Err.find("quorvel-report: report.txt: File too large\n"), std::string::npos)
                << r.Err;
        } else {
            EXPECT_EQ(now.substr(24, 16), "32735 (0x7FDF)\r\n");
            EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 7 + 32735);
        }
        const std::string listing = RunProcess({"/bin/ls", "-A"}, Dir.Path, Scratch.Path).Out;
        EXPECT_EQ(listing, "a\nb\nreport.txt\n");
    }
}

// A run that ends in trouble writes no report file that would read as a complete result;
// standard output gets what was found, with exit status 2. /proc/self/mem fails every read.
TEST_F(Inputs, ARunEndingInTroubleLeavesTheReportFileUntouched)
{
    File("a", "abc");
    File("report.txt", "kept");
    TProcessResult r = Report({"-o", "report.txt", "a", "/proc/self/mem"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "quorvel-report: /proc/self/mem: Input/output error\n"
                     "quorvel-report: report.txt: Not written, the comparison did not complete\n");
    EXPECT_EQ(ReadBytes(Dir / "report.txt"), "kept");

    // What goes to standard output says that the run failed where a finished one gives its
    // count, in every layout.
    struct TCase {
        std::vector<std::string> Options;
        std::string Says; // the count line, or the last line without a header
    };
    const TCase cases[] = {
        {{}, "Not finished, the comparison failed: 0 (0x0)\r\n"},
        {{"--dec"}, "Not finished, the comparison failed: 0\r\n"},
        {{"--regions"}, "Not finished, the comparison failed: 0 (0x0)\r\n"},
        {{"--no-header"}, ";Not finished, the comparison failed\r\n"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = c.Options;
        args.insert(args.end(), {"a", "/proc/self/mem"});
        r = Report(args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Err, "quorvel-report: /proc/self/mem: Input/output error\n");
        if (c.Options == std::vector<std::string>{"--no-header"}) {
            EXPECT_EQ(r.Out, c.Says);
        } else {
            EXPECT_EQ(r.Out.substr(r.Out.find('\n') + 1, c.Says.size()), c.Says) << r.Out;
        }
    }

    // A picture of part of the range would mislead: none is drawn, the old one stays.
    File("map.svg", "kept");
    r = Report({"--map=map.svg", "-o", "report.txt", "a", "/proc/self/mem"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "quorvel-report: /proc/self/mem: Input/output error\n"
                     "quorvel-report: map.svg: Not written, the comparison did not complete\n"
                     "quorvel-report: report.txt: Not written, the comparison did not complete\n");
    r = Report({"-s", "--map=map.svg", "a", "/proc/self/mem"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(ReadBytes(Dir / "map.svg"), "kept");
}

// Kernel pseudo-files are compared by what they hold, never by the size they report.
TEST_F(Inputs, PseudoFilesAreComparedByTheirContent)
{
    const std::string version = ReadBytes("/proc/version");
    File("copy", version);
    TProcessResult r = Report({"/proc/version", "copy"});
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("F1 - /proc/version <" + std::to_string(version.size()) + "b>\r\n"),
              std::string::npos)
        << r.Out;

    // The options that take part of the files, and -s, go by the content too; the file list
    // tells the size found by reading, also where the run ended before the file's end.
    const std::string n = std::to_string(version.size());
    std::string changed = version;
    changed.back() = static_cast<char>(changed.back() ^ 1);
    File("changed", changed);
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Count; // the count line, empty with -s
    };
    const std::string last = std::to_string(version.size() - 1);
    const TCase cases[] = {
        {{"-s", "/proc/version", "copy"}, 0, ""},
        {{"-s", "/proc/version", "changed"}, 1, ""},
        {{"-s", "-n", last, "/proc/version", "changed"}, 0, ""},
        {{"-s", "-i", last, "/proc/version", "changed"}, 1, ""},
        {{"-n", "10", "/proc/version", "changed"}, 0, "0 (0x0)"},
        {{"-i", "1", "-n", std::to_string(version.size() - 2), "/proc/version", "changed"},
         0,
         "0 (0x0)"},
        {{"-i", last, "/proc/version", "changed"}, 1, "1 (0x1)"},
        {{"--max-differences=1", "/proc/version", "changed", "copy"}, 1, "1 (0x1)"},
        // A range that starts past the content: the caption still tells the real size.
        {{"-i", "10240", "/proc/version", "changed"}, 0, "0 (0x0)"},
        {{"-i", "8E", "/proc/version", "changed"}, 0, "0 (0x0)"},
    };
    for (const TCase& c : cases) {
        r = Report(c.Args);
        EXPECT_EQ(r.Status, c.Status) << c.Args.front() << " " << c.Args[1] << r.Err;
        if (c.Count.empty()) {
            EXPECT_EQ(r.Out, "");
            continue;
        }
        EXPECT_EQ(r.Out.substr(24, c.Count.size() + 2), c.Count + "\r\n") << c.Args[1];
        EXPECT_NE(r.Out.find("F1 - /proc/version <" + n + "b>\r\n"), std::string::npos)
            << c.Args.front() << " " << c.Args[1] << "\n"
            << r.Out;
    }

    // A range of a file that claims no bytes but holds gigabytes: -s reads what the range
    // needs and answers (it used to read on for the size, for minutes).
    File("z", std::string(16, '\0'));
    r = Report({"-s", "-n", "16", "/proc/self/pagemap", "z"}, {"/usr/bin/timeout", "20"});
    EXPECT_EQ(r.Status, 0) << r.Err;

    // cgroup files (v1 and v2) claim no bytes and hold a few: beside their copy, no difference.
    for (const char* cgroup :
         {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "/sys/fs/cgroup/cgroup.controllers",
          "/sys/fs/cgroup/unified/cgroup.controllers"}) {
        struct stat info {};
        const std::string content = ReadBytes(cgroup);
        if (::stat(cgroup, &info) != 0 || info.st_size != 0 || content.empty())
            continue;
        File("cgroup", content);
        r = Report({cgroup, "cgroup"});
        EXPECT_EQ(r.Status, 0) << cgroup << "\n" << r.Out;
        EXPECT_NE(r.Out.find(std::string(cgroup) + " <" + std::to_string(content.size()) + "b>"),
                  std::string::npos)
            << r.Out;
        EXPECT_EQ(Report({"-s", cgroup, "cgroup"}).Status, 0) << cgroup;
    }

    // A pseudo-file many chunks long, and the limit of regions reached in its first chunk: the
    // file list still tells the size found by reading on, as with the rows' limit (it told the
    // 0 bytes claimed).
    const std::string symbols = ReadBytes("/proc/kallsyms");
    if (symbols.size() > 1000000) {
        std::string changed = symbols;
        for (const std::size_t at : {std::size_t{100}, std::size_t{200}})
            changed[at] = static_cast<char>(changed[at] ^ 1);
        File("symbols", changed);
        const std::string listed =
            "F2 - /proc/kallsyms <" + std::to_string(symbols.size()) + "b>\r\n";
        for (const char* limit : {"--max-differences=1", "--max-differences=0"}) {
            r = Report({"--regions", limit, "symbols", "/proc/kallsyms"});
            EXPECT_EQ(r.Status, 1) << limit << r.Err;
            EXPECT_NE(r.Out.find(listed), std::string::npos) << limit << "\n"
                                                             << r.Out.substr(0, 200);
        }
    }

    // The picture's range is the content's too, not the 0 bytes claimed.
    r = Report({"-s", "--map=map.svg", "/proc/version", "changed"});
    EXPECT_EQ(r.Status, 1);
    const std::string map = ReadBytes(Dir / "map.svg");
    EXPECT_NE(map.find("1 differing offset in 1 region, offsets 0x0 to 0x" +
                       HexForm(version.size() - 1, 1) + " (" + n + " bytes)"),
              std::string::npos)
        << map.substr(0, 1000);

    // A /sys file: a page by its size, a few bytes by its content.
    const std::string sys = "/sys/devices/system/cpu/online";
    struct stat info {};
    const std::string content = ReadBytes(sys);
    if (::stat(sys.c_str(), &info) != 0 || content.empty() ||
        content.size() >= static_cast<std::size_t>(info.st_size))
        GTEST_SKIP() << sys << " is not a shorter-than-its-size pseudo-file here";
    File("online", content);
    r = Report({sys, sys});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out.substr(24, 9), "0 (0x0)\r\n");
    EXPECT_NE(r.Out.find(sys + " <" + std::to_string(content.size()) + "b>\r\n"), std::string::npos)
        << r.Out;
    // Its size says nothing of its content, so -s does not answer by the sizes.
    EXPECT_EQ(Report({"-s", sys, "online"}).Status, 0);
    EXPECT_EQ(Report({"-s", "online", sys}).Status, 0);
}

// A range that begins just past an unreadable area of a file is read from its own start, so
// the area never troubles it. The area is made by a preloaded library that fails such reads.
TEST_F(Inputs, ARangeAfterAnUnreadableAreaIsReadFromItsStart)
{
    const long long skip = 2101248;
    std::string a = RandomBytes(static_cast<std::size_t>(skip) + 5000, 3);
    std::string b = a;
    b[skip + 500] = static_cast<char>(b[skip + 500] ^ 1);
    File("a", a);
    File("b", b);
    struct stat info {};
    ASSERT_EQ(::stat((Dir / "a").c_str(), &info), 0);
    const std::string area = "QUORVEL_TEST_BAD_AREA=" + std::to_string(info.st_ino) + " " +
                             std::to_string(skip - 8192) + " " + std::to_string(skip);
    const std::vector<std::string> prefix = {"/usr/bin/env", "LD_PRELOAD=" QUORVEL_BAD_AREA, area};
    struct TCase {
        long long Skip;
        int Status;
        std::string Err;
    };
    const TCase cases[] = {
        {skip, 1, ""},
        {skip - 1, 2, "quorvel-report: a: Input/output error\n"},
    };
    for (const TCase& c : cases) {
        const TProcessResult r =
            Report({"--dec", "-i", std::to_string(c.Skip), "-n", "1000", "a", "b"}, prefix);
        if (r.Err.find("ASan runtime does not come first") != std::string::npos)
            GTEST_SKIP() << "a preloaded library cannot go before the sanitizer's";
        EXPECT_EQ(r.Status, c.Status) << c.Skip << ": " << r.Err;
        EXPECT_EQ(r.Err, c.Err) << c.Skip;
        if (c.Status == 1) {
            EXPECT_NE(r.Out.find("\r\n1\r\n"), std::string::npos) << r.Out;
            EXPECT_NE(
                r.Out.find("\r\n" + std::string(12 - 7, '0') + std::to_string(skip + 500) + " "),
                std::string::npos)
                << r.Out;
        }
    }
}

// A read that keeps being interrupted (EINTR) is tried again a bounded number of times and then
// told as a read failure; Ctrl+C is honoured while it is tried. The reads are interrupted from
// outside the unchanged program, by interrupt-reads (ptrace).
TEST_F(Inputs, InterruptedReadsAreRetriedBoundedlyAndHonourCtrlC)
{
    std::string b(30000, 'a');
    b[20000] = 'b';
    File("a", std::string(30000, 'a'));
    File("b", b);
    const TProcessResult plain = Report({"a", "b"});
    ASSERT_EQ(plain.Status, 1);
    const long tries = TInputFile::InterruptedRetries + 1;
    struct TCase {
        const char* Name;
        long Count;       // reads of b interrupted; -1: all of them
        long SigintAfter; // Ctrl+C after this many; 0: none
        int Status;
        std::string Err;
        long Least;
        long Most;
    };
    const TCase cases[] = {
        {"a few times", 5, 0, 1, "", 5, 5},
        {"for ever", -1, 0, 2, "quorvel-report: b: Interrupted system call\n", tries, tries},
        {"for ever, Ctrl+C", -1, 20, 130, "", 20, tries - 1},
    };
    for (const TCase& c : cases) {
        const TProcessResult r =
            Report({"a", "b"}, {QUORVEL_INTERRUPT_READS, std::to_string(c.Count),
                                std::to_string(c.SigintAfter), Dir / "b", "--"});
        if (r.Status == 77 && r.Err.find("cannot trace") != std::string::npos)
            GTEST_SKIP() << r.Err;
        const std::size_t at = r.Err.rfind("interrupt-reads: ");
        ASSERT_NE(at, std::string::npos) << c.Name << ": " << r.Err;
        const long interrupted = std::stol(r.Err.substr(at + 17));
        EXPECT_EQ(r.Status, c.Status) << c.Name << ": " << r.Err;
        EXPECT_EQ(r.Err.substr(0, at), c.Err) << c.Name;
        EXPECT_GE(interrupted, c.Least) << c.Name;
        EXPECT_LE(interrupted, c.Most) << c.Name;
        if (c.Status == 1) {
            EXPECT_EQ(r.Out, plain.Out) << c.Name;
        } else {
            const std::string how = c.Status == 2 ? "the comparison failed" : "stopped by Ctrl+C";
            EXPECT_EQ(r.Out.substr(24, 14 + how.size()), "Not finished, " + how) << c.Name;
        }
    }
}

// Running out of memory ends in a message and exit status 2, never in an abort, whatever the
// limit; with -o the old report stays.
TEST_F(Inputs, RunningOutOfMemoryIsToldNotCrashedOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#endif
    std::vector<std::string> args = {"-o", "report.txt"};
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i);
        File(name, std::string(40000, i == 299 ? '\xff' : '\0'));
        args.push_back(name);
    }
    // The lowest limit cannot hold the run; from about 30 MiB on it may get through (rows are
    // kept as a byte per value), so the limits past there cross wherever memory runs out: in
    // the table, on either worker or in the report. Each run is told whole or not written.
    for (const int kib :
         {8000, 20000, 25000, 30000, 35000, 40000, 45000, 50000, 60000, 70000, 80000}) {
        File("report.txt", "kept");
        const TProcessResult r =
            Report(args, {"/usr/bin/prlimit", "--as=" + std::to_string(kib * 1024), "--"});
        EXPECT_EQ(r.Signal, 0) << kib;
        const std::string report = ReadBytes(Dir / "report.txt");
        if (kib <= 8000 || r.Status == 2) {
            EXPECT_EQ(r.Status, 2) << kib << " KiB: " << r.Err;
            // One line in the command line's words (the report file's own line may follow).
            EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1), "quorvel-report: Not enough memory\n")
                << kib << r.Err;
            EXPECT_EQ(report, "kept") << kib;
        } else {
            EXPECT_EQ(r.Status, 1) << kib << " KiB: " << r.Err;
            EXPECT_EQ(report.substr(0, 40), ";Number of differences\r\n32735 (0x7FDF)\r\n") << kib;
            EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 32735 + 305) << kib;
        }
    }
}

} // namespace
