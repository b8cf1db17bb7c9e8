// SPDX-License-Identifier: MIT
// The difference table, its row texts and the comparison run, driven through a recording host.

// This file defines pread itself, to stand in for the C library's. Fortified headers
// (Debian's package build) make pread an inline wrapper that such a definition clashes
// with, so fortification is off here.
#undef _FORTIFY_SOURCE

#include "comparefiles.h"
#include "inputfile.h"
#include "rowtexts.h"
#include "reportname.h"
#include "tablehost.h"
#include "testutil.h"
#include "../support/failingnew.h"
#include "../support/interruptedreads.h"
#include "../support/tablerows.h"
#include "../reference.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "widename.h"
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <sys/stat.h>
#include <thread>
#ifndef _WIN32
#include <sys/syscall.h>
#include <unistd.h>
#endif

#ifndef _WIN32
// pread as the system has it, counting in ReadOf the bytes asked of the file whose inode is
// WatchedInode: every read of it, the system layer's own included. This program's own pread
// stands in for the C library's, so the run's reads come here. Faults are injected through the
// read seam instead (tests/support/interruptedreads.h).
std::atomic<ino_t> WatchedInode{0};
std::atomic<long long> ReadOf{0};

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    struct stat info {};
    if (WatchedInode.load() != 0 && ::fstat(fd, &info) == 0 && info.st_ino == WatchedInode.load())
        ReadOf.fetch_add(static_cast<long long>(count));
    return static_cast<ssize_t>(::syscall(SYS_pread64, fd, buffer, count, offset));
}
#endif

// Memory that runs out on every thread but the test's own: set FailNewOffThread, and each
// allocation of another thread (the run's second worker) fails as with no memory left.
std::atomic<bool> FailNewOffThread{false};
std::thread::id TestThread;
// Memory that runs out after a count: while FailNewIn is above 0, each allocation counts it
// down, and the one that brings it to 0 fails.
std::atomic<int> FailNewIn{0};

// The rule of this program's operator new (tests/support/failingnew.h).
bool FailThisNew(std::size_t)
{
    if (FailNewOffThread.load() && std::this_thread::get_id() != TestThread)
        return true;
    return FailNewIn.load() > 0 && FailNewIn.fetch_sub(1) == 1;
}
[[maybe_unused]] const bool FailingNewSet = (FailingNew::Throwing = &FailThisNew, true);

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

    TCFiles files(2);
    EXPECT_EQ(files.Count(), 2);
    files.SetCaption(1, "  name with blanks  ");
    EXPECT_EQ(files.Caption(1), "  name with blanks  ");
    files.SetCaption(1, "x");
    EXPECT_EQ(files.Caption(1), "x");

    const std::int16_t first[] = {0x80, TRowBatch::EndOfFile};
    files.AppendRow(7, first);
    TRowBatch batch{2, {10240, 1ull << 40}, {0, 255, TRowBatch::EndOfFile, 5}};
    files.AppendRows(batch);
    // A batch of another width cannot belong to this table.
    files.AppendRows(TRowBatch{3, {1}, {1, 2, 3}});
    files.AppendRows(TRowBatch{2, {1}, {1}});

    EXPECT_EQ(files.CompleteRows(), 3);
    for (int c = 0; c <= 2; ++c)
        EXPECT_EQ(files.RowCount(c), 3);
    EXPECT_EQ(files.RowCount(3), 0);
    const std::vector<std::vector<std::string>> want = {
        {OffsetText(7), "0x80    128", "(eof)"},
        {OffsetText(10240), "0x00    000", "0xFF    255"},
        {"0x10000000000     1099511627776", "(eof)", "0x05    005"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c <= 2; ++c)
            EXPECT_EQ(files.Row(c, r), want[r][c]) << r << " " << c;
    EXPECT_EQ(files.Offset(1), 10240u);
    EXPECT_EQ(files.Byte(2, 1), TRowBatch::EndOfFile);
    EXPECT_EQ(files.Byte(2, 2), 5);
    // Rows and columns the table does not hold have no text.
    EXPECT_EQ(files.Row(1, 3), "");
    EXPECT_EQ(files.Row(1, -1), "");
    EXPECT_EQ(files.Row(3, 0), "");
}

// Rows as plain values, the way a table and a batch should give them back.
struct TPlainRows {
    explicit TPlainRows(std::int32_t files) : Files(files) {}

    std::int32_t Files;
    std::vector<std::uint64_t> Offsets;
    std::vector<std::int16_t> Values;

    // Adds that many rows at consecutive offsets from the one given; file k of a row has
    // ended where ended(row, k) says so.
    template <typename TEnded>
    void Add(int rows, std::uint64_t offset, TEnded ended)
    {
        for (int r = 0; r < rows; ++r) {
            const std::size_t row = Offsets.size();
            Offsets.push_back(offset + static_cast<std::uint64_t>(r));
            for (std::int32_t k = 0; k < Files; ++k)
                Values.push_back(ended(row, k) ? TRowBatch::EndOfFile
                                               : static_cast<std::int16_t>((row * 7 + k) % 256));
        }
    }

    [[nodiscard]] TRowBatch Batch(std::size_t firstRow) const
    {
        const std::size_t from = firstRow * static_cast<std::size_t>(Files);
        return TRowBatch(Files,
                         {Offsets.begin() + static_cast<std::ptrdiff_t>(firstRow), Offsets.end()},
                         {Values.begin() + static_cast<std::ptrdiff_t>(from), Values.end()});
    }
};

// Whether a table holds exactly the rows given.
::testing::AssertionResult HoldsExactly(const TCFiles& table, const TPlainRows& rows)
{
    if (table.CompleteRows() != static_cast<std::int64_t>(rows.Offsets.size()))
        return ::testing::AssertionFailure() << table.CompleteRows() << " rows";
    for (std::size_t r = 0; r < rows.Offsets.size(); ++r) {
        const std::int64_t row = static_cast<std::int64_t>(r);
        if (table.Offset(row) != rows.Offsets[r])
            return ::testing::AssertionFailure() << "offset of row " << r;
        for (std::int32_t k = 0; k < rows.Files; ++k)
            if (table.Byte(row, k + 1) !=
                rows.Values[r * static_cast<std::size_t>(rows.Files) + static_cast<std::size_t>(k)])
                return ::testing::AssertionFailure() << "row " << r << " file " << k;
    }
    return ::testing::AssertionSuccess();
}

