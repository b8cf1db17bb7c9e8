// SPDX-License-Identifier: MIT
#include "application.h"

#include "messages.h"
#include "savefile.h"
#include "version.h"

#include <QIcon>
#include <exception>

TQuorvelApplication::TQuorvelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Past `ulimit -f` a save fails and is told, instead of the signal ending the window.
    IgnoreFileSizeSignal();
    // Not the display name: Qt would append that to every window caption, message boxes too.
    setApplicationName(QStringLiteral("quorvel"));
    setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    // Desktops match the window to its installed entry (org.quorvel.quorvel.desktop) by this
    // name; every icon size is at hand for a sharp icon at any scale.
    setDesktopFileName(QStringLiteral("org.quorvel.quorvel"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quorvel-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
}

bool TQuorvelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        const TMessageBox box{QString::fromUtf8(AppTitle), QString::fromLocal8Bit(error.what()),
                              {}, TIcon::Error};
        if (Presenter != nullptr) {
            Presenter->Show(activeWindow(), box);
        } else {
            TQtMessagePresenter fallback;
            fallback.Show(activeWindow(), box);
        }
        return false;
    }
}
