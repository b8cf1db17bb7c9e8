#include "application.h"

#include "messages.h"

#include <exception>

TQuorvelApplication::TQuorvelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Not the display name: Qt would append that to every window caption, message boxes too.
    setApplicationName(QStringLiteral("quorvel"));
    setApplicationVersion(QStringLiteral("1.1"));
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
