// SPDX-License-Identifier: MIT
#pragma once
// The controls the main window is made of, as the form (Unit1) sees them, with no toolkit in
// them. Each toolkit implements them thinly, Qt in app/qt/ and Win32 in app/win32/; the
// behaviour of the window (states, handlers, texts, layout, coupling) stays in the form.
//
// Texts are UTF-8. A path is as the file functions of compare/ take it (raw bytes on Linux,
// UTF-8 on Windows). Sizes and places are pixels of the layout made at 96 dots per inch, in
// the client coordinates of the control's parent; a layer scales them as the screen needs.
// Every call is made on the UI thread, except those of TWindowControl marked "any thread".
// Destroying a control removes it from the screen; the window outlives its controls.

#include "difftable.h"
#include "host.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The edges a control keeps its distance to when its parent is resized.
enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// The keys the window takes for itself.
enum class TKey { Enter, Escape };

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// One modal box with a single OK button.
struct TMessageBox {
    std::string Caption;
    std::string Text;
    // Shown beneath the text (the reason a file failed); empty for none.
    std::string Informative;
    TIcon Icon = TIcon::Error;
};

// What every visible control has.
class TControl {
public:
    virtual ~TControl() = default;

    // Places the control in its parent's client area.
    virtual void SetBounds(const TBounds& bounds) = 0;
    // Where the control stands now.
    [[nodiscard]] virtual TBounds Bounds() const = 0;
    // Keeps, from now on, the gaps to the given edges (TAnchor flags) that the control has now;
    // anchored to both opposite edges, it stretches.
    virtual void SetAnchors(int sides) = 0;
    virtual void SetVisible(bool visible) = 0;
    [[nodiscard]] virtual bool Visible() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    [[nodiscard]] virtual bool Enabled() const = 0;
    // The name assistive technology says for the control.
    virtual void SetAccessibleName(const std::string& name) = 0;
    // What assistive technology says the control does.
    virtual void SetAccessibleDescription(const std::string& text) = 0;
};

// Static text, taking no focus.
class TLabelControl : public TControl {
public:
    // Shows text as it is ("&" included).
    virtual void SetText(const std::string& text) = 0;
    [[nodiscard]] virtual std::string Text() const = 0;
    // How wide the text is in the label's font.
    [[nodiscard]] virtual int TextWidth() const = 0;
    // Sizes the label to its text, width and height.
    virtual void FitToText() = 0;
    // The tip shown while the pointer rests on the label.
    virtual void SetHint(const std::string& text) = 0;
    // Makes this label the caption of control: assistive technology names control by it and
    // reads the label first.
    virtual void SetLabelFor(TControl& control) = 0;
};

// A push button or a flat speed button.
class TButtonControl : public TControl {
public:
    // What a click (by mouse, key or accelerator) does.
    virtual void SetOnClick(std::function<void()> onClick) = 0;
    // Presses the button, as a click would; nothing when it is disabled.
    virtual void Click() = 0;
    // Gives the button the keyboard focus; speed buttons never take it.
    virtual void SetFocus() = 0;
    [[nodiscard]] virtual bool Focused() const = 0;
    // The keys that press the button while it is enabled, for assistive technology to tell;
    // the window's OnKey makes them press it, the layer binds no key itself.
    virtual void SetShortcutKeys(const std::vector<TKey>& keys) = 0;
};

class TProgressControl : public TControl {
public:
    // The range 0..max.
    virtual void SetMax(int max) = 0;
    [[nodiscard]] virtual int Max() const = 0;
    virtual void SetPosition(int position) = 0;
    [[nodiscard]] virtual int Position() const = 0;
};

// A list of one column of the difference table, read from the table as it is drawn: the list
// stores no rows and no texts, only how many rows it shows.
class TListControl : public TControl {
public:
    // Shows rows 0..rows-1 of the column; rows are only ever added.
    virtual void ShowRows(std::int64_t rows) = 0;
    [[nodiscard]] virtual std::int64_t RowCount() const = 0;
    // The selected row, -1 for none.
    [[nodiscard]] virtual std::int64_t ItemIndex() const = 0;
    // Selects row (-1: none) without raising OnUserSelect, and without taking the focus.
    virtual void SetItemIndex(std::int64_t row) = 0;
    // The first row in view.
    [[nodiscard]] virtual std::int64_t TopIndex() const = 0;
    // Scrolls row to the top, without raising OnUserSelect.
    virtual void SetTopIndex(std::int64_t row) = 0;
    // Raised when the user changes the selected row, by mouse or keyboard.
    virtual void SetOnUserSelect(std::function<void()> onSelect) = 0;
    // What a screen reader says of a row besides its text (which file, which offset).
    virtual void SetRowDescription(std::function<std::string(std::int64_t row)> describe) = 0;
};

