#include "rowtexts.h"

std::string ZeroPad(std::string text, int width)
{
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

std::string HexForm(std::uint64_t value, int digits)
{
    static const char Digits[] = "0123456789ABCDEF";
    char buffer[16];
    int length = 0;
    do {
        buffer[15 - length++] = Digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return ZeroPad(std::string(buffer + 16 - length, static_cast<std::size_t>(length)), digits);
}

std::string DecimalForm(std::int64_t value)
{
    return std::to_string(value);
}

std::string OffsetText(std::uint64_t offset)
{
    // Offsets never exceed INT64_MAX (file sizes are off_t), so the signed form is exact.
    return "0x" + HexForm(offset, 10) + "     " +
           ZeroPad(DecimalForm(static_cast<std::int64_t>(offset)), 12);
}

std::string ByteText(std::uint8_t value)
{
    return "0x" + HexForm(value, 2) + "    " + ZeroPad(DecimalForm(value), 3);
}
