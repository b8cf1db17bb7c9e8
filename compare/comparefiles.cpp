// SPDX-License-Identifier: MIT
#include "comparefiles.h"

#include "inputfile.h"
#include "rowtexts.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

// Under AddressSanitizer the buffers come from the heap, where it can see every overrun.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_HEAP_BUFFERS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_HEAP_BUFFERS
#endif
#endif

#if defined(QUORVEL_HEAP_BUFFERS)
#elif defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace {

// Where a file's end stands while it is unknown: a pseudo-file read to its end.
constexpr std::int64_t EndUnknown = std::numeric_limits<std::int64_t>::max();

// The message for memory that ran out, wherever on the run's path that happened.
TMessage NoMemoryMessage()
{
    return {NoMemoryText, "Error", TIcon::Error, {},
            std::strerror(ENOMEM)};
}

// Where the last file's bytes end: no offset at or past it holds a byte of any file.
std::int64_t LastEnd(const std::vector<std::int64_t>& ends)
{
    std::int64_t last = 0;
    for (const std::int64_t end : ends)
        last = std::max(last, end);
    return last;
}

// Where a and b first differ within length, or length when they agree throughout. memcmp skips
// equal stretches at memory speed; only a stretch that differs is scanned word by word.
std::size_t FirstMismatch(const unsigned char* a, const unsigned char* b, std::size_t length)
{
    constexpr std::size_t Stretch = 4096;
    for (std::size_t pos = 0; pos < length; pos += Stretch) {
        const std::size_t end = std::min(length, pos + Stretch);
        if (std::memcmp(a + pos, b + pos, end - pos) == 0)
            continue;
        std::size_t i = pos;
        for (; i + sizeof(std::uint64_t) <= end; i += sizeof(std::uint64_t)) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            if (x != y)
                break;
        }
        for (; i < end; ++i)
            if (a[i] != b[i])
                return i;
    }
    return length;
}

// The read buffers: megabytes, page-aligned, taken from the system and given back whole at the
// end of a run, so that run after run the process does not keep what the allocator would.
class TReadMemory {
public:
    explicit TReadMemory(std::size_t bytes) : Bytes(bytes)
    {
#if defined(QUORVEL_HEAP_BUFFERS)
        Data = new (std::nothrow) unsigned char[bytes];
#elif defined(_WIN32)
        Data = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
#else
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
#endif
    }
    ~TReadMemory()
    {
        if (Data == nullptr)
            return;
#if defined(QUORVEL_HEAP_BUFFERS)
        delete[] Data;
#elif defined(_WIN32)
        VirtualFree(Data, 0, MEM_RELEASE);
#else
        ::munmap(Data, Bytes);
#endif
    }
    TReadMemory(const TReadMemory&) = delete;
    TReadMemory& operator=(const TReadMemory&) = delete;

    // Null when the system had no memory to give.
    [[nodiscard]] unsigned char* Get() const { return Data; }

private:
    unsigned char* Data = nullptr;
    std::size_t Bytes;
};

// What one worker found in one chunk of blocks.
struct TChunk {
    std::int64_t Index = 0;
    // Each file's end as known once this chunk was read.
    std::vector<std::int64_t> Ends;
    // The rows of each block of the chunk, block by block.
    std::vector<TRowBatch> Blocks;
    std::int64_t RowCount = 0;
    bool Failed = false;
    TMessage Error;
};

// The files' layout in chunks, the same for every worker.
struct TChunkPlan {
    std::int32_t FileCount = 0;
    // The offsets compared: RangeStart up to, not including, RangeEnd (EndUnknown while a
    // pseudo-file is read to its end).
    std::int64_t RangeStart = 0;
    std::int64_t RangeEnd = 0;
    // Where the range ends by the sizes measured at the start, and the blocks up to there: the
    // progress the run expects.
    std::int64_t MeasuredEnd = 0;
    std::int64_t MeasuredBlocks = 0;
    // Blocks stay aligned to the files' offsets; the run's block 0 is the file's FirstBlock.
    std::int64_t FirstBlock = 0;
    std::int64_t Blocks = 0;      // blocks at most
    std::int64_t ChunkBlocks = 1; // blocks per chunk
    [[nodiscard]] std::int64_t ChunkBytes() const { return ChunkBlocks * BlockSize; }
    [[nodiscard]] std::int64_t Chunks() const { return (Blocks + ChunkBlocks - 1) / ChunkBlocks; }

