// SPDX-License-Identifier: MIT
#pragma once
// Writing bytes to an open descriptor, and the nameless spool file a report is gathered in.

#include <cstdio>
#include <string>
#include <string_view>

// Writes all of data to an open descriptor, going on after interruptions; false with errno set
// when a write failed.
bool WriteAllTo(int descriptor, std::string_view data);

// Closes a descriptor that was written to; false with errno set when the system reports that
// what was written may not have reached its file (a close that fails, as on a full NFS disk).
bool CloseDescriptor(int descriptor);

// Makes an open descriptor write bytes as they are (a text-mode one on Windows would turn every
// CR LF into CR CR LF).
void UseBinaryMode(int descriptor);

// A temporary file that has no name and is gone whatever ends the program, opened for reading
// and writing in binary; null with folder (where it was to be) and error (an errno value) set.
[[nodiscard]] std::FILE* OpenNamelessFile(std::string& folder, int& error);
