// SPDX-License-Identifier: MIT
#include "freememory.h"

#include <memory>
#include <new>

// Tries the allocation itself and frees it at once, reserving nothing.
bool HasFreeMemory(std::size_t bytes)
{
#if !defined(__SANITIZE_ADDRESS__)
    // With nothrow, failure gives null instead of std::bad_alloc.
    return std::unique_ptr<char[]>(new (std::nothrow) char[bytes]) != nullptr;
#else
    (void)bytes;
    return true;
#endif
}
