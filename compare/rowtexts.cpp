// SPDX-License-Identifier: MIT
#include "rowtexts.h"

// Turns numbers, offsets and bytes into fixed-width text. The Format functions write into the
// caller's buffer without a terminating null and return the length, which OffsetText and ByteText
// need to build their strings from stack buffers. Offsets and hexadecimal numbers get their digits
// from PutDigits by way of FormatNumber.
std::string ZeroPad(std::string text, int width)
{
    // The sign is tested first because a negative width would become huge in the cast.
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

std::string DecimalForm(std::int64_t value)
{
    return std::to_string(value);
}

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// Writes value in base (10 or 16), at least as many digits long as asked; returns the length.
std::size_t FormatNumber(char* out, std::uint64_t value, unsigned base, std::size_t digits)
{
    const char* end =
        base == 16 ? PutDigits<16>(out, value, digits) : PutDigits<10>(out, value, digits);
    return static_cast<std::size_t>(end - out);
}

} // namespace

std::string HexForm(std::uint64_t value, int digits)
{
    // A 64-bit value has at most 16 hex digits; the padding is added in the string, so a large
    // digits cannot overrun this buffer.
    char text[24];
    return ZeroPad(std::string(text, FormatNumber(text, value, 16, 0)), digits);
}

std::size_t FormatOffsetText(char* out, std::uint64_t offset)
{
    std::size_t at = 0;
    out[at++] = '0';
    out[at++] = 'x';
    // Offset 26 gives 0x000000001A here and 000000000026 after the spaces.
    at += FormatNumber(out + at, offset, 16, 10);
    for (int i = 0; i < 5; ++i)
        out[at++] = ' ';
    // Offsets never exceed INT64_MAX (file sizes are off_t), so the unsigned form is the signed.
    at += FormatNumber(out + at, offset, 10, 12);
    return at;
}

std::size_t FormatByteText(char* out, std::uint8_t value)
{
    out[0] = '0';
    out[1] = 'x';
    // The high four bits come first: 200 gives 0xC8 and then 200, while 7 gives 0x07 and 007.
    out[2] = HexDigits[value >> 4];
    out[3] = HexDigits[value & 0xF];
    out[4] = out[5] = out[6] = out[7] = ' ';
    out[8] = static_cast<char>('0' + value / 100);
    out[9] = static_cast<char>('0' + value / 10 % 10);
    out[10] = static_cast<char>('0' + value % 10);
    return ByteTextLength;
}

std::string OffsetText(std::uint64_t offset)
{
    char text[OffsetTextMax];
    return std::string(text, FormatOffsetText(text, offset));
}

std::string ByteText(std::uint8_t value)
{
    char text[ByteTextLength];
    return std::string(text, FormatByteText(text, value));
}