// A batch gives back every value as added, across the words of its end-of-file marks, and
// cutting it to fewer rows forgets the marks past them.
TEST(RowBatch, KeepsValuesAndEndsAndForgetsWhatIsCut)
{
    TPlainRows rows{3};
    // Ends that are scattered, then a file that has ended for good, past several 64-bit words.
    rows.Add(100, 0, [](std::size_t row, std::int32_t k) {
        return (row % 9 == 4 && k == 1) || (row >= 60 && k == 2);
    });
    TRowBatch batch = rows.Batch(0);
    ASSERT_EQ(batch.Rows(), 100u);
    ASSERT_EQ(batch.Values(), 300u);
    for (std::size_t i = 0; i < rows.Values.size(); ++i)
        ASSERT_EQ(batch.Value(i), rows.Values[i]) << i;
    EXPECT_FALSE(batch.AnyEnded(0, 3));
    EXPECT_TRUE(batch.AnyEnded(4 * 3, 3));
    EXPECT_FALSE(batch.AnyEnded(5 * 3, 3));

    // Cut inside a word whose later values had ended, then add rows that have not.
    batch.KeepRows(61);
    ASSERT_EQ(batch.Rows(), 61u);
    ASSERT_EQ(batch.Values(), 183u);
    for (int r = 0; r < 2; ++r) {
        batch.Offsets.push_back(1000 + static_cast<std::uint64_t>(r));
        for (const std::int16_t value : {std::int16_t{1}, std::int16_t{2}, std::int16_t{3}})
            batch.AddValue(value);
    }
    for (std::size_t i = 0; i < 183; ++i)
        ASSERT_EQ(batch.Value(i), rows.Values[i]) << i;
    for (std::size_t i = 183; i < 189; ++i)
        EXPECT_EQ(batch.Value(i), static_cast<std::int16_t>(i % 3 + 1)) << i;
    // Keeping more rows than there are changes nothing.
    batch.KeepRows(500);
    EXPECT_EQ(batch.Rows(), 63u);
}

// Batches joined one after another hold every value as the one batch of all their rows would,
// whatever rows they split at and wherever the ends of file fall (none in the first pieces,
// then scattered, then a file ended for good); a batch of another width, or with marks where
// the others have none, is refused and changes nothing.
TEST(RowBatch, JoinedBatchesHoldTheRowsOfOne)
{
    TPlainRows rows{3};
    rows.Add(200, 0, [](std::size_t row, std::int32_t k) {
        return (row >= 70 && row % 9 == 4 && k == 1) || (row >= 150 && k == 2);
    });
    const auto piece = [&](std::size_t from, std::size_t to) {
        const std::size_t width = static_cast<std::size_t>(rows.Files);
        const auto at = [](std::size_t i) { return static_cast<std::ptrdiff_t>(i); };
        return TRowBatch(
            rows.Files, {rows.Offsets.begin() + at(from), rows.Offsets.begin() + at(to)},
            {rows.Values.begin() + at(from * width), rows.Values.begin() + at(to * width)});
    };
    for (const std::vector<std::size_t>& cuts : {std::vector<std::size_t>{0, 200},
                                                 {0, 1, 22, 200},
                                                 {0, 0, 70, 71, 150, 200},
                                                 {0, 21, 43, 64, 107, 151, 152, 199, 200}}) {
        TRowBatch joined;
        joined.FileCount = rows.Files;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
            ASSERT_TRUE(joined.Append(piece(cuts[i], cuts[i + 1])));
        ASSERT_EQ(joined.Offsets, rows.Offsets);
        ASSERT_EQ(joined.Values(), rows.Values.size());
        for (std::size_t i = 0; i < rows.Values.size(); ++i)
            ASSERT_EQ(joined.Value(i), rows.Values[i]) << "value " << i << ", " << cuts.size();
    }

    TRowBatch batch = piece(0, 10);
    TRowBatch wider(4, {500}, {1, 2, 3, 4});
    EXPECT_FALSE(batch.Append(std::move(wider)));
    TRowBatch marked = piece(10, 12);
    marked.Marks = {1, 2};
    EXPECT_FALSE(batch.Append(std::move(marked)));
    EXPECT_EQ(batch.Rows(), 10u);
    EXPECT_TRUE(batch.Marks.empty());
}

// A table grown by many batches holds every row exactly as appended: batches of every size,
// ends of file that appear only late (the marks begin there) and a file that ends for good.
TEST(DiffTable, KeepsRowsExactlyAsItGrows)
{
    struct TCase {
        const char* Name;
        std::int32_t Files;
        int FirstEnd; // the row from which file 0 has ended, -1 for never
    };
    const TCase cases[] = {{"no end of file", 300, -1},
                           {"an end of file late", 5, 20000},
                           {"an end of file in the first row", 2, 0}};
    for (const TCase& c : cases) {
        TPlainRows all{c.Files};
        TCFiles table(c.Files);
        std::uint64_t offset = 0;
        for (int size : {1, 7, 64, 1000, 10240, 3, 10240, 2, 5000}) {
            const std::size_t first = all.Offsets.size();
            all.Add(size, offset, [&](std::size_t row, std::int32_t k) {
                return k == 0 && c.FirstEnd >= 0 && row >= static_cast<std::size_t>(c.FirstEnd);
            });
            offset += static_cast<std::uint64_t>(size) * 3;
            table.AppendRows(all.Batch(first));
        }
        EXPECT_TRUE(HoldsExactly(table, all)) << c.Name;
    }
}

// Memory that runs out at any point of an append leaves the table as it was, and the same
// rows appended afterwards are stored whole.
TEST(DiffTable, AnAppendThatRunsOutOfMemoryLeavesTheTableAsItWas)
{
    TPlainRows before{4};
    before.Add(700, 0, [](std::size_t row, std::int32_t k) { return k == 3 && row > 650; });
    TPlainRows after = before;
    after.Add(3000, 5000, [](std::size_t row, std::int32_t k) { return k == 1 && row % 100 == 0; });
    const TRowBatch more = after.Batch(before.Offsets.size());

    bool stored = false;
    for (int failAt = 1; !stored && failAt < 1000; ++failAt) {
        TCFiles table(4);
        table.AppendRows(before.Batch(0));
        FailNewIn = failAt;
        try {
            table.AppendRows(more);
            stored = true;
        } catch (const std::bad_alloc&) {
        }
        FailNewIn = 0;
        if (!stored) {
            ASSERT_TRUE(HoldsExactly(table, before)) << "allocation " << failAt;
            table.AppendRows(more);
        }
        ASSERT_TRUE(HoldsExactly(table, after)) << "allocation " << failAt;
    }
    EXPECT_TRUE(stored);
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
        if (BeforeAppend)
            BeforeAppend();
        TTableHost::AppendRows(std::move(batch));
    }
    void SetCounter(std::int32_t diffCount) override { Counter = diffCount; }
    void SetProgressMax(std::int64_t max) override { Log.push_back("max " + std::to_string(max)); }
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
    std::function<void()> BeforeAppend;
};

