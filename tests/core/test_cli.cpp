// SPDX-License-Identifier: MIT
// quorvel-report as a script sees it: bytes on standard output, messages and exit status.

#include "testutil.h"
#include "../reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <random>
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
                       "F1 - " +
                           oldName + " <1235b>\r\nF2 - " + newName +
                           " <1234b>\r\n\r\n"
                           ";OFFSET      F1   F2   \r\n"
                           "0x0000000010 0x41 0x61 \r\n0x00000004D2 0xAB eof  \r\n");
    EXPECT_EQ(hex.Out.size(), 172u);
    EXPECT_EQ(hex.Err, "");

    const TProcessResult dec = Report({"--dec", "--output", "report.txt", oldName, newName});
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
    EXPECT_EQ(ours.Out.substr(24, std::to_string(count).size() + 2),
              std::to_string(count) + "\r\n");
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
        {{"-o", "r.txt", "a", "--", "-dash"}, 0, ""},
        {{}, 2, "quorvel-report: no files to compare (try 'quorvel-report --help')\n"},
        {{"a"}, 2, "quorvel-report: a: a second file is needed (try 'quorvel-report --help')\n"},
        {{"--bogus", "a", "b"},
         2,
         "quorvel-report: --bogus: unrecognized option (try 'quorvel-report --help')\n"},
        {{"a", "b", "--he"}, 2, "quorvel-report: --he: ambiguous option (try"},
        {{"--dec=1", "a", "b"}, 2, "quorvel-report: --dec: option takes no argument (try"},
        {{"-dash", "a"}, 2, "quorvel-report: -d: invalid option (try"},
        {{"a", "b", "--output"}, 2, "quorvel-report: --output: option requires an argument (try"},
        {{"a", "b", "-o"}, 2, "quorvel-report: -o: option requires an argument (try"},
        {{"-n", "12X", "a", "b"}, 2, "quorvel-report: 12X: invalid number of bytes (try"},
        {{"-i", "-1", "a", "b"}, 2, "quorvel-report: -1: invalid number of bytes (try"},
        {{"--max-differences=x", "a", "b"},
         2,
         "quorvel-report: x: invalid number of differences (try"},
        {{"--max-differences=", "a", "b"}, 2, ": invalid number of differences (try"},
        {{"--workers=2", "a", "b"}, 0, ""},
        {{"--workers", "0", "a", "b"}, 2, "quorvel-report: 0: invalid number of workers (try"},
        {{"--workers=2x", "a", "b"}, 2, "quorvel-report: 2x: invalid number of workers (try"},
        {{"--workers=", "a", "b"}, 2, ": invalid number of workers (try"},
        {{"--workers=-1", "a", "b"}, 2, "quorvel-report: -1: invalid number of workers (try"},
        {{"a", "missing"}, 2, "quorvel-report: missing: " + MissingFileReason() + "\n"},
        {{".", "a"}, 2, "quorvel-report: .: Is a directory\n"},
        {{"a", "b", "--output", "no/such/dir/r.txt"},
         2,
         "quorvel-report: no/such/dir/r.txt: No such file or directory\n"},
#ifndef _WIN32 // Windows has no device that is always full.
        {{"a", "c", "--output=/dev/full"},
         2,
         "quorvel-report: /dev/full: No space left on device\n"},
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
    EXPECT_EQ(r.Err, "quorvel-report: standard output: stopped at the limit of 32735 differences "
                     "(--max-differences=0 for all)\n");
    EXPECT_EQ(r.Out.substr(24, 16), "32735 (0x7FDF)\r\n");
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 7 + 32735);
}

// One rule for rows and regions: the limit is told when the count reaches it, with the last row
// or region it allows, whether or not more would follow; in the singular for a limit of 1.
TEST_F(Cli, TheLimitIsToldWhenTheCountReachesItForRowsAndRegionsAlike)
{
    // Three differing offsets, three regions.
    std::string b(100, 'a');
    for (const std::size_t at : {10, 20, 30})
        b[at] = 'b';
    File("a", std::string(100, 'a'));
    File("b", b);
    struct TCase {
        bool Regions;
        int Limit;
        const char* Told; // empty when nothing is
    };
    const TCase cases[] = {
        {false, 1, "1 difference"},  {false, 2, "2 differences"},
        {false, 3, "3 differences"}, {false, 4, ""},
        {true, 1, "1 region"},       {true, 2, "2 regions"},
        {true, 3, "3 regions"},      {true, 4, ""},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = {"--max-differences=" + std::to_string(c.Limit)};
        if (c.Regions)
            args.push_back("--regions");
        args.insert(args.end(), {"a", "b"});
        const TProcessResult r = Report(args);
        const std::string what = ::testing::PrintToString(args);
        EXPECT_EQ(r.Status, 1) << what;
        const std::string told = *c.Told == '\0'
                                     ? std::string()
                                     : "quorvel-report: standard output: stopped at the limit of " +
                                           std::string(c.Told) + " (--max-differences=0 for all)\n";
        EXPECT_EQ(r.Err, told) << what;
        // The lines listed: as many as the limit allows of the three.
        const std::size_t lines = std::count(r.Out.begin(), r.Out.end(), '\n');
        const std::size_t header = 7; // count, file list and column header
        EXPECT_EQ(lines - header, static_cast<std::size_t>(std::min(c.Limit, 3))) << what;
    }
}

// "0x41"'s digits for a byte.
std::string HexByte(char byte)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(byte));
    return text;
}

// The rows or regions of a decimal report as the reference writes them ("16|65|97",
// "4|4|1"), after checking that the count line counts them.
std::vector<std::string> ParsedLines(const std::string& out, bool regions)
{
    std::vector<std::string> lines;
    const std::string header = regions ? ";FIRST       LAST         BYTES\r\n" : "F1   ";
    std::size_t at = out.find(header);
    if (at == std::string::npos)
        return {"no header"};
    at = out.find("\r\n", at) + 2;
    for (std::size_t end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
        std::istringstream cells(out.substr(at, end - at));
        std::string line;
        for (std::string cell; cells >> cell;)
            line += (line.empty() ? "" : "|") +
                    (cell == "eof" ? cell : std::to_string(std::stoll(cell)));
        lines.push_back(line);
    }
    const std::size_t countLine = out.find("\r\n") + 2;
    if (out.substr(countLine, out.find("\r\n", countLine) - countLine) !=
        std::to_string(lines.size()))
        lines.push_back("count line does not match");
    return lines;
}

