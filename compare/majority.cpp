// SPDX-License-Identifier: MIT
#include "majority.h"

#include <algorithm>

namespace {

// The value of file k in row r: a byte, or EndOfFile.
std::int16_t ValueAt(const TRowBatch& batch, const std::uint8_t* bytes, bool ended,
                     std::size_t index, std::size_t k)
{
    return ended ? batch.Value(index + k) : static_cast<std::int16_t>(bytes[k]);
}

// The majority of the n values from index on.
std::int16_t Majority(const TRowBatch& batch, const std::uint8_t* bytes, bool ended,
                      std::size_t index, std::size_t n)
{
    // One pass finds the only value that can hold more than half, a second counts it.
    std::int16_t candidate = 0;
    std::size_t votes = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::int16_t value = ValueAt(batch, bytes, ended, index, k);
        if (votes == 0) {
            candidate = value;
            votes = 1;
        } else {
            votes += value == candidate ? 1 : std::size_t(-1);
        }
    }
    std::size_t held = 0;
    for (std::size_t k = 0; k < n; ++k)
        held += ValueAt(batch, bytes, ended, index, k) == candidate ? 1 : 0;
    return 2 * held > n ? candidate : NoMajority;
}

// The one byte of n (n > 0) that can hold more than half of them, by a vote with no branch on
// the bytes: where some byte holds more than half, it is this one.
std::uint8_t Candidate(const std::uint8_t* bytes, std::size_t n)
{
    std::uint8_t candidate = bytes[0];
    std::size_t votes = 1;
    for (std::size_t k = 1; k < n; ++k) {
        const std::uint8_t b = bytes[k];
        const bool fresh = votes == 0;
        candidate = fresh ? b : candidate;
        votes = fresh ? 1 : b == candidate ? votes + 1 : votes - 1;
    }
    return candidate;
}

} // namespace

std::int16_t MajorityOf(const TRowBatch& batch, std::size_t row)
{
    const std::size_t n = static_cast<std::size_t>(std::max(batch.FileCount, 0));
    const std::size_t index = row * n;
    return Majority(batch, batch.ByteData(index), batch.AnyEnded(index, n), index, n);
}

TDepartures::TDepartures(std::int32_t files)
    : FileCount(std::max(files, 0)), WordCount(WordsFor(FileCount)),
      Undecided(static_cast<std::size_t>(FileCount) / 64),
      UndecidedBit(static_cast<unsigned>(FileCount % 64)), Set(WordCount), RowSet(WordCount),
      Counts(static_cast<std::size_t>(FileCount), 0)
{
}

void TDepartures::MarkRows(TRowBatch& batch)
{
    const std::size_t n = static_cast<std::size_t>(std::max(batch.FileCount, 0));
    const std::size_t words = WordsFor(batch.FileCount);
    batch.Marks.assign(batch.Rows() * words, 0);
    // Fewer than 64 files where none has ended: each row's set is one word, made in registers.
    if (n == 0 || n >= 64 || batch.AnyEnded(0, batch.Values())) {
        for (std::size_t r = 0; r < batch.Rows(); ++r)
            MarkRow(batch, r, batch.Marks.data() + r * words);
        return;
    }
    const std::uint8_t* bytes = batch.ByteData(0);
    for (std::size_t r = 0; r < batch.Rows(); ++r, bytes += n) {
        const std::uint8_t candidate = Candidate(bytes, n);
        std::uint64_t set = 0;
        std::size_t departing = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const bool differs = bytes[k] != candidate;
            set |= std::uint64_t{differs} << k;
            departing += differs ? 1 : 0;
        }
        batch.Marks[r] = 2 * (n - departing) > n ? set : std::uint64_t{1} << n;
    }
}

void TDepartures::MarkRow(const TRowBatch& batch, std::size_t r, std::uint64_t* words)
{
    const std::size_t n = static_cast<std::size_t>(std::max(batch.FileCount, 0));
    const std::size_t count = WordsFor(batch.FileCount);
    const std::size_t index = r * n;
    const std::uint8_t* bytes = batch.ByteData(index);
    const bool ended = batch.AnyEnded(index, n);
    std::fill(words, words + count, 0);
    bool majority = true;
    if (!ended) {
        // Most rows: every file holds a byte, read straight from the batch, and the loops
        // take no branch that depends on the bytes.
        const std::uint8_t candidate = Candidate(bytes, n);
        std::size_t departing = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t differs = bytes[k] != candidate ? 1 : 0;
            words[k / 64] |= differs << (k % 64);
            departing += differs;
        }
        majority = 2 * (n - departing) > n;
    } else {
        const std::int16_t value = Majority(batch, bytes, ended, index, n);
        majority = value != NoMajority;
        if (majority)
            for (std::size_t k = 0; k < n; ++k)
                if (ValueAt(batch, bytes, ended, index, k) != value)
                    words[k / 64] |= std::uint64_t{1} << (k % 64);
    }
    if (!majority) {
        std::fill(words, words + count, 0);
        words[n / 64] |= std::uint64_t{1} << (n % 64);
    }
}

void TDepartures::Count()
{
    const auto bytes = static_cast<std::int64_t>(Current.Last - Current.First + 1);
    if (!Current.Majority) {
        UndecidedBytes += bytes;
        return;
    }
    for (std::size_t k = 0; k < Counts.size(); ++k)
        if ((Set[k / 64] >> (k % 64)) & 1u)
            Counts[k] += bytes;
}
