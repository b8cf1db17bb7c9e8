// SPDX-License-Identifier: MIT
// quorvel-report as a script sees it: bytes on standard output, messages and exit status.

#include "testutil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
const std::string Tool = ProgramBeside("quorvel-report.exe");
#else
const std::string Tool = QUORVEL_REPORT;
#endif

class Cli : public ::testing::Test {
protected:
    TProcessResult Report(std::vector<std::string> args)
    {
        args.insert(args.begin(), Tool);
        return RunProcess(args, Dir.Path, Scratch.Path);
    }
    std::string File(const std::string& name, const std::string& bytes)
    {
        WriteBytes(Dir / name, bytes);
        return name;
    }
    TTempDir Dir;
    TTempDir Scratch;
};

TEST_F(Cli, ReproducesTheWorkedExampleInBothLayouts)
{
#ifdef _WIN32
    // There the example's names would be real folders outside the test's own; relative names of
    // the same length keep every size.
    ASSERT_TRUE(CreateDirectoryA((Dir / "works").c_str(), nullptr));
    const std::string oldName = ".\\works\\old.bin";
    const std::string newName = ".\\works\\new.bin";
#else
    // Linux names may hold backslashes, so the example's own names can be used as they stand.
    const std::string oldName = "C:\\work\\old.bin";
    const std::string newName = "C:\\work\\new.bin";
#endif
    std::string oldBytes = RandomBytes(1235, 7);
    oldBytes[16] = 0x41;
    oldBytes[1234] = static_cast<char>(0xAB);
    std::string newBytes = oldBytes.substr(0, 1234);
    newBytes[16] = 0x61;
    File(oldName, oldBytes);
    File(newName, newBytes);

    const TProcessResult hex = Report({oldName, newName});
    EXPECT_EQ(hex.Status, 1);
    EXPECT_EQ(hex.Out, ";Number of differences\r\n2 (0x2)\r\n\r\n"
                       "F1 - " + oldName + " <1235b>\r\nF2 - " + newName + " <1234b>\r\n\r\n"
                       ";OFFSET      F1   F2   \r\n"
                       "0x0000000010 0x41 0x61 \r\n0x00000004D2 0xAB eof  \r\n");
    EXPECT_EQ(hex.Out.size(), 172u);
    EXPECT_EQ(hex.Err, "");

    const TProcessResult dec =
        Report({"--dec", "--output", "report.txt", oldName, newName});
    EXPECT_EQ(dec.Status, 1);
    EXPECT_EQ(dec.Out, "");
    const std::string saved = ReadBytes(Dir / "report.txt");
    EXPECT_EQ(saved.size(), 166u);
    EXPECT_EQ(saved.substr(saved.size() - 50),
              "000000000016 065  097  \r\n000000001234 171  eof  \r\n");
}

TEST_F(Cli, AgreesWithCmpList)
{
    std::string a = RandomBytes(300000, 3);
    std::string b = a;
    for (std::size_t i = 5; i < b.size(); i += 997 + i % 13)
        b[i] = static_cast<char>(~b[i]);
    File("a", a);
    File("b", b);
    const TProcessResult ours = Report({"--dec", "a", "b"});
    ASSERT_EQ(ours.Status, 1);

    // Turn cmp's list into our decimal row lines.
    std::string want;
    int count = 0;
    for (const auto& [offset, bytes] : CmpList(Dir / "a", Dir / "b")) {
        char row[64];
        std::snprintf(row, sizeof row, "%012lld %03d  %03d  \r\n", static_cast<long long>(offset),
                      bytes.first, bytes.second);
        want += row;
        ++count;
    }
    ASSERT_GT(count, 200);
    const std::string header = ";OFFSET      F1   F2   \r\n";
    EXPECT_EQ(ours.Out.substr(ours.Out.find(header) + header.size()), want);
    EXPECT_EQ(ours.Out.substr(24, std::to_string(count).size() + 2), std::to_string(count) + "\r\n");
}

