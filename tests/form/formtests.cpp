// SPDX-License-Identifier: MIT
// The main window's behaviour, written once and run on every control layer through its driver:
// the start-up warnings, the finished state, Break, Enter and Esc, and the saved reports.

#include "formdriver.h"
#include "holdinghost.h"
#include "../support/tempdir.h"
#include "stalledreader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int Patience = 20000;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Five blocks of 10240 bytes, the second file differing once in each.
std::vector<std::string> BlockFiles(const TTempDir& dir)
{
    const std::string same(5 * 10240, '\0');
    std::string other = same;
    for (int b = 0; b < 5; ++b)
        other[static_cast<std::size_t>(b) * 10240 + 7] = '\x01';
    return {dir.Write("same", same), dir.Write("other", other)};
}

// A window on the layer's driver, its run held at a block when asked. The run is let go and
// the window closed before the host that held it goes.
struct TWindow {
    explicit TWindow(std::vector<std::string> files, std::int64_t holdAt = -1)
        : Driver(MakeFormDriver())
    {
        Driver->Open(std::move(files), [&](TForm1& form) {
            if (holdAt < 0)
                return;
            Hold = std::make_unique<THoldingHost>(form.WindowHost(), holdAt);
            form.SetRunHost(Hold.get());
        });
    }
    ~TWindow()
    {
        if (Hold)
            Hold->Release();
        Driver.reset();
    }
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    [[nodiscard]] bool Finished() const
    {
        return Driver->WaitFor([&] { return Driver->Enabled("Button1"); }, Patience);
    }
    [[nodiscard]] bool Held() const
    {
        return Driver->WaitFor([&] { return Hold->Reached.load(); }, Patience);
    }

    std::unique_ptr<TFormDriver> Driver;
    std::unique_ptr<THoldingHost> Hold;
};

} // namespace

// One name or none: the warning in Polish, the program ends, nothing is built or run.
TEST(FormStartUp, TooFewNamesWarnAndEnd)
{
    const struct {
        std::vector<std::string> Args;
        const char* Text;
    } cases[] = {
        {{}, "Jako parametr programu podaj nazwy plików do porównania!"},
        {{"only.bin"}, "Żeby porównywać potrzebne są co najmniej DWA pliki!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TWindow w(c.Args);
        EXPECT_TRUE(w.Driver->WaitFor([&] { return w.Driver->Ended(); }, Patience));
        const std::vector<TMessageBox> boxes = w.Driver->Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Caption, "Ostrzeżenie");
        EXPECT_EQ(boxes[0].Text, c.Text);
        EXPECT_EQ(boxes[0].Informative, "");
        EXPECT_EQ(boxes[0].Icon, TIcon::Warning);
        w.Driver->Pump(20);
        // The window never shows, behind the warning or after it.
        EXPECT_FALSE(w.Driver->Visible("Form1"));
        EXPECT_EQ(w.Driver->Form().Files, nullptr);
        EXPECT_EQ(w.Driver->Form().Worker(), nullptr);
        EXPECT_FALSE(w.Driver->Exists("Lists0"));
    }
}

