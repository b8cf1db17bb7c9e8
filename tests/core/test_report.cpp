// SPDX-License-Identifier: MIT
// The report writer over tables built by hand: exact bytes, bounds and failures.

#include "process.h"
#include "report.h"
#include "reportstream.h"
#include "rowtexts.h"
#include "savefile.h"
#include "stalledreader.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#endif
#ifndef _WIN32
#include <dirent.h>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#endif

namespace {

std::string Report(const TCFiles& files, std::int32_t diffCount, TLayout layout)
{
    std::string out;
    // The writer hands over its text in pieces, and true from the sink tells it to go on. A piece
    // is a view, so it is copied into the result at once.
    EXPECT_TRUE(WriteReport(files, diffCount, layout, [&](std::string_view data) {
        out.append(data);
        return true;
    }));
    return out;
}

// The two files of the worked example: they differ at offset 16 and where the second has ended.
TCFiles WorkedExample()
{
    // Column 0 is the offset column, and the captions of the files start at 1.
    TCFiles files(2);
    files.SetCaption(0, "OFFSET");
    files.SetCaption(1, "C:\\work\\old.bin <1235b>");
    files.SetCaption(2, "C:\\work\\new.bin <1234b>");
    const std::int16_t first[] = {0x41, 0x61};
    // The second file is 1234 bytes long, so its last byte is at 1233 and it has ended at 1234,
    // where the first file still holds 0xAB.
    const std::int16_t second[] = {0xAB, TRowBatch::EndOfFile};
    files.AppendRow(16, first);
    files.AppendRow(1234, second);
    return files;
}

// The offset takes 13 characters, 0x with ten digits and a space, and each cell takes five, so eof
// is padded with two spaces. Only this layout repeats the count in hex.
const std::string WorkedHex = ";Number of differences\r\n"
                              "2 (0x2)\r\n"
                              "\r\n"
                              "F1 - C:\\work\\old.bin <1235b>\r\n"
                              "F2 - C:\\work\\new.bin <1234b>\r\n"
                              "\r\n"
                              ";OFFSET      F1   F2   \r\n"
                              "0x0000000010 0x41 0x61 \r\n"
                              "0x00000004D2 0xAB eof  \r\n";
// Twelve digits and a space make the offset 13 characters wide here too, so both layouts share one
// header line.
const std::string WorkedDec = ";Number of differences\r\n"
                              "2\r\n"
                              "\r\n"
                              "F1 - C:\\work\\old.bin <1235b>\r\n"
                              "F2 - C:\\work\\new.bin <1234b>\r\n"
                              "\r\n"
                              ";OFFSET      F1   F2   \r\n"
                              "000000000016 065  097  \r\n"
                              "000000001234 171  eof  \r\n";

TEST(Report, ReproducesTheWorkedExampleByteForByte)
{
    const TCFiles files = WorkedExample();
    EXPECT_EQ(Report(files, 2, TLayout::Hex), WorkedHex);
    EXPECT_EQ(Report(files, 2, TLayout::Dec), WorkedDec);
    // Fixed sizes guard the expected texts themselves. The hex one is 24 for the title, 9 for the
    // count, 2, twice 30 for the files, 2, and three lines of 25; the decimal one is 6 shorter, as
    // it lacks " (0x2)".
    EXPECT_EQ(WorkedHex.size(), 172u);
    EXPECT_EQ(WorkedDec.size(), 166u);
}

TEST(Report, WithoutDifferencesEndsAtTheHeaderLine)
{
    TCFiles files(2);
    files.SetCaption(0, "OFFSET");
    files.SetCaption(1, "a <3b>");
    files.SetCaption(2, "b <3b>");
    // The header line is written even when no row follows it.
    EXPECT_EQ(Report(files, 0, TLayout::Hex),
              ";Number of differences\r\n0 (0x0)\r\n\r\nF1 - a <3b>\r\nF2 - b <3b>\r\n\r\n"
              ";OFFSET      F1   F2   \r\n");
    EXPECT_EQ(Report(files, 0, TLayout::Dec),
              ";Number of differences\r\n0\r\n\r\nF1 - a <3b>\r\nF2 - b <3b>\r\n\r\n"
              ";OFFSET      F1   F2   \r\n");
}

TEST(Report, ElevenFilesWidenTheHeaderFromF10AndKeepRowCellsFiveWide)
{
    TCFiles files(11);
    files.SetCaption(0, "OFFSET");
    std::vector<std::int16_t> bytes;
    for (int c = 1; c <= 11; ++c) {
        files.SetCaption(c, "f" + std::to_string(c));
        // The first ten files hold their own number as value and the eleventh has ended, so a
        // swapped column would show in the row.
        bytes.push_back(c == 11 ? TRowBatch::EndOfFile : static_cast<std::int16_t>(c));
    }
    files.AppendRow(32767, bytes.data());
    const std::string hex = Report(files, 1, TLayout::Hex);
    EXPECT_NE(hex.find("\r\nF10 - f10\r\nF11 - f11\r\n"), std::string::npos);
    // A header cell is the name and three spaces, so F10 and F11 take six characters while the
    // cells below them stay at five.
    EXPECT_NE(
        hex.find(";OFFSET      F1   F2   F3   F4   F5   F6   F7   F8   F9   F10   F11   \r\n"),
        std::string::npos);
    const std::string hexRow =
        "0x0000007FFF 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0A eof  \r\n";
    // Cutting from the end also proves that nothing follows the last row.
    EXPECT_EQ(hex.substr(hex.size() - hexRow.size()), hexRow);
    const std::string dec = Report(files, 1, TLayout::Dec);
    const std::string decRow =
        "000000032767 001  002  003  004  005  006  007  008  009  010  eof  \r\n";
    EXPECT_EQ(dec.substr(dec.size() - decRow.size()), decRow);
    // 13 for the offset, 55 for eleven cells and 2 for the line end make 70.
    EXPECT_EQ(hexRow.size(), 13u + 5u * 11u + 2u);
}

TEST(Report, RowsStopAtTheCountAndAtTheRowsTheTableHolds)
{
    const TCFiles files = WorkedExample();
    // A row on its way: the count is ahead of the rows. The count line tells the rows written,
    // not the count.
    const std::string ahead = Report(files, 3, TLayout::Hex);
    EXPECT_EQ(ahead.substr(0, 33), ";Number of differences\r\n2 (0x2)\r\n");
    EXPECT_EQ(ahead.substr(ahead.find("\r\n0x00000004D2")), "\r\n0x00000004D2 0xAB eof  \r\n");
    // A count below the rows bounds them too.
    const std::string one = Report(files, 1, TLayout::Dec);
    // The count starts at 24, right after the title line.
    EXPECT_EQ(one.substr(24, 3), "1\r\n");
    // A row of two files is 25 characters; the 2 more are the line end before it, which shows that
    // the row starts its line.
    EXPECT_EQ(one.substr(one.size() - 27), "\r\n000000000016 065  097  \r\n");
    // A negative count is taken as zero: no rows, and 0 in the count line.
    const std::string none = Report(files, -5, TLayout::Dec);
    EXPECT_EQ(none.substr(24, 3), "0\r\n");
    EXPECT_EQ(none.find("000000000016"), std::string::npos);
}

TEST(Report, LargestCountAndLongNames)
{
    TCFiles files(2);
    files.SetCaption(0, "OFFSET");
    // Long enough to show a name cut short by a small fixed buffer.
    const std::string longName(5000, 'n');
    files.SetCaption(1, longName);
    files.SetCaption(2, "x");
    const std::int16_t bytes[] = {1, TRowBatch::EndOfFile};
    for (int r = 0; r < 32735; ++r)
        files.AppendRow(static_cast<std::uint64_t>(r), bytes);
    const std::string hex = Report(files, 32735, TLayout::Hex);
    // 32735 is 0x7FDF, and the line takes 16 characters with its line end.
    EXPECT_EQ(hex.substr(24, 16), "32735 (0x7FDF)\r\n");
    EXPECT_NE(hex.find("F1 - " + longName + "\r\n"), std::string::npos);
    EXPECT_EQ(Report(files, 32735, TLayout::Dec).substr(24, 7), "32735\r\n");
}

// Reads a shown name back as a reader of the report would: \u{HEX} is that code point (in
// UTF-8), any other byte is itself. Written apart from the writer, to hold it to its promise.
std::string ReadShownName(const std::string& shown)
{
    std::string name;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::size_t close = shown.find('}', i);
        if (shown.compare(i, 3, "\\u{") == 0 && close != std::string::npos && close > i + 3 &&
            shown.find_first_not_of("0123456789ABCDEF", i + 3) == close) {
            const unsigned long code = std::stoul(shown.substr(i + 3, close - i - 3), nullptr, 16);
            if (code < 0x80) {
                name += static_cast<char>(code);
            } else if (code < 0x800) {
                name += static_cast<char>(0xC0 | (code >> 6));
                name += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                name += static_cast<char>(0xE0 | (code >> 12));
                name += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                name += static_cast<char>(0x80 | (code & 0x3F));
            }
            i = close;
        } else {
            name += shown[i];
        }
    }
    return name;
}

