// SPDX-License-Identifier: MIT
// The form driver on Win32: the window is made in this process and driven through the
// messages a user's input would bring (posted to the control with the focus, routed by the
// same loop as the program's), and read back from the native controls themselves.

#include "formdriver.h"
#include "messages.h"
#include "widename.h"
#include "win32controls.h"
#include "win32system.h"
#include "win32window.h"

#include <chrono>
#include <commctrl.h>
#include <stdexcept>

namespace {

// Keeps a copy of each message box and returns at once, so the form runs on with nobody there to
// answer; Boxes hands the copies to the test.
class TRecorder : public TMessagePresenter {
public:
    void Show(const TMessageBox& box) override { Shown.push_back(box); }
    std::vector<TMessageBox> Shown;
};

// Drives one form on the calling thread. Input methods post window messages and then drain the
// queue through RouteMessage, so the form's reaction has run by the time they return. Reading
// methods find a control by name and ask its native window. Open has to come first, because nearly
// everything else goes through Made, which is null until then.
class TWin32Driver : public TFormDriver {
public:
    TWin32Driver()
    {
        // The callback holds this driver's address and reads Answer only when a dialog is asked
        // for, so AnswerSave may be called at any time before that.
        TWinSaveDialog::SetAnswer([this](const std::string&) {
            ++DialogsShown;
            return Answer;
        });
    }

    ~TWin32Driver() override
    {
        // Cleared first, since the callback would otherwise outlive the driver it points to.
        TWinSaveDialog::SetAnswer({});
        Made.reset();
        // Whatever the form left in the queue goes with it.
        MSG message;
        // A leftover WM_QUIT is dropped here; left in the queue, it would make the next driver on
        // this thread report its form as ended.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            if (message.message != WM_QUIT)
                DispatchMessageW(&message);
    }

    // The prepare function runs on the built form before its window is shown. The closing Pump(0)
    // handles what showing it has queued.
    void Open(std::vector<std::string> args, const std::function<void(TForm1&)>& prepare) override
    {
        Made = std::make_unique<TForm1>(WinToolkit(), std::move(args), &Recorder);
        if (prepare)
            prepare(*Made);
        Made->Window->Show();
        Pump(0);
    }

    TForm1& Form() override { return *Made; }

    // The condition is tested after each drain and before the clock, so even with 0 ms the queue
    // is emptied and the condition tested once.
    bool WaitFor(const std::function<bool()>& condition, int ms) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            PumpQueue();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            // Sleeps until a message arrives, but 5 ms at most, so a condition that turns true
            // without any message is still noticed.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }

    void Pump(int ms) override
    {
        (void)WaitFor([] { return false; }, ms);
    }

    bool Exists(const std::string& name) override
    {
        return name == "Form1" || Find(name) != nullptr;
    }

    std::string Text(const std::string& name) override
    {
        const HWND window = Handle(name);
        // The reported length can exceed the real one, so it only sizes the buffer, plus one for
        // the terminator. The count actually copied then trims it: for "Stop", 5 characters are
        // reserved and 4 kept.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
        return Utf8Name(text);
    }

    bool Enabled(const std::string& name) override
    {
        return IsWindowEnabled(Handle(name)) != FALSE;
    }

    bool Visible(const std::string& name) override
    {
        return IsWindowVisible(Handle(name)) != FALSE;
    }

    bool Focused(const std::string& name) override { return GetFocus() == Handle(name); }

