// SPDX-License-Identifier: MIT
#include "entry.h"

#include "Unit1.h"
#include "application.h"
#include "inputfile.h"
#include "messages.h"
#include "process.h"
#include "qtcontrols.h"
#include "startup.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// Too little memory for the window itself: told on standard error, and the process ends at
// once, without the toolkit's clean-up (which could wait or fail as well).
[[noreturn]] void NoMemoryForTheWindow()
{
    std::fputs("quorvel: Not enough memory to show the window\n", stderr);
    std::_Exit(2);
}

// Until the application stands, the toolkit's messages are held back. A fatal one ends the
// program with exit status 2, rather than with an abort and a core dump: the one that no
// platform could be opened (no display, or one that cannot be reached) as a single line
// naming the display and what to do, any other with what was held and its own text. Once the
// application stands, what was held goes out as it would have.
QtMessageHandler PreviousHandler = nullptr;
struct THeldMessage {
    QtMsgType Type;
    QString Category;
    QString Text;
};
std::vector<THeldMessage> Held;

// Where the window was to be shown, for the message that it cannot be.
std::string DisplayNamed()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 != nullptr && *x11 != '\0';
    const bool hasWayland = wayland != nullptr && *wayland != '\0';
    if (!hasX11 && !hasWayland)
        return "DISPLAY and WAYLAND_DISPLAY are not set";
    std::string named = "cannot open ";
    if (hasX11)
        named += std::string("DISPLAY=") + x11;
    if (hasX11 && hasWayland)
        named += " or ";
    if (hasWayland)
        named += std::string("WAYLAND_DISPLAY=") + wayland;
    return named;
}

void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        Held.push_back({type, QString::fromUtf8(context.category), text});
        return;
    }
    if (text.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        std::fprintf(stderr,
                     "quorvel: no display could be reached (%s); run it in a graphical "
                     "session, or use quorvel-report for the report without a window\n",
                     DisplayNamed().c_str());
    } else {
        for (const THeldMessage& message : Held)
            std::fprintf(stderr, "%s\n", message.Text.toLocal8Bit().constData());
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    std::fflush(stderr);
    std::_Exit(2);
}

// The messages held while the application was made, given to the usual handler.
void LetHeldMessagesGo()
{
    for (const THeldMessage& message : Held) {
        const QByteArray category = message.Category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        PreviousHandler(message.Type, context, message.Text);
    }
    Held.clear();
}

} // namespace

int QuorvelMain(int argc, char** argv, const TEntryHooks& hooks)
{
    // The file names as raw bytes, before Qt could take any of them for one of its options:
    // the program has no options, so every argument names a file.
    std::vector<std::string> args(argv + 1, argv + argc);
    RaiseOpenFileLimit();
    UseOneHeap();
    // A save that SIGTERM, SIGHUP or Ctrl+C ends leaves no temporary file behind.
    CleanUpOnEndingSignals();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    PreviousHandler = qInstallMessageHandler(StartupMessages);
    TQuorvelApplication app(qtArgc, qtArgv);
    qInstallMessageHandler(PreviousHandler);
    LetHeldMessagesGo();
    if (!KeepPaintingThreads() || !RoomForThreads(2) || !RoomForTheWindow()) {
        // Not a return: the toolkit would wait at exit for threads that never started.
        NoMemoryForTheWindow();
    }
    app.SetPresenter(hooks.Presenter);
    try {
        RunWindow(QtToolkit(), std::move(args), hooks.Presenter, [&](TForm1& form) {
            if (hooks.Attach)
                hooks.Attach(form);
        });
    } catch (const std::bad_alloc&) {
        // The window could not even be made: the toolkit is left in whatever state its
        // constructors were in, and no box could be shown either.
        NoMemoryForTheWindow();
    } catch (const std::exception& error) {
        const TMessageBox box{AppTitle, error.what(), {}, TIcon::Error};
        if (hooks.Presenter != nullptr)
            hooks.Presenter->Show(box);
        else
            ShowQtMessageBox(nullptr, box);
    }
    return 0;
}