    // True when the run is over before block b of files that end at ends: the run ends where
    // the last file's bytes end, at the sizes measured, earlier when every file has shrunk,
    // later for a pseudo-file read to its end.
    [[nodiscard]] bool Ended(const std::vector<std::int64_t>& ends, std::int64_t b) const
    {
        const std::int64_t end = std::min(LastEnd(ends), RangeEnd);
        return (FirstBlock + b) * BlockSize >= end && (b >= MeasuredBlocks || end < MeasuredEnd);
    }
};

// Reads a chunk of every file into buffers of its own, compares each file's chunk against the
// first file's right after reading it, while both are still in the processor's cache, and
// collects the chunk's rows as values.
class TChunkReader {
public:
    // A read interrupted over and over is given up once stop is set.
    TChunkReader(const std::vector<TInputFile>& files, const std::vector<std::string>& names,
                 const TChunkPlan& plan, const std::atomic<bool>& stop)
        : Files(files), Names(names), Plan(plan), Stop(stop),
          Memory(static_cast<std::size_t>(plan.ChunkBytes()) *
                 static_cast<std::size_t>(plan.FileCount))
    {
        if (Memory.Get() == nullptr)
            return;
        for (std::int32_t k = 0; k < Plan.FileCount; ++k)
            Buffers.push_back(Memory.Get() + static_cast<std::size_t>(Plan.ChunkBytes()) *
                                                 static_cast<std::size_t>(k));
    }

    [[nodiscard]] bool HasMemory() const { return Memory.Get() != nullptr; }

