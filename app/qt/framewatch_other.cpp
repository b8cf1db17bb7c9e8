// SPDX-License-Identifier: MIT
// The frame where the window system tells Qt itself (or there is none): what Qt knows.

#include "framewatch.h"

#include <QWidget>
#include <QWindow>

TFrameWatch::TFrameWatch(QWidget& window) : QObject(&window), Window(window) {}

TFrameWatch::~TFrameWatch() = default;

QMargins TFrameWatch::Frame() const
{
    const QWindow* native = Window.windowHandle();
    // Qt gives them in its scaled pixels.
    return native != nullptr ? native->frameMargins() * native->devicePixelRatio() : QMargins();
}

bool TFrameWatch::nativeEventFilter(const QByteArray&, void*, qintptr*)
{
    return false;
}
