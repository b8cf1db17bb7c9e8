// SPDX-License-Identifier: MIT
#include "win32system.h"

#include "widename.h"
#include "win32window.h"

#include <commdlg.h>
#include <cwchar>
#include <memory>

namespace {

const wchar_t* CursorOverride = nullptr;
std::function<std::string(const std::string&)> SaveAnswer;

} // namespace

HCURSOR ScreenCursorOverride()
{
    return CursorOverride != nullptr ? LoadCursorW(nullptr, CursorOverride) : nullptr;
}

void ShowMessageBox(HWND owner, const std::string& caption, const std::string& text, TIcon icon)
{
    MessageBoxW(owner, WideName(text).c_str(), WideName(caption).c_str(),
                MB_OK | (icon == TIcon::Warning ? MB_ICONWARNING : MB_ICONERROR) |
                    MB_SETFOREGROUND);
}

// ---- TWinTimer ----

TWinTimer::TWinTimer(TWinWindow& window, std::string name, int intervalMs)
    : Window(window), TimerName(std::move(name)), Interval(intervalMs)
{
}

TWinTimer::~TWinTimer()
{
    SetEnabled(false);
}

void TWinTimer::SetEnabled(bool enabled)
{
    if (enabled == (Id != 0))
        return;
    if (!enabled) {
        Window.StopTimer(Id);
        Id = 0;
        return;
    }
    // Once per enabling: disabled just before it fires.
    Id = Window.StartTimer(static_cast<UINT>(Interval), [this] {
        SetEnabled(false);
        if (OnTimer)
            OnTimer();
    });
}

// ---- TWinSaveDialog ----

TWinSaveDialog::TWinSaveDialog(TWinWindow& window, std::string name, const std::string& title,
                               const std::string& filter, const std::string& defaultExt,
                               const std::string& folder)
    : Window(window), DialogName(std::move(name)), Title(WideName(title)), Filter(WideName(filter)),
      DefaultExt(WideName(defaultExt)), Folder(WideName(folder))
{
    // "Text file|*.txt" to the dialog's pairs of strings, each ended by a null.
    for (wchar_t& c : Filter)
        if (c == L'|')
            c = L'\0';
    Filter.push_back(L'\0');
}

void TWinSaveDialog::SetAnswer(std::function<std::string(const std::string&)> answer)
{
    SaveAnswer = std::move(answer);
}

std::string TWinSaveDialog::Execute(const std::string& name)
{
    if (SaveAnswer)
        return SaveAnswer(name);
    // Room for the longest path the system takes.
    std::wstring path(32768, L'\0');
    const std::wstring offered = WideName(name);
    offered.copy(path.data(), std::min(offered.size(), path.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = Window.Handle();
    dialog.lpstrFilter = Filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = Folder.empty() ? nullptr : Folder.c_str();
    dialog.lpstrTitle = Title.c_str();
    dialog.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
    // No question before a file is replaced; the current folder stays, as relative names of
    // the compared files are opened against it.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog))
        return {};
    path.resize(std::wcslen(path.c_str()));
    return Utf8Name(path);
}

// ---- the worker thread ----

namespace {

class TWinWorker : public TWorkerThread {
public:
    TWinWorker() = default;
    TWinWorker(const TWinWorker&) = delete;
    TWinWorker& operator=(const TWinWorker&) = delete;
    ~TWinWorker() override
    {
        if (Thread == nullptr)
            return;
        Wait();
        CloseHandle(Thread);
    }

    bool Start(std::function<void()> body) override
    {
        Body = std::move(body);
        Thread = CreateThread(nullptr, 0, Entry, this, 0, nullptr);
        if (Thread == nullptr)
            return false;
        SetThreadPriority(Thread, THREAD_PRIORITY_ABOVE_NORMAL);
        return true;
    }

    void Wait() override
    {
        if (Thread == nullptr)
            return;
        // The body may wait for a call on the UI thread: sent calls are taken by any look at
        // the queue, queued ones are carried out here. Nothing else is dispatched meanwhile.
        // The wait ends when the thread does or when a call comes that arrived after the last
        // look at the queue, so nothing waits for a period to pass.
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, WM_APP + 1, WM_APP + 1, PM_REMOVE))
                DispatchMessageW(&message);
            const DWORD woke = MsgWaitForMultipleObjects(1, &Thread, FALSE, INFINITE,
                                                         QS_POSTMESSAGE | QS_SENDMESSAGE);
            if (woke == WAIT_OBJECT_0)
                return;
            // A wait the system refuses is not retried in a spin: the thread is waited for
            // alone, with its calls taken on the way as sent ones are.
            if (woke == WAIT_FAILED) {
                WaitForSingleObject(Thread, INFINITE);
                return;
            }
        }
    }

    bool WaitResponsive() override
    {
        if (Thread == nullptr)
            return true;
        // The message loop's own work, until the thread has ended or the loop is to end: the
        // quit is left for the outer loop, which then ends too.
        for (;;) {
            const DWORD woken =
                MsgWaitForMultipleObjectsEx(1, &Thread, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woken == WAIT_OBJECT_0)
                return true;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(message.wParam));
                    return WaitForSingleObject(Thread, 0) == WAIT_OBJECT_0;
                }
                RouteMessage(message);
            }
        }
    }

private:
    static DWORD WINAPI Entry(LPVOID self)
    {
        static_cast<TWinWorker*>(self)->Body();
        return 0;
    }

    HANDLE Thread = nullptr;
    std::function<void()> Body;
};

} // namespace

void RouteMessage(MSG& message)
{
    TWinWindow* window = TWinWindow::Of(message.hwnd);
    if (window != nullptr && window->PreTranslate(message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

namespace {

class TWinToolkit : public TToolkitOf<TWinWindow, TWinWorker> {
public:
    void SetScreenCursor(TCursor cursor) override
    {
        switch (cursor) {
        case TCursor::Default:
            CursorOverride = nullptr;
            break;
        case TCursor::AppStart:
            CursorOverride = IDC_APPSTARTING;
            break;
        case TCursor::HourGlass:
            CursorOverride = IDC_WAIT;
            break;
        }
        // At once where the pointer stands over one of the windows, not only at its next move.
        POINT point{};
        GetCursorPos(&point);
        if (TWinWindow::Of(WindowFromPoint(point)) != nullptr)
            SetCursor(LoadCursorW(nullptr, CursorOverride != nullptr ? CursorOverride : IDC_ARROW));
    }

    void TerminateApplication() override { PostQuitMessage(0); }

    int RunMessageLoop() override
    {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            RouteMessage(message);
        // The windows still there go away now: the form stops its run before its controls go.
        const std::vector<TWinWindow*> windows = TWinWindow::All();
        for (TWinWindow* window : windows)
            window->Ending();
        return 0;
    }
};

} // namespace

TToolkit& WinToolkit()
{
    static TWinToolkit toolkit;
    return toolkit;
}
