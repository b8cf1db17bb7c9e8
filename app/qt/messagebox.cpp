// SPDX-License-Identifier: MIT
#include "qtcontrols.h"

#include <QMessageBox>

// Blocks in a nested event loop until the box is dismissed; any icon other than Warning is shown
// as critical.
void ShowQtMessageBox(QWidget* parent, const TMessageBox& box)
{
    QMessageBox message(box.Icon == TIcon::Warning ? QMessageBox::Warning : QMessageBox::Critical,
                        FromUtf8(box.Caption), FromUtf8(box.Text), QMessageBox::Ok, parent);
    if (!box.Informative.empty())
        message.setInformativeText(FromUtf8(box.Informative));
    message.exec();
}
