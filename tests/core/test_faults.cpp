// SPDX-License-Identifier: MIT
// The run's failure paths, with faults injected where the run reads: with one worker, two and
// eight, every fault at every place ends in bounded time, with the right end, the rows found
// before the fault in order, and the host told the truth. Break is pressed at the fault and at
// each wait of the workers.

#include "comparefiles.h"
#include "inputfile.h"
#include "tablehost.h"
#include "testutil.h"
#include "../support/tablerows.h"
#include "../reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <dlfcn.h>
#include <pthread.h>

// Threads that cannot start: while RefuseThreads is above 0, each thread start counts it down
// and fails as with no room for another thread. This program's own pthread_create stands in for
// the C library's, so the run's thread starts come here.
std::atomic<int> RefuseThreads{0};
std::atomic<int> ThreadsRefused{0};

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument)
{
    if (RefuseThreads.load() > 0 && RefuseThreads.fetch_sub(1) > 0) {
        ThreadsRefused.fetch_add(1);
        return EAGAIN;
    }
    using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    return create(thread, attributes, start, argument);
}
#endif

namespace {

// Chunks of two blocks; files of three chunks per worker (six for one worker), so that each
// helper has more chunks than its queue holds.
constexpr std::int64_t ChunkBlocks = 2;
constexpr std::int64_t ChunkBytes = ChunkBlocks * 10240;
constexpr std::int64_t ChunksFor(std::int32_t workers)
{
    return 3 * (workers < 2 ? 2 : workers);
}
// The last chunk is a broken one.
constexpr std::size_t FileSizeFor(std::int32_t workers)
{
    return static_cast<std::size_t>(ChunkBytes * (ChunksFor(workers) - 1) + 5000);
}
constexpr std::size_t FileSize = FileSizeFor(2);
// Where the third file is cut when a shrink comes first.
constexpr std::size_t CutTo = 5000;

enum class TFaultKind { Eio, ShortRead, EintrStorm, OutOfMemory, Shrink, Grow, Replace };
// Where the fault lands: the first chunk, one of the first helper's (chunk 1), the same chunk
// after the third file shrank (it is read again, the hang of old), or the last chunk (the last
// helper's).
enum class TWhere { First, Helper, AtShrink, Last };
// When Break is pressed: never, at the faulty read itself, while the merging thread waits for
// a helper's chunk, while a helper waits for room, or while the run's
// message is shown.
enum class TBreak { None, AtFault, MergerWaits, HelperWaits, InMessage };

const char* Name(TFaultKind f)
{
    const char* names[] = {"Eio",    "ShortRead", "EintrStorm", "OutOfMemory",
                           "Shrink", "Grow",      "Replace"};
    return names[static_cast<int>(f)];
}
const char* Name(TWhere w)
{
    const char* names[] = {"First", "Helper", "AtShrink", "Last"};
    return names[static_cast<int>(w)];
}
const char* Name(TBreak b)
{
    const char* names[] = {"NoBreak", "BreakAtFault", "BreakWhileMergerWaits",
                           "BreakWhileHelperWaits", "BreakInMessage"};
    return names[static_cast<int>(b)];
}

// A host that keeps the rows and tells what it was asked to show; onRows runs before each
// batch, onMessage while a message is shown.
class TFaultHost : public TTableHost {
public:
    using TTableHost::TTableHost;
    void AppendRows(TRowBatch batch) override
    {
        if (OnRows)
            OnRows();
        TTableHost::AppendRows(std::move(batch));
    }
    void SetCounter(std::int32_t count) override { Counter = count; }
    void ShowMessage(const TMessage& message) override
    {
        Messages.push_back(message);
        if (OnMessage)
            OnMessage();
    }
    void Finish() override { ++Finished; }

