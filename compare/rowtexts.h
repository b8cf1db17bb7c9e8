// SPDX-License-Identifier: MIT
#pragma once
// The texts of a difference row, exactly as the window shows them and the report takes them apart.

#include <cstdint>
#include <string>

// Marks a file that has already ended at a row's offset.
inline constexpr const char* EofText = "(eof)";

// Puts "0" characters in front of text until it is at least width long; never cuts.
[[nodiscard]] std::string ZeroPad(std::string text, int width);

// Upper-case hexadecimal of value, filled with 0 to at least digits; longer values come in full.
[[nodiscard]] std::string HexForm(std::uint64_t value, int digits);

// Plain signed decimal, no leading zeros.
[[nodiscard]] std::string DecimalForm(std::int64_t value);

// "0x" + 10 hex digits + five spaces + 12 decimal digits (widths grow for huge offsets).
[[nodiscard]] std::string OffsetText(std::uint64_t offset);

// "0x" + 2 hex digits + four spaces + 3 decimal digits; the byte is taken unsigned.
[[nodiscard]] std::string ByteText(std::uint8_t value);

// The same texts written into a buffer without allocating; each returns the length written.
// An offset text needs at most OffsetTextMax characters, a byte text ByteTextLength.
inline constexpr std::size_t OffsetTextMax = 2 + 16 + 5 + 20;
inline constexpr std::size_t ByteTextLength = 11;
std::size_t FormatOffsetText(char* out, std::uint64_t offset);
std::size_t FormatByteText(char* out, std::uint8_t value);

// Writes value in Base (10 or 16, upper-case) with at least width digits, more when it needs
// them; returns the end. The one digit writer of row texts and report cells.
template <unsigned Base>
char* PutDigits(char* out, std::uint64_t value, std::size_t width)
{
    constexpr char Digits[] = "0123456789ABCDEF";
    char reversed[24];
    std::size_t length = 0;
    do {
        reversed[length++] = Digits[value % Base];
        value /= Base;
    } while (value != 0);
    while (length < width)
        reversed[length++] = '0';
    while (length > 0)
        *out++ = reversed[--length];
    return out;
}
