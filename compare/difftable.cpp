// SPDX-License-Identifier: MIT
#include "difftable.h"

#include <algorithm>

TCFiles::TCFiles(std::int32_t count)
    : FileCount(std::max<std::int32_t>(count, 0)),
      Columns(static_cast<std::size_t>(FileCount) + 1)
{
}

const std::string& TCFiles::Caption(std::int32_t column) const
{
    return Columns.at(static_cast<std::size_t>(column)).Caption;
}

void TCFiles::SetCaption(std::int32_t column, std::string text)
{
    Columns.at(static_cast<std::size_t>(column)).Caption = std::move(text);
}

void TCFiles::AppendRow(std::int32_t column, std::string_view text)
{
    TColumn& c = Columns.at(static_cast<std::size_t>(column));
    c.Text.append(text);
    c.Ends.push_back(c.Text.size());
}

std::string_view TCFiles::Row(std::int32_t column, std::int64_t row) const
{
    const TColumn& c = Columns.at(static_cast<std::size_t>(column));
    if (row < 0 || static_cast<std::uint64_t>(row) >= c.Ends.size())
        return {};
    const std::size_t end = c.Ends[static_cast<std::size_t>(row)];
    const std::size_t begin = row == 0 ? 0 : c.Ends[static_cast<std::size_t>(row) - 1];
    return std::string_view(c.Text).substr(begin, end - begin);
}

std::int64_t TCFiles::RowCount(std::int32_t column) const
{
    return static_cast<std::int64_t>(Columns.at(static_cast<std::size_t>(column)).Ends.size());
}

std::int64_t TCFiles::CompleteRows() const
{
    std::int64_t rows = RowCount(0);
    for (std::int32_t i = 1; i <= FileCount; ++i)
        rows = std::min(rows, RowCount(i));
    return rows;
}
