// SPDX-License-Identifier: MIT
#include "messages.h"

#include <QMessageBox>

// Builds a QMessageBox with a single OK button and blocks in exec() until it closes; icons other
// than Warning show as Critical.
void TQtMessagePresenter::Show(QWidget* parent, const TMessageBox& box)
{
    QMessageBox message(box.Icon == TIcon::Warning ? QMessageBox::Warning : QMessageBox::Critical,
                        box.Caption, box.Text, QMessageBox::Ok, parent);
    if (!box.Informative.isEmpty())
        message.setInformativeText(box.Informative);
    message.exec();
}
