// SPDX-License-Identifier: MIT
// The difference table, its row texts and the comparison run, driven through a recording host.

#include "comparefiles.h"
#include "rowtexts.h"
#include "tablehost.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace {

TEST(RowTexts, MatchTheirFixedLayout)
{
    struct TCase {
        std::string Got;
        std::string Want;
    };
    const TCase cases[] = {
        {ZeroPad("7", 3), "007"},
        {ZeroPad("255", 3), "255"},
        {ZeroPad("1234", 3), "1234"},
        {ZeroPad("", 2), "00"},
        {ZeroPad("5", 0), "5"},
        {ZeroPad("5", -3), "5"},
        {HexForm(0xABCDEF, 2), "ABCDEF"},
        {OffsetText(0), "0x0000000000     000000000000"},
        {OffsetText(1234), "0x00000004D2     000000001234"},
        {OffsetText(10240), "0x0000002800     000000010240"},
        {OffsetText(2147483647), "0x007FFFFFFF     002147483647"},
        // Past 32 bits the fields keep their minimum widths and grow; nothing is cut.
        {OffsetText(4831838208ull), "0x0120000000     004831838208"},
        {OffsetText(1ull << 40), "0x10000000000     1099511627776"},
        {OffsetText(999999999999ull), "0xE8D4A50FFF     999999999999"},
        {OffsetText(1000000000000ull), "0xE8D4A51000     1000000000000"},
        {ByteText(0), "0x00    000"},
        {ByteText(5), "0x05    005"},
        {ByteText(128), "0x80    128"},
        {ByteText(171), "0xAB    171"},
        {ByteText(255), "0xFF    255"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Got, c.Want);
}

TEST(DiffTable, KeepsCaptionsAndRowsAsAppended)
{
    TCFiles empty(0);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.CompleteRows(), 0);

    TCFiles files(1);
    EXPECT_EQ(files.Count(), 1);
    files.SetCaption(1, "  name with blanks  ");
    EXPECT_EQ(files.Caption(1), "  name with blanks  ");
    files.SetCaption(1, "x");
    EXPECT_EQ(files.Caption(1), "x");

    for (const char* text : {"a", "", "third row"})
        files.AppendRow(1, text);
    EXPECT_EQ(files.RowCount(1), 3);
    EXPECT_EQ(files.Row(1, 0), "a");
    EXPECT_EQ(files.Row(1, 1), "");
    EXPECT_EQ(files.Row(1, 2), "third row");
    EXPECT_EQ(files.Row(1, 3), "");
    EXPECT_EQ(files.Row(1, -1), "");
    // Column 0 has no rows yet, so no row is complete.
    EXPECT_EQ(files.CompleteRows(), 0);
    files.AppendRow(0, "o");
    EXPECT_EQ(files.CompleteRows(), 1);
}

// Records every call of the run in order and fills a table like the window would.
class TRecordingHost : public TTableHost {
public:
    explicit TRecordingHost(TCFiles& files) : TTableHost(files) {}

    void SetCaption(std::int32_t column, const std::string& text) override
    {
        Log.push_back("caption " + std::to_string(column) + " " + text);
        TTableHost::SetCaption(column, text);
    }
    void AppendRows(TRowBatch batch) override
    {
        Log.push_back("rows " + std::to_string(batch.Rows()));
        TTableHost::AppendRows(std::move(batch));
    }
    void SetCounter(std::int32_t diffCount) override { Counter = diffCount; }
    void SetProgressMax(std::int64_t max) override
    {
        Log.push_back("max " + std::to_string(max));
    }
    void SetProgressPosition(std::int64_t position) override
    {
        Positions.push_back(position);
        if (OnProgress)
            OnProgress(position);
    }
    void SetCursor(TCursor cursor) override
    {
        Log.push_back(cursor == TCursor::AppStart ? "cursor busy" : "cursor default");
    }
    void ShowMessage(const TMessage& message) override
    {
        Log.push_back("message " + message.Caption + ": " + message.Text);
        Messages.push_back(message);
    }
    void Repaint() override { Log.push_back("repaint"); }
    void Finish() override { Log.push_back("finish " + std::to_string(Counter)); }

    std::vector<std::string> Log;
    std::vector<TMessage> Messages;
    std::vector<std::int64_t> Positions;
    std::int32_t Counter = -1;
    std::function<void(std::int64_t)> OnProgress;
};

