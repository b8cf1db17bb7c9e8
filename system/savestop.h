// SPDX-License-Identifier: MIT
#pragma once
// A way to give up a save from another thread. A write that waits on a reader that does not
// read (a FIFO, a pipe, a terminal) waits on this object as well, and ends as soon as it is
// stopped, so that a save can always be given up and the thread that runs it joined.

#include <atomic>
#include <cstdint>

class TSaveStop {
public:
    TSaveStop();
    ~TSaveStop();
    TSaveStop(const TSaveStop&) = delete;
    TSaveStop& operator=(const TSaveStop&) = delete;

    // Any thread: gives the save up. A write waiting now ends, and no write starts after it.
    void Stop();
    [[nodiscard]] bool Stopped() const { return Flag.load(); }
    // What a waiting write waits on besides its file: a descriptor that turns readable when
    // stopped (POSIX), or an event that is set (Windows); -1 when none could be made, and
    // then only the next write sees the stop.
    [[nodiscard]] std::intptr_t Native() const { return Waitable; }

private:
    std::atomic<bool> Flag{false};
    std::intptr_t Waitable = -1;
    std::intptr_t Signal = -1; // the other end of Waitable, where it has one
};

// The reason a given-up save fails with.
inline constexpr const char* GivenUpText = "The save was given up";
