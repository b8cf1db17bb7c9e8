// SPDX-License-Identifier: MIT
#pragma once
// The test program's own operator new, which fails as when memory runs out wherever the test's
// rule says so. Include this in one source file of a test program only, since it replaces the
// program's allocation functions; with no rule set, they allocate as usual.
//   FailingNew::Throwing      new (and so new[]) throws std::bad_alloc where the rule is true
//   FailingNew::NothrowArray  new[] (std::nothrow) gives nullptr where the rule is true; not
//                             replaced under AddressSanitizer, which would take memory from
//                             malloc freed by delete[] for a mismatch
// A rule runs inside the allocation, so it may not allocate itself.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace FailingNew {
using TRule = bool (*)(std::size_t size);
inline std::atomic<TRule> Throwing{nullptr};
inline std::atomic<TRule> NothrowArray{nullptr};
} // namespace FailingNew

void* operator new(std::size_t size)
{
    const FailingNew::TRule rule = FailingNew::Throwing.load();
    if (rule != nullptr && rule(size))
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

#if !defined(__SANITIZE_ADDRESS__)
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    const FailingNew::TRule rule = FailingNew::NothrowArray.load();
    if (rule != nullptr && rule(size))
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
#endif

// GCC takes the free here for one of memory from a new expression, not from the new above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
