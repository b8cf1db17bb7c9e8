// SPDX-License-Identifier: MIT
#pragma once
// Whether memory is left, asked before a step that could not survive its lack.

#include <cstddef>

// True when bytes more could be allocated now. Always true under AddressSanitizer, which would
// mark every such megabyte in its shadow and under which no memory limit applies anyway.
[[nodiscard]] bool HasFreeMemory(std::size_t bytes);
