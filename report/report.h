// SPDX-License-Identifier: MIT
#pragma once
// The difference report: the table as plain text with CR LF line ends, in a hexadecimal or a
// decimal layout.

#include "difftable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum class TLayout { Hex, Dec };

// What became of a report: Ok, or the file and the reason it failed.
struct TReportResult {
    bool Ok = true;
    std::string Error;
};

// Receives the report in pieces that each end on a line end; false when a write failed.
using TReportSink = std::function<bool(std::string_view)>;

// Writes the report of Files with diffCount differences. Row lines stop at diffCount and at the
// rows that every column holds. False as soon as the sink fails.
bool WriteReport(const TCFiles& Files, std::int32_t diffCount, TLayout layout,
                 const TReportSink& sink);

// Writes the report to an open descriptor; name says which file an error is about.
TReportResult WriteReportTo(int descriptor, const std::string& name, const TCFiles& Files,
                            std::int32_t diffCount, TLayout layout);

// Creates or empties the file at path and writes the report into it.
TReportResult SaveReport(const std::string& path, const TCFiles& Files, std::int32_t diffCount,
                         TLayout layout);
