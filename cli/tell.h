// SPDX-License-Identifier: MIT
#pragma once
// How quorvel-report tells the user what went wrong: one line on standard error, each.

#include <string>

inline constexpr const char* Program = "quorvel-report";

// Tells "quorvel-report: FILE: reason", or "quorvel-report: text" when no file is concerned.
void Tell(const std::string& file, const std::string& reason = {});

// Memory that ran out, in the command line's words wherever it ran out; it needs no memory.
void TellNoMemory();
