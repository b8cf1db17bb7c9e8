// SPDX-License-Identifier: MIT
#pragma once
// quorvel-report's command line: its options read into a TCommand, the usage text, and a bad
// command line told in the program's own words instead of getopt's.

#include "exitstatus.h"
#include "listingoptions.h"
#include "masks.h"
#include "reportstream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The descriptor of standard output, the same on every system.
inline constexpr int StandardOutput = 1;

// What the command line asks for.
struct TCommand {
    TStreamLayout Layout;
    std::string Output;
    bool ToFile = false;
    bool Quiet = false;
    std::int64_t Skip = 0;
    // A start for each file (-i SKIP1:SKIP2...), and -i's text for a message about them.
    std::vector<std::int64_t> Starts;
    std::string StartsText;
    // The masks of --ignore and --ignore-from, as given; Masked when either was.
    std::vector<TMask> Masks;
    bool Masked = false;
    std::int64_t Bytes = -1;
    std::int64_t MaxDifferences = -1; // -1: not given
    std::int32_t Workers = 0;         // 0: as many as help
    std::string Map;                  // the picture's file, when asked for
    bool ToMap = false;
    TListingChoice Listing;
    std::vector<std::string> Names;
};

// Parses argv into command. Returns nothing to go on, or the outcome to end with: --help and
// --version written, or a bad command line told.
[[nodiscard]] std::optional<TOutcome> ParseCommandLine(int argc, char** argv, TCommand& command);

// A start for every file: those -i gave, and for the files past them the last one given.
[[nodiscard]] std::vector<std::int64_t> EveryStart(const TCommand& command);
