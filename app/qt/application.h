// SPDX-License-Identifier: MIT
#pragma once
// The application object: the title, and a last stop for exceptions from event handlers.

#include <QApplication>
#include <cstddef>

class TMessagePresenter;

class TQuorvelApplication : public QApplication {
    Q_OBJECT
public:
    TQuorvelApplication(int& argc, char** argv);

    // Where exception boxes go; the application does not own it.
    void SetPresenter(TMessagePresenter* presenter) { Presenter = presenter; }

    // An exception that escapes a handler is shown and the message loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    TMessagePresenter* Presenter = nullptr;
};

// Makes the threads Qt paints with, now, and keeps them for the program's life; false when
// they could not all be made (then no memory is left even to paint the window, and the
// process can only end at once: Qt would wait for the missing ones forever).
bool KeepPaintingThreads();

// True when count more threads can be made at once. Qt makes threads of its own while the
// window is made (the D-Bus connection that accessibility asks for) and waits for each to
// answer: one that cannot be made leaves it waiting for ever, so room for them is looked for
// first.
bool RoomForThreads(int count);

// True when there is room to make and paint the window itself. The toolkit does not check
// every allocation it makes for it (the icon's pixels for the window manager, for one) and
// would crash where one fails.
bool RoomForTheWindow();
