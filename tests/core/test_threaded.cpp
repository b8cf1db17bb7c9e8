// SPDX-License-Identifier: MIT
// The run on a worker thread whose changes are carried out on another thread, the way the window
// does it, with reports saved while it runs; with one worker and with two. Built also under
// ThreadSanitizer.

#include "comparefiles.h"
#include "report.h"
#include "testutil.h"
#include "../support/tablerows.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Hands each change over to the "UI" thread in the order issued; a message blocks the worker
// until the UI thread has shown it.
class THandOverHost : public THost {
public:
    explicit THandOverHost(TCFiles& files) : Files(files) {}

    void SetCaption(std::int32_t column, const std::string& text) override
    {
        Post([this, column, text] { Files.SetCaption(column, text); });
    }
    void AppendRows(TRowBatch batch) override
    {
        auto applied = std::make_shared<std::promise<void>>();
        std::future<void> done = applied->get_future();
        Post([this, b = std::move(batch), applied] {
            Files.AppendRows(b);
            if (OnRows)
                OnRows();
            applied->set_value();
        });
        // Waiting here lets a test press Break at a known block; otherwise rows flow on.
        if (WaitForRows)
            done.wait();
    }
    void SetCounter(std::int32_t diffCount) override
    {
        Post([this, diffCount] { Counter = diffCount; });
    }
    void SetProgressMax(std::int64_t) override {}
    void SetProgressPosition(std::int64_t) override {}
    void SetCursor(TCursor) override {}
    void ShowMessage(const TMessage& message) override
    {
        std::promise<void> shown;
        std::future<void> done = shown.get_future();
        Post([this, message, &shown] {
            Messages.push_back(message.Text);
            shown.set_value();
        });
        done.wait();
    }
    void Repaint() override {}
    void Finish() override
    {
        Post([this] { Finished = true; });
    }

    // Runs on the UI thread: carries out what has arrived; false once nothing more will come.
    bool Pump()
    {
        std::deque<std::function<void()>> work;
        {
            std::unique_lock<std::mutex> lock(Lock);
            Arrived.wait_for(lock, std::chrono::milliseconds(1), [this] { return !Queue.empty(); });
            work.swap(Queue);
        }
        for (auto& change : work)
            change();
        return !Finished;
    }

    std::int32_t Counter = 0;
    std::vector<std::string> Messages;
    bool WaitForRows = false;
    std::function<void()> OnRows;
    bool Finished = false;

private:
    void Post(std::function<void()> change)
    {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Queue.push_back(std::move(change));
        }
        Arrived.notify_one();
    }

    TCFiles& Files;
    std::mutex Lock;
    std::condition_variable Arrived;
    std::deque<std::function<void()>> Queue;
};

struct TThreadedCase {
    const char* Name;
    std::size_t Size;
    bool PressBreak;
    std::int32_t Workers;
};

class Threaded : public ::testing::TestWithParam<TThreadedCase> {};

TEST_P(Threaded, ReportsSavedDuringTheRunHoldOnlyCompleteRows)
{
    const TThreadedCase& c = GetParam();
    TTempDir dir;
    std::string a = RandomBytes(c.Size, 5);
    std::string b = a;
    for (std::size_t i = 0; i < b.size(); i += 3)
        b[i] = static_cast<char>(b[i] ^ 0x5A);
    WriteBytes(dir / "a", a);
    WriteBytes(dir / "b", b);

    TCFiles files(2);
    files.SetCaption(0, "OFFSET");
    CaptionFiles(files, {dir / "a", dir / "b"});
    TRunState state;
    THandOverHost host(files);
    TCompareOptions options;
    options.MaxChunkBlocks = 1;
    options.Workers = c.Workers;
    if (c.PressBreak) {
        host.WaitForRows = true;
        host.OnRows = [&] { state.StopRequested = true; };
    }
    std::thread worker([&] { CompareFiles(files, state, host, options); });

    int saves = 0;
    while (host.Pump()) {
        // A save on the UI thread while the worker goes on: the count may run ahead of the rows,
        // never the other way round, and only whole rows are written.
        const std::int32_t count = state.DiffCount.load();
        std::int64_t rowLines = -7;
        WriteReport(files, count, TLayout::Hex, [&](std::string_view data) {
            rowLines += std::count(data.begin(), data.end(), '\n');
            return true;
        });
        EXPECT_LE(rowLines, count);
        EXPECT_EQ(rowLines, std::min<std::int64_t>(count, files.CompleteRows()));
        ++saves;
    }
    worker.join();

    EXPECT_GT(saves, 0);
    EXPECT_EQ(files.CompleteRows(), state.DiffCount.load());
    EXPECT_EQ(host.Counter, state.DiffCount.load());
    if (c.PressBreak) {
        // Break came with the first block's rows: that block is all there is.
        EXPECT_EQ(state.DiffCount.load(), 10240 / 3 + 1);
        EXPECT_TRUE(host.Messages.empty());
    } else {
        EXPECT_EQ(state.DiffCount.load(), DifferenceLimit);
        EXPECT_EQ(host.Messages,
                  std::vector<std::string>{"Too many differences.\nComparing is over!"});
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Threaded,
                         ::testing::Values(TThreadedCase{"UpToTheLimit", 200000, false, 1},
                                           TThreadedCase{"WithBreak", 400000, true, 1},
                                           TThreadedCase{"TwoWorkersToTheLimit", 200000, false, 2},
                                           TThreadedCase{"TwoWorkersWithBreak", 400000, true, 2},
                                           TThreadedCase{"EightWorkersToTheLimit", 200000, false,
                                                         8},
                                           TThreadedCase{"EightWorkersWithBreak", 400000, true, 8}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
