// SPDX-License-Identifier: MIT
#include "qtcontrols.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>

QStringList WindowFontFamilies()
{
    // Liberation Sans (the package depends on it) has Helvetica's metrics, which the layout
    // was made for; the others are its stand-ins on systems without it.
    return {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
            QStringLiteral("Arial"), QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")};
}

void KeepDialogFontProportional()
{
    const QFont current = QApplication::font();
    if (!QFontInfo(current).fixedPitch())
        return;
    QFont proportional = current;
    proportional.setFamilies(WindowFontFamilies());
    QApplication::setFont(proportional);
}
