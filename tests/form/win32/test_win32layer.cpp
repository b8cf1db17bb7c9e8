// SPDX-License-Identifier: MIT
// What the Win32 layer itself must get right under the form: the command line split as one
// string, lists that keep no rows yet show and read every row, the keys routed as the loop
// routes them, the frame switch, anchors and the least size. Runs in-process under wine.

#include "commandline.h"
#include "formdriver.h"
#include "widename.h"
#include "win32controls.h"
#include "win32window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// A scratch folder of its own, removed with everything in it.
class TScratch {
public:
    TScratch()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        Dir = Utf8Name(base) + "quorvel-w32-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(Count++);
        CreateDirectoryW(WideName(Dir).c_str(), nullptr);
    }
    ~TScratch()
    {
        for (const std::string& file : Files)
            DeleteFileW(WideName(file).c_str());
        RemoveDirectoryW(WideName(Dir).c_str());
    }
    // Writes bytes to name in the folder; the path.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = Dir + "\\" + name;
        const HANDLE file = CreateFileW(WideName(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        Files.push_back(path);
        return path;
    }
    std::string Read(const std::string& path)
    {
        Files.push_back(path);
        const HANDLE file = CreateFileW(WideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return "<missing>";
        std::string bytes(1 << 20, '\0');
        DWORD read = 0;
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }
    std::string Dir;

private:
    std::vector<std::string> Files;
    static inline int Count = 0;
};

// Two files that differ at every offset of the first size bytes.
std::vector<std::string> DifferentFiles(TScratch& scratch, std::size_t size,
                                        const std::string& first = "a.bin",
                                        const std::string& second = "b.bin")
{
    std::string a(size, '\0');
    std::string b(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        a[i] = static_cast<char>(i * 7);
        b[i] = static_cast<char>(i * 7 + 1);
    }
    return {scratch.Write(first, a), scratch.Write(second, b)};
}

// A byte as a file column shows it, written here from its definition.
std::string ByteShown(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X    %03u", value, value);
    return text;
}

bool IsFinished(TFormDriver& driver)
{
    return driver.Enabled("Button1");
}

// A form that has compared files and finished; null when it did not finish in time.
std::unique_ptr<TFormDriver> Finished(const std::vector<std::string>& files)
{
    auto driver = MakeFormDriver();
    driver->Open(files);
    if (!driver->WaitFor([&] { return IsFinished(*driver); }, 30000))
        return nullptr;
    return driver;
}

} // namespace

