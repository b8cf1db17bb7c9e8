// SPDX-License-Identifier: MIT
#pragma once
// The files laid out in chunks of whole blocks, and the reading of one chunk of every file with
// the comparison of its bytes, while they are still in the processor's cache.

#include "comparefiles.h"
#include "inputfile.h"
#include "readmemory.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Where a file's end stands while it is unknown: a pseudo-file read to its end.
inline constexpr std::int64_t EndUnknown = std::numeric_limits<std::int64_t>::max();

// Where the last file's bytes end: no offset at or past it holds a byte of any file.
[[nodiscard]] std::int64_t LastEnd(const std::vector<std::int64_t>& ends);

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
    // Offsets are the first file's; file k's bytes are read Shifts[k] further on (its own
    // start less the first file's). Empty where every file starts alike.
    std::vector<std::int64_t> Shifts;
    // The offsets that are not compared, merged (MergeMasks).
    std::vector<TMask> Masks;
    [[nodiscard]] std::int64_t Shift(std::size_t file) const
    {
        return file < Shifts.size() ? Shifts[file] : 0;
    }
    // TCompareOptions::PrepareRows, for each block of a chunk once it is read.
    void (*PrepareRows)(TRowBatch& rows) = nullptr;
    [[nodiscard]] std::int64_t ChunkBytes() const { return ChunkBlocks * BlockSize; }
    [[nodiscard]] std::int64_t Chunks() const { return (Blocks + ChunkBlocks - 1) / ChunkBlocks; }

    // True when the run is over before block b, the files ending where ends says: it ends where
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
    TChunkReader(const std::vector<TInputFile>& inputs, const std::vector<std::string>& names,
                 const TChunkPlan& plan, const std::atomic<bool>& stop);

    [[nodiscard]] bool HasMemory() const { return Memory.Get() != nullptr; }

    // Reads and compares the chunk numbered index; ends holds where each file ends, and a short
    // read lowers it: a file that delivers less than it promised has shrunk, and counts as
    // ended from there, so no stale buffer byte is ever shown. Keeps at most rowCap rows: the
    // rest cannot be shown.
    void Process(std::int64_t index, std::vector<std::int64_t>& ends, std::int64_t rowCap,
                 TChunk& out);

private:
    // Reads the chunk's blocks firstBlock..lastBlock-1 of every file and adds their rows; true
    // when the chunk is done: it holds rowCap rows, or a read failed.
    bool ReadAndCompare(std::int64_t firstBlock, std::int64_t lastBlock,
                        std::vector<std::int64_t>& ends, TChunk& out);

    // Adds the rows of the offsets lo..hi-1 that no mask holds; true once the chunk holds
    // rowCap rows.
    bool CompareUnmasked(std::int64_t lo, std::int64_t hi, const std::vector<std::int64_t>& ends);

    // Adds the rows of offsets lo..hi-1; true once the chunk holds rowCap rows.
    bool CompareBlock(std::int64_t lo, std::int64_t hi, const std::vector<std::int64_t>& ends);

    bool AddRow(std::int64_t offset, const std::vector<std::int64_t>& ends);

    const std::vector<TInputFile>& Inputs;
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