TEST_F(Cli, OptionsAgreeWithThePlainReference)
{
    // Differences on both sides of the block edges at 10240 and 20480, a run of them, a second
    // file that ends early and a third that runs on.
    const std::string a = RandomBytes(30000, 11);
    std::string b = a.substr(0, 29000);
    for (const std::size_t o : {0, 10239, 10240, 10241, 20479, 20480, 28999})
        b[o] = static_cast<char>(~b[o]);
    for (std::size_t o = 12000; o < 17000; ++o)
        b[o] = static_cast<char>(b[o] ^ 0x40);
    std::string c = a + "tail";
    c[25000] = static_cast<char>(~c[25000]);
    // Enough rows that they pass through the temporary file.
    const std::string x(100000, 'x');
    const std::string y(100000, 'y');
    File("a", a);
    File("b", b);
    File("c", c);
    File("x", x);
    File("y", y);

    struct TCase {
        std::vector<std::string> Options;
        std::vector<std::string> Names;
        std::int64_t Skip;
        std::int64_t Bytes;
        std::size_t Limit; // of rows, or of regions with --regions; 0 for none
        bool Regions;
    };
    const TCase cases[] = {
        {{}, {"a", "b"}, 0, -1, 32735, false},
        {{"-i", "10235", "-n", "10"}, {"a", "b"}, 10235, 10, 32735, false},
        {{"--ignore-initial=10240", "--bytes=1"}, {"a", "b"}, 10240, 1, 32735, false},
        {{"-i", "10K", "-n", "1kB"}, {"a", "b"}, 10240, 1000, 32735, false},
        {{"-i", "20000"}, {"a", "b", "c"}, 20000, -1, 32735, false},
        {{"-i", "29500", "-n", "1000"}, {"a", "b", "c"}, 29500, 1000, 32735, false},
        {{"-i", "40000"}, {"a", "b"}, 40000, -1, 32735, false},
        {{"-n", "0"}, {"a", "b"}, 0, 0, 32735, false},
        {{"-n", "1G"}, {"b", "a", "c"}, 0, 1LL << 30, 32735, false},
        {{"--max-differences=3"}, {"a", "b"}, 0, -1, 3, false},
        {{"--max-differences", "0"}, {"x", "y"}, 0, -1, 0, false},
        {{"--max-differences=0", "-i", "5000", "-n", "34000"},
         {"x", "y", "a"},
         5000,
         34000,
         0,
         false},
        {{"--regions"}, {"a", "b"}, 0, -1, 0, true},
        {{"--regions"}, {"a", "b", "c"}, 0, -1, 0, true},
        {{"--regions", "-i", "14000", "-n", "10241"}, {"a", "b"}, 14000, 10241, 0, true},
        {{"--regions", "-i", "28000"}, {"b", "a"}, 28000, -1, 0, true},
        {{"--regions", "--max-differences=2"}, {"a", "b"}, 0, -1, 2, true},
        {{"--regions", "--max-differences=5000"}, {"a", "b"}, 0, -1, 5000, true},
        {{"--regions"}, {"x", "y"}, 0, -1, 0, true},
        // Any number of workers gives the same report.
        {{"--workers=1"}, {"a", "b", "c"}, 0, -1, 32735, false},
        {{"--workers=8", "--max-differences=0"}, {"x", "y", "a"}, 0, -1, 0, false},
        {{"--workers=99", "--regions", "-i", "9000"}, {"b", "a", "c"}, 9000, -1, 0, true},
    };
    const std::map<std::string, std::string> contents = {
        {"a", a}, {"b", b}, {"c", c}, {"x", x}, {"y", y}};
    for (const TCase& t : cases) {
        std::vector<std::string> args = t.Options;
        args.push_back("--dec");
        args.insert(args.end(), t.Names.begin(), t.Names.end());
        std::vector<std::string> files;
        for (const std::string& name : t.Names)
            files.push_back(contents.at(name));
        std::vector<std::string> want;
        bool limited = false;
        if (t.Regions) {
            want = ReferenceRegions(files, t.Skip, t.Bytes);
            // The same rule as for rows: the limit is reached with the last region it allows.
            limited = t.Limit > 0 && want.size() >= t.Limit;
            if (limited)
                want.resize(t.Limit);
        } else {
            want = ReferenceRows(files, t.Limit, t.Skip, t.Bytes);
            limited = t.Limit > 0 && want.size() == t.Limit;
        }
        const TProcessResult r = Report(args);
        const std::string what = ::testing::PrintToString(args);
        EXPECT_EQ(ParsedLines(r.Out, t.Regions), want) << what;
        EXPECT_EQ(r.Status, want.empty() ? 0 : 1) << what;
        EXPECT_EQ(r.Err.find("stopped at the limit of ") != std::string::npos, limited)
            << what << r.Err;
        if (!t.Regions && t.Limit == 0) {
            EXPECT_GT(want.size(), 32735u) << "the case shows no cap";
        }
    }
}

// A size as a user may write it: with a suffix where it is a whole number of them.
std::string SizeText(std::int64_t value, std::mt19937& r)
{
    if (value > 0 && value % 1024 == 0 && r() % 2 == 0)
        return std::to_string(value / 1024) + (r() % 2 == 0 ? "K" : "KiB");
    if (value > 0 && value % 1000 == 0 && r() % 2 == 0)
        return std::to_string(value / 1000) + "kB";
    return std::to_string(value);
}

// The header lines that masks and starts add: each file's start in the file list, the masked
// bytes after it.
std::string OffsetNotes(const std::string& out)
{
    std::string notes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(";Masked bytes: ", 0) == 0)
            notes += line.substr(1, line.size() - 2) + ";";
        const std::size_t from = line.find("> from ");
        if (line.rfind("F", 0) == 0 && from != std::string::npos)
            notes += line.substr(from + 2, line.size() - from - 3) + ";";
    }
    return notes;
}