TEST(Report, NoNameCanEndALineOfTheFileList)
{
    struct TCase {
        std::string Name;
        std::string Shown;
    };
    const TCase cases[] = {
        // A name shaped to add a file list, a column header and a row of its own.
        {"a\r\nF2 - forged <1b>\r\n\r\n;OFFSET      F1   F2   \r\n0x0000000000 0x00 0x01 ",
         "a\\u{0D}\\u{0A}F2 - forged <1b>\\u{0D}\\u{0A}\\u{0D}\\u{0A};OFFSET      F1   F2   "
         "\\u{0D}\\u{0A}0x0000000000 0x00 0x01 "},
        {"lf\nonly", "lf\\u{0A}only"},
        {"tab\tesc\x1b[2Jdel\x7f", "tab\\u{09}esc\\u{1B}[2Jdel\\u{7F}"},
        // NEL and CSI (C1), the line and the paragraph separator, in UTF-8.
        {"nel\xC2\x85"
         "csi\xC2\x9B",
         "nel\\u{85}csi\\u{9B}"},
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\\u{2028}ps\\u{2029}"},
        // Backslashes stay, unless one would read as an escape.
        {"C:\\work\\old.bin", "C:\\work\\old.bin"},
        {"\\\\server\\share\\u2028.bin", "\\\\server\\share\\u2028.bin"},
        {"looks\\u{0A}escaped", "looks\\u{5C}u{0A}escaped"},
        {"\\\\u{41}\\", "\\\\u{5C}u{41}\\"},
        {"back\\\r", "back\\\\u{0D}"},
        // Letters beyond ASCII, and bytes that are not UTF-8, are no control characters.
        {"caf\xC3\xA9 \xC3\x85 \xE2\x82\xAC", "caf\xC3\xA9 \xC3\x85 \xE2\x82\xAC"},
        {"raw \xff\xfe\x80\x85 bytes", "raw \xff\xfe\x80\x85 bytes"},
    };
    for (const TCase& c : cases) {
        TCFiles files(2);
        files.SetCaption(0, "OFFSET");
        files.SetCaption(1, c.Name + " <1b>");
        files.SetCaption(2, "b <1b>");
        EXPECT_EQ(ReadShownName(c.Shown), c.Name) << c.Shown;
        // Windows writes a name beyond ASCII in its ANSI code page; the rest is the same.
        const bool ascii = std::all_of(c.Shown.begin(), c.Shown.end(),
                                       [](char b) { return static_cast<unsigned char>(b) < 0x80; });
#ifdef _WIN32
        if (!ascii)
            continue;
#endif
        EXPECT_EQ(ReportHeader(files, 0, TLayout::Hex),
                  ";Number of differences\r\n0 (0x0)\r\n\r\nF1 - " + c.Shown +
                      " <1b>\r\nF2 - b <1b>\r\n\r\n;OFFSET      F1   F2   \r\n")
            << c.Shown << (ascii ? "" : " (not ASCII)");
        EXPECT_EQ(ReportHeader(files, 0, TLayout::Dec, true),
                  ";Number of regions\r\n0\r\n\r\nF1 - " + c.Shown +
                      " <1b>\r\nF2 - b <1b>\r\n\r\n;FIRST       LAST         BYTES\r\n")
            << c.Shown;
    }
}

