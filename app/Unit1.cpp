// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "report.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Labels 1 and 2 stand one row of the window's font high.
constexpr int LabelHeight = 13;

// The window can never be made smaller than this, frame included.
constexpr int LeastOuterWidth = 400;
constexpr int LeastOuterHeight = 350;

// A label sized to its text, one row high, where it stands.
void FitLabel(TLabelControl& label)
{
    const TBounds at = label.Bounds();
    label.SetBounds({at.Left, at.Top, label.TextWidth(), LabelHeight});
}

std::string CounterName(std::int32_t diffCount)
{
    return "Number of differences: " + std::to_string(diffCount);
}

} // namespace

TPorownujWWatku::TPorownujWWatku(TForm1& form)
    : Form(form), Worker(form.Toolkit().MakeWorkerThread())
{
}

bool TPorownujWWatku::Start()
{
    return Worker->Start([this] { Execute(); });
}

void TPorownujWWatku::Execute()
{
    Form.RunComparison();
}

TForm1::TForm1(TToolkit& toolkit, std::vector<std::string> args, TMessagePresenter* presenter)
    : Kit(toolkit), Args(std::move(args)), Presenter(presenter)
{
    StartThread = [](TPorownujWWatku& thread) { return thread.Start(); };
    CreateControls();
    FormCreate();
    TWindowEvents events;
    events.OnShow = [this] {
        // Once per program start, should the window ever be shown again.
        if (!ShownOnce) {
            ShownOnce = true;
            FormShow();
        }
    };
    events.OnResize = [this] { FormResize(); };
    events.OnCloseQuery = [this] {
        // While the window goes away, nothing holds it.
        bool canClose = true;
        if (!Closing)
            FormCloseQuery(canClose);
        // A save under way does not hold the program: it is given up.
        if (canClose)
            GiveUpSave();
        return canClose;
    };
    events.OnKey = [this](TKey key, bool modifiers) { return HandleKey(key, modifiers); };
    events.OnEnding = [this] { StopWorker(); };
    // The layer's moves come with the run's changes, in the same slices, so that a few hundred
    // columns moving for a new size leave input and painting their turn.
    events.OnMovesDue = [this](std::vector<std::function<void()>> moves) {
        Host.Queue([this, moves = std::move(moves)] {
            for (const std::function<void()>& move : moves)
                Host.Next(move);
        });
    };
    Window->SetEvents(std::move(events));
}

TForm1::~TForm1()
{
    StopWorker();
    // The controls go before the window: nothing it raises meanwhile may reach this form.
    Window->SetEvents({});
}

void TForm1::CreateControls()
{
    Window = Kit.MakeWindow("Form1", AppTitle, 192, 108, 570, 388);
    TWindowControl& w = *Window;

    Button1 = w.MakeButton("Button1", "OK", {495, 354, 65, 22}, true);
    Button1->SetEnabled(false);
    Timer1 = w.MakeTimer("Timer1", 1);
    Panel1 = w.MakePanel("Panel1", {13, 376, 418, 10});
    ProgressBar1 = w.MakeProgressBar("ProgressBar1", *Panel1, {10, 1, 399, 8});
    // The counter's caption comes first, so that a screen reader says it before the counter.
    Label2 = w.MakeLabel("Label2", "Number of differences :", 5, 354);
    FitLabel(*Label2);
    Label1 = w.MakeLabel("Label1", "0", 117, 354);
    // The counter stands right of its caption even where the font runs wider than designed.
    const TBounds caption = Label2->Bounds();
    Label1->SetBounds(
        {std::max(117, caption.Left + caption.Width + 2), 354, Label1->TextWidth(), LabelHeight});
    SpeedButton1 = w.MakeSpeedButton("SpeedButton1", "Save (&Hex)", {280, 353, 61, 22});
    SpeedButton2 = w.MakeSpeedButton("SpeedButton2", "Save (&Dec)", {350, 353, 61, 22});
    Button2 = w.MakeButton("Button2", "Break", {435, 354, 56, 22}, false);
    Timer2 = w.MakeTimer("Timer2", 1);
    NameForListeners();
    // Break first, then OK; the lists follow in column order (FormShow).
    w.SetTabOrder({Button2.get(), Button1.get()});

    Label2->SetAnchors(akLeft | akBottom);
    Label1->SetAnchors(akLeft | akBottom);
    SpeedButton1->SetAnchors(akRight | akBottom);
    SpeedButton2->SetAnchors(akRight | akBottom);
    Panel1->SetAnchors(akLeft | akRight | akBottom);
    Button2->SetAnchors(akRight | akBottom);
    Button1->SetAnchors(akRight | akBottom);
    ProgressBar1->SetAnchors(akLeft | akRight | akBottom);

    Timer1->SetOnTimer([this] { Timer1Timer(); });
    Timer2->SetOnTimer([this] { Timer2Timer(); });
    Button1->SetOnClick([this] { Button1Click(); });
    Button2->SetOnClick([this] {
        // Break stops whatever is under way: a save as well as the run.
        GiveUpSave();
        Button2Click();
    });
    SpeedButton1->SetOnClick([this] { SpeedButton1Click(); });
    SpeedButton2->SetOnClick([this] { SpeedButton2Click(); });
    Button2->SetFocus();
}