TEST_F(Cli, MasksAndStartsAgreeWithThePlainReference)
{
    constexpr std::int64_t Block = 10240;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 r(seed);
        const auto below = [&](std::int64_t n) {
            return n <= 0 ? 0 : static_cast<std::int64_t>(r() % static_cast<std::uint64_t>(n));
        };
        // 3 to 12 files around block edges, and some over several chunks of many workers.
        const std::int64_t sizes[] = {0,
                                      Block - 1,
                                      Block,
                                      Block + 1,
                                      5 * Block + 3,
                                      below(30 * Block),
                                      1 << 20,
                                      (1 << 20) + below(Block)};
        const std::int64_t size = sizes[below(8)];
        const std::size_t count = static_cast<std::size_t>(3 + below(10));
        const std::string base = RandomBytes(static_cast<std::size_t>(size), seed);
        std::vector<std::string> contents;
        std::vector<std::string> names;
        for (std::size_t k = 0; k < count; ++k) {
            std::string data = base;
            if (k > 0 && size > 0)
                for (std::int64_t at = below(997); at < size; at += 1 + below(size / 5 + 1))
                    data[static_cast<std::size_t>(at)] ^= static_cast<char>(1 + below(255));
            if (below(4) == 0)
                data.resize(static_cast<std::size_t>(below(size + 1)));
            contents.push_back(data);
            names.push_back(File("f" + std::to_string(k), data));
        }
        std::vector<std::string> args = {"--dec"};
        // A start for each file, some past their file's end; or one for all; or none.
        std::vector<std::int64_t> starts(count, 0);
        const std::int64_t how = below(3);
        if (how > 0) {
            const std::size_t given = how == 1 ? 1 : 2 + static_cast<std::size_t>(below(count - 1));
            std::string text;
            for (std::size_t k = 0; k < given; ++k) {
                const std::int64_t length = static_cast<std::int64_t>(contents[k].size());
                starts[k] = below(5) == 0 ? length + below(Block) : below(length / 3 + 2);
                text += (k == 0 ? "" : ":") + SizeText(starts[k], r);
            }
            // The files past those given start where the last one given does.
            for (std::size_t k = given; k < count; ++k)
                starts[k] = starts[given - 1];
            args.push_back("-i" + text);
        }
        // Masks at block edges, over a whole file, past every end, unsorted and overlapping.
        std::vector<TReferenceMask> masks;
        const std::int64_t maskCount = below(6);
        for (std::int64_t m = 0; m < maskCount; ++m) {
            const std::int64_t kind = below(4);
            const std::int64_t edge = (1 + below(size / Block + 1)) * Block;
            masks.push_back(kind == 0   ? TReferenceMask{edge - below(2), 1 + below(3)}
                            : kind == 1 ? TReferenceMask{0, size + Block}
                            : kind == 2 ? TReferenceMask{size + 3 * Block, Block}
                                        : TReferenceMask{below(size + 1), below(size / 2 + 1)});
        }
        if (!masks.empty()) {
            const auto text = [&](const TReferenceMask& m) {
                return SizeText(m.Start, r) + ":" + SizeText(m.Length, r);
            };
            if (below(2) == 0) {
                std::string list;
                for (const TReferenceMask& m : masks)
                    list += (list.empty() ? "" : ",") + text(m);
                args.push_back("--ignore=" + list);
            } else {
                std::string lines = "# masks\r\n\n";
                for (const TReferenceMask& m : masks)
                    lines += "  " + text(m) + (below(2) == 0 ? "  # why\n" : "\n");
                File("masks.txt", lines);
                args.push_back("--ignore-from=masks.txt");
            }
        }
        std::int64_t bytes = -1;
        if (below(4) == 0) {
            bytes = below(size + 2);
            args.push_back("-n" + std::to_string(bytes));
        }
        const bool regions = below(3) == 0;
        if (regions)
            args.push_back("--regions");
        args.push_back("--max-differences=0");
        std::int64_t masked = 0;
        const std::vector<std::string> rows =
            ReferenceOffsetRows(contents, starts, masks, bytes, &masked);
        const std::vector<std::string> want = regions ? ReferenceRegionsOf(rows) : rows;
        std::string notes;
        if (how == 2)
            for (const std::int64_t start : starts)
                notes += "from " + std::to_string(start) + ";";
        if (!masks.empty())
            notes += "Masked bytes: " + std::to_string(masked) + ";";

        args.insert(args.end(), names.begin(), names.end());
        // Any number of workers gives the same report.
        for (const char* workers : {"--workers=1", "--workers=2", "--workers=8"}) {
            std::vector<std::string> run = args;
            run.insert(run.begin(), workers);
            const std::string what =
                "seed " + std::to_string(seed) + ": " + ::testing::PrintToString(run);
            const TProcessResult r = Report(run);
            EXPECT_EQ(ParsedLines(r.Out, regions), want) << what;
            EXPECT_EQ(r.Status, rows.empty() ? 0 : 1) << what << r.Err;
            EXPECT_EQ(OffsetNotes(r.Out), notes) << what;
        }
    }
}

// Only masked bytes differ: nothing to tell, and the exit status says the files are the same.
TEST_F(Cli, MaskedDifferencesLeaveTheFilesIdentical)
{
    std::string a = RandomBytes(30000, 5);
    std::string b = a;
    for (const std::size_t o : {10239, 10240, 20000, 20001})
        b[o] = static_cast<char>(~b[o]);
    const std::string c = b.substr(0, 25000);
    File("a", a);
    File("b", b);
    File("c", c);
    File("masks", "10239:2 # the stamp\n19K:1024\n");
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Count;
    };
    const TCase cases[] = {
        {{"--ignore=10239:2,20000:2", "a", "b"}, 0, "0 (0x0)"},
        {{"--ignore=20000:2,10239:1", "a", "b"}, 1, "1 (0x1)"},
        {{"--ignore-from=masks", "a", "b"}, 0, "0 (0x0)"},
        {{"--ignore-from=masks", "-s", "a", "b"}, 0, ""},
        {{"--ignore-from=masks", "--regions", "a", "b"}, 0, "0 (0x0)"},
        // Where the shorter file has ended every offset differs, unless it is masked.
        {{"--ignore=10239:2,20000:10000", "a", "c"}, 0, "0 (0x0)"},
        {{"--ignore=10239:2,20000:9999", "a", "c"}, 1, "1 (0x1)"},
        // Files of different sizes are not taken to differ before the masks are seen.
        {{"--ignore=10239:2,20000:10000", "-s", "a", "c"}, 0, ""},
        {{"--ignore=0:1G", "--map=m.svg", "a", "b", "c"}, 0, "0 (0x0)"},
    };
    for (const TCase& t : cases) {
        const TProcessResult r = Report(t.Args);
        const std::string what = ::testing::PrintToString(t.Args);
        EXPECT_EQ(r.Status, t.Status) << what << r.Err;
        EXPECT_EQ(r.Err, "") << what;
        if (!t.Count.empty()) {
            EXPECT_EQ(r.Out.substr(r.Out.find("\r\n") + 2, t.Count.size() + 2), t.Count + "\r\n")
                << what;
        }
    }
}