    // Reads and compares chunk index of files that end at ends, which a short read lowers: a
    // file that delivers less than it promised has shrunk, and counts as ended from there, so
    // no stale buffer byte is ever shown. Keeps at most rowCap rows: the rest cannot be shown.
    void Process(std::int64_t index, std::vector<std::int64_t>& ends, std::int64_t rowCap,
                 TChunk& out)
    {
        out.Index = index;
        out.RowCount = 0;
        out.Failed = false;
        ChunkStart = (Plan.FirstBlock + index * Plan.ChunkBlocks) * BlockSize;
        const std::int64_t chunkEnd = std::min(ChunkStart + Plan.ChunkBytes(), Plan.RangeEnd);
        // Below agreeEnd every file holds a byte, and all of them equal the first file's.
        std::int64_t agreeEnd = chunkEnd;
        for (std::int32_t k = 0; k < Plan.FileCount; ++k) {
            const std::int64_t want =
                std::clamp<std::int64_t>(ends[k] - ChunkStart, 0, chunkEnd - ChunkStart);
            if (want > 0) {
                const std::int64_t got = Files[k].ReadAt(
                    ChunkStart, Buffers[k], static_cast<std::size_t>(want), Reason, &Stop);
                if (got < 0) {
                    out.Failed = true;
                    out.Error = {"Cannot read " + Names[k], "Error", TIcon::Error, Names[k],
                                 Reason};
                    out.Ends = ends;
                    return;
                }
                if (got < want)
                    ends[k] = ChunkStart + got;
            }
            agreeEnd = std::min(agreeEnd, std::max(ends[k], ChunkStart));
            if (k > 0 && agreeEnd > ChunkStart)
                agreeEnd = ChunkStart + static_cast<std::int64_t>(FirstMismatch(
                                            Buffers[0], Buffers[k],
                                            static_cast<std::size_t>(agreeEnd - ChunkStart)));
        }
        out.Ends = ends;
        // No row past the last file's bytes: there every file has ended.
        const std::int64_t lastEnd = LastEnd(ends);

        const std::int64_t firstBlock = index * Plan.ChunkBlocks;
        const std::int64_t blocks = std::min(Plan.ChunkBlocks, Plan.Blocks - firstBlock);
        out.Blocks.resize(static_cast<std::size_t>(blocks));
        RowCap = rowCap;
        Out = &out;
        bool full = false;
        for (std::int64_t j = 0; j < blocks; ++j) {
            Batch = &out.Blocks[static_cast<std::size_t>(j)];
            *Batch = TRowBatch{Plan.FileCount, {}, {}};
            const std::int64_t at = (Plan.FirstBlock + firstBlock + j) * BlockSize;
            const std::int64_t lo = std::max(at, Plan.RangeStart);
            const std::int64_t hi = std::min({at + BlockSize, Plan.RangeEnd, lastEnd});
            if (!full && hi > agreeEnd)
                full = CompareBlock(std::max(lo, agreeEnd), hi, ends);
            if (!Batch->Offsets.empty())
                LastBlockRows = Batch->Offsets.size();
        }
    }

private:
    // Adds the rows of offsets lo..hi-1; true once the chunk holds rowCap rows.
    bool CompareBlock(std::int64_t lo, std::int64_t hi, const std::vector<std::int64_t>& ends)
    {
        std::int64_t common = ends[0];
        for (const std::int64_t end : ends)
            common = std::min(common, end);

        // Below the shortest end every file holds a byte: skip what agrees. The stretch looked
        // at grows while the files agree and starts small again after a difference, so that
        // many files with many differences do not compare the rest of the block over and over.
        const std::int64_t equalEnd = std::min(hi, common);
        for (std::int64_t p = lo; p < equalEnd;) {
            const std::size_t at = static_cast<std::size_t>(p - ChunkStart);
            const std::size_t stretch =
                static_cast<std::size_t>(std::min<std::int64_t>(Stretch, equalEnd - p));
            // The file that differed last is looked at first: where it differs again at once,
            // the other files are compared over nothing.
            std::size_t first =
                Plan.FileCount < 2
                    ? stretch
                    : FirstMismatch(Buffers[0] + at, Buffers[LastDiffering] + at, stretch);
            for (std::int32_t k = 1; k < Plan.FileCount && first > 0; ++k) {
                const std::size_t found = FirstMismatch(Buffers[0] + at, Buffers[k] + at, first);
                if (found < first) {
                    first = found;
                    LastDiffering = k;
                }
            }
            if (first == stretch) {
                p += static_cast<std::int64_t>(stretch);
                Stretch = std::min(Stretch * 2, MaxStretch);
                continue;
            }
            if (AddRow(p + static_cast<std::int64_t>(first), ends))
                return true;
            p += static_cast<std::int64_t>(first) + 1;
            Stretch = MinStretch;
        }
        // From there on some file has ended, so every offset is a difference.
        for (std::int64_t o = std::max(lo, common); o < hi; ++o)
            if (AddRow(o, ends))
                return true;
        return false;
    }

    bool AddRow(std::int64_t offset, const std::vector<std::int64_t>& ends)
    {
        // A block's rows are mostly as many as the last block's: room for them at once keeps
        // a batch of many files from growing to twice its size.
        if (Batch->Offsets.empty() && LastBlockRows > 1) {
            Batch->Offsets.reserve(LastBlockRows);
            Batch->Bytes.reserve(LastBlockRows * static_cast<std::size_t>(Plan.FileCount));
        }
        const std::size_t at = static_cast<std::size_t>(offset - ChunkStart);
        Batch->Offsets.push_back(static_cast<std::uint64_t>(offset));
        for (std::int32_t k = 0; k < Plan.FileCount; ++k)
            Batch->Bytes.push_back(offset >= ends[k] ? TRowBatch::EndOfFile
                                                     : static_cast<std::int16_t>(Buffers[k][at]));
        return ++Out->RowCount >= RowCap;
    }

