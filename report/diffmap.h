// SPDX-License-Identifier: MIT
#pragma once
// The counts behind the picture of where files differ: the range cut into about a thousand
// stretches of equal width, and for every file after the first how many offsets of each stretch
// differ from the first file. Memory is one counter per stretch and file, whatever the files'
// size or the number of differences.

#include "difftable.h"
#include "masks.h"

#include <cstdint>
#include <string>
#include <vector>

class TDiffMap {
public:
    // The range is cut into at most this many stretches.
    static constexpr std::int64_t MostBuckets = 1000;

    // Counts the differences of fileCount files over the range the run compares: from offset
    // skip on, at most that many bytes (negative: to the end of the largest file).
    TDiffMap(std::int32_t fileCount, std::int64_t skip, std::int64_t bytes);

    // The size of a file (0 for the first) as the run measured or found it.
    void SetSize(std::int32_t file, std::int64_t size);
    // Where each file is compared from, as the run was told (TCompareOptions::Starts): a file
    // then ends among the first file's offsets where its own size less its start says.
    void SetStarts(const std::vector<std::int64_t>& starts);
    // The offsets that the run did not compare; they are drawn apart.
    void SetMasks(const std::vector<TMask>& masks) { MaskList = MergeMasks(masks); }
    // Counts the rows of one batch, given in offset order.
    void Add(const TRowBatch& batch);
    // Settles the range and the stretches once the run is over; the queries below hold after it.
    void Finish();

    [[nodiscard]] std::int32_t FileCount() const { return FileTotal; }
    [[nodiscard]] std::int64_t Size(std::int32_t file) const { return Sizes[Index(file)]; }
    // The file's own offset where its comparison starts, or -1 when no start of its own was set.
    [[nodiscard]] std::int64_t StartOf(std::int32_t file) const;
    // The masks, merged, and how many offsets of the range they hold.
    [[nodiscard]] const std::vector<TMask>& Masks() const { return MaskList; }
    [[nodiscard]] std::int64_t MaskedBytes() const { return MaskedWithin(MaskList, Start, End); }
    // Where file's bytes end as the run saw them (at most its size).
    [[nodiscard]] std::int64_t EndOf(std::int32_t file) const;
    // The offsets drawn: RangeStart() up to, not including, RangeEnd().
    [[nodiscard]] std::int64_t RangeStart() const { return Start; }
    [[nodiscard]] std::int64_t RangeEnd() const { return End; }
    // The stretches: each Width() offsets wide (the last one may be cut by the range's end).
    [[nodiscard]] std::int64_t Width() const { return BucketWidth; }
    [[nodiscard]] std::int64_t BucketCount() const;
    // How many offsets of a stretch hold other bytes in a file (1..FileCount()-1) than in the
    // first.
    [[nodiscard]] std::int64_t Count(std::int32_t file, std::int64_t bucket) const;
    // Offsets at which the files do not all agree, and the regions they make.
    [[nodiscard]] std::int64_t Differences() const { return DifferenceCount; }
    [[nodiscard]] std::int64_t Regions() const { return RegionCount; }

private:
    [[nodiscard]] static std::size_t Index(std::int32_t file)
    {
        return static_cast<std::size_t>(file);
    }
    // Sets the range and the width from the sizes known so far.
    void Settle();
    // True when offset lies past the last stretch.
    [[nodiscard]] bool Beyond(std::int64_t offset) const;
    // Doubles the width, merging pairs of stretches, until offset falls inside them.
    void Widen(std::int64_t offset);

    std::int32_t FileTotal;
    std::int64_t Skip;
    std::int64_t Bytes;
    std::vector<std::int64_t> Sizes;
    std::vector<std::int64_t> Starts; // empty when no file has a start of its own
    std::vector<TMask> MaskList;
    // Where file's bytes end among the first file's offsets, by its size.
    [[nodiscard]] std::int64_t ShiftedSize(std::int32_t file) const;
    std::vector<std::int64_t> FirstEof; // the first row at which each file had ended
    bool Settled = false;
    std::int64_t Start = 0;
    std::int64_t End = 0;
    std::int64_t BucketWidth = 1;
    // For every stretch, one counter per file after the first: a row's counters lie together.
    std::vector<std::int64_t> Counts;
    std::vector<std::uint16_t> Pending; // the rows of the stretch under way, per file
    std::int64_t DifferenceCount = 0;
    std::int64_t RegionCount = 0;
    std::int64_t LastOffset = -1;
};

// The size the run put in a file's caption ("NAME <SIZEb>"), or -1 when it holds none.
[[nodiscard]] std::int64_t SizeInCaption(const std::string& caption);
