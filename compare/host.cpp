// SPDX-License-Identifier: MIT
#include "host.h"

#include "rowtexts.h"

// Writes the rows of a batch into a table as texts, column by column: the offsets into column 0,
// then each file's bytes or end-of-file marks.
void TRowBatch::AppendColumnTo(TCFiles& table, std::int32_t column) const
{
    char text[OffsetTextMax];
    const std::size_t files = static_cast<std::size_t>(Files);
    for (std::size_t r = 0; r < Offsets.size(); ++r) {
        if (column == 0) {
            table.AppendRow(0, std::string_view(text, FormatOffsetText(text, Offsets[r])));
            continue;
        }
        // Values lie row after row and file columns count from 1: with 3 files, row 4 of column 2
        // is at 4 * 3 + 1 = 13.
        const std::int16_t value = Bytes[r * files + static_cast<std::size_t>(column - 1)];
        if (value == EndOfFile)
            table.AppendRow(column, EofText);
        else
            table.AppendRow(column, std::string_view(text, FormatByteText(
                                                               text, static_cast<std::uint8_t>(value))));
    }
}

void TRowBatch::AppendTo(TCFiles& table) const
{
    for (std::int32_t c = 0; c <= Files; ++c)
        AppendColumnTo(table, c);
}