TEST_F(Cli, ExitStatusFollowsCmp)
{
    File("a", "same");
    File("b", "same");
    File("c", "diff");
    File("-dash", "same");
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string ErrPart; // a piece of standard error, or "" for none at all
    };
    const TCase cases[] = {
        {{"a", "b"}, 0, ""},
        {{"a", "b", "c"}, 1, ""},
        {{"--", "a", "-dash"}, 0, ""},
        {{}, 2, "no files to compare"},
        {{"a"}, 2, "at least two files are needed"},
        {{"--bogus", "a", "b"}, 2, "unrecognized option '--bogus'"},
        {{"-dash", "a"}, 2, "unrecognized option '-dash'"},
        {{"a", "b", "--output"}, 2, "requires a file name"},
        {{"a", "missing"}, 2, "quorvel-report: missing: " + MissingFileReason() + "\n"},
        {{".", "a"}, 2, "quorvel-report: .: Is a directory\n"},
        {{"a", "b", "--output", "no/such/dir/r.txt"}, 2,
         "Cannot create no/such/dir/r.txt: No such file or directory"},
#ifndef _WIN32 // Windows has no device that is always full.
        {{"a", "c", "--output=/dev/full"}, 2, "Cannot write /dev/full: No space left on device"},
#endif
    };
    for (const TCase& c : cases) {
        const TProcessResult r = Report(c.Args);
        EXPECT_EQ(r.Status, c.Status) << ::testing::PrintToString(c.Args);
        if (c.ErrPart.empty()) {
            EXPECT_EQ(r.Err, "") << ::testing::PrintToString(c.Args);
        } else {
            EXPECT_NE(r.Err.find(c.ErrPart), std::string::npos) << r.Err;
        }
        if (c.Status == 2) {
            EXPECT_EQ(r.Out, "") << ::testing::PrintToString(c.Args);
        }
    }
}

TEST_F(Cli, BothMissingFilesAreNamedInOrder)
{
    File("a", "x");
    const TProcessResult r = Report({"gone1", "a", "gone2"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "quorvel-report: gone1: " + MissingFileReason() + "\n" +
                     "quorvel-report: gone2: " + MissingFileReason() + "\n");
}

TEST_F(Cli, TheLimitIsToldAndTheRowsFoundAreReported)
{
    File("a", std::string(50000, 'a'));
    File("b", std::string(50000, 'b'));
    const TProcessResult r = Report({"a", "b"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "quorvel-report: Too many differences.\nComparing is over!\n");
    EXPECT_EQ(r.Out.substr(24, 16), "32735 (0x7FDF)\r\n");
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 7 + 32735);
}

#ifdef _WIN32
TEST(CliInterrupt, CtrlCNeedsAConsoleOfItsOwn)
{
    GTEST_SKIP() << "Ctrl+C reaches only processes that share a console with the sender; a test "
                    "run without one cannot send it. Covered by the POSIX signal tests.";
}
#else
// Sparse files large enough that the run is still going when the signal arrives.
class CliInterrupt : public Cli {
protected:
    void SetUp() override
    {
        for (const char* name : {"big1", "big2"}) {
            File(name, "");
            ASSERT_TRUE(SetFileSize(Dir / name, 1LL << 40));
        }
    }
    TProcessResult RunAndInterrupt()
    {
        TProcess process({Tool, "big1", "big2"}, Dir.Path, Scratch.Path);
        WaitUntilCatchingCtrlC(process.Id());
        ::kill(process.Id(), SIGINT);
        return process.Finish();
    }
};

TEST_F(CliInterrupt, FirstCtrlCActsAsBreakAndWritesTheReport)
{
    const TProcessResult r = RunAndInterrupt();
    EXPECT_EQ(r.Status, 130);
    EXPECT_EQ(r.Out, ";Number of differences\r\n0 (0x0)\r\n\r\nF1 - big1 <1099511627776b>\r\n"
                     "F2 - big2 <1099511627776b>\r\n\r\n;OFFSET      F1   F2   \r\n");
}

TEST_F(CliInterrupt, ARunOverASecondShowsProgressOnATerminalAndClearsIt)
{
    // script(1) gives the program a terminal; timeout stops the run with Ctrl+C after 2.5 s.
    const std::string command = "exec timeout --preserve-status -s INT 2.5 '" + Tool + "' -o report.txt big1 big2";
    const TProcessResult r =
        RunProcess({"/usr/bin/script", "-qec", command, "/dev/null"}, Dir.Path, Scratch.Path);
    EXPECT_EQ(r.Status, 130);
    const std::size_t line = r.Out.find("\rquorvel-report: ");
    ASSERT_NE(line, std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("%, 0 differences", line), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\r\033[K", line), std::string::npos) << "the line is cleared at the end";
    EXPECT_NE(ReadBytes(Dir / "report.txt").find("F2 - big2 <1099511627776b>"), std::string::npos);
}

TEST_F(CliInterrupt, SecondCtrlCEndsAtOnce)
{
    // The report goes to a FIFO that nobody reads yet, so after the first Ctrl+C the program is
    // held opening it; the second one must end it there instead of being swallowed.
    const std::string fifo = Dir / "held";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TProcess process({Tool, "-o", "held", "big1", "big2"}, Dir.Path, Scratch.Path);
    WaitUntilCatchingCtrlC(process.Id());
    ::kill(process.Id(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(process.Id(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A reader now would let a program that ignored the second signal finish normally.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const TProcessResult r = process.Finish();
    if (reader >= 0)
        ::close(reader);
    EXPECT_EQ(r.Signal, SIGINT) << "exit status " << r.Status << ", stderr: " << r.Err;
}
#endif

} // namespace