#ifndef _WIN32
// GNU cmp's own -i SKIP1:SKIP2 with -l lists the same bytes; its byte numbers count from each
// start, from 1, where the report gives the first file's offsets. cmp stops where the shorter
// file ends; from there the report shows eof.
TEST_F(Cli, PerFileStartsAgreeWithCmp)
{
    struct TCase {
        std::size_t HeaderA;
        std::size_t HeaderB;
        std::size_t Body;
        std::size_t TailB; // bytes the second file has past the common body
    };
    const TCase cases[] = {
        {16, 100, 300000, 0}, {10240, 1, 50000, 7}, {0, 10239, 10241, 20000}, {5, 5, 100000, 0}};
    for (const TCase& c : cases) {
        std::string body = RandomBytes(c.Body, c.HeaderA + c.HeaderB);
        std::string other = body;
        for (std::size_t i = c.HeaderB % 97; i < other.size(); i += 333 + i % 17)
            other[i] = static_cast<char>(~other[i]);
        File("a", RandomBytes(c.HeaderA, 1) + body);
        File("b", RandomBytes(c.HeaderB, 2) + other + RandomBytes(c.TailB, 3));
        const std::string skips = std::to_string(c.HeaderA) + ":" + std::to_string(c.HeaderB);
        const std::string command =
            "cmp -l -i " + skips + " '" + (Dir / "a") + "' '" + (Dir / "b") + "' 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::vector<std::string> want;
        long long at = 0;
        unsigned x = 0;
        unsigned y = 0;
        while (std::fscanf(pipe, "%lld %o %o", &at, &x, &y) == 3)
            want.push_back(std::to_string(static_cast<long long>(c.HeaderA) + at - 1) + "|" +
                           std::to_string(x) + "|" + std::to_string(y));
        ::pclose(pipe);
        ASSERT_GT(want.size(), 20u);
        const TProcessResult r = Report({"--dec", "--max-differences=0", "-i", skips, "a", "b"});
        EXPECT_EQ(r.Status, 1);
        std::vector<std::string> rows = ParsedLines(r.Out, false);
        // Past cmp's end the second file's tail shows, each row with eof in the first column.
        const std::size_t common = want.size();
        ASSERT_GE(rows.size(), common);
        for (std::size_t i = common; i < rows.size(); ++i)
            EXPECT_NE(rows[i].find("|eof|"), std::string::npos) << rows[i];
        EXPECT_EQ(rows.size() - common, c.TailB) << skips;
        rows.resize(common);
        EXPECT_EQ(rows, want) << skips;
        EXPECT_NE(r.Out.find("F1 - a <" + std::to_string(c.HeaderA + c.Body) + "b> from " +
                             std::to_string(c.HeaderA) + "\r\n"),
                  std::string::npos);
    }
}
#endif

// Masks and starts that cannot be read are told on one line, naming the range, the line or the
// file, with exit status 2; nothing is compared.
TEST_F(Cli, BadMasksAndStartsAreOneLineErrors)
{
    File("a", "abc");
    File("b", "abd");
    File("bad.txt", "# masks\n10:2\n\n12\n");
    File("bad2.txt", "5K:1\n1:2:3\n");
    File("bad3.txt", "0x10:4\n");
    const std::string hint = " (try 'quorvel-report --help')\n";
    const std::string expected = "invalid range (START:LENGTH expected)";
    struct TCase {
        std::vector<std::string> Args;
        std::string Err;
    };
    const TCase cases[] = {
        {{"-i", "1:2:3", "a", "b"}, "quorvel-report: -i 1:2:3: 3 starts for 2 files" + hint},
        {{"--ignore-initial=0:0:0:0", "a", "b"},
         "quorvel-report: -i 0:0:0:0: 4 starts for 2 files" + hint},
        {{"-i", "1::2", "a", "b"}, "quorvel-report: 1::2: invalid number of bytes" + hint},
        {{"-i", ":5", "a", "b"}, "quorvel-report: :5: invalid number of bytes" + hint},
        {{"-i", "5:", "a", "b"}, "quorvel-report: 5:: invalid number of bytes" + hint},
        {{"-i", "1:x", "a", "b"}, "quorvel-report: 1:x: invalid number of bytes" + hint},
        {{"--ignore=5", "a", "b"}, "quorvel-report: --ignore=5: " + expected + ": '5'" + hint},
        {{"--ignore=1:2,", "a", "b"}, "quorvel-report: --ignore=1:2,: " + expected + ": ''" + hint},
        {{"--ignore=", "a", "b"}, "quorvel-report: --ignore=: " + expected + ": ''" + hint},
        {{"--ignore=1:2,x:1", "a", "b"},
         "quorvel-report: --ignore=1:2,x:1: " + expected + ": 'x:1'" + hint},
        {{"--ignore=1:2Q", "a", "b"},
         "quorvel-report: --ignore=1:2Q: " + expected + ": '1:2Q'" + hint},
        {{"--ignore=-1:2", "a", "b"},
         "quorvel-report: --ignore=-1:2: " + expected + ": '-1:2'" + hint},
        {{"a", "b", "--ignore"}, "quorvel-report: --ignore: option requires an argument" + hint},
        {{"--ignore-from=bad.txt", "a", "b"},
         "quorvel-report: bad.txt:4: " + expected + ": '12'\n"},
        {{"--ignore-from=bad2.txt", "a", "b"},
         "quorvel-report: bad2.txt:2: " + expected + ": '1:2:3'\n"},
        {{"--ignore-from=bad3.txt", "a", "b"},
         "quorvel-report: bad3.txt:1: " + expected + ": '0x10:4'\n"},
        {{"--ignore-from=missing.txt", "a", "b"},
         "quorvel-report: missing.txt: " + MissingFileReason() + "\n"},
    };
    for (const TCase& c : cases) {
        const TProcessResult r = Report(c.Args);
        const std::string what = ::testing::PrintToString(c.Args);
        EXPECT_EQ(r.Status, 2) << what;
        EXPECT_EQ(r.Err, c.Err) << what;
        EXPECT_EQ(r.Out, "") << what;
    }
}