// One run over files in a temporary folder.
struct TRun {
    explicit TRun(const std::vector<std::string>& names) : Files(static_cast<int>(names.size())), Host(Files)
    {
        Files.SetCaption(0, "OFFSET");
        for (std::size_t i = 0; i < names.size(); ++i)
            Files.SetCaption(static_cast<int>(i + 1), names[i]);
    }
    TRunEnd Go(const TCompareOptions& options = {}) { return CompareFiles(Files, State, Host, options); }

    [[nodiscard]] std::vector<std::string> Row(std::int64_t r) const
    {
        std::vector<std::string> texts;
        for (int c = 0; c <= Files.Count(); ++c)
            texts.emplace_back(Files.Row(c, r));
        return texts;
    }

    TCFiles Files;
    TRunState State;
    TRecordingHost Host;
};

class CompareRun : public ::testing::Test {
protected:
    std::string File(const std::string& name, const std::string& bytes)
    {
        WriteBytes(Dir / name, bytes);
        return Dir / name;
    }
    TTempDir Dir;
};

TEST_F(CompareRun, IdenticalFilesGiveNoRowsAndSizedCaptions)
{
    const std::string bytes = RandomBytes(25000, 1);
    TRun run({File("a", bytes), File("b", bytes)});
    EXPECT_EQ(run.Go(), TRunEnd::Completed);
    const std::vector<std::string> want = {
        "cursor busy", "caption 1 " + (Dir / "a") + " <25000b>",
        "caption 2 " + (Dir / "b") + " <25000b>", "repaint", "max 3", "cursor default", "finish 0"};
    EXPECT_EQ(run.Host.Log, want);
    EXPECT_EQ(run.Files.CompleteRows(), 0);
    EXPECT_EQ(run.Host.Positions, (std::vector<std::int64_t>{2, 3}));
    EXPECT_TRUE(run.State.StopRequested.load() == false); // the window's Break handler sets it
}

// Small pairs and triples whose rows are known exactly.
struct TSmallCase {
    const char* Name;
    std::vector<std::string> Contents;
    std::vector<std::vector<std::string>> Rows;
};

class SmallRuns : public CompareRun, public ::testing::WithParamInterface<TSmallCase> {};

TEST_P(SmallRuns, FindExactlyTheDifferingOffsets)
{
    const TSmallCase& c = GetParam();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.Contents.size(); ++i)
        names.push_back(File("f" + std::to_string(i), c.Contents[i]));
    TRun run(names);
    EXPECT_EQ(run.Go(), TRunEnd::Completed);
    ASSERT_EQ(run.Files.CompleteRows(), static_cast<std::int64_t>(c.Rows.size()));
    EXPECT_EQ(run.State.DiffCount.load(), static_cast<int>(c.Rows.size()));
    EXPECT_EQ(run.Host.Counter, static_cast<int>(c.Rows.size()));
    for (std::size_t r = 0; r < c.Rows.size(); ++r)
        EXPECT_EQ(run.Row(static_cast<std::int64_t>(r)), c.Rows[r]) << "row " << r;
}

const std::string Block(10240, 'z');

INSTANTIATE_TEST_SUITE_P(
    Cases, SmallRuns,
    ::testing::Values(
        TSmallCase{"TwoEmpty", {"", ""}, {}},
        TSmallCase{"AbcAbd",
                   {"abc", "abd"},
                   {{"0x0000000002     000000000002", "0x63    099", "0x64    100"}}},
        TSmallCase{"ShorterFirst",
                   {"abc", std::string("abc\0e", 5)},
                   {{"0x0000000003     000000000003", "(eof)", "0x00    000"},
                    {"0x0000000004     000000000004", "(eof)", "0x65    101"}}},
        TSmallCase{"ShorterSecond",
                   {std::string("abc\0e", 5), "abc"},
                   {{"0x0000000003     000000000003", "0x00    000", "(eof)"},
                    {"0x0000000004     000000000004", "0x65    101", "(eof)"}}},
        TSmallCase{"OnlyThirdDiffers",
                   {"xyz", "xyz", "xQz"},
                   {{"0x0000000001     000000000001", "0x79    121", "0x79    121", "0x51    081"}}},
        TSmallCase{"HighBytesUnsigned",
                   {"\x80", "\xFF"},
                   {{"0x0000000000     000000000000", "0x80    128", "0xFF    255"}}},
        TSmallCase{"OneByteOverABlock",
                   {Block, Block + "!"},
                   {{"0x0000002800     000000010240", "(eof)", "0x21    033"}}},
        TSmallCase{"EmptyAgainstOneByte",
                   {"", "A", ""},
                   {{"0x0000000000     000000000000", "(eof)", "0x41    065", "(eof)"}}}),
    [](const ::testing::TestParamInfo<TSmallCase>& info) { return info.param.Name; });

