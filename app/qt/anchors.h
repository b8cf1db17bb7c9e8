// SPDX-License-Identifier: MIT
#pragma once
// Anchoring on Qt: the widgets of a container follow its resizes as anchoring.h places them.

#include "anchoring.h"

#include <QObject>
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
        TAnchorGaps Gaps;
    };

    QWidget& Container;
    std::vector<TEntry> Entries;
};
