// SPDX-License-Identifier: MIT
#include "chunkreader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// True when the length bytes at a and b are equal. Only equality is asked, so the whole
// stretch is folded into one test at the end; the C library's memcmp on Windows orders the
// bytes as it goes, which makes it slower there, under wine most of all (docs/performance.md).
bool SameBytes(const unsigned char* a, const unsigned char* b, std::size_t length)
{
#if defined(__SSE2__)
    constexpr std::size_t Step = 4 * sizeof(__m128i);
    const auto xorAt = [a, b](std::size_t at) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
    };
    __m128i differ = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + Step <= length; i += Step)
        differ = _mm_or_si128(differ, _mm_or_si128(_mm_or_si128(xorAt(i), xorAt(i + 16)),
                                                   _mm_or_si128(xorAt(i + 32), xorAt(i + 48))));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF)
        return false;
    return std::memcmp(a + i, b + i, length - i) == 0;
#else
    return std::memcmp(a, b, length) == 0;
#endif
}

// Where a and b first differ within length, or length when they agree throughout. Equal
// stretches are skipped at memory speed; only a stretch that differs is scanned word by word.
std::size_t FirstMismatch(const unsigned char* a, const unsigned char* b, std::size_t length)
{
    constexpr std::size_t Stretch = 4096;
    for (std::size_t pos = 0; pos < length; pos += Stretch) {
        const std::size_t end = std::min(length, pos + Stretch);
        if (SameBytes(a + pos, b + pos, end - pos))
            continue;
        std::size_t i = pos;
        for (; i + sizeof(std::uint64_t) <= end; i += sizeof(std::uint64_t)) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            if (x != y)
                break;
        }
        for (; i < end; ++i)
            if (a[i] != b[i])
                return i;
    }
    return length;
}

// start + length, but no further than end. Measured from end, so that a chunk or
// block near the largest offset, as in a range past a pseudo-file's content, cannot overflow.
std::int64_t EndWithin(std::int64_t start, std::int64_t length, std::int64_t end)
{
    return end - start < length ? end : start + length;
}

} // namespace

std::int64_t LastEnd(const std::vector<std::int64_t>& ends)
{
    std::int64_t last = 0;
    for (const std::int64_t end : ends)
        last = std::max(last, end);
    return last;
}

TChunkReader::TChunkReader(const std::vector<TInputFile>& inputs,
                           const std::vector<std::string>& names, const TChunkPlan& plan,
                           const std::atomic<bool>& stop)
    : Inputs(inputs), Names(names), Plan(plan), Stop(stop),
      Memory(static_cast<std::size_t>(plan.ChunkBytes()) * static_cast<std::size_t>(plan.FileCount))
{
    if (Memory.Get() == nullptr)
        return;
    for (std::int32_t k = 0; k < Plan.FileCount; ++k)
        Buffers.push_back(Memory.Get() + static_cast<std::size_t>(Plan.ChunkBytes()) *
                                             static_cast<std::size_t>(k));
}

void TChunkReader::Process(std::int64_t index, std::vector<std::int64_t>& ends, std::int64_t rowCap,
                           TChunk& out)
{
    out.Index = index;
    out.RowCount = 0;
    out.Failed = false;
    ChunkStart = (Plan.FirstBlock + index * Plan.ChunkBlocks) * BlockSize;
    const std::int64_t firstBlock = index * Plan.ChunkBlocks;
    const std::int64_t blocks = std::min(Plan.ChunkBlocks, Plan.Blocks - firstBlock);
    out.Blocks.assign(static_cast<std::size_t>(blocks), TRowBatch{Plan.FileCount, {}, {}});
    RowCap = rowCap;
    Out = &out;
    // The run's first chunk is read one block first: where that block answers (-s with an
    // early difference), the rest of the chunk is neither read nor given memory.
    const std::int64_t split = index == 0 ? std::min<std::int64_t>(1, blocks) : 0;
    if ((split == 0 || !ReadAndCompare(0, split, ends, out)) && !out.Failed)
        ReadAndCompare(split, blocks, ends, out);
    if (Plan.PrepareRows != nullptr && !out.Failed)
        for (TRowBatch& batch : out.Blocks)
            Plan.PrepareRows(batch);
}

