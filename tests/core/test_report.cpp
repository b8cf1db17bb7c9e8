// SPDX-License-Identifier: MIT
// The report writer over tables built by hand: exact bytes, bounds and failures.

#include "report.h"
#include "rowtexts.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::string Report(const TCFiles& files, std::int32_t diffCount, TLayout layout)
{
    std::string out;
    EXPECT_TRUE(WriteReport(files, diffCount, layout, [&](std::string_view data) {
        out.append(data);
        return true;
    }));
    return out;
}

// The two files of the worked example: they differ at offset 16 and where the second has ended.
TCFiles WorkedExample()
{
    TCFiles files(2);
    files.SetCaption(0, "OFFSET");
    files.SetCaption(1, "C:\\work\\old.bin <1235b>");
    files.SetCaption(2, "C:\\work\\new.bin <1234b>");
    const std::vector<std::vector<std::string>> rows = {
        {"0x0000000010     000000000016", "0x41    065", "0x61    097"},
        {"0x00000004D2     000000001234", "0xAB    171", "(eof)"}};
    for (const auto& row : rows)
        for (int c = 0; c < 3; ++c)
            files.AppendRow(c, row[c]);
    return files;
}

const std::string WorkedHex = ";Number of differences\r\n"
                              "2 (0x2)\r\n"
                              "\r\n"
                              "F1 - C:\\work\\old.bin <1235b>\r\n"
                              "F2 - C:\\work\\new.bin <1234b>\r\n"
                              "\r\n"
                              ";OFFSET      F1   F2   \r\n"
                              "0x0000000010 0x41 0x61 \r\n"
                              "0x00000004D2 0xAB eof  \r\n";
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
    EXPECT_EQ(WorkedHex.size(), 172u);
    EXPECT_EQ(WorkedDec.size(), 166u);
}

TEST(Report, WithoutDifferencesEndsAtTheHeaderLine)
{
    TCFiles files(2);
    files.SetCaption(0, "OFFSET");
    files.SetCaption(1, "a <3b>");
    files.SetCaption(2, "b <3b>");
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
    files.AppendRow(0, OffsetText(32767));
    for (int c = 1; c <= 11; ++c) {
        files.SetCaption(c, "f" + std::to_string(c));
        files.AppendRow(c, c == 11 ? std::string(EofText) : ByteText(static_cast<std::uint8_t>(c)));
    }
    const std::string hex = Report(files, 1, TLayout::Hex);
    EXPECT_NE(hex.find("\r\nF10 - f10\r\nF11 - f11\r\n"), std::string::npos);
    EXPECT_NE(hex.find(";OFFSET      F1   F2   F3   F4   F5   F6   F7   F8   F9   F10   F11   \r\n"),
              std::string::npos);
    const std::string hexRow = "0x0000007FFF 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0A eof  \r\n";
    EXPECT_EQ(hex.substr(hex.size() - hexRow.size()), hexRow);
    const std::string dec = Report(files, 1, TLayout::Dec);
    const std::string decRow = "000000032767 001  002  003  004  005  006  007  008  009  010  eof  \r\n";
    EXPECT_EQ(dec.substr(dec.size() - decRow.size()), decRow);
    EXPECT_EQ(hexRow.size(), 13u + 5u * 11u + 2u);
}

TEST(Report, RowsStopAtTheCountAndAtTheRowsEveryColumnHolds)
{
    TCFiles files = WorkedExample();
    // A row on its way: the count is ahead and one column has a row the others lack.
    files.AppendRow(0, OffsetText(2000));
    const std::string ahead = Report(files, 3, TLayout::Hex);
    EXPECT_EQ(ahead.substr(0, 33), ";Number of differences\r\n3 (0x3)\r\n");
    EXPECT_EQ(ahead.substr(ahead.find("\r\n0x00000004D2")), "\r\n0x00000004D2 0xAB eof  \r\n");
    // A count below the rows bounds them too.
    const std::string one = Report(files, 1, TLayout::Dec);
    EXPECT_EQ(one.substr(one.size() - 27), "\r\n000000000016 065  097  \r\n");
    EXPECT_EQ(Report(files, -5, TLayout::Dec).find("000000000016"), std::string::npos);
}

TEST(Report, LargestCountAndLongNames)
{
    TCFiles files(2);
    files.SetCaption(0, "OFFSET");
    const std::string longName(5000, 'n');
    files.SetCaption(1, longName);
    files.SetCaption(2, "x");
    const std::string hex = Report(files, 32735, TLayout::Hex);
    EXPECT_EQ(hex.substr(24, 16), "32735 (0x7FDF)\r\n");
    EXPECT_NE(hex.find("F1 - " + longName + "\r\n"), std::string::npos);
    EXPECT_EQ(Report(files, 32735, TLayout::Dec).substr(24, 7), "32735\r\n");
}

TEST(Report, TextsWithoutTheUsualShapeAreCutWithoutReadingPastThem)
{
    TCFiles files(2);
    files.SetCaption(0, "");
    files.AppendRow(0, "nospace");
    files.AppendRow(1, "");
    files.AppendRow(2, "a b");
    const auto rowLines = [](const std::string& report) {
        const std::string header = ";      F1   F2   \r\n";
        return report.substr(report.find(header) + header.size());
    };
    // Hex: the offset cell runs up to and with the first space (none here: empty); a file cell
    // stops before it.
    EXPECT_EQ(rowLines(Report(files, 1, TLayout::Hex)), " a \r\n");
    // Dec: from the fifth (fourth) character after the first space, or after the start.
    EXPECT_EQ(rowLines(Report(files, 1, TLayout::Dec)), "ace     \r\n");
}

TEST(Report, SavingReplacesALongerFileAndNamesTheFileThatFails)
{
    TTempDir dir;
    const TCFiles files = WorkedExample();
    const std::string path = dir / "report.txt";
    WriteBytes(path, std::string(10000, '#'));
    ASSERT_TRUE(SaveReport(path, files, 2, TLayout::Dec).Ok);
    EXPECT_EQ(ReadBytes(path), WorkedDec);

    const std::string missingDir = dir / "no such folder/report.txt";
    TReportResult result = SaveReport(missingDir, files, 2, TLayout::Hex);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, "Cannot create " + missingDir + ": No such file or directory");

#ifndef _WIN32 // Windows has no device that is always full.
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
        files.AppendRow(0, OffsetText(static_cast<std::uint64_t>(r) * 7));
        for (int c = 1; c <= 3; ++c)
            files.AppendRow(c, ByteText(static_cast<std::uint8_t>(r + c)));
    }
    const std::string path = dir / "big.txt";
    ASSERT_TRUE(SaveReport(path, files, 32735, TLayout::Hex).Ok);
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes, Report(files, 32735, TLayout::Hex));
    // Title, count, blank, three files, blank, header, then the rows of 13 + 5·3 characters.
    EXPECT_EQ(bytes.size(), 24u + 16u + 2u + 3u * 7u + 2u + 30u + 32735u * 30u);
}

} // namespace