    const std::vector<TInputFile>& Files;
    const std::vector<std::string>& Names;
    const TChunkPlan& Plan;
    const std::atomic<bool>& Stop;
    TReadMemory Memory;
    std::vector<unsigned char*> Buffers;
    std::string Reason;

    static constexpr std::int64_t MinStretch = 256;
    static constexpr std::int64_t MaxStretch = BlockSize;
    // How many bytes the next look for a difference takes in at once.
    std::int64_t Stretch = MinStretch;
    std::int64_t ChunkStart = 0;
    std::int64_t RowCap = 0;
    std::size_t LastBlockRows = 0;
    std::int32_t LastDiffering = 1;
    TChunk* Out = nullptr;
    TRowBatch* Batch = nullptr;
};

// The second worker's chunks on their way to the merger, in order, a few at most.
class TChunkQueue {
public:
    // rowBytes: what one row costs, to bound the rows waiting here. stop is Break: it ends
    // every wait here, though nobody notifies for it (a signal handler sets it too).
    TChunkQueue(std::int64_t rowBytes, const std::atomic<bool>& stop)
        : RowBytes(rowBytes), Stop(stop)
    {
    }

    // Worker side: waits until there is room; false once the merger wants no more or Break
    // was pressed. Chunks of many rows wait one at a time, so that rows do not pile up.
    bool WaitForRoom()
    {
        std::unique_lock<std::mutex> lock(Lock);
        while (!Closed && !Stop.load() && !Ready.empty() &&
               (Ready.size() >= Depth || QueuedRows * RowBytes >= RowMemory))
            Changed.wait_for(lock, StopPoll);
        return !Closed && !Stop.load();
    }

    void Push(TChunk chunk)
    {
        {
            std::lock_guard<std::mutex> lock(Lock);
            const std::int64_t rows = chunk.RowCount;
            Ready.push_back(std::move(chunk));
            QueuedRows += rows;
        }
        Changed.notify_all();
    }

    // Worker side: the worker has gone, for whatever reason (done, capped, stopped, failed, out
    // of memory): no more chunks come. Takes no memory itself.
    void Leave(bool outOfMemory)
    {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Gone = true;
            OutOfMemory = outOfMemory;
        }
        Changed.notify_all();
    }

    // The rows of the chunks waiting here: all of them come before the worker's next chunk.
    [[nodiscard]] std::int64_t RowsWaiting()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return QueuedRows;
    }

    // Merger side: waits for the worker's next chunk. False when it will not come: the worker
    // has left without it, or Break was pressed while it was on its way (the merger then reads
    // it itself, as the block under way is always finished). When the worker ran out of memory
    // before it, so has this run: std::bad_alloc goes on from here.
    bool Take(TChunk& chunk)
    {
        {
            std::unique_lock<std::mutex> lock(Lock);
            while (Ready.empty() && !Gone && !Stop.load())
                Changed.wait_for(lock, StopPoll);
            if (Ready.empty()) {
                if (OutOfMemory)
                    throw std::bad_alloc();
                return false;
            }
            chunk = std::move(Ready.front());
            Ready.pop_front();
            QueuedRows -= chunk.RowCount;
        }
        Changed.notify_all();
        return true;
    }

    // The merger is done: the worker stops at its next wait.
    void Close()
    {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Closed = true;
        }
        Changed.notify_all();
    }

private:
    static constexpr std::size_t Depth = 2;
    static constexpr std::int64_t RowMemory = 1024 * 1024;
    // How soon a wait notices Break.
    static constexpr std::chrono::milliseconds StopPoll{20};
    const std::int64_t RowBytes;
    const std::atomic<bool>& Stop;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TChunk> Ready;
    std::int64_t QueuedRows = 0;
    bool Closed = false;
    bool Gone = false;
    bool OutOfMemory = false;
};