TEST(Win32CommandLine, SplitsAsOneString)
{
    struct TCase {
        const wchar_t* Line;
        std::vector<std::string> Args;
    };
    const TCase cases[] = {
        {L"quorvel.exe", {}},
        {L"\"C:\\Program Files\\Quorvel\\quorvel.exe\" a.bin b.bin", {"a.bin", "b.bin"}},
        // Blanks and control characters split; quotes keep blanks and go, wherever they stand.
        {L"q  a.bin\tb.bin\x01"
         L"c.bin ",
         {"a.bin", "b.bin", "c.bin"}},
        {L"q \"my file.bin\" x\"y z\"w", {"my file.bin", "xy zw"}},
        // A backslash is part of a name, never an escape.
        {L"q C:\\dir\\ \"end\\\" x", {"C:\\dir\\", "end\\", "x"}},
        // Names outside any ANSI code page arrive whole, as UTF-8.
        {L"q \u017C\u00F3\u0142w.bin \u0444\u0430\u0439\u043B \u65E5\u672C.bin",
         {"\xC5\xBC\xC3\xB3\xC5\x82w.bin", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB",
          "\xE6\x97\xA5\xE6\x9C\xAC.bin"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitCommandLine(c.Line), c.Args) << Utf8Name(c.Line);
}

TEST(Win32Window, ListsKeepNoRowsYetShowAndReadEveryRow)
{
    TScratch scratch;
    const auto files = DifferentFiles(scratch, 20000);
    const auto driver = MakeFormDriver();
    driver->Open(files);
    ASSERT_TRUE(driver->WaitFor([&] { return IsFinished(*driver); }, 30000));
    TForm1& form = driver->Form();
    ASSERT_EQ(form.Files->CompleteRows(), 20000);
    for (const char* name : {"Lists0", "Lists1", "Lists2"}) {
        auto* list = dynamic_cast<TWinList*>(dynamic_cast<TWinWindow&>(*form.Window).Find(name));
        ASSERT_NE(list, nullptr) << name;
        // An owner-data list box: the rows are the table's, drawn and read on demand.
        const LONG_PTR style = GetWindowLongPtrW(list->Handle(), GWL_STYLE);
        EXPECT_EQ(style & (LBS_NODATA | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS),
                  LBS_NODATA | LBS_OWNERDRAWFIXED)
            << name;
        EXPECT_EQ(driver->RowCount(name), 20000) << name;
    }
    const struct {
        const char* List;
        std::int64_t Row;
        std::string Text;
    } rows[] = {
        {"Lists0", 0, "0x0000000000     000000000000"},
        {"Lists0", 19999, "0x0000004E1F     000000019999"},
        {"Lists1", 1, "0x07    007"},
        {"Lists2", 19999, ByteShown(static_cast<unsigned char>(19999 * 7 + 1))},
    };
    for (const auto& row : rows)
        EXPECT_EQ(driver->RowText(row.List, row.Row), row.Text) << row.List << " " << row.Row;
    // Past the end the list says so, as a list box does.
    EXPECT_EQ(driver->RowText("Lists1", 20000), "");
}

// On screen, a list takes its new count and a control its new place at once, and a list that
// goes leaves nothing behind that could reach it.
TEST(Win32Window, OnScreenControlsTakeCountsAndPlacesAtOnce)
{
    TScratch scratch;
    const auto files = DifferentFiles(scratch, 500);
    const auto driver = MakeFormDriver();
    driver->Open(files);
    ASSERT_TRUE(driver->WaitFor([&] { return IsFinished(*driver); }, 30000));
    TForm1& form = driver->Form();
    auto& window = dynamic_cast<TWinWindow&>(*form.Window);

    auto kept = window.MakeList("Kept", *form.Files, 1, {10, 30, 50, 60});
    auto gone = window.MakeList("Gone", *form.Files, 2, {70, 30, 50, 60});
    kept->SetVisible(true);
    gone->SetVisible(true);
    const HWND keptList = dynamic_cast<TWinList&>(*kept).Handle();
    driver->Pump(0);

    kept->ShowRows(500);
    gone->ShowRows(500);
    kept->SetBounds({20, 40, 80, 90});
    EXPECT_EQ(SendMessageW(keptList, LB_GETCOUNT, 0, 0), 500);
    EXPECT_EQ(kept->RowCount(), 500);
    // Read from the native window before any message has been let through.
    const TBounds placed = driver->Bounds("Kept");
    EXPECT_EQ(placed.Left, 20);
    EXPECT_EQ(placed.Top, 40);
    EXPECT_EQ(placed.Width, 80);
    EXPECT_EQ(placed.Height, 90);
    gone.reset();

    driver->Pump(0);
    EXPECT_EQ(kept->RowCount(), 500);
    // The form's own lists went on as before.
    EXPECT_EQ(driver->RowCount("Lists2"), 500);
}

namespace {

// The list whose frame paints are counted, and how many came.
HWND Painted = nullptr;
int FramePaints = 0;

LRESULT CALLBACK CountFramePaints(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->hwnd == Painted && call->message == WM_NCPAINT)
        ++FramePaints;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

// Rows added below the rows in view change only the scroll bar, and it is painted again only
// where it then looks otherwise: with a few pages its thumb shrinks, with many it stays at its
// least size where it was. The list takes its count either way.
TEST(Win32Window, AScrollBarIsPaintedAgainOnlyWhereItLooksOtherwise)
{
    TScratch scratch;
    const auto files = DifferentFiles(scratch, 8000);
    const auto driver = MakeFormDriver();
    driver->Open(files);
    ASSERT_TRUE(driver->WaitFor([&] { return IsFinished(*driver); }, 30000));
    TForm1& form = driver->Form();
    auto& window = dynamic_cast<TWinWindow&>(*form.Window);
    const struct {
        std::int64_t From;
        std::int64_t To;
        bool Repainted;
    } cases[] = {{30, 40, true}, {40, 120, true}, {5000, 6000, false}, {6000, 8000, false}};
    for (const auto& c : cases) {
        auto list = window.MakeList("Watched", *form.Files, 1, {10, 30, 60, 300});
        list->SetVisible(true);
        list->ShowRows(c.From);
        driver->Pump(50);
        Painted = dynamic_cast<TWinList&>(*list).Handle();
        FramePaints = 0;
        const HHOOK hook =
            SetWindowsHookExW(WH_CALLWNDPROC, CountFramePaints, nullptr, GetCurrentThreadId());
        list->ShowRows(c.To);
        driver->Pump(50);
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(FramePaints > 0, c.Repainted) << c.From << " to " << c.To;
        EXPECT_EQ(SendMessageW(Painted, LB_GETCOUNT, 0, 0), c.To);
        SCROLLBARINFO bar{};
        bar.cbSize = sizeof(bar);
        ASSERT_TRUE(GetScrollBarInfo(Painted, OBJID_VSCROLL, &bar));
        EXPECT_EQ(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE, 0u) << c.From << " to " << c.To;
    }
}

TEST(Win32Window, KeysAreRoutedAsTheLoopRoutesThem)
{
    TScratch scratch;
    const auto files = DifferentFiles(scratch, 300);
    const auto driver = MakeFormDriver();
    driver->Open(files);
    ASSERT_TRUE(driver->WaitFor([&] { return IsFinished(*driver); }, 30000));
    const std::string target = scratch.Dir + "\\saved.txt";
    driver->AnswerSave(target);

    // Alt with the letter presses a save button; the letter alone, or with Ctrl, does not.
    driver->Focus("Lists1");
    driver->Key(TTestKey::LetterH);
    driver->Key(TTestKey::LetterH, mdCtrl | mdAlt);
    EXPECT_EQ(driver->SaveDialogsShown(), 0);
    driver->Key(TTestKey::LetterH, mdAlt);
    EXPECT_EQ(driver->SaveDialogsShown(), 1);
    EXPECT_EQ(scratch.Read(target).rfind(";Number of differences\r\n300 (0x12C)\r\n", 0), 0u);
    driver->Key(TTestKey::LetterD, mdAlt);
    EXPECT_EQ(driver->SaveDialogsShown(), 2);
    EXPECT_EQ(scratch.Read(target).rfind(";Number of differences\r\n300\r\n\r\n", 0), 0u);
    // The save buttons never took the focus.
    EXPECT_TRUE(driver->Focused("Lists1"));

    // Down in one list moves them all, through the list box's own keyboard handling.
    driver->Key(TTestKey::Home);
    driver->Key(TTestKey::Down);
    driver->Key(TTestKey::Down);
    for (const char* name : {"Lists0", "Lists1", "Lists2"})
        EXPECT_EQ(driver->ItemIndex(name), 2) << name;
    driver->Key(TTestKey::End);
    for (const char* name : {"Lists0", "Lists1", "Lists2"}) {
        EXPECT_EQ(driver->ItemIndex(name), 299) << name;
        EXPECT_EQ(driver->TopIndex(name), driver->TopIndex("Lists1")) << name;
    }
    EXPECT_GT(driver->TopIndex("Lists0"), 0);

    // Enter with a modifier presses nothing, not even OK as the default button.
    for (int held : {mdShift, mdCtrl, mdAlt}) {
        driver->Key(TTestKey::Enter, held);
        EXPECT_FALSE(driver->Ended()) << held;
    }
    driver->Key(TTestKey::Enter);
    EXPECT_TRUE(driver->Ended());
}

TEST(Win32Window, FrameSwitchKeepsOuterSizeAndAnchorsFollow)
{
    TScratch scratch;
    const auto files = DifferentFiles(scratch, 10);
    const auto driver = MakeFormDriver();
    RECT fixedFrame{};
    RECT fixedClient{};
    driver->Open(files, [&](TForm1& form) {
        const HWND window = dynamic_cast<TWinWindow&>(*form.Window).Handle();
        GetWindowRect(window, &fixedFrame);
        GetClientRect(window, &fixedClient);
    });
    // As designed: the outer corner at 192, 108, the client area 570 x 388 (at 96 DPI).
    EXPECT_EQ(fixedFrame.left, 192);
    EXPECT_EQ(fixedFrame.top, 108);
    EXPECT_EQ(fixedClient.right, 570);
    EXPECT_EQ(fixedClient.bottom, 388);
    auto& window = dynamic_cast<TWinWindow&>(*driver->Form().Window);
    ASSERT_TRUE(driver->WaitFor([&] { return window.Sizeable(); }, 5000));
    const LONG_PTR style = GetWindowLongPtrW(window.Handle(), GWL_STYLE);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    RECT sizeable{};
    GetWindowRect(window.Handle(), &sizeable);
    EXPECT_EQ(sizeable.right - sizeable.left, fixedFrame.right - fixedFrame.left);
    EXPECT_EQ(sizeable.bottom - sizeable.top, fixedFrame.bottom - fixedFrame.top);

    driver->ResizeClient(700, 500);
    const TBounds client = driver->Bounds("Form1");
    ASSERT_EQ(client.Width, 700);
    ASSERT_EQ(client.Height, 500);
    // The designed gaps to the right and bottom edges are kept.
    const struct {
        const char* Name;
        int Right;
        int Bottom;
    } gaps[] = {{"Button1", 10, 12},       {"Button2", 79, 12}, {"SpeedButton1", 229, 13},
                {"SpeedButton2", 159, 13}, {"Panel1", 139, 2},  {"Lists0", -1, 43}};
    for (const auto& gap : gaps) {
        const TBounds b = driver->Bounds(gap.Name);
        if (gap.Right >= 0) {
            EXPECT_EQ(client.Width - b.Left - b.Width, gap.Right) << gap.Name;
        }
        EXPECT_EQ(client.Height - b.Top - b.Height, gap.Bottom) << gap.Name;
    }
    // The progress bar stretches with its panel.
    EXPECT_EQ(driver->Bounds("ProgressBar1").Width, driver->Bounds("Panel1").Width - 19);

    // Never smaller than 400 x 350 outside.
    driver->ResizeClient(100, 100);
    RECT least{};
    GetWindowRect(window.Handle(), &least);
    EXPECT_EQ(least.right - least.left, 400);
    EXPECT_EQ(least.bottom - least.top, 350);
    ASSERT_TRUE(driver->WaitFor([&] { return IsFinished(*driver); }, 30000));
}

TEST(Win32Window, ListsFollowTheirCaptionsInTheTabOrder)
{
    TScratch scratch;
    const auto driver = Finished(DifferentFiles(scratch, 10));
    ASSERT_NE(driver, nullptr);
    auto& window = dynamic_cast<TWinWindow&>(*driver->Form().Window);
    // The sibling order is the tab order, and a reader names a list by the text before it.
    std::vector<std::string> order;
    for (HWND child = GetWindow(window.Handle(), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        TWinNative* control = TWinNative::Of(child);
        if (control != nullptr)
            order.push_back(control->Name());
    }
    const std::vector<std::string> wanted = {"Button2", "Button1", "Labels0", "Lists0",
                                             "Labels1", "Lists1",  "Labels2", "Lists2"};
    std::vector<std::string> seen;
    for (const std::string& name : order)
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            seen.push_back(name);
    EXPECT_EQ(seen, wanted);
    // Tab from Break: OK is disabled at first, but here the run has finished.
    EXPECT_TRUE(driver->Focused("Button1") || driver->Focused("Form1"));
    driver->Focus("Button1");
    driver->Key(TTestKey::Tab);
    EXPECT_TRUE(driver->Focused("Lists0"));
    driver->Key(TTestKey::Tab);
    EXPECT_TRUE(driver->Focused("Lists1"));
}

// A caption narrower than its text shows the text cut at the label's right edge, on one line,
// as on Linux: not its first word alone, with the rest wrapped out of sight below.
TEST(Win32Window, ANarrowCaptionIsCutAtItsEdgeNotWrappedAtAWord)
{
    TScratch scratch;
    const auto driver = Finished(DifferentFiles(scratch, 10));
    ASSERT_NE(driver, nullptr);
    auto& window = dynamic_cast<TWinWindow&>(*driver->Form().Window);
    // Wide enough for the first word and not for the second.
    auto label = window.MakeLabel("probe", "very", 0, 0);
    const int firstWord = label->TextWidth();
    label->SetText("very long");
    const int twoWords = label->TextWidth();
    ASSERT_GT(twoWords, firstWord + 4);
    label->SetText("very long file name.bin <40000b>");
    label->SetBounds({0, 0, (firstWord + twoWords) / 2, 14});
    auto& native = dynamic_cast<TWinNative&>(*label);
    native.Place();
    RECT client{};
    GetClientRect(native.Handle(), &client);
    ASSERT_GT(client.right, firstWord);
    // The label drawn into a bitmap of its own, white first.
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SendMessageW(native.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                 PRF_CLIENT | PRF_ERASEBKGND);
    // Ink past the first word: the text runs on to the edge. The background is the label's
    // most common colour.
    std::map<COLORREF, int> colours;
    for (int x = 0; x < client.right; ++x)
        for (int y = 0; y < client.bottom; ++y)
            ++colours[GetPixel(dc, x, y)];
    const COLORREF background =
        std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    int inked = 0;
    for (int x = firstWord + 2; x < client.right; ++x)
        for (int y = 0; y < client.bottom; ++y)
            if (GetPixel(dc, x, y) != background)
                ++inked;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_GT(inked, 0);
}

// On screen, the moves of a new size are no part of the resize's own message: the form
// carries them out in its deliveries, after it, and they end where the layout says. Hidden,
// the window moves its controls at once.
TEST(Win32Window, OnScreenANewSizeMovesTheColumnsInTheFormsDeliveries)
{
    constexpr int n = 40;
    TScratch scratch;
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i)
        files.push_back(scratch.Write("f" + std::to_string(i), "abc"));
    const auto driver = MakeFormDriver();
    driver->Open(files);
    ASSERT_TRUE(driver->WaitFor([&] { return IsFinished(*driver); }, 30000));
    auto& window = dynamic_cast<TWinWindow&>(*driver->Form().Window);
    const HWND form = window.Handle();
    // The outer size for a client height, without letting any message through.
    const auto setClientHeight = [&](int height) {
        RECT outer{0, 0, window.Scale().Device(driver->Bounds("Form1").Width),
                   window.Scale().Device(height)};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(form, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(form, GWL_EXSTYLE)));
        SetWindowPos(form, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    const auto listBottoms = [&] {
        std::vector<int> bottoms;
        for (int i = 0; i <= n; ++i) {
            const TBounds list = driver->Bounds("Lists" + std::to_string(i));
            bottoms.push_back(list.Top + list.Height);
        }
        return bottoms;
    };

    const std::vector<int> before = listBottoms();
    setClientHeight(500);
    EXPECT_TRUE(window.MovesToCome());
    EXPECT_EQ(listBottoms(), before);
    ASSERT_TRUE(driver->WaitFor([&] { return !window.MovesToCome(); }, 20000));
    EXPECT_EQ(listBottoms(), std::vector<int>(n + 1, 500 - 43));

    ShowWindow(form, SW_HIDE);
    setClientHeight(420);
    EXPECT_FALSE(window.MovesToCome());
    EXPECT_EQ(listBottoms(), std::vector<int>(n + 1, 420 - 43));
}

TEST(Win32Window, ColumnsArrangedOnResize)
{
    // The file columns share the client width left of the offset column: s = (CW - 216) / N,
    // list i at 208 + s (i - 1), its label as wide as the list less 4; read from the natives.
    for (const int n : {2, 3, 8, 40}) {
        TScratch scratch;
        std::vector<std::string> files;
        for (int i = 0; i < n; ++i)
            files.push_back(scratch.Write("f" + std::to_string(i), std::string(3, char('a' + i))));
        const auto driver = MakeFormDriver();
        driver->Open(files);
        ASSERT_TRUE(driver->WaitFor([&] { return IsFinished(*driver); }, 30000)) << n;
        for (const int width : {570, 1003}) {
            driver->ResizeClient(width, 420);
            ASSERT_EQ(driver->Bounds("Form1").Width, width);
            const int share = (width - 200 - 16) / n;
            for (int i = 1; i <= n; ++i) {
                const std::string column = std::to_string(i);
                const TBounds list = driver->Bounds("Lists" + column);
                const TBounds label = driver->Bounds("Labels" + column);
                EXPECT_EQ(list.Left, 208 + share * (i - 1)) << n << " " << width << " " << i;
                EXPECT_EQ(list.Width, share) << n << " " << width << " " << i;
                EXPECT_EQ(label.Left, list.Left) << n << " " << width << " " << i;
                EXPECT_EQ(label.Width, std::max(0, share - 4)) << n << " " << width << " " << i;
                // The lists end 43 pixels above the bottom at every height.
                EXPECT_EQ(list.Top + list.Height, 420 - 43) << n << " " << i;
            }
            EXPECT_EQ(driver->Bounds("Lists0").Width, 200);
        }
        driver->Key(TTestKey::Escape);
        EXPECT_TRUE(driver->Ended()) << n;
    }
}

namespace {

// What the test below reads at the moment the window is shown.
struct TAtShow {
    TFormDriver* Driver = nullptr;
    HWND Form = nullptr;
    bool Seen = false;
    std::vector<TBounds> Lists;
};
TAtShow AtShow;

LRESULT CALLBACK WatchShow(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->hwnd == AtShow.Form && call->message == WM_SHOWWINDOW &&
        call->wParam != FALSE && !AtShow.Seen) {
        AtShow.Seen = true;
        for (const char* name : {"Lists0", "Lists1", "Lists2", "Lists3"})
            AtShow.Lists.push_back(AtShow.Driver->Bounds(name));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

TEST(Win32Window, ColumnsStandInPlaceWhenTheWindowShows)
{
    // Laid out only once on screen, each column moved would be redrawn where it stood.
    TScratch scratch;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(scratch.Write("f" + std::to_string(i), std::string(3, char('a' + i))));
    const auto driver = MakeFormDriver();
    AtShow = TAtShow{};
    AtShow.Driver = driver.get();
    HHOOK hook = nullptr;
    driver->Open(files, [&](TForm1& form) {
        AtShow.Form = dynamic_cast<TWinWindow&>(*form.Window).Handle();
        hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchShow, nullptr, GetCurrentThreadId());
    });
    UnhookWindowsHookEx(hook);
    ASSERT_TRUE(AtShow.Seen);
    // At the designed client width 570: the offset column 200 wide, then (570 - 216) / 3 each.
    const int lefts[] = {0, 208, 326, 444};
    for (std::size_t i = 0; i < AtShow.Lists.size(); ++i) {
        EXPECT_EQ(AtShow.Lists[i].Left, lefts[i]) << i;
        EXPECT_EQ(AtShow.Lists[i].Width, i == 0 ? 200 : 118) << i;
        EXPECT_EQ(AtShow.Lists[i].Top + AtShow.Lists[i].Height, 388 - 43) << i;
    }
    ASSERT_TRUE(driver->WaitFor([&] { return IsFinished(*driver); }, 30000));
    // The drawing held while the lists took their rows is let go again.
    EXPECT_NE(IsWindowVisible(AtShow.Form), FALSE);
    EXPECT_TRUE(driver->Visible("Lists3"));
    EXPECT_EQ(driver->RowCount("Lists3"), 3);
}
