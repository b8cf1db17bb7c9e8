// SPDX-License-Identifier: MIT
#include "blockrun.h"

#include "process.h"
#include "rowtexts.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <system_error>

namespace {

// The most workers a run starts unless told: more read no faster on the machines measured
// (docs/performance.md).
constexpr std::int32_t MostDefaultWorkers = 8;
// The most workers a run starts at all.
constexpr std::int32_t MostWorkers = 64;

} // namespace

TBlockRun::TBlockRun(std::vector<TInputFile>& inputs, const std::vector<std::string>& names,
                     const std::vector<std::int64_t>& sizes, TRunState& state, THost& host,
                     const TCompareOptions& options)
    : Inputs(inputs), Names(names), Ends(sizes), State(state), Host(host), Options(options),
      PseudoSizes(inputs, names, sizes, host)
{
    Plan.FileCount = static_cast<std::int32_t>(inputs.size());
    Plan.Shifts = StartShifts(Options.Starts, Ends.size());
    Plan.Masks = MergeMasks(Options.Masks);
    const std::int64_t rangeStart =
        Options.Starts.empty() ? Options.RangeStart : std::max<std::int64_t>(Options.Starts[0], 0);
    std::int64_t maxSize = 0;
    for (std::size_t k = 0; k < Ends.size(); ++k) {
        // A file that starts further on than the first ends sooner among the first file's
        // offsets; one whose start lies past its end has ended from the start.
        if (Plan.Shift(k) != 0)
            Ends[k] = std::max<std::int64_t>(0, Ends[k] - Plan.Shift(k));
        maxSize = std::max(maxSize, Ends[k]);
    }
    for (std::size_t k = 0; k < Ends.size(); ++k)
        if (Inputs[k].SizeUnknown()) {
            Ends[k] = EndUnknown;
            Unsized = true;
        }
    PseudoSizes.SetShifts(Plan.Shifts);
    // A pseudo-file read to its end has no end to stop at until its bytes run out.
    const std::int64_t bound = Unsized ? EndUnknown : maxSize;
    Plan.RangeStart = std::clamp<std::int64_t>(rangeStart, 0, bound);
    Plan.PrepareRows = Options.PrepareRows;
    Plan.RangeEnd = Options.RangeLength < 0
                        ? bound
                        : Plan.RangeStart + std::min(Options.RangeLength, bound - Plan.RangeStart);
    Plan.MeasuredEnd = std::clamp(maxSize, Plan.RangeStart, Plan.RangeEnd);
    // A range starts in the block that holds it.
    Plan.FirstBlock = Plan.RangeStart / BlockSize;
    Plan.MeasuredBlocks = Plan.MeasuredEnd / BlockSize + 1 - Plan.FirstBlock;
    Plan.Blocks = Plan.RangeEnd / BlockSize + 1 - Plan.FirstBlock;
}

TBlockRun::~TBlockRun()
{
    StopHelpers();
}

TRunEnd TBlockRun::Run()
{
    const TRunEnd end = RunChunks();
    if (!Plan.Masks.empty()) {
        // The masked offsets of the range as far as the files reach, as found by now.
        std::int64_t last = std::min(Plan.RangeEnd, LastEnd(Ends));
        if (last == EndUnknown)
            last = Plan.MeasuredEnd;
        State.MaskedBytes.store(MaskedWithin(Plan.Masks, Plan.RangeStart, last));
    }
    if (end == TRunEnd::Completed || end == TRunEnd::Limit) {
        StopHelpers();
        if (Options.FindPseudoSizes)
            PseudoSizes.TellAtEnd(State.StopRequested);
    }
    return end;
}