// The run over files that all opened. Worker 0 is this thread, which also merges: it takes the
// chunks in order, its own even ones and the second worker's odd ones, and applies Break, the
// progress, the difference limit and the rows to the host block by block.
class TBlockRun {
public:
    TBlockRun(std::vector<TInputFile>& files, const std::vector<std::string>& names,
              const std::vector<std::int64_t>& sizes, TRunState& state, THost& host,
              const TCompareOptions& options)
        : Files(files), Names(names), Ends(sizes), Reported(sizes), State(state), Host(host),
          Options(options),
          Queue(static_cast<std::int64_t>(sizeof(std::uint64_t) +
                                          sizes.size() * sizeof(std::int16_t)),
                state.StopRequested)
    {
        Plan.FileCount = static_cast<std::int32_t>(files.size());
        std::int64_t maxSize = 0;
        for (const std::int64_t size : sizes)
            maxSize = std::max(maxSize, size);
        for (std::size_t k = 0; k < Ends.size(); ++k)
            if (Files[k].SizeUnknown()) {
                Ends[k] = EndUnknown;
                Unsized = true;
            }
        // A pseudo-file read to its end has no end to stop at until its bytes run out.
        const std::int64_t bound = Unsized ? EndUnknown : maxSize;
        Plan.RangeStart = std::clamp<std::int64_t>(Options.RangeStart, 0, bound);
        Plan.RangeEnd = Options.RangeLength < 0
                            ? bound
                            : Plan.RangeStart + std::min(Options.RangeLength,
                                                         bound - Plan.RangeStart);
        Plan.MeasuredEnd = std::clamp(maxSize, Plan.RangeStart, Plan.RangeEnd);
        // A range starts in the block that holds it.
        Plan.FirstBlock = Plan.RangeStart / BlockSize;
        Plan.MeasuredBlocks = Plan.MeasuredEnd / BlockSize + 1 - Plan.FirstBlock;
        Plan.Blocks = Plan.RangeEnd / BlockSize + 1 - Plan.FirstBlock;
    }

    ~TBlockRun() { StopHelper(); }
    TBlockRun(const TBlockRun&) = delete;
    TBlockRun& operator=(const TBlockRun&) = delete;

    TRunEnd Run()
    {
        const TRunEnd end = RunChunks();
        if (end == TRunEnd::Completed || end == TRunEnd::Limit) {
            StopHelper();
            TellPseudoSizes();
        }
        return end;
    }

private:
    TRunEnd RunChunks()
    {
        Host.SetProgressMax(Plan.MeasuredBlocks);
        std::int32_t workers = Options.Workers > 0 ? std::min(Options.Workers, 2)
                                                   : std::min(UsableCores(), 2);
        // A pseudo-file is small and made up as it is read: one worker reads it in order.
        if (Unsized)
            workers = 1;
        // Both workers' chunks of all files together fit the budget, in whole blocks.
        const std::int64_t most = std::max<std::int64_t>(1, Options.MaxChunkBlocks);
        Plan.ChunkBlocks = Options.CacheBudget / (workers * Plan.FileCount * BlockSize);
        Plan.ChunkBlocks = std::clamp<std::int64_t>(Plan.ChunkBlocks, 1, most);
        if (Plan.Chunks() < 2)
            workers = 1;

        Reader = std::make_unique<TChunkReader>(Files, Names, Plan, State.StopRequested);
        if (!Reader->HasMemory()) {
            Host.SetCursor(TCursor::Default);
            Host.ShowMessage(NoMemoryMessage());
            return TRunEnd::OutOfMemory;
        }
        if (workers == 2)
            StartHelper();

        TChunk chunk;
        for (std::int64_t c = 0; c < Plan.Chunks(); ++c) {
            if (Plan.Ended(Ends, c * Plan.ChunkBlocks))
                break;
            // Break and progress come before a chunk is read, as before every other block.
            if (!BeforeBlock(c * Plan.ChunkBlocks))
                return TRunEnd::Stopped;
            if (HelperRuns() && c % 2 == 1) {
                if (!Queue.Take(chunk)) {
                    // The other worker left before this chunk (it ended, was capped or Break
                    // was pressed): this thread reads the rest itself.
                    StopHelper();
                    HelperReader.reset();
                    Reader->Process(c, Ends, Room(), chunk);
                } else if (!chunk.Failed) {
                    // A failed read is told as it is, never read again: that could get past
                    // it. Otherwise, where the other worker read past where a file has since
                    // been found to end, this chunk is read again as the file is now, so no
                    // file shows a byte after its end. What either worker found of the ends
                    // holds from here, so that this thread stops wherever the other one has.
                    const bool again = ReadBeyondAnEnd(chunk);
                    for (std::size_t k = 0; k < Ends.size(); ++k)
                        Ends[k] = std::min(Ends[k], chunk.Ends[k]);
                    if (again)
                        Reader->Process(c, Ends, Room(), chunk);
                }
            } else {
                Reader->Process(c, Ends, Room(), chunk);
            }
            TellFoundSizes();
            TRunEnd end = TRunEnd::Completed;
            if (!Merge(chunk, end))
                return end;
        }
        return TRunEnd::Completed;
    }

