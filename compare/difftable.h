// SPDX-License-Identifier: MIT
#pragma once
// The difference table: an offset column and one column per file, each a caption and an
// append-only list of row texts. It is plain data; the window shows it through views.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TCFiles {
public:
    // Builds a table of count file columns plus the offset column, all empty.
    explicit TCFiles(std::int32_t count);

    // N, the number of file columns.
    [[nodiscard]] std::int32_t Count() const { return FileCount; }

    // The caption of column 0..N, exactly as set.
    [[nodiscard]] const std::string& Caption(std::int32_t column) const;
    void SetCaption(std::int32_t column, std::string text);

    // Adds one text after the last row of a column.
    void AppendRow(std::int32_t column, std::string_view text);

    // Row row of a column, counted from 0; an empty view for a row the column does not hold.
    [[nodiscard]] std::string_view Row(std::int32_t column, std::int64_t row) const;

    // How many rows a column holds.
    [[nodiscard]] std::int64_t RowCount(std::int32_t column) const;

    // The rows that every column holds (rows are complete up to here).
    [[nodiscard]] std::int64_t CompleteRows() const;

private:
    // Texts of a column packed end to end: a row costs its characters and one index.
    struct TColumn {
        std::string Caption;
        std::string Text;
        std::vector<std::size_t> Ends;
    };

    std::int32_t FileCount;
    std::vector<TColumn> Columns;
};
