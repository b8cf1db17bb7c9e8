// SPDX-License-Identifier: MIT
// The frame on X11: the window manager publishes its widths in _NET_FRAME_EXTENTS on the
// client window, and every change of it arrives as a PropertyNotify.

#include "framewatch.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// Null on any platform but xcb; the constructor and the event filter then give up quietly. The
// connection is Qt's own, so nothing here closes it.
xcb_connection_t* Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace

TFrameWatch::TFrameWatch(QWidget& window) : QObject(&window), Window(window)
{
    xcb_connection_t* c = Connection();
    if (c == nullptr)
        return;
    const char* name = "_NET_FRAME_EXTENTS";
    // Waits for one round trip to the server. The 0 asks it to make the atom if nobody has named
    // it yet, so the later compare works whichever client came first.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom == nullptr)
        return;
    ExtentsAtom = atom->atom;
    std::free(atom);
    qApp->installNativeEventFilter(this);
}

TFrameWatch::~TFrameWatch()
{
    // The atom is nonzero only where the constructor went on to install the filter.
    if (ExtentsAtom != 0)
        qApp->removeNativeEventFilter(this);
}

QMargins TFrameWatch::Frame() const
{
    // Once read, the property wins over Qt's margins. It is in device pixels already, while the
    // fallback is scaled: 4 at ratio 2 gives 8.
    if (HaveKnown)
        return Known;
    const QWindow* native = Window.windowHandle();
    // Qt gives them in its scaled pixels.
    return native != nullptr ? native->frameMargins() * native->devicePixelRatio() : QMargins();
}

bool TFrameWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask takes off the top bit, which marks an event sent by another client.
    if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        // The handle is tested first because winId() would create a native window where there is
        // none.
        if (Window.windowHandle() != nullptr &&
            destroyed->window == static_cast<xcb_window_t>(Window.winId()))
            QMetaObject::invokeMethod(this, &TFrameWatch::Destroyed, Qt::QueuedConnection);
        return false;
    }
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if (notify->atom != ExtentsAtom || Window.windowHandle() == nullptr ||
        notify->window != static_cast<xcb_window_t>(Window.winId()))
        return false;
    xcb_connection_t* c = Connection();
    if (c == nullptr)
        return false;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, notify->window, ExtentsAtom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    if (reply == nullptr)
        return false;
    // Sixteen bytes are four 32-bit widths; a removed property has format 0, so the last known
    // frame stays.
    if (reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        // Left, right, top, bottom.
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // QMargins takes left, top, right, bottom: 1, 2, 20, 4 becomes left 1, top 20, right 2,
        // bottom 4.
        const QMargins frame(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                             static_cast<int>(v[3]));
        if (!HaveKnown || frame != Known) {
            // Stored before the signal is queued, so a slot that calls Frame() gets the new
            // widths.
            Known = frame;
            HaveKnown = true;
            QMetaObject::invokeMethod(this, &TFrameWatch::Changed, Qt::QueuedConnection);
        }
    }
    std::free(reply);
    return false;
}
