// SPDX-License-Identifier: MIT
// quorvel-unattended: the window as quorvel runs it, for tests and benchmarks only (it is not
// installed). The window closes by itself as soon as the run has finished, and the program
// prints to standard error the milliseconds from its start to the finish, the milliseconds of
// the run itself (from Timer1 starting it to the finish), and the longest gap seen between ticks
// of a 5 ms timer during the run (how long the event loop was kept from its work; with
// QUORVEL_UNWATCHED set there is no such timer, and "not watched" instead). Message boxes
// are printed to standard error instead of waiting for a click, so a run cannot hang on one.
// QUORVEL_SAVE_ON_FINISH=PATH saves the hexadecimal report through the real save dialog (its
// name typed in and accepted) before the window closes, and prints "quorvel: saved PATH" once
// the save has returned without an error. QUORVEL_BREAK_AFTER_MS=T presses Esc (Break) T ms
// after Timer1, as a queued key like the user's, and prints how long Break took to grey and the
// rows shown then and at the finish.

#include "Unit1.h"
#include "entry.h"
#include "messages.h"
#include "qtcontrols.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Boxes go to standard error and need no click.
class TPrintingPresenter : public TMessagePresenter {
public:
    void Show(const TMessageBox& box) override
    {
        std::fprintf(stderr, "quorvel: %s: %s%s%s\n", box.Caption.c_str(), box.Text.c_str(),
                     box.Informative.empty() ? "" : " ", box.Informative.c_str());
    }
};

// The window's own widget of that name.
template <class TWidget>
TWidget* Find(TForm1& form, const char* name)
{
    return QtWidget(*form.Window).findChild<TWidget*>(QLatin1String(name));
}

// Saves through the save dialog as a user would: Save (Hex), the name typed in, Save.
void SaveThroughDialog(TForm1& form, const QString& path)
{
    // Fires inside the dialog's own loop once it is shown; nothing to do when it never was.
    QTimer::singleShot(0, &QtWidget(*form.Window), [&form, path] {
        auto* dialog = Find<QFileDialog>(form, "Save1");
        if (dialog == nullptr || !dialog->isVisible())
            return;
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as Save does
    });
    QFile::remove(path);
    Find<QToolButton>(form, "SpeedButton1")->click();
    if (QFile::exists(path))
        std::fprintf(stderr, "quorvel: saved %s\n", QFile::encodeName(path).constData());
}

// Notes when a widget is disabled.
class TDisabledWatch : public QObject {
public:
    TDisabledWatch(QWidget& widget, std::function<void()> then)
        : QObject(&widget), Then(std::move(then))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled())
            Then();
        return false;
    }

private:
    std::function<void()> Then;
};

// The rows the window shows and the offset of the last one, as "rows (last offset)".
QByteArray RowsShown(const TForm1& form)
{
    const std::int64_t rows = form.Files ? form.Files->CompleteRows() : 0;
    const long long last = rows > 0 ? static_cast<long long>(form.Files->Offset(rows - 1)) : -1;
    return QByteArray::number(static_cast<qint64>(rows)) + " (last offset " +
           QByteArray::number(last) + ")";
}

// Presses Esc after ms milliseconds of the run and tells what followed.
void AttachBreakHook(TForm1& form, int ms)
{
    QWidget& window = QtWidget(*form.Window);
    auto pressed = std::make_shared<QElapsedTimer>();
    auto atBreak = std::make_shared<QByteArray>();
    auto* button2 = Find<QPushButton>(form, "Button2");
    new TDisabledWatch(*button2, [&form, pressed, atBreak] {
        if (!pressed->isValid() || !atBreak->isEmpty())
            return;
        *atBreak = RowsShown(form);
        std::fprintf(stderr, "quorvel: break greyed after %lld ms; rows shown then %s\n",
                     static_cast<long long>(pressed->elapsed()), atBreak->constData());
    });
    QObject::connect(
        Find<QTimer>(form, "Timer1"), &QTimer::timeout, &window, [&window, button2, ms, pressed] {
            QTimer::singleShot(ms, &window, [&window, button2, pressed] {
                if (!button2->isEnabled())
                    return;
                pressed->start();
                QCoreApplication::postEvent(
                    &window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            });
        });
    form.OnFinished([&form, atBreak] {
        if (!atBreak->isEmpty())
            std::fprintf(stderr, "quorvel: rows shown at the finish %s\n",
                         RowsShown(form).constData());
    });
}
// Watches the event loop: the longest time between two ticks of a 5 ms timer.
void AttachBenchHook(TForm1& form, const QElapsedTimer& sinceStart)
{
    const int breakAfter = qEnvironmentVariableIntValue("QUORVEL_BREAK_AFTER_MS");
    if (breakAfter > 0)
        AttachBreakHook(form, breakAfter);
    QWidget& window = QtWidget(*form.Window);
    auto* probe = new QTimer(&window);
    auto gap = std::make_shared<QElapsedTimer>();
    auto longest = std::make_shared<qint64>(0);
    auto runStart = std::make_shared<qint64>(0);
    QObject::connect(Find<QTimer>(form, "Timer1"), &QTimer::timeout, &window,
                     [&sinceStart, runStart] { *runStart = sinceStart.elapsed(); });
    probe->setInterval(5);
    QObject::connect(probe, &QTimer::timeout, &window, [gap, longest] {
        if (gap->isValid())
            *longest = std::max(*longest, gap->elapsed());
        gap->start();
    });
    // Benchmarks time their runs unwatched, so that the watching costs them nothing.
    const bool watched = !qEnvironmentVariableIsSet("QUORVEL_UNWATCHED");
    if (watched)
        probe->start();
    form.OnFinished([&form, &window, &sinceStart, probe, gap, longest, runStart, watched] {
        const qint64 now = sinceStart.elapsed();
        const QByteArray stall =
            watched ? QByteArray::number(*longest) + " ms" : QByteArray("not watched");
        std::fprintf(stderr,
                     "quorvel: finished after %lld ms; run %lld ms; longest event-loop stall "
                     "%s\n",
                     static_cast<long long>(now), static_cast<long long>(now - *runStart),
                     stall.constData());
        probe->stop();
        QTimer::singleShot(0, &window, [&form] {
            const QString savePath = qEnvironmentVariable("QUORVEL_SAVE_ON_FINISH");
            if (!savePath.isEmpty())
                SaveThroughDialog(form, savePath);
            form.Window->Close();
        });
    });
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    TPrintingPresenter printed;
    TEntryHooks hooks;
    hooks.Presenter = &printed;
    hooks.Attach = [&sinceStart](TForm1& form) { AttachBenchHook(form, sinceStart); };
    return QuorvelMain(argc, argv, hooks);
}