    TBounds Bounds(const std::string& name) override
    {
        const TWinScale& scale = Window().Scale();
        if (name == "Form1") {
            RECT client{};
            GetClientRect(Window().Handle(), &client);
            return {0, 0, scale.Layout(client.right), scale.Layout(client.bottom)};
        }
        // Read from the native window, not from what the layer was told.
        const HWND window = Handle(name);
        RECT area{};
        GetWindowRect(window, &area);
        // Turns both corners from screen to parent client coordinates: with the parent's client
        // area starting at x = 100, a left edge at 110 becomes 10.
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&area), 2);
        return {scale.Layout(area.left), scale.Layout(area.top),
                scale.Layout(area.right - area.left), scale.Layout(area.bottom - area.top)};
    }

    int Position(const std::string& name) override
    {
        return static_cast<int>(SendMessageW(Handle(name), PBM_GETPOS, 0, 0));
    }

    int Max(const std::string& name) override
    {
        // With FALSE the message returns the upper limit of the range; TRUE would return the lower
        // one.
        return static_cast<int>(SendMessageW(Handle(name), PBM_GETRANGE, FALSE, 0));
    }

    std::int64_t RowCount(const std::string& name) override
    {
        return SendMessageW(Handle(name), LB_GETCOUNT, 0, 0);
    }

    std::string RowText(const std::string& name, std::int64_t row) override
    {
        // As a screen reader asks for it: the list keeps no strings and answers from the table.
        const HWND list = Handle(name);
        // A row outside the list gives LB_ERR, which comes back as an empty string.
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
        if (length == LB_ERR)
            return {};
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        return Utf8Name(text);
    }

    std::int64_t ItemIndex(const std::string& name) override
    {
        const LRESULT row = SendMessageW(Handle(name), LB_GETCURSEL, 0, 0);
        return row == LB_ERR ? -1 : row;
    }

    std::int64_t TopIndex(const std::string& name) override
    {
        return SendMessageW(Handle(name), LB_GETTOPINDEX, 0, 0);
    }

    // The row matters only for a list; other controls are clicked in the middle.
    void Click(const std::string& name, int row) override
    {
        const HWND window = Handle(name);
        // A disabled or hidden control gets no click, as with the mouse.
        if (!IsWindowVisible(window) || !IsWindowEnabled(window) ||
            !IsWindowEnabled(Window().Handle()))
            return;
        RECT client{};
        GetClientRect(window, &client);
        int y = client.bottom / 2;
        // Counts from the first row in view, not from the start of the table, and lands two pixels
        // inside the row: with rows 16 pixels high, row 3 gives y = 50.
        if (dynamic_cast<TWinList*>(Find(name)) != nullptr)
            y = Window().Scale().Device(RowHeight) * row + 2;
        const LPARAM at = MAKELPARAM(client.right / 2, y);
        PostMessageW(window, WM_MOUSEMOVE, 0, at);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(window, WM_LBUTTONUP, 0, at);
        PumpQueue();
    }

    void Focus(const std::string& name) override
    {
        SetFocus(Handle(name));
        PumpQueue();
    }

    void Key(TTestKey key, int modifiers) override
    {
        BYTE state[256] = {};
        GetKeyboardState(state);
        BYTE held[256];
        std::copy(std::begin(state), std::end(state), std::begin(held));
        // The high bit, 0x80, marks a key as down. Modifiers not asked for are cleared, so a key
        // really held on the keyboard cannot leak into the test.
        held[VK_SHIFT] = (modifiers & mdShift) != 0 ? 0x80 : 0;
        held[VK_CONTROL] = (modifiers & mdCtrl) != 0 ? 0x80 : 0;
        held[VK_MENU] = (modifiers & mdAlt) != 0 ? 0x80 : 0;
        SetKeyboardState(held);
        const bool alt = (modifiers & mdAlt) != 0;
        const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        const UINT up = alt ? WM_SYSKEYUP : WM_KEYUP;
        // A key with Alt carries it in its context bit.
        const LPARAM context = 1 | (alt ? (1 << 29) : 0);
        // Chosen once, before the press, so the release goes to the same window even if the press
        // moves the focus.
        HWND target = GetFocus();
        if (target == nullptr)
            target = Window().Handle();
        const UINT virtualKey = VirtualKey(key);
        // The key alone, as input brings it: the loop's TranslateMessage makes its character.
        PostMessageW(target, down, virtualKey, context);
        // Drained before the release is posted, so the character made from the press is handled
        // while the key still counts as down.
        PumpQueue();
        // Bits 30 and 31 say that the key was down before and is now being released.
        PostMessageW(target, up, virtualKey, context | (1u << 30) | (1u << 31));
        PumpQueue();
        // Restored only after both drains, because handlers look up the modifiers while the
        // messages are being processed.
        SetKeyboardState(state);
    }

    void RequestClose() override
    {
        PostMessageW(Window().Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        PumpQueue();
    }

    void ResizeClient(int width, int height) override
    {
        const HWND window = Window().Handle();
        const TWinScale& scale = Window().Scale();
        // The size asked for is the client area in layout units. The frame is added around it,
        // which can make left and top negative, so the outer size is taken as a difference: {-8,
        // -31, 308, 208} gives 316 by 239.
        RECT outer{0, 0, scale.Device(width), scale.Device(height)};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // On screen the controls move in the form's slices: the resize is done when they have.
        (void)WaitFor([this] { return !Window().MovesToCome(); }, 20000);
    }

    bool Ended() override
    {
        PumpQueue();
        // The form may end by posting WM_QUIT or by losing its window; either counts.
        return Quit || !IsWindow(Window().Handle());
    }

    std::vector<TMessageBox> Boxes() override { return Recorder.Shown; }

    void AnswerSave(const std::string& path) override { Answer = path; }

    int SaveDialogsShown() override { return DialogsShown; }

private:
    TWinWindow& Window()
    {
        auto* window = dynamic_cast<TWinWindow*>(Made->Window.get());
        if (window == nullptr)
            throw std::logic_error("the form's window is not a Win32 window");
        return *window;
    }

    TWinNative* Find(const std::string& name) { return Window().Find(name); }

    // Throws for an unknown name, so a misspelt control stops the test instead of sending messages
    // to a null window. Exists uses Find, which gives null instead.
    HWND Handle(const std::string& name)
    {
        if (name == "Form1")
            return Window().Handle();
        TWinNative* control = Find(name);
        if (control == nullptr)
            throw std::invalid_argument("no control named " + name);
        return control->Handle();
    }

    static UINT VirtualKey(TTestKey key)
    {
        switch (key) {
        case TTestKey::Enter:
            return VK_RETURN;
        case TTestKey::Escape:
            return VK_ESCAPE;
        case TTestKey::Tab:
            return VK_TAB;
        case TTestKey::Down:
            return VK_DOWN;
        case TTestKey::Up:
            return VK_UP;
        case TTestKey::PageDown:
            return VK_NEXT;
        case TTestKey::Home:
            return VK_HOME;
        case TTestKey::End:
            return VK_END;
        case TTestKey::LetterH:
            // Letter keys have their uppercase character as virtual-key code.
            return 'H';
        case TTestKey::LetterD:
            return 'D';
        }
        return 0;
    }

    // Every message waiting, through the program's own routing.
    void PumpQueue()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // WM_QUIT is removed from the queue as it is read, so it has to be remembered.
                // Draining goes on for the messages behind it.
                Quit = true;
                continue;
            }
            RouteMessage(message);
        }
    }

    // Declared before Made, and so destroyed after it, because the form keeps a pointer to it.
    TRecorder Recorder;
    std::unique_ptr<TForm1> Made;
    std::string Answer;
    int DialogsShown = 0;
    bool Quit = false;
};

} // namespace

// Use one driver at a time: a second replaces the first one's save dialog callback, and destroying
// either clears it.
std::unique_ptr<TFormDriver> MakeFormDriver()
{
    return std::make_unique<TWin32Driver>();
}
