// SPDX-License-Identifier: MIT
// The control layer on Qt 6 Widgets: each control a thin wrapper of its widget. The window's
// behaviour is the form's (Unit1); here is only how Qt does what the form asks.

#include "qtcontrols.h"

#include "anchors.h"
#include "columnlist.h"
#include "framewatch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace {

std::atomic<int> Terminations{0};

// The keys that press a push button, as its accessible object tells them.
const char* const KeysProperty = "quorvelKeys";

class TQtLabel : public TQtControl<TLabelControl, QLabel> {
public:
    using TQtControl::TQtControl;

    void SetText(const std::string& text) override { Widget->setText(FromUtf8(text)); }
    [[nodiscard]] std::string Text() const override { return ToUtf8(Widget->text()); }
    [[nodiscard]] int TextWidth() const override { return Widget->sizeHint().width(); }
    void FitToText() override { Widget->adjustSize(); }
    void SetHint(const std::string& text) override { Widget->setToolTip(FromUtf8(text)); }
    void SetLabelFor(TControl& control) override
    {
        if (QWidget* widget = WidgetOf(control))
            MarkCaptionOf(Widget.data(), widget);
    }
};

class TQtButton : public TQtControl<TButtonControl, QAbstractButton> {
public:
    using TQtControl::TQtControl;

    void SetOnClick(std::function<void()> onClick) override
    {
        // Received by the window, as the form's handler is: assistive technology then
        // reports the button as a controller of the window.
        QObject::connect(Widget.data(), &QAbstractButton::clicked, Widget->window(),
                         [onClick = std::move(onClick)] { onClick(); });
    }
    void Click() override { Widget->click(); }
    void SetFocus() override { Widget->setFocus(); }
    [[nodiscard]] bool Focused() const override
    {
        return Widget->window()->focusWidget() == Widget.data();
    }
    void SetShortcutKeys(const std::vector<TKey>& keys) override
    {
        QStringList names;
        for (const TKey key : keys)
            names << QKeySequence(key == TKey::Enter ? Qt::Key_Enter : Qt::Key_Escape)
                         .toString(QKeySequence::NativeText);
        Widget->setProperty(KeysProperty, names);
    }
};

class TQtProgress : public TQtControl<TProgressControl, QProgressBar> {
public:
    using TQtControl::TQtControl;

    void SetMax(int max) override { Widget->setMaximum(max); }
    [[nodiscard]] int Max() const override { return Widget->maximum(); }
    void SetPosition(int position) override { Widget->setValue(position); }
    [[nodiscard]] int Position() const override { return Widget->value(); }
};

class TQtTimer : public TTimerControl {
public:
    explicit TQtTimer(QTimer* timer) : Timer(timer) {}
    ~TQtTimer() override { delete Timer.data(); }

    void SetEnabled(bool enabled) override
    {
        if (enabled)
            Timer->start();
        else
            Timer->stop();
    }
    [[nodiscard]] bool Enabled() const override { return Timer->isActive(); }
    void SetOnTimer(std::function<void()> onTimer) override
    {
        QObject::connect(Timer.data(), &QTimer::timeout, Timer.data(),
                         [onTimer = std::move(onTimer)] { onTimer(); });
    }

private:
    QPointer<QTimer> Timer;
};

// Told whenever a call is queued to the UI thread, so that a UI thread that waits for a
// worker wakes for the call at once, and for nothing else.
struct TCallsQueued {
    std::mutex Lock;
    std::condition_variable Changed;
    std::uint64_t Count = 0;

    void Tell()
    {
        {
            const std::lock_guard<std::mutex> hold(Lock);
            ++Count;
        }
        Changed.notify_all();
    }
};

TCallsQueued& CallsQueued()
{
    static TCallsQueued calls;
    return calls;
}

class TQtWorker : public TWorkerThread {
public:
    ~TQtWorker() override
    {
        if (Thread)
            Thread->wait();
    }

    bool Start(std::function<void()> body) override
    {
        Thread.reset(QThread::create([this, body = std::move(body)] {
            body();
            // Told through the same wake as a queued call: Wait looks at both together.
            {
                const std::lock_guard<std::mutex> hold(CallsQueued().Lock);
                Ended = true;
            }
            CallsQueued().Changed.notify_all();
        }));
        Thread->start(QThread::HighPriority);
        // A thread that could not be created is neither running nor finished.
        return Thread->isRunning() || Thread->isFinished();
    }

