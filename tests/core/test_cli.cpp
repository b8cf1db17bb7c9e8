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

// What a run stopped by Ctrl+C at once writes for the two sparse files below.
const std::string StoppedReport =
    ";Number of differences\r\n0 (0x0)\r\n\r\nF1 - big1 <1099511627776b>\r\n"
    "F2 - big2 <1099511627776b>\r\n\r\n;OFFSET      F1   F2   \r\n";

// Sparse files large enough that the run is still going when Ctrl+C arrives.
class CliInterrupt : public Cli {
protected:
    void SetUp() override
    {
        for (const char* name : {"big1", "big2"}) {
            File(name, "");
            ASSERT_TRUE(SetFileSize(Dir / name, 1LL << 40));
        }
    }
#ifdef _WIN32
    // Starts the program on a console of its own and has the helper press Ctrl+C there.
    // Nothing outside shows when the program has taken Ctrl+C over; pressed before that, it
    // simply ends the program (STATUS_CONTROL_C_EXIT), and the run is tried again with a longer
    // wait, so the outcome does not hang on timing.
    TProcessResult RunAndInterrupt()
    {
        TProcessResult r;
        for (DWORD wait = 300; wait <= 4800; wait *= 2) {
            TProcess process({Tool, "big1", "big2"}, Dir.Path, Scratch.Path, CREATE_NEW_CONSOLE);
            Sleep(wait);
            const TProcessResult sent = RunProcess(
                {ProgramBeside("send-ctrl-c.exe"), std::to_string(process.Id())}, "", Dir.Path);
            EXPECT_EQ(sent.Status, 0) << "Ctrl+C could not be sent";
            r = process.Finish(60000); // -1: Ctrl+C never arrived
            if (static_cast<DWORD>(r.Status) != STATUS_CONTROL_C_EXIT)
                break;
        }
        return r;
    }
#else
    TProcessResult RunAndInterrupt()
    {
        TProcess process({Tool, "big1", "big2"}, Dir.Path, Scratch.Path);
        WaitUntilCatchingCtrlC(process.Id());
        ::kill(process.Id(), SIGINT);
        return process.Finish();
    }
#endif
};

TEST_F(CliInterrupt, FirstCtrlCActsAsBreakAndWritesTheReport)
{
    const TProcessResult r = RunAndInterrupt();
    EXPECT_EQ(r.Status, 130) << r.Err;
    EXPECT_EQ(r.Out, StoppedReport);
}

#ifdef _WIN32
BOOL WINAPI IgnoreCtrlC(DWORD event)
{
    return event == CTRL_C_EVENT ? TRUE : FALSE;
}

TEST_F(CliInterrupt, ARunOverASecondShowsProgressOnTheConsoleAndClearsIt)
{
    // The program draws on this test's own console, whose screen can be read back.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, 0, nullptr);
    std::fflush(stdout);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &before)) {
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        GTEST_SKIP() << "no console here; under wine one exists only with a terminal "
                        "(the cli_console_tests entry runs this under script)";
    }
    const auto rowText = [&] {
        std::wstring text(static_cast<std::size_t>(before.dwSize.X), L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()),
                                    COORD{0, before.dwCursorPosition.Y}, &read);
        text.resize(read);
        return text;
    };

    // On Windows the program gets a process group of its own, and Ctrl+Break goes to that group
    // alone (Ctrl+C to the console would reach ctest too). Wine sends only to a whole console,
    // which there holds only this test and the program: Ctrl+C goes to both, and this test lets
    // it pass.
    const bool underWine =
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    TProcess process({Tool, "-o", "report.txt", "big1", "big2"}, Dir.Path, Scratch.Path,
                     underWine ? 0 : CREATE_NEW_PROCESS_GROUP, console);
    // The line shows once the run has gone on for a second, Ctrl+C long taken over by then.
    std::wstring seen;
    for (int tries = 0; tries < 200 && seen.find(L"%, 0 differences") == std::wstring::npos;
         ++tries) {
        Sleep(50);
        seen = rowText();
    }
    EXPECT_EQ(seen.rfind(L"quorvel-report: ", 0), 0u) << "no progress line drawn";
    EXPECT_NE(seen.find(L"%, 0 differences"), std::wstring::npos);
    if (underWine) {
        SetConsoleCtrlHandler(IgnoreCtrlC, TRUE);
        EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    } else {
        EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.Id()));
    }
    const TProcessResult r = process.Finish(60000); // -1: Ctrl+C never arrived
    if (underWine)
        SetConsoleCtrlHandler(IgnoreCtrlC, FALSE);
    EXPECT_EQ(r.Status, 130);

    const std::wstring after = rowText();
    EXPECT_EQ(after.find_first_not_of(L' '), std::wstring::npos) << "the line is cleared";
    CONSOLE_SCREEN_BUFFER_INFO end{};
    GetConsoleScreenBufferInfo(console, &end);
    EXPECT_EQ(end.dwCursorPosition.X, 0);
    EXPECT_EQ(end.dwCursorPosition.Y, before.dwCursorPosition.Y);
    CloseHandle(console);
    EXPECT_EQ(ReadBytes(Dir / "report.txt"), StoppedReport);
}
#else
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
