// SPDX-License-Identifier: MIT
#pragma once
// The control layer on Qt 6 Widgets: what only the Qt build and its tests need to know of it.

#include "controls.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QFileDialog;
class QThread;

// The path to save to, asked with the dialog; empty when cancelled.
using TFileNameProvider = std::function<QString(QFileDialog&)>;

// The toolkit of this layer, to hand to the form.
[[nodiscard]] TToolkit& QtToolkit();

// The Qt widget that is window.
[[nodiscard]] QWidget& QtWidget(TWindowControl& window);

// Where the window's save dialogs take their answer from, in place of the user (tests).
void SetFileNameProvider(TWindowControl& window, TFileNameProvider provider);

// The Qt thread of a worker made by this layer; null before it was started.
[[nodiscard]] QThread* QtThread(const TWorkerThread& worker);

// How many times TerminateApplication has been called.
[[nodiscard]] int TerminateRequests();

// The proportional sans families the window is laid out with, the closest first.
[[nodiscard]] QStringList WindowFontFamilies();

// Where the application's default font is a monospace one (fontconfig's sans-serif falls back
// to one on a system without DejaVu fonts), dialogs and boxes take the window's families at
// the same size instead; a proportional default is left as the desktop has it.
void KeepDialogFontProportional();

// A modal message box over parent (none: the active window).
void ShowQtMessageBox(QWidget* parent, const TMessageBox& box);

// Text for the screen from UTF-8, and back.
[[nodiscard]] QString FromUtf8(const std::string& text);
[[nodiscard]] std::string ToUtf8(const QString& text);

[[nodiscard]] QRect ToRect(const TBounds& bounds);
[[nodiscard]] TBounds ToBounds(const QRect& rect);

// What a control of this layer has: its widget.
class TQtWidgetHolder {
public:
    virtual ~TQtWidgetHolder() = default;
    [[nodiscard]] virtual QWidget* QtWidgetOf() const = 0;
};

// The widget of a control made by this layer; null for another.
[[nodiscard]] QWidget* WidgetOf(TControl& control);

// What every control does the same way on any widget. The control owns its widget, which the
// window may have destroyed before it (as its child).
template <class TBase, class TWidget>
class TQtControl : public TBase, public TQtWidgetHolder {
public:
    explicit TQtControl(TWidget* widget) : Widget(widget) {}
    ~TQtControl() override { delete Widget.data(); }
    TQtControl(const TQtControl&) = delete;
    TQtControl& operator=(const TQtControl&) = delete;

    [[nodiscard]] QWidget* QtWidgetOf() const override { return Widget.data(); }
    void SetBounds(const TBounds& bounds) override { Widget->setGeometry(ToRect(bounds)); }
    [[nodiscard]] TBounds Bounds() const override { return ToBounds(Widget->geometry()); }
    void SetAnchors(int sides) override;
    void SetVisible(bool visible) override { Widget->setVisible(visible); }
    [[nodiscard]] bool Visible() const override { return Widget->isVisible(); }
    void SetEnabled(bool enabled) override { Widget->setEnabled(enabled); }
    [[nodiscard]] bool Enabled() const override { return Widget->isEnabled(); }
    void SetAccessibleName(const std::string& name) override
    {
        Widget->setAccessibleName(FromUtf8(name));
    }
    void SetAccessibleDescription(const std::string& text) override
    {
        Widget->setAccessibleDescription(FromUtf8(text));
    }

protected:
    QPointer<TWidget> Widget;
};

// Adds widget to the anchoring of its parent, made when the first child is anchored.
void AnchorWidget(QWidget* widget, int sides);

template <class TBase, class TWidget>
void TQtControl<TBase, TWidget>::SetAnchors(int sides)
{
    AnchorWidget(Widget.data(), sides);
}
