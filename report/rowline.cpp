// SPDX-License-Identifier: MIT
#include "rowline.h"

#include "rowtexts.h"

#include <cstring>

namespace {

const char Digits[] = "0123456789ABCDEF";

// The file cells of every byte: "0x41 " or "065  ".
struct TByteCells {
    // Exactly five characters with no terminating zero, so cells must be copied by length.
    char Hex[256][5];
    char Dec[256][5];
    TByteCells()
    {
        for (int v = 0; v < 256; ++v) {
            // For 65 the high and low four bits are 4 and 1, giving "0x41 "; the decimal digits 0,
            // 6 and 5 give "065  ".
            const char hex[5] = {'0', 'x', Digits[v >> 4], Digits[v & 15], ' '};
            const char dec[5] = {static_cast<char>('0' + v / 100),
                                 static_cast<char>('0' + v / 10 % 10),
                                 static_cast<char>('0' + v % 10), ' ', ' '};
            std::memcpy(Hex[v], hex, 5);
            std::memcpy(Dec[v], dec, 5);
        }
    }
};

const TByteCells& ByteCells()
{
    // Built on the first call and shared afterwards; the language makes that initialization happen
    // once even with several threads.
    static const TByteCells cells;
    return cells;
}

} // namespace

// 26 becomes "0x000000001A " or "000000000026 ". Larger values widen the cell, so callers must
// leave room for the longest.
char* PutNumberCell(char* out, std::uint64_t value, TLayout layout)
{
    if (layout == TLayout::Hex) {
        *out++ = '0';
        *out++ = 'x';
        out = PutDigits<16>(out, value, 10);
    } else {
        out = PutDigits<10>(out, value, 12);
    }
    *out++ = ' ';
    return out;
}

void AppendRowLine(std::string& out, std::uint64_t offset, const void* bytes,
                   std::int32_t fileCount, TLayout layout)
{
    const std::size_t start = out.size();
    // The offset cell has at most 22 characters.
    out.resize(start + 22 + 5 * static_cast<std::size_t>(fileCount) + 2);
    // Taken after the resize, which may move the string's storage.
    char* p = PutNumberCell(out.data() + start, offset, layout);
    const TByteCells& cells = ByteCells();
    const char* values = static_cast<const char*>(bytes);
    for (std::int32_t k = 0; k < fileCount; ++k) {
        std::int16_t value;
        std::memcpy(&value, values + k * sizeof value, sizeof value);
        // The end marker is tested first, since masking it with 0xFF would print it as an ordinary
        // byte.
        const char* cell = value == TRowBatch::EndOfFile ? "eof  "
                           : layout == TLayout::Hex      ? cells.Hex[value & 0xFF]
                                                         : cells.Dec[value & 0xFF];
        std::memcpy(p, cell, 5);
        p += 5;
    }
    *p++ = '\r';
    *p++ = '\n';
    // Cuts off what the offset cell left unused of its 22 characters.
    out.resize(static_cast<std::size_t>(p - out.data()));
}
