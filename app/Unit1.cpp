// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "anchors.h"
#include "application.h"
#include "columnview.h"
#include "framewatch.h"
#include "report.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSessionManager>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

QString Decoded(const std::string& text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

// A label sized to its text, one row of the window's font high.
void FitLabel(QLabel* label)
{
    label->resize(label->sizeHint().width(), 13);
}

QToolButton* MakeSaveButton(QWidget* parent, const char* name, const QString& text, int left)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = parent->font();
    font.setPixelSize(12);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::blue);
    palette.setColor(QPalette::WindowText, Qt::blue);
    button->setPalette(palette);
    button->setGeometry(left, 353, 61, 22);
    return button;
}

// The main window as assistive technology sees it: a frame, as readers expect of a top-level
// window, rather than the plain client area a bare widget reports.
QAccessibleInterface* FormFactory(const QString&, QObject* object)
{
    auto* form = qobject_cast<TForm1*>(object);
    return form != nullptr ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

} // namespace

void TPorownujWWatku::run()
{
    Form.RunComparison();
}

void SetScreenCursor(TCursor cursor)
{
    if (cursor == TCursor::Default) {
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    const Qt::CursorShape shape = cursor == TCursor::HourGlass ? Qt::WaitCursor : Qt::BusyCursor;
    if (QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
}

TForm1::TForm1(std::vector<std::string> args, TMessagePresenter& presenter, QWidget* parent)
    : QWidget(parent), Args(std::move(args)), Presenter(presenter)
{
    StartThread = [](QThread& thread) {
        thread.start(QThread::HighPriority);
        // A thread that could not be created is neither running nor finished.
        return thread.isRunning() || thread.isFinished();
    };
    AskFileName = [](QFileDialog& dialog) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    CreateControls();
    FormCreate(this);
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // Logging off or shutting down waits like every other way of closing.
        if (!Button1->isEnabled() && manager.allowsInteraction()) {
            manager.cancel();
            manager.release();
        }
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { StopWorker(); });
}

TForm1::~TForm1()
{
    StopWorker();
}

void TForm1::CreateControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(AppTitle));
    // A fixed dialog frame until Timer2 makes the window sizeable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The layout was made for a narrow sans at 11 pixels; Helvetica's metrics come closest.
    QFont windowFont = font();
    windowFont.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                            QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                            QStringLiteral("DejaVu Sans")});
    windowFont.setPixelSize(11);
    setFont(windowFont);
    move(192, 108);
    setFixedSize(570, 388);
    // The designed place is that of the outer frame, not of the client area.
    create();
    windowHandle()->setFramePosition(QPoint(192, 108));

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(495, 354, 65, 22);
    Button1->setDefault(true);
    Button1->setAutoDefault(false);
    Button1->setEnabled(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1);
    Timer1->setSingleShot(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(13, 376, 418, 10);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(10, 1, 399, 8);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Label1 = new QLabel(QStringLiteral("0"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(117, 354);
    FitLabel(Label1);

    SpeedButton1 = MakeSaveButton(this, "SpeedButton1", QStringLiteral("Save (&Hex)"), 280);
    SpeedButton2 = MakeSaveButton(this, "SpeedButton2", QStringLiteral("Save (&Dec)"), 350);

    Button2 = new QPushButton(QStringLiteral("Break"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(435, 354, 56, 22);
    Button2->setAutoDefault(false);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1);
    Timer2->setSingleShot(true);

    Label2 = new QLabel(QStringLiteral("Number of differences :"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(5, 354);
    FitLabel(Label2);
    // The counter stands right of its caption even where the font runs wider than designed.
    Label1->move(std::max(117, Label2->x() + Label2->width() + 2), 354);

    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2)})
        w->setFocusPolicy(Qt::NoFocus);
    Panel1->setFocusPolicy(Qt::NoFocus);
    NameForListeners();
    // Break first, then OK; the lists follow in column order (FormShow).
    setTabOrder(Button2, Button1);

    Frame = new TFrameWatch(*this);
    connect(Frame, &TFrameWatch::Changed, this, [this] { FrameChanged(); });

    Anchors = new TAnchors(*this);
    Anchors->Add(Label2, akLeft | akBottom);
    Anchors->Add(Label1, akLeft | akBottom);
    Anchors->Add(SpeedButton1, akRight | akBottom);
    Anchors->Add(SpeedButton2, akRight | akBottom);
    Anchors->Add(Panel1, akLeft | akRight | akBottom);
    Anchors->Add(Button2, akRight | akBottom);
    Anchors->Add(Button1, akRight | akBottom);
    auto* panelAnchors = new TAnchors(*Panel1);
    panelAnchors->Add(ProgressBar1, akLeft | akRight | akBottom);

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(Timer2); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(SpeedButton1); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(SpeedButton2); });
    Button2->setFocus();
}

