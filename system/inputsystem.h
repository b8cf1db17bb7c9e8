// SPDX-License-Identifier: MIT
#pragma once
// The system's half of an input file: opening it for reading, one read at an offset, its size.
// The policy above it (retrying interrupted reads, injected faults) is compare/inputfile.cpp's.

#include <cstddef>
#include <cstdint>
#include <string>

// What opening an input file found out about it.
struct TOpenedInput {
    // A C runtime descriptor on every system, -1 when the file could not be opened.
    int Handle = -1;
    // The file claims no bytes (a kernel pseudo-file, or a truly empty file).
    bool Unsized = false;
    // Whether its content may fall short of the size it claims still has to be asked.
    bool Probe = false;
    // The size it claimed at opening.
    std::int64_t Claimed = 0;
};

// Opens name read-only, only a regular file or a block device and without blocking; false with
// error set when it cannot be compared.
bool OpenInput(const std::string& name, TOpenedInput& opened, std::string& error);

// Closes what OpenInput opened.
void CloseInput(int handle);

// One read of the system: the count (0 at the end of the file), or -1 with the reason;
// Interrupted when a signal cut it short before any byte came.
struct TReadOnce {
    std::int64_t Got = 0;
    bool Interrupted = false;
    std::string Reason;
};

// Reads up to length bytes at offset, once.
[[nodiscard]] TReadOnce ReadInputOnce(int handle, std::int64_t offset, unsigned char* buffer,
                                      std::size_t length);

// True when a file that claimed size bytes still claims them but cannot give its last one:
// a kernel pseudo-file whose size says a page whatever it holds.
[[nodiscard]] bool InputSizeContradicted(int handle, std::int64_t size);

// The size in bytes of an open input (a block device's by seeking to its end); -1, with errno
// telling why, when it cannot be measured.
[[nodiscard]] std::int64_t InputSizeOf(int handle);

// True when an open input is a regular file (not a block device).
[[nodiscard]] bool InputIsRegular(int handle);

// The most 10240-byte blocks one read should take: the system's cost per read decides.
[[nodiscard]] std::int64_t LargestReadBlocks();