#ifdef _WIN32
TEST(Report, OneReportHasOneEncodingOfItsNames)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the cases are written for code page 1252";
    struct TCase {
        std::vector<std::string> Names; // as the program holds them
        std::vector<std::string> Shown; // in the report's file list
    };
    const std::string cafe = "caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9.bin";
    const std::string turtle = "\xC5\xBC\xC3\xB3\xC5\x82w.bin";
    const TCase cases[] = {
        // Every name fits code page 1252: single-byte text.
        {{cafe, "plain.bin"}, {"caf\xE9 r\xE9sum\xE9.bin", "plain.bin"}},
        // One name does not: every name in UTF-8, whichever comes first.
        {{turtle, "plain.bin", cafe}, {turtle, "plain.bin", cafe}},
        {{cafe, turtle}, {cafe, turtle}},
        // A name given in ANSI (the window's argv) joins the others in UTF-8.
        {{"caf\xE9.bin", turtle}, {"caf\xC3\xA9.bin", turtle}},
        {{"caf\xE9.bin", cafe}, {"caf\xE9.bin", "caf\xE9 r\xE9sum\xE9.bin"}},
    };
    for (const TCase& c : cases) {
        TCFiles files(static_cast<std::int32_t>(c.Names.size()));
        files.SetCaption(0, "OFFSET");
        std::string list;
        for (std::size_t i = 0; i < c.Names.size(); ++i) {
            files.SetCaption(static_cast<std::int32_t>(i + 1), c.Names[i] + " <1b>");
            list += "F" + std::to_string(i + 1) + " - " + c.Shown[i] + " <1b>\r\n";
        }
        const std::string header = ReportHeader(files, 0, TLayout::Hex);
        EXPECT_EQ(header.substr(header.find("\r\n\r\n") + 4, list.size()), list) << c.Names[0];
    }
}
#endif

