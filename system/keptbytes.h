// SPDX-License-Identifier: MIT
#pragma once
// A file updated in place with its old bytes kept aside until the new ones are on the disk, for
// a target whose folder takes no new file. What is kept, and what is gathered before, lie in
// nameless files of the temporary folder. Written once over the descriptor steps of output.h.

#include <string>

// A nameless file of the temporary folder, as a descriptor of its own; -1 with reason set.
[[nodiscard]] int NamelessElsewhere(std::string& reason);

class TKeptBytes {
public:
    TKeptBytes() = default;
    ~TKeptBytes() { Close(); }
    TKeptBytes(const TKeptBytes&) = delete;
    TKeptBytes& operator=(const TKeptBytes&) = delete;

    // Opens the existing file name and copies its bytes aside.
    bool Keep(const std::string& name, std::string& reason);
    // Writes the whole of the descriptor given over the file from its start, cuts the file to
    // that length and puts it on the disk.
    bool WriteOver(int from, std::string& reason);
    // Writes the kept bytes back over the file in the same way.
    bool PutBack(std::string& reason);
    // Closes what is open.
    void Close();

private:
    int Target = -1;
    int Kept = -1;
};
