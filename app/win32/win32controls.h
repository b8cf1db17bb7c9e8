// SPDX-License-Identifier: MIT
#pragma once
// The child controls on Win32: label, push button, flat speed button, panel, progress bar and
// the owner-data list. Each reports what the user did; none decides what it means.

#include "win32native.h"

#include <cstdint>
#include <functional>
#include <string>

class TWinLabel : public TWinControlOf<TLabelControl> {
public:
    TWinLabel(TWinWindow& window, HWND parent, const std::string& name, const std::string& text);
    ~TWinLabel() override;

    void SetText(const std::string& text) override;
    [[nodiscard]] std::string Text() const override;
    [[nodiscard]] int TextWidth() const override;
    void FitToText() override;
    void SetHint(const std::string& text) override;
    void SetLabelFor(TControl& control) override;

    // The control this label names, or nullptr.
    [[nodiscard]] HWND NamedControl() const { return Named; }
    // Shows the tip: the label passes the pointer's moves to it.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND Named = nullptr;
    bool HasTip = false;
    std::wstring TipText;
};

class TWinButton : public TWinControlOf<TButtonControl> {
public:
    TWinButton(TWinWindow& window, HWND parent, const std::string& name, const std::string& text,
               bool isDefault);

    void SetOnClick(std::function<void()> onClick) override { OnClick = std::move(onClick); }
    void Click() override;
    void SetFocus() override;
    [[nodiscard]] bool Focused() const override { return GetFocus() == Native; }
    void SetShortcutKeys(const std::vector<TKey>& keys) override
    {
        Annotated = true;
        AnnotateShortcut(Native, keys);
    }
    bool Command(WORD code) override;

    [[nodiscard]] std::string Text() const;

private:
    std::function<void()> OnClick;
};

// A flat button that never takes the focus: its frame shows only while the pointer is over it
// or while it is held down. Alt with the letter after "&" in its text presses it.
class TWinSpeedButton : public TWinControlOf<TButtonControl> {
public:
    TWinSpeedButton(TWinWindow& window, HWND parent, const std::string& name,
                    const std::string& text);
    ~TWinSpeedButton() override;

    void SetOnClick(std::function<void()> onClick) override { OnClick = std::move(onClick); }
    void Click() override;
    void SetFocus() override {}
    [[nodiscard]] bool Focused() const override { return false; }
    void SetShortcutKeys(const std::vector<TKey>& keys) override
    {
        Annotated = true;
        AnnotateShortcut(Native, keys);
    }
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    void Rescale() override;

    // The letter after "&", upper case; 0 for none.
    [[nodiscard]] wchar_t Accelerator() const;
    [[nodiscard]] std::string Text() const;

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::function<void()> OnClick;
    HFONT Font = nullptr;
    bool Hot = false;
    bool Down = false;
};

class TWinPanel : public TWinControlOf<TControl> {
public:
    TWinPanel(TWinWindow& window, HWND parent, const std::string& name);
};

class TWinProgressBar : public TWinControlOf<TProgressControl> {
public:
    TWinProgressBar(TWinWindow& window, HWND parent, const std::string& name);

    void SetMax(int max) override;
    [[nodiscard]] int Max() const override;
    void SetPosition(int position) override;
    [[nodiscard]] int Position() const override;
};

// A list box that keeps no rows (LBS_NODATA): only their count. A row's text is asked from the
// table when the row is drawn, or when assistive technology reads it.
class TWinList : public TWinControlOf<TListControl> {
public:
    TWinList(TWinWindow& window, HWND parent, const std::string& name, const TCFiles& files,
             std::int32_t column);

    void ShowRows(std::int64_t rows) override;
    [[nodiscard]] std::int64_t RowCount() const override;
    [[nodiscard]] std::int64_t ItemIndex() const override;
    void SetItemIndex(std::int64_t row) override;
    [[nodiscard]] std::int64_t TopIndex() const override;
    void SetTopIndex(std::int64_t row) override;
    void SetOnUserSelect(std::function<void()> onSelect) override
    {
        OnSelect = std::move(onSelect);
    }
    void SetRowDescription(std::function<std::string(std::int64_t)> describe) override
    {
        Describe = std::move(describe);
    }

    bool Command(WORD code) override;
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    void Rescale() override;
    [[nodiscard]] bool RepaintsWithWindow() const override { return false; }

    // The text of a row as the list shows it.
    [[nodiscard]] std::string RowText(std::int64_t row) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Draws the frame when no scroll bar is in view; false where the system must draw.
    bool PaintFrameAlone();
    // True when the list shows its scroll bar (it has one, and room for it).
    [[nodiscard]] bool ScrollBarInView() const;
    // The same for a list of that window and client rectangle.
    [[nodiscard]] static bool ScrollBarFits(const RECT& window, const RECT& client);
    // What the scroll bar shows: where its thumb stands and the state of its parts. Two looks
    // are the same only when the system could tell both.
    struct TScrollLook {
        bool Known = false;
        int ThumbTop = 0;
        int ThumbBottom = 0;
        DWORD States[CCHILDREN_SCROLLBAR + 1] = {};
        bool operator==(const TScrollLook& other) const;
    };
    [[nodiscard]] TScrollLook ScrollLook() const;

    const TCFiles& Files;
    const std::int32_t Column;
    std::function<void()> OnSelect;
    std::function<std::string(std::int64_t)> Describe;
};
