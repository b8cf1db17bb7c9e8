// SPDX-License-Identifier: MIT
// quorvel-unattended: the window as quorvel runs it, for tests and benchmarks only (it is not
// installed); what it does and prints is the unattended entry's (app/unattended.h). Here is
// only how Qt presses a key, answers the save dialog and tells the peak memory.

#include "Unit1.h"
#include "entry.h"
#include "qtcontrols.h"
#include "unattended.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>
#include <sys/resource.h>

namespace {

void PressEscape(TForm1& form)
{
    QCoreApplication::postEvent(&QtWidget(*form.Window),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

// Through the real dialog, as a user would: Save (Hex), the name typed in, Save.
bool SaveThroughDialog(TForm1& form, const std::string& path)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    QWidget& window = QtWidget(*form.Window);
    // Fires inside the dialog's own loop once it is shown; nothing to do when it never was.
    QTimer::singleShot(0, &window, [&window, name] {
        auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("Save1"));
        if (dialog == nullptr || !dialog->isVisible())
            return;
        dialog->selectFile(name);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as Save does
    });
    QFile::remove(name);
    form.SpeedButton1->Click();
    return QFile::exists(name);
}

std::uint64_t PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss);
}

} // namespace

int main(int argc, char** argv)
{
    TUnattended unattended({PressEscape, SaveThroughDialog, PeakMemoryKiB});
    TEntryHooks hooks;
    hooks.Presenter = &unattended.Presenter();
    hooks.Attach = [&unattended](TForm1& form) { unattended.Attach(form); };
    return QuorvelMain(argc, argv, hooks);
}
