// SPDX-License-Identifier: MIT
#include "updatepacer.h"

#include <algorithm>
#include <utility>

TUpdatePacer::TUpdatePacer(std::function<TUiThread&()> ui, std::function<void(TUpdate&)> apply,
                           TClock& clock)
    : Ui(std::move(ui)), Apply(std::move(apply)), Clock(clock)
{
}

void TUpdatePacer::Merge(const std::function<void(TUpdate&)>& change)
{
    const std::lock_guard<TLock> hold(Lock);
    change(PendingUpdate().Update);
    PostOnce();
}

void TUpdatePacer::Queue(std::function<void()> call)
{
    const std::lock_guard<TLock> hold(Lock);
    Steps.emplace_back();
    Steps.back().Call = std::move(call);
    PostOnce();
}

void TUpdatePacer::DeliverThenInvoke(const std::function<void()>& call)
{
    // What was issued before goes first, in the usual slices with input and painting between
    // them: carried out all at once with a box, a few hundred captions kept wine's UI thread
    // from input for far longer than a slice (docs/performance.md). The wait is bounded, as the UI
    // thread may be waiting for this one; what is left then is carried out with the call.
    Hasten({});
    {
        std::unique_lock<TLock> hold(Lock);
        Drained.wait_for(hold, MostDrain, [this] { return Steps.empty() && !Delivering; });
    }
    Ui().Invoke([this, &call] {
        Deliver();
        call();
    });
    // The run may go on, and again needs its share of the processors.
    EndHurry();
}

void TUpdatePacer::EndHurry()
{
    const std::lock_guard<TLock> hold(Lock);
    Hurry = false;
}

void TUpdatePacer::Deliver()
{
    DeliverFor(std::chrono::milliseconds::max());
}

void TUpdatePacer::DeliverFor(std::chrono::milliseconds budget)
{
    std::deque<TStep> steps;
    {
        const std::lock_guard<TLock> hold(Lock);
        steps.swap(Steps);
        Delivering = true;
    }
    const auto start = Clock.Now();
    while (!steps.empty()) {
        if (std::chrono::duration_cast<std::chrono::milliseconds>(Clock.Now() - start) >= budget) {
            // The rest goes back before whatever came meanwhile and follows after the pause:
            // input and painting come in between (hundreds of captions at once held a slow
            // toolkit long; docs/performance.md).
            const std::lock_guard<TLock> hold(Lock);
            while (!steps.empty()) {
                Steps.push_front(std::move(steps.back()));
                steps.pop_back();
            }
            Delivering = false;
            return;
        }
        TStep step = std::move(steps.front());
        steps.pop_front();
        // A delivery carried out within a step (a box's) keeps to its own steps.
        const bool outer = InStep;
        InStep = true;
        if (step.Call)
            step.Call();
        else
            Apply(step.Update);
        InStep = outer;
        // What the step handed over comes next, in the order handed over.
        while (!Following.empty()) {
            steps.emplace_front();
            steps.front().Call = std::move(Following.back());
            Following.pop_back();
        }
    }
    const std::lock_guard<TLock> hold(Lock);
    Delivering = false;
    if (Steps.empty())
        Drained.notify_all();
}

void TUpdatePacer::Next(std::function<void()> call)
{
    if (InStep)
        Following.push_back(std::move(call));
    else
        call();
}

void TUpdatePacer::DeliverInChain(unsigned chain)
{
    bool hastening = false;
    {
        const std::lock_guard<TLock> hold(Lock);
        if (chain != Chain)
            return;
        hastening = Hurry;
    }
    // What piles up meanwhile waits for a pause, so that a run that finds rows all the time
    // does not keep the UI thread (and a core the run could use) busy with one row at a time.
    const auto start = Clock.Now();
    Ui().PostAfter(static_cast<int>((hastening ? HastenedPause : Pause).count()),
                   [this, start, chain] { DeliverLater(start, chain); });
    DeliverFor(Slice);
}

void TUpdatePacer::DeliverLater(TClock::TTime start, unsigned chain)
{
    bool hastening = false;
    {
        const std::lock_guard<TLock> hold(Lock);
        if (chain != Chain)
            return;
        if (Steps.empty()) {
            Posted = false;
            return;
        }
        hastening = Hurry;
    }
    // A timer comes only when the UI thread has nothing else to do, the drawing of what was
    // delivered included: one that comes late tells how long showing the changes kept the
    // thread busy. As long again it rests before the next delivery, so that input and the run's
    // own threads keep at least half of its time (under wine each list is drawn whole for
    // every new count, which left the run one core of two; docs/performance.md).
    const auto busy = std::chrono::duration_cast<std::chrono::milliseconds>(Clock.Now() - start);
    if (busy > Pause + TimerSlack && !hastening) {
        Ui().PostAfter(static_cast<int>(std::min(busy, MostRest).count()),
                       [this, chain] { DeliverInChain(chain); });
        return;
    }
    DeliverInChain(chain);
}

long TUpdatePacer::QueuedCalls() const
{
    const std::lock_guard<TLock> hold(Lock);
    return Queued;
}

TUpdatePacer::TStep& TUpdatePacer::PendingUpdate()
{
    if (Steps.empty() || Steps.back().Call)
        Steps.emplace_back();
    return Steps.back();
}

void TUpdatePacer::PostOnce()
{
    if (Posted)
        return;
    Posted = true;
    ++Queued;
    Ui().Post([this, chain = Chain] { DeliverInChain(chain); });
}

void TUpdatePacer::Hasten(std::function<void()> call)
{
    unsigned chain = 0;
    {
        const std::lock_guard<TLock> hold(Lock);
        Hurry = true;
        // Queued with the flag set, so that the call cannot be carried out before.
        if (call) {
            Steps.emplace_back();
            Steps.back().Call = std::move(call);
        }
        // Whatever pause or rest the chain under way is in is not waited out.
        chain = ++Chain;
        Posted = true;
        ++Queued;
    }
    Ui().Post([this, chain] { DeliverInChain(chain); });
}