void TForm1::NameForListeners()
{
    // What a screen reader says: the counter with its caption, the caption read first, and
    // the save buttons by their captions and then what they do: voice control finds a button
    // by the words it shows, so its name begins with them.
    ProgressBar1->SetAccessibleName("Comparison progress");
    Label1->SetAccessibleName(CounterName(0));
    SpeedButton1->SetAccessibleName("Save (Hex): the differences in hexadecimal");
    SpeedButton1->SetAccessibleDescription(
        "Writes the differences found so far to a text file in hexadecimal");
    SpeedButton2->SetAccessibleName("Save (Dec): the differences in decimal");
    SpeedButton2->SetAccessibleDescription(
        "Writes the differences found so far to a text file in decimal");
    Button2->SetAccessibleDescription("Stops the comparison, or gives up a save under way");
    Button1->SetAccessibleDescription("Closes the window");
    // The keys HandleKey gives each button while it is enabled: Esc is Break's until the run
    // has finished; from then on Enter and Esc are OK's.
    Button2->SetShortcutKeys({TKey::Escape});
    Button1->SetShortcutKeys({TKey::Enter, TKey::Escape});
}

TSaveDialogControl& TForm1::SaveDialog()
{
    if (!Save1)
        Save1 =
            Window->MakeSaveDialog("Save1", "Save Differences File", "Text file|*.txt", "txt", ".");
    return *Save1;
}

TForm1::TState TForm1::State() const
{
    if (Button1->Enabled())
        return TState::Finished;
    if (Run.StopRequested.load())
        return TState::Stopping;
    return WorkerStarted ? TState::Comparing : TState::Starting;
}

void TForm1::FormCreate()
{
    Run.StopRequested.store(false);
}

void TForm1::FormShow()
{
    if (Args.size() < 2) {
        const char* text = Args.empty() ? "Jako parametr programu podaj nazwy plików do porównania!"
                                        : "Żeby porównywać potrzebne są co najmniej DWA pliki!";
        Tell({"Ostrzeżenie", text, {}, TIcon::Warning});
        Kit.TerminateApplication();
        return;
    }
    if (!MakeColumns()) {
        // Not even the lists fit in memory: nothing is compared, and the window can be left.
        Timer2->SetEnabled(true);
        TellNoMemory(std::strerror(ENOMEM));
        ApplyFinish();
        return;
    }
    Timer1->SetEnabled(true);
    Timer2->SetEnabled(true);
}

bool TForm1::MakeColumns()
{
    const auto n = static_cast<std::int32_t>(Args.size());
    if (!TColumnView::HasRoomFor(n + 1))
        return false;
    try {
        Files = std::make_unique<TCFiles>(n);
        View = std::make_unique<TColumnView>(*Window, *Files);
        View->SetCaption(0, "OFFSET");
        for (std::int32_t i = 1; i <= n; ++i) {
            View->SetCaption(i, Args[static_cast<std::size_t>(i - 1)]);
            View->SetFileName(i, Args[static_cast<std::size_t>(i - 1)]);
        }
        std::vector<TControl*> order{Button1.get()};
        for (std::int32_t i = 0; i <= n; ++i) {
            View->Label(i).SetVisible(true);
            View->List(i).SetVisible(true);
            order.push_back(&View->List(i));
        }
        Window->SetTabOrder(order);
        return true;
    } catch (const std::bad_alloc&) {
        // What was made of the columns goes, so that no list is left without its table.
        View.reset();
        Files.reset();
        return false;
    }
}

void TForm1::FormResize()
{
    if (View)
        View->Arrange();
}

void TForm1::FormCloseQuery(bool& CanClose)
{
    CanClose = Button1->Enabled();
}

