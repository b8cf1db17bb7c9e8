// SPDX-License-Identifier: MIT
#include "diffmap.h"

#include <algorithm>
#include <cstdint>
#include <limits>

TDiffMap::TDiffMap(std::int32_t fileCount, std::int64_t skip, std::int64_t bytes)
    : FileTotal(std::max<std::int32_t>(fileCount, 1)), Skip(std::max<std::int64_t>(skip, 0)),
      Bytes(bytes), Sizes(Index(FileTotal), 0),
      FirstEof(Index(FileTotal), std::numeric_limits<std::int64_t>::max()),
      Counts(Index(FileTotal - 1) * static_cast<std::size_t>(MostBuckets), 0)
{
}

void TDiffMap::SetSize(std::int32_t file, std::int64_t size)
{
    if (file >= 0 && file < FileTotal && size >= 0)
        Sizes[Index(file)] = size;
}

void TDiffMap::SetStarts(const std::vector<std::int64_t>& starts)
{
    Starts.clear();
    if (starts.empty())
        return;
    for (std::int32_t k = 0; k < FileTotal; ++k)
        Starts.push_back(std::max<std::int64_t>(0, starts[std::min(Index(k), starts.size() - 1)]));
    Skip = Starts[0];
}

std::int64_t TDiffMap::StartOf(std::int32_t file) const
{
    return Index(file) < Starts.size() ? Starts[Index(file)] : -1;
}

std::int64_t TDiffMap::ShiftedSize(std::int32_t file) const
{
    const std::int64_t size = Sizes[Index(file)];
    if (Starts.empty())
        return size;
    return std::max<std::int64_t>(0, size - (Starts[Index(file)] - Starts[0]));
}

void TDiffMap::Settle()
{
    // The same range as the run's: from the skip, clamped to the largest file, for Bytes.
    std::int64_t largest = 0;
    for (std::int32_t k = 0; k < FileTotal; ++k)
        largest = std::max(largest, ShiftedSize(k));
    const std::int64_t start = std::min(Skip, largest);
    const std::int64_t end = Bytes < 0 ? largest : start + std::min(Bytes, largest - start);
    if (!Settled) {
        Start = start;
        const std::int64_t extent = end - start;
        BucketWidth =
            std::max<std::int64_t>(1, extent / MostBuckets + (extent % MostBuckets != 0 ? 1 : 0));
        Settled = true;
    }
    // A pseudo-file found longer than it claimed, or rows past the sizes measured, widen it.
    End = std::max({End, end, LastOffset + 1, Start});
}

bool TDiffMap::Beyond(std::int64_t offset) const
{
    // offset - Start >= BucketWidth * MostBuckets, without a product that could pass what
    // 64 bits hold near the largest offset.
    return (offset - Start) / MostBuckets >= BucketWidth;
}

void TDiffMap::Widen(std::int64_t offset)
{
    const std::size_t strips = Index(FileTotal - 1);
    const std::size_t most = static_cast<std::size_t>(MostBuckets);
    while (Beyond(offset)) {
        // Stretch i takes stretches 2i and 2i+1; those are never written before they are read.
        for (std::size_t i = 0; i < most; ++i)
            for (std::size_t s = 0; s < strips; ++s)
                Counts[i * strips + s] =
                    2 * i + 1 < most ? Counts[2 * i * strips + s] + Counts[(2 * i + 1) * strips + s]
                                     : 0;
        BucketWidth *= 2;
    }
}

void TDiffMap::Add(const TRowBatch& batch)
{
    if (batch.FileCount != FileTotal)
        return;
    if (!Settled)
        Settle();
    const std::size_t n = Index(FileTotal);
    const std::size_t strips = n - 1;
    // A stretch's rows are counted in 16-bit counters first, which the compiler can add to many
    // at once, and put into the stretch's own counters where the stretch ends.
    Pending.resize(strips);
    std::uint16_t* pending = Pending.data();
    std::size_t pendingRows = 0;
    std::size_t bucket = 0;
    const auto flush = [&] {
        std::int64_t* counters = Counts.data() + bucket * strips;
        for (std::size_t k = 0; k < strips; ++k) {
            counters[k] += pending[k];
            pending[k] = 0;
        }
        pendingRows = 0;
    };
    std::int64_t bucketEnd = 0; // rows come in order: the division only where a stretch ends
    for (std::size_t r = 0; r < batch.Rows(); ++r) {
        const std::int64_t offset = static_cast<std::int64_t>(batch.Offsets[r]);
        if (offset < Start)
            continue;
        ++DifferenceCount;
        if (offset != LastOffset + 1 || RegionCount == 0)
            ++RegionCount;
        LastOffset = offset;
        if (offset >= bucketEnd || pendingRows == UINT16_MAX) {
            flush();
            if (offset >= bucketEnd) {
                if (Beyond(offset))
                    Widen(offset);
                const std::int64_t at = (offset - Start) / BucketWidth;
                bucket = static_cast<std::size_t>(at);
                // The last stretch may reach past the largest offset there can be.
                const std::int64_t room = std::numeric_limits<std::int64_t>::max() - Start;
                bucketEnd = at + 1 > room / BucketWidth ? std::numeric_limits<std::int64_t>::max()
                                                        : Start + (at + 1) * BucketWidth;
            }
        }
        const std::size_t at = r * n;
        // A branch-free loop over the bytes; files that have ended are rare and looked at apart.
        if (!batch.AnyEnded(at, n)) {
            const std::uint8_t* bytes = batch.ByteData(at);
            const std::uint8_t first = bytes[0];
            for (std::size_t k = 1; k < n; ++k)
                pending[k - 1] = static_cast<std::uint16_t>(pending[k - 1] + (bytes[k] != first));
        } else {
            const std::int16_t first = batch.Value(at);
            for (std::size_t k = 1; k < n; ++k)
                pending[k - 1] =
                    static_cast<std::uint16_t>(pending[k - 1] + (batch.Value(at + k) != first));
            for (std::size_t k = 0; k < n; ++k)
                if (batch.Value(at + k) == TRowBatch::EndOfFile && offset < FirstEof[k])
                    FirstEof[k] = offset;
        }
        ++pendingRows;
    }
    flush();
}

void TDiffMap::Finish()
{
    Settle();
    if (End > Start)
        Widen(End - 1);
}

std::int64_t TDiffMap::EndOf(std::int32_t file) const
{
    return std::min(ShiftedSize(file), FirstEof[Index(file)]);
}

std::int64_t TDiffMap::BucketCount() const
{
    const std::int64_t extent = End - Start;
    return extent / BucketWidth + (extent % BucketWidth != 0 ? 1 : 0);
}

std::int64_t TDiffMap::Count(std::int32_t file, std::int64_t bucket) const
{
    if (file < 1 || file >= FileTotal || bucket < 0 || bucket >= MostBuckets)
        return 0;
    return Counts[static_cast<std::size_t>(bucket) * Index(FileTotal - 1) + Index(file - 1)];
}

std::int64_t SizeInCaption(const std::string& caption)
{
    const std::size_t open = caption.rfind(" <");
    if (open == std::string::npos || caption.size() < open + 5 ||
        caption.compare(caption.size() - 2, 2, "b>") != 0)
        return -1;
    std::int64_t size = 0;
    for (std::size_t i = open + 2; i + 2 < caption.size(); ++i) {
        const char c = caption[i];
        if (c < '0' || c > '9' ||
            size > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10)
            return -1;
        size = size * 10 + (c - '0');
    }
    return size;
}
