// SPDX-License-Identifier: MIT
#pragma once
// When and how much of the run's changes reach the UI thread, decided in one place. Changes
// from any thread pile up in order: rows, counter and progress in one pending update, every
// other change as a call of its own. One call is queued to the UI thread only when none is
// waiting, so the UI thread takes whatever has piled up when it is free, and the next
// delivery waits a pause, or as long as the last one kept the UI thread busy: input and
// painting are never starved.

#include "clock.h"
#include "controls.h"
#include "difftable.h"
#include "threadsync.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// The run's rows, progress and counter as they piled up between two deliveries.
struct TUpdate {
    // In the order issued.
    std::vector<TRowBatch> Rows;
    // The latest; -1 where none came.
    std::int64_t Position = -1;
    std::int32_t Counter = -1;
};

class TUpdatePacer {
public:
    // The least time between two deliveries of piled-up changes: the counter, the progress and
    // the lists still change up to 40 times a second, and the UI thread leaves the run more of
    // the processors (a shorter pause made runs under wine longer; docs/performance.md).
    static constexpr std::chrono::milliseconds Pause{25};
    // The same once deliveries hasten: a timer still, so that input, painting and the UI
    // thread's other timers come between deliveries.
    static constexpr std::chrono::milliseconds HastenedPause{1};
    // The longest one delivery goes on before it leaves the rest for after the pause.
    static constexpr std::chrono::milliseconds Slice{25};
    // How late the pause's timer may come and still count as on time (Windows' timers tick
    // every 15.6 ms).
    static constexpr std::chrono::milliseconds TimerSlack{16};
    // The longest rest the UI thread takes between two deliveries.
    static constexpr std::chrono::milliseconds MostRest{250};
    // The longest a message box waits for what was issued before it to be delivered as usual.
    static constexpr std::chrono::milliseconds MostDrain{1000};

    // The pacer queues its deliveries to the UI thread that the first argument gives (asked for
    // when first needed), hands each update to the second to carry out, and reads the time
    // from the clock.
    TUpdatePacer(std::function<TUiThread&()> ui, std::function<void(TUpdate&)> apply,
                 TClock& clock = SteadyClock());

    // Any thread: changes the pending update (begun when the last change was a call).
    void Merge(const std::function<void(TUpdate&)>& change);
    // Any thread: call comes after everything issued before it.
    void Queue(std::function<void()> call);
    // Any thread: from now on deliveries follow one another without rest: queues call (none:
    // nothing) and a delivery now, in a chain that takes the place of the one under way.
    void Hasten(std::function<void()> call);
    // Deliveries rest again as usual.
    void EndHurry();
    // Any thread but the UI thread: what was issued before is delivered first, in the usual
    // slices with input and painting between them, for at most MostDrain; then the rest and
    // call are carried out on the UI thread. Returns once call has returned; deliveries then
    // rest as usual.
    void DeliverThenInvoke(const std::function<void()>& call);

    // UI thread, while a delivery carries a step out: call comes right after that step, before
    // everything else, and within the same budget. A step that changes many controls hands
    // each one over as a call of its own, so that a delivery stops between controls when its
    // time is up and input comes before the rest. Outside a delivery, call is carried out now.
    void Next(std::function<void()> call);

    // Carries out, on the UI thread, every change that has piled up, in order.
    void Deliver();
    // The same for at most budget, the rest left in order for the next delivery.
    void DeliverFor(std::chrono::milliseconds budget);

    // How many calls have been queued to the UI thread so far.
    [[nodiscard]] long QueuedCalls() const;

private:
    // One entry of the queue: either an update or one other change.
    struct TStep {
        TUpdate Update;
        std::function<void()> Call;
    };

    // The update at the end of the queue, begun when the last entry is another change.
    TStep& PendingUpdate();
    // One delivery of the chain numbered chain, followed by a pause; nothing when another
    // chain has taken its place.
    void DeliverInChain(unsigned chain);
    // Delivers what piled up during the pause after the delivery that began at start, or lets
    // the next change queue a call again; nothing when another chain has taken its place.
    void DeliverLater(TClock::TTime start, unsigned chain);
    // Queues the call that delivers, unless one is waiting already. Lock held.
    void PostOnce();

    std::function<TUiThread&()> Ui;
    std::function<void(TUpdate&)> Apply;
    TClock& Clock;
    mutable TLock Lock;
    std::deque<TStep> Steps;
    // UI thread only: set while a delivery carries a step out, and the calls that step handed
    // over with Next.
    bool InStep = false;
    std::vector<std::function<void()>> Following;
    // Set while a delivery carries steps out; told when one has left the queue empty.
    bool Delivering = false;
    TCondition Drained;
    bool Posted = false;
    // The chain of deliveries under way: each delivery queues the next until the queue is
    // empty, and only the latest chain goes on.
    unsigned Chain = 0;
    // Set once the run waits for the UI thread (a box) or is over: pauses and rests leave the
    // run the processors, and then would only hold up what is to come.
    bool Hurry = false;
    long Queued = 0;
};