#ifndef _WIN32
TEST_F(Cli, ATemporaryFileThatCannotBeMadeIsTrouble)
{
    File("x", std::string(200000, 'x'));
    File("y", std::string(200000, 'y'));
    const TProcessResult r = RunProcess(
        {"/bin/sh", "-c", "TMPDIR=/nonexistent exec \"$0\" --max-differences=0 x y", Tool},
        Dir.Path, Scratch.Path);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "quorvel-report: /nonexistent: No such file or directory\n");

    // Nothing is written over the output when there is no whole report for it.
    File("r.txt", "kept");
    const TProcessResult toFile = RunProcess(
        {"/bin/sh", "-c", "TMPDIR=/nonexistent exec \"$0\" --max-differences=0 -o r.txt x y", Tool},
        Dir.Path, Scratch.Path);
    EXPECT_EQ(toFile.Status, 2);
    EXPECT_EQ(ReadBytes(Dir / "r.txt"), "kept");
}
#endif

#ifdef _WIN32
// Sets an environment variable for the programs this test starts, and puts it back after.
class TEnvironment {
public:
    TEnvironment(const char* name, const std::string& value) : Name(name)
    {
        char old[32768];
        const DWORD length = GetEnvironmentVariableA(name, old, sizeof old);
        Had = length > 0 && length < sizeof old;
        if (Had)
            Old.assign(old, length);
        SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
    }
    ~TEnvironment() { SetEnvironmentVariableA(Name, Had ? Old.c_str() : nullptr); }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    const char* Name;
    std::string Old;
    bool Had = false;
};

TEST_F(Cli, TheTemporaryFolderIsNamedWhenItCannotServe)
{
    // 200000 differences do not fit in memory and go to the temporary folder.
    File("x", std::string(200000, 'x'));
    File("y", std::string(200000, 'y'));
    ASSERT_EQ(Report({"--max-differences=0", "-o", "want.txt", "x", "y"}).Status, 1);
    const std::string missing = Dir.Path + "\\missing";
    {
        TEnvironment tmp("TMP", missing);
        TEnvironment temp("TEMP", missing);
        const TProcessResult r = Report({"--max-differences=0", "-o", "r.txt", "x", "y"});
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Err, "quorvel-report: " + missing + ": No such file or directory\n");
        EXPECT_FALSE(std::filesystem::exists(Dir / "r.txt"));
    }
    // A folder past MAX_PATH, which GetTempPathW refuses: used where the system allows such
    // paths, and named where it does not.
    std::wstring longFolder = L"\\\\?\\" + Wide(Dir.Path);
    for (int i = 0; i < 3; ++i) {
        longFolder += L"\\" + std::wstring(100, L'a' + i);
        ASSERT_TRUE(CreateDirectoryW(longFolder.c_str(), nullptr));
    }
    const std::string longName = Dir.Path + "\\" + std::string(100, 'a') + "\\" +
                                 std::string(100, 'b') + "\\" + std::string(100, 'c');
    TEnvironment tmp("TMP", longName);
    TEnvironment temp("TEMP", longName);
    const TProcessResult r = Report({"--max-differences=0", "-o", "r.txt", "x", "y"});
    if (r.Status == 1)
        EXPECT_EQ(ReadBytes(Dir / "r.txt"), ReadBytes(Dir / "want.txt"));
    else
        EXPECT_EQ(r.Err.rfind("quorvel-report: " + longName + ": ", 0), 0u) << r.Err;
}

TEST_F(Cli, AReaderThatClosesThePipeEndsTheRunQuietly)
{
    File("x", std::string(200000, 'x'));
    File("y", std::string(200000, 'y'));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    // Only the writing end goes to the program: the pipe closes when this test lets go of it.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    TProcess process({Tool, "--max-differences=0", "x", "y"}, Dir.Path, Scratch.Path, 0, nullptr,
                     writeEnd);
    CloseHandle(writeEnd);
    // The reader takes the start and goes, as "| more" left early does.
    char start[100];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(readEnd, start, sizeof start, &got, nullptr));
    CloseHandle(readEnd);
    const TProcessResult r = process.Finish(60000);
    EXPECT_EQ(r.Status, 141);
    EXPECT_EQ(r.Err, "");
}

#endif

