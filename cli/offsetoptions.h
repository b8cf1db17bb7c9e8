// SPDX-License-Identifier: MIT
#pragma once
// The options that choose which offsets are compared: a start for each file (-i), and the
// masks of offsets left out (--ignore, --ignore-from).

#include "masks.h"

#include <cstdint>
#include <string>
#include <vector>

// Reads -i's SKIP, or SKIP1:SKIP2[:SKIP3...] with a start for each file in order; each a size
// (ParseSize). False when one does not read as a size.
bool ParseStarts(const char* text, std::vector<std::int64_t>& starts);

// Reads one mask, START:LENGTH, both sizes; blanks around either are allowed.
bool ParseMask(const std::string& text, TMask& mask);

// Adds the masks of --ignore's START:LENGTH[,START:LENGTH...]; false with bad set to the first
// range that does not read as one.
bool ParseMaskList(const std::string& text, std::vector<TMask>& masks, std::string& bad);

// What is wrong with the masks of a file: the line to tell, "FILE:LINE" or the file's name,
// and the reason.
struct TMaskFileProblem {
    std::string Where;
    std::string Reason;
};

// Adds the masks of --ignore-from's file: one START:LENGTH a line; blank lines and what
// follows a '#' are left out. False with problem set when the file cannot be read or a line
// does not read as a mask.
bool ReadMaskFile(const std::string& name, std::vector<TMask>& masks, TMaskFileProblem& problem);

// The words that say what a mask must look like.
inline constexpr const char* MaskExpected = "invalid range (START:LENGTH expected)";
