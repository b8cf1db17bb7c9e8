// SPDX-License-Identifier: MIT
#include "win32controls.h"

#include "widename.h"
#include "win32window.h"

#include <algorithm>
#include <climits>
#include <commctrl.h>
#include <uxtheme.h>

namespace {

std::string WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8Name(text);
}

// The size of text in a window's font, device pixels: width, and the font's line height.
SIZE TextExtent(HWND window, const std::wstring& text)
{
    const HDC dc = GetDC(window);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    size.cy = metrics.tmHeight;
    return size;
}

// Device pixels to layout pixels, rounded up: a text measured so is never cut.
int LayoutCeiling(const TWinScale& scale, int device)
{
    return (device * 96 + scale.Dpi - 1) / scale.Dpi;
}

} // namespace

// ---- TWinLabel ----

TWinLabel::TWinLabel(TWinWindow& window, HWND parent, const std::string& name,
                     const std::string& text)
    // One line, cut at the label's edge as the Linux window's labels are: SS_LEFT would wrap at a
    // word and show a narrow caption's first word alone.
    : TWinControlOf(window, parent, name, L"STATIC",
                    WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0, text)
{
    Intercept();
}

TWinLabel::~TWinLabel()
{
    if (!HasTip)
        return;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = Window.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(Native);
    SendMessageW(Window.Tips(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TWinLabel::SetText(const std::string& text)
{
    // A static control repaints at once for its new text; with many captions changing together
    // the window paints them once.
    Window.HoldDrawing(Native);
    SetWindowTextW(Native, WideName(text).c_str());
}

std::string TWinLabel::Text() const
{
    return WindowText(Native);
}

int TWinLabel::TextWidth() const
{
    return LayoutCeiling(Window.Scale(), TextExtent(Native, WideName(Text())).cx);
}

void TWinLabel::FitToText()
{
    const SIZE size = TextExtent(Native, WideName(Text()));
    MoveTo({Layout.Left, Layout.Top, LayoutCeiling(Window.Scale(), size.cx),
            LayoutCeiling(Window.Scale(), size.cy)});
}

void TWinLabel::SetHint(const std::string& text)
{
    // One tip window serves every label of the window: a window per label cost wine a
    // top-level window each (docs/performance.md).
    const HWND tips = Window.Tips();
    if (tips == nullptr)
        return;
    TipText = WideName(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // The label hands its mouse messages to the tip itself (WindowProc).
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = Window.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(Native);
    tool.lpszText = TipText.data();
    SendMessageW(tips, HasTip ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&tool));
    HasTip = true;
}

LRESULT TWinLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HasTip &&
        ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE)) {
        MSG relayed{Native, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
        const DWORD at = GetMessagePos();
        relayed.pt = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
        SendMessageW(Window.Tips(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    }
    return Default(message, wParam, lParam);
}

void TWinLabel::SetLabelFor(TControl& control)
{
    // Readers name a control by the text just before it among its siblings: the label goes
    // right before it (the tab order keeps that, see TWinWindow::SetTabOrder).
    auto* native = dynamic_cast<TWinNative*>(&control);
    if (native == nullptr)
        return;
    Named = native->Handle();
    const HWND before = GetWindow(Named, GW_HWNDPREV);
    if (before != Native)
        SetWindowPos(Native, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- TWinButton ----

TWinButton::TWinButton(TWinWindow& window, HWND parent, const std::string& name,
                       const std::string& text, bool isDefault)
    : TWinControlOf(window, parent, name, L"BUTTON",
                    WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                    text)
{
}

void TWinButton::Click()
{
    if (Enabled() && OnClick)
        OnClick();
}

void TWinButton::SetFocus()
{
    LetDrawingGo();
    ::SetFocus(Native);
}

bool TWinButton::Command(WORD code)
{
    if (code != BN_CLICKED)
        return false;
    if (OnClick)
        OnClick();
    return true;
}

std::string TWinButton::Text() const
{
    return WindowText(Native);
}

// ---- TWinSpeedButton ----

TWinSpeedButton::TWinSpeedButton(TWinWindow& window, HWND parent, const std::string& name,
                                 const std::string& text)
    : TWinControlOf(window, parent, name, L"BUTTON", WS_VISIBLE | BS_OWNERDRAW, 0, text)
{
    Intercept();
    Rescale();
}

TWinSpeedButton::~TWinSpeedButton()
{
    if (Font != nullptr) {
        SendMessageW(Native, WM_SETFONT, 0, FALSE);
        DeleteObject(Font);
    }
}

void TWinSpeedButton::Click()
{
    if (Enabled() && OnClick)
        OnClick();
}

wchar_t TWinSpeedButton::Accelerator() const
{
    const std::wstring text = WideName(Text());
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] != L'&') {
            wchar_t letter[2] = {text[i + 1], 0};
            CharUpperW(letter);
            return letter[0];
        }
        ++i;
    }
    return 0;
}

std::string TWinSpeedButton::Text() const
{
    return WindowText(Native);
}

void TWinSpeedButton::Rescale()
{
    TWinNative::Rescale();
    // 9 points: 12 pixels of the layout.
    const HFONT font = MakeWindowFont(Window.Scale(), 12);
    if (font == nullptr)
        return;
    SendMessageW(Native, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (Font != nullptr)
        DeleteObject(Font);
    Font = font;
}

bool TWinSpeedButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    RECT area = item.rcItem;
    FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
    const bool enabled = Enabled();
    if (enabled && (Down || Hot))
        DrawEdge(item.hDC, &area, Down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    const std::wstring text = WideName(Text());
    const HGDIOBJ old = SelectObject(item.hDC, Font != nullptr ? Font : Window.Font());
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, enabled ? RGB(0, 0, 255) : GetSysColor(COLOR_GRAYTEXT));
    if (Down)
        OffsetRect(&area, 1, 1);
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item.hDC, old);
    return true;
}

LRESULT TWinSpeedButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The mouse is handled here and never by the button itself, which would take the focus.
    const auto inside = [this, lParam] {
        RECT area;
        GetClientRect(Native, &area);
        const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        return PtInRect(&area, point) != FALSE;
    };
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(Native);
        Down = true;
        InvalidateRect(Native, nullptr, TRUE);
        return 0;
    case WM_MOUSEMOVE:
        if (!Hot) {
            Hot = true;
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Native, 0};
            TrackMouseEvent(&track);
            InvalidateRect(Native, nullptr, TRUE);
        }
        if (GetCapture() == Native && Down != inside()) {
            Down = !Down;
            InvalidateRect(Native, nullptr, TRUE);
        }
        return 0;
    case WM_MOUSELEAVE:
        Hot = false;
        InvalidateRect(Native, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        const bool pressed = GetCapture() == Native && Down && inside();
        Down = false;
        if (GetCapture() == Native)
            ReleaseCapture();
        InvalidateRect(Native, nullptr, TRUE);
        if (pressed)
            Click();
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (Down) {
            Down = false;
            InvalidateRect(Native, nullptr, TRUE);
        }
        return 0;
    case BM_CLICK:
        // What assistive technology does as the button's default action.
        Click();
        return 0;
    case WM_ENABLE:
        InvalidateRect(Native, nullptr, TRUE);
        break;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

// ---- TWinPanel ----

TWinPanel::TWinPanel(TWinWindow& window, HWND parent, const std::string& name)
    : TWinControlOf(window, parent, name, L"QuorvelPanel", WS_VISIBLE | WS_CLIPCHILDREN,
                    WS_EX_CONTROLPARENT, std::string())
{
}

// ---- TWinProgressBar ----

TWinProgressBar::TWinProgressBar(TWinWindow& window, HWND parent, const std::string& name)
    : TWinControlOf(window, parent, name, PROGRESS_CLASSW, WS_VISIBLE, 0, std::string())
{
    SetMax(100);
}

void TWinProgressBar::SetMax(int max)
{
    SendMessageW(Native, PBM_SETRANGE32, 0, max);
}

int TWinProgressBar::Max() const
{
    return static_cast<int>(SendMessageW(Native, PBM_GETRANGE, FALSE, 0));
}

void TWinProgressBar::SetPosition(int position)
{
    SendMessageW(Native, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int TWinProgressBar::Position() const
{
    return static_cast<int>(SendMessageW(Native, PBM_GETPOS, 0, 0));
}

// ---- TWinList ----

TWinList::TWinList(TWinWindow& window, HWND parent, const std::string& name, const TCFiles& files,
                   std::int32_t column)
    : TWinControlOf(window, parent, name, L"LISTBOX",
                    WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NODATA |
                        LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT,
                    WS_EX_CLIENTEDGE, std::string()),
      Files(files), Column(column)
{
    Intercept();
    Rescale();
}

std::string TWinList::RowText(std::int64_t row) const
{
    return Files.Row(Column, row);
}

void TWinList::ShowRows(std::int64_t rows)
{
    // A list box counts in int; the table holds far fewer rows than that.
    const auto count = static_cast<WPARAM>(std::clamp<std::int64_t>(rows, 0, INT_MAX));
    const std::int64_t shown = RowCount();
    if (static_cast<std::int64_t>(count) == shown)
        return;
    // Rows added below the last row in view change nothing on screen but the scroll bar: with
    // hundreds of columns, repainting every list for each new count kept wine busy.
    RECT client;
    GetClientRect(Native, &client);
    const int rowHeight = std::max(1, Window.Scale().Device(RowHeight));
    const bool rowsInView = shown <= TopIndex() + client.bottom / rowHeight;
    // With drawing on, a list box paints its scroll bar at once for each new count; the window
    // holds the drawing of the lists that take theirs in one go and paints them once.
    Window.HoldDrawing(Native, rowsInView);
    // A list with rows in view is painted anew whole, and one too narrow for a scroll bar has
    // none to paint: only otherwise is its bar looked at.
    const bool barAlone = !rowsInView && ScrollBarInView();
    const TScrollLook before = barAlone ? ScrollLook() : TScrollLook{};
    SendMessageW(Native, LB_SETCOUNT, count, 0);
    // Once a list holds a few pages, its thumb is at its least size and stays where it is as
    // rows are added below: the bar looks the same and is not painted again
    // (docs/performance.md).
    if (barAlone && !(ScrollLook() == before)) {
        RECT bar;
        GetWindowRect(Native, &bar);
        GetClientRect(Native, &client);
        POINT edge{client.right, 0};
        ClientToScreen(Native, &edge);
        bar.left = edge.x;
        Window.MarkChanged(Native, &bar);
    }
}

std::int64_t TWinList::RowCount() const
{
    const LRESULT count = SendMessageW(Native, LB_GETCOUNT, 0, 0);
    return count == LB_ERR ? 0 : count;
}

std::int64_t TWinList::ItemIndex() const
{
    const LRESULT row = SendMessageW(Native, LB_GETCURSEL, 0, 0);
    return row == LB_ERR ? -1 : row;
}

void TWinList::SetItemIndex(std::int64_t row)
{
    SendMessageW(Native, LB_SETCURSEL, static_cast<WPARAM>(row < 0 ? -1 : row), 0);
}

std::int64_t TWinList::TopIndex() const
{
    const LRESULT row = SendMessageW(Native, LB_GETTOPINDEX, 0, 0);
    return row == LB_ERR ? 0 : row;
}

void TWinList::SetTopIndex(std::int64_t row)
{
    SendMessageW(Native, LB_SETTOPINDEX, static_cast<WPARAM>(std::max<std::int64_t>(0, row)), 0);
}

void TWinList::Rescale()
{
    TWinNative::Rescale();
    SendMessageW(Native, LB_SETITEMHEIGHT, 0, Window.Scale().Device(RowHeight));
}

bool TWinList::Command(WORD code)
{
    if (code != LBN_SELCHANGE)
        return false;
    if (OnSelect)
        OnSelect();
    return true;
}

bool TWinList::DrawItem(const DRAWITEMSTRUCT& item)
{
    if (item.itemID != static_cast<UINT>(-1) &&
        (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        const std::wstring text = WideName(RowText(static_cast<std::int64_t>(item.itemID)));
        SetBkColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const HGDIOBJ old = SelectObject(item.hDC, Window.Font());
        ExtTextOutW(item.hDC, item.rcItem.left + Window.Scale().Device(2), item.rcItem.top,
                    ETO_CLIPPED | ETO_OPAQUE, &item.rcItem, text.c_str(),
                    static_cast<UINT>(text.size()), nullptr);
        SelectObject(item.hDC, old);
    }
    if ((item.itemState & ODS_FOCUS) != 0 || item.itemAction == ODA_FOCUS)
        DrawFocusRect(item.hDC, &item.rcItem);
    return true;
}

bool TWinList::TScrollLook::operator==(const TScrollLook& other) const
{
    return Known && other.Known && ThumbTop == other.ThumbTop && ThumbBottom == other.ThumbBottom &&
           std::equal(std::begin(States), std::end(States), std::begin(other.States));
}

TWinList::TScrollLook TWinList::ScrollLook() const
{
    SCROLLBARINFO info{};
    info.cbSize = sizeof(info);
    TScrollLook look;
    if (!GetScrollBarInfo(Native, OBJID_VSCROLL, &info))
        return look;
    look.Known = true;
    look.ThumbTop = info.xyThumbTop;
    look.ThumbBottom = info.xyThumbBottom;
    std::copy(std::begin(info.rgstate), std::end(info.rgstate), std::begin(look.States));
    return look;
}

bool TWinList::ScrollBarInView() const
{
    RECT window;
    RECT client;
    GetWindowRect(Native, &window);
    GetClientRect(Native, &client);
    return ScrollBarFits(window, client);
}

bool TWinList::ScrollBarFits(const RECT& window, const RECT& client)
{
    // The nonclient area holds a scroll bar only where it is at least a scroll bar wide.
    return (window.right - window.left) - client.right >= GetSystemMetrics(SM_CXVSCROLL);
}

bool TWinList::PaintFrameAlone()
{
    RECT window;
    RECT client;
    GetWindowRect(Native, &window);
    GetClientRect(Native, &client);
    if (ScrollBarFits(window, client))
        return false;
    RECT outer = window;
    OffsetRect(&outer, -window.left, -window.top);
    const HDC dc = GetWindowDC(Native);
    if (dc == nullptr)
        return false;
    // The frame leaves the client area alone, where it stands: in a list only a few pixels
    // wide that is not inside the frame's edges, and drawn over, the rows were lost wherever
    // the frame alone was painted again (a neighbour moving away).
    MapWindowPoints(Native, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    if (const HTHEME theme = GetWindowTheme(Native)) {
        if (IsThemeBackgroundPartiallyTransparent(theme, 0, 0))
            DrawThemeParentBackground(Native, dc, &outer);
        DrawThemeBackground(theme, dc, 0, 0, &outer, nullptr);
    } else {
        DrawEdge(dc, &outer, EDGE_SUNKEN, BF_RECT);
    }
    ReleaseDC(Native, dc);
    return true;
}

LRESULT TWinList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A list with no scroll bar in view (too narrow for one, or too few rows) has only its
    // frame around the rows. The frame is drawn here: the system's way goes through the scroll
    // bar's parts even then, each part a question to wine's server: seconds for a few hundred
    // columns (docs/performance.md).
    if (message == WM_NCPAINT && PaintFrameAlone())
        return 0;
    if (message == LB_GETTEXTLEN || message == LB_GETTEXT) {
        // The list keeps no strings: a reader that asks for a row's text gets the table's.
        const LRESULT count = Default(LB_GETCOUNT, 0, 0);
        if (static_cast<LRESULT>(wParam) >= count)
            return LB_ERR;
        const std::wstring text = WideName(RowText(static_cast<std::int64_t>(wParam)));
        if (message == LB_GETTEXT && lParam != 0)
            std::copy(text.c_str(), text.c_str() + text.size() + 1,
                      reinterpret_cast<wchar_t*>(lParam));
        return static_cast<LRESULT>(text.size());
    }
    return Default(message, wParam, lParam);
}
