// SPDX-License-Identifier: MIT
#include "anchors.h"

#include "qtcontrols.h"

#include <QEvent>
#include <QWidget>

// Add records each widget's gaps once; the event filter then has Apply reuse them at every resize
// of the container, which as QObject parent also owns this object.
TAnchors::TAnchors(QWidget& container) : QObject(&container), Container(container)
{
    container.installEventFilter(this);
}

void TAnchors::Add(QWidget* widget, int sides)
{
    Entries.push_back({widget, TakeGaps(sides, ToBounds(widget->geometry()), Container.width(),
                                        Container.height())});
}

void TAnchors::Apply()
{
    for (const TEntry& e : Entries)
        e.Widget->setGeometry(ToRect(FollowParent(e.Gaps, ToBounds(e.Widget->geometry()),
                                                  Container.width(), Container.height())));
}

bool TAnchors::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends Resize after the geometry has changed, so Apply already reads the new size.
    if (watched == &Container && event->type() == QEvent::Resize)
        Apply();
    // False passes the event on, so the container still handles its own resize.
    return false;
}
