// SPDX-License-Identifier: MIT
#pragma once
// The read buffers: megabytes, page-aligned, taken from the system and given back whole at the
// end of a run, so that run after run the process does not keep what the allocator would.

#include <cstddef>

// Page memory from the system, null when it has none to give; given back with ReleasePages.
// One implementation per system (posixfile.cpp, win32file.cpp).
[[nodiscard]] unsigned char* ReservePages(std::size_t bytes);
void ReleasePages(unsigned char* data, std::size_t bytes);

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
