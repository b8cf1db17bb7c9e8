// SPDX-License-Identifier: MIT
#include "entry.h"

#include "Unit1.h"
#include "application.h"
#include "inputfile.h"
#include "messages.h"
#include "qtcontrols.h"
#include "startup.h"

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

} // namespace

int QuorvelMain(int argc, char** argv, const TEntryHooks& hooks)
{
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
    app.SetPresenter(hooks.Presenter);
    try {
        RunWindow(std::move(args), hooks.Presenter, [&](TForm1& form) {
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