// A timer on the UI thread, disabled when made. It fires once per enabling: OnTimer is called
// when the interval has passed, the timer being disabled just before.
class TTimerControl {
public:
    virtual ~TTimerControl() = default;
    virtual void SetEnabled(bool enabled) = 0;
    [[nodiscard]] virtual bool Enabled() const = 0;
    virtual void SetOnTimer(std::function<void()> onTimer) = 0;
};

// The modal dialog that asks where to save a file; it never asks before overwriting.
class TSaveDialogControl {
public:
    virtual ~TSaveDialogControl() = default;
    // Asks for a path, offering name (empty: none); the path chosen, empty when cancelled. A
    // name without extension gets the default one.
    [[nodiscard]] virtual std::string Execute(const std::string& name) = 0;
};

// A thread that runs one body once.
class TWorkerThread {
public:
    // Waits for the body to return first, if it was started.
    virtual ~TWorkerThread() = default;
    // Starts body on a new thread one step above normal priority; false when no thread could
    // be made.
    virtual bool Start(std::function<void()> body) = 0;
    // Waits until the body has returned, carrying out meanwhile the calls queued to the UI
    // thread (the body may be waiting for one of them).
    virtual void Wait() = 0;
    // On the UI thread: waits until the body has returned while the window goes on as its
    // message loop would run it (input, painting, timers, queued calls). True once the body
    // has returned; false as soon as the application has been asked to end, the body then
    // perhaps still running (Wait() joins it).
    virtual bool WaitResponsive() = 0;
};

// What the window tells the form.
struct TWindowEvents {
    // The window is about to be shown (every time; the form acts on the first).
    std::function<void()> OnShow;
    // The client area has a new size.
    std::function<void()> OnResize;
    // Asked before any closing: the close button, the system menu, Alt+F4, a log-off, a
    // request to quit; true lets the window close.
    std::function<bool()> OnCloseQuery;
    // Enter or Esc reached the window (from any of its controls); modifiers tells whether
    // Shift, Ctrl or Alt was held. True when the form used the key, and no control may.
    std::function<bool(TKey key, bool modifiers)> OnKey;
    // The message loop is ending: the window is going away.
    std::function<void()> OnEnding;
    // Controls on screen are to move for a new layout, where each move costs a layer enough
    // that many of them together would keep input waiting: each move as a call, for the form
    // to carry out later on the UI thread, in order, as its pacing allows. Unset, or on a layer
    // whose moves cost little, the controls move at once.
    std::function<void(std::vector<std::function<void()>> moves)> OnMovesDue;
};

// The UI thread's queue of calls, as the window keeps it.
class TUiThread {
public:
    virtual ~TUiThread() = default;

    // Any thread: carries call out on the UI thread, after the calls posted before it; calls
    // still waiting when the window goes away are dropped.
    virtual void Post(std::function<void()> call) = 0;
    // Carries call out on the UI thread once ms milliseconds have passed.
    virtual void PostAfter(int ms, std::function<void()> call) = 0;
    // Any thread but the UI thread: carries call out on the UI thread and returns when done.
    virtual void Invoke(std::function<void()> call) = 0;
};

// The main window, and the maker of its controls. A control is named (name) as the form's
// field, so tests and assistive technology find it by that name.
class TWindowControl : public TUiThread {
public:
    virtual void SetEvents(TWindowEvents events) = 0;
    [[nodiscard]] virtual int ClientWidth() const = 0;
    [[nodiscard]] virtual int ClientHeight() const = 0;
    // Turns the fixed dialog frame into a sizing frame with minimise and maximise buttons, at
    // the same place and outer size; the outer size never falls below least.
    virtual void SetSizeable(int leastOuterWidth, int leastOuterHeight) = 0;
    // Shows the window (OnShow first).
    virtual void Show() = 0;
    // Closes the window if OnCloseQuery allows it; the application then ends.
    virtual void Close() = 0;
    // Paints the window now; its controls may paint right after, as the UI thread is free.
    virtual void Repaint() = 0;
    // The tab order: each control after the one before it.
    virtual void SetTabOrder(const std::vector<TControl*>& controls) = 0;
    // A modal box over the window; returns once the user has dismissed it.
    virtual void ShowMessage(const TMessageBox& box) = 0;

