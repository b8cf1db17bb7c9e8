#pragma once
// SPDX-License-Identifier: MIT
// The report written while a run goes on: every row, or every region of differing offsets, is
// turned into its line as it is found, so memory stays flat however many there are. The lines
// wait in a spool (memory, then a temporary file) because the count comes first in the report.

#include "host.h"
#include "report.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Lines kept in order until the report is written: in memory up to a megabyte, then in an
// anonymous temporary file in $TMPDIR (or /tmp).
class TSpool {
public:
    TSpool() = default;
    ~TSpool();
    TSpool(const TSpool&) = delete;
    TSpool& operator=(const TSpool&) = delete;

    // False, with Error() set, once the temporary file could not be made or written.
    bool Append(std::string_view lines);
    // Hands everything appended, in order, to sink; false when the sink or the spool failed.
    bool CopyTo(const TReportSink& sink);

    // The temporary file's folder and the reason it failed.
    [[nodiscard]] const std::string& ErrorFile() const { return FailedFile; }
    [[nodiscard]] const std::string& Error() const { return Reason; }

private:
    bool Spill();
    bool Fail(int error);

    std::string Buffer;
    std::FILE* File = nullptr;
    std::string FailedFile;
    std::string Reason;
};

// What the stream writes: the report's rows, or the regions where the files differ.
struct TStreamLayout {
    TLayout Layout = TLayout::Hex;
    bool Regions = false;
    // The count, file list and column header come first unless this is cleared.
    bool Header = true;
    // Regions only: at most this many (0 for no limit); the rows' limit is the run's.
    std::int64_t RegionLimit = 0;
};

class TReportStream {
public:
    explicit TReportStream(const TStreamLayout& layout) : Layout(layout) {}

    // Takes the rows of one block, in offset order. False once no more are wanted: the region
    // limit was passed or the spool failed.
    bool Add(const TRowBatch& batch);

    // Rows or regions taken so far (the region under way counted).
    [[nodiscard]] std::int64_t Count() const { return Written + (Open ? 1 : 0); }
    // True when a region past the limit was found and left out.
    [[nodiscard]] bool LimitReached() const { return PastLimit; }
    [[nodiscard]] bool Failed() const { return SpoolFailed; }
    [[nodiscard]] const TSpool& Spool() const { return Spooled; }

    // Writes the report (header with Files' captions, then the lines) into sink; false when the
    // sink or the spool failed.
    bool WriteTo(const TCFiles& Files, const TReportSink& sink);

private:
    void AppendRow(std::uint64_t offset, const std::int16_t* bytes, std::int32_t files);
    void CloseRegion();
    bool Flush();

    const TStreamLayout Layout;
    TSpool Spooled;
    std::string Pending;
    std::int64_t Written = 0;
    bool Open = false;
    std::uint64_t First = 0;
    std::uint64_t Last = 0;
    bool PastLimit = false;
    bool SpoolFailed = false;
};