void TForm1::NameForListeners()
{
    // What a screen reader says: the counter with its caption, the caption read first, and
    // the save buttons by what they do rather than by their short captions.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(FormFactory);
        return true;
    }();
    (void)factoryInstalled;
    ProgressBar1->setAccessibleName(QStringLiteral("Comparison progress"));
    Label2->stackUnder(Label1);
    Label1->setAccessibleName(QStringLiteral("Number of differences: %1").arg(Label1->text()));
    SpeedButton1->setAccessibleName(QStringLiteral("Save the differences, hexadecimal"));
    SpeedButton1->setAccessibleDescription(
        QStringLiteral("Writes the differences found so far to a text file in hexadecimal"));
    SpeedButton2->setAccessibleName(QStringLiteral("Save the differences, decimal"));
    SpeedButton2->setAccessibleDescription(
        QStringLiteral("Writes the differences found so far to a text file in decimal"));
    Button2->setAccessibleDescription(QStringLiteral("Stops the comparison"));
    Button1->setAccessibleDescription(QStringLiteral("Closes the window"));
}

QFileDialog* TForm1::SaveDialog()
{
    if (Save1 != nullptr)
        return Save1;
    Save1 = new QFileDialog(this, QStringLiteral("Save Differences File"), QDir::currentPath(),
                            QStringLiteral("Text file (*.txt)"));
    Save1->setObjectName(QStringLiteral("Save1"));
    Save1->setAcceptMode(QFileDialog::AcceptSave);
    Save1->setFileMode(QFileDialog::AnyFile);
    Save1->setDefaultSuffix(QStringLiteral("txt"));
    Save1->setOption(QFileDialog::DontUseNativeDialog);
    Save1->setOption(QFileDialog::DontConfirmOverwrite);
    return Save1;
}

TForm1::TState TForm1::State() const
{
    if (Button1->isEnabled())
        return TState::Finished;
    if (Run.StopRequested.load())
        return TState::Stopping;
    return WorkerStarted ? TState::Comparing : TState::Starting;
}

void TForm1::FormCreate(QObject*)
{
    Run.StopRequested.store(false);
}

void TForm1::FormShow(QObject*)
{
    const QString warning = QString::fromUtf8("Ostrzeżenie");
    if (Args.size() < 2) {
        const QString text =
            Args.empty()
                ? QString::fromUtf8("Jako parametr programu podaj nazwy plików do porównania!")
                : QString::fromUtf8("Żeby porównywać potrzebne są co najmniej DWA pliki!");
        Presenter.Show(this, {warning, text, {}, TIcon::Warning});
        // Ends the loop once it runs; exit rather than quit, which would ask the window.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return;
    }
    if (!MakeColumns()) {
        // Not even the lists fit in memory: nothing is compared, and the window can be left.
        Timer2->start();
        TellNoMemory(QString::fromLocal8Bit(std::strerror(ENOMEM)));
        ApplyFinish();
        return;
    }
    Timer1->start();
    Timer2->start();
}

bool TForm1::MakeColumns()
{
    const auto n = static_cast<std::int32_t>(Args.size());
    if (!TColumnView::HasRoomFor(n + 1))
        return false;
    try {
        Files = std::make_unique<TCFiles>(n);
        View = std::make_unique<TColumnView>(*this, *Files, Anchors);
        View->SetCaption(0, "OFFSET");
        for (std::int32_t i = 1; i <= n; ++i) {
            View->SetCaption(i, Args[static_cast<std::size_t>(i - 1)]);
            View->SetFileName(i, Args[static_cast<std::size_t>(i - 1)]);
        }
        QWidget* previous = Button1;
        for (std::int32_t i = 0; i <= n; ++i) {
            View->Label(i)->show();
            View->List(i)->show();
            setTabOrder(previous, View->List(i));
            previous = View->List(i);
        }
        return true;
    } catch (const std::bad_alloc&) {
        // What was made of the columns goes, so that no list is left without its table.
        View.reset();
        Files.reset();
        const QRegularExpression column(QStringLiteral("^(Labels|Lists)[0-9]+$"));
        qDeleteAll(findChildren<QWidget*>(column, Qt::FindDirectChildrenOnly));
        return false;
    }
}

