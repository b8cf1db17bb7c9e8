// SPDX-License-Identifier: MIT
#pragma once
// Anchoring: a control keeps its distance to the container's right or bottom edge when the
// container is resized, and stretches when it is anchored to both opposite edges.

#include "controls.h"

#include <QObject>
#include <QSize>
#include <vector>

class QWidget;

class TAnchors : public QObject {
    Q_OBJECT
public:
    // Follows every resize of container.
    explicit TAnchors(QWidget& container);

    // Anchors widget by sides (TAnchor flags); the gaps are taken from its geometry now,
    // against the container's size now.
    void Add(QWidget* widget, int sides);

    // Places every anchored widget for the container's current size.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TEntry {
        QWidget* Widget;
        int Sides;
        int RightGap;
        int BottomGap;
    };

    QWidget& Container;
    std::vector<TEntry> Entries;
};
