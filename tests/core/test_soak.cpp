// SPDX-License-Identifier: MIT
// A soak: many consecutive runs on random file sets, each checked against the plain reference;
// in-process runs must not make the process grow.

#include "comparefiles.h"
#include "tablehost.h"
#include "testutil.h"
#include "../reference.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const std::string Tool = QUORVEL_REPORT;

// A random set of 2..5 files around block edges: mostly equal, with a few changed bytes, some
// files cut short, and now and then files that differ throughout (up to the limit). Some sets
// span several chunks, so that two workers share them.
std::vector<std::string> RandomSet(std::mt19937& random)
{
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int n = pick(2, 5);
    const bool allDiffer = pick(0, 19) == 0;
    // One set in five is large enough for two workers: chunks are 25 blocks (256000 bytes).
    const bool large = pick(0, 4) == 0;
    const int blocks = large ? pick(25, 80) : pick(0, 3);
    const std::size_t size =
        allDiffer ? 40000 : static_cast<std::size_t>(blocks * 10240 + pick(-3, 3) + 3);
    const std::string base = RandomBytes(size, random());
    std::vector<std::string> files;
    for (int k = 0; k < n; ++k) {
        std::string bytes = allDiffer ? RandomBytes(size, random()) : base;
        for (int flips = pick(0, 4); flips > 0 && !bytes.empty(); --flips)
            bytes[static_cast<std::size_t>(pick(0, static_cast<int>(bytes.size()) - 1))] ^= 0x21;
        if (pick(0, 3) == 0)
            bytes.resize(static_cast<std::size_t>(pick(0, static_cast<int>(bytes.size()))));
        files.push_back(bytes);
    }
    return files;
}

// Row lines of a decimal report as "offset|byte|...|eof" lines.
std::vector<std::string> ReportRows(const std::string& report, int fileCount)
{
    std::vector<std::string> rows;
    const std::size_t header = report.find(";OFFSET");
    std::istringstream lines(report.substr(report.find('\n', header) + 1));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream cells(line);
        std::string cell;
        cells >> cell;
        std::string row = std::to_string(std::stoull(cell));
        for (int k = 0; k < fileCount && cells >> cell; ++k)
            row += "|" + (cell == "eof" ? cell : std::to_string(std::stoi(cell)));
        rows.push_back(row);
    }
    return rows;
}

TEST(Soak, TwoHundredReportRunsAgreeWithTheReference)
{
    TTempDir dir;
    TTempDir scratch;
    std::mt19937 random(20261214);
    for (int run = 0; run < 200; ++run) {
        const std::vector<std::string> contents = RandomSet(random);
        std::vector<std::string> argv = {Tool, "--dec"};
        for (std::size_t k = 0; k < contents.size(); ++k) {
            WriteBytes(dir / ("f" + std::to_string(k)), contents[k]);
            argv.push_back("f" + std::to_string(k));
        }
        const TProcessResult r = RunProcess(argv, dir.Path, scratch.Path);
        const std::vector<std::string> want = ReferenceRows(contents);
        ASSERT_EQ(r.Status, want.empty() ? 0 : 1) << "run " << run << ": " << r.Err;
        ASSERT_EQ(ReportRows(r.Out, static_cast<int>(contents.size())), want) << "run " << run;
        ASSERT_EQ(r.Err.empty(), want.size() < 32735) << "run " << run;
    }
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true; // its quarantine holds on to freed memory by design
#else
constexpr bool Sanitized = false;
#endif

TEST(Soak, RunsInOneProcessDoNotMakeItGrow)
{
    if (Sanitized)
        GTEST_SKIP() << "AddressSanitizer keeps freed memory, so the process size says nothing";
    TTempDir dir;
    std::mt19937 random(7);
    long settled = 0;
    for (int run = 0; run < 200; ++run) {
        std::vector<std::string> contents = RandomSet(random);
        if (run % 10 == 0) // the largest table a two-file run can build
            contents = {std::string(40000, 'a'), std::string(40000, 'b')};
        TCFiles files(static_cast<std::int32_t>(contents.size()));
        for (std::size_t k = 0; k < contents.size(); ++k) {
            WriteBytes(dir / ("f" + std::to_string(k)), contents[k]);
            files.SetCaption(static_cast<std::int32_t>(k + 1), dir / ("f" + std::to_string(k)));
        }
        TRunState state;
        TTableHost host(files);
        CompareFiles(files, state, host);
        ASSERT_EQ(files.CompleteRows(), static_cast<std::int64_t>(ReferenceRows(contents).size()));
        if (run == 49)
            settled = ResidentKiB();
    }
    // Freed memory may stay with the allocator, but it must be reused, not added to.
    EXPECT_LE(ResidentKiB(), settled + 2048) << "KiB after 50 runs: " << settled;
}

} // namespace
