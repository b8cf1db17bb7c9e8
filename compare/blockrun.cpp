// SPDX-License-Identifier: MIT
#include "blockrun.h"

#include "process.h"
#include "rowtexts.h"

#include <algorithm>
#include <new>
#include <system_error>

TBlockRun::TBlockRun(std::vector<TInputFile>& inputs, const std::vector<std::string>& names,
                     const std::vector<std::int64_t>& sizes, TRunState& state, THost& host,
                     const TCompareOptions& options)
    : Inputs(inputs), Names(names), Ends(sizes), State(state), Host(host), Options(options),
      PseudoSizes(inputs, names, sizes, host),
      Queue(static_cast<std::int64_t>(sizeof(std::uint64_t) + sizes.size()),
            static_cast<std::size_t>(std::max<std::int64_t>(options.QueueDepth, 1)),
            state.StopRequested)
{
    Plan.FileCount = static_cast<std::int32_t>(inputs.size());
    std::int64_t maxSize = 0;
    for (const std::int64_t size : sizes)
        maxSize = std::max(maxSize, size);
    for (std::size_t k = 0; k < Ends.size(); ++k)
        if (Inputs[k].SizeUnknown()) {
            Ends[k] = EndUnknown;
            Unsized = true;
        }
    // A pseudo-file read to its end has no end to stop at until its bytes run out.
    const std::int64_t bound = Unsized ? EndUnknown : maxSize;
    Plan.RangeStart = std::clamp<std::int64_t>(Options.RangeStart, 0, bound);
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
    StopHelper();
}

TRunEnd TBlockRun::Run()
{
    const TRunEnd end = RunChunks();
    if (end == TRunEnd::Completed || end == TRunEnd::Limit) {
        StopHelper();
        if (Options.FindPseudoSizes)
            PseudoSizes.TellAtEnd(State.StopRequested);
    }
    return end;
}

TRunEnd TBlockRun::RunChunks()
{
    Host.SetProgressMax(Plan.MeasuredBlocks);
    std::int32_t workers =
        Options.Workers > 0 ? std::min(Options.Workers, 2) : std::min(UsableCores(), 2);
    // A pseudo-file is small and made up as it is read: one worker reads it in order.
    if (Unsized)
        workers = 1;
    // Both workers' chunks of all files together fit the budget, in whole blocks.
    const std::int64_t most = std::max<std::int64_t>(1, Options.MaxChunkBlocks);
    Plan.ChunkBlocks = Options.CacheBudget / (workers * Plan.FileCount * BlockSize);
    Plan.ChunkBlocks = std::clamp<std::int64_t>(Plan.ChunkBlocks, 1, most);
    if (Plan.Chunks() < 2)
        workers = 1;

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
        // The second worker starts once the first chunk has not answered: a run that ends
        // there (-s with an early difference, a small range) starts no thread.
        if (c == 1 && workers == 2)
            StartHelper();
        // Break and progress come before a chunk is read, as before every other block.
        if (State.Enough.load())
            return TRunEnd::Limit;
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
            batch.KeepRows(static_cast<std::size_t>(room));
        }
        // The window's counter is 32-bit; only a run without a limit can pass its top.
        Found += std::min(rows, room);
        const std::int64_t shown = std::min<std::int64_t>(Found, INT32_MAX);
        State.DiffCount.store(static_cast<std::int32_t>(shown), std::memory_order_release);
        Host.AppendRows(std::move(batch));
        if (limit) {
            StopHelper();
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

void TBlockRun::StartHelper()
{
    HelperReader = std::make_unique<TChunkReader>(Inputs, Names, Plan, State.StopRequested);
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

void TBlockRun::HelperLoop(const std::vector<std::int64_t>& ends)
{
    bool outOfMemory = false;
    try {
        HelperChunks(ends);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    Queue.Leave(outOfMemory);
}

void TBlockRun::HelperChunks(std::vector<std::int64_t> ends)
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
        const std::int64_t cap =
            Options.Limit > 0 ? Options.Limit - shown - Queue.RowsWaiting() : INT64_MAX;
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

void TBlockRun::StopHelper()
{
    Queue.Close();
    if (Helper.joinable())
        Helper.join();
}