    void Wait() override
    {
        if (!Thread)
            return;
        // The body may be waiting on a call to the UI thread, or have calls queued for it:
        // let them through until it has returned. The wait wakes when the body returns or a
        // call is queued after the last look, and for nothing else.
        TCallsQueued& calls = CallsQueued();
        for (;;) {
            std::uint64_t seen = 0;
            {
                const std::lock_guard<std::mutex> hold(calls.Lock);
                if (Ended)
                    break;
                seen = calls.Count;
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            std::unique_lock<std::mutex> hold(calls.Lock);
            calls.Changed.wait(hold, [&] { return Ended || calls.Count != seen; });
        }
        Thread->wait();
    }

    bool WaitResponsive() override
    {
        if (!Thread)
            return true;
        // A loop of its own, ended by the thread's finish (1) or, as every loop, by the
        // application's exit (its code).
        QEventLoop loop;
        QObject::connect(Thread.get(), &QThread::finished, &loop, [&loop] { loop.exit(1); });
        int ended = 1;
        if (!Thread->isFinished())
            ended = loop.exec();
        // A loop cannot run once the application's end was asked for before this wait began (a
        // test's earlier window): the events are then taken here until the thread has ended.
        while (ended == -1 && !Thread->isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return Thread->isFinished();
    }

    [[nodiscard]] QThread* Handle() const { return Thread.get(); }

private:
    std::unique_ptr<QThread> Thread;
    // Set under the lock of CallsQueued once the body has returned.
    bool Ended = false;
};

class TQtSaveDialog : public TSaveDialogControl {
public:
    TQtSaveDialog(QFileDialog* dialog, TFileNameProvider& ask) : Dialog(dialog), Ask(ask) {}
    ~TQtSaveDialog() override { delete Dialog.data(); }

    std::string Execute(const std::string& name) override
    {
        if (!name.empty())
            Dialog->selectFile(QFile::decodeName(QByteArray::fromStdString(name)));
        const QString chosen = Ask(*Dialog);
        return chosen.isEmpty() ? std::string() : QFile::encodeName(chosen).toStdString();
    }

private:
    QPointer<QFileDialog> Dialog;
    TFileNameProvider& Ask;
};

class TQtWindow;

// The main window as assistive technology sees it: a frame, as readers expect of a top-level
// window, rather than the plain client area a bare widget reports; and its push buttons.
QAccessibleInterface* WindowFactory(const QString&, QObject* object);

// A push button of the window as assistive technology sees it. Qt's own tells only a shortcut
// of the button itself, while the window's keys press these buttons (Enter, Esc): pressing
// tells those keys.
class TPushButtonAccessible : public QAccessibleWidget {
public:
    explicit TPushButtonAccessible(QPushButton* button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return Button()->text().remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = Button()->isDown();
        state.defaultButton = Button()->isDefault();
        return state;
    }
    [[nodiscard]] QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (widget()->isEnabled())
            Button()->click();
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return widget()->property(KeysProperty).toStringList();
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    [[nodiscard]] QPushButton* Button() const { return static_cast<QPushButton*>(widget()); }
};

class TQtWindow : public QWidget, public TWindowControl {
public:
    TQtWindow(const std::string& name, const std::string& caption, int left, int top,
              int clientWidth, int clientHeight)
    {
        static const bool factoryInstalled = [] {
            QAccessible::installFactory(WindowFactory);
            return true;
        }();
        (void)factoryInstalled;
        setObjectName(QString::fromStdString(name));
        setWindowTitle(FromUtf8(caption));
        // A fixed dialog frame until the window is made sizeable.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        // The layout was made for a narrow sans at 11 pixels; Helvetica's metrics come
        // closest.
        QFont windowFont = font();
        windowFont.setFamilies(WindowFontFamilies());
        windowFont.setPixelSize(11);
        setFont(windowFont);
        move(left, top);
        setFixedSize(clientWidth, clientHeight);
        // The designed place is that of the outer frame, not of the client area.
        create();
        windowHandle()->setFramePosition(QPoint(left, top));
        Frame = new TFrameWatch(*this);
        connect(Frame, &TFrameWatch::Changed, this, [this] { FrameChanged(); });
        // With the window gone the program has nothing left to show: it ends, every event
        // loop with it (a box's too); the form stops its run on the way out.
        connect(Frame, &TFrameWatch::Destroyed, qApp, [] { QCoreApplication::exit(0); });
        AskFileName = [](QFileDialog& dialog) {
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return QString();
            return dialog.selectedFiles().first();
        };
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            // Logging off or shutting down asks like every other way of closing.
            if (!MayClose() && manager.allowsInteraction()) {
                manager.cancel();
                manager.release();
            }
        });
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (Events.OnEnding)
                Events.OnEnding();
        });
    }

    TFileNameProvider AskFileName;

    void SetEvents(TWindowEvents events) override { Events = std::move(events); }
    [[nodiscard]] int ClientWidth() const override { return width(); }
    [[nodiscard]] int ClientHeight() const override { return height(); }

    void SetSizeable(int leastOuterWidth, int leastOuterHeight) override
    {
        // Only what the frame allows changes, on the same native window: setWindowFlags would
        // unmap and re-create it, and under some window managers it never came back.
        const Qt::WindowFlags sizeable = Qt::Window | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                         Qt::WindowCloseButtonHint;
        LeastOuter = QSize(leastOuterWidth, leastOuterHeight);
        Sizeable = true;
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        ApplyLeastSize();
        overrideWindowFlags(sizeable);
        if (QWindow* native = windowHandle())
            native->setFlags(sizeable);
    }

    void Show() override
    {
        // The form's start-up checks come before the window shows, as they do on Win32: when
        // their warning ends the program, the window never appears, not even to a screen
        // reader behind the warning.
        const int terminations = Terminations.load();
        if (Events.OnShow)
            Events.OnShow();
        if (Terminations.load() != terminations)
            return;
        ShowTold = true;
        show();
        ShowTold = false;
    }
    void Close() override { close(); }
    void Repaint() override { repaint(); }

    void SetTabOrder(const std::vector<TControl*>& controls) override
    {
        QWidget* previous = nullptr;
        for (TControl* control : controls) {
            QWidget* widget = WidgetOf(*control);
            if (previous != nullptr && widget != nullptr)
                setTabOrder(previous, widget);
            previous = widget;
        }
    }

    // Over the window once it is on screen; before, a box of its own.
    void ShowMessage(const TMessageBox& box) override
    {
        ShowQtMessageBox(isVisible() ? this : nullptr, box);
    }

    void Post(std::function<void()> call) override
    {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        CallsQueued().Tell();
    }
    void PostAfter(int ms, std::function<void()> call) override
    {
        QTimer::singleShot(ms, this, std::move(call));
    }
    void Invoke(std::function<void()> call) override
    {
        // Queued as any other call, so that a UI thread waiting for a worker is told of it;
        // this thread waits until the call has gone, carried out or dropped with the window.
        struct TGone {
            std::mutex Lock;
            std::condition_variable Changed;
            bool Gone = false;
        } gone;
        std::shared_ptr<TGone> tell(&gone, [](TGone* g) {
            {
                const std::lock_guard<std::mutex> hold(g->Lock);
                g->Gone = true;
            }
            g->Changed.notify_all();
        });
        Post([&call, tell = std::move(tell)] { call(); });
        std::unique_lock<std::mutex> hold(gone.Lock);
        gone.Changed.wait(hold, [&gone] { return gone.Gone; });
    }

    std::unique_ptr<TLabelControl> MakeLabel(const std::string& name, const std::string& text,
                                             int left, int top) override
    {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromStdString(name));
        label->setTextFormat(Qt::PlainText);
        label->setText(FromUtf8(text));
        label->setFocusPolicy(Qt::NoFocus);
        label->move(left, top);
        label->adjustSize();
        return std::make_unique<TQtLabel>(label);
    }

    std::unique_ptr<TButtonControl> MakeButton(const std::string& name, const std::string& text,
                                               const TBounds& bounds, bool isDefault) override
    {
        auto* button = new QPushButton(FromUtf8(text), this);
        button->setObjectName(QString::fromStdString(name));
        button->setGeometry(ToRect(bounds));
        button->setDefault(isDefault);
        button->setAutoDefault(false);
        return std::make_unique<TQtButton>(button);
    }

    std::unique_ptr<TButtonControl> MakeSpeedButton(const std::string& name,
                                                    const std::string& text,
                                                    const TBounds& bounds) override
    {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromStdString(name));
        button->setText(FromUtf8(text));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        QFont buttonFont = font();
        buttonFont.setPixelSize(12);
        button->setFont(buttonFont);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, Qt::blue);
        palette.setColor(QPalette::WindowText, Qt::blue);
        button->setPalette(palette);
        button->setGeometry(ToRect(bounds));
        return std::make_unique<TQtButton>(button);
    }

    std::unique_ptr<TControl> MakePanel(const std::string& name, const TBounds& bounds) override
    {
        auto* panel = new QWidget(this);
        panel->setObjectName(QString::fromStdString(name));
        panel->setGeometry(ToRect(bounds));
        panel->setFocusPolicy(Qt::NoFocus);
        return std::make_unique<TQtControl<TControl, QWidget>>(panel);
    }

    std::unique_ptr<TProgressControl> MakeProgressBar(const std::string& name, TControl& panel,
                                                      const TBounds& bounds) override
    {
        auto* bar = new QProgressBar(WidgetOf(panel));
        bar->setObjectName(QString::fromStdString(name));
        bar->setGeometry(ToRect(bounds));
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return std::make_unique<TQtProgress>(bar);
    }

    std::unique_ptr<TListControl> MakeList(const std::string& name, const TCFiles& files,
                                           std::int32_t column, const TBounds& bounds) override
    {
        return MakeColumnList(*this, QString::fromStdString(name), files, column, ToRect(bounds));
    }

    std::unique_ptr<TTimerControl> MakeTimer(const std::string& name, int intervalMs) override
    {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromStdString(name));
        timer->setInterval(intervalMs);
        timer->setSingleShot(true);
        return std::make_unique<TQtTimer>(timer);
    }

    std::unique_ptr<TSaveDialogControl>
    MakeSaveDialog(const std::string& name, const std::string& title, const std::string& filter,
                   const std::string& defaultExt, const std::string& folder) override
    {
        // "Text file|*.txt" as Qt writes it: "Text file (*.txt)".
        const QString pair = FromUtf8(filter);
        const QString qtFilter = QStringLiteral("%1 (%2)").arg(pair.section(QLatin1Char('|'), 0, 0),
                                                               pair.section(QLatin1Char('|'), 1));
        auto* dialog = new QFileDialog(
            this, FromUtf8(title),
            QDir(QFile::decodeName(QByteArray::fromStdString(folder))).absolutePath(), qtFilter);
        dialog->setObjectName(QString::fromStdString(name));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(FromUtf8(defaultExt));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        return std::make_unique<TQtSaveDialog>(dialog, AskFileName);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (Events.OnShow && !ShowTold)
            Events.OnShow();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (Sizeable) {
            // The window manager answers a resize with the bounds it knew: if the frame
            // changed meanwhile, this is the size to bring off the old least size, or none.
            LeaveStaleLeast();
            StaleLeast = QSize();
            ApplyLeastSize();
        }
        if (Events.OnResize)
            Events.OnResize();
    }

    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        // A frame that changes its borders moves the client area.
        if (Sizeable)
            ApplyLeastSize();
    }

    void closeEvent(QCloseEvent* event) override
    {
        if (MayClose())
            event->accept();
        else
            event->ignore();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Quitting the application is closing the window, and asks first.
        if (watched == qApp && event->type() == QEvent::Quit && !MayClose())
            return true;
        if (event->type() == QEvent::KeyPress && Events.OnKey) {
            auto* widget = qobject_cast<QWidget*>(watched);
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (widget != nullptr && widget->window() == this &&
                (enter || key->key() == Qt::Key_Escape)) {
                const Qt::KeyboardModifiers held =
                    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
                if (Events.OnKey(enter ? TKey::Enter : TKey::Escape,
                                 (key->modifiers() & held) != 0))
                    return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    [[nodiscard]] bool MayClose() const { return !Events.OnCloseQuery || Events.OnCloseQuery(); }

    // Follows a new frame from the window manager: the client area's least size follows the
    // borders, so that the outer one stays.
    void FrameChanged()
    {
        if (Sizeable)
            ApplyLeastSize();
    }

    // Bounds the client area so that the outer window keeps its least size.
    void ApplyLeastSize()
    {
        // The least size is of the outer window, but the window manager bounds the client
        // area: take the frame off as far as it is known now; each new frame, move or resize
        // redoes it. The frame comes in device pixels, the least size in pixels of the layout
        // (so many more device pixels under a scale factor); the client area is rounded up to
        // whole pixels of the layout, so that the outer window never falls below its least
        // size.
        const QMargins frame = Frame->Frame();
        const qreal ratio = windowHandle() != nullptr ? windowHandle()->devicePixelRatio() : 1.0;
        const auto inside = [ratio](int outer, int borders) {
            return std::max(0,
                            static_cast<int>(std::ceil((outer * ratio - borders) / ratio - 1e-6)));
        };
        const QSize least(inside(LeastOuter.width(), frame.left() + frame.right()),
                          inside(LeastOuter.height(), frame.top() + frame.bottom()));
        if (least == Least)
            return;
        // The first least size follows the fixed frame, whose size was no least size.
        const QSize before = Least;
        Least = least;
        setMinimumSize(least);
        if (!before.isEmpty()) {
            StaleLeast = before;
            LeaveStaleLeast();
        }
    }

    // Brings a window that was held at the least size of the old frame to the new one.
    void LeaveStaleLeast()
    {
        // Openbox gives a sizing frame its grip only at the window's first resize, and bounds
        // that resize by the old least size: a jump below it ends a few pixels too tall.
        // Where the window stands at the old least size, the new one keeps the outer size.
        if (StaleLeast.isEmpty())
            return;
        QSize wanted = size();
        if (wanted.width() == StaleLeast.width() && Least.width() < wanted.width())
            wanted.setWidth(Least.width());
        if (wanted.height() == StaleLeast.height() && Least.height() < wanted.height())
            wanted.setHeight(Least.height());
        if (wanted == size())
            return;
        StaleLeast = QSize();
        resize(wanted);
    }

    TWindowEvents Events;
    // Set while Show shows the window, having told OnShow already.
    bool ShowTold = false;
    TFrameWatch* Frame = nullptr;
    // Set once the frame lets the user size the window.
    bool Sizeable = false;
    QSize LeastOuter;
    // The client area's least size as last applied; empty until the frame is sizeable.
    QSize Least;
    // The one before, until the window has left it (or has been resized anew); else empty.
    QSize StaleLeast;
};

QAccessibleInterface* WindowFactory(const QString&, QObject* object)
{
    if (auto* window = dynamic_cast<TQtWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    auto* button = qobject_cast<QPushButton*>(object);
    if (button != nullptr && dynamic_cast<TQtWindow*>(button->window()) != nullptr)
        return new TPushButtonAccessible(button);
    return nullptr;
}

} // namespace

QWidget* WidgetOf(TControl& control)
{
    auto* holder = dynamic_cast<TQtWidgetHolder*>(&control);
    return holder != nullptr ? holder->QtWidgetOf() : nullptr;
}

QRect ToRect(const TBounds& b)
{
    return {b.Left, b.Top, b.Width, b.Height};
}

TBounds ToBounds(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

void AnchorWidget(QWidget* widget, int sides)
{
    QWidget& container = *widget->parentWidget();
    auto* anchors = container.findChild<TAnchors*>(QString(), Qt::FindDirectChildrenOnly);
    if (anchors == nullptr)
        anchors = new TAnchors(container);
    anchors->Add(widget, sides);
}

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QWidget& QtWidget(TWindowControl& window)
{
    return dynamic_cast<TQtWindow&>(window);
}

void SetFileNameProvider(TWindowControl& window, TFileNameProvider provider)
{
    dynamic_cast<TQtWindow&>(window).AskFileName = std::move(provider);
}

QThread* QtThread(const TWorkerThread& worker)
{
    const auto* qt = dynamic_cast<const TQtWorker*>(&worker);
    return qt != nullptr ? qt->Handle() : nullptr;
}

int TerminateRequests()
{
    return Terminations.load();
}

namespace {

class TQtToolkit : public TToolkitOf<TQtWindow, TQtWorker> {
public:
    void SetScreenCursor(TCursor cursor) override
    {
        if (cursor == TCursor::Default) {
            while (QGuiApplication::overrideCursor() != nullptr)
                QGuiApplication::restoreOverrideCursor();
            return;
        }
        const Qt::CursorShape shape =
            cursor == TCursor::HourGlass ? Qt::WaitCursor : Qt::BusyCursor;
        if (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::changeOverrideCursor(shape);
        else
            QGuiApplication::setOverrideCursor(shape);
    }

    void TerminateApplication() override
    {
        ++Terminations;
        // Ends the loop once it runs; exit rather than quit, which would ask the window.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }

    int RunMessageLoop() override { return QApplication::exec(); }
};

} // namespace

TToolkit& QtToolkit()
{
    static TQtToolkit toolkit;
    return toolkit;
}
