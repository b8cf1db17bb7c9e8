// SPDX-License-Identifier: MIT
#pragma once
// The main window on Win32: a top-level window that makes the controls, routes their
// notifications, keeps their anchors and DPI, and carries calls from other threads to the UI
// thread through its message queue.

#include "win32native.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class TWinWindow : public TWindowControl {
public:
    TWinWindow(const std::string& name, const std::string& caption, int left, int top,
               int clientWidth, int clientHeight);
    ~TWinWindow() override;

    void SetEvents(TWindowEvents events) override { Events = std::move(events); }
    [[nodiscard]] int ClientWidth() const override;
    [[nodiscard]] int ClientHeight() const override;
    void SetSizeable(int leastOuterWidth, int leastOuterHeight) override;
    void Show() override;
    void Close() override;
    void Repaint() override;
    void SetTabOrder(const std::vector<TControl*>& controls) override;
    void ShowMessage(const TMessageBox& box) override;
    void Post(std::function<void()> call) override;
    void PostAfter(int ms, std::function<void()> call) override;
    void Invoke(std::function<void()> call) override;

    [[nodiscard]] std::unique_ptr<TLabelControl>
    MakeLabel(const std::string& name, const std::string& text, int left, int top) override;
    [[nodiscard]] std::unique_ptr<TButtonControl> MakeButton(const std::string& name,
                                                             const std::string& text,
                                                             const TBounds& bounds,
                                                             bool isDefault) override;
    [[nodiscard]] std::unique_ptr<TButtonControl> MakeSpeedButton(const std::string& name,
                                                                  const std::string& text,
                                                                  const TBounds& bounds) override;
    [[nodiscard]] std::unique_ptr<TControl> MakePanel(const std::string& name,
                                                      const TBounds& bounds) override;
    [[nodiscard]] std::unique_ptr<TProgressControl>
    MakeProgressBar(const std::string& name, TControl& panel, const TBounds& bounds) override;
    [[nodiscard]] std::unique_ptr<TListControl> MakeList(const std::string& name,
                                                         const TCFiles& files, std::int32_t column,
                                                         const TBounds& bounds) override;
    [[nodiscard]] std::unique_ptr<TTimerControl> MakeTimer(const std::string& name,
                                                           int intervalMs) override;
    [[nodiscard]] std::unique_ptr<TSaveDialogControl>
    MakeSaveDialog(const std::string& name, const std::string& title, const std::string& filter,
                   const std::string& defaultExt, const std::string& folder) override;

    [[nodiscard]] HWND Handle() const { return Native; }
    [[nodiscard]] const std::string& Name() const { return WindowName; }
    [[nodiscard]] const TWinScale& Scale() const { return Scaling; }
    [[nodiscard]] HFONT Font() const { return WindowFont; }
    [[nodiscard]] bool Sizeable() const { return IsSizeable; }
    // Holds the drawing of control until the UI thread next takes a message from its queue, so
    // that many controls changed in one go are painted once, together.
    // The place where control stands now is painted anew then, unless wholly is false.
    void HoldDrawing(HWND control, bool wholly = true);
    // Has the place where control stands now painted anew then (a control moved without
    // drawing gives its old place and its new one), or only part of it (screen coordinates).
    void MarkChanged(HWND control, const RECT* part = nullptr);
    // Lets the held drawing go now; what changed meanwhile is painted anew.
    void ReleaseDrawing();
    // The window's one tip window, made on first use; nullptr when it could not be made.
    [[nodiscard]] HWND Tips();

    // Every control registers while it lives: by name for finding it, and so that anchors,
    // DPI changes and accelerators reach it.
    void Register(TWinNative* control);
    void Unregister(TWinNative* control);
    // The control of that name, or nullptr.
    [[nodiscard]] TWinNative* Find(const std::string& name) const;
    // Places the controls of parent for its client size (layout pixels).
    void FollowResize(HWND parent, int width, int height);
    // True while the window lays its controls out in one go (shown, resized, rescaled): a
    // control then only takes its new place, and the window moves them all at the end.
    [[nodiscard]] bool LayingOut() const { return InLayout; }
    // True while a move handed over to the form (OnMovesDue) has not come yet.
    [[nodiscard]] bool MovesToCome() const;

    // Timers of the window, by number; tick runs on the UI thread until stopped.
    UINT_PTR StartTimer(UINT interval, std::function<void()> tick);
    void StopTimer(UINT_PTR id);

    // Handles the keys the window takes for itself before any control sees them; true when
    // the message was used.
    bool PreTranslate(MSG& message);
    // Tells the form that the loop is ending, once.
    void Ending();

    // The window that owns a native window (itself or a descendant), or nullptr.
    [[nodiscard]] static TWinWindow* Of(HWND window);
    // Every window made and not yet destroyed.
    [[nodiscard]] static const std::vector<TWinWindow*>& All();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void RescaleAll(int dpi, const RECT* suggested);
    // Lays the controls out in one go while body runs; each moves once, at the end.
    void LayOutTogether(const std::function<void()>& body);
    // Moves every control that stands elsewhere than its layout says, the children of each
    // parent in one pass of the system's (BeginDeferWindowPos), the window's own first; on
    // screen, hands the moves over to the form instead, where it takes them.
    void PlaceAll();
    // The same for the children of one parent.
    void PlaceChildren(HWND parent);
    // The label that names control, or nullptr.
    [[nodiscard]] HWND LabelOf(HWND control) const;
    // Where focus was before the window went inactive, brought back on activation.
    void RestoreFocus();
    // Queues the release of held drawing, once; false when nothing can be queued.
    bool QueueRelease();

    std::string WindowName;
    HWND Native = nullptr;
    TWinScale Scaling;
    HFONT WindowFont = nullptr;
    TWindowEvents Events;
    bool IsSizeable = false;
    bool Shown = false;
    bool Ended = false;
    // Set while a release of held drawing is queued; the controls held, and what changed
    // meanwhile (client coordinates).
    bool DrawingHeld = false;
    std::vector<HWND> HeldControls;
    HRGN Changed = nullptr;
    SIZE Least{0, 0};
    HWND LastFocus = nullptr;
    HWND TipWindow = nullptr;
    std::vector<TWinNative*> Controls;
    // Set while controls are laid out together.
    bool InLayout = false;
    std::map<UINT_PTR, std::function<void()>> Timers;
    UINT_PTR NextTimer = 100;
};
