// SPDX-License-Identifier: MIT
// The pacing of the run's changes, on a clock of the test's own: when deliveries come, how
// much one carries out, and what a box or the finish does to that. Drawing that takes time is
// a view that moves the clock on; nothing here sleeps or reads the machine's clock.

#include "fakeui.h"
#include "updatepacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>

namespace {

using std::chrono::milliseconds;

// What was delivered and when (milliseconds of the test's clock). Drawing a counter or a
// caption takes the time set for it; the first counter (1) alone with FirstCounterOnly.
class TFakeView {
public:
    explicit TFakeView(TFakeClock& clock) : Clock(clock) {}

    void Apply(TUpdate& update)
    {
        if (!update.Rows.empty()) {
            std::string offsets;
            for (const TRowBatch& batch : update.Rows)
                for (std::uint64_t offset : batch.Offsets)
                    offsets += " " + std::to_string(offset);
            Note("rows" + offsets);
        }
        if (update.Position >= 0)
            Note("position " + std::to_string(update.Position));
        if (update.Counter >= 0) {
            Note("counter " + std::to_string(update.Counter));
            Clock.Advance(update.Counter == 1 || !FirstCounterOnly ? CounterCost : milliseconds(0));
            if (OnCounter)
                OnCounter(update.Counter);
        }
    }
    void Caption(const std::string& text)
    {
        Note("caption " + text);
        Clock.Advance(CaptionCost);
        if (OnCaption)
            OnCaption(text);
    }
    void Note(std::string what) { Applied.push_back({std::move(what), Clock.Elapsed()}); }

    // When the first entry that begins with what was delivered; -1 for never.
    [[nodiscard]] long long When(const std::string& what) const
    {
        for (const TApplied& a : Applied)
            if (a.What.rfind(what, 0) == 0)
                return a.At;
        return -1;
    }
    // Where in the order it was delivered; -1 for never.
    [[nodiscard]] long long Place(const std::string& what) const
    {
        for (std::size_t i = 0; i < Applied.size(); ++i)
            if (Applied[i].What == what)
                return static_cast<long long>(i);
        return -1;
    }

    struct TApplied {
        std::string What;
        long long At;
    };
    std::vector<TApplied> Applied;
    milliseconds CounterCost{0};
    milliseconds CaptionCost{0};
    bool FirstCounterOnly = false;
    std::function<void(std::int32_t)> OnCounter;
    std::function<void(const std::string&)> OnCaption;

private:
    TFakeClock& Clock;
};

// The pacer on the test's clock and UI thread, and the run's changes as the window host
// issues them.
struct TPacingRig {
    TFakeClock Clock;
    TFakeUi Ui{Clock};
    TFakeView View{Clock};
    TUpdatePacer Pacer{[this]() -> TUiThread& { return Ui; },
                       [this](TUpdate& update) { View.Apply(update); }, Clock};

