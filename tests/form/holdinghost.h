// SPDX-License-Identifier: MIT
#pragma once
// A host that can hold the run at a chosen block, so a test can act in a state of its choice.

#include "host.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Passes every call on to the window's host (TForwardingHost), but stops the worker when it reports
// progress position HoldAt (that is, just before block HoldAt - 1 is compared) until Release().
class THoldingHost : public TForwardingHost {
public:
    THoldingHost(THost& inner, std::int64_t holdAt) : TForwardingHost(inner), HoldAt(holdAt) {}
    ~THoldingHost() override { Release(); }

    void Release()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Released = true;
        Wake.notify_all();
    }

    std::atomic<bool> Reached{false};

    void SetProgressPosition(std::int64_t position) override
    {
        if (position == HoldAt) {
            Reached = true;
            std::unique_lock<std::mutex> lock(Mutex);
            Wake.wait(lock, [this] { return Released; });
        }
        Inner.SetProgressPosition(position);
    }

private:
    const std::int64_t HoldAt;
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Released = false;
};
