// SPDX-License-Identifier: MIT
#pragma once
// What every Win32 control of the window shares: its native window, its place in pixels of the
// 96 DPI layout (scaled to the window's DPI on screen), its anchors, and its names for
// assistive technology.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "anchoring.h"
#include "controls.h"

#include <string>

class TWinWindow;

// Layout pixels (96 DPI) to device pixels and back, for one DPI.
struct TWinScale {
    int Dpi = 96;

    [[nodiscard]] int Device(int layout) const { return MulDiv(layout, Dpi, 96); }
    [[nodiscard]] int Layout(int device) const { return MulDiv(device, 96, Dpi); }
};

// The window's fonts at a pixel height of the layout, scaled.
[[nodiscard]] HFONT MakeWindowFont(const TWinScale& scale, int pixelHeight);

// The name (and description) assistive technology reads for a native window, where the system
// takes such annotations; nothing otherwise.
void AnnotateName(HWND window, const std::string& name);
void AnnotateDescription(HWND window, const std::string& text);
// Tells assistive technology the keys that press the control ("Esc", "Enter, Esc").
void AnnotateShortcut(HWND window, const std::vector<TKey>& keys);
void ClearAnnotations(HWND window);

class TWinNative {
public:
    TWinNative(const TWinNative&) = delete;
    TWinNative& operator=(const TWinNative&) = delete;
    virtual ~TWinNative();

    [[nodiscard]] HWND Handle() const { return Native; }
    [[nodiscard]] HWND ParentHandle() const { return Parent; }
    [[nodiscard]] const std::string& Name() const { return ControlName; }
    [[nodiscard]] const TBounds& LayoutBounds() const { return Layout; }

    // Places the control at bounds (layout pixels); an explicit place, so anchors keep it.
    void MoveTo(const TBounds& bounds);
    // Keeps the gaps to sides (TAnchor flags) that the control has now in its parent.
    void AnchorTo(int sides);
    // Follows a new client size of the parent (layout pixels).
    void FollowParent(int width, int height);
    // Places the control again for the window's DPI (and its font).
    virtual void Rescale();
    // Moves the native window to where Layout says, unless it stands there already.
    void Place();
    // The move to where Layout says, as a call that can come later, and does nothing once the
    // control is gone; until it comes, a new place of the control waits for it too.
    [[nodiscard]] std::function<void()> HandOverMove();
    [[nodiscard]] bool MoveHandedOver() const { return MovePending; }
    // True when the native window stands elsewhere than Layout says.
    [[nodiscard]] bool Misplaced() const;
    // Adds the move to where Layout says to a pass of moves (DeferWindowPos), and returns the
    // pass; Moved once the pass has been carried out.
    [[nodiscard]] HDWP AddMove(HDWP pass);
    void Moved();

    // Notifications of the parent about this control; true when used.
    virtual bool Command(WORD /*code*/) { return false; }
    virtual bool DrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }
    // Whether the window's Repaint paints the control too. Captions and buttons belong to what
    // the window shows as a whole; a list paints only when its rows or its place change, which
    // it always knows itself.
    [[nodiscard]] virtual bool RepaintsWithWindow() const { return true; }
    // The control's own messages, once Intercept has run; the default passes them on.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return Default(message, wParam, lParam);
    }

    // The control of a native window made here, or nullptr.
    [[nodiscard]] static TWinNative* Of(HWND window);

protected:
    TWinNative(TWinWindow& window, HWND parent, const std::string& name, const wchar_t* className,
               DWORD style, DWORD exStyle, const std::string& text);

    // Lets held drawing go before a change that may show, hide or focus a control: a control
    // that holds its drawing is off screen for that moment, and the system puts no focus there.
    void LetDrawingGo();
    // Sets the native window's place from Layout, at once or, while the window lays its
    // controls out in one go, when that ends (TWinWindow::PlaceAll); a move handed over and
    // still to come takes the new place along.
    void Apply();
    // Sends the native window's messages through WindowProc from now on. Replacing the window
    // procedure costs nothing per message; the common controls' subclassing looks a window
    // property up for every message, which under wine is a round trip to its server each time
    // (docs/performance.md).
    void Intercept();
    // What the native window itself does with a message.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return CallWindowProcW(Previous, Native, message, wParam, lParam);
    }

    TWinWindow& Window;
    HWND Parent;
    HWND Native = nullptr;
    std::string ControlName;
    TBounds Layout;
    TAnchorGaps Gaps;
    bool Annotated = false;

private:
    // Where Layout puts the native window, device pixels: left, top, width, height.
    [[nodiscard]] RECT Wanted() const;

    // Where the native window was last put, the same way.
    RECT Placed{-1, -1, -1, -1};
    // Set while a move handed over has not come yet.
    bool MovePending = false;

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    WNDPROC Previous = nullptr;
};

// The TControl part of every control, on a native window.
template <class Interface>
class TWinControlOf : public Interface, public TWinNative {
public:
    void SetBounds(const TBounds& bounds) override { MoveTo(bounds); }
    [[nodiscard]] TBounds Bounds() const override { return Layout; }
    void SetAnchors(int sides) override { AnchorTo(sides); }
    void SetVisible(bool visible) override
    {
        LetDrawingGo();
        ShowWindow(Native, visible ? SW_SHOWNA : SW_HIDE);
    }
    [[nodiscard]] bool Visible() const override
    {
        return (GetWindowLongPtrW(Native, GWL_STYLE) & WS_VISIBLE) != 0;
    }
    void SetEnabled(bool enabled) override;
    [[nodiscard]] bool Enabled() const override { return IsWindowEnabled(Native) != FALSE; }
    void SetAccessibleName(const std::string& name) override
    {
        Annotated = true;
        AnnotateName(Native, name);
    }
    void SetAccessibleDescription(const std::string& text) override
    {
        Annotated = true;
        AnnotateDescription(Native, text);
    }

protected:
    using TWinNative::TWinNative;
};

template <class Interface>
void TWinControlOf<Interface>::SetEnabled(bool enabled)
{
    LetDrawingGo();
    const bool hadFocus = GetFocus() == Native;
    EnableWindow(Native, enabled ? TRUE : FALSE);
    // A disabled control loses the focus to nobody, and keys would then come to the window as
    // system keys: the window itself takes the focus instead.
    if (!enabled && hadFocus)
        ::SetFocus(GetAncestor(Native, GA_ROOT));
}
