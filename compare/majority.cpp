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

} // namespace

std::int16_t MajorityOf(const TRowBatch& batch, std::size_t row)
{
    const std::size_t n = static_cast<std::size_t>(std::max(batch.FileCount, 0));
    const std::size_t index = row * n;
    return Majority(batch, batch.ByteData(index), batch.AnyEnded(index, n), index, n);
}

TDepartures::TDepartures(std::int32_t files)
    : FileCount(std::max(files, 0)), WordCount((static_cast<std::size_t>(FileCount) + 63) / 64),
      Set(WordCount), RowSet(WordCount), Counts(static_cast<std::size_t>(FileCount), 0)
{
}

void TDepartures::Departing(const TRowBatch& batch, std::size_t r)
{
    const std::size_t n = static_cast<std::size_t>(FileCount);
    const std::size_t index = r * n;
    const std::uint8_t* bytes = batch.ByteData(index);
    const bool ended = batch.AnyEnded(index, n);
    const std::int16_t majority = Majority(batch, bytes, ended, index, n);
    std::fill(RowSet.begin(), RowSet.end(), 0);
    RowMajority = majority != NoMajority;
    if (!RowMajority)
        return;
    for (std::size_t k = 0; k < n; ++k)
        if (ValueAt(batch, bytes, ended, index, k) != majority)
            RowSet[k / 64] |= std::uint64_t{1} << (k % 64);
}

bool TDepartures::SameSet() const
{
    return std::equal(Set.begin(), Set.end(), RowSet.begin());
}

void TDepartures::Count()
{
    const auto bytes = static_cast<std::int64_t>(Current.Last - Current.First + 1);
    if (!Current.Majority) {
        Undecided += bytes;
        return;
    }
    for (std::size_t k = 0; k < Counts.size(); ++k)
        if ((Set[k / 64] >> (k % 64)) & 1u)
            Counts[k] += bytes;
}