std::int32_t TBlockRun::ChooseWorkers()
{
    const std::int64_t most = std::max<std::int64_t>(1, Options.MaxChunkBlocks);
    const auto chunkBlocks = [&](std::int64_t workers) {
        const std::int64_t blocks = Options.CacheBudget / (workers * Plan.FileCount * BlockSize);
        return std::clamp<std::int64_t>(blocks, 1, most);
    };
    std::int64_t workers = Options.Workers > 0 ? std::min(Options.Workers, MostWorkers)
                                               : std::clamp(UsableCores(), 1, MostDefaultWorkers);
    // A pseudo-file is small and made up as it is read: one worker reads it in order.
    if (Unsized)
        workers = 1;
    // Past two workers, one more is taken only while every worker's chunk of all files still
    // fits the budget with a block each: many files keep the two, and the memory, of old.
    if (workers > 2) {
        const std::int64_t fit = Options.CacheBudget / (Plan.FileCount * BlockSize);
        workers = std::max<std::int64_t>(2, std::min(workers, fit));
    }
    // Past two, each worker must have chunks to read, two each unless told: a thread costs
    // more to start than a chunk of a small file takes.
    const std::int64_t each = Options.Workers > 0 ? 1 : 2;
    while (workers > 2) {
        Plan.ChunkBlocks = chunkBlocks(workers);
        if (Plan.Chunks() >= each * workers)
            break;
        --workers;
    }
    // All workers' chunks of all files together fit the budget, in whole blocks.
    Plan.ChunkBlocks = chunkBlocks(workers);
    if (Plan.Chunks() < 2)
        workers = 1;
    return static_cast<std::int32_t>(workers);
}

TRunEnd TBlockRun::RunChunks()
{
    Host.SetProgressMax(Plan.MeasuredBlocks);
    Workers = ChooseWorkers();

    Reader = std::make_unique<TChunkReader>(Inputs, Names, Plan, State.StopRequested);
    if (!Reader->HasMemory()) {
        Host.SetCursor(TCursor::Default);
        Host.ShowMessage(NoMemoryMessage());
        return TRunEnd::OutOfMemory;
    }
    TChunk chunk;
    for (std::int64_t c = 0; c < Plan.Chunks(); ++c) {
        if (Plan.Ended(Ends, c * Plan.ChunkBlocks))
            break;
        // The helpers start once the first chunk has not answered: a run that ends there (-s
        // with an early difference, a small range) starts no thread.
        if (c == 1 && Workers > 1)
            StartHelpers(Workers);
        // Break and progress come before a chunk is read, as before every other block.
        if (State.Enough.load())
            return TRunEnd::Limit;
        if (!BeforeBlock(c * Plan.ChunkBlocks))
            return TRunEnd::Stopped;
        const std::int64_t owner = c % Workers;
        THelper* helper = owner == 0 ? nullptr : Helpers[static_cast<std::size_t>(owner - 1)].get();
        if (helper != nullptr && helper->Runs()) {
            if (!helper->Queue.Take(chunk)) {
                // The helper left before this chunk (it ended, was capped or Break was
                // pressed): this thread reads the rest of its chunks itself.
                StopHelper(*helper);
                helper->Reader.reset();
                Reader->Process(c, Ends, Room(), chunk);
            } else if (!chunk.Failed) {
                // A failed read is told as it is, never read again: that could get past
                // it. Otherwise, where the helper read past where a file has since been
                // found to end, this chunk is read again as the file is now, so no file
                // shows a byte after its end. What any worker found of the ends holds from
                // here, so that this thread stops wherever that worker has.
                const bool again = ReadBeyondAnEnd(chunk);
                for (std::size_t k = 0; k < Ends.size(); ++k)
                    Ends[k] = std::min(Ends[k], chunk.Ends[k]);
                if (again)
                    Reader->Process(c, Ends, Room(), chunk);
            }
        } else {
            Reader->Process(c, Ends, Room(), chunk);
        }
        if (Unsized)
            PseudoSizes.TellFound(Ends, Plan.RangeStart);
        TRunEnd end = TRunEnd::Completed;
        if (!Merge(chunk, end))
            return end;
    }
    return TRunEnd::Completed;
}

bool TBlockRun::Merge(TChunk& chunk, TRunEnd& end)
{
    const std::int64_t first = chunk.Index * Plan.ChunkBlocks;
    const std::int64_t last = std::min(first + Plan.ChunkBlocks, Plan.Blocks);
    for (std::int64_t b = first; b < last; ++b) {
        if (b != first && Plan.Ended(Ends, b)) {
            end = TRunEnd::Completed;
            return false;
        }
        if (b != first && State.Enough.load()) {
            end = TRunEnd::Limit;
            return false;
        }
        if (b != first && !BeforeBlock(b)) {
            end = TRunEnd::Stopped;
            return false;
        }
        if (chunk.Failed) {
            StopHelpers();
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
            batch.KeepRows(static_cast<std::size_t>(room));
        }
        // The window's counter is 32-bit; only a run without a limit can pass its top.
        Found += std::min(rows, room);
        const std::int64_t shown = std::min<std::int64_t>(Found, INT32_MAX);
        State.DiffCount.store(static_cast<std::int32_t>(shown), std::memory_order_release);
        Host.AppendRows(std::move(batch));
        if (limit) {
            StopHelpers();
            Host.SetCursor(TCursor::Default);
            Host.ShowMessage(
                {"Too many differences.\nComparing is over!", "Warning", TIcon::Warning, {}, {}});
            end = TRunEnd::Limit;
            return false;
        }
    }
    return true;
}

