// SPDX-License-Identifier: MIT
#pragma once
// The lock and the condition that threads handing work to each other wait on, on Windows: the
// system's slim reader/writer lock and condition variable: the C++ library's there
// (winpthreads) waits on a semaphore, a kernel object, and under wine each wait and each wake
// is a round trip to wine's server, where these stay in the process (docs/performance.md).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <mutex>

class TLock {
public:
    TLock() = default;
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

    void lock() { AcquireSRWLockExclusive(&Native); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&Native) != 0; }
    void unlock() { ReleaseSRWLockExclusive(&Native); }
    [[nodiscard]] PSRWLOCK native_handle() { return &Native; }

private:
    SRWLOCK Native = SRWLOCK_INIT;
};

class TCondition {
public:
    TCondition() = default;
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;

    void notify_one() noexcept { WakeConditionVariable(&Native); }
    void notify_all() noexcept { WakeAllConditionVariable(&Native); }

    // Waits until notified, or a while longer than timeout, or for no reason at all (as a
    // condition variable may): the caller looks at what it waits for again.
    template <class Rep, class Period>
    void wait_for(std::unique_lock<TLock>& lock, const std::chrono::duration<Rep, Period>& timeout)
    {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
        // INFINITE is the largest DWORD; anything near it waits as long.
        const DWORD wait = ms <= 0                                  ? 0
                           : ms >= static_cast<long long>(INFINITE) ? INFINITE - 1
                                                                    : static_cast<DWORD>(ms);
        SleepConditionVariableSRW(&Native, lock.mutex()->native_handle(), wait, 0);
    }

    // Waits until ready() holds or about timeout has passed; what ready() says last.
    template <class Rep, class Period, class Predicate>
    bool wait_for(std::unique_lock<TLock>& lock, const std::chrono::duration<Rep, Period>& timeout,
                  Predicate ready)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!ready()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until)
                return ready();
            wait_for(lock, until - now);
        }
        return true;
    }

private:
    CONDITION_VARIABLE Native = CONDITION_VARIABLE_INIT;
};
