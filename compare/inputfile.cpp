// SPDX-License-Identifier: MIT
// The part of an input file that is the same on every system: reading a whole length, going on
// after interruptions and short reads.

#include "inputfile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Keeps one open descriptor per object and turns single system reads, which may be short or
// interrupted, into reads of a whole length. Opening records what the system reported about the
// size, and a doubtful size is probed only when someone asks. Reads pass through a process-wide
// hook that can replace or shorten them before the system is called.
std::atomic<TReadFaults*> Faults{nullptr};

} // namespace

void SetReadFaults(TReadFaults* faults)
{
    // Only the pointer is kept, so the object must outlive the reads made while it is installed.
    Faults.store(faults);
}

TInputFile::~TInputFile()
{
    Close();
}

TInputFile::TInputFile(TInputFile&& other) noexcept
    : Handle(other.Handle), Unsized(other.Unsized), Pseudo(other.Pseudo), Probed(other.Probed),
      Claimed(other.Claimed), Name(std::move(other.Name)), ErrorText(std::move(other.ErrorText))
{
    // Leaves other closed, so that its destructor does not close the descriptor now owned here.
    other.Handle = -1;
}

TInputFile& TInputFile::operator=(TInputFile&& other) noexcept
{
    // Moving onto itself would otherwise close the very descriptor it is meant to keep.
    if (this != &other) {
        Close();
        Handle = other.Handle;
        Unsized = other.Unsized;
        Pseudo = other.Pseudo;
        Probed = other.Probed;
        Claimed = other.Claimed;
        Name = std::move(other.Name);
        ErrorText = std::move(other.ErrorText);
        other.Handle = -1;
    }
    return *this;
}

bool TInputFile::Open(const std::string& name)
{
    Close();
    ErrorText.clear();
    Name = name;
    TOpenedInput opened;
    const bool ok = OpenInput(name, opened, ErrorText);
    Handle = opened.Handle;
    Unsized = opened.Unsized;
    Pseudo = opened.Unsized;
    // Where a probe is wanted, Pseudo is only a first answer until IsPseudoFile replaces it.
    Probed = !opened.Probe;
    Claimed = opened.Claimed;
    return ok;
}

void TInputFile::Close()
{
    // Descriptor 0 is valid, so only negative values mean closed; a repeated call does nothing.
    if (Handle >= 0)
        CloseInput(Handle);
    Handle = -1;
}

bool TInputFile::IsPseudoFile() const
{
    if (!Probed && Handle >= 0) {
        Probed = true;
        Pseudo = InputSizeContradicted(Handle, Claimed);
    }
    return Pseudo;
}

TReadOnce TInputFile::ReadOrFault(std::int64_t offset, unsigned char* buffer,
                                  std::size_t length) const
{
    // The pointer is loaded once, so the check and the call use the same object even if another is
    // installed meanwhile.
    if (TReadFaults* faults = Faults.load()) {
        const TReadFaults::TFault fault = faults->BeforeRead(Name, offset, length);
        if (fault.Error != 0)
            return {-1, fault.Error == EINTR, std::strerror(fault.Error)};
        // The default Most is the largest size, which leaves length as it was.
        length = std::min(length, fault.Most);
    }
    return ReadInputOnce(Handle, offset, buffer, length);
}

std::int64_t TInputFile::ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length,
                                std::string& error, const std::atomic<bool>* stop) const
{
    std::size_t done = 0;
    int interrupted = 0;
    while (done < length) {
        const TReadOnce once =
            ReadOrFault(offset + static_cast<std::int64_t>(done), buffer + done, length - done);
        if (once.Got < 0) {
            const bool stopping = stop != nullptr && stop->load();
            // The first ten retries follow at once and the other 90 wait 10 ms each, so about a
            // second passes before the 101st interruption in a row counts as failure.
            if (once.Interrupted && !stopping && ++interrupted <= InterruptedRetries) {
                // After a few quick tries, give whatever interrupts the read time to pass.
                if (interrupted > 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            error = once.Reason;
            return -1;
        }
        // Any read that did not fail starts the count afresh, so only consecutive interruptions
        // add up.
        interrupted = 0;
        // Zero bytes means the end of the file, and the shorter count tells the caller so.
        if (once.Got == 0)
            break;
        done += static_cast<std::size_t>(once.Got);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t FileSizeOf(TInputFile& file)
{
    return InputSizeOf(file.Descriptor());
}

bool IsRegularFile(TInputFile& file)
{
    return InputIsRegular(file.Descriptor());
}
