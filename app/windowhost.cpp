// SPDX-License-Identifier: MIT
#include "windowhost.h"

#include "Unit1.h"

#include <algorithm>
#include <utility>

void TWindowHost::SetCaption(std::int32_t column, const std::string& text)
{
    AddCall([form = &Form, column, text] { form->ApplyCaption(column, text); });
}

void TWindowHost::AppendRows(TRowBatch batch)
{
    const std::lock_guard<TLock> hold(Lock);
    PendingUpdate().Rows.push_back(std::move(batch));
    PostOnce();
}

void TWindowHost::SetCounter(std::int32_t diffCount)
{
    const std::lock_guard<TLock> hold(Lock);
    PendingUpdate().Counter = diffCount;
    PostOnce();
}

void TWindowHost::SetProgressMax(std::int64_t max)
{
    AddCall([form = &Form, max] { form->ApplyProgressMax(max); });
}

void TWindowHost::SetProgressPosition(std::int64_t position)
{
    const std::lock_guard<TLock> hold(Lock);
    PendingUpdate().Position = position;
    PostOnce();
}

void TWindowHost::SetCursor(TCursor cursor)
{
    AddCall([form = &Form, cursor] { form->ApplyCursor(cursor); });
}

void TWindowHost::ShowMessage(const TMessage& message)
{
    // What was issued before the box goes first, in the usual slices with input and painting
    // between them: carried out all at once with the box, a few hundred captions held wine's UI
    // thread for half a second. The wait is bounded, as the UI thread may be waiting for this
    // one; what is left then is carried out with the box.
    Hasten({});
    {
        std::unique_lock<TLock> hold(Lock);
        Drained.wait_for(hold, MostDrain, [this] { return Steps.empty() && !Delivering; });
    }
    // Blocks this thread until the box has been dismissed on the UI thread; what was issued
    // before it is carried out first.
    Form.Window->Invoke([this, &message] {
        Deliver();
        Form.ShowRunMessage(message);
    });
    // The run may go on, and again needs its share of the processors.
    const std::lock_guard<TLock> hold(Lock);
    Hurry = false;
}

void TWindowHost::Repaint()
{
    AddCall([form = &Form] { form->ApplyRepaint(); });
}

void TWindowHost::Finish()
{
    // Hastened until the finish is carried out: a host used again afterwards rests as usual.
    Hasten([this] {
        Form.ApplyFinish();
        const std::lock_guard<TLock> hold(Lock);
        Hurry = false;
    });
}

void TWindowHost::Deliver()
{
    DeliverFor(std::chrono::milliseconds::max());
}

void TWindowHost::DeliverFor(std::chrono::milliseconds budget)
{
    std::deque<TStep> steps;
    {
        const std::lock_guard<TLock> hold(Lock);
        steps.swap(Steps);
        Delivering = true;
    }
    const auto start = std::chrono::steady_clock::now();
    while (!steps.empty()) {
        if (std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start) >= budget) {
            // The rest goes back before whatever came meanwhile and follows after the pause:
            // input and painting come in between (hundreds of captions at once held a slow
            // toolkit for a third of a second).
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
        if (step.Call) {
            step.Call();
            continue;
        }
        if (!step.Rows.empty())
            Form.ApplyRows(step.Rows);
        if (step.Position >= 0)
            Form.ApplyProgressPosition(step.Position);
        if (step.Counter >= 0)
            Form.ApplyCounter(step.Counter);
    }
    const std::lock_guard<TLock> hold(Lock);
    Delivering = false;
    if (Steps.empty())
        Drained.notify_all();
}

void TWindowHost::DeliverInChain(unsigned chain)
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
    const auto start = std::chrono::steady_clock::now();
    Form.Window->PostAfter(static_cast<int>((hastening ? HastenedPause : Pause).count()),
                           [this, start, chain] { DeliverLater(start, chain); });
    DeliverFor(Slice);
}

void TWindowHost::DeliverLater(std::chrono::steady_clock::time_point start, unsigned chain)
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
    // own threads keep at least half of its time (wine drew each list whole for every new
    // count, 40 ms a delivery, and so left the run one core of two).
    const auto busy = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (busy > Pause + TimerSlack && !hastening) {
        Form.Window->PostAfter(static_cast<int>(std::min(busy, MostRest).count()),
                               [this, chain] { DeliverInChain(chain); });
        return;
    }
    DeliverInChain(chain);
}

long TWindowHost::QueuedCalls() const
{
    const std::lock_guard<TLock> hold(Lock);
    return Queued;
}

TWindowHost::TStep& TWindowHost::PendingUpdate()
{
    if (Steps.empty() || Steps.back().Call)
        Steps.emplace_back();
    return Steps.back();
}

void TWindowHost::AddCall(std::function<void()> call)
{
    const std::lock_guard<TLock> hold(Lock);
    Steps.emplace_back();
    Steps.back().Call = std::move(call);
    PostOnce();
}

void TWindowHost::PostOnce()
{
    if (Posted)
        return;
    Posted = true;
    ++Queued;
    Form.Window->Post([this, chain = Chain] { DeliverInChain(chain); });
}

void TWindowHost::Hasten(std::function<void()> call)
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
    Form.Window->Post([this, chain] { DeliverInChain(chain); });
}