TEST_F(CompareRun, ExactMultipleOfTheBlockComparesNothingInItsLastBlock)
{
    const std::string bytes = RandomBytes(20480, 2);
    TRun run({File("a", bytes), File("b", bytes)});
    EXPECT_EQ(run.Go(), TRunEnd::Completed);
    EXPECT_NE(std::find(run.Host.Log.begin(), run.Host.Log.end(), "max 3"), run.Host.Log.end());
    EXPECT_EQ(run.Files.CompleteRows(), 0);
}

TEST_F(CompareRun, MissingFilesAreEachToldInColumnOrderAndNothingIsCompared)
{
    const std::string present = File("present", "abc");
    const std::string first = Dir / "first missing";
    const std::string second = Dir / "second missing";
    TRun run({first, present, second});
    EXPECT_EQ(run.Go(), TRunEnd::OpenFailed);
    const std::vector<std::string> want = {
        "cursor busy", "message Error: Plik " + first + " doesn't exists!",
        "message Error: Plik " + second + " doesn't exists!", "cursor default", "finish 0"};
    EXPECT_EQ(run.Host.Log, want);
    EXPECT_EQ(run.Host.Messages[0].File, first);
    EXPECT_EQ(run.Host.Messages[0].Reason, MissingFileReason());
    EXPECT_EQ(run.Host.Messages[0].Icon, TIcon::Error);
    EXPECT_EQ(run.Files.Caption(2), present); // no size appended
    EXPECT_FALSE(AllOpened(TRunEnd::OpenFailed));
}

#ifdef _WIN32
TEST_F(CompareRun, OnlyRegularFilesAndBlockDevicesAreCompared)
{
    const std::string good = File("good", "abc");
    const std::string dir = Dir / "folder";
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    // Windows has no FIFOs in the file system; a named pipe with a listening server is the same
    // kind of thing, and NUL stands for /dev/null.
    const std::string pipe = "\\\\.\\pipe\\quorvel-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096,
                                           4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    TRun run({good, dir, pipe, "NUL", ""});
    EXPECT_EQ(run.Go(), TRunEnd::OpenFailed);
    CloseHandle(server);
    ASSERT_EQ(run.Host.Messages.size(), 4u);
    EXPECT_EQ(run.Host.Messages[0].File, dir);
    EXPECT_EQ(run.Host.Messages[0].Reason, "Is a directory");
    EXPECT_EQ(run.Host.Messages[1].File, pipe);
    EXPECT_EQ(run.Host.Messages[1].Reason, "Not a regular file or block device");
    EXPECT_EQ(run.Host.Messages[2].File, "NUL");
    EXPECT_EQ(run.Host.Messages[2].Reason, "Not a regular file or block device");
    EXPECT_EQ(run.Host.Messages[3].Text, "Plik  doesn't exists!");
}
#else
TEST_F(CompareRun, OnlyRegularFilesAndBlockDevicesAreCompared)
{
    const std::string good = File("good", "abc");
    const std::string dir = Dir / "folder";
    ::mkdir(dir.c_str(), 0755);
    const std::string fifo = Dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A FIFO with no writer would block a plain open for ever; it must be refused at once.
    TRun run({good, dir, fifo, "/dev/null", ""});
    EXPECT_EQ(run.Go(), TRunEnd::OpenFailed);
    ASSERT_EQ(run.Host.Messages.size(), 4u);
    EXPECT_EQ(run.Host.Messages[0].File, dir);
    EXPECT_EQ(run.Host.Messages[0].Reason, "Is a directory");
    EXPECT_EQ(run.Host.Messages[1].File, fifo);
    EXPECT_EQ(run.Host.Messages[1].Reason, "Not a regular file or block device");
    EXPECT_EQ(run.Host.Messages[2].File, "/dev/null");
    EXPECT_EQ(run.Host.Messages[3].Text, "Plik  doesn't exists!");
}
#endif

