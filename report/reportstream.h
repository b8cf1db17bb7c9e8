#pragma once
// SPDX-License-Identifier: MIT
// The report written while a run goes on: every row, or every region of differing offsets, goes
// out as it is found, so memory stays flat however many there are. They wait in a spool
// (memory, then a temporary file) because the count comes first in the report.

#include "host.h"
#include "report.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Bytes kept in order until the report is written: in memory up to a megabyte, then in an
// anonymous temporary file in $TMPDIR (or /tmp).
class TSpool {
public:
    // Opens the temporary file: a stream for reading and writing, or null with folder (where it
    // was to be) and error (an errno value) set.
    using TOpener = std::function<std::FILE*(std::string& folder, int& error)>;

    TSpool();
    // A spool whose temporary file is made by the opener given.
    explicit TSpool(TOpener open);
    ~TSpool();
    TSpool(const TSpool&) = delete;
    TSpool& operator=(const TSpool&) = delete;

    // False, with Error() set, once the temporary file could not be made or written.
    bool Append(const void* data, std::size_t size);
    // Hands everything appended, in order, to take in pieces whose sizes are whole multiples of
    // unit; false when take or the spool failed, also when the temporary file gives back fewer
    // bytes than were written to it.
    bool ReadBack(std::size_t unit, const std::function<bool(const char*, std::size_t)>& take);
    // Reads everything back as records of unit bytes and has line append each one's text to
    // text, which goes to sink whenever it holds a piece (piece bytes); what is left in text
    // stays there. False as ReadBack is.
    template <class TLine>
    bool WriteLines(std::size_t unit, std::string& text, std::size_t piece, const TReportSink& sink,
                    const TLine& line)
    {
        return ReadBack(unit, [&](const char* records, std::size_t size) {
            for (std::size_t at = 0; at < size; at += unit) {
                line(text, records + at);
                if (text.size() >= piece) {
                    if (!sink(text))
                        return false;
                    text.clear();
                }
            }
            return true;
        });
    }

    // The temporary file's folder and the reason it failed.
    [[nodiscard]] const std::string& ErrorFile() const { return FailedFile; }
    [[nodiscard]] const std::string& Error() const { return Reason; }

private:
    bool Spill();
    bool Fail(int error);

    TOpener Open;
    std::string Buffer;
    std::FILE* File = nullptr;
    // The bytes written to the file, which reading it back must give again.
    std::uint64_t InFile = 0;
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
    // True when the count of regions reached the limit, as the rows' limit is reached with the
    // last row it allows, whether or not another region followed.
    [[nodiscard]] bool LimitReached() const
    {
        return PastLimit || (Layout.RegionLimit > 0 && Count() >= Layout.RegionLimit);
    }
    // True when the stream itself ended the run: a region past the limit was found and left
    // out.
    [[nodiscard]] bool StoppedTheRun() const { return PastLimit; }
    [[nodiscard]] bool Failed() const { return SpoolFailed; }
    [[nodiscard]] const TSpool& Spool() const { return Spooled; }

    // Writes the report (header with the table's captions, then the lines) into sink; false when
    // the sink or the spool failed. For a run that did not finish, unfinished says how it ended:
    // it stands on the count line, or on a last line when there is no header.
    // notes: what per-file starts and masks add to the header.
    bool WriteTo(const TCFiles& table, const TReportSink& sink, const std::string& unfinished = {},
                 const THeaderNotes& notes = {});

private:
    // Rows and regions wait as fixed-size records of values (a third of their text), and are
    // turned into lines as the report is written.
    void Record(const void* data, std::size_t size);
    void CloseRegion();
    bool Flush();
    [[nodiscard]] std::size_t RecordSize() const;
    void AppendLine(std::string& out, const char* record) const;

    const TStreamLayout Layout;
    TSpool Spooled;
    std::string Pending;
    std::vector<std::int16_t> RowValues; // one row's values on their way to the spool
    std::int32_t FileCount = 0;
    std::int64_t Written = 0;
    bool Open = false;
    std::uint64_t First = 0;
    std::uint64_t Last = 0;
    bool PastLimit = false;
    bool SpoolFailed = false;
};
