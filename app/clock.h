// SPDX-License-Identifier: MIT
#pragma once
// The time the window's pacing reads: the machine's steady clock, or a test's own.

#include <chrono>

class TClock {
public:
    using TTime = std::chrono::steady_clock::time_point;

    virtual ~TClock() = default;
    [[nodiscard]] virtual TTime Now() const = 0;
};

// The machine's steady clock.
[[nodiscard]] TClock& SteadyClock();