    std::function<void()> OnRows;
    std::function<void()> OnMessage;
    std::vector<TMessage> Messages;
    std::int32_t Counter = -1;
    int Finished = 0;
};

// The faults of one case, injected through the read seam.
class TInjected : public TReadFaults {
public:
    TFault BeforeRead(const std::string& name, std::int64_t offset, std::size_t length) override
    {
        (void)length;
        bool cut = false;
        bool fire = false;
        {
            std::lock_guard<std::mutex> lock(Lock);
            cut = name == CutFirst && !Cut;
            Cut = Cut || cut;
            fire = name == Trigger && offset == At && !Fired;
            Fired = Fired || fire;
        }
        if (cut) {
            EXPECT_TRUE(SetFileSize(CutFile, static_cast<std::int64_t>(CutTo)));
        }
        if (fire) {
            if (PressBreak)
                Stop->store(true);
            if (Action)
                return Action();
        }
        if (name == Trigger && offset == At && Storming.load())
            return {EINTR, static_cast<std::size_t>(-1)};
        return {};
    }

    std::mutex Lock;
    // The file and the offset whose first read brings the fault.
    std::string Trigger;
    std::int64_t At = 0;
    bool Fired = false;
    // Runs once, on the thread of that first read, outside the lock.
    std::function<TFault()> Action;
    // Every read of Trigger at At is interrupted.
    std::atomic<bool> Storming{false};
    // The first read of CutFirst cuts CutFile short.
    std::string CutFirst;
    std::string CutFile;
    bool Cut = false;
    bool PressBreak = false;
    std::atomic<bool>* Stop = nullptr;
};

// Ends the test program when a run does not end in time: a hang must fail, not wait forever.
class TWatchdog {
public:
    explicit TWatchdog(std::string what) : What(std::move(what)), Thread([this] { Watch(); }) {}
    ~TWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Done = true;
        }
        Changed.notify_all();
        Thread.join();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(Lock);
        if (!Changed.wait_for(lock, std::chrono::seconds(30), [this] { return Done; })) {
            std::fprintf(stderr, "%s: the run did not end within 30 s\n", What.c_str());
            std::abort();
        }
    }
    std::string What;
    std::mutex Lock;
    std::condition_variable Changed;
    bool Done = false;
    std::thread Thread;
};

// The rows of want at offsets below end.
std::vector<std::string> RowsBefore(const std::vector<std::string>& want, std::int64_t end)
{
    std::vector<std::string> rows;
    for (const std::string& row : want)
        if (std::stoll(row.substr(0, row.find('|'))) < end)
            rows.push_back(row);
    return rows;
}

bool IsPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

struct TFaultCase {
    std::int32_t Workers;
    TFaultKind Fault;
    TWhere Where;
    TBreak Break;
};

std::string CaseName(const TFaultCase& c)
{
    return std::to_string(c.Workers) + "Workers_" + Name(c.Fault) + "_" + Name(c.Where) + "_" +
           Name(c.Break);
}

class Faults : public ::testing::TestWithParam<TFaultCase> {
protected:
    void TearDown() override { SetReadFaults(nullptr); }
    TTempDir Dir;
};

