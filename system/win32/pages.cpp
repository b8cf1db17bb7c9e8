// SPDX-License-Identifier: MIT
// Page memory on Windows.

#include "pages.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Takes zeroed, page-aligned memory straight from the system, null on failure, and gives it back
// whole.
unsigned char* ReservePages(std::size_t bytes)
{
    return static_cast<unsigned char*>(
        VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void ReleasePages(unsigned char* data, std::size_t)
{
    // MEM_RELEASE requires size 0 and the exact address VirtualAlloc returned.
    VirtualFree(data, 0, MEM_RELEASE);
}
