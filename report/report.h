// SPDX-License-Identifier: MIT
#pragma once
// The difference report: the table as plain text with CR LF line ends, in a hexadecimal or a
// decimal layout.

#include "difftable.h"
#include "savestop.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class TLayout { Hex, Dec };

// What became of a report: Ok, or the file and the reason it failed (Error says both).
struct TReportResult {
    bool Ok = true;
    std::string Error;
    std::string File;
    std::string Reason;
};

// Receives the report in pieces that each end on a line end; false when a write failed.
using TReportSink = std::function<bool(std::string_view)>;
// Writes a whole report into the sink it is given; false as soon as the sink fails.
using TReportProducer = std::function<bool(const TReportSink&)>;

// What a run with per-file starts or masks adds to the header: each file's start on its line
// of the file list, and after the list how many bytes the masks kept from being compared.
struct THeaderNotes {
    std::vector<std::int64_t> Starts; // one per file; empty for none
    bool Masked = false;              // masks were given
    std::int64_t MaskedBytes = 0;
};

// The column header line and all before it: title, count, file list, with CR LF line ends; of
// the report, or of the list of differing regions when regions is set.
// For a run that did not finish, unfinished says how it ended, and the count line says that
// first (UnfinishedText) instead of reading as a finished comparison.
[[nodiscard]] std::string ReportHeader(const TCFiles& Files, std::int64_t count, TLayout layout,
                                       bool regions = false, std::string_view unfinished = {},
                                       const THeaderNotes& notes = {});

// The title line, the count line and the file list, with CR LF line ends (the start of every
// listing's header); unfinished as for ReportHeader.
[[nodiscard]] std::string ReportFileList(const TCFiles& Files, std::string_view title,
                                         std::int64_t count, TLayout layout,
                                         std::string_view unfinished = {},
                                         const THeaderNotes& notes = {});

// A file name as the report's file list shows it: a character that could end the line or
// steer a terminal (C0, DEL, C1 such as NEL, U+2028, U+2029) becomes \u{HEX}, its code point,
// and so does a backslash that begins "\u{"; every other byte stays as it is.
[[nodiscard]] std::string ShownName(std::string_view name);

// "Not finished, " and how the run ended.
[[nodiscard]] std::string UnfinishedText(std::string_view how);
// How a run that ended in trouble (a read failed, memory ran out) ended, for UnfinishedText.
inline constexpr const char* FailedRunText = "the comparison failed";

// Writes the report of Files with diffCount differences. Row lines stop at diffCount and at the
// rows that every column holds; the count line gives the number of row lines written, so a
// report saved during a run never promises rows it lacks. For a run that did not finish,
// unfinished says how it ended (see ReportHeader). False as soon as the sink fails.
bool WriteReport(const TCFiles& Files, std::int32_t diffCount, TLayout layout,
                 const TReportSink& sink, std::string_view unfinished = {});

// Writes the report to an open descriptor; name says which file an error is about.
TReportResult WriteReportTo(int descriptor, const std::string& name, const TCFiles& Files,
                            std::int32_t diffCount, TLayout layout);

// Writes the report to a temporary file beside path and puts it in path's place once it is
// complete (see TSaveFile): on any failure path is left as it was. A FIFO that no program
// reads is waited for unless waitForReader is cleared; then it is refused at once.
TReportResult SaveReport(const std::string& path, const TCFiles& Files, std::int32_t diffCount,
                         TLayout layout, bool waitForReader = true);

// Lets produce write a report to an open descriptor; name says which file an error is about.
TReportResult WriteReportTo(int descriptor, const std::string& name,
                            const TReportProducer& produce);

// Lets produce write a report to a temporary file beside path, put in path's place once it is
// complete; on any failure path is left as it was. stop, when given, can give the save up from
// another thread (see TSaveFile::WatchStop); it then fails with GivenUpText as its reason.
TReportResult SaveReport(const std::string& path, const TReportProducer& produce,
                         bool waitForReader = true, const TSaveStop* stop = nullptr);

// Refuses a report target that is one of the files being compared (also through a symlink or
// a hard link); Ok when path is none of names.
TReportResult RefuseComparedFile(const std::string& path, const std::vector<std::string>& names);

// The same for an open descriptor (standard output) that is written under the name given.
TReportResult RefuseComparedFile(int descriptor, const std::string& name,
                                 const std::vector<std::string>& names);
