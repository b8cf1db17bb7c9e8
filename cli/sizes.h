// SPDX-License-Identifier: MIT
#pragma once
// The sizes that quorvel-report's options take, as cmp reads them.

#include <cstdint>

// Reads a size as cmp does: digits, then optionally a multiplier: kB 1000, K or KiB 1024, MB,
// M or MiB, and so on to Y. Larger than the offsets can be counts as the largest offset.
bool ParseSize(const char* text, std::int64_t& value);