// A spool whose temporary file loses bytes before it is read back, as the report's rows would
// be lost without a word: the read-back fails, with the reason, instead of ending early.
TEST(Spool, ATemporaryFileThatGivesBackLessIsAFailure)
{
    const std::size_t unit = 32;
    // A megabyte of records goes to the temporary file at once.
    const std::string records = RandomBytes(1024 * 1024, 5);
    for (const std::size_t keep : {std::size_t{0}, 512 * 1024 + unit}) {
        TTempDir dir;
        const std::string path = dir / "spool";
        std::FILE* file = nullptr;
        TSpool spool([&](std::string& folder, int& error) {
            folder = dir.Path;
            file = std::fopen(path.c_str(), "w+b");
            error = errno;
            return file;
        });
        ASSERT_TRUE(spool.Append(records.data(), records.size()));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fflush(file), 0);
#ifdef _WIN32
        ASSERT_EQ(_chsize_s(_fileno(file), static_cast<__int64>(keep)), 0);
#else
        ASSERT_EQ(::ftruncate(::fileno(file), static_cast<off_t>(keep)), 0);
#endif
        std::string back;
        EXPECT_FALSE(spool.ReadBack(unit, [&](const char* data, std::size_t size) {
            back.append(data, size);
            return true;
        })) << keep;
        EXPECT_EQ(spool.Error(), "The temporary file gave back " + std::to_string(keep) +
                                     " of the 1048576 bytes written to it");
        EXPECT_EQ(spool.ErrorFile(), dir.Path);
        EXPECT_EQ(back, records.substr(0, keep));
    }
}

TEST(Report, OffsetsPastTenHexDigitsKeepEveryDigit)
{
    // The texts grow past their minimum widths; the cells are cut at the same places.
    TCFiles files(2);
    files.SetCaption(0, "OFFSET");
    const std::int16_t bytes[] = {0, 255};
    // 2 to the power of 40 needs 11 hex digits and 13 decimal ones, past the minimum of both
    // layouts. The next offset, 1000000000000, still fits ten hex digits but needs 13 decimal
    // ones.
    files.AppendRow(1ull << 40, bytes);
    files.AppendRow(1000000000000ull, bytes);
    const std::string hexRows = "0x10000000000 0x00 0xFF \r\n0xE8D4A51000 0x00 0xFF \r\n";
    const std::string hex = Report(files, 2, TLayout::Hex);
    EXPECT_EQ(hex.substr(hex.size() - hexRows.size()), hexRows);
    const std::string decRows = "1099511627776 000  255  \r\n1000000000000 000  255  \r\n";
    const std::string dec = Report(files, 2, TLayout::Dec);
    EXPECT_EQ(dec.substr(dec.size() - decRows.size()), decRows);
}

TEST(Report, SavingReplacesALongerFileAndNamesTheFileThatFails)
{
    TTempDir dir;
    const TCFiles files = WorkedExample();
    const std::string path = dir / "report.txt";
    // The old file is far longer than the 166 characters of the report, so any of it left behind
    // would show after the end.
    WriteBytes(path, std::string(10000, '#'));
    ASSERT_TRUE(SaveReport(path, files, 2, TLayout::Dec).Ok);
    EXPECT_EQ(ReadBytes(path), WorkedDec);

    // The message names the path as it was given, followed by the system's own words for the
    // error.
    const std::string missingDir = dir / "no such folder/report.txt";
    TReportResult result = SaveReport(missingDir, files, 2, TLayout::Hex);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "Cannot create " + missingDir + ": No such file or directory");

#ifndef _WIN32 // Windows has no device that is always full.
    // This device can be opened but each write to it fails, so the message says write where the
    // one above says create.
    result = SaveReport("/dev/full", files, 2, TLayout::Hex);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "Cannot write /dev/full: No space left on device");
#endif
}

TEST(Report, ALargeReportIsWrittenWhole)
{
    TTempDir dir;
    TCFiles files(3);
    files.SetCaption(0, "OFFSET");
    for (int r = 0; r < 32735; ++r) {
        std::int16_t bytes[3];
        // The values change from row to row and column to column, so a lost, doubled or swapped
        // piece alters the text.
        for (int c = 1; c <= 3; ++c)
            bytes[c - 1] = static_cast<std::int16_t>((r + c) % 256);
        files.AppendRow(static_cast<std::uint64_t>(r) * 7, bytes);
    }
    const std::string path = dir / "big.txt";
    ASSERT_TRUE(SaveReport(path, files, 32735, TLayout::Hex).Ok);
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes, Report(files, 32735, TLayout::Hex));
    // Title, count, blank, three files, blank, header, then the rows of 13 + 5·3 characters.
    EXPECT_EQ(bytes.size(), 24u + 16u + 2u + 3u * 7u + 2u + 30u + 32735u * 30u);
}

