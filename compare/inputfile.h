// SPDX-License-Identifier: MIT
#pragma once
// One input file opened for reading, with the reason when that failed. Only regular files and
// block devices are accepted; opening never blocks (a FIFO is refused, not waited on). The
// system's half is system/inputsystem.h; retrying reads and injected faults are this class's.

#include "inputsystem.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class TInputFile {
public:
    TInputFile() = default;
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;
    TInputFile(TInputFile&& other) noexcept;
    TInputFile& operator=(TInputFile&& other) noexcept;

    // Opens name read-only; false with Error() set when it cannot be compared.
    bool Open(const std::string& name);
    void Close();

    [[nodiscard]] bool IsOpen() const { return Handle >= 0; }
    [[nodiscard]] const std::string& Error() const { return ErrorText; }
    [[nodiscard]] int Descriptor() const { return Handle; }
    // True for a file that claims no bytes (a kernel pseudo-file of /proc or cgroup, or a
    // truly empty file): it is read to its end instead.
    [[nodiscard]] bool SizeUnknown() const { return Unsized; }
    // True for such a file, and for one whose content falls short of the size it claims (/sys
    // claims a page): its size is known only once it has been read to its end.
    // Asked of the file the first time (a read of its last claimed byte).
    [[nodiscard]] bool IsPseudoFile() const;

    // Reads up to length bytes at offset; returns the count (short only at the end of the
    // file), or -1 with Error() set when the read fails. A read interrupted over and over
    // (EINTR) is retried a bounded number of times, and not at all once stop is set.
    std::int64_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length,
                        const std::atomic<bool>* stop = nullptr)
    {
        return ReadAt(offset, buffer, length, ErrorText, stop);
    }
    // The same for threads that read one file at once: the reason goes to error.
    std::int64_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length,
                        std::string& error, const std::atomic<bool>* stop = nullptr) const;

    // How often an interrupted read is tried again before it counts as failed.
    static constexpr int InterruptedRetries = 100;

private:
    // One read of the system, or the fault that a test has asked for in its place.
    TReadOnce ReadOrFault(std::int64_t offset, unsigned char* buffer, std::size_t length) const;

    int Handle = -1;
    bool Unsized = false;
    mutable bool Pseudo = false;
    mutable bool Probed = true;
    std::int64_t Claimed = 0; // the size claimed at opening
    std::string Name;
    std::string ErrorText;
};

// What a test makes reads do in place of the system: the failure paths of a run are tried by
// injecting their faults here. A program installs none.
class TReadFaults {
public:
    virtual ~TReadFaults() = default;
    struct TFault {
        // An errno value for the read to fail with (EINTR: interrupted), 0 for none.
        int Error = 0;
        // The most bytes the read may deliver (a short read), when below the length asked.
        std::size_t Most = static_cast<std::size_t>(-1);
    };
    // Called on the reading thread before every read of the file opened as name, at offset.
    // It may also change the file itself, throw std::bad_alloc, or set Break.
    virtual TFault BeforeRead(const std::string& name, std::int64_t offset, std::size_t length) = 0;
};

// Installs faults for every read from now on; nullptr for none.
void SetReadFaults(TReadFaults* faults);

// The size in bytes of an opened file, taken from the file itself (a block device's by seeking
// to its end); -1, with errno telling why, when it cannot be measured.
[[nodiscard]] std::int64_t FileSizeOf(TInputFile& file);

// True when an opened file is a regular file (not a block device), whose size is known up front.
[[nodiscard]] bool IsRegularFile(TInputFile& file);
