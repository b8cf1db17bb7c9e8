// SPDX-License-Identifier: MIT
#pragma once
// The run over files that all opened, by one worker or several, and the merge of their chunks.

#include "chunkqueue.h"
#include "chunkreader.h"
#include "comparefiles.h"
#include "host.h"
#include "inputfile.h"
#include "pseudosizes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Worker 0 is the calling thread, which also merges. With K workers, chunk c is read by worker
// c mod K; the merger takes the chunks in order, its own and each helper's from that helper's
// queue, and applies Break, the progress, the difference limit and the rows to the host block
// by block.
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

    // How many workers read chunks, and the chunk size that goes with them: the cache budget
    // holds for all of them together.
    [[nodiscard]] std::int32_t ChooseWorkers();

    // One helper: its reader, the queue its chunks wait in, its thread.
    struct THelper {
        THelper(std::int64_t rowBytes, std::size_t depth, std::int64_t rowMemory,
                const std::atomic<bool>& stop)
            : Queue(rowBytes, depth, rowMemory, stop)
        {
        }
        std::unique_ptr<TChunkReader> Reader;
        TChunkQueue Queue;
        std::thread Thread;
        [[nodiscard]] bool Runs() const { return Reader != nullptr; }
    };

    // Helper h takes the chunks c with c mod K = h. Without memory or a thread for one, this
    // thread does its chunks.
    void StartHelpers(std::int32_t workers);

    // Runs on a helper's thread with its own copy of the ends. However it leaves, the merger is
    // told, so that it never waits for a chunk that will not come; memory that runs out here is
    // told to the merger, whose thread ends the run with the message.
    void HelperLoop(THelper& helper, std::int64_t first, const std::vector<std::int64_t>& ends);

    void HelperChunks(THelper& helper, std::int64_t first, std::vector<std::int64_t> ends);

    // Tells every helper to stop and waits for it.
    void StopHelpers();
    static void StopHelper(THelper& helper);

    std::vector<TInputFile>& Inputs;
    const std::vector<std::string>& Names;
    // Where each file's bytes end: its size, or less once it has shrunk during the run. Only
    // the merging thread touches it; each helper keeps its own.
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
    std::int32_t Workers = 1;
    // Helper h - 1 reads the chunks c with c mod Workers = h.
    std::vector<std::unique_ptr<THelper>> Helpers;
};
