// SPDX-License-Identifier: MIT
#pragma once
// The sizes of kernel pseudo-files (/proc, /sys), which say nothing of their content until they
// have been read to their end: their captions tell the real size once it is known.

#include "host.h"
#include "inputfile.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class TPseudoSizes {
public:
    // reported: the sizes the files claimed at the start, which their captions tell so far.
    TPseudoSizes(const std::vector<TInputFile>& inputs, const std::vector<std::string>& names,
                 const std::vector<std::int64_t>& reported, THost& host);

    // A pseudo-file read to its end gets its real size in its caption once the run has found
    // its end among ends. An end found where the range starts (rangeStart) only says that the
    // file holds nothing from there: it may end sooner, so that is no size to tell.
    void TellFound(const std::vector<std::int64_t>& ends, std::int64_t rangeStart);

    // Where each file is read further on than the ends given to TellFound say (its start less
    // the first file's); empty when all start alike.
    void SetShifts(const std::vector<std::int64_t>& shifts) { Shifts = shifts; }

    // Where the run ended before a pseudo-file's end (a range, the limit), or the file holds
    // other than it claims (/sys claims a page), it is read on to its end for its size; stop
    // (Break) ends that early.
    void TellAtEnd(const std::atomic<bool>& stop);

private:
    const std::vector<TInputFile>& Inputs;
    const std::vector<std::string>& Names;
    const std::vector<std::int64_t> Reported;
    THost& Host;
    // The size of file k has been shown.
    std::vector<bool> SizeTold;
    std::vector<std::int64_t> Shifts;
};
