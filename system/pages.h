// SPDX-License-Identifier: MIT
#pragma once
// Page memory straight from the system, for buffers given back whole at the end of a run.

#include <cstddef>

// Page memory from the system, null when it has none to give; given back with ReleasePages.
[[nodiscard]] unsigned char* ReservePages(std::size_t bytes);
void ReleasePages(unsigned char* data, std::size_t bytes);
