// SPDX-License-Identifier: MIT
#include "application.h"

#include "Unit1.h"
#include "comparefiles.h"
#include "freememory.h"
#include "messages.h"
#include "process.h"
#include "qtcontrols.h"
#include "version.h"

#include <QIcon>
#include <QSemaphore>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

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
    KeepDialogFontProportional();
}

bool TQuorvelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // std::bad_alloc's own text says nothing to a user.
        const bool noMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
        const TMessageBox box{AppTitle, noMemory ? NoMemoryText : error.what(), {}, TIcon::Error};
        if (Presenter != nullptr)
            Presenter->Show(box);
        else
            ShowQtMessageBox(activeWindow(), box);
        return false;
    }
}

bool KeepPaintingThreads()
{
    // Qt's raster engine fills large areas in parts on the global thread pool and waits for
    // every part. A pool thread that cannot be created (no memory left for its stack) takes
    // its part with it, and the window then waits forever in its next paint. So all of the
    // pool's threads are made here, while memory is still free, and never expire: painting
    // never needs a new one.
    //
    // The pool's size is fixed, not one thread per core, and its stacks are small: a fill's
    // parts queue for the threads there are, and the window's footprint (threads, address
    // space) is then the same on 2 cores as on 64. A fill part needs a few KiB of stack.
    constexpr int paintThreads = 4;
    constexpr uint paintStack = 256u << 10;
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(paintThreads);
    pool->setStackSize(paintStack);
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    // Each part holds its thread until all are running, so that every thread is a new one.
    auto started = std::make_shared<QSemaphore>();
    auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i)
        pool->start([started, go] {
            started->release();
            go->acquire();
        });
    const bool all = started->tryAcquire(threads, 5000);
    go->release(threads);
    return all;
}

bool RoomForThreads(int count)
{
    // All of them at once: each waits until the last has been made.
    std::mutex made;
    std::vector<std::thread> threads;
    bool room = true;
    {
        const std::lock_guard<std::mutex> hold(made);
        try {
            for (int i = 0; i < count; ++i)
                threads.emplace_back([&made] { const std::lock_guard<std::mutex> wait(made); });
        } catch (const std::system_error&) {
            room = false;
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    return room;
}

bool RoomForTheWindow()
{
    // Several times what the window was seen to need (its icons, its backing store, fonts).
    return HasFreeMemory(8u << 20);
}
