// SPDX-License-Identifier: MIT
#pragma once
// Writing bytes to an open descriptor, and the nameless spool file a report is gathered in.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Writes all of data to an open descriptor, going on after interruptions; false with errno set
// when a write failed.
bool WriteAllTo(int descriptor, std::string_view data);

// Closes a descriptor that was written to; false with errno set when the system reports that
// what was written may not have reached its file (a close that fails, as on a full NFS disk).
// Nothing for -1 (true).
bool CloseDescriptor(int descriptor);

// Makes an open descriptor write bytes as they are (a text-mode one on Windows would turn every
// CR LF into CR CR LF).
void UseBinaryMode(int descriptor);

// A temporary file that has no name and is gone whatever ends the program, opened for reading
// and writing in binary; null with folder (where it was to be) and error (an errno value) set.
[[nodiscard]] std::FILE* OpenNamelessFile(std::string& folder, int& error);

// A descriptor of its own for the file that the stream has open; -1 with errno set.
[[nodiscard]] int DescriptorOfItsOwn(std::FILE* file);

// Opens the existing file name for reading and writing, not emptied; -1 with errno set.
[[nodiscard]] int OpenToUpdate(const std::string& name);

// Goes back to the start of an open descriptor; false with errno set.
bool Rewind(int descriptor);

// Reads what comes next, up to size bytes, going on after interruptions; 0 at the end, -1 with
// errno set.
long ReadSome(int descriptor, char* data, std::size_t size);

// Cuts an open file to length and puts it on the disk; false with errno set.
bool CutAndSync(int descriptor, std::int64_t length);