bool TChunkReader::ReadAndCompare(std::int64_t firstBlock, std::int64_t lastBlock,
                                  std::vector<std::int64_t>& ends, TChunk& out)
{
    const std::int64_t partStart = EndWithin(ChunkStart, firstBlock * BlockSize, Plan.RangeEnd);
    const std::int64_t partEnd = EndWithin(ChunkStart, lastBlock * BlockSize, Plan.RangeEnd);
    // The block that holds the range's start is read from there: the bytes before it are
    // never looked at, and may not even be readable.
    const std::int64_t from = std::min(std::max(partStart, Plan.RangeStart), partEnd);
    const std::size_t skip = static_cast<std::size_t>(from - ChunkStart);
    // Below agreeEnd every file holds a byte, and all of them equal the first file's.
    std::int64_t agreeEnd = partEnd;
    for (std::int32_t k = 0; k < Plan.FileCount; ++k) {
        const std::int64_t want = std::clamp<std::int64_t>(ends[k] - from, 0, partEnd - from);
        if (want > 0) {
            const std::int64_t got =
                Inputs[k].ReadAt(from + Plan.Shift(static_cast<std::size_t>(k)), Buffers[k] + skip,
                                 static_cast<std::size_t>(want), Reason, &Stop);
            if (got < 0) {
                out.Failed = true;
                out.Error = {"Cannot read " + Names[k], "Error", TIcon::Error, Names[k], Reason};
                out.Ends = ends;
                return true;
            }
            if (got < want)
                ends[k] = from + got;
        }
        agreeEnd = std::min(agreeEnd, std::max(ends[k], from));
        if (k > 0 && agreeEnd > from)
            agreeEnd = from + static_cast<std::int64_t>(
                                  FirstMismatch(Buffers[0] + skip, Buffers[k] + skip,
                                                static_cast<std::size_t>(agreeEnd - from)));
    }
    out.Ends = ends;
    // No row past the last file's bytes: there every file has ended.
    const std::int64_t lastEnd = LastEnd(ends);

    const std::int64_t chunkBlock = out.Index * Plan.ChunkBlocks;
    for (std::int64_t j = firstBlock; j < lastBlock; ++j) {
        Batch = &out.Blocks[static_cast<std::size_t>(j)];
        const std::int64_t at = (Plan.FirstBlock + chunkBlock + j) * BlockSize;
        const std::int64_t lo = std::max(at, Plan.RangeStart);
        const std::int64_t hi = std::min(EndWithin(at, BlockSize, Plan.RangeEnd), lastEnd);
        const bool full = Plan.Masks.empty()
                              ? hi > agreeEnd && CompareBlock(std::max(lo, agreeEnd), hi, ends)
                              : CompareUnmasked(std::max(lo, agreeEnd), hi, ends);
        if (!Batch->Offsets.empty())
            LastBlockRows = Batch->Offsets.size();
        if (full)
            return true;
    }
    return false;
}

bool TChunkReader::CompareUnmasked(std::int64_t lo, std::int64_t hi,
                                   const std::vector<std::int64_t>& ends)
{
    // The first mask that ends past lo, then every gap between masks up to hi.
    auto mask = std::upper_bound(Plan.Masks.begin(), Plan.Masks.end(), lo,
                                 [](std::int64_t at, const TMask& m) { return at < m.End; });
    for (std::int64_t p = lo; p < hi; ++mask) {
        if (mask == Plan.Masks.end() || mask->Start >= hi)
            return CompareBlock(p, hi, ends);
        if (mask->Start > p && CompareBlock(p, mask->Start, ends))
            return true;
        p = std::max(p, mask->End);
    }
    return false;
}

bool TChunkReader::CompareBlock(std::int64_t lo, std::int64_t hi,
                                const std::vector<std::int64_t>& ends)
{
    std::int64_t common = ends[0];
    for (const std::int64_t end : ends)
        common = std::min(common, end);

    // Below the shortest end every file holds a byte: skip what agrees. The stretch looked
    // at grows while the files agree and starts small again after a difference, so that
    // many files with many differences do not compare the rest of the block over and over.
    const std::int64_t equalEnd = std::min(hi, common);
    for (std::int64_t p = lo; p < equalEnd;) {
        const std::size_t at = static_cast<std::size_t>(p - ChunkStart);
        const std::size_t stretch =
            static_cast<std::size_t>(std::min<std::int64_t>(Stretch, equalEnd - p));
        // The file that differed last is looked at first: where it differs again at once,
        // the other files are compared over nothing.
        std::size_t first =
            Plan.FileCount < 2
                ? stretch
                : FirstMismatch(Buffers[0] + at, Buffers[LastDiffering] + at, stretch);
        for (std::int32_t k = 1; k < Plan.FileCount && first > 0; ++k) {
            const std::size_t found = FirstMismatch(Buffers[0] + at, Buffers[k] + at, first);
            if (found < first) {
                first = found;
                LastDiffering = k;
            }
        }
        if (first == stretch) {
            p += static_cast<std::int64_t>(stretch);
            Stretch = std::min(Stretch * 2, MaxStretch);
            continue;
        }
        if (AddRow(p + static_cast<std::int64_t>(first), ends))
            return true;
        p += static_cast<std::int64_t>(first) + 1;
        Stretch = MinStretch;
    }
    // From there on some file has ended, so every offset is a difference.
    for (std::int64_t o = std::max(lo, common); o < hi; ++o)
        if (AddRow(o, ends))
            return true;
    return false;
}

bool TChunkReader::AddRow(std::int64_t offset, const std::vector<std::int64_t>& ends)
{
    // A block's rows are mostly as many as the last block's: room for them at once keeps
    // a batch of many files from growing to twice its size.
    if (Batch->Offsets.empty() && LastBlockRows > 1) {
        Batch->Reserve(LastBlockRows);
    }
    const std::size_t at = static_cast<std::size_t>(offset - ChunkStart);
    Batch->Offsets.push_back(static_cast<std::uint64_t>(offset));
    for (std::int32_t k = 0; k < Plan.FileCount; ++k)
        Batch->AddValue(offset >= ends[k] ? TRowBatch::EndOfFile
                                          : static_cast<std::int16_t>(Buffers[k][at]));
    return ++Out->RowCount >= RowCap;
}