std::int64_t TBlockRun::Room() const
{
    return Options.Limit > 0 ? Options.Limit - Found : INT64_MAX;
}

bool TBlockRun::BeforeBlock(std::int64_t b)
{
    if (State.StopRequested.load())
        return false;
    if (b % 1000 != 0) {
        Host.SetProgressPosition(b + 1);
        Host.SetCounter(State.DiffCount.load());
    }
    return true;
}

bool TBlockRun::ReadBeyondAnEnd(const TChunk& chunk) const
{
    const std::int64_t start = (Plan.FirstBlock + chunk.Index * Plan.ChunkBlocks) * BlockSize;
    for (std::size_t k = 0; k < Ends.size(); ++k)
        if (chunk.Ends[k] > Ends[k] && chunk.Ends[k] > start)
            return true;
    return false;
}

void TBlockRun::StartHelpers(std::int32_t workers)
{
    const std::int64_t rowBytes = static_cast<std::int64_t>(sizeof(std::uint64_t)) + Plan.FileCount;
    const auto depth = static_cast<std::size_t>(std::max<std::int64_t>(Options.QueueDepth, 1));
    // The rows waiting in all queues together take no more than one queue's did.
    const std::int64_t rowMemory = TChunkQueue::AllRowMemory / (workers - 1);
    Helpers.reserve(static_cast<std::size_t>(workers - 1));
    for (std::int32_t h = 1; h < workers; ++h) {
        Helpers.push_back(
            std::make_unique<THelper>(rowBytes, depth, rowMemory, State.StopRequested));
        THelper& helper = *Helpers.back();
        helper.Reader = std::make_unique<TChunkReader>(Inputs, Names, Plan, State.StopRequested);
        if (!helper.Reader->HasMemory()) {
            helper.Reader.reset();
            continue;
        }
        try {
            helper.Thread =
                std::thread([this, &helper, h, ends = Ends] { HelperLoop(helper, h, ends); });
        } catch (const std::system_error&) {
            helper.Reader.reset();
        } catch (const std::bad_alloc&) {
            helper.Reader.reset();
        }
    }
}

void TBlockRun::HelperLoop(THelper& helper, std::int64_t first,
                           const std::vector<std::int64_t>& ends)
{
    bool outOfMemory = false;
    try {
        HelperChunks(helper, first, ends);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    helper.Queue.Leave(outOfMemory);
}

void TBlockRun::HelperChunks(THelper& helper, std::int64_t first, std::vector<std::int64_t> ends)
{
    for (std::int64_t c = first; c < Plan.Chunks(); c += Workers) {
        // Where every file has ended the merger stops before this chunk (its ends are no
        // later than these once the chunks before have been merged).
        if (Plan.Ended(ends, c * Plan.ChunkBlocks))
            return;
        if (!helper.Queue.WaitForRoom())
            return;
        // Rows already counted or waiting in this queue all come before chunk c: together
        // with them, no more than the limit's worth can ever be shown.
        const std::int64_t shown = State.DiffCount.load();
        const std::int64_t cap =
            Options.Limit > 0 ? Options.Limit - shown - helper.Queue.RowsWaiting() : INT64_MAX;
        if (cap <= 0)
            return;
        TChunk chunk;
        helper.Reader->Process(c, ends, cap, chunk);
        const bool failed = chunk.Failed;
        helper.Queue.Push(std::move(chunk));
        if (failed)
            return;
    }
}

void TBlockRun::StopHelpers()
{
    // All are told first, so that they stop side by side.
    for (const std::unique_ptr<THelper>& helper : Helpers)
        helper->Queue.Close();
    for (const std::unique_ptr<THelper>& helper : Helpers)
        StopHelper(*helper);
}

void TBlockRun::StopHelper(THelper& helper)
{
    helper.Queue.Close();
    if (helper.Thread.joinable())
        helper.Thread.join();
}
