// SPDX-License-Identifier: MIT
#pragma once
// The Win32 controls the window is made of: a top-level window, labels, push buttons, flat
// speed buttons, a panel, a progress bar, owner-data lists, timers. Each wraps one native
// window and reports what the user did through callbacks; none decides what that means.
// Geometry is given in pixels of a 96 dots-per-inch layout and scaled to the window's DPI.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TWinForm;

// Layout pixels (96 DPI) to device pixels and back, for one DPI.
struct TWinScale {
    int Dpi = USER_DEFAULT_SCREEN_DPI;

    [[nodiscard]] int Device(int layout) const { return MulDiv(layout, Dpi, 96); }
    [[nodiscard]] int Layout(int device) const { return MulDiv(device, 96, Dpi); }
};

// What every child control has: its native window, its place on the form, its state.
class TWinControl {
public:
    TWinControl(const TWinControl&) = delete;
    TWinControl& operator=(const TWinControl&) = delete;
    virtual ~TWinControl();

    [[nodiscard]] HWND Handle() const { return Window; }

    // Left, top, width, height in layout pixels, relative to the parent's client area.
    void SetBounds(int left, int top, int width, int height);
    [[nodiscard]] int Left() const { return BoundsLayout.left; }
    [[nodiscard]] int Top() const { return BoundsLayout.top; }
    [[nodiscard]] int Width() const { return BoundsLayout.right; }
    [[nodiscard]] int Height() const { return BoundsLayout.bottom; }

    void SetVisible(bool visible);
    [[nodiscard]] bool Visible() const;
    void SetEnabled(bool enabled);
    [[nodiscard]] bool Enabled() const;
    void SetFocus();
    [[nodiscard]] bool Focused() const;

    // The window's text, UTF-8.
    void SetText(const std::string& text);
    [[nodiscard]] std::string Text() const;

    // Places the control again at its layout bounds, for a new DPI.
    virtual void Rescale();

    // The form's notifications that concern this control, routed by the form.
    virtual bool Command(WORD /*code*/) { return false; }
    virtual bool DrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }

    // The control that owns a native window, or nullptr.
    [[nodiscard]] static TWinControl* Of(HWND window);

protected:
    TWinControl(TWinForm& form, HWND parent, const wchar_t* className, DWORD style,
                DWORD exStyle, const std::string& text);

    TWinForm& Form;
    HWND Window = nullptr;
    // Left, top, width, height (not right, bottom) in layout pixels.
    RECT BoundsLayout{0, 0, 0, 0};
};

// A caption: left-aligned text, sized to its text unless told a width.
class TWinLabel : public TWinControl {
public:
    TWinLabel(TWinForm& form, HWND parent, const std::string& text);

    // Sizes the label to its text in its font, in layout pixels.
    void FitToText();
};

// A push button: the user's click by mouse, Space, or its role as default button.
class TWinButton : public TWinControl {
public:
    TWinButton(TWinForm& form, HWND parent, const std::string& text, bool isDefault);

    std::function<void()> OnClick;
    // Presses the button as a click would, if it is enabled and visible.
    void Click();

    bool Command(WORD code) override;
};

// A flat button that never takes the focus: its frame shows only while the pointer is over it
// or it is held down. Its caption's "&" marks the key that presses it together with Alt.
class TWinSpeedButton : public TWinControl {
public:
    TWinSpeedButton(TWinForm& form, HWND parent, const std::string& text);

    std::function<void()> OnClick;
    void Click();
    // The accelerator letter, upper case, or 0.
    [[nodiscard]] wchar_t Accelerator() const;
    // The text's colour and pixel height (layout pixels).
    void SetLook(COLORREF colour, int pixelHeight);

    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    void Rescale() override;

private:
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR data);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    COLORREF Colour = RGB(0, 0, 0);
    int PixelHeight = 0;
    HFONT Font = nullptr;
    bool Hot = false;
    bool Down = false;
};

// A plain area that holds other controls, in the button-face colour.
class TWinPanel : public TWinControl {
public:
    TWinPanel(TWinForm& form, HWND parent);
};

class TWinProgressBar : public TWinControl {
public:
    TWinProgressBar(TWinForm& form, HWND parent);

    void SetMaximum(int maximum);
    void SetPosition(int position);
    [[nodiscard]] int Maximum() const;
    [[nodiscard]] int Position() const;
};

// A list of rows that keeps no rows: it holds only their count, and asks for a row's text when
// it draws the row (or when assistive technology reads it).
class TWinList : public TWinControl {
public:
    TWinList(TWinForm& form, HWND parent);

    // The text of a row, asked when it is drawn or read.
    std::function<std::string(std::int64_t row)> RowText;
    // The user changed the selected row, by mouse or keyboard (not the program).
    std::function<void()> OnSelect;

