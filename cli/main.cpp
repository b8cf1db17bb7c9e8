// SPDX-License-Identifier: MIT
// quorvel-report: compares files byte by byte and writes the difference report, for scripts.
// Exit status as cmp: 0 no difference, 1 differences, 2 trouble; 130 after Ctrl+C.

#include "comparefiles.h"
#include "inputfile.h"
#include "report.h"
#include "tablehost.h"
#include "version.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr const char* Program = "quorvel-report";

const char* const Usage =
    "Usage: quorvel-report [--hex | --dec] [--output FILE] [--] FILE1 FILE2 [FILE...]\n"
    "Compare files byte by byte and write a report of every offset at which they differ.\n"
    "\n"
    "  --hex            hexadecimal report layout (the default)\n"
    "  --dec            decimal report layout\n"
    "  -o, --output FILE  write the report to FILE instead of standard output\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "The run stops after 32735 differences. Ctrl+C stops it after the block under way and\n"
    "writes the report of what was found; a second Ctrl+C ends at once.\n"
    "Exit status: 0 files identical, 1 differences found, 2 trouble, 130 stopped by Ctrl+C.\n";

// Set by the first Ctrl+C; the handler resets itself, so a second one ends the program.
std::atomic<bool>* StopFlag = nullptr;

#ifdef _WIN32
// Runs on a thread of its own. Declining the second Ctrl+C lets the default handler end the
// process at once.
BOOL WINAPI OnConsoleControl(DWORD event)
{
    static std::atomic<bool> seen{false};
    if ((event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || seen.exchange(true))
        return FALSE;
    if (StopFlag != nullptr)
        StopFlag->store(true);
    return TRUE;
}
#else
extern "C" void OnInterrupt(int)
{
    if (StopFlag != nullptr)
        StopFlag->store(true);
}
#endif

static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal");

// Fills the table on this thread and tells the user on standard error.
class TConsoleHost : public TTableHost {
public:
#ifdef _WIN32
    explicit TConsoleHost(TCFiles& files) : TTableHost(files), ShowProgress(_isatty(2) != 0) {}
#else
    explicit TConsoleHost(TCFiles& files) : TTableHost(files), ShowProgress(isatty(2) == 1) {}
#endif

    void SetProgressMax(std::int64_t max) override { ProgressMax = max; }

    void SetProgressPosition(std::int64_t position) override
    {
        if (!ShowProgress)
            return;
        const auto now = std::chrono::steady_clock::now();
        // Only a run that lasts over a second gets a progress line, redrawn ten times a second.
        if (now - Started < std::chrono::seconds(1) || now - LastDrawn < std::chrono::milliseconds(100))
            return;
        LastDrawn = now;
        const int percent = ProgressMax > 0 ? static_cast<int>(position * 100 / ProgressMax) : 0;
        std::fprintf(stderr, "\r%s: %3d%%, %d differences", Program, percent, Counter);
        Drawn = true;
    }

    void SetCounter(std::int32_t diffCount) override { Counter = diffCount; }

    void ShowMessage(const TMessage& message) override
    {
        ClearProgress();
        if (!message.File.empty())
            std::fprintf(stderr, "%s: %s: %s\n", Program, message.File.c_str(),
                         message.Reason.c_str());
        else if (!message.Reason.empty())
            std::fprintf(stderr, "%s: %s (%s)\n", Program, message.Text.c_str(),
                         message.Reason.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", Program, message.Text.c_str());
    }

    void Finish() override { ClearProgress(); }

private:
    void ClearProgress()
    {
        if (Drawn)
            std::fputs("\r\033[K", stderr);
        Drawn = false;
    }

    const bool ShowProgress;
    const std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point LastDrawn{};
    std::int64_t ProgressMax = 0;
    std::int32_t Counter = 0;
    bool Drawn = false;
};

int Trouble(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", Program, text.c_str());
    return 2;
}

int UsageError(const std::string& text)
{
    Trouble(text);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", Program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    TLayout layout = TLayout::Hex;
    std::string output;
    bool toFile = false;
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            names.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--hex") {
            layout = TLayout::Hex;
        } else if (arg == "--dec") {
            layout = TLayout::Dec;
        } else if (arg == "--output" || arg == "-o") {
            if (i + 1 >= argc)
                return UsageError("option '" + arg + "' requires a file name");
            output = argv[++i];
            toFile = true;
        } else if (arg.rfind("--output=", 0) == 0) {
            output = arg.substr(9);
            toFile = true;
        } else if (arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("%s (Quorvel) %s\n", Program, QUORVEL_VERSION);
            return 0;
        } else {
            return UsageError("unrecognized option '" + arg + "'");
        }
    }
    if (names.size() < 2)
        return UsageError(names.empty() ? "no files to compare" : "at least two files are needed");
    if (toFile && output.empty())
        return UsageError("the output file name is empty");

    RaiseOpenFileLimit();
    TCFiles files(static_cast<std::int32_t>(names.size()));
    files.SetCaption(0, "OFFSET");
    for (std::size_t i = 0; i < names.size(); ++i)
        files.SetCaption(static_cast<std::int32_t>(i + 1), names[i]);

    TRunState state;
    StopFlag = &state.StopRequested;
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
#endif

    TConsoleHost host(files);
    const TRunEnd end = CompareFiles(files, state, host);
    if (!AllOpened(end))
        return 2;

    const std::int32_t diffCount = state.DiffCount.load();
    const TReportResult written =
        toFile ? SaveReport(output, files, diffCount, layout)
               : WriteReportTo(STDOUT_FILENO, "standard output", files, diffCount, layout);
    if (!written.Ok)
        return Trouble(written.Error);

    switch (end) {
    case TRunEnd::Stopped:
        return 130;
    case TRunEnd::ReadFailed:
        return 2;
    default:
        return diffCount == 0 ? 0 : 1;
    }
}