void TForm1::FormResize(QObject*)
{
    if (View)
        View->Arrange();
}

void TForm1::FormCloseQuery(QObject*, bool& CanClose)
{
    CanClose = Button1->isEnabled();
}

void TForm1::Timer1Timer(QObject*)
{
    Timer1->stop();
    WorkerThread = std::make_unique<TPorownujWWatku>(*this);
    WorkerStarted = true;
    if (!StartThread(*WorkerThread)) {
        // The system has no memory left for the thread's stack (or has too many threads).
        TellNoMemory(QStringLiteral("No thread could be created for the comparison."));
        // Nothing runs, so the window goes straight to its finish and can be left.
        ApplyFinish();
    }
}

void TForm1::Timer2Timer(QObject*)
{
    Timer2->stop();
    // Only what the frame allows changes, on the same native window: setWindowFlags would
    // unmap and re-create it, and under some window managers it never came back.
    const Qt::WindowFlags sizeable = Qt::Window | Qt::WindowTitleHint |
                                     Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                     Qt::WindowCloseButtonHint;
    Sizeable = true;
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ApplyLeastSize();
    overrideWindowFlags(sizeable);
    if (QWindow* native = windowHandle())
        native->setFlags(sizeable);
    // The frame switch counts as a resize even where the client size stays the same.
    FormResize(this);
}

void TForm1::FrameChanged()
{
    // The client area's least size follows the borders, so that the outer one stays.
    if (Sizeable)
        ApplyLeastSize();
}

