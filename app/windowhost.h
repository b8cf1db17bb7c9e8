// SPDX-License-Identifier: MIT
#pragma once
// The run's host in the window: every call on the worker thread becomes a change on the UI thread,
// in the order issued. Rows, counter and progress pile up in one pending update, and one call is
// queued to the UI thread only when none is waiting, so the UI thread takes whatever has piled
// up when it is free and input and painting are never starved.

#include "host.h"
#include "threadsync.h"

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

class TForm1;

class TWindowHost : public THost {
public:
    // The least time between two deliveries of piled-up changes: the counter, the progress and
    // the lists still change up to 40 times a second, and the UI thread leaves the run more of
    // the processors (under wine, 8 ms between deliveries kept a run over two large files
    // about a tenth longer).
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

    explicit TWindowHost(TForm1& form) : Form(form) {}

    void SetCaption(std::int32_t column, const std::string& text) override;
    void AppendRows(TRowBatch batch) override;
    void SetCounter(std::int32_t diffCount) override;
    void SetProgressMax(std::int64_t max) override;
    void SetProgressPosition(std::int64_t position) override;
    void SetCursor(TCursor cursor) override;
    void ShowMessage(const TMessage& message) override;
    void Repaint() override;
    void Finish() override;

    // Carries out, on the UI thread, every change that has piled up, in order.
    void Deliver();
    // The same for at most budget, the rest left in order for the next delivery.
    void DeliverFor(std::chrono::milliseconds budget);

    // How many calls have been queued to the UI thread so far.
    [[nodiscard]] long QueuedCalls() const;

private:
    // One entry of the queue: either an update (rows in order, then the latest progress and
    // counter, -1 where none came) or one other change.
    struct TStep {
        std::vector<TRowBatch> Rows;
        std::int64_t Position = -1;
        std::int32_t Counter = -1;
        std::function<void()> Call;
    };

    // The update at the end of the queue, begun when the last entry is another change.
    TStep& PendingUpdate();
    void AddCall(std::function<void()> call);
    // One delivery of the chain numbered chain, followed by a pause; nothing when another
    // chain has taken its place.
    void DeliverInChain(unsigned chain);
    // Delivers what piled up during the pause after the delivery that began at start, or lets
    // the next change queue a call again; nothing when another chain has taken its place.
    void DeliverLater(std::chrono::steady_clock::time_point start, unsigned chain);
    // Queues the call that delivers, unless one is waiting already. Lock held.
    void PostOnce();
    // From now on deliveries follow one another without rest: queues call (none: nothing)
    // and a delivery now, in a chain that takes the place of the one under way.
    void Hasten(std::function<void()> call);

    TForm1& Form;
    mutable TLock Lock;
    std::deque<TStep> Steps;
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
