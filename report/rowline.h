// SPDX-License-Identifier: MIT
#pragma once
// The one writer of a report's row line, for the window's save and quorvel-report's stream
// alike: the cells are those the report cuts from the row texts, made from the row's values.

#include "report.h"

#include <cstdint>
#include <string>

// A number cell: "0x" and at least ten upper-case hexadecimal digits, or at least twelve
// decimal digits; then one space. Writes it at out and returns its end.
char* PutNumberCell(char* out, std::uint64_t value, TLayout layout);

// Appends the row line of offset and fileCount values (a byte, or TRowBatch::EndOfFile), read
// from bytes, which need not be aligned: the offset cell, a cell per file ("0x41 ", "065  ",
// or "eof  "), then CR LF.
void AppendRowLine(std::string& out, std::uint64_t offset, const void* bytes,
                   std::int32_t fileCount, TLayout layout);