#ifndef _WIN32
// The names in a folder, without . and ..
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened ends the loop at once and gives an empty list.
    while (dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (dir != nullptr)
        ::closedir(dir);
    // The order of readdir is not fixed, so the names are sorted before they are compared with a
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// A big report: 32735 rows of three files, about a megabyte.
TCFiles BigTable()
{
    TCFiles files(3);
    files.SetCaption(0, "OFFSET");
    for (int r = 0; r < 32735; ++r) {
        // The cast wraps the row number at 256, so the value stays a byte and does not turn into a
        // marker such as the end of a file.
        const std::int16_t byte = static_cast<std::uint8_t>(r);
        const std::int16_t bytes[] = {byte, byte, byte};
        files.AppendRow(static_cast<std::uint64_t>(r), bytes);
    }
    return files;
}

// A save that fails part way leaves the file it would replace exactly as it was, and no
// temporary file behind.
TEST(Save, AFailingSaveKeepsTheOldFileByteForByte)
{
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with EFBIG instead, the error this test waits for.
    IgnoreFileSizeSignal();
    const TCFiles big = BigTable();
    struct TCase {
        const char* Name;
        rlim_t FileSizeLimit; // RLIM_INFINITY for none
        bool Ok;
        std::string Reason;
    };
    // The report is 982145 characters or a little less, between the two finite limits: it runs
    // into 64 KiB part way and fits into 4 MiB.
    const TCase cases[] = {
        {"beyond the file-size limit", 64 * 1024, false, "File too large"},
        {"within the file-size limit", 4 * 1024 * 1024, true, ""},
        {"no limit", RLIM_INFINITY, true, ""},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        const std::string path = dir / "report.txt";
        const std::string old = "the old report, which must survive\r\n";
        WriteBytes(path, old);
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit limit = before;
        // Just the soft limit is changed. The hard one stays, so that the old value can be set
        // again without special rights.
        limit.rlim_cur = c.FileSizeLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const TReportResult result = SaveReport(path, big, 32735, TLayout::Hex);
        // The limit holds for the whole process, so it is put back before any check can end the
        // test and before other files are written.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);

        EXPECT_EQ(result.Ok, c.Ok) << c.Name;
        // This holds for success and failure alike: no second name stays in the folder.
        EXPECT_EQ(Entries(dir.Path), std::vector<std::string>{"report.txt"}) << c.Name;
        if (c.Ok) {
            EXPECT_EQ(ReadBytes(path), Report(big, 32735, TLayout::Hex)) << c.Name;
        } else {
            EXPECT_EQ(ReadBytes(path), old) << c.Name;
            EXPECT_EQ(result.Error, "Cannot write " + path + ": " + c.Reason);
            EXPECT_EQ(result.File, path);
            EXPECT_EQ(result.Reason, c.Reason);
        }
    }
}

TEST(Save, FollowsSymlinksAndKeepsThePermissionBits)
{
    TTempDir dir;
    const TCFiles files = WorkedExample();
    ::mkdir((dir / "real").c_str(), 0755);
    const std::string target = dir / "real/report.txt";
    WriteBytes(target, std::string(5000, '#'));
    // 0640 is not what a new file gets under the usual mask, so bits lost in the replacement would
    // show.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real/report.txt", (dir / "link").c_str()), 0);
    // A relative link is resolved from the folder it lies in, so real/chain leads up to link and
    // from there back down to real/report.txt. The save has to follow two links, each from its own
    // folder.
    ASSERT_EQ(::symlink("../link", (dir / "real/chain").c_str()), 0);

    for (const char* name : {"link", "real/chain"}) {
        ASSERT_TRUE(SaveReport(dir / name, files, 2, TLayout::Dec).Ok) << name;
        struct stat link {};
        // lstat looks at the link itself, where stat would follow it and find the report.
        ASSERT_EQ(::lstat((dir / "link").c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u) << name;
        EXPECT_EQ(ReadBytes(target), WorkedDec);
        EXPECT_EQ(Entries(dir / "real"), (std::vector<std::string>{"chain", "report.txt"}));
    }

    // A new file gets the usual bits of a new file, not those of a private temporary file.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(SaveReport(dir / "new.txt", files, 2, TLayout::Hex).Ok);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Where no rename can serve, the target is written in place as before.
TEST(Save, FifosAndDevicesAreWrittenDirectly)
{
    TTempDir dir;
    const TCFiles files = WorkedExample();
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    // Opening a fifo for writing waits until someone opens it for reading, so the reader needs its
    // own thread; in one thread the save would wait forever.
    std::thread reader([&] { read = ReadBytes(fifo); });
    const TReportResult toFifo = SaveReport(fifo, files, 2, TLayout::Hex);
    // The reader ends when the writer closes the fifo. The text it filled may be looked at only
    // after the join.
    reader.join();
    EXPECT_TRUE(toFifo.Ok) << toFifo.Error;
    EXPECT_EQ(read, WorkedHex);
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    // A rename would have put a plain file in the fifo's place.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    EXPECT_TRUE(SaveReport("/dev/null", files, 2, TLayout::Hex).Ok);
    // Root could replace the device by a rename, so its type is checked after the save.
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(Entries(dir.Path), std::vector<std::string>{"fifo"});
}

TEST(Save, AReadOnlyFileIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "skipped: needs an ordinary user (root may write every file)";
    TTempDir dir;
    const std::string path = dir / "kept.txt";
    WriteBytes(path, "read-only");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const TReportResult result = SaveReport(path, WorkedExample(), 2, TLayout::Hex);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "Cannot create " + path + ": Permission denied");
    EXPECT_EQ(ReadBytes(path), "read-only");
}

// A name whose way cannot be followed is an error, and nothing is made or replaced on it: a
// symlink loop stays a link.
TEST(Save, APathThatCannotBeFollowedChangesNothing)
{
    TTempDir dir;
    WriteBytes(dir / "file", "plain");
    ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
    // Two links that point at each other, beside the one above that points at itself.
    ASSERT_EQ(::symlink("ring2", (dir / "ring1").c_str()), 0);
    ASSERT_EQ(::symlink("ring1", (dir / "ring2").c_str()), 0);
    std::string tooLong = dir.Path;
    // Each part is 200 characters, within the usual 255 for one name, so it is the whole path that
    // is too long. The case with 300 characters tests a single name instead.
    while (tooLong.size() < PATH_MAX + 10)
        tooLong += "/" + std::string(200, 'd');
    struct TCase {
        std::string Target;
        std::string Reason;
    };
    const TCase cases[] = {
        {dir / "loop", "Too many levels of symbolic links"},
        {dir / "ring1", "Too many levels of symbolic links"},
        {dir / "loop/report.txt", "Too many levels of symbolic links"},
        {dir / "file/report.txt", "Not a directory"},
        {dir / std::string(300, 'n'), "File name too long"},
        {tooLong + "/report.txt", "File name too long"},
        {dir / "missing/report.txt", "No such file or directory"},
    };
    // Taken once before the loop, so anything a case leaves behind also shows in the cases after
    // it.
    const std::vector<std::string> before = Entries(dir.Path);
    for (const TCase& c : cases) {
        const TReportResult result = SaveReport(c.Target, WorkedExample(), 2, TLayout::Hex);
        EXPECT_FALSE(result.Ok) << c.Target;
        EXPECT_EQ(result.Reason, c.Reason) << c.Target;
        EXPECT_EQ(Entries(dir.Path), before) << c.Target;
    }
    for (const char* link : {"loop", "ring1", "ring2"}) {
        struct stat info {};
        ASSERT_EQ(::lstat((dir / link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
    }
    EXPECT_EQ(ReadBytes(dir / "file"), "plain");
}

// The temporary file is made beside the target by a short name, so a target whose path is just
// short enough is saved safely however long a temporary name beside it would be: a save that
// fails part way leaves the old file whole.
TEST(Save, ATargetNearTheLongestPathIsReplacedSafely)
{
    IgnoreFileSizeSignal();
    TTempDir dir;
    std::string folder = dir.Path;
    // The loop stops with the folder between PATH_MAX - 220 and PATH_MAX - 20 characters, which
    // leaves room for one last name of 8 to 208.
    while (folder.size() < PATH_MAX - 220) {
        folder += "/" + std::string(200, 'f');
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    // Whatever the length so far, this brings the folder to PATH_MAX - 11, and "/r.txt" then makes
    // the target PATH_MAX - 5.
    folder += "/" + std::string(PATH_MAX - 12 - folder.size(), 'g');
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/r.txt";
    ASSERT_EQ(target.size(), static_cast<std::size_t>(PATH_MAX - 5));
    const TCFiles big = BigTable();
    for (const rlim_t limit : {rlim_t(64 * 1024), RLIM_INFINITY}) {
        // The test reaches the file by its short name from inside the folder, and goes back to /
        // before the save, so that the save has to manage with the long path alone.
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        // Each round starts from the same old file.
        WriteBytes("r.txt", "old");
        ASSERT_EQ(::chdir("/"), 0);
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit lowered = before;
        lowered.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
        const TReportResult result = SaveReport(target, big, 32735, TLayout::Hex);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        if (limit == RLIM_INFINITY) {
            EXPECT_TRUE(result.Ok) << result.Error;
            // Comparing inside EXPECT_TRUE keeps a megabyte of report out of the message when it
            // fails.
            EXPECT_TRUE(ReadBytes("r.txt") == Report(big, 32735, TLayout::Hex));
        } else {
            EXPECT_EQ(result.Reason, "File too large");
            const std::string now = ReadBytes("r.txt");
            EXPECT_TRUE(now == "old") << "left " << now.size() << " bytes";
        }
        EXPECT_EQ(Entries("."), std::vector<std::string>{"r.txt"});
        ASSERT_EQ(::chdir("/"), 0);
    }
}

// Where a report can only be written in place (a descriptor named through /proc), a write that
// fails part way leaves an empty file, never one cut short that reads as whole.
TEST(Save, AFailedWriteInPlaceLeavesNothingThatLooksWhole)
{
    IgnoreFileSizeSignal();
    TTempDir dir;
    const std::string path = dir / "out.txt";
    // The descriptor stays open through the save, since the path under /proc exists just as long
    // as it does.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limit = before;
    // Far below the size of the big report, so the write fails after part of it has reached the
    // file.
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const TReportResult result =
        SaveReport("/proc/self/fd/" + std::to_string(fd), BigTable(), 32735, TLayout::Hex);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    ::close(fd);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Reason, "File too large");
    EXPECT_EQ(ReadBytes(path), "");
}

// Saving over another user's report as root keeps its owner, group and bits.
TEST(Save, AnotherUsersReportStaysTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "skipped: needs root (only root may give a file away)";
    TTempDir dir;
    const std::string path = dir / "theirs.txt";
    WriteBytes(path, "their report");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const TReportResult result = SaveReport(path, WorkedExample(), 2, TLayout::Dec);
    ASSERT_TRUE(result.Ok) << result.Error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(path), WorkedDec);
}

// Saving leaves the process's signals as they are: the window and the command line each catch
// what they need at their entry. The cleanup they install takes only signals that would end
// the program at once, so one ignored (nohup) stays ignored.
TEST(Save, OnlyTheEntryCatchesSignalsAndAnIgnoredOneStaysIgnored)
{
    TTempDir dir;
    const std::string path = dir / "report.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto handler = [](int signal) {
            struct sigaction now {};
            ::sigaction(signal, nullptr, &now);
            return now.sa_handler;
        };
        ::signal(SIGHUP, SIG_IGN);
        if (!SaveReport(path, WorkedExample(), 2, TLayout::Hex).Ok)
            ::_exit(10);
        if (handler(SIGTERM) != SIG_DFL || handler(SIGINT) != SIG_DFL)
            ::_exit(11);
        CleanUpOnEndingSignals();
        if (handler(SIGTERM) == SIG_DFL || handler(SIGINT) == SIG_DFL)
            ::_exit(12);
        ::_exit(handler(SIGHUP) == SIG_IGN ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 10: the save failed; 11: the save caught a signal; 12: the entry's cleanup caught none;
    // 13: it took over an ignored signal.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A save ended by SIGTERM, SIGHUP, SIGINT or SIGKILL leaves the old report and no temporary
// file: the temporary file has no name until the report is complete, and where it must have
// one (a file system without nameless files) it is removed on the way out.
TEST(Save, ASaveEndedBySignalLeavesNoTemporaryFile)
{
    struct TCase {
        int Signal;
        bool Named;
    };
    const TCase cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGKILL, false},
                           {SIGTERM, true},  {SIGHUP, true},  {SIGINT, true}};
    for (const TCase& c : cases) {
        TTempDir dir;
        const std::string path = dir / "report.txt";
        WriteBytes(path, "old");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // As each program's entry does.
            CleanUpOnEndingSignals();
            TSaveFile::UseNamedTemporaryFiles(c.Named);
            SaveReport(path, [&](const TReportSink& sink) {
                sink(std::string(100000, 'x'));
                if (::write(ready[1], "!", 1) != 1)
                    ::_exit(3);
                for (;;)
                    ::pause();
                return true;
            });
            ::_exit(4);
        }
        ::close(ready[1]);
        char got = 0;
        ASSERT_EQ(::read(ready[0], &got, 1), 1);
        ::close(ready[0]);
        const std::vector<std::string> during = Entries(dir.Path);
        ::kill(child, c.Signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string name = strsignal(c.Signal) + std::string(c.Named ? ", named" : "");
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << name;
        if (c.Named)
            EXPECT_EQ(during.size(), 2u) << name;
        else
            EXPECT_EQ(during, std::vector<std::string>{"report.txt"}) << name;
        EXPECT_EQ(Entries(dir.Path), std::vector<std::string>{"report.txt"}) << name;
        EXPECT_EQ(ReadBytes(path), "old") << name;
    }
}

// The report is never written over a file being compared, however it is named.
TEST(Save, AComparedFileIsRefusedAsTarget)
{
    TTempDir dir;
    ::mkdir((dir / "sub").c_str(), 0755);
    WriteBytes(dir / "a", "abc");
    WriteBytes(dir / "b", "abd");
    ASSERT_EQ(::symlink("a", (dir / "link").c_str()), 0);
    // A hard link is a second name for the same file with nothing to follow, so resolving paths
    // cannot reveal it.
    ASSERT_EQ(::link((dir / "b").c_str(), (dir / "hard").c_str()), 0);
    const std::vector<std::string> names = {dir / "a", dir / "b"};
    struct TCase {
        std::string Target;
        bool Refused;
    };
    // A target that does not exist yet is allowed. The folder is allowed too, since the question
    // here is just whether the target is a compared file, not whether it can be written.
    const TCase cases[] = {
        {dir / "a", true},    {dir / "sub/../b", true}, {dir / "link", true},
        {dir / "hard", true}, {dir / "other", false},   {dir / "sub", false},
    };
    for (const TCase& c : cases) {
        // Ok means that the target is none of the compared files; the call gets no report to
        // write.
        const TReportResult result = RefuseComparedFile(c.Target, names);
        EXPECT_EQ(result.Ok, !c.Refused) << c.Target;
        if (c.Refused) {
            EXPECT_EQ(result.File, c.Target);
            EXPECT_EQ(result.Reason, "It is one of the files being compared");
            EXPECT_EQ(result.Error,
                      "Cannot write " + c.Target + ": It is one of the files being compared");
        }
    }
}
#endif

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A save given up from another thread, before it began or part way, keeps the old file byte for
// byte (or makes none) and leaves no temporary file, in whichever way the target is replaced.
TEST(Save, AGivenUpSaveKeepsTheOldFileAndLeavesNothingBeside)
{
    const struct {
        const char* What;
        bool Exists;
        int StopAfter; // pieces written before the stop; 0 before the save
    } cases[] = {
        {"given up before, over an old file", true, 0},
        {"given up part way, over an old file", true, 3},
        {"given up part way, a new file", false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        const std::string path = dir / "report.txt";
        const std::string old = "the old report, which must survive\r\n";
        if (c.Exists)
            WriteBytes(path, old);
        TSaveStop stop;
        if (c.StopAfter == 0)
            stop.Stop();
        int pieces = 0;
        const TReportResult result = SaveReport(
            path,
            [&](const TReportSink& sink) {
                for (int line = 0; line < 10; ++line) {
                    if (++pieces > c.StopAfter && c.StopAfter > 0)
                        stop.Stop();
                    if (!sink("a line of the new report\r\n"))
                        return false;
                }
                return true;
            },
            false, &stop);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Reason, GivenUpText);
        EXPECT_EQ(result.Error, "Cannot write " + path + ": " + GivenUpText);
        if (c.Exists) {
            EXPECT_EQ(ReadBytes(path), old);
            EXPECT_EQ(NamesIn(dir.Path), std::vector<std::string>{"report.txt"});
        } else {
            EXPECT_EQ(NamesIn(dir.Path), std::vector<std::string>{});
        }
    }
}

// A save into a pipe whose reader never reads waits once the pipe is full; stopped from another
// thread, it ends at once with its reason, and the thread that ran it can be joined.
TEST(Save, AStoppedSaveIntoAStalledPipeEndsAtOnce)
{
    TTempDir dir;
    TStalledReader reader(dir.Path);
    ASSERT_TRUE(reader.Ok());
    TCFiles big(3);
    for (int r = 0; r < 32735; ++r) {
        const std::int16_t bytes[] = {1, 2, 3};
        big.AppendRow(static_cast<std::uint64_t>(r), bytes);
    }
    TSaveStop stop;
    TReportResult result;
    std::atomic<bool> returned{false};
    std::thread saving([&] {
        result = SaveReport(
            reader.Name(),
            [&](const TReportSink& sink) { return WriteReport(big, 32735, TLayout::Hex, sink); },
            false, &stop);
        returned = true;
    });
    {
        // Only against a hang: the reader goes away should the stop not end the save.
        TReleaseAfter net(reader, std::chrono::seconds(60));
        while (!reader.Full() && !net.HasExpired())
            std::this_thread::yield();
        EXPECT_FALSE(returned.load()) << "the save ended before the pipe was full";
        stop.Stop();
        saving.join();
        net.Disarm();
        EXPECT_FALSE(net.HasExpired()) << "the stop did not end the save";
    }
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Reason, GivenUpText);
}

#ifdef _WIN32
// A replace that fails, here because another handle holds the target open without letting it be
// deleted, leaves the old file and nothing beside it: wine's ReplaceFileW makes a file of its
// own there (rfXXXX.tmp) and leaves it, one more at each attempt.
TEST(Save, AReplaceThatFailsLeavesNothingBeside)
{
    TTempDir dir;
    const std::string path = dir / "report.txt";
    WriteBytes(path, "old");
    const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const TCFiles files = WorkedExample();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const TReportResult result = SaveReport(path, files, 2, TLayout::Hex);
        EXPECT_FALSE(result.Ok) << attempt;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"report.txt"}) << attempt;
    }
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(path), "old");
}
#endif

} // namespace
