// SPDX-License-Identifier: MIT
#pragma once
// Departures from the majority: at each offset the majority value is the one (a byte, or the
// end of the file) that more than half of the files hold; a file departs where it holds
// another. The rows of a run are read in offset order and gathered into maximal runs of
// offsets over which the same files depart (or there is no majority). Offsets that are no
// row hold one value in every file, so nothing departs there and they end the run under way.

#include "difftable.h"

#include <cstdint>
#include <vector>

// A run of departures: offsets First to Last, and which files depart there (bit k of word
// k / 64 for file k, counted from 0); none where there is no majority.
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
        for (std::size_t r = 0; r < batch.Rows(); ++r) {
            Departing(batch, r);
            const std::uint64_t offset = batch.Offsets[r];
            if (Open && offset == Current.Last + 1 && Current.Majority == RowMajority &&
                SameSet()) {
                Current.Last = offset;
                continue;
            }
            if (Open && !Close(take))
                return false;
            Open = true;
            Current.First = Current.Last = offset;
            Current.Majority = RowMajority;
            Set.swap(RowSet);
        }
        return true;
    }

    // Hands the run under way, if any, to take; what take answers.
    template <class TTake>
    bool Finish(TTake&& take)
    {
        return !Open || Close(take);
    }

    // The bytes at which file k departs, in the runs handed over so far.
    [[nodiscard]] const std::vector<std::int64_t>& DepartingBytes() const { return Counts; }
    // The bytes without a majority, in the runs handed over so far.
    [[nodiscard]] std::int64_t NoMajorityBytes() const { return Undecided; }

private:
    // Finds the majority of row r and sets RowSet and RowMajority.
    void Departing(const TRowBatch& batch, std::size_t r);
    [[nodiscard]] bool SameSet() const;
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
    std::vector<std::uint64_t> Set;    // the run under way's departing files
    std::vector<std::uint64_t> RowSet; // the row's
    bool RowMajority = true;
    bool Open = false;
    TDepartureRun Current;
    std::vector<std::int64_t> Counts;
    std::int64_t Undecided = 0;
};
