// SPDX-License-Identifier: MIT
#pragma once
// Departures from the majority: at each offset the majority value is the one (a byte, or the
// end of the file) that more than half of the files hold; a file departs where it holds
// another. The rows of a run are read in offset order and gathered into maximal runs of
// offsets over which the same files depart (or there is no majority). Offsets that are no
// row hold one value in every file, so nothing departs there and they end the run under way.

#include "difftable.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// A run of departures: offsets First to Last, and which files depart there (bit k of word
// k / 64 for file k, counted from 0); none where there is no majority. Bits past the files'
// mean nothing.
struct TDepartureRun {
    std::uint64_t First = 0;
    std::uint64_t Last = 0;
    bool Majority = true;
    const std::uint64_t* Departing = nullptr; // Words() words
};

// The majority of the values of one offset (a byte, or TRowBatch::EndOfFile), or
// NoMajority.
inline constexpr std::int16_t NoMajority = -2;
[[nodiscard]] std::int16_t MajorityOf(const TRowBatch& batch, std::size_t row);

class TDepartures {
public:
    explicit TDepartures(std::int32_t files);

    // The words of a departing set.
    [[nodiscard]] std::size_t Words() const { return WordCount; }

    // Takes the rows of one batch in offset order; take(run) gets every run that ended, and
    // says false once it wants no more (then the rest of the batch is left). False then too.
    template <class TTake>
    bool Add(const TRowBatch& batch, TTake&& take)
    {
        const bool marked = batch.Marks.size() == batch.Rows() * WordCount;
        for (std::size_t r = 0; r < batch.Rows(); ++r) {
            const std::uint64_t* row = RowSet.data();
            if (marked)
                row = batch.Marks.data() + r * WordCount;
            else
                MarkRow(batch, r, RowSet.data());
            const std::uint64_t offset = batch.Offsets[r];
            if (Open && offset == Current.Last + 1 && SameSet(row)) {
                Current.Last = offset;
                continue;
            }
            if (Open && !Close(take))
                return false;
            Open = true;
            Current.First = Current.Last = offset;
            std::copy(row, row + WordCount, Set.begin());
            Current.Majority = ((Set[Undecided] >> UndecidedBit) & 1u) == 0;
        }
        return true;
    }

    // Works out every row's departing set into batch.Marks, where Add finds it: what
    // TCompareOptions::PrepareRows does on the workers.
    static void MarkRows(TRowBatch& batch);

    // Hands the run under way, if any, to take; what take answers.
    template <class TTake>
    bool Finish(TTake&& take)
    {
        return !Open || Close(take);
    }

    // The bytes at which file k departs, in the runs handed over so far.
    [[nodiscard]] const std::vector<std::int64_t>& DepartingBytes() const { return Counts; }
    // The bytes without a majority, in the runs handed over so far.
    [[nodiscard]] std::int64_t NoMajorityBytes() const { return UndecidedBytes; }

private:
    // The departing set of row r into words (WordsFor(N) of them): bit k for file k, and bit
    // N set where there is no majority.
    static void MarkRow(const TRowBatch& batch, std::size_t r, std::uint64_t* words);
    [[nodiscard]] static std::size_t WordsFor(std::int32_t files)
    {
        return static_cast<std::size_t>(files) / 64 + 1;
    }
    [[nodiscard]] bool SameSet(const std::uint64_t* row) const
    {
        return WordCount == 1 ? Set[0] == row[0] : std::equal(Set.begin(), Set.end(), row);
    }
    // Counts the run under way and hands it on.
    template <class TTake>
    bool Close(TTake& take)
    {
        Open = false;
        Current.Departing = Set.data();
        if (!take(static_cast<const TDepartureRun&>(Current)))
            return false;
        Count();
        return true;
    }
    void Count();

    const std::int32_t FileCount;
    const std::size_t WordCount;
    // Where the bit for "no majority" stands.
    const std::size_t Undecided;
    const unsigned UndecidedBit;
    std::vector<std::uint64_t> Set;    // the run under way's departing files
    std::vector<std::uint64_t> RowSet; // the row's
    bool Open = false;
    TDepartureRun Current;
    std::vector<std::int64_t> Counts;
    std::int64_t UndecidedBytes = 0;
};
