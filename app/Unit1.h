// SPDX-License-Identifier: MIT
#pragma once
// The main window: start-up checks, the controls, the run on its worker thread, Break and OK,
// closing, and the two save buttons. Written once over the control layer (controls.h), with
// no toolkit in it.

#include "columnview.h"
#include "comparefiles.h"
#include "controls.h"
#include "difftable.h"
#include "messages.h"
#include "report.h"
#include "savestop.h"
#include "windowhost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The program's title: the main window's caption and the caption of the exception box.
inline constexpr const char* AppTitle = "Quorvel v.1.1";

class TForm1;

// The worker thread: runs the comparison once.
class TPorownujWWatku {
public:
    explicit TPorownujWWatku(TForm1& form);

    // Starts Execute on the thread; false when no thread could be made.
    bool Start();
    // Waits for Execute to return, carrying out the UI thread's queued calls meanwhile.
    void Wait() { Worker->Wait(); }
    [[nodiscard]] const TWorkerThread& Thread() const { return *Worker; }

private:
    void Execute();

    TForm1& Form;
    std::unique_ptr<TWorkerThread> Worker;
};

class TForm1 {
public:
    enum class TState { Starting, Comparing, Stopping, Finished };

    // Starts the worker; false when it could not be started.
    using TThreadStarter = std::function<bool(TPorownujWWatku&)>;

    // The window is made on toolkit, which outlives the form. args are the file names exactly
    // as the command line gave them (raw bytes on Linux, UTF-8 on Windows). presenter, when
    // given, shows the boxes instead of the window.
    TForm1(TToolkit& toolkit, std::vector<std::string> args, TMessagePresenter* presenter);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The window first, so that it outlives its controls.
    std::unique_ptr<TWindowControl> Window;
    // The designed controls, named as the toolkit's objects.
    std::unique_ptr<TButtonControl> Button1;
    std::unique_ptr<TTimerControl> Timer1;
    std::unique_ptr<TControl> Panel1;
    std::unique_ptr<TProgressControl> ProgressBar1;
    std::unique_ptr<TLabelControl> Label1;
    std::unique_ptr<TButtonControl> SpeedButton1;
    std::unique_ptr<TButtonControl> SpeedButton2;
    // Made by SaveDialog when first needed: a dialog can cost memory and threads of its own.
    std::unique_ptr<TSaveDialogControl> Save1;
    std::unique_ptr<TButtonControl> Button2;
    std::unique_ptr<TTimerControl> Timer2;
    std::unique_ptr<TLabelControl> Label2;

    // DiffCount and StopRequested, shared with the worker.
    TRunState Run;
    // The difference table, built by FormShow; the view shows it.
    std::unique_ptr<TCFiles> Files;
    std::unique_ptr<TColumnView> View;

    [[nodiscard]] TState State() const;
    [[nodiscard]] TToolkit& Toolkit() const { return Kit; }
    // The save dialog, made on first use.
    TSaveDialogControl& SaveDialog();
    [[nodiscard]] const TPorownujWWatku* Worker() const { return WorkerThread.get(); }
    [[nodiscard]] TWindowHost& WindowHost() { return Host; }
    // A save is under way: it runs on a thread of its own, and Break or closing gives it up.
    [[nodiscard]] bool Saving() const { return SaveStop != nullptr; }

    // Seams for tests: how the worker starts, and a host that stands between the run and the
    // window.
    void SetThreadStarter(TThreadStarter starter) { StartThread = std::move(starter); }
    void SetRunHost(THost* host) { RunHost = host; }
    // Called once the run has made its finish (OK enabled); listeners are called in order.
    void OnFinished(std::function<void()> listener) { FinishListeners.push_back(listener); }
    // Called each time Break has been carried out (Button2 greyed), whoever pressed it.
    void OnBreak(std::function<void()> listener) { BreakListeners.push_back(listener); }

    // Handlers, named after the control and the event.
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormCloseQuery(bool& CanClose);
    void Timer1Timer();
    void Timer2Timer();
    void Button1Click();
    void Button2Click();
    void SpeedButton1Click();
    void SpeedButton2Click();

    // The run's changes, carried out on the UI thread (see TWindowHost).
    void ApplyCaption(std::int32_t column, const std::string& text);
    // Takes the batches into the table in order, emptying each once it is stored; the lists
    // show them with ApplyRowCount.
    void ApplyRows(std::vector<TRowBatch>& batches);
    // The list of column shows every row the table holds.
    void ApplyRowCount(std::int32_t column);
    // How many lists the window shows (the offset column and one a file); 0 before the run.
    [[nodiscard]] std::int32_t ColumnCount() const;
    void ApplyCounter(std::int32_t diffCount);
    void ApplyProgressMax(std::int64_t max);
    void ApplyProgressPosition(std::int64_t position);
    void ApplyCursor(TCursor cursor);
    void ShowRunMessage(const TMessage& message);
    void ApplyRepaint();
    void ApplyFinish();

    // What the worker runs.
    void RunComparison();

private:
    void CreateControls();
    // Names and descriptions for assistive technology.
    void NameForListeners();
    // Makes the table and a list per column; false, with nothing of them left, when there is
    // no room for them or memory ran out on the way.
    bool MakeColumns();
    void SaveReportAs(TLayout layout);
    // Writes the report on a thread of its own while the window goes on; result says how it
    // went, once the thread has returned. True when the save was given up.
    bool SaveAside(const std::string& path, const TReportProducer& produce, TReportResult& result);
    // Gives the save under way up, if there is one.
    void GiveUpSave();
    void Tell(const TMessageBox& box);
    // The "Not enough memory" box, with reason beneath its text.
    void TellNoMemory(const std::string& reason);
    // Handles Esc and Enter for the whole window; true when the key was used.
    bool HandleKey(TKey key, bool modifiers);
    // Stops the run and waits for the worker, without showing anything more.
    void StopWorker();

    TToolkit& Kit;
    std::vector<std::string> Args;
    TMessagePresenter* Presenter;
    TWindowHost Host{*this};
    THost* RunHost = nullptr;
    std::unique_ptr<TPorownujWWatku> WorkerThread;
    TThreadStarter StartThread;
    std::vector<std::function<void()>> FinishListeners;
    std::vector<std::function<void()>> BreakListeners;
    std::string LastSaveName;
    // How the save under way is given up; none while no save is under way.
    std::unique_ptr<TSaveStop> SaveStop;
    // The cursor the run asked for during a save, shown once the save is over.
    std::optional<TCursor> HeldCursor;
    bool ShownOnce = false;
    bool WorkerStarted = false;
    // Set while the window goes away: the run's remaining changes are dropped.
    bool Closing = false;
    // The "Not enough memory" box has been shown; it is shown once.
    bool NoMemoryTold = false;
    // Scales block counts that do not fit the progress bar's int range.
    std::int64_t ProgressScale = 1;
};
