// SPDX-License-Identifier: MIT
#pragma once
// Drives the main window through its toolkit as a user would, so that the form's behaviour
// tests (formtests.cpp) are written once and run on every control layer. Each layer has its
// own driver (tests/form/qt/, tests/form/win32/) and its own main that makes the toolkit stand
// and runs the tests. Controls are found by the names of the form's fields ("Button1",
// "Label1", "SpeedButton1", "Labels0", "Lists2", ...); "Form1" is the window itself.

#include "Unit1.h"
#include "controls.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Shift, Ctrl and Alt, as flags.
enum TModifier { mdNone = 0, mdShift = 1, mdCtrl = 2, mdAlt = 4 };

// Keys a test can press.
enum class TTestKey { Enter, Escape, Tab, Down, Up, PageDown, Home, End, LetterH, LetterD };

class TFormDriver {
public:
    virtual ~TFormDriver() = default;

    // Makes the window on args (as the command line gives them) and shows it. Boxes are
    // recorded instead of shown; prepare, when given, sees the form before it is shown.
    virtual void Open(std::vector<std::string> args,
                      const std::function<void(TForm1&)>& prepare = {}) = 0;
    // The form made by Open.
    [[nodiscard]] virtual TForm1& Form() = 0;
    // Lets the UI thread work (events, queued calls, timers) until condition holds or ms have
    // passed; whether it holds.
    [[nodiscard]] virtual bool WaitFor(const std::function<bool()>& condition, int ms) = 0;
    // Lets the UI thread work for ms milliseconds.
    virtual void Pump(int ms) = 0;

    // What the screen shows of a control, read from the toolkit's own object.
    [[nodiscard]] virtual bool Exists(const std::string& name) = 0;
    // A label's or a button's text ("&" as given), the window's caption for "Form1".
    [[nodiscard]] virtual std::string Text(const std::string& name) = 0;
    [[nodiscard]] virtual bool Enabled(const std::string& name) = 0;
    // Shown on the screen: the control and every parent of it.
    [[nodiscard]] virtual bool Visible(const std::string& name) = 0;
    [[nodiscard]] virtual bool Focused(const std::string& name) = 0;
    // In its parent's client coordinates; for "Form1" the client area's size (left and top 0).
    [[nodiscard]] virtual TBounds Bounds(const std::string& name) = 0;
    // A progress bar's position and maximum.
    [[nodiscard]] virtual int Position(const std::string& name) = 0;
    [[nodiscard]] virtual int Max(const std::string& name) = 0;
    // A list's rows as drawn, its selected row (-1 none) and its top row.
    [[nodiscard]] virtual std::int64_t RowCount(const std::string& name) = 0;
    [[nodiscard]] virtual std::string RowText(const std::string& name, std::int64_t row) = 0;
    [[nodiscard]] virtual std::int64_t ItemIndex(const std::string& name) = 0;
    [[nodiscard]] virtual std::int64_t TopIndex(const std::string& name) = 0;

    // A mouse click in the middle of a control; on a list, on row (counted from its top row).
    virtual void Click(const std::string& name, int row = 0) = 0;
    // Gives a control the keyboard focus, as a click or Tab would.
    virtual void Focus(const std::string& name) = 0;
    // Presses key (with modifiers held) where the keyboard focus is.
    virtual void Key(TTestKey key, int modifiers = mdNone) = 0;
    // Asks the window to close, as its close button does.
    virtual void RequestClose() = 0;
    // Sets the client area's size, as a user's resize would.
    virtual void ResizeClient(int width, int height) = 0;

    // True once the window has closed or the application was asked to end.
    [[nodiscard]] virtual bool Ended() = 0;
    // The boxes shown so far, in order.
    [[nodiscard]] virtual std::vector<TMessageBox> Boxes() = 0;
    // The save dialog, when next shown, is answered with path (empty: cancelled).
    virtual void AnswerSave(const std::string& path) = 0;
    // How many times the save dialog has been shown.
    [[nodiscard]] virtual int SaveDialogsShown() = 0;
};

// The driver of this build's control layer.
std::unique_ptr<TFormDriver> MakeFormDriver();
