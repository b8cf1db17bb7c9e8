// SPDX-License-Identifier: MIT
#pragma once
// Modal message boxes go through a presenter, so tests can record them instead of blocking.

#include "host.h"

#include <QString>

class QWidget;

// One modal box with a single OK button.
struct TMessageBox {
    QString Caption;
    QString Text;
    // Shown beneath the text (the reason a file failed); empty for none.
    QString Informative;
    TIcon Icon = TIcon::Error;
};

class TMessagePresenter {
public:
    virtual ~TMessagePresenter() = default;
    // Shows the box modally and returns once the user has dismissed it.
    virtual void Show(QWidget* parent, const TMessageBox& box) = 0;
};

// The real thing: a QMessageBox.
class TQtMessagePresenter : public TMessagePresenter {
public:
    void Show(QWidget* parent, const TMessageBox& box) override;
};
