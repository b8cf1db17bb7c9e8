// SPDX-License-Identifier: MIT
#pragma once
// The picture of where files differ, as a self-contained SVG: an axis of offsets over the range
// and one strip per file after the first, shaded stretch by stretch by the share of offsets at
// which that file differs from the first, with the stretches past its end hatched. No script,
// font or link outside the file.

#include "diffmap.h"
#include "report.h"

#include <string>
#include <vector>

// Writes the picture of a finished map into sink, in pieces; names: the files' names in order.
// Offsets are told in hexadecimal or decimal as layout says. False as soon as the sink fails.
bool WriteSvgMap(const TDiffMap& map, const std::vector<std::string>& names, TLayout layout,
                 const TReportSink& sink);

// The same picture as one string.
[[nodiscard]] std::string SvgMap(const TDiffMap& map, const std::vector<std::string>& names,
                                 TLayout layout);

// name made fit for XML text: markup characters escaped, control characters and bytes that
// are not UTF-8 shown as U+FFFD.
[[nodiscard]] std::string XmlText(const std::string& name);
