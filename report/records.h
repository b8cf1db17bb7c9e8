// SPDX-License-Identifier: MIT
#pragma once
// Output a program reads: JSON Lines (one JSON object a line) or CSV (RFC 4180), written
// record by record as the run finds them, so memory stays flat however many there are.
//
// JSON Lines: a first record names the files, each row, region or run of departures is a
// record, and a last record tells the count and how the run ended. CSV: a header line, then
// one line per row, region or run with the same fields. Offsets are 0-based decimal.

#include "majority.h"
#include "report.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TFormat { Text, JsonLines, Csv };
// What is listed: every differing offset, the regions of them, or the departures from the
// majority.
enum class TListingKind { Rows, Regions, Majority };

// A name as a JSON string, quotes included. Names are bytes: valid UTF-8 is written as it is,
// with quotes, backslashes and control characters (C0, DEL, C1, U+2028, U+2029) escaped; a byte
// that is not part of valid UTF-8 becomes \uDCxx, the low surrogate of 0xDC00 + the byte, as
// Python's "surrogateescape" reads it, so the name's bytes can be had back exactly.
[[nodiscard]] std::string JsonString(std::string_view bytes);

// A name as a CSV field: always in double quotes, a quote doubled; every other byte as it is.
[[nodiscard]] std::string CsvField(std::string_view bytes);

// How a run ended, for the last record.
struct TRecordEnd {
    std::int64_t Count = 0;
    const char* How = "finished"; // "finished", "stopped", "limit" or "failed"
    int Status = 0;               // the program's exit status
    // Majority only: the bytes at which each file departs, and those without a majority.
    const std::vector<std::int64_t>* Departing = nullptr;
    std::int64_t NoMajority = 0;
};

class TRecordWriter {
public:
    TRecordWriter(TFormat format, TListingKind kind, TReportSink sink)
        : Format(format), Kind(kind), Sink(std::move(sink))
    {
    }

    // The first record (JSON Lines) or the header line (CSV): the names as given, each
    // file's size, and each file's own offset at which the comparison starts.
    void Begin(const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes,
               const std::vector<std::int64_t>& starts);
    [[nodiscard]] bool Begun() const { return Started; }

    // One row: its offset, every file's byte or end, and, where the files start apart, each
    // file's own offset.
    void Row(const TRowBatch& batch, std::size_t row);
    void Region(std::uint64_t first, std::uint64_t last);
    void Run(const TDepartureRun& run);

    // The last record (JSON Lines; CSV has none), and everything still gathered.
    bool End(const TRecordEnd& end);

    // Hands what has gathered to the sink once there is enough of it; false once the sink
    // failed.
    bool Flush(bool all = false);
    [[nodiscard]] bool Failed() const { return SinkFailed; }

private:
    void Line();
    void Number(std::uint64_t value);

    const TFormat Format;
    const TListingKind Kind;
    const TReportSink Sink;
    std::int32_t FileCount = 0;
    // Each file's start less the first file's; empty where all files start alike, and rows
    // then need no offset of each file's own.
    std::vector<std::int64_t> Shifts;
    std::string Text;
    bool Started = false;
    bool SinkFailed = false;
};
