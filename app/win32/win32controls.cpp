// SPDX-License-Identifier: MIT
#include "win32controls.h"

#include "widename.h"

#include <algorithm>
#include <commctrl.h>
#include <commdlg.h>
#include <memory>

namespace {

constexpr const wchar_t* FormClass = L"QuorvelForm";
constexpr const wchar_t* PanelClass = L"QuorvelPanel";
// A call queued to the UI thread (lParam owns a std::function), and one run while the caller
// waits (lParam points to it).
constexpr UINT PostedCall = WM_APP + 1;
constexpr UINT SentCall = WM_APP + 2;
constexpr UINT_PTR SubclassId = 1;

HINSTANCE Instance()
{
    return GetModuleHandleW(nullptr);
}

// The DPI of a window, or of the system where the system cannot tell per window (before
// Windows 10 1607).
int DpiOf(HWND window)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"),
                                               "GetDpiForWindow")));
    if (getDpi != nullptr && window != nullptr) {
        const UINT dpi = getDpi(window);
        if (dpi != 0)
            return static_cast<int>(dpi);
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The window's font at a pixel height (of the 96 DPI layout), scaled.
HFONT MakeFont(const TWinScale& scale, int pixelHeight)
{
    return CreateFontW(-scale.Device(pixelHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

void RegisterClasses()
{
    static const bool done = [] {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW form{};
        form.cbSize = sizeof(form);
        form.lpfnWndProc = DefWindowProcW;
        form.hInstance = Instance();
        form.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
        form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = FormClass;
        RegisterClassExW(&form);
        WNDCLASSEXW panel = form;
        panel.hIcon = nullptr;
        panel.lpszClassName = PanelClass;
        RegisterClassExW(&panel);
        return true;
    }();
    (void)done;
}

bool Held(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

// ---- TWinControl ----

TWinControl::TWinControl(TWinForm& form, HWND parent, const wchar_t* className, DWORD style,
                         DWORD exStyle, const std::string& text)
    : Form(form)
{
    RegisterClasses();
    Window = CreateWindowExW(exStyle, className, WideName(text).c_str(), WS_CHILD | style, 0, 0,
                             0, 0, parent, nullptr, Instance(), nullptr);
    if (Window != nullptr) {
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SendMessageW(Window, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
    }
    Form.Register(this);
}

TWinControl::~TWinControl()
{
    Form.Unregister(this);
    if (Window != nullptr && IsWindow(Window)) {
        SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
        DestroyWindow(Window);
    }
}

TWinControl* TWinControl::Of(HWND window)
{
    // Only our own controls carry this pointer: the form registers each one.
    return reinterpret_cast<TWinControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TWinControl::SetBounds(int left, int top, int width, int height)
{
    BoundsLayout = {left, top, width, height};
    Rescale();
}

void TWinControl::Rescale()
{
    const TWinScale& s = Form.Scale();
    SetWindowPos(Window, nullptr, s.Device(BoundsLayout.left), s.Device(BoundsLayout.top),
                 s.Device(std::max<LONG>(0, BoundsLayout.right)),
                 s.Device(std::max<LONG>(0, BoundsLayout.bottom)),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetVisible(bool visible)
{
    ShowWindow(Window, visible ? SW_SHOWNA : SW_HIDE);
}

bool TWinControl::Visible() const
{
    return IsWindowVisible(Window) != FALSE;
}

void TWinControl::SetEnabled(bool enabled)
{
    EnableWindow(Window, enabled ? TRUE : FALSE);
}

bool TWinControl::Enabled() const
{
    return IsWindowEnabled(Window) != FALSE;
}

void TWinControl::SetFocus()
{
    ::SetFocus(Window);
}

bool TWinControl::Focused() const
{
    return GetFocus() == Window;
}

void TWinControl::SetText(const std::string& text)
{
    SetWindowTextW(Window, WideName(text).c_str());
}

std::string TWinControl::Text() const
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(Window, text.data(), static_cast<int>(text.size()))));
    return Utf8Name(text);
}

// ---- TWinLabel ----

TWinLabel::TWinLabel(TWinForm& form, HWND parent, const std::string& text)
    : TWinControl(form, parent, L"STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, text)
{
}

void TWinLabel::FitToText()
{
    const std::wstring text = WideName(Text());
    const HDC dc = GetDC(Window);
    const HGDIOBJ old = SelectObject(dc, Form.Font());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(Window, dc);
    const TWinScale& s = Form.Scale();
    // Rounded up, so that the text is never cut by the conversion.
    SetBounds(Left(), Top(), s.Layout(size.cx + s.Dpi / 96 - 1) + (size.cx > 0 ? 1 : 0),
              s.Layout(metrics.tmHeight));
}

// ---- TWinButton ----

TWinButton::TWinButton(TWinForm& form, HWND parent, const std::string& text, bool isDefault)
    : TWinControl(form, parent, L"BUTTON",
                  WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                  text)
{
}

void TWinButton::Click()
{
    if (Enabled() && Visible() && OnClick)
        OnClick();
}

bool TWinButton::Command(WORD code)
{
    if (code != BN_CLICKED)
        return false;
    if (OnClick)
        OnClick();
    return true;
}

// ---- TWinSpeedButton ----

TWinSpeedButton::TWinSpeedButton(TWinForm& form, HWND parent, const std::string& text)
    : TWinControl(form, parent, L"BUTTON", WS_VISIBLE | BS_OWNERDRAW, 0, text)
{
    SetWindowSubclass(Window, Subclass, SubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void TWinSpeedButton::Click()
{
    if (Enabled() && Visible() && OnClick)
        OnClick();
}

wchar_t TWinSpeedButton::Accelerator() const
{
    const std::wstring text = WideName(Text());
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] != L'&')
            return static_cast<wchar_t>(reinterpret_cast<std::uintptr_t>(
                CharUpperW(reinterpret_cast<wchar_t*>(static_cast<std::uintptr_t>(text[i + 1])))));
        ++i;
    }
    return 0;
}

void TWinSpeedButton::SetLook(COLORREF colour, int pixelHeight)
{
    Colour = colour;
    PixelHeight = pixelHeight;
    Rescale();
}

void TWinSpeedButton::Rescale()
{
    TWinControl::Rescale();
    if (PixelHeight <= 0)
        return;
    const HFONT font = MakeFont(Form.Scale(), PixelHeight);
    if (font == nullptr)
        return;
    SendMessageW(Window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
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
    const HGDIOBJ old = SelectObject(item.hDC, Font != nullptr ? Font : Form.Font());
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, enabled ? Colour : GetSysColor(COLOR_GRAYTEXT));
    if (Down)
        OffsetRect(&area, 1, 1);
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item.hDC, old);
    return true;
}

LRESULT CALLBACK TWinSpeedButton::Subclass(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* self = reinterpret_cast<TWinSpeedButton*>(data);
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, Subclass, SubclassId);
        if (self->Font != nullptr)
            DeleteObject(self->Font);
        self->Font = nullptr;
        return DefSubclassProc(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT TWinSpeedButton::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The mouse is handled here, never by the button itself, which would take the focus.
    const auto inside = [this, lParam] {
        RECT area;
        GetClientRect(Window, &area);
        const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        return PtInRect(&area, point) != FALSE;
    };
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(Window);
        Down = true;
        InvalidateRect(Window, nullptr, TRUE);
        return 0;
    case WM_MOUSEMOVE:
        if (!Hot) {
            Hot = true;
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Window, 0};
            TrackMouseEvent(&track);
            InvalidateRect(Window, nullptr, TRUE);
        }
        if (GetCapture() == Window && Down != inside()) {
            Down = !Down;
            InvalidateRect(Window, nullptr, TRUE);
        }
        return 0;
    case WM_MOUSELEAVE:
        Hot = false;
        InvalidateRect(Window, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        const bool pressed = GetCapture() == Window && Down;
        Down = false;
        if (GetCapture() == Window)
            ReleaseCapture();
        InvalidateRect(Window, nullptr, TRUE);
        if (pressed && inside())
            Click();
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (Down) {
            Down = false;
            InvalidateRect(Window, nullptr, TRUE);
        }
        return 0;
    case BM_CLICK:
        // What assistive technology does as the button's default action.
        Click();
        return 0;
    case WM_ENABLE:
        InvalidateRect(Window, nullptr, TRUE);
        break;
    default:
        break;
    }
    return DefSubclassProc(Window, message, wParam, lParam);
}

// ---- TWinPanel ----

TWinPanel::TWinPanel(TWinForm& form, HWND parent)
    : TWinControl(form, parent, PanelClass, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                  std::string())
{
}

// ---- TWinProgressBar ----

TWinProgressBar::TWinProgressBar(TWinForm& form, HWND parent)
    : TWinControl(form, parent, PROGRESS_CLASSW, WS_VISIBLE, 0, std::string())
{
    SetMaximum(100);
}

void TWinProgressBar::SetMaximum(int maximum)
{
    SendMessageW(Window, PBM_SETRANGE32, 0, maximum);
}

void TWinProgressBar::SetPosition(int position)
{
    SendMessageW(Window, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int TWinProgressBar::Maximum() const
{
    return static_cast<int>(SendMessageW(Window, PBM_GETRANGE, FALSE, 0));
}

int TWinProgressBar::Position() const
{
    return static_cast<int>(SendMessageW(Window, PBM_GETPOS, 0, 0));
}

// ---- TWinList ----

TWinList::TWinList(TWinForm& form, HWND parent)
    : TWinControl(form, parent, L"LISTBOX",
                  WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NODATA |
                      LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT,
                  WS_EX_CLIENTEDGE, std::string())
{
    SetWindowSubclass(Window, Subclass, SubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetRowHeight(RowHeight);
}

void TWinList::SetRowCount(std::int64_t rows)
{
    // A list box counts in int; the table never holds more rows than that.
    const auto count = static_cast<WPARAM>(std::clamp<std::int64_t>(rows, 0, INT_MAX));
    SendMessageW(Window, LB_SETCOUNT, count, 0);
}

std::int64_t TWinList::RowCount() const
{
    const LRESULT count = SendMessageW(Window, LB_GETCOUNT, 0, 0);
    return count == LB_ERR ? 0 : count;
}

std::int64_t TWinList::Selected() const
{
    const LRESULT row = SendMessageW(Window, LB_GETCURSEL, 0, 0);
    return row == LB_ERR ? -1 : row;
}

void TWinList::SetSelected(std::int64_t row)
{
    SendMessageW(Window, LB_SETCURSEL, static_cast<WPARAM>(row < 0 ? -1 : row), 0);
}

std::int64_t TWinList::TopRow() const
{
    const LRESULT row = SendMessageW(Window, LB_GETTOPINDEX, 0, 0);
    return row == LB_ERR ? 0 : row;
}

void TWinList::SetTopRow(std::int64_t row)
{
    SendMessageW(Window, LB_SETTOPINDEX, static_cast<WPARAM>(std::max<std::int64_t>(0, row)), 0);
}

void TWinList::SetRowHeight(int height)
{
    RowHeight = height;
    SendMessageW(Window, LB_SETITEMHEIGHT, 0, Form.Scale().Device(height));
}

void TWinList::Rescale()
{
    TWinControl::Rescale();
    SendMessageW(Window, LB_SETITEMHEIGHT, 0, Form.Scale().Device(RowHeight));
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
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    if (item.itemID != static_cast<UINT>(-1) && (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
        const std::wstring text =
            RowText ? WideName(RowText(static_cast<std::int64_t>(item.itemID))) : std::wstring();
        SetBkColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const HGDIOBJ old = SelectObject(item.hDC, Form.Font());
        ExtTextOutW(item.hDC, item.rcItem.left + Form.Scale().Device(2), item.rcItem.top,
                    ETO_CLIPPED | ETO_OPAQUE, &item.rcItem, text.c_str(),
                    static_cast<UINT>(text.size()), nullptr);
        SelectObject(item.hDC, old);
    }
    if ((item.itemState & ODS_FOCUS) != 0 || item.itemAction == ODA_FOCUS)
        DrawFocusRect(item.hDC, &item.rcItem);
    return true;
}

LRESULT CALLBACK TWinList::Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR data)
{
    auto* self = reinterpret_cast<TWinList*>(data);
    switch (message) {
    case LB_GETTEXTLEN:
    case LB_GETTEXT: {
        // The list keeps no strings: a reader that asks for a row's text gets the table's.
        const LRESULT count = DefSubclassProc(window, LB_GETCOUNT, 0, 0);
        if (!self->RowText || static_cast<LRESULT>(wParam) >= count)
            return LB_ERR;
        const std::wstring text = WideName(self->RowText(static_cast<std::int64_t>(wParam)));
        if (message == LB_GETTEXT && lParam != 0)
            std::copy(text.c_str(), text.c_str() + text.size() + 1,
                      reinterpret_cast<wchar_t*>(lParam));
        return static_cast<LRESULT>(text.size());
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, Subclass, SubclassId);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// ---- TWinForm ----

TWinForm::TWinForm()
{
    RegisterClasses();
}

TWinForm::~TWinForm()
{
    if (Window != nullptr && IsWindow(Window)) {
        SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
        DestroyWindow(Window);
    }
    // Calls still queued die with the form.
    MSG message;
    while (PeekMessageW(&message, nullptr, PostedCall, PostedCall, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(message.lParam);
    if (ControlFont != nullptr)
        DeleteObject(ControlFont);
}

bool TWinForm::Create(const std::string& caption, int left, int top, int clientWidth,
                      int clientHeight)
{
    Scaling.Dpi = DpiOf(nullptr);
    ControlFont = MakeFont(Scaling, 11);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
    RECT outer{0, 0, Scaling.Device(clientWidth), Scaling.Device(clientHeight)};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    Window = CreateWindowExW(exStyle, FormClass, WideName(caption).c_str(), style,
                             Scaling.Device(left), Scaling.Device(top), outer.right - outer.left,
                             outer.bottom - outer.top, nullptr, nullptr, Instance(), nullptr);
    if (Window == nullptr)
        return false;
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure));
    // The window may stand on a monitor of another DPI than the system's.
    const int dpi = DpiOf(Window);
    if (dpi != Scaling.Dpi)
        RescaleAll(dpi, nullptr);
    return true;
}

void TWinForm::Register(TWinControl* control)
{
    Controls.push_back(control);
}

void TWinForm::Unregister(TWinControl* control)
{
    Controls.erase(std::remove(Controls.begin(), Controls.end(), control), Controls.end());
}

void TWinForm::MakeSizeable()
{
    if (IsSizeable)
        return;
    IsSizeable = true;
    const LONG_PTR style = GetWindowLongPtrW(Window, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(Window, GWL_EXSTYLE);
    SetWindowLongPtrW(Window, GWL_STYLE, style | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    SetWindowLongPtrW(Window, GWL_EXSTYLE, exStyle & ~WS_EX_DLGMODALFRAME);
    // Same place and outer size; the client area follows the new frame.
    SetWindowPos(Window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinForm::SetLeastSize(int width, int height)
{
    Least = {width, height};
}

int TWinForm::ClientWidth() const
{
    RECT client{};
    GetClientRect(Window, &client);
    return Scaling.Layout(client.right);
}

int TWinForm::ClientHeight() const
{
    RECT client{};
    GetClientRect(Window, &client);
    return Scaling.Layout(client.bottom);
}

RECT TWinForm::OuterBounds() const
{
    RECT outer{};
    GetWindowRect(Window, &outer);
    return outer;
}

void TWinForm::Show()
{
    if (!Shown) {
        Shown = true;
        // Before the window is visible, as a form's OnShow.
        if (OnShow)
            OnShow();
    }
    ShowWindow(Window, SW_SHOWNORMAL);
    UpdateWindow(Window);
}

void TWinForm::Close()
{
    PostMessageW(Window, WM_CLOSE, 0, 0);
}

void TWinForm::Repaint()
{
    RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN |
                                               RDW_UPDATENOW);
}

bool TWinForm::Post(std::function<void()> call)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(call));
    if (!PostMessageW(Window, PostedCall, 0, reinterpret_cast<LPARAM>(owned.get())))
        return false;
    owned.release();
    return true;
}

void TWinForm::Send(const std::function<void()>& call)
{
    SendMessageW(Window, SentCall, 0, reinterpret_cast<LPARAM>(&call));
}

void TWinForm::StartTimer(UINT_PTR id, UINT interval, std::function<void()> tick)
{
    StopTimer(id);
    Timers.push_back({id, std::move(tick)});
    SetTimer(Window, id, interval, nullptr);
}

void TWinForm::StopTimer(UINT_PTR id)
{
    KillTimer(Window, id);
    Timers.erase(std::remove_if(Timers.begin(), Timers.end(),
                                [id](const TTimer& timer) { return timer.Id == id; }),
                 Timers.end());
}

void TWinForm::SetOverrideCursor(const wchar_t* cursor)
{
    Override = cursor;
    POINT point{};
    GetCursorPos(&point);
    const HWND under = WindowFromPoint(point);
    if (under == Window || IsChild(Window, under))
        SetCursor(LoadCursorW(nullptr, Override != nullptr ? Override : IDC_ARROW));
}

int TWinForm::Run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (PreTranslate(message))
            continue;
        if (Window != nullptr && IsWindow(Window) && IsDialogMessageW(Window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

void TWinForm::Quit()
{
    PostQuitMessage(0);
}

bool TWinForm::PumpOne()
{
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (message.message == WM_QUIT) {
        // Kept for the loop that runs after this wait.
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

bool TWinForm::PreTranslate(MSG& message)
{
    if (Window == nullptr || (message.hwnd != Window && !IsChild(Window, message.hwnd)))
        return false;
    // No key reaches the window while a box of its own is up.
    if (!IsWindowEnabled(Window))
        return false;
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    if (keyDown && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) {
        const bool alt = message.message == WM_SYSKEYDOWN || Held(VK_MENU);
        if (OnKey && OnKey(message.wParam, Held(VK_SHIFT), Held(VK_CONTROL), alt))
            return true;
        // Never the dialog manager's Enter and Esc: what they press is the window's to say.
        TranslateMessage(&message);
        DispatchMessageW(&message);
        return true;
    }
    if (message.message == WM_SYSCHAR && !Held(VK_CONTROL)) {
        const auto letter = static_cast<wchar_t>(reinterpret_cast<std::uintptr_t>(
            CharUpperW(reinterpret_cast<wchar_t*>(static_cast<std::uintptr_t>(message.wParam)))));
        for (TWinControl* control : Controls) {
            auto* button = dynamic_cast<TWinSpeedButton*>(control);
            if (button != nullptr && button->Accelerator() == letter && button->Visible()) {
                button->Click();
                return true;
            }
        }
    }
    return false;
}

void TWinForm::RescaleAll(int dpi, const RECT* suggested)
{
    Scaling.Dpi = dpi;
    const HFONT font = MakeFont(Scaling, 11);
    if (font != nullptr) {
        if (ControlFont != nullptr)
            DeleteObject(ControlFont);
        ControlFont = font;
    }
    for (TWinControl* control : Controls) {
        SendMessageW(control->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont), FALSE);
        control->Rescale();
    }
    if (suggested != nullptr)
        SetWindowPos(Window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK TWinForm::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TWinForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TWinForm::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (lParam != 0) {
            if (TWinControl* control = TWinControl::Of(reinterpret_cast<HWND>(lParam)))
                if (control->Command(HIWORD(wParam)))
                    return 0;
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (TWinControl* control = TWinControl::Of(item->hwndItem))
            if (control->DrawItem(*item))
                return TRUE;
        break;
    }
    case WM_MEASUREITEM: {
        // Lists ask while they are made, before their control knows them.
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item->itemHeight = static_cast<UINT>(Scaling.Device(13));
        return TRUE;
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED && OnResize)
            OnResize();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (Least.cx > 0 && Least.cy > 0) {
            info->ptMinTrackSize.x = Scaling.Device(Least.cx);
            info->ptMinTrackSize.y = Scaling.Device(Least.cy);
        }
        return 0;
    }
    case WM_DPICHANGED:
        RescaleAll(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SETCURSOR:
        if (Override != nullptr && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, Override));
            return TRUE;
        }
        break;
    case WM_TIMER:
        for (const TTimer& timer : Timers) {
            if (timer.Id == wParam) {
                // The tick may stop this timer; a copy outlives that.
                const std::function<void()> tick = timer.Tick;
                tick();
                return 0;
            }
        }
        return 0;
    case PostedCall: {
        std::unique_ptr<std::function<void()>> call(
            reinterpret_cast<std::function<void()>*>(lParam));
        (*call)();
        return 0;
    }
    case SentCall:
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    case WM_CLOSE:
        if (!OnCloseQuery || OnCloseQuery())
            DestroyWindow(Window);
        return 0;
    case WM_QUERYENDSESSION:
        return !OnCloseQuery || OnCloseQuery() ? TRUE : FALSE;
    case WM_DESTROY:
        if (OnDestroy)
            OnDestroy();
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Window, message, wParam, lParam);
}

// ---- boxes and dialogs ----

void WinMessageBox(HWND owner, const std::string& caption, const std::string& text, bool warning)
{
    MessageBoxW(owner, WideName(text).c_str(), WideName(caption).c_str(),
                MB_OK | (warning ? MB_ICONWARNING : MB_ICONERROR) | MB_SETFOREGROUND);
}

std::string WinSaveFileName(HWND owner, const std::string& title, const std::string& initialName)
{
    // Room for the longest path the system takes.
    std::wstring name(32768, L'\0');
    const std::wstring initial = WideName(initialName);
    std::copy_n(initial.c_str(), std::min(initial.size(), name.size() - 1), name.begin());
    const std::wstring caption = WideName(title);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"Text file\0*.txt\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrInitialDir = L".";
    dialog.lpstrTitle = caption.c_str();
    dialog.lpstrDefExt = L"txt";
    // No question before a file is replaced; the current folder stays, as relative names of
    // the compared files are opened against it.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog))
        return {};
    name.resize(wcslen(name.c_str()));
    return Utf8Name(name);
}

// ---- TWinThread ----

TWinThread::~TWinThread()
{
    if (Thread != nullptr)
        CloseHandle(Thread);
}

bool TWinThread::Start(std::function<void()> work)
{
    Work = std::move(work);
    Thread = CreateThread(nullptr, 0, Entry, this, 0, nullptr);
    if (Thread == nullptr)
        return false;
    SetThreadPriority(Thread, THREAD_PRIORITY_ABOVE_NORMAL);
    return true;
}

bool TWinThread::Wait(DWORD milliseconds)
{
    return Thread == nullptr || WaitForSingleObject(Thread, milliseconds) == WAIT_OBJECT_0;
}

DWORD WINAPI TWinThread::Entry(LPVOID self)
{
    static_cast<TWinThread*>(self)->Work();
    return 0;
}
