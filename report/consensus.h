// SPDX-License-Identifier: MIT
#pragma once
// The majority's image: offset by offset the byte that more than half of the files hold, up to
// where the majority has ended (where more than half of the files have ended). Where no value
// has more than half, the first file's byte is taken (or, where it has ended, the next file's
// that still holds one) and the offset is counted. Offsets that are no row hold the same byte
// in every file, which is read from the first file; rows bring the rest. The image is saved as
// reports are (TSaveFile): complete or not at all.

#include "difftable.h"
#include "inputfile.h"
#include "savefile.h"

#include <cstdint>
#include <string>
#include <vector>

class TConsensusImage {
public:
    // first: the first file's name, read for the offsets where all files agree.
    TConsensusImage(std::string path, std::string first);

    // Opens the target; false with Error() set. The first file is opened when it is needed.
    bool Open();
    // The sizes measured at the start and the range compared (a negative length: to the end);
    // sets where the image ends.
    void SetRange(const std::vector<std::int64_t>& sizes, std::int64_t start, std::int64_t length);
    [[nodiscard]] bool HasRange() const { return Ranged; }
    // Takes the rows of one batch in offset order; false once the image cannot be written.
    bool Add(const TRowBatch& batch);
    // Writes the rest and puts the image in its place; false with Error() set, the target then
    // as it was.
    bool Commit();
    // Drops the image; the target stays as it was.
    void Cancel();

    // The offsets without a majority.
    [[nodiscard]] std::int64_t NoMajority() const { return Undecided; }
    // The file the last failure concerns and why.
    [[nodiscard]] const std::string& ErrorFile() const { return FailedFile; }
    [[nodiscard]] const std::string& Error() const { return Reason; }

private:
    // Copies the first file's bytes up to offset end into the image.
    bool CopyTo(std::uint64_t end);
    bool Put(const std::uint8_t* data, std::size_t size);
    bool Fail(const std::string& file, const std::string& reason);

    const std::string Path;
    const std::string First;
    TSaveFile Target;
    TInputFile Source;
    std::uint64_t At = 0;  // the next offset to write
    std::uint64_t End = 0; // where the image ends
    bool Ranged = false;
    bool Broken = false;
    std::int64_t Undecided = 0;
    std::string Buffer;
    std::string FailedFile;
    std::string Reason;
};