void TForm1::Timer1Timer()
{
    Timer1->SetEnabled(false);
    WorkerThread = std::make_unique<TPorownujWWatku>(*this);
    WorkerStarted = true;
    if (!StartThread(*WorkerThread)) {
        // The system has no memory left for the thread's stack (or has too many threads).
        TellNoMemory("No thread could be created for the comparison.");
        // Nothing runs, so the window goes straight to its finish and can be left.
        ApplyFinish();
    }
}

void TForm1::Timer2Timer()
{
    Timer2->SetEnabled(false);
    Window->SetSizeable(LeastOuterWidth, LeastOuterHeight);
    // The frame switch counts as a resize even where the client size stays the same.
    FormResize();
}

void TForm1::Button1Click()
{
    if (Run.StopRequested.load())
        Window->Close();
}

void TForm1::Button2Click()
{
    Run.StopRequested.store(true);
    Button2->SetEnabled(false);
    for (const std::function<void()>& listener : BreakListeners)
        listener();
}

void TForm1::SpeedButton1Click()
{
    SaveReportAs(TLayout::Hex);
}

void TForm1::SpeedButton2Click()
{
    SaveReportAs(TLayout::Dec);
}

void TForm1::SaveReportAs(TLayout layout)
{
    // One save at a time: a click during a save is not taken.
    if (!Files || Saving())
        return;
    // One dialog for both buttons: it offers the name chosen last.
    const std::string path = SaveDialog().Execute(LastSaveName);
    if (path.empty())
        return;
    LastSaveName = path;
    // One of the files being compared is never written over.
    const TReportResult refused = RefuseComparedFile(path, Args);
    if (!refused.Ok) {
        Tell({"Error", refused.Error, {}, TIcon::Error});
        return;
    }
    Kit.SetScreenCursor(layout == TLayout::Hex ? TCursor::HourGlass : TCursor::AppStart);
    // A run that ended in trouble is told on the count line, as quorvel-report tells it.
    const std::string unfinished = Run.Failed.load() ? FailedRunText : "";
    const std::int32_t count = Run.DiffCount.load();
    TReportResult result;
    bool givenUp = false;
    try {
        // The save reads the table on its own thread while the run may still add to it on
        // this one: it then reads a copy as the table stands now. A finished table stays.
        std::unique_ptr<TCFiles> copy;
        if (State() != TState::Finished)
            copy = std::make_unique<TCFiles>(*Files);
        const TCFiles& table = copy ? *copy : *Files;
        givenUp = SaveAside(
            path,
            [&](const TReportSink& sink) {
                return WriteReport(table, count, layout, sink, unfinished);
            },
            result);
    } catch (const std::bad_alloc&) {
        // No room for the copy: nothing is written, and the user is told.
        const std::string reason = "Not enough memory";
        result = {false, "Cannot write " + path + ": " + reason, path, reason};
    }
    Kit.SetScreenCursor(TCursor::Default);
    if (HeldCursor) {
        Kit.SetScreenCursor(*HeldCursor);
        HeldCursor.reset();
    }
    // A save the user gave up, or that closing the window gave up, is not told.
    if (!result.Ok && !givenUp && !Closing)
        Tell({"Error", result.Error, {}, TIcon::Error});
}

bool TForm1::SaveAside(const std::string& path, const TReportProducer& produce,
                       TReportResult& result)
{
    // A FIFO that no program reads is refused, not waited for; one whose reader stalls, or a
    // slow disk, holds only the save's thread, and Break or closing gives it up.
    SaveStop = std::make_unique<TSaveStop>();
    // What escapes the save is carried to this thread, to escape the handler as before.
    std::exception_ptr escaped;
    const auto save = [&] {
        try {
            result = SaveReport(path, produce, false, SaveStop.get());
        } catch (...) {
            escaped = std::current_exception();
        }
    };
    // Break stays usable through the save, in every state, to give it up.
    Button2->SetEnabled(true);
    std::unique_ptr<TWorkerThread> thread = Kit.MakeWorkerThread();
    if (thread->Start(save)) {
        // The application is ending: the save is given up, and its thread joined at once.
        if (!thread->WaitResponsive()) {
            SaveStop->Stop();
            thread->Wait();
        }
    } else {
        // No thread to be had: the save runs here, as it always could.
        save();
    }
    thread.reset();
    const bool givenUp = SaveStop->Stopped();
    SaveStop.reset();
    Button2->SetEnabled(!Run.StopRequested.load());
    if (escaped)
        std::rethrow_exception(escaped);
    return givenUp;
}

void TForm1::GiveUpSave()
{
    if (SaveStop)
        SaveStop->Stop();
}