TEST_P(Faults, EndInTimeWithTheRowsBeforeTheFaultAndTheTruthTold)
{
    const TFaultCase c = GetParam();
    // The first file; the second differs from it every 997 bytes, the third is the first.
    const std::size_t fileSize = FileSizeFor(c.Workers);
    const std::string a = RandomBytes(fileSize, 22);
    std::string b = a;
    for (std::size_t i = 13; i < b.size(); i += 997)
        b[i] = static_cast<char>(b[i] ^ 0x5A);
    std::vector<std::string> contents = {a, b, a};
    const std::vector<std::string> names = {Dir / "a", Dir / "b", Dir / "c"};
    for (std::size_t k = 0; k < names.size(); ++k)
        WriteBytes(names[k], contents[k]);

    TCFiles files(3);
    files.SetCaption(0, "OFFSET");
    for (std::size_t k = 0; k < names.size(); ++k)
        files.SetCaption(static_cast<std::int32_t>(k) + 1, names[k]);
    TRunState state;
    TFaultHost host(files);
    TCompareOptions options;
    options.Workers = c.Workers;
    options.MaxChunkBlocks = ChunkBlocks;
    options.Limit = 0;
    // Each helper's three chunks fill a queue of two: it then waits for room.
    options.QueueDepth = 2;

    const std::int64_t chunk = c.Where == TWhere::First  ? 0
                               : c.Where == TWhere::Last ? ChunksFor(c.Workers) - 1
                                                         : 1;
    TInjected faults;
    faults.Stop = &state.StopRequested;
    faults.Trigger = names[1];
    faults.At = chunk * ChunkBytes;
    faults.PressBreak = c.Break == TBreak::AtFault;
    if (c.Where == TWhere::AtShrink) {
        faults.CutFirst = names[0];
        faults.CutFile = names[2];
        contents[2].resize(CutTo);
    }
    // Break while the merging thread waits for chunk 1 needs the fault on that chunk.
    if (c.Break == TBreak::MergerWaits)
        faults.At = ChunkBytes;
    const std::int64_t shrinkTo = faults.At + 3000;
    switch (c.Fault) {
    case TFaultKind::Eio:
        faults.Action = [] { return TReadFaults::TFault{EIO, static_cast<std::size_t>(-1)}; };
        break;
    case TFaultKind::ShortRead:
        faults.Action = [] { return TReadFaults::TFault{0, 777}; };
        break;
    case TFaultKind::EintrStorm:
        faults.Storming.store(true);
        break;
    case TFaultKind::OutOfMemory:
        faults.Action = []() -> TReadFaults::TFault { throw std::bad_alloc(); };
        break;
    case TFaultKind::Shrink:
        faults.Action = [&] {
            EXPECT_TRUE(SetFileSize(names[1], shrinkTo));
            return TReadFaults::TFault{};
        };
        contents[1].resize(static_cast<std::size_t>(shrinkTo));
        break;
    case TFaultKind::Grow:
        faults.Action = [&] {
            std::ofstream grow(names[1], std::ios::binary | std::ios::app);
            grow << std::string(30000, 'g');
            return TReadFaults::TFault{};
        };
        break;
    case TFaultKind::Replace:
        faults.Action = [&] {
            WriteBytes(Dir / "other", std::string(fileSize, 'x'));
            EXPECT_EQ(std::rename((Dir / "other").c_str(), names[1].c_str()), 0);
            return TReadFaults::TFault{};
        };
        break;
    }
    // Break while the merging thread waits for chunk 1: the first helper's read of it waits
    // until the merger must be waiting, then presses Break.
    const std::thread::id testThread = std::this_thread::get_id();
    if (c.Break == TBreak::MergerWaits) {
        auto action = faults.Action;
        const bool storming = faults.Storming.exchange(false);
        faults.Action = [&, action, storming] {
            if (std::this_thread::get_id() != testThread) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                state.StopRequested.store(true);
            }
            if (storming) {
                faults.Storming.store(true);
                return TReadFaults::TFault{EINTR, static_cast<std::size_t>(-1)};
            }
            return action ? action() : TReadFaults::TFault{};
        };
    }
    // Break while the helpers wait for room: the merger holds on to its first rows
    // until they have filled their queues.
    bool held = false;
    if (c.Break == TBreak::HelperWaits) {
        host.OnRows = [&] {
            if (held)
                return;
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            state.StopRequested.store(true);
        };
    }
    if (c.Break == TBreak::InMessage)
        host.OnMessage = [&] { state.StopRequested.store(true); };

    SetReadFaults(&faults);
    TRunEnd end;
    {
        TWatchdog watchdog(CaseName(c));
        end = CompareFiles(files, state, host, options);
    }
    SetReadFaults(nullptr);

    const std::vector<std::string> want = ReferenceRows(contents, 0);
    const std::vector<std::string> got = TableRows(files);
    const std::int64_t faultAt = (c.Break == TBreak::MergerWaits ? 1 : chunk) * ChunkBytes;
    const bool failing = c.Fault == TFaultKind::Eio || c.Fault == TFaultKind::EintrStorm ||
                         c.Fault == TFaultKind::OutOfMemory;
    const bool breakEarly = c.Break == TBreak::AtFault || c.Break == TBreak::MergerWaits ||
                            c.Break == TBreak::HelperWaits;

    // The host is always finished, once, with the count of the rows it holds.
    EXPECT_EQ(host.Finished, 1);
    EXPECT_EQ(host.Counter, files.CompleteRows());
    EXPECT_EQ(state.DiffCount.load(), files.CompleteRows());
    // Whatever came, the rows stand in order and agree with the files as the run saw them.
    EXPECT_TRUE(IsPrefix(got, want)) << got.size() << " rows of " << want.size();

    const TRunEnd faultEnd =
        c.Fault == TFaultKind::OutOfMemory ? TRunEnd::OutOfMemory : TRunEnd::ReadFailed;
    if (breakEarly && end == TRunEnd::Stopped) {
        // Break ends the run after the block under way; a failure found after it is not told.
        EXPECT_TRUE(host.Messages.empty());
        EXPECT_LE(got.size(), RowsBefore(want, faultAt + 10240).size());
        return;
    }
    // Otherwise the fault came before Break could end the run (or there was no Break).
    if (failing) {
        EXPECT_EQ(end, faultEnd);
        ASSERT_EQ(host.Messages.size(), 1u);
        if (c.Fault == TFaultKind::OutOfMemory) {
            EXPECT_EQ(host.Messages[0].Text, NoMemoryText);
        } else {
            EXPECT_EQ(host.Messages[0].Text, "Cannot read " + names[1]);
            EXPECT_EQ(host.Messages[0].File, names[1]);
            EXPECT_EQ(host.Messages[0].Reason,
                      std::strerror(c.Fault == TFaultKind::Eio ? EIO : EINTR));
        }
        EXPECT_EQ(got, RowsBefore(want, faultAt));
        return;
    }
    // Break pressed while the last block was read lets that block, and so the run, finish.
    if (breakEarly) {
        EXPECT_EQ(c.Break, TBreak::AtFault);
        EXPECT_EQ(c.Where, TWhere::Last);
    }
    // A short read, a file that grew, shrank or was replaced: the run completes, and what it
    // shows is the files as they stood (the sizes measured at the start govern, a file that
    // shrank has ended where its bytes ran out, a replaced file is the one opened).
    EXPECT_EQ(end, TRunEnd::Completed);
    EXPECT_TRUE(host.Messages.empty());
    EXPECT_EQ(got, want);
}

