// SPDX-License-Identifier: MIT
#pragma once
// The read buffers: megabytes, page-aligned, taken from the system and given back whole at the
// end of a run, so that run after run the process does not keep what the allocator would.

#include "pages.h"

#include <cstddef>

class TReadMemory {
public:
    explicit TReadMemory(std::size_t bytes) : Bytes(bytes), Data(ReservePages(bytes)) {}
    ~TReadMemory()
    {
        if (Data != nullptr)
            ReleasePages(Data, Bytes);
    }
    TReadMemory(const TReadMemory&) = delete;
    TReadMemory& operator=(const TReadMemory&) = delete;

    // Null when the system had no memory to give.
    [[nodiscard]] unsigned char* Get() const { return Data; }

private:
    std::size_t Bytes;
    unsigned char* Data;
};