    void Caption(const std::string& text)
    {
        Pacer.Queue([this, text] { View.Caption(text); });
    }
    void Rows(std::uint64_t offset)
    {
        Pacer.Merge([offset](TUpdate& u) { u.Rows.push_back(TRowBatch{1, {offset}, {7}}); });
    }
    void Position(std::int64_t position)
    {
        Pacer.Merge([position](TUpdate& u) { u.Position = position; });
    }
    void Counter(std::int32_t counter)
    {
        Pacer.Merge([counter](TUpdate& u) { u.Counter = counter; });
    }
    void Finish()
    {
        Pacer.Hasten([this] {
            View.Note("finish");
            Pacer.EndHurry();
        });
    }
    // Blocks until the box has been shown.
    void Box(const std::string& text)
    {
        Pacer.DeliverThenInvoke([this, text] { View.Note("box " + text); });
    }
};

// One pending update, queued once: rows in order, then the latest progress and counter; a
// caption between them splits the update where it was issued.
TEST(UpdatePacing, ChangesPileUpBehindOneQueuedCall)
{
    TPacingRig rig;
    for (std::uint64_t r = 0; r < 6; ++r) {
        if (r == 3)
            rig.Caption("renamed");
        rig.Position(static_cast<std::int64_t>(r));
        rig.Rows(100 + r);
        rig.Counter(static_cast<std::int32_t>(r + 1));
    }
    EXPECT_EQ(rig.Pacer.QueuedCalls(), 1);
    rig.Ui.RunDue();
    std::vector<std::string> order;
    for (const auto& a : rig.View.Applied)
        order.push_back(a.What);
    const std::vector<std::string> expected{"rows 100 101 102", "position 2",       "counter 3",
                                            "caption renamed",  "rows 103 104 105", "position 5",
                                            "counter 6"};
    EXPECT_EQ(order, expected);
}

// After a delivery the next waits the pause; once a pause found nothing, the next change is
// delivered as soon as the UI thread is free.
TEST(UpdatePacing, DeliveriesComeAPauseApart)
{
    TPacingRig rig;
    rig.Counter(1);
    rig.Ui.RunDue();
    rig.Counter(2);
    rig.Ui.RunDue();
    EXPECT_EQ(rig.View.When("counter 2"), -1) << "delivered within the pause";
    ASSERT_TRUE(rig.Ui.RunOne(true));
    EXPECT_EQ(rig.View.When("counter 1"), 0);
    EXPECT_EQ(rig.View.When("counter 2"), TUpdatePacer::Pause.count());
    // The pause after the second finds nothing: the chain ends there.
    ASSERT_TRUE(rig.Ui.RunOne(true));
    EXPECT_FALSE(rig.Ui.RunOne(true));
    rig.Clock.Advance(milliseconds(1000));
    rig.Counter(3);
    const long long issued = rig.Clock.Elapsed();
    rig.Ui.RunDue();
    EXPECT_EQ(rig.View.When("counter 3"), issued);
}

// Where drawing what was delivered keeps the UI thread busy past the pause and its timer's
// slack, the next delivery rests as long again, up to the longest rest: input keeps half of
// the UI thread's time. The run has a new counter ready at every delivery.
TEST(UpdatePacing, SlowDrawingIsFollowedByAsLongARest)
{
    const long long limit = (TUpdatePacer::Pause + TUpdatePacer::TimerSlack).count();
    const struct {
        long long Drawing;
        long long Gap;
    } cases[] = {
        {0, TUpdatePacer::Pause.count()}, {30, 30},  {limit, limit},
        {limit + 1, 2 * (limit + 1)},     {60, 120}, {400, 400 + TUpdatePacer::MostRest.count()},
    };
    for (const auto& c : cases) {
        TPacingRig rig;
        rig.View.CounterCost = milliseconds(c.Drawing);
        rig.View.OnCounter = [&rig](std::int32_t n) {
            if (n < 5)
                rig.Counter(n + 1);
        };
        rig.Counter(1);
        while (rig.Ui.RunOne(true)) {
        }
        ASSERT_EQ(rig.View.Applied.size(), 5u) << c.Drawing;
        for (std::size_t i = 1; i < rig.View.Applied.size(); ++i)
            EXPECT_EQ(rig.View.Applied[i].At - rig.View.Applied[i - 1].At, c.Gap)
                << "drawing " << c.Drawing << " ms, delivery " << i;
    }
}

// The rest after slow drawing leaves the run the processors; once the run waits for its box,
// or is over, what it issued before is delivered as soon as the drawing is over.
TEST(UpdatePacing, ABoxOrTheFinishDoesNotWaitOutTheRest)
{
    constexpr long long drawing = 300;
    enum class TEnd { None, Box, Finish };
    for (const TEnd end : {TEnd::None, TEnd::Box, TEnd::Finish}) {
        TPacingRig rig;
        rig.View.CounterCost = milliseconds(drawing);
        rig.View.FirstCounterOnly = true;
        // Issued while the first counter is being drawn.
        rig.View.OnCounter = [&rig](std::int32_t n) {
            if (n == 1)
                rig.Counter(2);
        };
        rig.Counter(1);
        rig.Ui.RunDue();
        ASSERT_EQ(rig.View.When("counter 2"), -1);
        ASSERT_EQ(rig.Clock.Elapsed(), drawing);
        const long long rested =
            drawing + std::min<long long>(drawing, TUpdatePacer::MostRest.count());
        ASSERT_EQ(rig.Ui.NextTimer(), TClock::TTime{} + milliseconds(rested));
        if (end == TEnd::None) {
            while (rig.Ui.RunOne(true)) {
            }
            EXPECT_EQ(rig.View.When("counter 2"), rested);
            continue;
        }
        if (end == TEnd::Finish) {
            rig.Finish();
            rig.Ui.RunDue();
            EXPECT_EQ(rig.View.When("finish"), drawing);
        } else {
            std::thread worker([&rig] { rig.Box("Something failed."); });
            const bool shown = rig.Ui.RunUntil([&rig] { return rig.View.When("box") >= 0; });
            worker.join();
            ASSERT_TRUE(shown);
            EXPECT_EQ(rig.View.When("box Something failed."), drawing);
            EXPECT_LT(rig.View.Place("counter 2"), rig.View.Place("box Something failed."));
        }
        EXPECT_EQ(rig.View.When("counter 2"), drawing);
    }
}

// Once the run is over, slow drawing of what came before the finish does not delay it by a
// rest: the finish follows as soon as the UI thread is free.
TEST(UpdatePacing, AHurriedDeliveryDoesNotRestAfterSlowDrawing)
{
    TPacingRig rig;
    rig.View.CounterCost = milliseconds(300);
    rig.Counter(1);
    rig.Finish();
    rig.Ui.RunDue();
    EXPECT_EQ(rig.View.When("counter 1"), 0);
    EXPECT_EQ(rig.View.When("finish"), 300);
}

// A pile longer than a slice is delivered a slice at a time, in order, and what else was
// posted meanwhile (input) comes between two slices; a box after the pile comes after all of
// it.
TEST(UpdatePacing, ALongPileIsDeliveredInSlices)
{
    constexpr int captions = 100;
    const long long slice = TUpdatePacer::Slice.count();
    for (const bool box : {false, true}) {
        TPacingRig rig;
        rig.View.CaptionCost = milliseconds(1);
        rig.View.OnCaption = [&rig](const std::string& text) {
            if (text == "3")
                rig.Ui.Post([&rig] { rig.View.Applied.push_back({"input", rig.Clock.Elapsed()}); });
        };
        for (int i = 0; i < captions; ++i)
            rig.Caption(std::to_string(i));
        std::thread worker;
        if (box) {
            worker = std::thread([&rig] { rig.Box("Stopped."); });
            // The box hastens the chain before any of the pile is delivered.
            while (rig.Pacer.QueuedCalls() < 2)
                std::this_thread::yield();
        }
        const bool done =
            rig.Ui.RunUntil([&rig, box] { return rig.View.When(box ? "box" : "caption 99") >= 0; });
        if (worker.joinable())
            worker.join();
        ASSERT_TRUE(done);
        rig.Ui.RunDue();
        for (int i = 1; i < captions; ++i)
            EXPECT_LT(rig.View.Place("caption " + std::to_string(i - 1)),
                      rig.View.Place("caption " + std::to_string(i)));
        // Input waits for the slice under way, and no longer.
        const long long input = rig.View.Place("input");
        EXPECT_EQ(input, rig.View.Place("caption " + std::to_string(slice - 1)) + 1);
        EXPECT_EQ(rig.View.When("input"), slice);
        if (box) {
            EXPECT_EQ(rig.View.Place("box Stopped."),
                      static_cast<long long>(rig.View.Applied.size()) - 1);
        }
    }
}

// A step that changes many controls hands each change over with Next: they come right after
// the step, in the order handed over and before whatever was issued after it, and a delivery
// stops between two of them once its slice is spent, so that input comes first. Outside a
// delivery, what is handed over is carried out at once.
TEST(UpdatePacing, WorkHandedOverByAStepFollowsItWithinTheSlice)
{
    constexpr int lists = 60;
    const long long slice = TUpdatePacer::Slice.count();
    TFakeClock clock;
    TFakeUi ui{clock};
    TFakeView view{clock};
    TUpdatePacer* handOver = nullptr;
    TUpdatePacer pacer{[&ui]() -> TUiThread& { return ui; },
                       [&](TUpdate&) {
                           view.Note("rows");
                           for (int i = 0; i < lists; ++i)
                               handOver->Next([&, i] {
                                   view.Note("list " + std::to_string(i));
                                   clock.Advance(milliseconds(1));
                                   if (i == 3)
                                       ui.Post([&] { view.Note("input"); });
                               });
                           handOver->Next([&] { view.Note("counter"); });
                       },
                       clock};
    handOver = &pacer;
    pacer.Merge([](TUpdate& u) { u.Rows.push_back(TRowBatch{1, {0}, {7}}); });
    pacer.Queue([&] { view.Note("caption after"); });
    while (view.When("caption after") < 0 && ui.RunOne(true)) {
    }
    ASSERT_GE(view.When("caption after"), 0);

    std::vector<std::string> expected{"rows"};
    for (int i = 0; i < lists; ++i) {
        expected.push_back("list " + std::to_string(i));
        if (i == slice - 1)
            expected.push_back("input");
    }
    expected.push_back("counter");
    expected.push_back("caption after");
    std::vector<std::string> delivered;
    for (const auto& applied : view.Applied)
        delivered.push_back(applied.What);
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(view.When("input"), slice);

    pacer.Next([&] { view.Note("at once"); });
    EXPECT_EQ(view.Applied.back().What, "at once");
}

} // namespace