std::vector<TFaultCase> AllCases()
{
    std::vector<TFaultCase> cases;
    for (const std::int32_t workers : {1, 2, 8})
        for (const TFaultKind fault :
             {TFaultKind::Eio, TFaultKind::ShortRead, TFaultKind::EintrStorm,
              TFaultKind::OutOfMemory, TFaultKind::Shrink, TFaultKind::Grow, TFaultKind::Replace})
            for (const TWhere where :
                 {TWhere::First, TWhere::Helper, TWhere::AtShrink, TWhere::Last})
                for (const TBreak when : {TBreak::None, TBreak::AtFault, TBreak::MergerWaits,
                                          TBreak::HelperWaits, TBreak::InMessage}) {
                    // The waits between workers exist only with more than one.
                    if (workers == 1 &&
                        (when == TBreak::MergerWaits || when == TBreak::HelperWaits))
                        continue;
#ifdef _WIN32
                    // A file held open cannot be renamed over on Windows.
                    if (fault == TFaultKind::Replace)
                        continue;
#endif
                    cases.push_back({workers, fault, where, when});
                }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) {
                             return CaseName(info.param);
                         });

// Tells whether any read ran on a thread other than the one that started the run, and how far
// into the files the reads went.
class TReadsSeen : public TReadFaults {
public:
    TFault BeforeRead(const std::string&, std::int64_t offset, std::size_t length) override
    {
        if (std::this_thread::get_id() != Caller)
            Other.store(true);
        std::int64_t end = Furthest.load();
        const std::int64_t to = offset + static_cast<std::int64_t>(length);
        while (to > end && !Furthest.compare_exchange_weak(end, to)) {
        }
        return {};
    }
    const std::thread::id Caller = std::this_thread::get_id();
    std::atomic<bool> Other{false};
    std::atomic<std::int64_t> Furthest{0};
};

