// SPDX-License-Identifier: MIT
#include "anchors.h"

#include <QEvent>
#include <QWidget>

// Add stores each widget's gaps to the container's right and bottom edges, and the event filter
// has Apply restore them on each resize; the container owns this object as its parent.
TAnchors::TAnchors(QWidget& container) : QObject(&container), Container(container)
{
    container.installEventFilter(this);
}

void TAnchors::Add(QWidget* widget, int sides)
{
    const QRect g = widget->geometry();
    Entries.push_back({widget, sides, Container.width() - g.x() - g.width(),
                       Container.height() - g.y() - g.height()});
}

void TAnchors::Apply()
{
    const int width = Container.width();
    const int height = Container.height();
    for (const TEntry& e : Entries) {
        QRect g = e.Widget->geometry();
        // With x 10, width 300 and gap 90 in a container grown from 400 to 500, both sides give
        // width 400; right alone gives x 110.
        if ((e.Sides & akRight) != 0) {
            if ((e.Sides & akLeft) != 0)
                g.setWidth(std::max(0, width - g.x() - e.RightGap));
            else
                g.moveLeft(width - g.width() - e.RightGap);
        }
        if ((e.Sides & akBottom) != 0) {
            if ((e.Sides & akTop) != 0)
                g.setHeight(std::max(0, height - g.y() - e.BottomGap));
            else
                g.moveTop(height - g.height() - e.BottomGap);
        }
        e.Widget->setGeometry(g);
    }
}

bool TAnchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &Container && event->type() == QEvent::Resize)
        Apply();
    // False lets the container go on to handle the event itself.
    return false;
}
