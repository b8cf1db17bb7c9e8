// SPDX-License-Identifier: MIT
// What windows cost under wine, outside the program: N child windows of each class the window
// uses (made, given the font, moved, destroyed), and one report-mode list view with owner data
// and N columns, with and without its header (made, shown, every column resized and renamed,
// a row count set). Prints milliseconds; not a test. Built and run by wine-window-costs.sh.

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Fractional milliseconds, so passes shorter than one still show up. The clock is steady, so a
// change of the system time cannot distort a figure.
double Since(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Window procedure of every CostFrame window: the top-level frames and the third kind of child in
// ChildWindows. An owner-data list stores no texts, so it asks its parent for them here while it
// paints.
LRESULT CALLBACK Frame(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == LVN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
            // The list may ask for other parts of an item only; the text buffer counts just when
            // LVIF_TEXT is set. Texts repeat every 256 rows: row 300 gives 300 & 255 = 44, "0x2C
            // 044".
            if ((info->item.mask & LVIF_TEXT) != 0)
                std::swprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax),
                              L"0x%02X    %03u", info->item.iItem & 255, info->item.iItem & 255);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class on every call; after the first the registration fails, its result is ignored
// and the class already there is used. The window starts hidden, and ChildWindows relies on the
// class being registered by then.
HWND MakeFrame()
{
    WNDCLASSW type{};
    type.lpfnWndProc = Frame;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"CostFrame";
    // A system colour stands in for a brush as its index plus one.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassW(&type);
    return CreateWindowExW(0, L"CostFrame", L"costs", WS_OVERLAPPEDWINDOW, 192, 108, 586, 427,
                           nullptr, nullptr, nullptr, nullptr);
}

// Times four separate passes over all windows of one kind, so each figure is for count windows
// together. main never shows this frame, so the children are not painted despite WS_VISIBLE.
void ChildWindows(HWND frame, int count)
{
    // A negative height asks for the character height, not the cell height. The font is shared by
    // all children, so it is deleted only once they are destroyed.
    const HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0,
                                   0, 0, 0, L"Microsoft Sans Serif");
    const struct {
        const wchar_t* Type;
        DWORD Style;
        DWORD ExStyle;
    } kinds[] = {
        {L"STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0},
        {L"LISTBOX",
         WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NODATA | LBS_OWNERDRAWFIXED |
             LBS_NOINTEGRALHEIGHT,
         WS_EX_CLIENTEDGE},
        {L"CostFrame", WS_VISIBLE, 0},
    };
    for (const auto& kind : kinds) {
        std::vector<HWND> made(static_cast<std::size_t>(count));
        auto start = TClock::now();
        // Made with no size; the move pass below gives each its first real one.
        for (HWND& window : made)
            window = CreateWindowExW(kind.ExStyle, kind.Type, L"f.bin",
                                     WS_CHILD | WS_CLIPSIBLINGS | kind.Style, 0, 0, 0, 0, frame,
                                     nullptr, nullptr, nullptr);
        const double create = Since(start);
        start = TClock::now();
        for (HWND window : made)
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const double setFont = Since(start);
        start = TClock::now();
        // Each window lands one pixel right of the last, so 301 windows get left edges 0 to 300.
        int left = 0;
        for (HWND window : made)
            SetWindowPos(window, nullptr, left++, 25, 121, 300,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        const double move = Since(start);
        start = TClock::now();
        for (HWND window : made)
            DestroyWindow(window);
        std::printf("%d %-9ls made %6.1f ms, font %5.1f, moved %5.1f, destroyed %6.1f\n", count,
                    kind.Type, create, setFont, move, Since(start));
    }
    DeleteObject(font);
}

// All figures count from the same start, so each includes those before it: made 5 and shown 12
// means that showing took 7.
void OneListView(int columns, bool header)
{
    const auto start = TClock::now();
    const HWND frame = MakeFrame();
    const HWND list =
        CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA |
                            LVS_SINGLESEL | LVS_SHOWSELALWAYS | (header ? 0 : LVS_NOCOLUMNHEADER),
                        0, 5, 570, 340, frame, nullptr, nullptr, nullptr);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Without this, each inserted column could cause drawing of its own.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < columns; ++i) {
        std::wstring text = L"f" + std::to_wstring(i) + L".bin <65536b>";
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text.data();
        // With 301 columns the widths add up to 200 + 300 = 500 pixels, which fits the 570 of the
        // list.
        column.cx = i == 0 ? 200 : 1;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&column));
    }
    SendMessageW(list, LVM_SETITEMCOUNT, 1, LVSICF_NOINVALIDATEALL);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    const double made = Since(start);
    ShowWindow(frame, SW_SHOW);
    // No message loop runs here, so painting is forced at once and falls within the time measured.
    UpdateWindow(frame);
    const double shown = Since(start);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    // The first column keeps its width and name. The others double to 2 pixels, so 301 columns now
    // take 200 + 600 = 800, wider than the list.
    for (int i = 1; i < columns; ++i) {
        SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), 2);
        std::wstring text = L"g" + std::to_wstring(i);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = text.data();
        SendMessageW(list, LVM_SETCOLUMNW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&column));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Changes made while redrawing was off were not drawn, so the whole list is marked for
    // painting.
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(frame);
    const double relaid = Since(start);
    SendMessageW(list, LVM_SETITEMCOUNT, 32735, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    UpdateWindow(frame);
    std::printf("list view, %d columns, %s header: made %5.1f ms, shown %6.1f, laid out again "
                "%6.1f, 32735 rows %6.1f\n",
                columns, header ? "with its" : "no", made, shown, relaid, Since(start));
    DestroyWindow(frame);
}

} // namespace

// An argument that is not a number reads as 0, and the loops then have nothing to do.
int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 301;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    // Registers the list view class, so it has to come before OneListView.
    InitCommonControlsEx(&controls);
    const HWND frame = MakeFrame();
    ChildWindows(frame, count);
    DestroyWindow(frame);
    OneListView(count, true);
    OneListView(count, false);
    return 0;
}
