// SPDX-License-Identifier: MIT
#pragma once
// Whether two names, or an open descriptor and a name, are one file: a report is never written
// over a file being compared.

#include <string>

// True when a and b name the same existing file (same device and inode, also through
// symlinks and hard links), or two nodes of one block device.
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

// True when the open descriptor is the existing file name (a regular file, by device and inode;
// a block device, by the device it stands for).
[[nodiscard]] bool IsSameFile(int descriptor, const std::string& name);