// After a run over three files: captions with sizes, the rows in every column, the counter,
// Break greyed, OK enabled and the progress gone.
TEST(FormRun, FinishedState)
{
    TTempDir dir;
    const std::vector<std::string> files{dir.Write("a", "abcdef"), dir.Write("b", "abXdeZ"),
                                         dir.Write("c", "abcde")};
    TWindow w(files);
    ASSERT_TRUE(w.Finished());
    TFormDriver& d = *w.Driver;
    EXPECT_EQ(d.Text("Form1"), "Quorvel v.1.1");
    EXPECT_EQ(w.Driver->Form().State(), TForm1::TState::Finished);
    EXPECT_FALSE(d.Enabled("Button2"));
    EXPECT_FALSE(d.Visible("Panel1"));
    EXPECT_TRUE(d.Visible("SpeedButton1") && d.Enabled("SpeedButton1"));
    EXPECT_EQ(d.Text("Label1"), "2");
    EXPECT_EQ(d.Text("Label2"), "Number of differences :");
    EXPECT_EQ(d.Text("Labels0"), "OFFSET");
    EXPECT_EQ(d.Text("Labels1"), files[0] + " <6b>");
    EXPECT_EQ(d.Text("Labels2"), files[1] + " <6b>");
    EXPECT_EQ(d.Text("Labels3"), files[2] + " <5b>");
    const std::vector<std::vector<std::string>> rows{
        {"0x0000000002     000000000002", "0x63    099", "0x58    088", "0x63    099"},
        {"0x0000000005     000000000005", "0x66    102", "0x5A    090", "(eof)"},
    };
    for (int c = 0; c <= 3; ++c) {
        const std::string list = "Lists" + std::to_string(c);
        ASSERT_EQ(d.RowCount(list), 2) << list;
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(d.RowText(list, r),
                      rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                << list << " row " << r;
    }
    EXPECT_TRUE(d.Boxes().empty());
    EXPECT_FALSE(d.Ended());
}

// The UI thread waiting for a worker carries out the calls the worker waits for, as they come,
// and its wait ends once the worker has: a worker that waits on the UI thread many times in a
// row is not held up by the wait, and nothing is carried out on any other thread.
TEST(FormWorker, WaitCarriesOutTheCallsTheWorkerWaitsFor)
{
    TTempDir dir;
    TWindow w({dir.Write("a", "abc"), dir.Write("b", "abd")});
    ASSERT_TRUE(w.Finished());
    TForm1& form = w.Driver->Form();
    TWindowControl& window = *form.Window;
    const std::thread::id ui = std::this_thread::get_id();
    constexpr int calls = 50;
    int invoked = 0;
    bool onUi = true;
    std::atomic<int> posted{0};
    const std::unique_ptr<TWorkerThread> worker = form.Toolkit().MakeWorkerThread();
    ASSERT_TRUE(worker->Start([&] {
        for (int i = 0; i < calls; ++i) {
            window.Post([&posted] { ++posted; });
            window.Invoke([&] {
                onUi = onUi && std::this_thread::get_id() == ui;
                ++invoked;
            });
        }
    }));
    worker->Wait();
    EXPECT_EQ(invoked, calls);
    EXPECT_TRUE(onUi);
    // What was only queued comes with the window's own loop, each call once.
    EXPECT_TRUE(w.Driver->WaitFor([&posted] { return posted.load() == calls; }, Patience));
    w.Driver->Pump(0);
    EXPECT_EQ(posted.load(), calls);
}

// Break greys at once; the run ends after the block under way, no box follows, and closing is
// refused until the finish.
TEST(FormRun, BreakEndsAfterTheBlockUnderWay)
{
    TTempDir dir;
    TWindow w(BlockFiles(dir), 2);
    TFormDriver& d = *w.Driver;
    ASSERT_TRUE(w.Held());
    EXPECT_EQ(d.Form().State(), TForm1::TState::Comparing);
    EXPECT_TRUE(d.Focused("Button2"));
    EXPECT_FALSE(d.Enabled("Button1"));
    d.Click("Button2");
    EXPECT_FALSE(d.Enabled("Button2"));
    EXPECT_EQ(d.Form().State(), TForm1::TState::Stopping);
    d.RequestClose();
    d.Pump(20);
    EXPECT_FALSE(d.Ended());
    w.Hold->Release();
    ASSERT_TRUE(w.Finished());
    EXPECT_EQ(d.RowCount("Lists1"), 2);
    EXPECT_EQ(d.Text("Label1"), "2");
    EXPECT_EQ(d.RowText("Lists0", 1), "0x0000002807     000000010247");
    EXPECT_TRUE(d.Boxes().empty());
    d.RequestClose();
    EXPECT_TRUE(d.WaitFor([&] { return d.Ended(); }, Patience));
}

// Enter and Esc: Esc presses the first enabled of OK and Break; Enter the focused button, else
// OK when enabled; with Shift, Ctrl or Alt held neither presses anything.
TEST(FormKeys, EnterAndEsc)
{
    enum TThen { Nothing, Break, Close };
    const struct {
        const char* What;
        bool Running;
        const char* Focus;
        TTestKey Key;
        int Modifiers;
        TThen Then;
    } cases[] = {
        {"Esc while comparing is Break", true, "", TTestKey::Escape, mdNone, Break},
        {"Enter on Break is Break", true, "Button2", TTestKey::Enter, mdNone, Break},
        {"Shift+Enter on Break", true, "Button2", TTestKey::Enter, mdShift, Nothing},
        {"Ctrl+Esc while comparing", true, "", TTestKey::Escape, mdCtrl, Nothing},
        {"Enter on a list while comparing", true, "Lists1", TTestKey::Enter, mdNone, Nothing},
        {"Esc when finished is OK", false, "", TTestKey::Escape, mdNone, Close},
        {"Enter on a list when finished is OK", false, "Lists1", TTestKey::Enter, mdNone, Close},
        {"Enter on OK when finished", false, "Button1", TTestKey::Enter, mdNone, Close},
        {"Alt+Enter on OK when finished", false, "Button1", TTestKey::Enter, mdAlt, Nothing},
        {"Shift+Esc when finished", false, "", TTestKey::Escape, mdShift, Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        TWindow w(BlockFiles(dir), c.Running ? 2 : -1);
        TFormDriver& d = *w.Driver;
        ASSERT_TRUE(c.Running ? w.Held() : w.Finished());
        if (*c.Focus != '\0')
            d.Focus(c.Focus);
        d.Key(c.Key, c.Modifiers);
        d.Pump(20);
        EXPECT_EQ(d.Ended(), c.Then == Close);
        if (c.Running) {
            EXPECT_EQ(d.Enabled("Button2"), c.Then != Break);
            EXPECT_EQ(d.Form().State(),
                      c.Then == Break ? TForm1::TState::Stopping : TForm1::TState::Comparing);
        }
        EXPECT_TRUE(d.Boxes().empty());
    }
}

// Both save buttons, by click and by accelerator, write the report's bytes: the count, the
// files with their sizes, and a row per difference, "eof" where a file has ended.
TEST(FormSave, WritesTheReport)
{
    const struct {
        const char* What;
        bool ByKey;
        bool Hex;
    } cases[] = {
        {"Save (Hex) clicked", false, true},
        {"Save (Dec) clicked", false, false},
        {"Alt+H", true, true},
        {"Alt+D", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        const std::string a = dir.Write("a", "abcdef");
        const std::string b = dir.Write("b", "abXde");
        TWindow w({a, b});
        TFormDriver& d = *w.Driver;
        ASSERT_TRUE(w.Finished());
        const std::string target = dir.File("saved.txt");
        d.AnswerSave(target);
        if (c.ByKey)
            d.Key(c.Hex ? TTestKey::LetterH : TTestKey::LetterD, mdAlt);
        else
            d.Click(c.Hex ? "SpeedButton1" : "SpeedButton2");
        ASSERT_TRUE(d.WaitFor([&] { return fs::exists(fs::u8path(target)); }, Patience));
        const std::string head = ";Number of differences\r\n" +
                                 std::string(c.Hex ? "2 (0x2)" : "2") + "\r\n\r\nF1 - " + a +
                                 " <6b>\r\nF2 - " + b + " <5b>\r\n\r\n;OFFSET      F1   F2   \r\n";
        const std::string rows = c.Hex ? "0x0000000002 0x63 0x58 \r\n0x0000000005 0x66 eof  \r\n"
                                       : "000000000002 099  088  \r\n000000000005 102  eof  \r\n";
        EXPECT_EQ(ReadAll(target), head + rows);
        EXPECT_EQ(d.SaveDialogsShown(), 1);
        EXPECT_TRUE(d.Boxes().empty());
        EXPECT_FALSE(d.Ended());
    }
}

// A save the user cancels writes nothing and says nothing.
TEST(FormSave, CancelWritesNothing)
{
    TTempDir dir;
    TWindow w({dir.Write("a", "abc"), dir.Write("b", "abd")});
    TFormDriver& d = *w.Driver;
    ASSERT_TRUE(w.Finished());
    d.AnswerSave("");
    d.Click("SpeedButton1");
    d.Pump(20);
    EXPECT_EQ(d.SaveDialogsShown(), 1);
    EXPECT_FALSE(fs::exists(fs::u8path(dir.File("saved.txt"))));
    EXPECT_TRUE(d.Boxes().empty());
}

// A save into a pipe whose reader never reads holds neither the window nor the program. While
// the save waits on the full pipe, the UI thread goes on handling the calls posted to it, and
// Break stays usable. Break gives the save up without a box; the window then is as it was and
// saves again. Closing gives the save up and ends the program.
TEST(FormSave, StalledReaderHoldsNothing)
{
    enum TGiveUp { ByBreak, ByEsc, ByClosing };
    const struct {
        const char* What;
        TGiveUp How;
    } cases[] = {{"Break", ByBreak}, {"Esc (OK)", ByEsc}, {"close button", ByClosing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        // 20000 differences: a report of hundreds of kilobytes, far more than a pipe holds.
        const std::string a = dir.Write("a", std::string(20000, '\0'));
        const std::string b = dir.Write("b", std::string(20000, '\x01'));
        TWindow w({a, b});
        TFormDriver& d = *w.Driver;
        ASSERT_TRUE(w.Finished());
        ASSERT_FALSE(d.Enabled("Button2"));
        TStalledReader reader(dir.File(""));
        ASSERT_TRUE(reader.Ok());
        // Only against a hang: should the save hold the UI thread, the reader goes away after
        // this, the save fails, and the click returns to fail the test.
        TReleaseAfter net(reader, std::chrono::seconds(60));
        bool served = false;
        bool breakUsable = false;
        int turns = 0;
        // Looks once per turn of the UI thread's loop, until the save waits on the full pipe.
        std::function<void()> look = [&] {
            if (net.HasExpired())
                return;
            ++turns;
            // The report is far larger than the pipe: while it is full, the save is waiting.
            if (!reader.Full()) {
                d.Form().Window->Post(look);
                return;
            }
            served = true;
            breakUsable = d.Enabled("Button2");
            if (c.How == ByBreak)
                d.Click("Button2");
            else if (c.How == ByEsc)
                d.Key(TTestKey::Escape);
            else
                d.RequestClose();
        };
        d.Form().Window->Post(look);
        d.AnswerSave(reader.Name());
        d.Click("SpeedButton1");
        net.Disarm();
        EXPECT_FALSE(net.HasExpired()) << "the save held the UI thread";
        EXPECT_TRUE(served) << turns << " turns";
        EXPECT_TRUE(breakUsable);
        EXPECT_TRUE(d.Boxes().empty());
        if (c.How != ByBreak) {
            EXPECT_TRUE(d.WaitFor([&] { return d.Ended(); }, Patience));
            continue;
        }
        EXPECT_FALSE(d.Ended());
        EXPECT_EQ(d.Form().State(), TForm1::TState::Finished);
        EXPECT_FALSE(d.Enabled("Button2"));
        // The window saves again, whole.
        const std::string target = dir.File("saved.txt");
        d.AnswerSave(target);
        d.Click("SpeedButton2");
        const std::string head = ";Number of differences\r\n20000\r\n\r\nF1 - " + a +
                                 " <20000b>\r\nF2 - " + b +
                                 " <20000b>\r\n\r\n;OFFSET      F1   F2   \r\n";
        const std::string saved = ReadAll(target);
        EXPECT_EQ(saved.substr(0, head.size()), head);
        // Every row: twelve decimal digits and a space, then 000 and 001, each and two spaces.
        EXPECT_EQ(saved.size(), head.size() + 20000u * 25u);
        EXPECT_EQ(saved.substr(head.size(), 25), "000000000000 000  001  \r\n");
        EXPECT_TRUE(d.Boxes().empty());
    }
}

// The lists move together: a row chosen by mouse or keyboard in any list is chosen in all,
// each scrolled to the same top row.
TEST(FormLists, SelectionCoupled)
{
    TTempDir dir;
    // 300 differing bytes: more rows than a list shows.
    TWindow w({dir.Write("a", std::string(300, 'a')), dir.Write("b", std::string(300, 'b'))});
    TFormDriver& d = *w.Driver;
    ASSERT_TRUE(w.Finished());
    const auto rowsEverywhere = [&](std::int64_t row, std::int64_t top) {
        for (const char* list : {"Lists0", "Lists1", "Lists2"}) {
            EXPECT_EQ(d.ItemIndex(list), row) << list;
            EXPECT_EQ(d.TopIndex(list), top) << list;
        }
    };
    rowsEverywhere(-1, 0);
    const struct {
        const char* List;
        int Row;
    } clicks[] = {{"Lists0", 3}, {"Lists2", 5}, {"Lists1", 0}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.List);
        d.Click(c.List, c.Row);
        rowsEverywhere(c.Row, 0);
    }
    d.Key(TTestKey::End);
    EXPECT_EQ(d.ItemIndex("Lists1"), 299);
    EXPECT_GT(d.TopIndex("Lists1"), 0);
    rowsEverywhere(299, d.TopIndex("Lists1"));
    d.Focus("Lists2");
    d.Key(TTestKey::Home);
    rowsEverywhere(0, 0);
}
