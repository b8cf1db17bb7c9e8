// SPDX-License-Identifier: MIT
#pragma once
// Reads of one file that fail with EINTR, injected through the read seam (SetReadFaults): the
// run's retries of an interrupted read are tried with them.

#include "inputfile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

class TInterruptedReads : public TReadFaults {
public:
    // Interrupts the reads of the file opened as name that start at an offset from From up to
    // To, while Left is above 0; Calls counts the reads interrupted. Installed at once, and
    // taken out again when it goes.
    explicit TInterruptedReads(std::string name, long left) : Name(std::move(name)), Left(left)
    {
        SetReadFaults(this);
    }
    ~TInterruptedReads() override { SetReadFaults(nullptr); }
    TInterruptedReads(const TInterruptedReads&) = delete;
    TInterruptedReads& operator=(const TInterruptedReads&) = delete;

    TFault BeforeRead(const std::string& name, std::int64_t offset, std::size_t) override
    {
        TFault fault;
        if (name == Name && offset >= From.load() && offset < To.load() && Left.load() > 0) {
            Left.fetch_sub(1);
            Calls.fetch_add(1);
            fault.Error = EINTR;
        }
        return fault;
    }

    const std::string Name;
    std::atomic<long> Left;
    std::atomic<long> Calls{0};
    std::atomic<std::int64_t> From{0};
    std::atomic<std::int64_t> To{std::numeric_limits<std::int64_t>::max()};
};
