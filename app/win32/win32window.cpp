// SPDX-License-Identifier: MIT
#include "win32window.h"

#include "widename.h"
#include "win32controls.h"
#include "win32system.h"

#include <algorithm>
#include <commctrl.h>
#include <memory>
#include <objbase.h>

namespace {

constexpr const wchar_t* FormClass = L"QuorvelForm";
constexpr const wchar_t* PanelClass = L"QuorvelPanel";
// A call queued to the UI thread (lParam owns a std::function), and one carried out while the
// caller waits (lParam points to it).
constexpr UINT PostedCall = WM_APP + 1;
constexpr UINT SentCall = WM_APP + 2;
// Lets drawing held by HoldDrawing go.
constexpr UINT DrawingReleased = WM_APP + 3;

std::vector<TWinWindow*> Windows;

// The DPI of a window, or of the system where the system cannot tell per window (before
// Windows 10 1607).
int DpiOf(HWND window)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<TGetDpiForWindow>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr && window != nullptr) {
        const UINT dpi = getDpi(window);
        if (dpi != 0)
            return static_cast<int>(dpi);
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

bool Held(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

void RegisterWindowClasses(WNDPROC formProcedure)
{
    static const bool done = [formProcedure] {
        // The apartment the save dialog and the accessibility annotations need.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                            ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW form{};
        form.cbSize = sizeof(form);
        form.lpfnWndProc = formProcedure;
        form.hInstance = GetModuleHandleW(nullptr);
        // The program's icon is its first icon resource.
        form.hIcon = LoadIconW(form.hInstance, MAKEINTRESOURCEW(1));
        form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = FormClass;
        RegisterClassExW(&form);
        WNDCLASSEXW panel = form;
        panel.lpfnWndProc = DefWindowProcW;
        panel.hIcon = nullptr;
        panel.lpszClassName = PanelClass;
        RegisterClassExW(&panel);
        return true;
    }();
    (void)done;
}

TWinWindow::TWinWindow(const std::string& name, const std::string& caption, int left, int top,
                       int clientWidth, int clientHeight)
    : WindowName(name)
{
    RegisterWindowClasses(Procedure);
    Scaling.Dpi = DpiOf(nullptr);
    WindowFont = MakeWindowFont(Scaling, 11);
    // A fixed dialog frame: a caption with the system menu, no minimise or maximise button.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
    RECT outer{0, 0, Scaling.Device(clientWidth), Scaling.Device(clientHeight)};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    Windows.push_back(this);
    Native =
        CreateWindowExW(exStyle, FormClass, WideName(caption).c_str(), style, Scaling.Device(left),
                        Scaling.Device(top), outer.right - outer.left, outer.bottom - outer.top,
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    // The window may stand on a monitor of another DPI than the system's.
    if (Native != nullptr && DpiOf(Native) != Scaling.Dpi)
        RescaleAll(DpiOf(Native), nullptr);
}

TWinWindow::~TWinWindow()
{
    Windows.erase(std::remove(Windows.begin(), Windows.end(), this), Windows.end());
    if (Native != nullptr && IsWindow(Native)) {
        SetWindowLongPtrW(Native, GWLP_USERDATA, 0);
        DestroyWindow(Native);
    }
    // Calls still queued go with the window.
    MSG message;
    while (PeekMessageW(&message, Native, PostedCall, PostedCall, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(message.lParam);
    if (WindowFont != nullptr)
        DeleteObject(WindowFont);
    if (Changed != nullptr)
        DeleteObject(Changed);
}

bool TWinWindow::QueueRelease()
{
    if (DrawingHeld)
        return true;
    // Nothing is painted of a window not on screen: it paints whole when it shows.
    if (!IsWindowVisible(Native))
        return false;
    // Posted before the hold, so that a hold never outlives the queue it waits in.
    if (!PostMessageW(Native, DrawingReleased, 0, 0))
        return false;
    DrawingHeld = true;
    return true;
}

void TWinWindow::HoldDrawing(HWND control, bool wholly)
{
    if (std::find(HeldControls.begin(), HeldControls.end(), control) != HeldControls.end() ||
        !QueueRelease())
        return;
    // Each control holds its own drawing: the window itself stays on screen, so its focus and
    // whatever waits to be painted stay as they are. The system's own handling is asked, which
    // takes the control off screen for that time: a list box's own would still draw its scroll
    // bar at once for each new count (docs/performance.md).
    DefWindowProcW(control, WM_SETREDRAW, FALSE, 0);
    HeldControls.push_back(control);
    if (wholly)
        MarkChanged(control);
}

void TWinWindow::MarkChanged(HWND control, const RECT* part)
{
    RECT area;
    if (!IsWindowVisible(Native))
        return;
    if (part != nullptr)
        area = *part;
    else if (!GetWindowRect(control, &area))
        return;
    MapWindowPoints(nullptr, Native, reinterpret_cast<POINT*>(&area), 2);
    if (Changed == nullptr)
        Changed = CreateRectRgn(0, 0, 0, 0);
    const HRGN piece = CreateRectRgnIndirect(&area);
    if (QueueRelease() && Changed != nullptr && piece != nullptr)
        CombineRgn(Changed, Changed, piece, RGN_OR);
    else
        RedrawWindow(Native, &area, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    if (piece != nullptr)
        DeleteObject(piece);
}

void TWinWindow::ReleaseDrawing()
{
    if (!DrawingHeld)
        return;
    DrawingHeld = false;
    std::vector<HWND> held;
    held.swap(HeldControls);
    for (HWND control : held)
        DefWindowProcW(control, WM_SETREDRAW, TRUE, 0);
    // Only what changed is painted anew (frames and scroll bars too): a few captions changed
    // must not repaint hundreds of lists.
    if (Changed != nullptr) {
        RedrawWindow(Native, nullptr, Changed,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        SetRectRgn(Changed, 0, 0, 0, 0);
    }
}

HWND TWinWindow::Tips()
{
    if (TipWindow == nullptr)
        TipWindow = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                    WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Native, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    return TipWindow;
}

const std::vector<TWinWindow*>& TWinWindow::All()
{
    return Windows;
}

TWinWindow* TWinWindow::Of(HWND window)
{
    if (window == nullptr)
        return nullptr;
    const HWND root = GetAncestor(window, GA_ROOT);
    for (TWinWindow* each : Windows)
        if (each->Native == root || each->Native == window)
            return each;
    return nullptr;
}

int TWinWindow::ClientWidth() const
{
    RECT client{};
    GetClientRect(Native, &client);
    return Scaling.Layout(client.right);
}

int TWinWindow::ClientHeight() const
{
    RECT client{};
    GetClientRect(Native, &client);
    return Scaling.Layout(client.bottom);
}

void TWinWindow::SetSizeable(int leastOuterWidth, int leastOuterHeight)
{
    Least = {leastOuterWidth, leastOuterHeight};
    if (IsSizeable)
        return;
    IsSizeable = true;
    const LONG_PTR style = GetWindowLongPtrW(Native, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(Native, GWL_EXSTYLE);
    SetWindowLongPtrW(Native, GWL_STYLE, style | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    SetWindowLongPtrW(Native, GWL_EXSTYLE, exStyle & ~WS_EX_DLGMODALFRAME);
    // The same place and outer size; the client area follows the new frame (WM_SIZE).
    SetWindowPos(Native, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinWindow::Show()
{
    // The window takes its size once before it shows, as Qt's do: the controls are laid out
    // while nothing of them is on screen, each moved once. Laid out when shown, each move of a
    // visible control made wine redraw what it had covered (docs/performance.md).
    bool ended = false;
    LayOutTogether([this, &ended] {
        if (Events.OnShow)
            Events.OnShow();
        // The box of OnShow may have ended the program already: then the window never shows.
        MSG quit;
        ended = Ended || !IsWindow(Native) ||
                PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
        if (ended)
            return;
        FollowResize(Native, ClientWidth(), ClientHeight());
        if (Events.OnResize)
            Events.OnResize();
    });
    if (ended)
        return;
    const HWND wanted = GetFocus();
    ShowWindow(Native, SW_SHOWNORMAL);
    UpdateWindow(Native);
    // The control given the focus before the window was shown keeps it.
    if (wanted != nullptr && IsChild(Native, wanted))
        ::SetFocus(wanted);
    else if (LastFocus != nullptr)
        ::SetFocus(LastFocus);
}

void TWinWindow::Close()
{
    ReleaseDrawing();
    SendMessageW(Native, WM_CLOSE, 0, 0);
}

void TWinWindow::Repaint()
{
    ReleaseDrawing();
    RedrawWindow(Native, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN);
    // Lists are left out: painting a few hundred of them again kept wine busy
    // (docs/performance.md), and nothing of theirs changes with the window's repaint.
    for (TWinNative* control : Controls)
        if (control->RepaintsWithWindow())
            RedrawWindow(control->Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    // The window paints now; each control then paints as its own message, so that input is
    // taken between them: painted in one go, a few hundred columns held wine's UI thread
    // (docs/performance.md).
    RedrawWindow(Native, nullptr, nullptr, RDW_UPDATENOW | RDW_NOCHILDREN);
}

void TWinWindow::SetTabOrder(const std::vector<TControl*>& controls)
{
    // The tab order is the order of the sibling windows: the first control stays where it is
    // and each other one goes right after the one before it. A label goes along right before
    // the control it names, where readers look for it.
    HWND after = nullptr;
    for (TControl* control : controls) {
        auto* native = dynamic_cast<TWinNative*>(control);
        if (native == nullptr)
            continue;
        const HWND label = LabelOf(native->Handle());
        if (after == nullptr) {
            if (label != nullptr) {
                const HWND before = GetWindow(native->Handle(), GW_HWNDPREV);
                if (before != label)
                    SetWindowPos(label, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            }
            after = native->Handle();
            continue;
        }
        for (HWND window : {label, native->Handle()}) {
            if (window == nullptr)
                continue;
            // Columns are made in their order already: only what stands elsewhere moves.
            if (GetWindow(window, GW_HWNDPREV) != after)
                SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            after = window;
        }
    }
}

HWND TWinWindow::LabelOf(HWND control) const
{
    for (TWinNative* each : Controls) {
        auto* label = dynamic_cast<TWinLabel*>(each);
        if (label != nullptr && label->NamedControl() == control)
            return label->Handle();
    }
    return nullptr;
}

void TWinWindow::ShowMessage(const TMessageBox& box)
{
    ReleaseDrawing();
    std::string text = box.Text;
    if (!box.Informative.empty())
        text += "\n\n" + box.Informative;
    ShowMessageBox(IsWindowVisible(Native) ? Native : nullptr, box.Caption, text, box.Icon);
}

void TWinWindow::Post(std::function<void()> call)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(call));
    // A window that has gone takes no more calls: the call is dropped.
    if (PostMessageW(Native, PostedCall, 0, reinterpret_cast<LPARAM>(owned.get())))
        owned.release();
}

void TWinWindow::PostAfter(int ms, std::function<void()> call)
{
    const auto shared = std::make_shared<std::function<void()>>(std::move(call));
    const auto id = std::make_shared<UINT_PTR>(0);
    *id = StartTimer(static_cast<UINT>(std::max(0, ms)), [this, shared, id] {
        StopTimer(*id);
        (*shared)();
    });
}

void TWinWindow::Invoke(std::function<void()> call)
{
    // The UI thread takes sent messages also while it waits in TWinWorker::Wait.
    SendMessageW(Native, SentCall, 0, reinterpret_cast<LPARAM>(&call));
}

std::unique_ptr<TLabelControl> TWinWindow::MakeLabel(const std::string& name,
                                                     const std::string& text, int left, int top)
{
    auto label = std::make_unique<TWinLabel>(*this, Native, name, text);
    label->SetBounds({left, top, 0, 0});
    label->FitToText();
    return label;
}

std::unique_ptr<TButtonControl> TWinWindow::MakeButton(const std::string& name,
                                                       const std::string& text,
                                                       const TBounds& bounds, bool isDefault)
{
    auto button = std::make_unique<TWinButton>(*this, Native, name, text, isDefault);
    button->SetBounds(bounds);
    return button;
}

std::unique_ptr<TButtonControl>
TWinWindow::MakeSpeedButton(const std::string& name, const std::string& text, const TBounds& bounds)
{
    auto button = std::make_unique<TWinSpeedButton>(*this, Native, name, text);
    button->SetBounds(bounds);
    return button;
}

std::unique_ptr<TControl> TWinWindow::MakePanel(const std::string& name, const TBounds& bounds)
{
    auto panel = std::make_unique<TWinPanel>(*this, Native, name);
    panel->SetBounds(bounds);
    return panel;
}

std::unique_ptr<TProgressControl>
TWinWindow::MakeProgressBar(const std::string& name, TControl& panel, const TBounds& bounds)
{
    auto* parent = dynamic_cast<TWinNative*>(&panel);
    auto bar = std::make_unique<TWinProgressBar>(
        *this, parent != nullptr ? parent->Handle() : Native, name);
    bar->SetBounds(bounds);
    return bar;
}

std::unique_ptr<TListControl> TWinWindow::MakeList(const std::string& name, const TCFiles& files,
                                                   std::int32_t column, const TBounds& bounds)
{
    auto list = std::make_unique<TWinList>(*this, Native, name, files, column);
    list->SetBounds(bounds);
    return list;
}

std::unique_ptr<TTimerControl> TWinWindow::MakeTimer(const std::string& name, int intervalMs)
{
    return std::make_unique<TWinTimer>(*this, name, intervalMs);
}

std::unique_ptr<TSaveDialogControl> TWinWindow::MakeSaveDialog(const std::string& name,
                                                               const std::string& title,
                                                               const std::string& filter,
                                                               const std::string& defaultExt,
                                                               const std::string& folder)
{
    return std::make_unique<TWinSaveDialog>(*this, name, title, filter, defaultExt, folder);
}

void TWinWindow::Register(TWinNative* control)
{
    Controls.push_back(control);
}

void TWinWindow::Unregister(TWinNative* control)
{
    HeldControls.erase(std::remove(HeldControls.begin(), HeldControls.end(), control->Handle()),
                       HeldControls.end());
    Controls.erase(std::remove(Controls.begin(), Controls.end(), control), Controls.end());
}

TWinNative* TWinWindow::Find(const std::string& name) const
{
    for (TWinNative* control : Controls)
        if (control->Name() == name)
            return control;
    return nullptr;
}

void TWinWindow::LayOutTogether(const std::function<void()>& body)
{
    if (InLayout) {
        body();
        return;
    }
    InLayout = true;
    body();
    PlaceAll();
    InLayout = false;
}

void TWinWindow::PlaceAll()
{
    // Each parent's children move together: the window's own first, so that what stands on
    // a control has its new size by the time its own pass comes.
    std::vector<HWND> parents{Native};
    for (TWinNative* control : Controls)
        if (std::find(parents.begin(), parents.end(), control->ParentHandle()) == parents.end())
            parents.push_back(control->ParentHandle());
    if (Events.OnMovesDue && IsWindowVisible(Native) != FALSE) {
        // On screen the moves go to the form, which spreads them over its deliveries: wine
        // carries a pass out one window at a time, and a few hundred columns in one message
        // kept input waiting (docs/performance.md). Hidden, nothing waits for them.
        std::vector<std::function<void()>> moves;
        for (HWND parent : parents)
            for (TWinNative* control : Controls)
                if (control->ParentHandle() == parent && control->Misplaced() &&
                    !control->MoveHandedOver())
                    moves.push_back(control->HandOverMove());
        if (!moves.empty())
            Events.OnMovesDue(std::move(moves));
        return;
    }
    for (HWND parent : parents)
        PlaceChildren(parent);
}

bool TWinWindow::MovesToCome() const
{
    return std::any_of(Controls.begin(), Controls.end(),
                       [](const TWinNative* control) { return control->MoveHandedOver(); });
}

void TWinWindow::PlaceChildren(HWND parent)
{
    std::vector<TWinNative*> moving;
    for (TWinNative* control : Controls)
        if (control->ParentHandle() == parent && control->Misplaced())
            moving.push_back(control);
    if (moving.empty())
        return;
    // One pass moves them all at once: one round trip to wine's server rather than one a
    // control, and the window is invalidated once for all of them.
    HDWP pass = BeginDeferWindowPos(static_cast<int>(moving.size()));
    for (TWinNative* control : moving)
        if (pass != nullptr)
            pass = control->AddMove(pass);
    if (pass == nullptr || EndDeferWindowPos(pass) == FALSE) {
        // The system had no room for the pass: each control moves on its own.
        for (TWinNative* control : moving)
            control->Place();
        return;
    }
    for (TWinNative* control : moving)
        control->Moved();
}

void TWinWindow::FollowResize(HWND parent, int width, int height)
{
    for (TWinNative* control : Controls)
        if (control->ParentHandle() == parent)
            control->FollowParent(width, height);
}

UINT_PTR TWinWindow::StartTimer(UINT interval, std::function<void()> tick)
{
    const UINT_PTR id = NextTimer++;
    Timers[id] = std::move(tick);
    SetTimer(Native, id, interval, nullptr);
    return id;
}

void TWinWindow::StopTimer(UINT_PTR id)
{
    KillTimer(Native, id);
    Timers.erase(id);
}

bool TWinWindow::PreTranslate(MSG& message)
{
    // Nothing reaches the window while one of its boxes is up.
    if (!IsWindowEnabled(Native))
        return false;
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    if (keyDown && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) {
        // Alt as the key's own context says: a key with no window focused comes as a system
        // key without Alt.
        const bool alt = (message.lParam & (1 << 29)) != 0;
        const bool modifiers = alt || Held(VK_SHIFT) || Held(VK_CONTROL);
        const TKey key = message.wParam == VK_RETURN ? TKey::Enter : TKey::Escape;
        if (Events.OnKey && Events.OnKey(key, modifiers))
            return true;
        // Never the dialog manager's Enter and Esc: what they press is the form's to say.
        TranslateMessage(&message);
        DispatchMessageW(&message);
        return true;
    }
    if (message.message == WM_SYSCHAR && !Held(VK_CONTROL)) {
        wchar_t letter[2] = {static_cast<wchar_t>(message.wParam), 0};
        CharUpperW(letter);
        for (TWinNative* control : Controls) {
            auto* button = dynamic_cast<TWinSpeedButton*>(control);
            if (button != nullptr && button->Accelerator() == letter[0] && button->Visible() &&
                IsWindowVisible(Native)) {
                button->Click();
                return true;
            }
        }
    }
    if (message.message == WM_CHAR || message.message == WM_SYSCHAR) {
        // Letters are no accelerators without Alt, as on the Linux window.
        TranslateMessage(&message);
        DispatchMessageW(&message);
        return true;
    }
    // Tab and Shift+Tab through the tab order.
    return IsDialogMessageW(Native, &message) != FALSE;
}

void TWinWindow::Ending()
{
    if (Ended)
        return;
    Ended = true;
    if (Events.OnEnding)
        Events.OnEnding();
}

void TWinWindow::RestoreFocus()
{
    ReleaseDrawing();
    if (LastFocus != nullptr && IsWindow(LastFocus) && IsChild(Native, LastFocus) &&
        IsWindowEnabled(LastFocus))
        ::SetFocus(LastFocus);
    else
        ::SetFocus(Native);
}

void TWinWindow::RescaleAll(int dpi, const RECT* suggested)
{
    Scaling.Dpi = dpi;
    const HFONT font = MakeWindowFont(Scaling, 11);
    if (font != nullptr) {
        for (TWinNative* control : Controls)
            SendMessageW(control->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (WindowFont != nullptr)
            DeleteObject(WindowFont);
        WindowFont = font;
    }
    LayOutTogether([this] {
        for (TWinNative* control : Controls)
            control->Rescale();
    });
    if (suggested != nullptr)
        SetWindowPos(Native, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK TWinWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<TWinWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->Native = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TWinWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TWinWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (lParam != 0)
            if (TWinNative* control = TWinNative::Of(reinterpret_cast<HWND>(lParam)))
                if (control->Command(HIWORD(wParam)))
                    return 0;
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (TWinNative* control = TWinNative::Of(item->hwndItem))
            if (control->DrawItem(*item))
                return TRUE;
        break;
    }
    case WM_MEASUREITEM: {
        // Lists ask while they are made, before their control knows them.
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item->itemHeight = static_cast<UINT>(Scaling.Device(RowHeight));
        return TRUE;
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            LayOutTogether([this] {
                FollowResize(Native, ClientWidth(), ClientHeight());
                if (Events.OnResize)
                    Events.OnResize();
            });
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
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != nullptr && IsChild(Native, focus))
                LastFocus = focus;
        } else if (HIWORD(wParam) == 0) {
            RestoreFocus();
        }
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && ScreenCursorOverride() != nullptr) {
            SetCursor(ScreenCursorOverride());
            return TRUE;
        }
        break;
    case WM_TIMER: {
        const auto found = Timers.find(wParam);
        if (found != Timers.end()) {
            // The tick may stop its own timer; a copy outlives that.
            const std::function<void()> tick = found->second;
            tick();
        }
        return 0;
    }
    case PostedCall: {
        const std::unique_ptr<std::function<void()>> call(
            reinterpret_cast<std::function<void()>*>(lParam));
        (*call)();
        return 0;
    }
    case DrawingReleased:
        ReleaseDrawing();
        return 0;
    case SentCall:
        (*reinterpret_cast<std::function<void()>*>(lParam))();
        return 0;
    case WM_CLOSE:
        if (!Events.OnCloseQuery || Events.OnCloseQuery()) {
            Ending();
            DestroyWindow(Native);
        }
        return 0;
    case WM_QUERYENDSESSION:
        return !Events.OnCloseQuery || Events.OnCloseQuery() ? TRUE : FALSE;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(Native, message, wParam, lParam);
}
