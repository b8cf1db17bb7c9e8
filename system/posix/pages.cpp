// SPDX-License-Identifier: MIT
// Page memory on Linux and other POSIX systems.

#include "pages.h"

#include <new>
#include <sys/mman.h>

// Under AddressSanitizer the buffers come from the heap, where it can see every overrun.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_HEAP_BUFFERS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_HEAP_BUFFERS
#endif
#endif

unsigned char* ReservePages(std::size_t bytes)
{
#if defined(QUORVEL_HEAP_BUFFERS)
    return new (std::nothrow) unsigned char[bytes];
#else
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
#endif
}

void ReleasePages(unsigned char* data, std::size_t bytes)
{
#if defined(QUORVEL_HEAP_BUFFERS)
    (void)bytes;
    delete[] data;
#else
    ::munmap(data, bytes);
#endif
}