    void SetRowCount(std::int64_t rows);
    [[nodiscard]] std::int64_t RowCount() const;
    // The selected row, -1 for none.
    [[nodiscard]] std::int64_t Selected() const;
    void SetSelected(std::int64_t row);
    [[nodiscard]] std::int64_t TopRow() const;
    void SetTopRow(std::int64_t row);
    // Row height in layout pixels.
    void SetRowHeight(int height);

    bool Command(WORD code) override;
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    void Rescale() override;

private:
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR data);

    int RowHeight = 13;
};

// The top-level window. Children are placed in layout pixels; the form keeps the DPI.
class TWinForm {
public:
    TWinForm();
    TWinForm(const TWinForm&) = delete;
    TWinForm& operator=(const TWinForm&) = delete;
    ~TWinForm();

    // Makes the native window: a fixed dialog frame, outer left/top, client size, caption.
    // False when the system would not make it.
    bool Create(const std::string& caption, int left, int top, int clientWidth,
                int clientHeight);
    [[nodiscard]] HWND Handle() const { return Window; }
    [[nodiscard]] const TWinScale& Scale() const { return Scaling; }
    [[nodiscard]] HFONT Font() const { return ControlFont; }

    // The frame that lets the user size, minimise and maximise the window, keeping its place
    // and outer size; the client area changes by the frames' difference.
    void MakeSizeable();
    [[nodiscard]] bool Sizeable() const { return IsSizeable; }
    // The least outer size, layout pixels.
    void SetLeastSize(int width, int height);
    [[nodiscard]] int ClientWidth() const;
    [[nodiscard]] int ClientHeight() const;
    // Outer place and size, in screen pixels.
    [[nodiscard]] RECT OuterBounds() const;

    void Show();
    // Asks to close: OnCloseQuery decides.
    void Close();
    void Repaint();

    std::function<void()> OnShow;
    std::function<void()> OnResize;
    std::function<bool()> OnCloseQuery;
    std::function<void()> OnDestroy;
    // A key pressed anywhere in the window, before the control with the focus sees it: virtual
    // key and whether Shift, Ctrl or Alt are held; true when it was used.
    std::function<bool(WPARAM key, bool shift, bool control, bool alt)> OnKey;

    // Runs call on the UI thread later, from any thread; false when it could not be queued.
    bool Post(std::function<void()> call);
    // Runs call on the UI thread and returns once it has run, from another thread.
    void Send(const std::function<void()>& call);

    // Timers by number: interval in milliseconds; OnTick runs on the UI thread.
    void StartTimer(UINT_PTR id, UINT interval, std::function<void()> tick);
    void StopTimer(UINT_PTR id);

    // The cursor shown over the window while set (IDC_APPSTARTING, IDC_WAIT), nullptr for none.
    void SetOverrideCursor(const wchar_t* cursor);

    // The message loop: until the window has gone or Quit was asked. Also sees to Tab, Enter,
    // Esc and Alt with a speed button's letter for this window.
    int Run();
    // Ends the message loop as soon as control returns to it.
    static void Quit();
    // Runs one message if there is one; for waits that must keep the window alive.
    static bool PumpOne();

    // Every control on the form registers here, so that a new DPI reaches it.
    void Register(TWinControl* control);
    void Unregister(TWinControl* control);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // True when the message was a key this window used.
    bool PreTranslate(MSG& message);
    void RescaleAll(int dpi, const RECT* suggested);

    HWND Window = nullptr;
    TWinScale Scaling;
    HFONT ControlFont = nullptr;
    bool IsSizeable = false;
    bool Shown = false;
    SIZE Least{0, 0};
    const wchar_t* Override = nullptr;
    std::vector<TWinControl*> Controls;
    struct TTimer {
        UINT_PTR Id;
        std::function<void()> Tick;
    };
    std::vector<TTimer> Timers;
};

// Shows a modal message box with one OK button, owned by owner (or none).
void WinMessageBox(HWND owner, const std::string& caption, const std::string& text, bool warning);

// Asks for a file name to save to: title, filter, default extension, the folder to start in;
// the name chosen last is offered. UTF-8; empty when cancelled.
std::string WinSaveFileName(HWND owner, const std::string& title, const std::string& initialName);

// A worker thread at above-normal priority; false when it could not be made.
class TWinThread {
public:
    TWinThread() = default;
    TWinThread(const TWinThread&) = delete;
    TWinThread& operator=(const TWinThread&) = delete;
    ~TWinThread();

    bool Start(std::function<void()> work);
    // Waits up to milliseconds for the thread to end; true when it has.
    bool Wait(DWORD milliseconds);
    [[nodiscard]] bool Started() const { return Thread != nullptr; }

private:
    static DWORD WINAPI Entry(LPVOID self);

    HANDLE Thread = nullptr;
    std::function<void()> Work;
};