    // Hands the blocks of chunk to the host in order, the first block's Break and progress
    // already done; false with end set when the run is over.
    bool Merge(TChunk& chunk, TRunEnd& end)
    {
        const std::int64_t first = chunk.Index * Plan.ChunkBlocks;
        const std::int64_t last = std::min(first + Plan.ChunkBlocks, Plan.Blocks);
        for (std::int64_t b = first; b < last; ++b) {
            if (b != first && Plan.Ended(Ends, b)) {
                end = TRunEnd::Completed;
                return false;
            }
            if (b != first && !BeforeBlock(b)) {
                end = TRunEnd::Stopped;
                return false;
            }
            if (chunk.Failed) {
                StopHelper();
                // Break or Ctrl+C while a read was being retried.
                if (State.StopRequested.load()) {
                    end = TRunEnd::Stopped;
                    return false;
                }
                Host.SetCursor(TCursor::Default);
                Host.ShowMessage(chunk.Error);
                end = TRunEnd::ReadFailed;
                return false;
            }
            TRowBatch& batch = chunk.Blocks[static_cast<std::size_t>(b - first)];
            const std::int64_t rows = static_cast<std::int64_t>(batch.Rows());
            if (rows == 0)
                continue;
            const std::int64_t room = Room();
            const bool limit = rows >= room;
            if (limit) {
                batch.Offsets.resize(static_cast<std::size_t>(room));
                batch.Bytes.resize(static_cast<std::size_t>(room * Plan.FileCount));
            }
            // The window's counter is 32-bit; only a run without a limit can pass its top.
            Found += std::min(rows, room);
            const std::int64_t shown = std::min<std::int64_t>(Found, INT32_MAX);
            State.DiffCount.store(static_cast<std::int32_t>(shown), std::memory_order_release);
            Host.AppendRows(std::move(batch));
            if (limit) {
                StopHelper();
                Host.SetCursor(TCursor::Default);
                Host.ShowMessage({"Too many differences.\nComparing is over!", "Warning",
                                  TIcon::Warning, {}, {}});
                end = TRunEnd::Limit;
                return false;
            }
        }
        return true;
    }

    // How many more rows can be shown before the limit; without a limit, all.
    [[nodiscard]] std::int64_t Room() const
    {
        return Options.Limit > 0 ? Options.Limit - Found : INT64_MAX;
    }