// A run that the first block answers (-s with an early difference) starts no second worker
// and reads nothing past that block; one that goes on past it does both.
TEST(SecondWorker, StartsOnlyWhenTheFirstChunkHasNotAnswered)
{
    TTempDir dir;
    const std::string a = RandomBytes(FileSize, 7);
    std::string b = a;
    b[5] ^= 1;
    b[static_cast<std::size_t>(3 * ChunkBytes + 5)] ^= 1;
    WriteBytes(dir / "a", a);
    WriteBytes(dir / "b", b);
    for (const std::int64_t limit : {1, 0}) {
        TCFiles files(2);
        CaptionFiles(files, {dir / "a", dir / "b"});
        TRunState state;
        TFaultHost host(files);
        TCompareOptions options;
        options.Workers = 2;
        options.MaxChunkBlocks = ChunkBlocks;
        options.Limit = limit;
        TReadsSeen reads;
        SetReadFaults(&reads);
        CompareFiles(files, state, host, options);
        SetReadFaults(nullptr);
        EXPECT_EQ(files.CompleteRows(), limit == 1 ? 1 : 2);
        EXPECT_EQ(reads.Other.load(), limit != 1) << "limit " << limit;
        if (limit == 1) {
            EXPECT_EQ(reads.Furthest.load(), 10240);
        } else {
            EXPECT_EQ(reads.Furthest.load(), static_cast<std::int64_t>(FileSize));
        }
    }
}

#ifndef _WIN32
// Helpers whose threads cannot start leave their chunks to the merger: the run gives the rows
// of the plain reference, and a read that fails in one of those chunks is still told.
TEST(Workers, ThoseThatCannotStartLeaveTheirChunksToTheMerger)
{
    constexpr std::int32_t Workers = 8;
    const std::size_t size = FileSizeFor(Workers);
    const std::string a = RandomBytes(size, 9);
    std::string b = a;
    for (std::size_t i = 5; i < b.size(); i += 1013)
        b[i] = static_cast<char>(b[i] ^ 0x33);
    const std::vector<std::string> contents = {a, b};
    const std::vector<std::string> want = ReferenceRows(contents, 0);
    struct TCase {
        int Refused;     // thread starts that fail
        bool FailedRead; // the last chunk's read fails
    };
    for (const TCase c :
         {TCase{1, false}, TCase{3, false}, TCase{7, false}, TCase{7, true}, TCase{2, true}}) {
        TTempDir dir;
        const std::vector<std::string> names = {dir / "a", dir / "b"};
        WriteBytes(names[0], a);
        WriteBytes(names[1], b);
        TCFiles files(2);
        CaptionFiles(files, names);
        TRunState state;
        TFaultHost host(files);
        TCompareOptions options;
        options.Workers = Workers;
        options.MaxChunkBlocks = ChunkBlocks;
        options.Limit = 0;
        options.QueueDepth = 2;
        const std::int64_t lastChunk = (ChunksFor(Workers) - 1) * ChunkBytes;
        TInjected faults;
        faults.Stop = &state.StopRequested;
        if (c.FailedRead) {
            faults.Trigger = names[1];
            faults.At = lastChunk;
            faults.Action = [] { return TReadFaults::TFault{EIO, static_cast<std::size_t>(-1)}; };
        }
        TRunEnd end;
        {
            TWatchdog watchdog("refused threads " + std::to_string(c.Refused));
            SetReadFaults(&faults);
            ThreadsRefused = 0;
            RefuseThreads = c.Refused;
            end = CompareFiles(files, state, host, options);
            RefuseThreads = 0;
            SetReadFaults(nullptr);
        }
        const std::string what = std::to_string(c.Refused) + " refused, read fails " +
                                 std::to_string(static_cast<int>(c.FailedRead));
        EXPECT_EQ(ThreadsRefused.load(), c.Refused) << what;
        EXPECT_EQ(host.Finished, 1) << what;
        if (c.FailedRead) {
            EXPECT_EQ(end, TRunEnd::ReadFailed) << what;
            ASSERT_EQ(host.Messages.size(), 1u) << what;
            EXPECT_EQ(host.Messages[0].Text, "Cannot read " + names[1]) << what;
            EXPECT_EQ(TableRows(files), RowsBefore(want, lastChunk)) << what;
        } else {
            EXPECT_EQ(end, TRunEnd::Completed) << what;
            EXPECT_TRUE(host.Messages.empty()) << what;
            EXPECT_EQ(TableRows(files), want) << what;
        }
    }
}
#endif

} // namespace