TEST_F(Cli, RegionsOfAFileAgainstAShorterCopy)
{
    std::string a = RandomBytes(1000, 5);
    std::string b = a.substr(0, 990);
    b[4] = static_cast<char>(~b[4]);
    File("a.bin", a);
    File("b.bin", b);
    const std::string list = "F1 - a.bin <1000b>\r\nF2 - b.bin <990b>\r\n\r\n"
                             ";FIRST       LAST         BYTES\r\n";
    TProcessResult r = Report({"--regions", "a.bin", "b.bin"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, ";Number of regions\r\n2 (0x2)\r\n\r\n" + list +
                         "0x0000000004 0x0000000004 0x0000000001\r\n"
                         "0x00000003DE 0x00000003E7 0x000000000A\r\n");
    r = Report({"--regions", "--dec", "a.bin", "b.bin"});
    EXPECT_EQ(r.Out, ";Number of regions\r\n2\r\n\r\n" + list +
                         "000000000004 000000000004 000000000001\r\n"
                         "000000000990 000000000999 000000000010\r\n");
    // Without the header the lines of parts of a comparison can be put together.
    r = Report({"--regions", "--no-header", "-i", "900", "a.bin", "b.bin"});
    EXPECT_EQ(r.Out, "0x00000003DE 0x00000003E7 0x000000000A\r\n");
    r = Report({"--no-header", "-i", "998", "a.bin", "b.bin"});
    EXPECT_EQ(r.Out, "0x00000003E6 0x" + HexByte(a[998]) + " eof  \r\n0x00000003E7 0x" +
                         HexByte(a[999]) + " eof  \r\n");
}

TEST_F(Cli, QuietAnswersByExitStatusAlone)
{
    File("a", "same bytes");
    File("b", "same bytes");
    File("c", "sane bytes");
    File("longer", "same bytes and more");
    struct TCase {
        std::vector<std::string> Args;
        int Status;
    };
    const TCase cases[] = {
        {{"-s", "a", "b"}, 0},
        {{"--quiet", "a", "b", "a"}, 0},
        {{"--silent", "a", "c"}, 1},
        {{"-s", "a", "b", "c"}, 1},
        {{"-s", "a", "longer"}, 1},
        {{"-s", "-n", "10", "a", "longer"}, 0},
        {{"-s", "-i", "3", "-n", "5", "a", "c"}, 0},
        {{"-s", "a", "missing"}, 2},
        {{"-s", ".", "a"}, 2},
        {{"-s", "-o", "r.txt", "a", "c"}, 1},
    };
    for (const TCase& c : cases) {
        const TProcessResult r = Report(c.Args);
        EXPECT_EQ(r.Status, c.Status) << ::testing::PrintToString(c.Args);
        EXPECT_EQ(r.Out + r.Err, "") << ::testing::PrintToString(c.Args);
    }
    EXPECT_FALSE(std::ifstream(Dir / "r.txt").good()) << "quiet writes no report";
}

TEST_F(Cli, QuietReadsNoFurtherThanItMust)
{
    // A terabyte each, sparse: reading either pair to the end would take many minutes.
    File("big1", "");
    File("big2", "x");
    File("big3", "");
    ASSERT_TRUE(SetFileSize(Dir / "big1", 1LL << 40));
    ASSERT_TRUE(SetFileSize(Dir / "big2", 1LL << 40));
    ASSERT_TRUE(SetFileSize(Dir / "big3", (1LL << 40) + 1));
    // The first difference, at offset 0, answers.
    EXPECT_EQ(Report({"-s", "big1", "big2"}).Status, 1);
    // Regular files of different sizes differ without a byte read.
    EXPECT_EQ(Report({"-s", "big1", "big3"}).Status, 1);
}

// The number of differing offsets the map's caption gives, or -1.
long long MapDifferences(const std::string& svg)
{
    const std::size_t at = svg.find(" differing offset");
    if (at == std::string::npos)
        return -1;
    std::size_t from = at;
    while (from > 0 && svg[from - 1] >= '0' && svg[from - 1] <= '9')
        --from;
    return from == at ? -1 : std::stoll(svg.substr(from, at - from));
}

TEST_F(Cli, TheMapCountsEveryDifferenceAndLeavesTheRestAsItWas)
{
    std::string a = RandomBytes(60000, 5);
    std::string b = a;
    for (std::size_t i = 100; i < 40100; ++i)
        b[i] = static_cast<char>(b[i] ^ 1);
    File("a", a);
    File("b", b);
    File("same", a);
    struct TCase {
        std::vector<std::string> Args;
        long long Mapped;
    };
    // Whatever stops the report early, the map goes on over the whole range.
    const TCase cases[] = {
        {{"a", "b"}, 40000},
        {{"--max-differences=7", "a", "b"}, 40000},
        {{"-s", "a", "b"}, 40000},
        {{"-s", "a", "same"}, 0},
        {{"--regions", "--max-differences=1", "a", "b", "same"}, 40000},
        {{"--dec", "-i", "20000", "-n", "1000", "a", "b"}, 1000},
        {{"-o", "report.txt", "--no-header", "a", "b"}, 40000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TProcessResult plain = Report(c.Args);
        const std::string plainReport = ReadBytes(Dir / "report.txt");
        std::vector<std::string> args = c.Args;
        args.insert(args.begin(), "--map=map.svg");
        const TProcessResult mapped = Report(args);
        EXPECT_EQ(mapped.Status, plain.Status);
        EXPECT_EQ(mapped.Out, plain.Out);
        EXPECT_EQ(mapped.Err, plain.Err);
        EXPECT_EQ(ReadBytes(Dir / "report.txt"), plainReport);
        EXPECT_EQ(MapDifferences(ReadBytes(Dir / "map.svg")), c.Mapped);
        std::remove((Dir / "map.svg").c_str());
    }
}

TEST_F(Cli, TheMapIsSavedAsAReportIs)
{
    File("a", "first file");
    File("b", "first fill");
    File("map.svg", "the old picture");
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
    };
    const TCase cases[] = {
        {{"--map=a", "a", "b"}, 2, "quorvel-report: a: "},
        {{"--map", "", "a", "b"}, 2, "quorvel-report: the map file name is empty"},
        {{"--map=map.svg", "-o", "map.svg", "a", "b"},
         2,
         "quorvel-report: map.svg: the map and the report cannot be the same file"},
        // Nothing compared, nothing drawn: the old picture stays.
        {{"--map=map.svg", "a", "missing"}, 2, "quorvel-report: missing: "},
        {{"--map=no/such/folder/map.svg", "-s", "a", "b"}, 2, ""},
        {{"--map=no/such/folder/map.svg", "-o", "report.txt", "a", "b"},
         2,
         "quorvel-report: no/such/folder/map.svg: "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TProcessResult r = Report(c.Args);
        EXPECT_EQ(r.Status, c.Status);
        EXPECT_EQ(r.Err.substr(0, c.Err.size()), c.Err);
        EXPECT_EQ(r.Err.empty(), c.Err.empty()) << r.Err;
    }
    EXPECT_EQ(ReadBytes(Dir / "a"), "first file");
    EXPECT_EQ(ReadBytes(Dir / "map.svg"), "the old picture");
    // The report is written even where the picture could not be.
    EXPECT_NE(ReadBytes(Dir / "report.txt").find("0x0000000009"), std::string::npos);

    // "-" is a file name like any other, and a picture replaces what was there.
    const TProcessResult dash = Report({"--map=-", "--map=map.svg", "a", "b"});
    EXPECT_EQ(dash.Status, 1);
    EXPECT_FALSE(std::ifstream(Dir / "-").good()) << "the last --map counts";
    EXPECT_EQ(Report({"-s", "--map", "-", "a", "b"}).Status, 1);
    EXPECT_EQ(MapDifferences(ReadBytes(Dir / "-")), 1);
    EXPECT_EQ(MapDifferences(ReadBytes(Dir / "map.svg")), 1);
}

// The map and the report onto one file, however it is named, are refused before anything is
// written, with one message: the report would replace the map, or the two be mixed.
TEST_F(Cli, TheMapAndTheReportAreNeverOneFile)
{
    File("a", "first file");
    File("b", "first fill");
    File("same.svg", "old");
    struct TCase {
        std::string Redirect; // the shell's command line with standard output sent elsewhere
        std::vector<std::string> Options;
        std::string Map;     // the name the message gives
        std::string Written; // the file that must not change
    };
    std::vector<TCase> cases = {
        {"", {"--map=new.svg", "-o", "./new.svg"}, "new.svg", "new.svg"},
        {"", {"--map=new.svg", "-o", "NEW.svg"}, "new.svg", "new.svg"},
        {"", {"--map=same.svg", "-o", "same.svg"}, "same.svg", "same.svg"},
    };
#ifdef _WIN32
    // File names are the same whatever their case there; on Linux NEW.svg is another file.
    const bool caseBlind = true;
#else
    const bool caseBlind = false;
    ASSERT_EQ(::symlink("new.svg", (Dir / "link.svg").c_str()), 0);
    cases.push_back({"", {"--map=link.svg", "-o", "new.svg"}, "link.svg", "new.svg"});
    const std::string run = "\"$0\" \"$@\"";
    cases.push_back({run + " 1<>same.svg", {"--map=same.svg"}, "same.svg", "same.svg"});
    cases.push_back({run + " >out.txt", {"--map=/dev/stdout"}, "/dev/stdout", "out.txt"});
    // A pipe, whose status the shell would hide behind cat's.
    cases.push_back({"{ " + run + "; echo $? >status; } | cat; exit $(cat status)",
                     {"--map=/dev/stdout"},
                     "/dev/stdout",
                     "new.svg"});
#endif
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Redirect + " " + ::testing::PrintToString(c.Options));
        File("same.svg", "old");
        std::remove((Dir / "new.svg").c_str());
        std::remove((Dir / "NEW.svg").c_str());
        std::vector<std::string> args = c.Options;
        args.insert(args.end(), {"a", "b"});
        args.insert(args.begin(), Tool);
        if (!c.Redirect.empty())
            args.insert(args.begin(), {"/bin/sh", "-c", c.Redirect});
        const TProcessResult r = RunProcess(args, Dir.Path, Scratch.Path);
        if (!caseBlind && c.Options.back() == "NEW.svg") {
            EXPECT_EQ(r.Status, 1) << r.Err;
            continue;
        }
        EXPECT_EQ(r.Status, 2);
        EXPECT_EQ(r.Err, "quorvel-report: " + c.Map +
                             ": the map and the report cannot be the same file (try "
                             "'quorvel-report --help')\n");
        EXPECT_EQ(r.Out, "");
        // Nothing written: a new file is not made, an old one keeps its bytes, and what the
        // shell emptied stays empty.
        const std::string now = ReadBytes(Dir / c.Written);
        EXPECT_TRUE(now == (c.Written == "same.svg" ? "old" : "")) << "written: " << now.size();
        EXPECT_FALSE(std::ifstream(Dir / "new.svg").good());
    }
}