    // Break and progress before block b; false when Break was pressed.
    bool BeforeBlock(std::int64_t b)
    {
        if (State.StopRequested.load())
            return false;
        if (b % 1000 != 0) {
            Host.SetProgressPosition(b + 1);
            Host.SetCounter(State.DiffCount.load());
        }
        return true;
    }

    // A pseudo-file's caption gets its real size once its end has been found.
    void TellFoundSizes()
    {
        if (!Unsized)
            return;
        for (std::size_t k = 0; k < Ends.size(); ++k)
            if (Files[k].SizeUnknown() && Ends[k] != EndUnknown && !SizeTold[k]) {
                SizeTold[k] = true;
                Host.SetCaption(static_cast<std::int32_t>(k) + 1,
                                Names[k] + " <" + DecimalForm(Ends[k]) + "b>");
            }
    }

    // A pseudo-file's caption tells its real size also where the run ended before the file's
    // end (a range, the limit) and where it holds other than it claims (/sys claims a page):
    // it is read on to its end for it.
    void TellPseudoSizes()
    {
        std::vector<unsigned char> buffer;
        std::string reason;
        for (std::size_t k = 0; k < Files.size(); ++k) {
            if (!Files[k].IsPseudoFile() || SizeTold[k])
                continue;
            buffer.resize(64 * 1024);
            std::int64_t size = 0;
            for (;;) {
                if (State.StopRequested.load())
                    return;
                const std::int64_t got = Files[k].ReadAt(size, buffer.data(), buffer.size(),
                                                         reason, &State.StopRequested);
                if (got < 0) {
                    size = -1;
                    break;
                }
                size += got;
                if (got < static_cast<std::int64_t>(buffer.size()))
                    break;
            }
            if (size >= 0 && size != Reported[k]) {
                SizeTold[k] = true;
                Host.SetCaption(static_cast<std::int32_t>(k) + 1,
                                Names[k] + " <" + DecimalForm(size) + "b>");
            }
        }
    }

    // True when chunk relied on a byte of some file at or past the end that file is now known
    // to have (it shrank while the run read it).
    [[nodiscard]] bool ReadBeyondAnEnd(const TChunk& chunk) const
    {
        const std::int64_t start = (Plan.FirstBlock + chunk.Index * Plan.ChunkBlocks) * BlockSize;
        for (std::size_t k = 0; k < Ends.size(); ++k)
            if (chunk.Ends[k] > Ends[k] && chunk.Ends[k] > start)
                return true;
        return false;
    }

    // The second worker takes the odd chunks. Without memory or a thread for it, this thread
    // does them all.
    void StartHelper()
    {
        HelperReader = std::make_unique<TChunkReader>(Files, Names, Plan, State.StopRequested);
        if (!HelperReader->HasMemory()) {
            HelperReader.reset();
            return;
        }
        try {
            Helper = std::thread([this, ends = Ends] { HelperLoop(ends); });
        } catch (const std::system_error&) {
            HelperReader.reset();
        } catch (const std::bad_alloc&) {
            HelperReader.reset();
        }
    }