void TForm1::Tell(const TMessageBox& box)
{
    if (Presenter != nullptr)
        Presenter->Show(box);
    else
        Window->ShowMessage(box);
}

void TForm1::ApplyCaption(std::int32_t column, const std::string& text)
{
    if (!Closing && View)
        View->SetCaption(column, text);
}

void TForm1::ApplyRows(std::vector<TRowBatch>& batches)
{
    if (Closing || !View || View->StoreRows(batches))
        return;
    // Out of memory: the run stops, the rows shown stay, and the user is told once.
    if (NoMemoryTold)
        return;
    NoMemoryTold = true;
    // The lists show what the table holds before the box tells why there is no more.
    for (std::int32_t column = 0; column < ColumnCount(); ++column)
        View->ShowRows(column);
    Button2Click();
    // The counter from here on tells the rows the lists hold, not those the run found.
    ApplyCounter(Run.DiffCount.load());
    TellNoMemory(std::strerror(ENOMEM));
}

void TForm1::ApplyRowCount(std::int32_t column)
{
    if (!Closing && View)
        View->ShowRows(column);
}

std::int32_t TForm1::ColumnCount() const
{
    return View ? View->Count() + 1 : 0;
}

void TForm1::TellNoMemory(const std::string& reason)
{
    Kit.SetScreenCursor(TCursor::Default);
    Tell({"Error", NoMemoryText, reason, TIcon::Error});
}

void TForm1::ApplyCounter(std::int32_t diffCount)
{
    if (Closing)
        return;
    // Rows the lists could not take for memory are not counted: the counter matches them.
    if (View && View->RanOutOfMemory())
        diffCount =
            static_cast<std::int32_t>(std::min<std::int64_t>(diffCount, Files->CompleteRows()));
    Label1->SetText(std::to_string(diffCount));
    Label1->SetAccessibleName(CounterName(diffCount));
    FitLabel(*Label1);
}

void TForm1::ApplyProgressMax(std::int64_t max)
{
    if (Closing)
        return;
    ProgressScale = max > INT_MAX ? max / INT_MAX + 1 : 1;
    ProgressBar1->SetMax(static_cast<int>(max / ProgressScale));
}

void TForm1::ApplyProgressPosition(std::int64_t position)
{
    if (Closing)
        return;
    const std::int64_t scaled =
        std::min<std::int64_t>(position / ProgressScale, ProgressBar1->Max());
    ProgressBar1->SetPosition(static_cast<int>(scaled));
}

void TForm1::ApplyCursor(TCursor cursor)
{
    if (Closing)
        return;
    // The save's busy cursor stays until the save is over; the run's comes after it, as it
    // would had the save held this thread.
    if (Saving())
        HeldCursor = cursor;
    else
        Kit.SetScreenCursor(cursor);
}

void TForm1::ShowRunMessage(const TMessage& message)
{
    if (Closing)
        return;
    // The run's one warning is the limit of differences; after Break it is not shown, as no
    // message follows a Break.
    if (message.Icon == TIcon::Warning && Run.StopRequested.load())
        return;
    Tell({message.Caption, message.Text, message.Reason, message.Icon});
}

void TForm1::ApplyRepaint()
{
    if (!Closing)
        Window->Repaint();
}

void TForm1::ApplyFinish()
{
    if (Closing)
        return;
    Panel1->SetVisible(false);
    Button1->SetEnabled(true);
    Button2Click();
    // A save under way can still be given up by Break.
    if (Saving())
        Button2->SetEnabled(true);
    for (const std::function<void()>& listener : FinishListeners)
        listener();
}

void TForm1::RunComparison()
{
    CompareFiles(*Files, Run, RunHost != nullptr ? *RunHost : Host);
}

bool TForm1::HandleKey(TKey key, bool modifiers)
{
    // Enter with Shift, Ctrl or Alt presses nothing: not even the focused OK, which as the
    // default button would take Enter with any modifier. Esc with them is left alone.
    if (modifiers)
        return key == TKey::Enter;
    if (key == TKey::Escape) {
        if (Button1->Enabled())
            Button1->Click();
        else if (Button2->Enabled())
            Button2->Click();
        return true;
    }
    const auto pressable = [](const TButtonControl& button) {
        return button.Focused() && button.Enabled() && button.Visible();
    };
    if (pressable(*Button2))
        Button2->Click();
    else if (pressable(*Button1) || Button1->Enabled())
        Button1->Click();
    return true;
}

void TForm1::StopWorker()
{
    Closing = true;
    GiveUpSave();
    Run.StopRequested.store(true);
    if (WorkerThread)
        WorkerThread->Wait();
}
