// SPDX-License-Identifier: MIT
#pragma once
// The comparison run: one pass over all files that appends a difference row to the table for
// every offset at which they do not all hold the same byte. The files are read in chunks of
// whole blocks by one or two workers; their rows are merged in offset order, so the host sees
// exactly what a single block-by-block pass would show.

#include "difftable.h"
#include "host.h"
#include "inputsystem.h"
#include "masks.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The window's state shared with the run. The run only reads StopRequested; its writers are
// the window's Break and the run's finish, on the UI thread, and in quorvel-report the Ctrl+C
// handler (a signal handler, or the console's own thread on Windows) and the console host,
// on the run's thread, once the report wants no more rows. Hence a lock-free atomic.
struct TRunState {
    std::atomic<std::int32_t> DiffCount{0};
    std::atomic<bool> StopRequested{false};
    // Set by a host that has all the rows it wants (quorvel-report's limit of regions): the run
    // ends as at the limit of differences, with pseudo-files still read to their end for their
    // captions. Read between blocks by the merging thread only.
    std::atomic<bool> Enough{false};
    // Set by the run, before it tells its finish, when it ended in trouble (a read failed,
    // memory ran out): a report of its rows must not read as a finished comparison.
    std::atomic<bool> Failed{false};
    // Set by the run: how many offsets of its range the masks kept from being compared.
    std::atomic<std::int64_t> MaskedBytes{0};
};

// The unit of reading progress, of Break and of the difference limit.
inline constexpr std::int64_t BlockSize = 10240;
// The run stops by itself after this many differences.
inline constexpr std::int32_t DifferenceLimit = 32735;
// The text of the message for memory that ran out; its reason is told apart from it.
inline constexpr const char* NoMemoryText = "Not enough memory to compare the files.";
// The message for memory that ran out, wherever on the run's path that happened.
[[nodiscard]] TMessage NoMemoryMessage();

struct TCompareOptions {
    // The chunks of all files and all workers together stay within about this many bytes, so
    // that each chunk is compared against the first file's while both are still in the
    // processor's cache (bench/core.sh). Each file's chunk is at least one block.
    std::int64_t CacheBudget = 8 * 1024 * 1024;
    // No chunk is larger than this many blocks: what pays depends on the system's cost per read.
    std::int64_t MaxChunkBlocks = LargestReadBlocks();
    // How many of a helper's chunks may wait for the merging thread. Once the queue
    // is full, the worker waits until half of it is taken: a queue of two woke it for every
    // chunk, a sleep and a wake-up each time (context switches in bench/core.sh). The half
    // left must outlast the worker's waking: under wine that took longer than the merger
    // needed for four chunks, so with eight both threads waited in turn; Linux ran alike with
    // 32 (docs/performance.md).
    std::int64_t QueueDepth = 32;
    // How many workers read and compare chunks: 0 for what suits the machine, the files and
    // the range (one core: one; else up to one per usable core, at most eight), or the number
    // wanted (at most 64). Either way fewer where the files give them too little to do or many
    // files leave no room in the cache budget for more than two. What the host is told is
    // the same for any number.
    std::int32_t Workers = 0;
    // The run stops after this many differences; 0 means no limit.
    std::int64_t Limit = DifferenceLimit;
    // Only offsets from RangeStart up to RangeStart + RangeLength are compared (a negative
    // length: up to the largest file's end). Rows keep the files' own offsets.
    std::int64_t RangeStart = 0;
    std::int64_t RangeLength = -1;
    // Where each file is compared from, one entry per file in order (a file past the list
    // starts where the last one listed does): file k's byte at Starts[k] + i is compared with
    // the first file's at Starts[0] + i. Given, it takes the place of RangeStart; RangeLength
    // counts from each start, and rows give the first file's offsets. Empty: every file from
    // RangeStart.
    std::vector<std::int64_t> Starts;
    // The first file's offsets that are not compared, in any order, overlapping or not: they
    // give no row. Beyond every file's end they cost nothing.
    std::vector<TMask> Masks;
    // A pseudo-file's caption tells its real size: it is read on to its end for it where the
    // run ended first. Cleared where no caption is shown (a yes-or-no answer): then only what
    // the range needs is read.
    bool FindPseudoSizes = true;
    // Work on each block's rows by the worker that found them, before they are merged, so that
    // it is shared among the workers (quorvel-report works out the departures from the
    // majority there). It runs on any worker's thread; what the host is told stays the same.
    void (*PrepareRows)(TRowBatch& rows) = nullptr;
};

// How much further on than the first file each of files is read, given TCompareOptions::Starts:
// its start less the first's (a file past the list starts where the last one listed does).
// Empty when all start alike.
[[nodiscard]] std::vector<std::int64_t> StartShifts(const std::vector<std::int64_t>& starts,
                                                    std::size_t files);

enum class TRunEnd {
    Completed,   // every block compared
    Stopped,     // Break was pressed
    Limit,       // the limit of differences reached
    OpenFailed,  // at least one file could not be opened; nothing compared
    ReadFailed,  // a read failed part way; the rows found so far stay
    OutOfMemory, // memory ran out part way; the rows found so far stay
    NoFiles,     // the table has no file column
};

// Runs the comparison of the files named by the captions of Files' columns 1..N. Every change
// to the window goes through host; Files itself is only read here.
TRunEnd CompareFiles(const TCFiles& Files, TRunState& state, THost& host,
                     const TCompareOptions& options = {});

// True when every file was opened.
[[nodiscard]] inline bool AllOpened(TRunEnd end)
{
    return end != TRunEnd::OpenFailed && end != TRunEnd::NoFiles;
}
