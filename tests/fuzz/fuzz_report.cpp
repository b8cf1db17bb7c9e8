// SPDX-License-Identifier: MIT
// Fuzzes the report writer with arbitrary tables: any captions, rows of any offsets and bytes,
// counts and layouts. Every row line must be the row's texts, as the window shows them, cut
// apart by a plain reading of the layout; row lines never outnumber the count or the rows.

#include "report.h"
#include "rowtexts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Splits the input into pieces at 0xFF bytes; each piece is one caption.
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

// One row line from the row's texts: hexadecimal cells are the texts up to their first space
// (the offset's with it), decimal cells what follows the spaces.
std::string ReferenceLine(const TCFiles& files, std::int64_t row, TLayout layout)
{
    const std::string offset = files.Row(0, row);
    const std::size_t space = offset.find(' ');
    std::string line =
        layout == TLayout::Hex ? offset.substr(0, space + 1) : offset.substr(space + 5) + " ";
    for (int c = 1; c <= files.Count(); ++c) {
        const std::string text = files.Row(c, row);
        if (text == "(eof)")
            line += "eof  ";
        else
            line += layout == TLayout::Hex ? text.substr(0, 4) + " " : text.substr(8) + "  ";
    }
    return line + "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TPieces in(data, size);
    const int n = in.Byte() % 13;
    const TLayout layout = in.Byte() % 2 == 0 ? TLayout::Hex : TLayout::Dec;
    std::int32_t count = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(in.Byte()) << 24 | static_cast<std::uint32_t>(in.Byte()) << 16 |
        static_cast<std::uint32_t>(in.Byte()) << 8 | in.Byte());
    TCFiles files(n);
    for (int c = 0; c <= n; ++c)
        files.SetCaption(c, in.Next());
    // Rows from the rest: an offset of up to 63 bits, then each file's byte or its end.
    std::vector<std::int16_t> bytes(static_cast<std::size_t>(n));
    while (!in.Done()) {
        const int width = in.Byte() % 8 + 1;
        std::uint64_t offset = 0;
        for (int i = 0; i < width; ++i)
            offset = offset << 8 | in.Byte();
        offset &= ~(1ull << 63);
        for (std::int16_t& b : bytes) {
            const std::uint8_t v = in.Byte();
            b = v == 0xFE && in.Byte() % 2 == 0 ? TRowBatch::EndOfFile : v;
        }
        files.AppendRow(offset, bytes.data());
    }

    std::string out;
    WriteReport(files, count, layout, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    const std::string title = ";Number of differences\r\n";
    if (out.compare(0, title.size(), title) != 0 || out.compare(out.size() - 2, 2, "\r\n") != 0)
        std::abort();

    // The header ends with the column line; after it come exactly the rows below the count.
    std::string header = "\r\n;" + files.Caption(0) + "      ";
    for (int c = 1; c <= n; ++c)
        header += "F" + std::to_string(c) + "   ";
    header += "\r\n";
    std::string want;
    const std::int64_t rows = std::min<std::int64_t>(std::max(count, 0), files.CompleteRows());
    for (std::int64_t r = 0; r < rows; ++r)
        want += ReferenceLine(files, r, layout);
    if (out.size() < header.size() + want.size() ||
        out.compare(out.size() - want.size() - header.size(), header.size(), header) != 0 ||
        out.compare(out.size() - want.size(), want.size(), want) != 0)
        std::abort();
    return 0;
}
