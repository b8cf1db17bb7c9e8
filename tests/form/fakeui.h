// SPDX-License-Identifier: MIT
#pragma once
// A UI thread and a clock of a test's own: time moves only when the test moves it, or when what
// the UI thread carries out says it took time. Calls posted from any thread wait in order;
// timers come once nothing posted waits, as a toolkit's do, the earliest first.

#include "clock.h"
#include "controls.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class TFakeClock : public TClock {
public:
    [[nodiscard]] TTime Now() const override
    {
        const std::lock_guard<std::mutex> hold(Mutex);
        return At;
    }
    void Advance(std::chrono::milliseconds by)
    {
        const std::lock_guard<std::mutex> hold(Mutex);
        At += by;
    }
    void Set(TTime at)
    {
        const std::lock_guard<std::mutex> hold(Mutex);
        At = at;
    }
    // Milliseconds since the clock was made.
    [[nodiscard]] long long Elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Now() - TTime{}).count();
    }

private:
    mutable std::mutex Mutex;
    TTime At{};
};

class TFakeUi : public TUiThread {
public:
    explicit TFakeUi(TFakeClock& clock) : Clock(clock) {}

    void Post(std::function<void()> call) override
    {
        const std::lock_guard<std::mutex> hold(Mutex);
        Posted.push_back(std::move(call));
        Wake.notify_all();
    }
    void PostAfter(int ms, std::function<void()> call) override
    {
        const std::lock_guard<std::mutex> hold(Mutex);
        Timers.push_back({Clock.Now() + std::chrono::milliseconds(ms), std::move(call)});
    }
    // From another thread: waits until the test's thread has carried call out.
    void Invoke(std::function<void()> call) override
    {
        bool done = false;
        Post([&] {
            call();
            const std::lock_guard<std::mutex> hold(Mutex);
            done = true;
            Wake.notify_all();
        });
        std::unique_lock<std::mutex> hold(Mutex);
        Wake.wait(hold, [&] { return done; });
    }

    // Carries out the first posted call, else the earliest timer that is due; false when
    // neither waits. With ahead, a timer not yet due moves the clock to its time.
    bool RunOne(bool ahead = false)
    {
        std::function<void()> call;
        {
            const std::lock_guard<std::mutex> hold(Mutex);
            if (!Posted.empty()) {
                call = std::move(Posted.front());
                Posted.pop_front();
            } else if (!Timers.empty()) {
                auto first = Timers.begin();
                for (auto t = Timers.begin(); t != Timers.end(); ++t)
                    if (t->Due < first->Due)
                        first = t;
                if (first->Due > Clock.Now() && !ahead)
                    return false;
                if (first->Due > Clock.Now())
                    Clock.Set(first->Due);
                call = std::move(first->Call);
                Timers.erase(first);
            }
        }
        if (!call)
            return false;
        call();
        return true;
    }

    // Carries out what waits and is due, without moving the clock.
    void RunDue()
    {
        while (RunOne()) {
        }
    }

    // Carries out what waits and is due until done holds, waiting for other threads to post;
    // false when nothing came for long (the test would otherwise hang).
    bool RunUntil(const std::function<bool()>& done)
    {
        while (!done()) {
            if (RunOne())
                continue;
            std::unique_lock<std::mutex> hold(Mutex);
            if (!Wake.wait_for(hold, std::chrono::seconds(30), [this] { return !Posted.empty(); }))
                return false;
        }
        return true;
    }

    // When the earliest timer is due; the clock's start when none waits.
    [[nodiscard]] TClock::TTime NextTimer() const
    {
        const std::lock_guard<std::mutex> hold(Mutex);
        TClock::TTime first{};
        for (const TTimer& t : Timers)
            if (first == TClock::TTime{} || t.Due < first)
                first = t.Due;
        return first;
    }

private:
    struct TTimer {
        TClock::TTime Due;
        std::function<void()> Call;
    };

    TFakeClock& Clock;
    mutable std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Posted;
    std::vector<TTimer> Timers;
};
