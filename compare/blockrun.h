// SPDX-License-Identifier: MIT
#pragma once
// The run over files that all opened, by one or two workers, and the merge of their chunks.

#include "chunkqueue.h"
#include "chunkreader.h"
#include "comparefiles.h"
#include "host.h"
#include "inputfile.h"
#include "pseudosizes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Worker 0 is the calling thread, which also merges: it takes the chunks in order, its own even
// ones and the second worker's odd ones, and applies Break, the progress, the difference limit
// and the rows to the host block by block.
class TBlockRun {
public:
    TBlockRun(std::vector<TInputFile>& inputs, const std::vector<std::string>& names,
              const std::vector<std::int64_t>& sizes, TRunState& state, THost& host,
              const TCompareOptions& options);

    ~TBlockRun();
    TBlockRun(const TBlockRun&) = delete;
    TBlockRun& operator=(const TBlockRun&) = delete;

    TRunEnd Run();

private:
    TRunEnd RunChunks();

    // Hands the blocks of chunk to the host in order, the first block's Break and progress
    // already done; false with end set when the run is over.
    bool Merge(TChunk& chunk, TRunEnd& end);

    // How many more rows can be shown before the limit; without a limit, all.
    [[nodiscard]] std::int64_t Room() const;

    // Break and progress before block b; false when Break was pressed.
    bool BeforeBlock(std::int64_t b);

    // True when chunk relied on a byte of some file at or past the end that file is now known
    // to have (it shrank while the run read it).
    [[nodiscard]] bool ReadBeyondAnEnd(const TChunk& chunk) const;

    // The second worker takes the odd chunks. Without memory or a thread for it, this thread
    // does them all.
    void StartHelper();

    // Runs on the second worker's thread with its own copy of the ends. However it leaves,
    // the merger is told, so that it never waits for a chunk that will not come; memory that
    // runs out here is told to the merger, whose thread ends the run with the message.
    void HelperLoop(const std::vector<std::int64_t>& ends);

    void HelperChunks(std::vector<std::int64_t> ends);

    [[nodiscard]] bool HelperRuns() const { return HelperReader != nullptr; }

    void StopHelper();

    std::vector<TInputFile>& Inputs;
    const std::vector<std::string>& Names;
    // Where each file's bytes end: its size, or less once it has shrunk during the run. Only
    // the merging thread touches it; the second worker keeps its own.
    std::vector<std::int64_t> Ends;
    // True when some file is a pseudo-file read to its end.
    bool Unsized = false;
    TRunState& State;
    THost& Host;
    const TCompareOptions& Options;
    TPseudoSizes PseudoSizes;
    TChunkPlan Plan;
    // Rows handed to the host so far.
    std::int64_t Found = 0;
    std::unique_ptr<TChunkReader> Reader;
    std::unique_ptr<TChunkReader> HelperReader;
    TChunkQueue Queue;
    std::thread Helper;
};