// One run over files in a temporary folder.
struct TRun {
    explicit TRun(const std::vector<std::string>& names)
        : Files(static_cast<int>(names.size())), Host(Files)
    {
        Files.SetCaption(0, "OFFSET");
        for (std::size_t i = 0; i < names.size(); ++i)
            Files.SetCaption(static_cast<int>(i + 1), names[i]);
    }
    TRunEnd Go(const TCompareOptions& options = {})
    {
        return CompareFiles(Files, State, Host, options);
    }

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
    const std::vector<std::string> want = {"cursor busy",
                                           "caption 1 " + (Dir / "a") + " <25000b>",
                                           "caption 2 " + (Dir / "b") + " <25000b>",
                                           "repaint",
                                           "max 3",
                                           "cursor default",
                                           "finish 0"};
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
    ::testing::Values(TSmallCase{"TwoEmpty", {"", ""}, {}},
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
                                 {{"0x0000000001     000000000001", "0x79    121", "0x79    121",
                                   "0x51    081"}}},
                      TSmallCase{"HighBytesUnsigned",
                                 {"\x80", "\xFF"},
                                 {{"0x0000000000     000000000000", "0x80    128", "0xFF    255"}}},
                      TSmallCase{"OneByteOverABlock",
                                 {Block, Block + "!"},
                                 {{"0x0000002800     000000010240", "(eof)", "0x21    033"}}},
                      TSmallCase{
                          "EmptyAgainstOneByte",
                          {"", "A", ""},
                          {{"0x0000000000     000000000000", "(eof)", "0x41    065", "(eof)"}}}),
    [](const ::testing::TestParamInfo<TSmallCase>& info) { return info.param.Name; });

// Equal stretches are skipped many bytes at a time: a single differing byte is found wherever
// it lies among them (each lane of a wide compare, the ends of a stretch, the tail that fills
// no whole step), whichever of its bits differs.
TEST_F(CompareRun, ALoneDifferenceIsFoundWhereverItLies)
{
    const std::size_t size = 8300;
    const std::string same = RandomBytes(size, 77);
    for (const std::size_t at :
         {0, 1, 15, 16, 31, 47, 63, 64, 4031, 4095, 4096, 4097, 8191, 8192, 8255, 8256, 8298, 8299})
        for (const unsigned char flip : {0x01, 0x80}) {
            std::string other = same;
            other[at] = static_cast<char>(other[at] ^ flip);
            TRun run({File("a", same), File("b", other)});
            ASSERT_EQ(run.Go(), TRunEnd::Completed);
            ASSERT_EQ(run.Files.CompleteRows(), 1) << "at " << at << " flip " << int{flip};
            EXPECT_EQ(run.Row(0)[0], OffsetText(at)) << "flip " << int{flip};
        }
}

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

TEST_F(CompareRun, OnlyRegularFilesAndBlockDevicesAreCompared)
{
    const std::string good = File("good", "abc");
    const std::string dir = Dir / "folder";
#ifdef _WIN32
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    // Windows has no FIFOs in the file system; a named pipe with a listening server is the same
    // kind of thing, and NUL stands for /dev/null.
    const std::string pipe = "\\\\.\\pipe\\quorvel-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string null = "NUL";
#else
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // A FIFO with no writer would block a plain open for ever; it must be refused at once.
    const std::string pipe = Dir / "fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string null = "/dev/null";
#endif
    TRun run({good, dir, pipe, null, ""});
    EXPECT_EQ(run.Go(), TRunEnd::OpenFailed);
#ifdef _WIN32
    CloseHandle(server);
#endif
    ASSERT_EQ(run.Host.Messages.size(), 4u);
    const std::pair<std::string, std::string> want[] = {
        {dir, "Is a directory"},
        {pipe, "Not a regular file or block device"},
        {null, "Not a regular file or block device"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(run.Host.Messages[i].File, want[i].first);
        EXPECT_EQ(run.Host.Messages[i].Reason, want[i].second) << want[i].first;
    }
    EXPECT_EQ(run.Host.Messages[3].Text, "Plik  doesn't exists!");
}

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
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "rows 2015", "cursor default",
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
    for (const std::int32_t workers : {1, 2, 8}) {
        TRun run({a, b});
        TCompareOptions options;
        options.Workers = workers;
        EXPECT_EQ(run.Go(options), TRunEnd::Completed);
        const auto& p = run.Host.Positions;
        ASSERT_EQ(p.size(), 2002u - 3u);
        EXPECT_EQ(p.front(), 2);
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
        EXPECT_EQ(std::count(p.begin(), p.end(), 1001), 0);
        EXPECT_EQ(std::count(p.begin(), p.end(), 2001), 0);
        EXPECT_EQ(p.back(), 2002);
    }
}

// Runs with one block per read and cuts file b to 15000 bytes while block 1 is merged, so the
// shrink lands between two reads of the same buffer.
TRunEnd RunShrinkingDuringBlock1(TRun& run, const std::string& b, std::int32_t workers)
{
    TCompareOptions options;
    options.MaxChunkBlocks = 1;
    options.Workers = workers;
    run.Host.OnProgress = [&](std::int64_t position) {
        if (position == 2) {
            ASSERT_TRUE(SetFileSize(b, 15000));
        }
    };
    return run.Go(options);
}