void TForm1::ApplyLeastSize()
{
    // The least size is of the outer window, but the window manager bounds the client area:
    // take the frame off as far as it is known now; each new frame, move or resize redoes it.
    // The frame comes in device pixels, the least size in pixels of the layout (so many more
    // device pixels under a scale factor); the client area is rounded up to whole pixels of
    // the layout, so that the outer window never falls below its least size.
    const QMargins frame = Frame->Frame();
    const qreal ratio = windowHandle() != nullptr ? windowHandle()->devicePixelRatio() : 1.0;
    const auto inside = [ratio](int outer, int borders) {
        return std::max(0, static_cast<int>(std::ceil((outer * ratio - borders) / ratio - 1e-6)));
    };
    const QSize least(inside(400, frame.left() + frame.right()),
                      inside(350, frame.top() + frame.bottom()));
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

void TForm1::LeaveStaleLeast()
{
    // Openbox gives a sizing frame its grip only at the window's first resize, and bounds
    // that resize by the old least size: a jump below it ends a few pixels too tall. Where
    // the window stands at the old least size, the new one keeps the outer size.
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

void TForm1::Button1Click(QObject*)
{
    if (Run.StopRequested.load())
        close();
}

void TForm1::Button2Click(QObject*)
{
    Run.StopRequested.store(true);
    Button2->setEnabled(false);
}

void TForm1::SpeedButton1Click(QObject*)
{
    SaveReportAs(TLayout::Hex);
}

void TForm1::SpeedButton2Click(QObject*)
{
    SaveReportAs(TLayout::Dec);
}

void TForm1::SaveReportAs(TLayout layout)
{
    if (!Files)
        return;
    // One dialog for both buttons: it offers the name chosen last.
    QFileDialog* dialog = SaveDialog();
    if (!LastSaveName.isEmpty())
        dialog->selectFile(LastSaveName);
    const QString name = AskFileName(*dialog);
    if (name.isEmpty())
        return;
    LastSaveName = name;
    const std::string path = QFile::encodeName(name).toStdString();
    // One of the files being compared is never written over.
    const TReportResult refused = RefuseComparedFile(path, Args);
    if (!refused.Ok) {
        Presenter.Show(this, {QStringLiteral("Error"), Decoded(refused.Error), {}, TIcon::Error});
        return;
    }
    SetScreenCursor(layout == TLayout::Hex ? TCursor::HourGlass : TCursor::AppStart);
    // The save runs on the UI thread: a FIFO that no program reads is refused, not waited for.
    const TReportResult result = SaveReport(path, *Files, Run.DiffCount.load(), layout, false);
    SetScreenCursor(TCursor::Default);
    if (!result.Ok)
        Presenter.Show(this, {QStringLiteral("Error"), Decoded(result.Error), {}, TIcon::Error});
}

void TForm1::ApplyCaption(std::int32_t column, const std::string& text)
{
    if (!Closing && View)
        View->SetCaption(column, text);
}

void TForm1::ApplyRows(std::vector<TRowBatch>& batches)
{
    if (Closing || !View || View->AppendRows(batches))
        return;
    // Out of memory: the run stops, the rows shown stay, and the user is told once.
    if (NoMemoryTold)
        return;
    NoMemoryTold = true;
    Button2Click(this);
    // The counter from here on tells the rows the lists hold, not those the run found.
    ApplyCounter(Run.DiffCount.load());
    TellNoMemory(QString::fromLocal8Bit(std::strerror(ENOMEM)));
}

void TForm1::TellNoMemory(const QString& reason)
{
    SetScreenCursor(TCursor::Default);
    Presenter.Show(this, {QStringLiteral("Error"), QString::fromUtf8(NoMemoryText), reason,
                          TIcon::Error});
}

void TForm1::ApplyCounter(std::int32_t diffCount)
{
    if (Closing)
        return;
    // Rows the lists could not take for memory are not counted: the counter matches them.
    if (View && View->RanOutOfMemory())
        diffCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(diffCount, Files->CompleteRows()));
    Label1->setText(QString::number(diffCount));
    Label1->setAccessibleName(QStringLiteral("Number of differences: %1").arg(diffCount));
    FitLabel(Label1);
}

void TForm1::ApplyProgressMax(std::int64_t max)
{
    if (Closing)
        return;
    ProgressScale = max > INT_MAX ? max / INT_MAX + 1 : 1;
    ProgressBar1->setMaximum(static_cast<int>(max / ProgressScale));
}

void TForm1::ApplyProgressPosition(std::int64_t position)
{
    if (Closing)
        return;
    const std::int64_t scaled = std::min<std::int64_t>(position / ProgressScale,
                                                       ProgressBar1->maximum());
    ProgressBar1->setValue(static_cast<int>(scaled));
}

void TForm1::ApplyCursor(TCursor cursor)
{
    if (!Closing)
        SetScreenCursor(cursor);
}

void TForm1::ShowRunMessage(const TMessage& message)
{
    if (Closing)
        return;
    // The run's one warning is the limit of differences; after Break it is not shown, as no
    // message follows a Break.
    if (message.Icon == TIcon::Warning && Run.StopRequested.load())
        return;
    Presenter.Show(this, {Decoded(message.Caption), Decoded(message.Text),
                          Decoded(message.Reason), message.Icon});
}

void TForm1::ApplyRepaint()
{
    if (!Closing)
        repaint();
}

void TForm1::ApplyFinish()
{
    if (Closing)
        return;
    Panel1->hide();
    Button1->setEnabled(true);
    Button2Click(this);
    emit Finished();
}

void TForm1::RunComparison()
{
    CompareFiles(*Files, Run, RunHost != nullptr ? *RunHost : Host);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once per program start, should the window ever be shown again.
    if (!ShownOnce) {
        ShownOnce = true;
        FormShow(this);
    }
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Sizeable) {
        // The window manager answers a resize with the bounds it knew: if the frame changed
        // meanwhile, this is the size to bring off the old least size, or none.
        LeaveStaleLeast();
        StaleLeast = QSize();
        ApplyLeastSize();
    }
    FormResize(this);
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A frame that changes its borders moves the client area.
    if (Sizeable)
        ApplyLeastSize();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit && !Closing && !Button1->isEnabled())
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier |
                                               Qt::AltModifier | Qt::MetaModifier;
            if ((key->modifiers() & held) == 0 && HandleKey(key->key()))
                return true;
            // Enter with Shift, Ctrl or Alt presses nothing: not even the focused OK, which
            // as the default button would take Enter with any modifier.
            if ((key->modifiers() & held) != 0 &&
                (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::HandleKey(int key)
{
    if (key == Qt::Key_Escape) {
        if (Button1->isEnabled())
            Button1->click();
        else if (Button2->isEnabled())
            Button2->click();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused != nullptr && focused->isEnabled() && focused->isVisible())
            focused->click();
        else if (Button1->isEnabled())
            Button1->click();
        return true;
    }
    return false;
}

void TForm1::StopWorker()
{
    Closing = true;
    Run.StopRequested.store(true);
    if (!WorkerThread)
        return;
    // The worker may be waiting on a message box or have changes queued for us: let them
    // through (they do nothing now) until it has returned.
    while (!WorkerThread->wait(QDeadlineTimer(10)))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
