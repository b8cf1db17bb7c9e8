// SPDX-License-Identifier: MIT
// quorvel: compares the files named on the command line byte by byte and lists every offset
// at which they differ, in a window.
//
// One hook for benchmarks, off unless set: QUORVEL_EXIT_ON_FINISH=1 closes the window as soon
// as the run has finished and prints to standard error the milliseconds from the start of the
// program to the finish, the milliseconds of the run itself (from Timer1 starting it to the
// finish), and the longest gap seen between ticks of a 5 ms timer during the run (how long the
// event loop was kept from its work). Message boxes are then printed to
// standard error instead of waiting for a click, so an unattended run cannot hang on one.
// With it, QUORVEL_SAVE_ON_FINISH=PATH saves the hexadecimal report through the real save dialog
// (its name typed in and accepted) before the window closes, and prints "quorvel: saved PATH"
// once the save has returned without an error. QUORVEL_BREAK_AFTER_MS=T presses Esc (Break) T ms
// after Timer1, as a queued key like the user's, and prints how long Break took to grey and the
// rows shown then and at the finish.

#include "Unit1.h"
#include "application.h"
#include "inputfile.h"
#include "messages.h"
#include "startup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <new>

namespace {

// Under the benchmark hook: boxes go to standard error and need no click.
class TPrintingPresenter : public TMessagePresenter {
public:
    void Show(QWidget*, const TMessageBox& box) override
    {
        std::fprintf(stderr, "quorvel: %s: %s%s%s\n", box.Caption.toLocal8Bit().constData(),
                     box.Text.toLocal8Bit().constData(), box.Informative.isEmpty() ? "" : " ",
                     box.Informative.toLocal8Bit().constData());
    }
};

// Saves through the save dialog as a user would: Save (Hex), the name typed in, Save.
void SaveThroughDialog(TForm1& form, const QString& path)
{
    // Fires inside the dialog's own loop once it is shown; nothing to do when it never was.
    QTimer::singleShot(0, &form, [&form, path] {
        if (form.Save1 == nullptr || !form.Save1->isVisible())
            return;
        form.Save1->selectFile(path);
        static_cast<QDialog*>(form.Save1)->accept(); // QFileDialog::accept, as Save does
    });
    QFile::remove(path);
    form.SpeedButton1->click();
    if (QFile::exists(path))
        std::fprintf(stderr, "quorvel: saved %s\n", QFile::encodeName(path).constData());
}

// Too little memory for the window itself: told on standard error, and the process ends at
// once, without the toolkit's clean-up (which could wait or fail as well).
[[noreturn]] void NoMemoryForTheWindow()
{
    std::fputs("quorvel: Not enough memory to show the window\n", stderr);
    std::_Exit(2);
}

// Until the application stands, a fatal error of the toolkit (no platform plugin could be
// loaded, as under a tight memory limit, or no display) ends the program with the toolkit's
// message and exit status 2, rather than with an abort and a core dump.
QtMessageHandler PreviousHandler = nullptr;

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    PreviousHandler(type, context, text);
    if (type == QtFatalMsg)
        std::_Exit(2);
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
    auto pressed = std::make_shared<QElapsedTimer>();
    auto atBreak = std::make_shared<QByteArray>();
    new TDisabledWatch(*form.Button2, [&form, pressed, atBreak] {
        if (!pressed->isValid() || !atBreak->isEmpty())
            return;
        *atBreak = RowsShown(form);
        std::fprintf(stderr, "quorvel: break greyed after %lld ms; rows shown then %s\n",
                     static_cast<long long>(pressed->elapsed()), atBreak->constData());
    });
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&form, ms, pressed] {
        QTimer::singleShot(ms, &form, [&form, pressed] {
            if (!form.Button2->isEnabled())
                return;
            pressed->start();
            QCoreApplication::postEvent(
                &form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
    });
    QObject::connect(&form, &TForm1::Finished, &form, [&form, atBreak] {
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
    auto* probe = new QTimer(&form);
    auto gap = std::make_shared<QElapsedTimer>();
    auto longest = std::make_shared<qint64>(0);
    auto runStart = std::make_shared<qint64>(0);
    QObject::connect(form.Timer1, &QTimer::timeout, &form,
                     [&sinceStart, runStart] { *runStart = sinceStart.elapsed(); });
    probe->setInterval(5);
    QObject::connect(probe, &QTimer::timeout, &form, [gap, longest] {
        if (gap->isValid())
            *longest = std::max(*longest, gap->elapsed());
        gap->start();
    });
    probe->start();
    QObject::connect(&form, &TForm1::Finished, &form,
                     [&form, &sinceStart, probe, gap, longest, runStart] {
        const qint64 now = sinceStart.elapsed();
        std::fprintf(stderr,
                     "quorvel: finished after %lld ms; run %lld ms; longest event-loop stall "
                     "%lld ms\n",
                     static_cast<long long>(now), static_cast<long long>(now - *runStart),
                     static_cast<long long>(*longest));
        probe->stop();
        QTimer::singleShot(0, &form, [&form] {
            const QString savePath = qEnvironmentVariable("QUORVEL_SAVE_ON_FINISH");
            if (!savePath.isEmpty())
                SaveThroughDialog(form, savePath);
            form.close();
        });
    });
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The file names as raw bytes, before Qt could take any of them for one of its options:
    // the program has no options, so every argument names a file.
    std::vector<std::string> args(argv + 1, argv + argc);
    RaiseOpenFileLimit();
    UseOneHeap();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    PreviousHandler = qInstallMessageHandler(StartupMessages);
    TQuorvelApplication app(qtArgc, qtArgv);
    qInstallMessageHandler(PreviousHandler);
    if (!KeepPaintingThreads() || !RoomForThreads(2) || !RoomForTheWindow()) {
        // Not a return: the toolkit would wait at exit for threads that never started.
        NoMemoryForTheWindow();
    }
    const bool benchHook = qEnvironmentVariable("QUORVEL_EXIT_ON_FINISH") == QLatin1String("1");
    TQtMessagePresenter boxes;
    TPrintingPresenter printed;
    TMessagePresenter& presenter = benchHook ? static_cast<TMessagePresenter&>(printed) : boxes;
    app.SetPresenter(&presenter);
    try {
        RunWindow(std::move(args), presenter, [&](TForm1& form) {
            if (benchHook)
                AttachBenchHook(form, sinceStart);
        });
    } catch (const std::bad_alloc&) {
        // The window could not even be made: the toolkit is left in whatever state its
        // constructors were in, and no box could be shown either.
        NoMemoryForTheWindow();
    } catch (const std::exception& error) {
        presenter.Show(nullptr, {QString::fromUtf8(AppTitle), QString::fromLocal8Bit(error.what()),
                                 {}, TIcon::Error});
    }
    return 0;
}