    // The controls, made on the window (a progress bar on its panel), in the order of making.
    // Those made before the window is shown appear with it; those made later (the columns)
    // appear at SetVisible(true).
    [[nodiscard]] virtual std::unique_ptr<TLabelControl>
    MakeLabel(const std::string& name, const std::string& text, int left, int top) = 0;
    // A push button; the default one is pressed by Enter where no other button has focus.
    [[nodiscard]] virtual std::unique_ptr<TButtonControl> MakeButton(const std::string& name,
                                                                     const std::string& text,
                                                                     const TBounds& bounds,
                                                                     bool isDefault) = 0;
    // A flat button in blue, 9 points, that never takes the focus; "&" marks its accelerator.
    [[nodiscard]] virtual std::unique_ptr<TButtonControl>
    MakeSpeedButton(const std::string& name, const std::string& text, const TBounds& bounds) = 0;
    // A frameless container that takes no focus.
    [[nodiscard]] virtual std::unique_ptr<TControl> MakePanel(const std::string& name,
                                                              const TBounds& bounds) = 0;
    [[nodiscard]] virtual std::unique_ptr<TProgressControl>
    MakeProgressBar(const std::string& name, TControl& panel, const TBounds& bounds) = 0;
    // The list that shows one file column of the table: single selection, a tab stop, rows
    // RowHeight pixels tall.
    [[nodiscard]] virtual std::unique_ptr<TListControl> MakeList(const std::string& name,
                                                                 const TCFiles& files,
                                                                 std::int32_t column,
                                                                 const TBounds& bounds) = 0;
    [[nodiscard]] virtual std::unique_ptr<TTimerControl> MakeTimer(const std::string& name,
                                                                   int intervalMs) = 0;
    // The save dialog: title, filter as "Text file|*.txt", default extension, first folder.
    [[nodiscard]] virtual std::unique_ptr<TSaveDialogControl>
    MakeSaveDialog(const std::string& name, const std::string& title, const std::string& filter,
                   const std::string& defaultExt, const std::string& folder) = 0;
};

// The height of one list row in pixels.
inline constexpr int RowHeight = 13;

// What a toolkit gives the form besides the controls: the main window, worker threads, the
// screen cursor and the application's loop. Each layer implements it once, and the program's
// entry hands it to the form, so that the form names no layer and links none.
class TToolkit {
public:
    virtual ~TToolkit() = default;

    // Makes the main window, hidden, with a fixed dialog frame whose outer top-left corner is
    // at left, top and whose client area is clientWidth x clientHeight; the window's font is
    // the designed 8-point sans.
    [[nodiscard]] virtual std::unique_ptr<TWindowControl>
    MakeWindow(const std::string& name, const std::string& caption, int left, int top,
               int clientWidth, int clientHeight) = 0;
    // A worker thread, not yet started.
    [[nodiscard]] virtual std::unique_ptr<TWorkerThread> MakeWorkerThread() = 0;
    // Sets the screen cursor: the busy or wait cursor replaces whatever is shown; the default
    // removes every override.
    virtual void SetScreenCursor(TCursor cursor) = 0;
    // Asks the application to end with exit code 0 as soon as control returns to its loop.
    virtual void TerminateApplication() = 0;
    // Runs the message loop until the application is asked to end; its exit code.
    virtual int RunMessageLoop() = 0;
};

// A toolkit's two makers, as every layer writes them: its own window and worker classes.
template <class TWindow, class TWorker>
class TToolkitOf : public TToolkit {
public:
    [[nodiscard]] std::unique_ptr<TWindowControl> MakeWindow(const std::string& name,
                                                             const std::string& caption, int left,
                                                             int top, int clientWidth,
                                                             int clientHeight) override
    {
        return std::make_unique<TWindow>(name, caption, left, top, clientWidth, clientHeight);
    }
    [[nodiscard]] std::unique_ptr<TWorkerThread> MakeWorkerThread() override
    {
        return std::make_unique<TWorker>();
    }
};