TEST_F(Cli, OptionsAreSpelledTheGnuWays)
{
    File("a", "abc");
    File("b", "abd");
    const std::string want = Report({"a", "b"}).Out;
    ASSERT_NE(want, "");
    const std::vector<std::vector<std::string>> spellings = {
        {"-or.txt", "a", "b"},           {"-o", "r.txt", "a", "b"}, {"--output=r.txt", "a", "b"},
        {"--output", "r.txt", "a", "b"}, {"--out=r.txt", "a", "b"}, {"a", "-o", "r.txt", "b"},
        {"a", "b", "--ou", "r.txt"},     {"--hex", "a", "--", "b"},
    };
    for (const auto& args : spellings) {
        std::remove((Dir / "r.txt").c_str());
        const TProcessResult r = Report(args);
        EXPECT_EQ(r.Status, 1) << ::testing::PrintToString(args) << r.Err;
        const bool toFile = std::find(args.begin(), args.end(), "--hex") == args.end();
        EXPECT_EQ(toFile ? ReadBytes(Dir / "r.txt") : r.Out, want)
            << ::testing::PrintToString(args);
    }
}

TEST_F(Cli, HelpAndVersionFollowGnuAndCheckTheirWrites)
{
    const TProcessResult help = Report({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(Report({"-h"}).Out, help.Out);
    for (const char* option :
         {"--hex", "--dec", "--output=FILE", "--quiet", "--silent", "--ignore-initial=SKIP",
          "--bytes=LIMIT", "--max-differences=N", "--regions", "--no-header", "--majority",
          "--consensus=FILE", "--format=FORMAT", "--help", "--version", "-i SKIP1:SKIP2",
          "--ignore=START:LENGTH", "--ignore-from=FILE"})
        EXPECT_NE(help.Out.find(option), std::string::npos) << option;

    const TProcessResult version = Report({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(Report({"-V"}).Out, version.Out);
    std::string versionText = version.Out;
#ifdef _WIN32
    // Standard output is text there: its lines end in CR LF.
    versionText.erase(std::remove(versionText.begin(), versionText.end(), '\r'), versionText.end());
#endif
    EXPECT_EQ(versionText.rfind(std::string("quorvel-report (Quorvel) ") + QUORVEL_VERSION +
                                    "\n"
                                    "Copyright (c) 2026 The Quorvel developers\nLicense: MIT",
                                0),
              0u)
        << version.Out;
#ifndef _WIN32
    for (const char* option : {"--help", "--version"}) {
        const TProcessResult full =
            RunProcess({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", Tool, option}, Dir.Path,
                       Scratch.Path);
        EXPECT_EQ(full.Status, 2) << option;
        EXPECT_EQ(full.Err, "quorvel-report: standard output: No space left on device\n");
    }
#endif
}

// What a run stopped by Ctrl+C at once writes for the two sparse files below: the count line
// says that the comparison did not finish.
const std::string StoppedReport =
    ";Number of differences\r\nNot finished, stopped by Ctrl+C: 0 (0x0)\r\n\r\n"
    "F1 - big1 <1099511627776b>\r\n"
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
    const HANDLE console =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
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

// This test's own console, which the program writes on and whose screen can be read back.
class TConsole {
public:
    TConsole()
    {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        Handle =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, 0, nullptr);
        std::fflush(stdout);
        if (Handle != INVALID_HANDLE_VALUE && !GetConsoleScreenBufferInfo(Handle, &Start)) {
            CloseHandle(Handle);
            Handle = INVALID_HANDLE_VALUE;
        }
    }
    ~TConsole()
    {
        if (Handle != INVALID_HANDLE_VALUE)
            CloseHandle(Handle);
    }
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    [[nodiscard]] bool Usable() const { return Handle != INVALID_HANDLE_VALUE; }
    [[nodiscard]] CONSOLE_SCREEN_BUFFER_INFO Info() const
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(Handle, &info);
        return info;
    }
    // One row of the screen, without the blanks at its end.
    [[nodiscard]] std::wstring Row(SHORT y) const
    {
        std::wstring text(static_cast<std::size_t>(Info().dwSize.X), L'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(Handle, text.data(), static_cast<DWORD>(text.size()),
                                    COORD{0, y}, &read);
        text.resize(read);
        text.erase(text.find_last_not_of(L' ') + 1);
        return text;
    }
    // Whether some row of the screen reads exactly so.
    [[nodiscard]] bool Shows(const std::wstring& line) const
    {
        for (SHORT y = 0; y < Info().dwSize.Y; ++y)
            if (Row(y) == line)
                return true;
        return false;
    }

    HANDLE Handle = INVALID_HANDLE_VALUE;
    CONSOLE_SCREEN_BUFFER_INFO Start{};
};

const char* const NoConsole = "no console here; under wine one exists only with a terminal (the "
                              "cli_console_tests entry runs this under script)";

TEST_F(Cli, NamesShowAsTheyAreOnTheConsole)
{
    const TConsole console;
    if (!console.Usable())
        GTEST_SKIP() << NoConsole;
    // Beyond any one ANSI code page: Western, Polish and Cyrillic letters in one name.
    const std::string missing = "café-zażółć-Съешь.bin";
    File("b", "b");
    const TProcessResult told =
        TProcess({Tool, missing, "b"}, Dir.Path, Scratch.Path, 0, console.Handle).Finish(60000);
    EXPECT_EQ(told.Status, 2);
    EXPECT_TRUE(console.Shows(Wide("quorvel-report: " + missing + ": " + MissingFileReason())))
        << "the message is not on the console as it was written";

    // Made through the wide API: the narrow one would take the names as ANSI.
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"café.bin", "ab"}, {"Съешь.bin", "ac"}}) {
        const HANDLE file = CreateFileW(Wide(Dir / name).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    const TProcessResult shown = TProcess({Tool, "café.bin", "Съешь.bin"}, Dir.Path, Scratch.Path,
                                          0, nullptr, console.Handle)
                                     .Finish(60000);
    EXPECT_EQ(shown.Status, 1) << shown.Err;
    EXPECT_TRUE(console.Shows(L"F1 - café.bin <2b>"));
    EXPECT_TRUE(console.Shows(L"F2 - Съешь.bin <2b>"));
}

TEST_F(CliInterrupt, ProgressKeepsToOneRowWhenNarrowOnTheConsole)
{
    TConsole console;
    if (!console.Usable())
        GTEST_SKIP() << NoConsole;
    // Narrower than the progress line, which would wrap and leave a row behind at each redraw.
    // Wine's console on a terminal keeps the terminal's width: the cli_narrow_console_tests
    // entry runs this on one 30 columns wide.
    const COORD size = console.Start.dwSize;
    if (size.X > 30 && !SetConsoleScreenBufferSize(console.Handle, COORD{30, size.Y}))
        GTEST_SKIP() << "this console cannot be made narrower";
    const int columns = console.Info().dwSize.X;
    const SHORT row = console.Info().dwCursorPosition.Y;
    TProcess process({Tool, "-o", "report.txt", "big1", "big2"}, Dir.Path, Scratch.Path, 0,
                     console.Handle);
    std::wstring seen;
    for (int tries = 0; tries < 200 && seen.find(L"quorvel-report:") == std::wstring::npos;
         ++tries) {
        Sleep(50);
        seen = console.Row(row);
    }
    // Several redraws, a tenth of a second apart.
    Sleep(1000);
    const CONSOLE_SCREEN_BUFFER_INFO during = console.Info();
    const std::wstring after = console.Row(row);
    const std::wstring below = console.Row(static_cast<SHORT>(row + 1));
    process.Finish(0);
    SetConsoleScreenBufferSize(console.Handle, size);

    EXPECT_EQ(seen.rfind(L"quorvel-report:", 0), 0u) << "no progress line drawn";
    EXPECT_LT(after.size(), static_cast<std::size_t>(columns));
    EXPECT_EQ(after.rfind(L"quorvel-report:", 0), 0u);
    EXPECT_EQ(during.dwCursorPosition.Y, row) << "the line went on to the next row";
    EXPECT_EQ(below, L"");
}
#else
TEST_F(CliInterrupt, ARunOverASecondShowsProgressOnATerminalAndClearsIt)
{
    // script(1) gives the program a terminal; timeout stops the run with Ctrl+C after 2.5 s.
    // --foreground sends that Ctrl+C once: without it timeout also signals its process group,
    // and a second Ctrl+C that arrives after the first was handled rightly ends at once.
    const std::string command = "exec timeout --foreground --preserve-status -s INT 2.5 '" + Tool +
                                "' -o report.txt big1 big2";
    // A root without /dev/pts (a bare chroot) has no terminal to give.
    if (RunProcess({"/usr/bin/script", "-qec", "true", "/dev/null"}, Dir.Path, Scratch.Path)
            .Status != 0)
        GTEST_SKIP() << "script(1) cannot make a terminal here";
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