TEST_F(CompareRun, AFileThatShrinksShowsEndOfFileNeverStaleBytes)
{
    const std::string a = File("a", std::string(30000, 'x'));
    const std::string b = File("b", std::string(30000, 'x'));
    TRun run({a, b});
    // One worker, so that no block is read ahead of the moment the file shrinks.
    EXPECT_EQ(RunShrinkingDuringBlock1(run, b, 1), TRunEnd::Completed);
    EXPECT_EQ(run.Files.Caption(2), b + " <30000b>"); // sizes measured at the start govern
    ASSERT_EQ(run.Files.CompleteRows(), 15000);
    EXPECT_EQ(run.Row(0), (std::vector<std::string>{OffsetText(15000), ByteText('x'), "(eof)"}));
    EXPECT_EQ(run.Row(14999),
              (std::vector<std::string>{OffsetText(29999), ByteText('x'), "(eof)"}));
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
    options.Workers = 1;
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
            const std::size_t sizeB =
                seed % 3 == 0 ? sizeA : sizeA + static_cast<std::size_t>(seed % 7) * 1000 + 1;
            std::string bytesB = bytesA + RandomBytes(sizeB > sizeA ? sizeB - sizeA : 0, seed + 99);
            bytesB.resize(sizeB);
            const std::string randomFlips = RandomBytes(8, static_cast<std::uint64_t>(seed));
            for (std::size_t at :
                 {std::size_t{0}, std::size_t{10239}, std::size_t{10240}, sizeA / 2, sizeA - 1,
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

// One, two or eight workers (as many as the file has chunks, if fewer), with chunks of one
// block, of three (files of whole chunks and of broken ones) and of the largest size.
struct TWorkerCase {
    std::int32_t Workers;
    std::int64_t ChunkBlocks;
};

class Workers : public CompareRun, public ::testing::WithParamInterface<TWorkerCase> {
protected:
    TCompareOptions Options() const
    {
        TCompareOptions options;
        options.Workers = GetParam().Workers;
        options.MaxChunkBlocks = GetParam().ChunkBlocks;
        return options;
    }
};

TEST_P(Workers, AgreeWithThePlainReference)
{
    const std::int64_t chunk = GetParam().ChunkBlocks * 10240;
    // Whole chunks, one byte more or less, and a broken last chunk; some files shorter.
    const std::size_t sizes[] = {static_cast<std::size_t>(4 * chunk),
                                 static_cast<std::size_t>(4 * chunk - 1),
                                 static_cast<std::size_t>(5 * chunk + 1),
                                 static_cast<std::size_t>(3 * chunk + 5000),
                                 1,
                                 0};
    std::uint64_t seed = 40;
    for (const std::size_t size : sizes) {
        for (const int n : {2, 3}) {
            ++seed;
            std::vector<std::string> contents(static_cast<std::size_t>(n), RandomBytes(size, seed));
            // Changes on chunk and block edges and between, in every file but the first.
            for (int k = 1; k < n; ++k) {
                std::string& c = contents[static_cast<std::size_t>(k)];
                for (const std::int64_t at : {chunk - 1, chunk, 2 * chunk + 77, std::int64_t{10240},
                                              3 * chunk - 1, static_cast<std::int64_t>(size) - 1})
                    if (at >= 0 && static_cast<std::size_t>(at) < c.size() && (at + k) % 3 != 0)
                        c[static_cast<std::size_t>(at)] ^= static_cast<char>(k);
            }
            // The last file ends early in one round in two, the middle one may run longer.
            if (seed % 2 == 0)
                contents.back().resize(size - std::min<std::size_t>(size, 7000));
            if (n == 3 && seed % 3 == 0)
                contents[1] += "tail";
            std::vector<std::string> names;
            for (int k = 0; k < n; ++k)
                names.push_back(
                    File("f" + std::to_string(k), contents[static_cast<std::size_t>(k)]));
            TRun run(names);
            const TRunEnd end = run.Go(Options());
            const std::vector<std::string> want = ReferenceRows(contents);
            EXPECT_EQ(end, want.size() < 32735 ? TRunEnd::Completed : TRunEnd::Limit);
            EXPECT_EQ(TableRows(run.Files), want) << "size " << size << " files " << n;
            EXPECT_EQ(run.State.DiffCount.load(), static_cast<std::int32_t>(want.size()));
            EXPECT_EQ(run.Host.Counter, static_cast<std::int32_t>(want.size()));
            // cmp lists the same differences below the shorter size.
            const auto listed = CmpList(names[0], names[1]);
            std::int64_t shared = 0;
            for (std::int64_t r = 0; r < run.Files.CompleteRows(); ++r)
                if (run.Files.Byte(r, 1) >= 0 && run.Files.Byte(r, 2) >= 0 &&
                    run.Files.Byte(r, 1) != run.Files.Byte(r, 2)) {
                    const auto at = listed.find(static_cast<std::int64_t>(run.Files.Offset(r)));
                    ASSERT_NE(at, listed.end());
                    EXPECT_EQ(at->second,
                              std::make_pair(int{run.Files.Byte(r, 1)}, int{run.Files.Byte(r, 2)}));
                    ++shared;
                }
            EXPECT_EQ(shared, static_cast<std::int64_t>(listed.size()));
        }
    }
}

TEST_P(Workers, TheLimitLandsExactlyWhereverTheChunkIs)
{
    // Every byte differs: blocks 0..2 give 30720 rows, and the limit falls in block 3, which
    // belongs to the second worker for chunks of one, two and three blocks.
    TRun run({File("a", std::string(100000, 'a')), File("b", std::string(100000, 'b'))});
    EXPECT_EQ(run.Go(Options()), TRunEnd::Limit);
    EXPECT_EQ(run.State.DiffCount.load(), 32735);
    EXPECT_EQ(run.Host.Counter, 32735);
    ASSERT_EQ(run.Files.CompleteRows(), 32735);
    EXPECT_EQ(run.Files.Offset(32734), 32734u);
    EXPECT_EQ(run.Row(32734),
              (std::vector<std::string>{OffsetText(32734), "0x61    097", "0x62    098"}));
    const auto& log = run.Host.Log;
    const std::vector<std::string> tail(log.end() - 5, log.end());
    const std::string message = "message Warning: Too many differences.\nComparing is over!";
    EXPECT_EQ(tail, (std::vector<std::string>{"rows 2015", "cursor default", message,
                                              "cursor default", "finish 32735"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "rows 10240"), 3);
}

TEST_P(Workers, BreakFinishesTheBlockUnderWayWhicheverWorkerReadIt)
{
    // Break comes while block 2, then block 4 is merged: the first chunk's, then one of the
    // second worker's (for chunks of three blocks, the middle of its chunk). Every fourth byte
    // differs, so each block gives 2560 rows.
    const std::size_t size = 10240 * 9 + 100;
    std::string b(size, 'a');
    for (std::size_t i = 3; i < size; i += 4)
        b[i] = 'b';
    const std::string first = File("a", std::string(size, 'a'));
    const std::string second = File("b", b);
    for (const std::int64_t at : {3, 5}) {
        TRun run({first, second});
        run.Host.OnProgress = [&](std::int64_t position) {
            if (position == at)
                run.State.StopRequested = true;
        };
        EXPECT_EQ(run.Go(Options()), TRunEnd::Stopped);
        EXPECT_EQ(run.State.DiffCount.load(), at * 2560);
        ASSERT_EQ(run.Files.CompleteRows(), at * 2560);
        EXPECT_EQ(run.Files.Offset(at * 2560 - 1), static_cast<std::uint64_t>(at * 10240 - 1));
        EXPECT_TRUE(run.Host.Messages.empty());
        EXPECT_EQ(run.Host.Log.back(), "finish " + std::to_string(at * 2560));
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, Workers,
                         ::testing::Values(TWorkerCase{1, 1}, TWorkerCase{1, 3}, TWorkerCase{1, 25},
                                           TWorkerCase{2, 1}, TWorkerCase{2, 2}, TWorkerCase{2, 3},
                                           TWorkerCase{2, 25}, TWorkerCase{8, 1}, TWorkerCase{8, 2},
                                           TWorkerCase{8, 3}),
                         [](const ::testing::TestParamInfo<TWorkerCase>& info) {
                             return std::to_string(info.param.Workers) + "Workers" +
                                    std::to_string(info.param.ChunkBlocks) + "BlockChunks";
                         });

TEST_F(CompareRun, AShrinkingFileEndsOnceForGoodWhateverTheOtherWorkerReadAhead)
{
    // The second worker may have read blocks past the new end before the first finds it; what
    // it read there must not show. From the first "(eof)" on, every offset is a row.
    const std::size_t size = 10240 * 4 + 2000;
    for (int round = 0; round < 10; ++round) {
        const std::string a = File("a", std::string(size, 'x'));
        const std::string b = File("b", std::string(size, 'x'));
        TRun run({a, b});
        EXPECT_EQ(RunShrinkingDuringBlock1(run, b, 2), TRunEnd::Completed);
        const std::int64_t rows = run.Files.CompleteRows();
        ASSERT_GT(rows, 0);
        const std::uint64_t first = run.Files.Offset(0);
        EXPECT_GE(first, 15000u);
        EXPECT_EQ(static_cast<std::uint64_t>(rows), size - first) << "round " << round;
        for (std::int64_t r = 0; r < rows; ++r) {
            const std::uint64_t offset = run.Files.Offset(r);
            ASSERT_EQ(offset, first + static_cast<std::uint64_t>(r));
            ASSERT_EQ(run.Files.Byte(r, 1), 'x');
            // Block 1 may be read by the other worker while the file is being cut, and the
            // kernel then hands over zeros where the cut falls; from block 2 on only the end
            // may show, never a stale 'x'.
            const std::int16_t cut = run.Files.Byte(r, 2);
            if (offset < 2 * 10240)
                ASSERT_TRUE(cut == TRowBatch::EndOfFile || cut == 0) << "offset " << offset;
            else
                ASSERT_EQ(cut, TRowBatch::EndOfFile) << "offset " << offset;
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

// One read of an input file: whole where the file holds the bytes, short at its end, nothing
// (and no error) from the end on, also across the 4 GiB line where offsets outgrow 32 bits.
TEST_F(CompareRun, AFileIsReadAtAnyOffsetUpToItsEndAndNoFurther)
{
    const std::int64_t size = (5LL << 30) + 3;
    const std::string path = File("sparse", "");
    ASSERT_TRUE(SetFileSize(path, size));
    // A byte that tells its own place at a few offsets, zeros between them.
    const std::vector<std::int64_t> marked{0, 1, (4LL << 30) - 1, 4LL << 30, size - 1};
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    for (const std::int64_t at : marked) {
#ifdef _WIN32
        ASSERT_EQ(::_fseeki64(f, at, SEEK_SET), 0);
#else
        ASSERT_EQ(::fseeko(f, at, SEEK_SET), 0);
#endif
        std::fputc(static_cast<int>(1 + at % 251), f);
    }
    std::fclose(f);
    const auto expected = [&](std::int64_t at) {
        return std::find(marked.begin(), marked.end(), at) != marked.end()
                   ? static_cast<unsigned char>(1 + at % 251)
                   : static_cast<unsigned char>(0);
    };

    TInputFile file;
    ASSERT_TRUE(file.Open(path)) << file.Error();
    struct TCase {
        std::int64_t Offset;
        std::size_t Length;
        std::int64_t Got;
    };
    const TCase cases[] = {
        {0, 4, 4},                         // the start
        {(4LL << 30) - 2, 4, 4},           // across the 4 GiB line
        {(4LL << 30) + 1, 300000, 300000}, // past it, longer than a chunk
        {size - 2, 10, 2},                 // short at the end
        {size, 10, 0},                     // at the end
        {size + (1LL << 32), 10, 0},       // far past it
        {5, 0, 0},                         // nothing asked
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.Offset));
        std::vector<unsigned char> buffer(c.Length + 1, 0xEE);
        EXPECT_EQ(file.ReadAt(c.Offset, buffer.data(), c.Length), c.Got);
        EXPECT_EQ(file.Error(), "");
        for (std::int64_t i = 0; i < c.Got; ++i)
            ASSERT_EQ(buffer[static_cast<std::size_t>(i)], expected(c.Offset + i)) << "at " << i;
        // Not a byte more than was read is touched.
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.Got)], 0xEE);
    }
}

// Where every file has ended there is no difference: the run ends with the last file's bytes.
TEST_F(CompareRun, NoRowWhereEveryFileHasEnded)
{
    struct TCase {
        std::int64_t ShrinkA; // the sizes the files shrink to during the run
        std::int64_t ShrinkB;
        std::int64_t Rows; // rows found: only where one file still has bytes
    };
    const TCase cases[] = {
        {15000, 15000, 0},
        {15000, 20000, 5000},
        {0, 0, 0},
    };
    for (const TCase& c : cases) {
        for (const std::int32_t workers : {1, 2, 8}) {
            const std::string a = File("a", std::string(300000, 'x'));
            const std::string b = File("b", std::string(300000, 'x'));
            TRun run({a, b});
            TCompareOptions options;
            options.MaxChunkBlocks = 1;
            options.Workers = workers;
            // Helpers that read one file of a block before the shrink and the other after it
            // find up to a block of rows each: more than the limit with eight workers.
            options.Limit = 0;
            run.Host.OnProgress = [&](std::int64_t position) {
                if (position == 2) {
                    ASSERT_TRUE(SetFileSize(a, c.ShrinkA));
                    ASSERT_TRUE(SetFileSize(b, c.ShrinkB));
                }
            };
            const std::string name = std::to_string(c.ShrinkA) + "/" + std::to_string(c.ShrinkB) +
                                     ", workers " + std::to_string(workers);
            EXPECT_EQ(run.Go(options), TRunEnd::Completed) << name;
            if (workers == 1) {
                EXPECT_EQ(run.Files.CompleteRows(), c.Rows) << name;
                if (c.Rows > 0) {
                    EXPECT_EQ(run.Row(c.Rows - 1),
                              (std::vector<std::string>{OffsetText(c.ShrinkB - 1), "(eof)",
                                                        ByteText('x')}));
                }
            } else {
                // The helpers may have read blocks 1 to workers - 1 before the files shrank;
                // whatever they read, no row stands where both files had ended, and none past
                // those blocks.
                EXPECT_LE(run.Files.CompleteRows(), (workers - 1) * 10240) << name;
                for (std::int64_t r = 0; r < run.Files.CompleteRows(); ++r)
                    ASSERT_TRUE(run.Files.Byte(r, 1) >= 0 || run.Files.Byte(r, 2) >= 0)
                        << name << " row " << r;
            }
            // Nothing is read past the end: the run stops soon after the shrink, at the first
            // block the merger reads itself after it.
            EXPECT_LE(run.Host.Positions.size(), static_cast<std::size_t>(workers) + 1) << name;
        }
    }
}

#ifndef _WIN32
// A kernel pseudo-file: /proc reports size 0 whatever it holds, /sys a page.
TEST_F(CompareRun, PseudoFilesAreComparedByTheirRealContent)
{
    const std::string version = ReadBytes("/proc/version");
    ASSERT_FALSE(version.empty());
    const std::string size = std::to_string(version.size());
    std::string changed = version;
    changed.back() = static_cast<char>(changed.back() ^ 1);
    struct TCase {
        std::string Copy;
        std::int64_t Rows;
        std::vector<std::string> LastRow;
    };
    const TCase cases[] = {
        {version, 0, {}},
        {changed,
         1,
         {OffsetText(version.size() - 1), ByteText(version.back()), ByteText(changed.back())}},
        {version.substr(0, version.size() - 1),
         1,
         {OffsetText(version.size() - 1), ByteText(version.back()), "(eof)"}},
    };
    for (const TCase& c : cases) {
        // More workers asked for: a pseudo-file is read by one, in order, all the same.
        for (const std::int32_t workers : {1, 2, 8}) {
            TRun run({"/proc/version", File("copy", c.Copy)});
            TCompareOptions options;
            options.Workers = workers;
            options.MaxChunkBlocks = 1;
            EXPECT_EQ(run.Go(options), TRunEnd::Completed);
            // The caption tells the size found by reading, once the end has been reached.
            EXPECT_EQ(run.Files.Caption(1), "/proc/version <" + size + "b>");
            ASSERT_EQ(run.Files.CompleteRows(), c.Rows) << c.Copy;
            if (c.Rows > 0) {
                EXPECT_EQ(run.Row(c.Rows - 1), c.LastRow);
            }
            EXPECT_TRUE(run.Host.Messages.empty());
        }
    }

    // Two pseudo-files and a range: the range is taken from their real content, not from
    // the sizes they report (0, which would leave nothing to compare).
    const std::string ostype = ReadBytes("/proc/sys/kernel/ostype");
    if (ostype.size() >= 2 && version.size() > ostype.size() + 4 &&
        version.compare(0, ostype.size() - 1, ostype, 0, ostype.size() - 1) == 0 &&
        version[ostype.size() - 1] != ostype.back()) {
        TRun range({"/proc/version", "/proc/sys/kernel/ostype"});
        TCompareOptions options;
        options.RangeStart = 1;
        options.RangeLength = static_cast<std::int64_t>(ostype.size()) + 1;
        EXPECT_EQ(range.Go(options), TRunEnd::Completed);
        // The last byte of ostype (a line end) differs, then ostype has ended.
        ASSERT_EQ(range.Files.CompleteRows(), 3);
        EXPECT_EQ(range.Files.Offset(0), ostype.size() - 1);
        EXPECT_EQ(range.Files.Byte(2, 2), TRowBatch::EndOfFile);
        EXPECT_EQ(range.Files.Offset(2), ostype.size() + 1);
    }

    // The same /sys file twice: its size says a page, its content is a few bytes.
    const std::string sys = "/sys/devices/system/cpu/online";
    struct stat info {};
    if (::stat(sys.c_str(), &info) != 0 || info.st_size <= 0 ||
        ReadBytes(sys).size() >= static_cast<std::size_t>(info.st_size))
        GTEST_SKIP() << sys << " is not a shorter-than-its-size pseudo-file here";
    TRun twice({sys, sys});
    EXPECT_EQ(twice.Go(), TRunEnd::Completed);
    EXPECT_EQ(twice.Files.CompleteRows(), 0);
}

// Files that claim no bytes are read to their end wherever they live (cgroup files, as /proc);
// a caption tells the real size, also where the range starts past the content; and where no
// caption is wanted, only what the range needs is read.
TEST_F(CompareRun, PseudoFilesOfEveryKindAndTheirRealSizes)
{
    const std::string version = ReadBytes("/proc/version");
    const std::string size = std::to_string(version.size());
    const std::string copy = File("copy", version);
    for (const std::int64_t start :
         {std::int64_t(10240), std::int64_t(1) << 40, std::numeric_limits<std::int64_t>::max()}) {
        TRun run({"/proc/version", copy});
        TCompareOptions options;
        options.RangeStart = start;
        EXPECT_EQ(run.Go(options), TRunEnd::Completed);
        EXPECT_EQ(run.Files.Caption(1), "/proc/version <" + size + "b>") << start;
        EXPECT_EQ(run.Files.CompleteRows(), 0);
    }

    // A range of 16 bytes of a file that claims none but holds gigabytes: 16 bytes are read.
    struct stat pagemap {};
    ASSERT_EQ(::stat("/proc/self/pagemap", &pagemap), 0);
    WatchedInode = pagemap.st_ino;
    ReadOf = 0;
    TRun ranged({"/proc/self/pagemap", File("z", std::string(16, '\0'))});
    TCompareOptions options;
    options.RangeLength = 16;
    options.Limit = 1;
    options.FindPseudoSizes = false;
    EXPECT_EQ(ranged.Go(options), TRunEnd::Completed);
    WatchedInode = 0;
    EXPECT_LE(ReadOf.load(), 16);

    // cgroup files claim no bytes and hold some; compared beside their copy, they agree.
    int found = 0;
    for (const char* name :
         {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "/sys/fs/cgroup/cgroup.controllers",
          "/sys/fs/cgroup/unified/cgroup.controllers"}) {
        struct stat info {};
        const std::string content = ReadBytes(name);
        if (::stat(name, &info) != 0 || info.st_size != 0 || content.empty())
            continue;
        ++found;
        TRun run({name, File("cgroup", content)});
        EXPECT_EQ(run.Go(), TRunEnd::Completed) << name;
        EXPECT_EQ(run.Files.CompleteRows(), 0) << name;
        EXPECT_EQ(run.Files.Caption(1),
                  std::string(name) + " <" + std::to_string(content.size()) + "b>");
    }
    if (found == 0)
        GTEST_SKIP() << "no cgroup file of size 0 with content here";
}

// A bad area of a disk, through the read seam: reads of the file named Name that take in any
// byte from From up to To fail with EIO.
class TBadArea : public TReadFaults {
public:
    TBadArea(std::string name, std::int64_t from, std::int64_t to)
        : Name(std::move(name)), From(from), To(to)
    {
    }
    TFault BeforeRead(const std::string& name, std::int64_t offset, std::size_t length) override
    {
        TFault fault;
        if (name == Name && offset < To && offset + static_cast<std::int64_t>(length) > From)
            fault.Error = EIO;
        return fault;
    }

private:
    const std::string Name;
    const std::int64_t From;
    const std::int64_t To;
};

// A range that begins just past an unreadable area is read from its own start: the bytes
// before it, in the same block, are never asked for.
TEST_F(CompareRun, ARangeAfterAnUnreadableAreaIsReadFromItsStart)
{
    constexpr std::int64_t Skip = 2101248 + 100; // inside a block, past its start
    std::string a = RandomBytes(Skip + 5000, 7);
    std::string b = a;
    b[Skip + 500] = static_cast<char>(b[Skip + 500] ^ 0x55);
    const std::string pathA = File("a", a);
    const std::string pathB = File("b", b);
    TBadArea bad(pathA, Skip - 4096, Skip);
    struct TCase {
        std::int64_t Start;
        TRunEnd End;
        std::int64_t Rows;
    };
    const TCase cases[] = {{Skip, TRunEnd::Completed, 1}, {Skip - 1, TRunEnd::ReadFailed, 0}};
    for (const TCase& c : cases) {
        for (const std::int32_t workers : {1, 2, 8}) {
            TRun run({pathA, pathB});
            TCompareOptions options;
            options.RangeStart = c.Start;
            options.RangeLength = 1000;
            options.Workers = workers;
            SetReadFaults(&bad);
            const TRunEnd end = run.Go(options);
            SetReadFaults(nullptr);
            EXPECT_EQ(end, c.End) << c.Start;
            ASSERT_EQ(run.Files.CompleteRows(), c.Rows) << c.Start;
            if (c.Rows > 0) {
                EXPECT_EQ(run.Files.Offset(0), static_cast<std::uint64_t>(Skip + 500));
                EXPECT_TRUE(run.Host.Messages.empty());
            } else {
                ASSERT_EQ(run.Host.Messages.size(), 1u);
                EXPECT_EQ(run.Host.Messages[0].Reason, std::strerror(EIO));
            }
        }
    }
}

// A read interrupted over and over is tried a bounded number of times, and Break is honoured
// while it is being tried.
TEST_F(CompareRun, InterruptedReadsAreRetriedBoundedlyAndHonourBreak)
{
    struct TCase {
        const char* Name;
        long Interruptions;
        bool BreakWhileRetrying;
        TRunEnd End;
        long Calls; // interrupted reads seen; -1: fewer than all retries
    };
    const long forever = 2000000; // far more than any retrying would ever take
    const TCase cases[] = {
        {"a few", 5, false, TRunEnd::Completed, 5},
        {"for ever", forever, false, TRunEnd::ReadFailed, TInputFile::InterruptedRetries + 1},
        {"for ever, with Break", forever, true, TRunEnd::Stopped, -1},
    };
    std::string b = RandomBytes(5000, 9);
    b[4000] = static_cast<char>(~b[4000]);
    for (const TCase& c : cases) {
        const std::string a = File("a", RandomBytes(5000, 9));
        TRun run({a, File("b", b)});
        TInterruptedReads interrupted(a, c.Interruptions);
        std::thread breaker;
        if (c.BreakWhileRetrying)
            breaker = std::thread([&] {
                while (interrupted.Calls.load() < 20)
                    std::this_thread::yield();
                run.State.StopRequested = true;
            });
        const TRunEnd end = run.Go();
        if (breaker.joinable())
            breaker.join();
        EXPECT_EQ(end, c.End) << c.Name;
        if (c.Calls >= 0) {
            EXPECT_EQ(interrupted.Calls.load(), c.Calls) << c.Name;
        } else {
            EXPECT_LT(interrupted.Calls.load(), TInputFile::InterruptedRetries + 1) << c.Name;
        }
        if (c.End == TRunEnd::ReadFailed) {
            ASSERT_EQ(run.Host.Messages.size(), 1u);
            EXPECT_EQ(run.Host.Messages[0].Text, "Cannot read " + a);
            EXPECT_EQ(run.Host.Messages[0].Reason, std::strerror(EINTR));
        } else {
            EXPECT_TRUE(run.Host.Messages.empty()) << c.Name;
        }
        EXPECT_EQ(run.Files.CompleteRows(), c.End == TRunEnd::Completed ? 1 : 0) << c.Name;
        EXPECT_EQ(run.Host.Log.back(), "finish " + std::to_string(run.State.DiffCount.load()));
    }
}

// The same on any worker: only the reads of block 1 are interrupted, which the first helper
// does when there are two.
TEST_F(CompareRun, InterruptedReadsOnEitherWorkerAreBoundedAndHonourBreak)
{
    std::string b = RandomBytes(5 * 10240, 11);
    b[4000] = static_cast<char>(~b[4000]);
    const long forever = 2000000;
    for (const std::int32_t workers : {1, 2, 8}) {
        for (const bool pressBreak : {false, true}) {
            const std::string name =
                (pressBreak ? "Break, workers " : "for ever, workers ") + std::to_string(workers);
            const std::string a = File("a", RandomBytes(5 * 10240, 11));
            TRun run({a, File("b", b)});
            TInterruptedReads interrupted(a, forever);
            interrupted.From = 10240;
            interrupted.To = 2 * 10240;
            std::thread breaker;
            if (pressBreak)
                breaker = std::thread([&] {
                    while (interrupted.Calls.load() < 20)
                        std::this_thread::yield();
                    run.State.StopRequested = true;
                });
            TCompareOptions options;
            options.Workers = workers;
            options.MaxChunkBlocks = 1;
            const TRunEnd end = run.Go(options);
            if (breaker.joinable())
                breaker.join();
            if (pressBreak) {
                EXPECT_EQ(end, TRunEnd::Stopped) << name;
                EXPECT_LT(interrupted.Calls.load(), TInputFile::InterruptedRetries + 1) << name;
                EXPECT_TRUE(run.Host.Messages.empty()) << name;
                EXPECT_LE(run.Files.CompleteRows(), 1) << name;
            } else {
                EXPECT_EQ(end, TRunEnd::ReadFailed) << name;
                EXPECT_EQ(interrupted.Calls.load(), TInputFile::InterruptedRetries + 1) << name;
                ASSERT_EQ(run.Host.Messages.size(), 1u) << name;
                EXPECT_EQ(run.Host.Messages[0].Text, "Cannot read " + a);
                EXPECT_EQ(run.Host.Messages[0].Reason, std::strerror(EINTR));
                // Block 0's row came before the failing block.
                EXPECT_EQ(run.Files.CompleteRows(), 1) << name;
            }
            EXPECT_EQ(run.Host.Log.back(), "finish " + std::to_string(run.State.DiffCount.load()));
        }
    }
}
#endif

// Memory that runs out on the second worker's thread is told by the run like any other; the
// rows merged before stay.
TEST_F(CompareRun, MemoryThatRunsOutOnTheSecondWorkerIsToldNotACrash)
{
    const std::size_t size = 10240 * 4;
    TRun run({File("a", std::string(size, 'a')), File("b", std::string(size, 'b'))});
    TCompareOptions options;
    options.Workers = 2;
    options.MaxChunkBlocks = 1;
    TestThread = std::this_thread::get_id();
    FailNewOffThread = true;
    const TRunEnd end = run.Go(options);
    FailNewOffThread = false;
    EXPECT_EQ(end, TRunEnd::OutOfMemory);
    // Block 0 is this thread's; block 1 was the second worker's.
    EXPECT_EQ(run.Files.CompleteRows(), 10240);
    ASSERT_EQ(run.Host.Messages.size(), 1u);
    EXPECT_EQ(run.Host.Messages[0].Text, "Not enough memory to compare the files.");
    EXPECT_EQ(run.Host.Log.back(), "finish 10240");
}

// Memory that runs out on the run's path ends the run with a message; the rows found so far stay.
TEST_F(CompareRun, RunningOutOfMemoryIsToldAndKeepsTheRowsFound)
{
    const std::size_t size = 10240 * 4;
    TRun run({File("a", std::string(size, 'a')), File("b", std::string(size, 'b'))});
    int batches = 0;
    run.Host.BeforeAppend = [&] {
        if (++batches == 3)
            throw std::bad_alloc();
    };
    EXPECT_EQ(run.Go(), TRunEnd::OutOfMemory);
    EXPECT_EQ(run.Files.CompleteRows(), 2 * 10240);
    ASSERT_EQ(run.Host.Messages.size(), 1u);
    EXPECT_EQ(run.Host.Messages[0].Text, "Not enough memory to compare the files.");
    EXPECT_EQ(run.Host.Messages[0].Caption, "Error");
    EXPECT_EQ(run.Host.Messages[0].Icon, TIcon::Error);
    const auto& log = run.Host.Log;
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end() - 1),
              (std::vector<std::string>{"cursor default",
                                        "message Error: Not enough memory to compare the files."}));
    EXPECT_EQ(log.back().rfind("finish ", 0), 0u);
}

#ifdef _WIN32
TEST(WindowsNames, TravelAsUtf8BothWaysAndShowInAnsiWhereTheyFit)
{
    struct TCase {
        std::wstring Wide;
        std::string Utf8;
        std::string Shown; // in the report, under code page 1252
    };
    const TCase cases[] = {
        {L"plain.bin", "plain.bin", "plain.bin"},
        {L"caf\u00E9 1.bin", "caf\xC3\xA9 1.bin", "caf\xE9 1.bin"},
        {L"za\u017C\u00F3\u0142\u0107", "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87",
         "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        {L"\u0416\u6BD4", "\xD0\x96\xE6\xAF\x94", "\xD0\x96\xE6\xAF\x94"},
        {L"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // A surrogate without its partner: a name Windows holds though it is not Unicode text.
        {std::wstring(L"a") + wchar_t(0xD800) + L"b",
         "a\xED\xA0\x80"
         "b",
         "a\xED\xA0\x80"
         "b"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Utf8Name(c.Wide), c.Utf8) << c.Utf8;
        EXPECT_EQ(WideName(c.Utf8), c.Wide) << c.Utf8;
        if (GetACP() == 1252) {
            EXPECT_EQ(ReportNames({c.Utf8}), std::vector<std::string>{c.Shown}) << c.Utf8;
        }
    }
    // Bytes that are not UTF-8 came as ANSI (the window's argv) and stay as they are.
    EXPECT_EQ(ReportNames({"caf\xE9"}), std::vector<std::string>{"caf\xE9"});
    if (GetACP() == 1252) {
        EXPECT_EQ(WideName("caf\xE9"), L"caf\u00E9");
    }
}
#endif

} // namespace
