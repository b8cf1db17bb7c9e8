// SPDX-License-Identifier: MIT
#pragma once
// Whether two names, or an open descriptor and a name, are one file: a report is never written
// over a file being compared.

#include <string>
#include <vector>

// True when a and b name the same existing file (same device and inode, also through
// symlinks and hard links), or two nodes of one block device.
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

// True when the open descriptor is the existing file name (a regular file, by device and inode;
// a block device, by the device it stands for).
[[nodiscard]] bool IsSameFile(int descriptor, const std::string& name);

// True when writing target would change one of the existing files named. Besides IsSameFile,
// this sees through another view of a folder, which no device and inode can tell (a FUSE mirror
// such as bindfs keeps the inode and changes the device; a network share of this machine may
// change both): a file with a name of its own, made in target's folder for a moment, is looked
// for from each compared file's folder.
[[nodiscard]] bool IsOneOfFiles(const std::string& target, const std::vector<std::string>& names);

// Removes the file IsOneOfFiles makes for a moment, if it is there. Safe to call from a signal
// handler, for one that ends the program meanwhile.
void RemoveSameFileProbe();

// The same for an open descriptor (standard output), through the name the system knows it by.
[[nodiscard]] bool IsOneOfFiles(int descriptor, const std::vector<std::string>& names);

// True when saves to a and to b would end at one file, also where it is not there yet (a path
// spelt two ways, a symlink to a name still free).
[[nodiscard]] bool IsSameTarget(const std::string& a, const std::string& b);

// True when name is what the open descriptor writes to, of whatever kind (a file, a pipe, a
// terminal): /dev/stdout names standard output itself.
[[nodiscard]] bool IsWrittenThrough(int descriptor, const std::string& name);