    // Runs on the second worker's thread with its own copy of the ends. However it leaves,
    // the merger is told, so that it never waits for a chunk that will not come; memory that
    // runs out here is told to the merger, whose thread ends the run with the message.
    void HelperLoop(const std::vector<std::int64_t>& ends)
    {
        bool outOfMemory = false;
        try {
            HelperChunks(ends);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        Queue.Leave(outOfMemory);
    }

    void HelperChunks(std::vector<std::int64_t> ends)
    {
        for (std::int64_t c = 1; c < Plan.Chunks(); c += 2) {
            // Where every file has ended the merger stops before this chunk (its ends are no
            // later than these once the chunks before have been merged).
            if (Plan.Ended(ends, c * Plan.ChunkBlocks))
                return;
            if (!Queue.WaitForRoom())
                return;
            // Rows already counted or waiting all come before chunk c: together with them, no
            // more than the limit's worth can ever be shown.
            const std::int64_t shown = State.DiffCount.load();
            const std::int64_t cap = Options.Limit > 0
                                         ? Options.Limit - shown - Queue.RowsWaiting()
                                         : INT64_MAX;
            if (cap <= 0)
                return;
            TChunk chunk;
            HelperReader->Process(c, ends, cap, chunk);
            const bool failed = chunk.Failed;
            Queue.Push(std::move(chunk));
            if (failed)
                return;
        }
    }

    [[nodiscard]] bool HelperRuns() const { return HelperReader != nullptr; }

    void StopHelper()
    {
        Queue.Close();
        if (Helper.joinable())
            Helper.join();
    }

    std::vector<TInputFile>& Files;
    const std::vector<std::string>& Names;
    // Where each file's bytes end: its size, or less once it has shrunk during the run. Only
    // the merging thread touches it; the second worker keeps its own.
    std::vector<std::int64_t> Ends;
    // The sizes the files claimed at the start, which their captions tell until found out.
    const std::vector<std::int64_t> Reported;
    // True when some file is a pseudo-file read to its end; SizeTold: its size has been shown.
    bool Unsized = false;
    std::vector<bool> SizeTold = std::vector<bool>(Ends.size(), false);
    TRunState& State;
    THost& Host;
    const TCompareOptions& Options;
    TChunkPlan Plan;
    // Rows handed to the host so far.
    std::int64_t Found = 0;
    std::unique_ptr<TChunkReader> Reader;
    std::unique_ptr<TChunkReader> HelperReader;
    TChunkQueue Queue;
    std::thread Helper;
};

// The run proper; memory that runs out anywhere in it escapes as std::bad_alloc.
TRunEnd OpenAndCompare(const TCFiles& Files, TRunState& state, THost& host,
                       const TCompareOptions& options)
{
    const std::int32_t n = Files.Count();
    host.SetCursor(TCursor::AppStart);

    // Every file is tried, and each one that fails is told in column order.
    std::vector<std::string> names;
    std::vector<TInputFile> files(static_cast<std::size_t>(n));
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(n), 0);
    bool openFailed = false;
    for (std::int32_t k = 0; k < n; ++k) {
        names.push_back(Files.Caption(k + 1));
        std::string reason;
        if (!files[k].Open(names[k])) {
            reason = files[k].Error();
        } else {
            sizes[k] = FileSizeOf(files[k]);
            if (sizes[k] < 0) {
                reason = std::strerror(errno);
                files[k].Close();
            }
        }
        if (!files[k].IsOpen()) {
            openFailed = true;
            host.ShowMessage({"Plik " + names[k] + " doesn't exists!", "Error", TIcon::Error,
                              names[k], reason});
        }
    }
    state.DiffCount.store(0);

    TRunEnd end = TRunEnd::OpenFailed;
    if (openFailed) {
        host.SetCursor(TCursor::Default);
    } else {
        for (std::int32_t c = 1; c <= n; ++c)
            host.SetCaption(c, names[c - 1] + " <" + DecimalForm(sizes[c - 1]) + "b>");
        host.Repaint();
        end = TBlockRun(files, names, sizes, state, host, options).Run();
        host.SetCursor(TCursor::Default);
    }
    for (TInputFile& file : files)
        file.Close();
    return end;
}

} // namespace

TRunEnd CompareFiles(const TCFiles& Files, TRunState& state, THost& host,
                     const TCompareOptions& options)
{
    if (Files.Count() <= 0)
        return TRunEnd::NoFiles;
    TRunEnd end = TRunEnd::OutOfMemory;
    try {
        end = OpenAndCompare(Files, state, host, options);
    } catch (const std::bad_alloc&) {
        // What the run held is given back by now (the second worker has stopped too); the rows
        // found so far stay in the table.
        host.SetCursor(TCursor::Default);
        host.ShowMessage(NoMemoryMessage());
    }
    host.SetCounter(state.DiffCount.load());
    host.Finish();
    return end;
}