TEST_F(CompareRun, StopsAtTheDifferenceLimitAfterAppendingTheLastRow)
{
    TRun run({File("a", std::string(40000, 'a')), File("b", std::string(40000, 'b'))});
    EXPECT_EQ(run.Go(), TRunEnd::Limit);
    EXPECT_EQ(run.State.DiffCount.load(), 32735);
    EXPECT_EQ(run.Files.CompleteRows(), 32735);
    EXPECT_EQ(run.Files.RowCount(0), 32735);
    EXPECT_EQ(run.Row(32734)[0], OffsetText(32734));
    ASSERT_EQ(run.Host.Messages.size(), 1u);
    EXPECT_EQ(run.Host.Messages[0].Text, "Too many differences.\nComparing is over!");
    EXPECT_EQ(run.Host.Messages[0].Caption, "Warning");
    EXPECT_EQ(run.Host.Messages[0].Icon, TIcon::Warning);
    // The last rows reach the table before the message, and the cursor is back before it too.
    const auto& log = run.Host.Log;
    const std::vector<std::string> tail(log.end() - 5, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"rows 2015", "cursor default",
                                              "message Warning: Too many differences.\nComparing is over!",
                                              "cursor default", "finish 32735"}));
}

TEST_F(CompareRun, BreakBeforeTheFirstBlockStillMeasuresTheFiles)
{
    TRun run({File("a", "abc"), File("b", "abd")});
    run.State.StopRequested = true;
    EXPECT_EQ(run.Go(), TRunEnd::Stopped);
    EXPECT_EQ(run.Files.Caption(1), (Dir / "a") + " <3b>");
    EXPECT_EQ(run.Files.CompleteRows(), 0);
    EXPECT_EQ(run.Host.Log.back(), "finish 0");
}

TEST_F(CompareRun, BreakDuringARunFinishesTheBlockUnderWayAndReadsNoMore)
{
    // Every byte differs; Break arrives while block 2 is on its way.
    const std::size_t size = 10240 * 3 + 100;
    TRun run({File("a", std::string(size, 'a')), File("b", std::string(size, 'b'))});
    run.Host.OnProgress = [&](std::int64_t position) {
        if (position == 3)
            run.State.StopRequested = true;
    };
    EXPECT_EQ(run.Go(), TRunEnd::Stopped);
    EXPECT_EQ(run.State.DiffCount.load(), 3 * 10240);
    EXPECT_EQ(run.Files.CompleteRows(), 3 * 10240);
    EXPECT_TRUE(run.Host.Messages.empty());
}

TEST_F(CompareRun, ProgressSkipsEveryThousandthBlock)
{
    // Sparse files: 2002 blocks of zeros cost no disk.
    const std::string a = File("a", "");
    const std::string b = File("b", "");
    ASSERT_TRUE(SetFileSize(a, 10240 * 2001));
    ASSERT_TRUE(SetFileSize(b, 10240 * 2001));
    TRun run({a, b});
    EXPECT_EQ(run.Go(), TRunEnd::Completed);
    const auto& p = run.Host.Positions;
    ASSERT_EQ(p.size(), 2002u - 3u);
    EXPECT_EQ(p.front(), 2);
    EXPECT_EQ(std::count(p.begin(), p.end(), 1001), 0);
    EXPECT_EQ(std::count(p.begin(), p.end(), 2001), 0);
    EXPECT_EQ(p.back(), 2002);
}

TEST_F(CompareRun, AFileThatShrinksShowsEndOfFileNeverStaleBytes)
{
    const std::string a = File("a", std::string(30000, 'x'));
    const std::string b = File("b", std::string(30000, 'x'));
    TRun run({a, b});
    // One block per read, so the shrink lands between two reads of the same buffer.
    TCompareOptions options;
    options.MaxChunkBlocks = 1;
    run.Host.OnProgress = [&](std::int64_t position) {
        if (position == 2) {
            ASSERT_TRUE(SetFileSize(b, 15000));
        }
    };
    EXPECT_EQ(run.Go(options), TRunEnd::Completed);
    EXPECT_EQ(run.Files.Caption(2), b + " <30000b>"); // sizes measured at the start govern
    ASSERT_EQ(run.Files.CompleteRows(), 15000);
    EXPECT_EQ(run.Row(0), (std::vector<std::string>{OffsetText(15000), ByteText('x'), "(eof)"}));
    EXPECT_EQ(run.Row(14999), (std::vector<std::string>{OffsetText(29999), ByteText('x'), "(eof)"}));
}

TEST_F(CompareRun, AFileThatGrowsIsComparedUpToItsMeasuredSize)
{
    const std::string a = File("a", std::string(30000, 'x'));
    const std::string b = File("b", std::string(30000, 'x'));
    TRun run({a, b});
    run.Host.OnProgress = [&](std::int64_t position) {
        if (position == 2) {
            FILE* f = std::fopen(b.c_str(), "ab");
            std::fputs("grown", f);
            std::fclose(f);
        }
    };
    TCompareOptions options;
    options.MaxChunkBlocks = 1;
    EXPECT_EQ(run.Go(options), TRunEnd::Completed);
    EXPECT_EQ(run.Files.CompleteRows(), 0);
}

