// SPDX-License-Identifier: MIT
#include "sizes.h"

#include <cstdint>
#include <cstring>

bool ParseSize(const char* text, std::int64_t& value)
{
    const char* p = text;
    if (*p < '0' || *p > '9')
        return false;
    constexpr std::uint64_t Top = static_cast<std::uint64_t>(INT64_MAX);
    std::uint64_t number = 0;
    bool over = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // Dividing keeps the test itself from overflowing: after 922337203685477580 a 7 still
        // fits, an 8 does not. Later digits are still consumed, so the suffix gets checked even
        // then.
        if (number > (Top - digit) / 10)
            over = true;
        else
            number = number * 10 + digit;
    }
    if (*p != '\0') {
        static const char Units[] = "KMGTPEZY";
        // Of the lower-case letters only k is accepted.
        const char* unit = std::strchr(Units, *p == 'k' ? 'K' : *p);
        if (unit == nullptr)
            return false;
        // M is at index 1, so 2MB is multiplied by 1000 twice, giving 2000000, and 2M or 2MiB by
        // 1024 twice.
        const int power = static_cast<int>(unit - Units) + 1;
        std::uint64_t base = 1024;
        if (std::strcmp(p + 1, "B") == 0)
            base = 1000;
        else if (p[1] != '\0' && std::strcmp(p + 1, "iB") != 0)
            return false;
        for (int i = 0; i < power && !over; ++i) {
            if (number > Top / base)
                over = true;
            else
                number *= base;
        }
    }
    value = over ? INT64_MAX : static_cast<std::int64_t>(number);
    return true;
}
