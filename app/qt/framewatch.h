// SPDX-License-Identifier: MIT
#pragma once
// The frame that the window manager puts around a window, and word when it changes. Qt learns
// of a new frame only at the window's next move or resize; a frame that changes its borders
// (a sizing frame gains a grip) brings neither. Also word when the window system destroyed
// the window from outside (xdotool windowclose, a client such as xkill): Qt goes on as if it
// were still there.

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>

class QWidget;

class TFrameWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Watches the frame of window, a top-level widget.
    explicit TFrameWatch(QWidget& window);
    ~TFrameWatch() override;

    // The frame's widths on each side in device pixels (the screen's own, whatever the
    // scale); null while the window has no frame yet.
    [[nodiscard]] QMargins Frame() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The window manager has given the window a frame of other widths.
    void Changed();
    // The window itself is gone: nothing can be shown or closed any more.
    void Destroyed();

private:
    QWidget& Window;
    QMargins Known;
    bool HaveKnown = false;
    unsigned int ExtentsAtom = 0;
};
