// SPDX-License-Identifier: MIT
// The main window's behaviour, written once and run on every control layer through its driver:
// the start-up warnings, the finished state, Break, Enter and Esc, and the saved reports.

#include "formdriver.h"
#include "holdinghost.h"
#include "../support/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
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
