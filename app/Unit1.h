// SPDX-License-Identifier: MIT
#pragma once
// The main window: start-up checks, the controls, the run on its worker thread, Break and OK,
// closing, and the two save buttons.

#include "comparefiles.h"
#include "difftable.h"
#include "messages.h"
#include "report.h"
#include "windowhost.h"

#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class TAnchors;
class TColumnView;
class TFrameWatch;
class TForm1;

// The worker thread: runs the comparison once.
class TPorownujWWatku : public QThread {
    Q_OBJECT
public:
    explicit TPorownujWWatku(TForm1& form) : Form(form) {}

protected:
    void run() override;

private:
    TForm1& Form;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    enum class TState { Starting, Comparing, Stopping, Finished };

    // Starts the worker; false when it could not be started.
    using TThreadStarter = std::function<bool(QThread&)>;
    // The path to save a report to, asked with the dialog; empty when cancelled.
    using TFileNameProvider = std::function<QString(QFileDialog&)>;

    // args are the file names exactly as the command line gave them (raw bytes).
    TForm1(std::vector<std::string> args, TMessagePresenter& presenter,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The designed controls, named as their objectName.
    QPushButton* Button1;
    QTimer* Timer1;
    QWidget* Panel1;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    // Made by SaveDialog when first needed: its file-system model starts a thread that lists
    // the folder, and under a tight memory limit that thread ends the program where it fails.
    QFileDialog* Save1 = nullptr;
    QPushButton* Button2;
    QTimer* Timer2;
    QLabel* Label2;

    // DiffCount and StopRequested, shared with the worker.
    TRunState Run;
    // The difference table, built by FormShow; the view shows it.
    std::unique_ptr<TCFiles> Files;
    std::unique_ptr<TColumnView> View;

    [[nodiscard]] TState State() const;
    // The save dialog, made on first use.
    QFileDialog* SaveDialog();
    [[nodiscard]] QThread* Worker() const { return WorkerThread.get(); }
    [[nodiscard]] TWindowHost& WindowHost() { return Host; }

    // Seams for tests: how the worker starts, where save names come from, and a host that
    // stands between the run and the window.
    void SetThreadStarter(TThreadStarter starter) { StartThread = std::move(starter); }
    void SetFileNameProvider(TFileNameProvider provider) { AskFileName = std::move(provider); }
    void SetRunHost(THost* host) { RunHost = host; }

    // Handlers, named after the control and the event.
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormResize(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void Timer1Timer(QObject* Sender);
    void Timer2Timer(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);

    // The run's changes, carried out on the UI thread (see TWindowHost).
    void ApplyCaption(std::int32_t column, const std::string& text);
    // Takes the batches in order, emptying each once it is stored.
    void ApplyRows(std::vector<TRowBatch>& batches);
    void ApplyCounter(std::int32_t diffCount);
    void ApplyProgressMax(std::int64_t max);
    void ApplyProgressPosition(std::int64_t position);
    void ApplyCursor(TCursor cursor);
    void ShowRunMessage(const TMessage& message);
    void ApplyRepaint();
    void ApplyFinish();

    // What the worker runs.
    void RunComparison();

signals:
    // The run has made its finish: OK is enabled.
    void Finished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // Makes the table and a list per column; false, with nothing of them left, when there is
    // no room for them or memory ran out on the way.
    bool MakeColumns();
    // Names and descriptions for assistive technology.
    void NameForListeners();
    // Follows a new frame from the window manager.
    void FrameChanged();
    // Bounds the client area so that the outer window keeps its least size of 400 x 350.
    void ApplyLeastSize();
    // Brings a window that was held at the least size of the old frame to the new one.
    void LeaveStaleLeast();
    void SaveReportAs(TLayout layout);
    // The "Not enough memory" box, with reason beneath its text.
    void TellNoMemory(const QString& reason);
    // Handles Esc and Enter for the whole window; true when the key was used.
    bool HandleKey(int key);
    // Stops the run and waits for the worker, without showing anything more.
    void StopWorker();

    std::vector<std::string> Args;
    TMessagePresenter& Presenter;
    TWindowHost Host{*this};
    THost* RunHost = nullptr;
    TAnchors* Anchors = nullptr;
    std::unique_ptr<TPorownujWWatku> WorkerThread;
    TThreadStarter StartThread;
    TFileNameProvider AskFileName;
    QString LastSaveName;
    bool ShownOnce = false;
    bool WorkerStarted = false;
    // Set by Timer2: the frame lets the user size the window.
    bool Sizeable = false;
    TFrameWatch* Frame = nullptr;
    // The client area's least size as last applied; empty until the frame is sizeable.
    QSize Least;
    // The one before, until the window has left it (or has been resized anew); else empty.
    QSize StaleLeast;
    // Set while the window goes away: the run's remaining changes are dropped.
    bool Closing = false;
    // The "Not enough memory" box has been shown; it is shown once.
    bool NoMemoryTold = false;
    // Scales block counts that do not fit the progress bar's int range.
    std::int64_t ProgressScale = 1;
};

// Sets the screen cursor: the busy or wait cursor replaces whatever is shown, the default
// removes every override.
void SetScreenCursor(TCursor cursor);
