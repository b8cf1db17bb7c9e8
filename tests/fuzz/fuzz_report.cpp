// SPDX-License-Identifier: MIT
// Fuzzes the report writer with arbitrary tables: any captions, rows, counts and layouts. It
// must never read past a column or crash, and row lines never outnumber the complete rows.

#include "report.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Splits the input into pieces at 0xFF bytes; each piece is one caption or row text.
class TPieces {
public:
    TPieces(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}

    std::string Next()
    {
        std::string piece;
        while (At < Size && Data[At] != 0xFF)
            piece.push_back(static_cast<char>(Data[At++]));
        if (At < Size)
            ++At;
        return piece;
    }
    std::uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    [[nodiscard]] bool Done() const { return At >= Size; }

private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TPieces in(data, size);
    const int n = in.Byte() % 13;
    const TLayout layout = in.Byte() % 2 == 0 ? TLayout::Hex : TLayout::Dec;
    std::int32_t count = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.Byte()) << 24 |
                                                   static_cast<std::uint32_t>(in.Byte()) << 16 |
                                                   static_cast<std::uint32_t>(in.Byte()) << 8 |
                                                   in.Byte());
    TCFiles files(n);
    for (int c = 0; c <= n; ++c)
        files.SetCaption(c, in.Next());
    // Columns get uneven numbers of rows, as during a run.
    for (int c = 0; !in.Done(); c = (c + 1 + in.Byte() % 2) % (n + 1))
        files.AppendRow(c, in.Next());

    const auto write = [&](const TCFiles& table) {
        std::string out;
        WriteReport(table, count, layout, [&](std::string_view piece) {
            out.append(piece);
            return true;
        });
        return out;
    };
    const std::string out = write(files);
    const std::string title = ";Number of differences\r\n";
    if (out.compare(0, title.size(), title) != 0 || out.compare(out.size() - 2, 2, "\r\n") != 0)
        std::abort();

    // Rows past the count or past the rows that every column holds must not show: the same
    // table cut to its complete rows gives the same report.
    const std::int64_t rows = std::min<std::int64_t>(std::max(count, 0), files.CompleteRows());
    TCFiles cut(n);
    for (int c = 0; c <= n; ++c) {
        cut.SetCaption(c, files.Caption(c));
        for (std::int64_t r = 0; r < rows; ++r)
            cut.AppendRow(c, files.Row(c, r));
    }
    if (write(cut) != out)
        std::abort();
    return 0;
}
