// SPDX-License-Identifier: MIT
#include "pseudosizes.h"

#include "chunkreader.h"
#include "rowtexts.h"

// Puts the real size of pseudo-files into their captions. TellFound takes it from the ends a run
// has found; TellAtEnd reads the files still untold to their end. SizeTold links the two, so a
// file told by one is skipped by the other. Inputs, Names and Host are held by reference and must
// outlive the object.
TPseudoSizes::TPseudoSizes(const std::vector<TInputFile>& inputs,
                           const std::vector<std::string>& names,
                           const std::vector<std::int64_t>& reported, THost& host)
    : Inputs(inputs), Names(names), Reported(reported), Host(host), SizeTold(inputs.size(), false)
{
}

void TPseudoSizes::TellFound(const std::vector<std::int64_t>& ends, std::int64_t rangeStart)
{
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const std::int64_t shift = k < Shifts.size() ? Shifts[k] : 0;
        // An end at rangeStart counts only where the file is read from its own offset 0: with
        // rangeStart 100 and shift -100, an end of 100 means an empty file.
        if (Inputs[k].SizeUnknown() && ends[k] != EndUnknown && !SizeTold[k] &&
            (ends[k] > rangeStart || rangeStart + shift == 0)) {
            SizeTold[k] = true;
            Host.SetCaption(static_cast<std::int32_t>(k) + 1,
                            Names[k] + " <" + DecimalForm(ends[k] + shift) + "b>");
        }
    }
}

void TPseudoSizes::TellAtEnd(const std::atomic<bool>& stop)
{
    std::vector<unsigned char> buffer;
    std::string reason;
    for (std::size_t k = 0; k < Inputs.size(); ++k) {
        if (!Inputs[k].IsPseudoFile() || SizeTold[k])
            continue;
        buffer.resize(64 * 1024);
        std::int64_t size = 0;
        for (;;) {
            if (stop.load())
                return;
            const std::int64_t got =
                Inputs[k].ReadAt(size, buffer.data(), buffer.size(), reason, &stop);
            if (got < 0) {
                size = -1;
                break;
            }
            size += got;
            // A short read marks the end; a file of exactly 65536 bytes takes a second read, which
            // returns 0.
            if (got < static_cast<std::int64_t>(buffer.size()))
                break;
        }
        if (size >= 0 && size != Reported[k]) {
            SizeTold[k] = true;
            Host.SetCaption(static_cast<std::int32_t>(k) + 1,
                            Names[k] + " <" + DecimalForm(size) + "b>");
        }
    }
}
