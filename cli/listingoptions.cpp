// SPDX-License-Identifier: MIT
#include "listingoptions.h"

#include <cstring>

// Collects the options that choose what is listed and how into a TListingChoice, then judges that
// choice against the rest of the command line. TakeListingOption handles one option a call, and
// its result tells only whether the option belonged here: a bad format returns true as well, so
// the caller has to look at problem. CheckListingChoice comes afterwards, as its rules need the
// number of files and the region and header settings.
bool TakeListingOption(int c, const char* argument, TListingChoice& choice, std::string& what,
                       std::string& problem)
{
    switch (c) {
    case OptMajority:
        choice.Majority = true;
        return true;
    case OptConsensus:
        choice.Consensus = argument;
        // A flag of its own, so that an empty name still counts as asked for and
        // CheckListingChoice can refuse it.
        choice.ToConsensus = true;
        return true;
    case OptFormat:
        if (std::strcmp(argument, "text") == 0) {
            choice.Format = TFormat::Text;
        } else if (std::strcmp(argument, "jsonl") == 0) {
            choice.Format = TFormat::JsonLines;
        } else if (std::strcmp(argument, "csv") == 0) {
            choice.Format = TFormat::Csv;
        } else {
            what = argument;
            problem = "invalid format (text, jsonl or csv)";
        }
        return true;
    default:
        return false;
    }
}

bool CheckListingChoice(const TListingChoice& choice, bool regions, bool header, std::size_t files,
                        std::string& what, std::string& problem)
{
    // Of two files neither value can hold more than half where they differ.
    if ((choice.Majority || choice.ToConsensus) && files < 3) {
        what = choice.Majority ? "--majority" : "--consensus";
        problem = "a majority needs three or more files";
        return false;
    }
    if (choice.Majority && regions) {
        what = "--majority";
        problem = "it cannot be combined with --regions";
        return false;
    }
    if (choice.ToConsensus && choice.Consensus.empty()) {
        what = "the consensus file name is empty";
        return false;
    }
    if (choice.Format != TFormat::Text && !header) {
        what = "--no-header";
        problem = "the text layouts only have a header to leave out";
        return false;
    }
    return true;
}