TEST_F(CompareRun, AgreesWithCmpOnRandomPairsAroundBlockEdges)
{
    const std::size_t sizes[] = {1, 10239, 10240, 10241, 20479, 20480, 20481, 51200, 123457};
    int seed = 10;
    for (const std::int64_t chunkBlocks : {1, 2, 25}) {
        for (const std::size_t sizeA : sizes) {
            ++seed;
            std::string bytesA = RandomBytes(sizeA, static_cast<std::uint64_t>(seed));
            // B: A with a few flipped bytes, some of them on block edges, and a different length.
            const std::size_t sizeB = seed % 3 == 0 ? sizeA : sizeA + static_cast<std::size_t>(seed % 7) * 1000 + 1;
            std::string bytesB = bytesA + RandomBytes(sizeB > sizeA ? sizeB - sizeA : 0, seed + 99);
            bytesB.resize(sizeB);
            const std::string randomFlips = RandomBytes(8, static_cast<std::uint64_t>(seed));
            for (std::size_t at : {std::size_t{0}, std::size_t{10239}, std::size_t{10240},
                                   sizeA / 2, sizeA - 1,
                                   static_cast<unsigned char>(randomFlips[0]) * sizeA / 256})
                if (at < std::min(sizeA, sizeB))
                    bytesB[at] = static_cast<char>(bytesB[at] ^ (1 + (at & 0x7F)));
            const std::string a = File("a", bytesA);
            const std::string b = File("b", bytesB);

            TRun run({a, b});
            TCompareOptions options;
            options.MaxChunkBlocks = chunkBlocks;
            ASSERT_EQ(run.Go(options), TRunEnd::Completed);
            const auto listed = CmpList(a, b);
            const std::int64_t shorter = static_cast<std::int64_t>(std::min(sizeA, sizeB));
            const std::int64_t longer = static_cast<std::int64_t>(std::max(sizeA, sizeB));
            ASSERT_EQ(run.Files.CompleteRows(),
                      static_cast<std::int64_t>(listed.size()) + (longer - shorter))
                << "sizes " << sizeA << "/" << sizeB << " chunk " << chunkBlocks;
            std::int64_t r = 0;
            for (const auto& [offset, bytes] : listed) {
                const std::vector<std::string> want = {
                    OffsetText(static_cast<std::uint64_t>(offset)),
                    ByteText(static_cast<std::uint8_t>(bytes.first)),
                    ByteText(static_cast<std::uint8_t>(bytes.second))};
                ASSERT_EQ(run.Row(r++), want);
            }
            for (std::int64_t o = shorter; o < longer; ++o, ++r) {
                const std::vector<std::string>& row = run.Row(r);
                ASSERT_EQ(row[0], OffsetText(static_cast<std::uint64_t>(o)));
                ASSERT_EQ(row[sizeA < sizeB ? 1 : 2], "(eof)");
            }
        }
    }
}

TEST_F(CompareRun, SparseFivePlusGiBPairWithOneDifferencePastFourGiB)
{
    const std::int64_t size = 5LL << 30;
    const std::int64_t at = (4LL << 30) + (1LL << 29) + 12345;
    const std::string a = File("a", "");
    const std::string b = File("b", "");
    ASSERT_TRUE(SetFileSize(a, size));
    ASSERT_TRUE(SetFileSize(b, size));
    FILE* f = std::fopen(b.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
#ifdef _WIN32
    ASSERT_EQ(::_fseeki64(f, at, SEEK_SET), 0);
#else
    ASSERT_EQ(::fseeko(f, at, SEEK_SET), 0);
#endif
    std::fputc(0x5A, f);
    std::fclose(f);

    TRun run({a, b});
    EXPECT_EQ(run.Go(), TRunEnd::Completed);
    EXPECT_EQ(run.Files.Caption(1), a + " <5368709120b>");
    ASSERT_EQ(run.Files.CompleteRows(), 1);
    EXPECT_EQ(run.Row(0), (std::vector<std::string>{"0x0120003039     004831850553", "0x00    000",
                                                     "0x5A    090"}));
    EXPECT_NE(std::find(run.Host.Log.begin(), run.Host.Log.end(), "max 524289"),
              run.Host.Log.end());
}

} // namespace
