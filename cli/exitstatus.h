// SPDX-License-Identifier: MIT
#pragma once
// quorvel-report's exit status, decided here alone: as cmp's, 0 no difference, 1 differences,
// 2 trouble; and 130 after Ctrl+C, 141 when the reader of standard output went away.

#include <cstdint>

// How the program ended, as far as its exit status tells.
enum class TOutcome {
    Answered,    // --help or --version written
    Identical,   // the files hold the same bytes (with --consensus: every offset had a majority)
    Differences, // some offset differs (with --consensus: some offset had no majority)
    Trouble,     // a bad command line, a file or output that failed, memory that ran out
    Interrupted, // Ctrl+C stopped the run
    ReaderGone,  // the reader of standard output closed it before the end
};

// What a run that got as far as its report found.
struct TRunFacts {
    bool Interrupted = false;    // Ctrl+C, not a stop the listing asked for itself
    bool Trouble = false;        // a read failed or memory ran out
    bool MapFailed = false;      // the map was asked for and not saved
    bool ImageFailed = false;    // the majority's image was asked for and not written
    bool Consensus = false;      // the majority's image was asked for
    std::int64_t NoMajority = 0; // the image's offsets without a majority
    std::int64_t Listed = 0;     // rows, regions or runs listed
    bool Limit = false;          // the run or the listing stopped at its limit
};

// The outcome of such a run. Ctrl+C comes first, then trouble; with the majority's image the
// offsets without a majority decide, otherwise whether anything differed.
[[nodiscard]] TOutcome OutcomeOf(const TRunFacts& facts);

// The exit status of an outcome.
[[nodiscard]] int ExitStatus(TOutcome outcome);
