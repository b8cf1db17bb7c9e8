// SPDX-License-Identifier: MIT
#pragma once
// The listing of departures from the majority in the report's hexadecimal or decimal layout:
// every run of offsets over which the same files depart (FIRST, LAST, BYTES, the departing
// files), then a line per file with the bytes where it departs. Runs wait in a spool as
// records, since the count comes first.

#include "majority.h"
#include "reportstream.h"

#include <cstdint>
#include <string>
#include <vector>

class TMajorityStream {
public:
    // files: N; limit: at most this many runs (0 for no limit); header: the count, file list
    // and column header come first.
    TMajorityStream(std::int32_t files, TLayout layout, std::int64_t limit, bool header);

    // Takes the rows of one batch in offset order. False once no more are wanted: a run past
    // the limit was found, or the spool failed.
    bool Add(const TRowBatch& batch);

    // Runs taken so far, the one under way not counted until it ends.
    [[nodiscard]] std::int64_t Count() const { return Written; }
    [[nodiscard]] bool LimitReached() const { return PastLimit || (Limit > 0 && Written >= Limit); }
    [[nodiscard]] bool StoppedTheRun() const { return PastLimit; }
    [[nodiscard]] bool Failed() const { return SpoolFailed; }
    [[nodiscard]] const TSpool& Spool() const { return Spooled; }

    // Ends the run under way, so that Count() and the per-file counts are final.
    void Finish();

    // Writes the listing into sink (see TReportStream::WriteTo).
    bool WriteTo(const TCFiles& table, const TReportSink& sink, const std::string& unfinished = {},
                 const THeaderNotes& notes = {});

    // The line of one run (three number cells, then the departing files or "no majority").
    static void AppendRunLine(std::string& out, const TDepartureRun& run, std::int32_t files,
                              TLayout layout);

private:
    bool Take(const TDepartureRun& run);
    // Moves the records taken into the spool.
    void SpoolPending();

    const std::int32_t FileCount;
    const TLayout Layout;
    const std::int64_t Limit;
    const bool Header;
    TDepartures Tracker;
    TSpool Spooled;
    std::string Pending;
    std::int64_t Written = 0;
    bool PastLimit = false;
    bool SpoolFailed = false;
};
