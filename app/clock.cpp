// SPDX-License-Identifier: MIT
#include "clock.h"

namespace {

// Serves steady time through one stateless object that SteadyClock's callers share and do not own.
class TSteadyClock : public TClock {
public:
    [[nodiscard]] TTime Now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace

TClock& SteadyClock()
{
    static TSteadyClock clock;
    return clock;
}
