// SPDX-License-Identifier: MIT
#pragma once
// The options that choose what quorvel-report lists and how: --majority, --consensus=FILE and
// --format=text|jsonl|csv. Kept apart from the rest of the command line.

#include "records.h"

#include <cstddef>
#include <string>

struct TListingChoice {
    bool Majority = false;
    TFormat Format = TFormat::Text;
    std::string Consensus; // the image's file, when asked for
    bool ToConsensus = false;
};

enum : int { OptMajority = 320, OptConsensus, OptFormat };

// Takes option c with its argument; false when c is none of these. A bad value sets problem
// (the value and why) and what.
bool TakeListingOption(int c, const char* argument, TListingChoice& choice, std::string& what,
                       std::string& problem);

// Checks the choice against the rest of the command line once it is read; false with what and
// problem set when they do not go together.
bool CheckListingChoice(const TListingChoice& choice, bool regions, bool header, std::size_t files,
                        std::string& what, std::string& problem);
