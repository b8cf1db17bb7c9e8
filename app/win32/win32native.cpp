// SPDX-License-Identifier: MIT
#include "win32native.h"

#include "widename.h"
#include "win32window.h"

#include <algorithm>
#include <initguid.h>
#include <oleacc.h>

namespace {

// The system's store of annotations for assistive technology; nullptr where it has none.
IAccPropServices* PropServices()
{
    static IAccPropServices* services = [] {
        IAccPropServices* made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IAccPropServices, reinterpret_cast<void**>(&made))))
            return static_cast<IAccPropServices*>(nullptr);
        return made;
    }();
    return services;
}

void Annotate(HWND window, const MSAAPROPID& property, const std::string& text)
{
    IAccPropServices* services = PropServices();
    if (services == nullptr)
        return;
    const std::wstring wide = WideName(text);
    services->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property,
                             wide.c_str());
}

} // namespace

HFONT MakeWindowFont(const TWinScale& scale, int pixelHeight)
{
    // The TrueType twin of the designed "MS Sans Serif", drawn the same at 8 points: unlike
    // that bitmap font it scales sharply and is linked by the system to fonts with Cyrillic
    // and East Asian letters, so that every file name shows.
    return CreateFontW(-scale.Device(pixelHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Microsoft Sans Serif");
}

void AnnotateName(HWND window, const std::string& name)
{
    Annotate(window, PROPID_ACC_NAME, name);
}

void AnnotateDescription(HWND window, const std::string& text)
{
    Annotate(window, PROPID_ACC_DESCRIPTION, text);
}

void AnnotateShortcut(HWND window, const std::vector<TKey>& keys)
{
    std::string names;
    for (const TKey key : keys) {
        if (!names.empty())
            names += ", ";
        names += key == TKey::Enter ? "Enter" : "Esc";
    }
    Annotate(window, PROPID_ACC_KEYBOARDSHORTCUT, names);
}

void ClearAnnotations(HWND window)
{
    if (IAccPropServices* services = PropServices()) {
        MSAAPROPID properties[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION,
                                   PROPID_ACC_KEYBOARDSHORTCUT};
        services->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, properties,
                                 3);
    }
}

TWinNative::TWinNative(TWinWindow& window, HWND parent, const std::string& name,
                       const wchar_t* className, DWORD style, DWORD exStyle,
                       const std::string& text)
    : Window(window), Parent(parent), ControlName(name)
{
    // A control made once the window is on screen waits for SetVisible(true), so that it is
    // complete (its caption bound) when it first shows.
    if (IsWindowVisible(window.Handle()))
        style &= ~static_cast<DWORD>(WS_VISIBLE);
    // Columns stand on one another until they are laid out: each paints only its own part.
    Native = CreateWindowExW(exStyle, className, WideName(text).c_str(),
                             WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (Native != nullptr) {
        SetWindowLongPtrW(Native, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SendMessageW(Native, WM_SETFONT, reinterpret_cast<WPARAM>(window.Font()), FALSE);
    }
    Window.Register(this);
}

TWinNative::~TWinNative()
{
    Window.Unregister(this);
    if (Native != nullptr && IsWindow(Native)) {
        if (Annotated)
            ClearAnnotations(Native);
        // The window's last messages go to its own procedure: this control is going away.
        if (Previous != nullptr)
            SetWindowLongPtrW(Native, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Previous));
        SetWindowLongPtrW(Native, GWLP_USERDATA, 0);
        DestroyWindow(Native);
    }
}

TWinNative* TWinNative::Of(HWND window)
{
    // Only windows of this program's own making are asked: GWLP_USERDATA is ours there.
    if (window == nullptr || TWinWindow::Of(window) == nullptr)
        return nullptr;
    return reinterpret_cast<TWinNative*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TWinNative::LetDrawingGo()
{
    Window.ReleaseDrawing();
}

void TWinNative::Intercept()
{
    if (Native == nullptr || Previous != nullptr)
        return;
    Previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(Native, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinNative::Proc)));
}

LRESULT CALLBACK TWinNative::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Set only on windows of this program's making, whose user data is their control until the
    // control restores the procedure it replaced.
    auto* self = reinterpret_cast<TWinNative*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self->WindowProc(message, wParam, lParam);
}

void TWinNative::MoveTo(const TBounds& bounds)
{
    Layout = bounds;
    Apply();
    // An explicit place: the gaps follow it, as they would have been taken here.
    if (Gaps.Sides != 0)
        AnchorTo(Gaps.Sides);
}

void TWinNative::AnchorTo(int sides)
{
    // The gaps are measured on the parent as its layout has it, which may not have moved yet
    // while the window lays its controls out; the window itself, as it stands on screen.
    const TWinNative* parent = Parent != Window.Handle() ? Of(Parent) : nullptr;
    if (parent != nullptr) {
        Gaps = TakeGaps(sides, Layout, parent->LayoutBounds().Width, parent->LayoutBounds().Height);
        return;
    }
    RECT client{};
    GetClientRect(Parent, &client);
    const TWinScale& s = Window.Scale();
    Gaps = TakeGaps(sides, Layout, s.Layout(client.right), s.Layout(client.bottom));
}

void TWinNative::FollowParent(int width, int height)
{
    if (Gaps.Sides == 0)
        return;
    Layout = ::FollowParent(Gaps, Layout, width, height);
    Apply();
}

void TWinNative::Rescale()
{
    Apply();
}

void TWinNative::Apply()
{
    if (!Window.LayingOut() && !MovePending)
        Place();
}

RECT TWinNative::Wanted() const
{
    const TWinScale& s = Window.Scale();
    return {s.Device(Layout.Left), s.Device(Layout.Top), s.Device(std::max(0, Layout.Width)),
            s.Device(std::max(0, Layout.Height))};
}

bool TWinNative::Misplaced() const
{
    const RECT wanted = Wanted();
    return EqualRect(&wanted, &Placed) == FALSE;
}

void TWinNative::Place()
{
    MovePending = false;
    // Every move is a round trip to wine's server, several with what it invalidates: one that
    // changes nothing is left out (a resize gives most columns the same place again).
    if (!Misplaced())
        return;
    const RECT wanted = Wanted();
    // On screen, each move would repaint what the control covered and uncovered, at once: the
    // window paints both places once, with whatever else changed meanwhile.
    Window.MarkChanged(Native);
    SetWindowPos(Native, nullptr, wanted.left, wanted.top, wanted.right, wanted.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    Moved();
}

std::function<void()> TWinNative::HandOverMove()
{
    MovePending = true;
    // Looked up by its window when the call comes: the control may have gone meanwhile.
    return [window = Native] {
        if (TWinNative* control = Of(window))
            control->Place();
    };
}

HDWP TWinNative::AddMove(HDWP pass)
{
    const RECT wanted = Wanted();
    // The place it leaves is painted anew, as for a move of its own (Place).
    Window.MarkChanged(Native);
    return DeferWindowPos(pass, Native, nullptr, wanted.left, wanted.top, wanted.right,
                          wanted.bottom, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void TWinNative::Moved()
{
    MovePending = false;
    Placed = Wanted();
    Window.MarkChanged(Native);
    // What stands on this control follows it.
    Window.FollowResize(Native, Layout.Width, Layout.Height);
}
