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
