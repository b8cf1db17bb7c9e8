// SPDX-License-Identifier: MIT
#pragma once
// The rest of the control layer on Win32: timers, the save dialog, message boxes, the worker
// thread and the screen cursor.

#include "win32native.h"

#include <string>

// The toolkit of this layer, to hand to the form.
[[nodiscard]] TToolkit& WinToolkit();

// Registers the window classes (the form's with its procedure) and sets up COM and the common
// controls, once.
void RegisterWindowClasses(WNDPROC formProcedure);

// The cursor shown over every window while the screen cursor is overridden, else nullptr.
[[nodiscard]] HCURSOR ScreenCursorOverride();

// A modal message box with one OK button, owned by owner (or none).
void ShowMessageBox(HWND owner, const std::string& caption, const std::string& text, TIcon icon);

// Takes one message of the loop to where it belongs: the keys a window takes for itself
// first, then the control it is for.
void RouteMessage(MSG& message);

class TWinTimer : public TTimerControl {
public:
    TWinTimer(TWinWindow& window, std::string name, int intervalMs);
    ~TWinTimer() override;

    void SetEnabled(bool enabled) override;
    [[nodiscard]] bool Enabled() const override { return Id != 0; }
    void SetOnTimer(std::function<void()> onTimer) override { OnTimer = std::move(onTimer); }

    [[nodiscard]] const std::string& Name() const { return TimerName; }

private:
    TWinWindow& Window;
    std::string TimerName;
    int Interval;
    UINT_PTR Id = 0;
    std::function<void()> OnTimer;
};

class TWinSaveDialog : public TSaveDialogControl {
public:
    TWinSaveDialog(TWinWindow& window, std::string name, const std::string& title,
                   const std::string& filter, const std::string& defaultExt,
                   const std::string& folder);

    [[nodiscard]] std::string Execute(const std::string& name) override;

    // Answers Execute in place of the dialog, for tests; unset: the dialog itself.
    static void SetAnswer(std::function<std::string(const std::string& name)> answer);

private:
    TWinWindow& Window;
    std::string DialogName;
    std::wstring Title;
    // "Text file\0*.txt\0", as the dialog takes it.
    std::wstring Filter;
    std::wstring DefaultExt;
    std::wstring Folder;
};
