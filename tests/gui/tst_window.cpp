// SPDX-License-Identifier: MIT
// The main window: its controls, the comparison runs through it, its states, keys and closing.

#include "guitest.h"
#include "../support/failingnew.h"

#include <QAccessible>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

// With FailSize set, the first allocation of that many bytes on the test's thread fails for
// memory, as when the columns of many files do not fit.
static std::atomic<std::size_t> FailSize{0};
static std::atomic<int> Failed{0};
static std::thread::id TestThread;

// The rule of this program's operator new (tests/support/failingnew.h).
static bool FailThisNew(std::size_t size)
{
    if (size != 0 && size == FailSize.load() && std::this_thread::get_id() == TestThread) {
        FailSize = 0;
        ++Failed;
        return true;
    }
    return false;
}
[[maybe_unused]] static const bool FailingNewSet = (FailingNew::Throwing = &FailThisNew, true);

namespace {

// Three files of five blocks; only the third differs, once per block at position 7.
QList<QByteArray> BlockFiles()
{
    QByteArray same(5 * 10240, '\0');
    QByteArray other = same;
    for (int b = 0; b < 5; ++b)
        other[b * 10240 + 7] = '\x01';
    return {same, same, other};
}

enum TBreak { NoBreak, BreakBeforeRun, BreakDuringRun };

} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void designedControls_data();
    void designedControls();
    void startsWithFixedFrameThenSizeable();
    void runs_data();
    void runs();
    void namesStayRawBytes();
    void keysAndClosing_data();
    void keysAndClosing();
    void readByScreenReader();
    void breakDuringADenseRun_data();
    void breakDuringADenseRun();
    void changesPileUpWhileTheWindowIsBusy();
    void aLongPileIsDeliveredInSlices();
    void aBoxWaitsForThePileBeforeItInSlices();
    void slowDrawingLeavesTheWindowTimeBetweenDeliveries();
    void aBoxDoesNotWaitOutTheRestAfterSlowDrawing();
    void workerRunsAboveNormal();
    void workerThatCannotStart();
    void columnsThatDoNotFitInMemory();
    void exceptionInHandlerIsShown();
    void designedFontWhateverTheDesktopFont();
    void dialogsKeepAProportionalFont_data();
    void dialogsKeepAProportionalFont();
};

void TestWindow::designedControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("designed");
    // Where it stands once the client area has grown to 700 x 500.
    QTest::addColumn<QRect>("grown");

    QTest::newRow("Label2") << "Label2"
                            << "Number of differences :" << QRect(5, 354, -1, 13)
                            << QRect(5, 466, -1, 13);
    QTest::newRow("SpeedButton1") << "SpeedButton1"
                                  << "Save (&Hex)" << QRect(280, 353, 61, 22)
                                  << QRect(410, 465, 61, 22);
    QTest::newRow("SpeedButton2") << "SpeedButton2"
                                  << "Save (&Dec)" << QRect(350, 353, 61, 22)
                                  << QRect(480, 465, 61, 22);
    QTest::newRow("Panel1") << "Panel1"
                            << "" << QRect(13, 376, 418, 10) << QRect(13, 488, 548, 10);
    QTest::newRow("ProgressBar1") << "ProgressBar1"
                                  << "" << QRect(10, 1, 399, 8) << QRect(10, 1, 529, 8);
    QTest::newRow("Button2") << "Button2"
                             << "Break" << QRect(435, 354, 56, 22) << QRect(565, 466, 56, 22);
    QTest::newRow("Button1") << "Button1"
                             << "OK" << QRect(495, 354, 65, 22) << QRect(625, 466, 65, 22);
}

void TestWindow::designedControls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, designed);
    QFETCH(QRect, grown);
    QTemporaryDir dir;
    const QList<QByteArray> contents = BlockFiles();
    // Held mid-run, so the progress panel is still on screen.
    TWindowFixture w({WriteFile(dir, "a", contents[0]), WriteFile(dir, "b", contents[2])}, 2);
    w.Ui().Form->show();
    QVERIFY(w.WaitHeld());
    QTRY_VERIFY(w.Ui().Form->maximumWidth() > 570);

    auto* widget = w.Ui().Form->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    if (!text.isEmpty())
        QCOMPARE(widget->property("text").toString(), text);
    const auto check = [&](const QRect& expected) {
        const QRect g = widget->geometry();
        QCOMPARE(g.topLeft(), expected.topLeft());
        QCOMPARE(g.height(), expected.height());
        if (expected.width() >= 0)
            QCOMPARE(g.width(), expected.width());
    };
    check(designed);
    w.Ui().Form->resize(700, 500);
    check(grown);
    w.Ui().Form->resize(570, 388);
    check(designed);
}

void TestWindow::startsWithFixedFrameThenSizeable()
{
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    TForm1& f = *w.Form;
    QCOMPARE(Ui(f).Form->windowTitle(), QStringLiteral("Quorvel v.1.1"));
    QCOMPARE(Ui(f).Form->size(), QSize(570, 388));
    QCOMPARE(Ui(f).Form->minimumSize(), Ui(f).Form->maximumSize());
    QVERIFY(!(Ui(f).Form->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(Ui(f).Form->windowFlags() & Qt::WindowMaximizeButtonHint));
    for (const char* name : {"Timer1", "Timer2"}) {
        auto* timer = Ui(f).Form->findChild<QTimer*>(QString::fromLatin1(name));
        QVERIFY(timer != nullptr);
        QCOMPARE(timer->interval(), 1);
        QVERIFY(timer->isSingleShot());
        QVERIFY(!timer->isActive());
    }
    QCOMPARE(Ui(f).Form->font().pixelSize(), 11);
    for (QToolButton* b : {Ui(f).SpeedButton1, Ui(f).SpeedButton2}) {
        QVERIFY(b->autoRaise());
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QCOMPARE(b->font().pixelSize(), 12);
        QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    }
    QVERIFY(Ui(f).Button1->isDefault());
    // The save dialog is made on first use: its folder-listing thread is not started (and
    // cannot fail) for a window that never saves.
    QVERIFY(Ui(f).Save1 == nullptr && Ui(f).Form->findChild<QFileDialog*>() == nullptr);
    TSaveDialogControl* made = &f.SaveDialog();
    QFileDialog* dialog = Ui(f).Save1;
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog, Ui(f).Form->findChild<QFileDialog*>());
    QCOMPARE(&f.SaveDialog(), made);
    QCOMPARE(Ui(f).Save1, dialog);
    QCOMPARE(Ui(f).Save1->windowTitle(), QStringLiteral("Save Differences File"));
    QCOMPARE(Ui(f).Save1->nameFilters(), QStringList{QStringLiteral("Text file (*.txt)")});
    QCOMPARE(Ui(f).Save1->defaultSuffix(), QStringLiteral("txt"));
    QVERIFY(Ui(f).Save1->testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(Ui(f).Save1->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(Ui(f).Save1->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(Ui(f).Save1->directory().absolutePath(), QDir::current().absolutePath());

    Ui(f).Form->show();
    QVERIFY(Ui(f).Timer1->isActive() && Ui(f).Timer2->isActive());
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget() : Ui(f).Form->focusWidget(),
             static_cast<QWidget*>(Ui(f).Button2));
    const QPoint place = Ui(f).Form->pos();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QTRY_VERIFY(Ui(f).Form->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(Ui(f).Form->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(Ui(f).Form->isVisible());
    QCOMPARE(Ui(f).Form->pos(), place);
    QCOMPARE(Ui(f).Form->size(), QSize(570, 388));
    // The least size is the outer one, frame included.
    Ui(f).Form->resize(300, 200);
    QCOMPARE(Ui(f).Form->frameGeometry().size(), QSize(400, 350));
    Ui(f).Form->resize(570, 388);
    // The frame switch lays the columns out even though the client size did not change.
    QCOMPARE(Ui(f).List(1)->geometry(), QRect(208, 25, 177, 320));
    QCOMPARE(Ui(f).List(2)->x(), 385);

    // Tab order: Break, OK, then the lists in column order.
    QList<QWidget*> order;
    for (QWidget* at = Ui(f).Button2; order.size() < 5; at = at->nextInFocusChain())
        if ((at->focusPolicy() & Qt::TabFocus) != 0 && at->window() == Ui(f).Form)
            order << at;
    QCOMPARE(order, (QList<QWidget*>{Ui(f).Button2, Ui(f).Button1, Ui(f).List(0), Ui(f).List(1),
                                     Ui(f).List(2)}));
}

void TestWindow::runs_data()
{
    QTest::addColumn<QList<QByteArray>>("contents"); // a null array: the file is missing
    QTest::addColumn<int>("breakMode");
    QTest::addColumn<QStringList>("suffixes"); // what the run appends to each caption
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QStringList>("firstRows"); // "offset|file 1|file 2..."
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QStringList>("boxes"); // "Caption|Text", @k the path of file k

    const QByteArray missing;
    const QString abcRow = "0x0000000002     000000000002|0x63    099|0x64    100";
    QTest::newRow("identical") << QList<QByteArray>{QByteArray(25000, 'q'), QByteArray(25000, 'q')}
                               << int(NoBreak) << QStringList{" <25000b>", " <25000b>"} << 0
                               << QStringList{} << "0" << QStringList{};
    QTest::newRow("empty") << QList<QByteArray>{"", ""} << int(NoBreak)
                           << QStringList{" <0b>", " <0b>"} << 0 << QStringList{} << "0"
                           << QStringList{};
    QTest::newRow("abc/abd") << QList<QByteArray>{"abc", "abd"} << int(NoBreak)
                             << QStringList{" <3b>", " <3b>"} << 1 << QStringList{abcRow} << "1"
                             << QStringList{};
    QTest::newRow("first ends first")
        << QList<QByteArray>{"abc", QByteArray("abc\0e", 5)} << int(NoBreak)
        << QStringList{" <3b>", " <5b>"} << 2
        << QStringList{"0x0000000003     000000000003|(eof)|0x00    000",
                       "0x0000000004     000000000004|(eof)|0x65    101"}
        << "2" << QStringList{};
    QTest::newRow("second ends first")
        << QList<QByteArray>{QByteArray("abc\0e", 5), "abc"} << int(NoBreak)
        << QStringList{" <5b>", " <3b>"} << 2
        << QStringList{"0x0000000003     000000000003|0x00    000|(eof)",
                       "0x0000000004     000000000004|0x65    101|(eof)"}
        << "2" << QStringList{};
    QTest::newRow("one of three missing")
        << QList<QByteArray>{"abc", missing, "abd"} << int(NoBreak) << QStringList{"", "", ""} << 0
        << QStringList{} << "0" << QStringList{"Error|Plik @2 doesn't exists!"};
    QTest::newRow("two missing, in column order")
        << QList<QByteArray>{missing, "abc", missing} << int(NoBreak) << QStringList{"", "", ""}
        << 0 << QStringList{} << "0"
        << QStringList{"Error|Plik @1 doesn't exists!", "Error|Plik @3 doesn't exists!"};
    QTest::newRow("limit of 32735")
        << QList<QByteArray>{QByteArray(40000, '\0'), QByteArray(40000, '\xff')} << int(NoBreak)
        << QStringList{" <40000b>", " <40000b>"} << 32735
        << QStringList{"0x0000000000     000000000000|0x00    000|0xFF    255"} << "32735"
        << QStringList{"Warning|Too many differences.\nComparing is over!"};
    QTest::newRow("Break before the run")
        << BlockFiles() << int(BreakBeforeRun) << QStringList{" <51200b>", " <51200b>", " <51200b>"}
        << 0 << QStringList{} << "0" << QStringList{};
    QTest::newRow("Break during the run: block under way finishes")
        << BlockFiles() << int(BreakDuringRun) << QStringList{" <51200b>", " <51200b>", " <51200b>"}
        << 2
        << QStringList{"0x0000000007     000000000007|0x00    000|0x00    000|0x01    001",
                       "0x0000002807     000000010247|0x00    000|0x00    000|0x01    001"}
        << "2" << QStringList{};
}

void TestWindow::runs()
{
    QFETCH(QList<QByteArray>, contents);
    QFETCH(int, breakMode);
    QFETCH(QStringList, suffixes);
    QFETCH(int, rowCount);
    QFETCH(QStringList, firstRows);
    QFETCH(QString, counter);
    QFETCH(QStringList, boxes);

    QTemporaryDir dir;
    std::vector<std::string> names;
    for (int k = 0; k < contents.size(); ++k) {
        const QByteArray name = "file" + QByteArray::number(k + 1);
        names.push_back(contents[k].isNull() ? dir.filePath(name).toStdString()
                                             : WriteFile(dir, name, contents[k]));
    }
    // Hold before block 1 is compared, so Break lands while the run is under way.
    TWindowFixture w(names, breakMode == BreakDuringRun ? 2 : -1);
    TForm1& f = *w.Form;
    Ui(f).Form->show();
    QCOMPARE(f.State(), TForm1::TState::Starting);
    if (breakMode == BreakBeforeRun) {
        QTest::mouseClick(Ui(f).Button2, Qt::LeftButton);
        QCOMPARE(f.State(), TForm1::TState::Stopping);
    }
    if (breakMode == BreakDuringRun) {
        QVERIFY(w.WaitHeld());
        QCOMPARE(f.State(), TForm1::TState::Comparing);
        QTRY_COMPARE(CursorNow(), int(Qt::BusyCursor));
        QTest::mouseClick(Ui(f).Button2, Qt::LeftButton);
        QCOMPARE(f.State(), TForm1::TState::Stopping);
        QVERIFY(!Ui(f).Button2->isEnabled());
        w.Hold->Release();
    }
    QVERIFY(w.WaitState(TForm1::TState::Finished));

    QCOMPARE(f.Files->Caption(0), std::string("OFFSET"));
    QCOMPARE(Ui(f).Label(0)->text(), QStringLiteral("OFFSET"));
    for (int k = 0; k < contents.size(); ++k) {
        const std::string caption = names[k] + suffixes[k].toStdString();
        QCOMPARE(f.Files->Caption(k + 1), caption);
        QCOMPARE(Ui(f).Label(k + 1)->text(), QString::fromStdString(caption));
    }
    QCOMPARE(f.Files->CompleteRows(), rowCount);
    for (int c = 0; c <= contents.size(); ++c)
        QCOMPARE(Ui(f).List(c)->model()->rowCount(), rowCount);
    for (int r = 0; r < firstRows.size(); ++r) {
        QStringList shown;
        for (int c = 0; c <= contents.size(); ++c)
            shown << w.Shown(c).value(r);
        QCOMPARE(shown.join('|'), firstRows[r]);
    }
    QCOMPARE(Ui(f).Label1->text(), counter);
    QCOMPARE(f.Run.DiffCount.load(), counter.toInt());

    for (int k = 0; k < contents.size(); ++k)
        boxes.replaceInStrings(QStringLiteral("@%1").arg(k + 1), QString::fromStdString(names[k]));
    QCOMPARE(w.Presenter.Summary(), boxes);
    for (const TRecordedBox& b : w.Presenter.Boxes) {
        if (b.Box.Caption == QLatin1String("Error")) {
            QCOMPARE(b.Box.Icon, TIcon::Error);
            QCOMPARE(b.Box.Informative, QStringLiteral("No such file or directory"));
            QCOMPARE(b.Cursor, int(Qt::BusyCursor)); // the run's cursor is still up
        } else {
            QCOMPARE(b.Box.Icon, TIcon::Warning);
            QCOMPARE(b.Cursor, -1); // set back before the limit message
        }
    }

    // The finished state.
    QVERIFY(Ui(f).Button1->isEnabled());
    QVERIFY(!Ui(f).Button2->isEnabled());
    QVERIFY(Ui(f).Panel1->isHidden());
    QVERIFY(f.Run.StopRequested.load());
    QCOMPARE(CursorNow(), -1);
}

void TestWindow::namesStayRawBytes()
{
    // A name that is not UTF-8 must still open; the label shows it decoded.
    QTemporaryDir dir;
    const QByteArray raw = "caf\xe9.bin";
    const std::string first = QFile::encodeName(dir.path()).toStdString() + '/' + raw.toStdString();
    const TRemoveRaw removeFirst({first});
    {
        std::FILE* out = std::fopen(first.c_str(), "wb");
        QVERIFY(out != nullptr);
        std::fputs("abc", out);
        std::fclose(out);
    }
    const std::string second = WriteFile(dir, "plain.bin", "abd");
    TWindowFixture w({first, second});
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QVERIFY(w.Presenter.Boxes.empty());
    QCOMPARE(w.Form->Files->Caption(1), first + " <3b>");
    QCOMPARE(w.Ui().Label(1)->text(),
             QFile::decodeName(QByteArray::fromStdString(first)) + " <3b>");
    QCOMPARE(w.Form->Files->CompleteRows(), 1);
}

void TestWindow::keysAndClosing_data()
{
    QTest::addColumn<int>("state");      // TForm1::TState to reach first
    QTest::addColumn<QString>("target"); // where the key goes: "break", "list" or "form"
    QTest::addColumn<int>("key");        // 0: a close request instead of a key
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected"); // state afterwards; -1: the window has closed

    const int starting = int(TForm1::TState::Starting);
    const int comparing = int(TForm1::TState::Comparing);
    const int stopping = int(TForm1::TState::Stopping);
    const int finished = int(TForm1::TState::Finished);
    const int none = Qt::NoModifier;
    QTest::newRow("starting: Esc is Break")
        << starting << "form" << int(Qt::Key_Escape) << none << stopping;
    QTest::newRow("starting: Enter presses focused Break")
        << starting << "break" << int(Qt::Key_Return) << none << stopping;
    QTest::newRow("starting: close refused") << starting << "form" << 0 << none << starting;
    QTest::newRow("comparing: Esc is Break")
        << comparing << "list" << int(Qt::Key_Escape) << none << stopping;
    QTest::newRow("comparing: keypad Enter on Break")
        << comparing << "break" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << stopping;
    QTest::newRow("comparing: Enter on a list, OK greyed")
        << comparing << "list" << int(Qt::Key_Return) << none << comparing;
    QTest::newRow("comparing: Shift+Esc does nothing")
        << comparing << "form" << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << comparing;
    QTest::newRow("comparing: close refused") << comparing << "form" << 0 << none << comparing;
    QTest::newRow("stopping: Esc does nothing")
        << stopping << "form" << int(Qt::Key_Escape) << none << stopping;
    QTest::newRow("stopping: close refused") << stopping << "form" << 0 << none << stopping;
    QTest::newRow("finished: Esc is OK") << finished << "form" << int(Qt::Key_Escape) << none << -1;
    QTest::newRow("finished: Enter on a list is OK")
        << finished << "list" << int(Qt::Key_Return) << none << -1;
    QTest::newRow("finished: Ctrl+Enter does nothing")
        << finished << "list" << int(Qt::Key_Return) << int(Qt::ControlModifier) << finished;
    // OK has the focus once Break is greyed; as the default button it would take any Enter.
    QTest::newRow("finished: Enter on OK is OK")
        << finished << "ok" << int(Qt::Key_Return) << none << -1;
    QTest::newRow("finished: Ctrl+Return on OK does nothing")
        << finished << "ok" << int(Qt::Key_Return) << int(Qt::ControlModifier) << finished;
    QTest::newRow("finished: Shift+Return on OK does nothing")
        << finished << "ok" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << finished;
    QTest::newRow("finished: Alt+Return on OK does nothing")
        << finished << "ok" << int(Qt::Key_Return) << int(Qt::AltModifier) << finished;
    QTest::newRow("finished: Shift+keypad Enter on OK does nothing")
        << finished << "ok" << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier)
        << finished;
    QTest::newRow("comparing: Ctrl+Return on Break does nothing")
        << comparing << "break" << int(Qt::Key_Return) << int(Qt::ControlModifier) << comparing;
    QTest::newRow("finished: Alt+Esc does nothing")
        << finished << "form" << int(Qt::Key_Escape) << int(Qt::AltModifier) << finished;
    QTest::newRow("finished: close allowed") << finished << "form" << 0 << none << -1;
}

void TestWindow::keysAndClosing()
{
    QFETCH(int, state);
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);

    QTemporaryDir dir;
    const QList<QByteArray> contents = BlockFiles();
    std::vector<std::string> names;
    for (int k = 0; k < contents.size(); ++k)
        names.push_back(WriteFile(dir, "f" + QByteArray::number(k), contents[k]));
    const auto want = static_cast<TForm1::TState>(state);
    const bool hold = want == TForm1::TState::Comparing || want == TForm1::TState::Stopping;
    TWindowFixture w(names, hold ? 2 : -1);
    TForm1& f = *w.Form;
    Ui(f).Form->show();
    if (hold) {
        QVERIFY(w.WaitHeld());
        if (want == TForm1::TState::Stopping)
            f.Button2Click();
    } else if (want == TForm1::TState::Finished) {
        QVERIFY(w.WaitState(TForm1::TState::Finished));
    }
    QCOMPARE(f.State(), want);

    QWidget* to = Ui(f).Form;
    if (target == QLatin1String("break")) {
        QCOMPARE(Ui(f).Form->focusWidget(), static_cast<QWidget*>(Ui(f).Button2));
        to = Ui(f).Button2;
    } else if (target == QLatin1String("list")) {
        Ui(f).List(1)->setFocus();
        to = Ui(f).List(1);
    } else if (target == QLatin1String("ok")) {
        Ui(f).Button1->setFocus();
        to = Ui(f).Button1;
    }
    if (key == 0)
        QCOMPARE(Ui(f).Form->close(), expected == -1);
    else
        QTest::keyClick(to, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (expected == -1) {
        QVERIFY(!Ui(f).Form->isVisible());
    } else {
        QVERIFY(Ui(f).Form->isVisible());
        QCOMPARE(int(f.State()), expected);
    }
}

void TestWindow::readByScreenReader()
{
    QTemporaryDir dir;
    const std::string oldName = WriteFile(dir, "old.bin", "abc");
    const std::string newName = WriteFile(dir, "new.bin", "abd");
    TWindowFixture w({oldName, newName});
    TForm1& f = *w.Form;
    Ui(f).Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    const auto name = [](QObject* o) {
        return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name);
    };

    // Each list is named by its caption, and its caption label says it labels that list.
    for (std::int32_t c = 0; c <= 2; ++c) {
        QListView* list = Ui(f).List(c);
        QCOMPARE(name(list), Ui(f).Label(c)->text());
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(Ui(f).Label(c));
        QCOMPARE(label->role(), QAccessible::StaticText);
        const auto relations = label->relations(QAccessible::Labelled);
        QCOMPARE(relations.size(), 1);
        QCOMPARE(relations[0].first->object(), static_cast<QObject*>(list));
        QCOMPARE(relations[0].second, QAccessible::Labelled);
        // And the list says which label labels it.
        const auto labelledBy =
            QAccessible::queryAccessibleInterface(list)->relations(QAccessible::Label);
        QCOMPARE(labelledBy.size(), 1);
        QCOMPARE(labelledBy[0].first->object(), static_cast<QObject*>(Ui(f).Label(c)));
        QCOMPARE(labelledBy[0].second, QAccessible::Label);
    }
    QCOMPARE(name(Ui(f).List(0)), QStringLiteral("OFFSET"));
    QCOMPARE(name(Ui(f).List(1)), QString::fromStdString(oldName) + " <3b>");

    // A file row says its byte, its file and its offset; an offset row says itself.
    QAccessibleTableInterface* rows =
        QAccessible::queryAccessibleInterface(Ui(f).List(1))->tableInterface();
    QVERIFY(rows != nullptr);
    QCOMPARE(rows->rowCount(), 1);
    QAccessibleInterface* cell = rows->cellAt(0, 0);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("0x63 099"));
    QCOMPARE(cell->text(QAccessible::Description),
             QString::fromStdString(oldName) + ", offset 0x0000000002");
    QAccessibleInterface* offset =
        QAccessible::queryAccessibleInterface(Ui(f).List(0))->tableInterface()->cellAt(0, 0);
    QCOMPARE(offset->text(QAccessible::Name), QStringLiteral("0x0000000002 000000000002"));

    // The other controls by what they are, the counter after its caption.
    QCOMPARE(name(Ui(f).ProgressBar1), QStringLiteral("Comparison progress"));
    QCOMPARE(name(Ui(f).Label1), QStringLiteral("Number of differences: 1"));
    // Each save button's name begins with the words it shows, for voice control.
    for (QToolButton* button : {Ui(f).SpeedButton1, Ui(f).SpeedButton2})
        QVERIFY2(name(button).startsWith(button->text().remove(QLatin1Char('&'))),
                 qPrintable(name(button)));
    QCOMPARE(name(Ui(f).SpeedButton1),
             QStringLiteral("Save (Hex): the differences in hexadecimal"));
    QCOMPARE(name(Ui(f).SpeedButton2), QStringLiteral("Save (Dec): the differences in decimal"));
    QCOMPARE(name(Ui(f).Button2), QStringLiteral("Break"));
    QCOMPARE(name(Ui(f).Button1), QStringLiteral("OK"));
    // The keys that press Break and OK: Esc is Break's while it is enabled, Enter and Esc are
    // OK's.
    const auto keys = [](QObject* o) {
        QAccessibleActionInterface* actions =
            QAccessible::queryAccessibleInterface(o)->actionInterface();
        return actions != nullptr
                   ? actions->keyBindingsForAction(QAccessibleActionInterface::pressAction())
                   : QStringList();
    };
    QCOMPARE(keys(Ui(f).Button2), QStringList{QStringLiteral("Esc")});
    QCOMPARE(keys(Ui(f).Button1), (QStringList{QStringLiteral("Enter"), QStringLiteral("Esc")}));
    QVERIFY(QAccessible::queryAccessibleInterface(Ui(f).Button1)->state().defaultButton);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Ui(f).Form);
    // A top-level window, which readers expect as a frame (a bare widget says "client").
    QCOMPARE(window->role(), QAccessible::Window);
    const int caption = window->indexOfChild(QAccessible::queryAccessibleInterface(Ui(f).Label2));
    const int counter = window->indexOfChild(QAccessible::queryAccessibleInterface(Ui(f).Label1));
    QVERIFY(caption >= 0 && counter >= 0);
    QVERIFY2(caption < counter, "the counter's caption is read before the number");
}

void TestWindow::breakDuringADenseRun_data()
{
    QTest::addColumn<int>("holdAt"); // Break while the run waits before block holdAt - 1
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("boxes");

    const QStringList limit{QStringLiteral("Warning|Too many differences.\nComparing is over!")};
    QTest::newRow("no Break: the limit") << -1 << 32735 << limit;
    QTest::newRow("Break before block 1") << 2 << 2 * 10240 << QStringList();
    // The block under way reaches the limit: its rows stay, but no box follows a Break.
    QTest::newRow("Break before the block of the limit") << 4 << 32735 << QStringList();
}

// Two files that differ at every byte: the block under way at Break is the last one shown,
// and the limit box never follows a Break.
void TestWindow::breakDuringADenseRun()
{
    QFETCH(int, holdAt);
    QFETCH(int, rows);
    QFETCH(QStringList, boxes);
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", QByteArray(6 * 10240, 'a')),
                      WriteFile(dir, "b", QByteArray(6 * 10240, 'b'))},
                     holdAt);
    w.Ui().Form->show();
    if (holdAt >= 0) {
        QVERIFY(w.WaitHeld());
        QTest::mouseClick(w.Ui().Button2, Qt::LeftButton);
        QVERIFY(!w.Ui().Button2->isEnabled());
        w.Hold->Release();
    }
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QCOMPARE(w.Presenter.Summary(), boxes);
    QCOMPARE(w.Form->Files->CompleteRows(), rows);
    QCOMPARE(w.Ui().List(1)->model()->rowCount(), rows);
    QCOMPARE(w.Ui().Label1->text(), QString::number(rows));
    QCOMPARE(w.Form->Files->Offset(rows - 1), std::uint64_t(rows - 1));
}

// Changes issued while the UI thread is busy pile up behind one queued call and are carried
// out in the order issued when it is free.
void TestWindow::changesPileUpWhileTheWindowIsBusy()
{
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    TWindowHost& host = w.Form->WindowHost();
    const long before = host.QueuedCalls();
    const std::int64_t rowsBefore = w.Form->Files->CompleteRows();
    // The UI thread does nothing else while the other thread issues its changes.
    std::thread worker([&host] {
        for (std::uint64_t r = 0; r < 2000; ++r) {
            host.SetProgressPosition(static_cast<std::int64_t>(r));
            if (r == 1000)
                host.SetCaption(1, "renamed");
            host.AppendRows(TRowBatch{2, {1000 + r}, {1, 2}});
            host.SetCounter(static_cast<std::int32_t>(r + 2));
        }
    });
    worker.join();
    // One call at most: none when the one queued for the finish has not yet come back.
    QVERIFY(host.QueuedCalls() - before <= 1);
    QTRY_COMPARE(w.Form->Files->CompleteRows(), rowsBefore + 2000);
    for (std::int64_t r = 0; r < 2000; ++r)
        QCOMPARE(w.Form->Files->Offset(rowsBefore + r), std::uint64_t(1000 + r));
    QCOMPARE(w.Ui().List(2)->model()->rowCount(), rowsBefore + 2000);
    QCOMPARE(w.Ui().Label(1)->text(), QStringLiteral("renamed"));
    QCOMPARE(w.Ui().Label1->text(), QStringLiteral("2001"));
}

// A pile that takes long to carry out is carried out in slices, in order, with the UI thread's
// other events (here a timer) taken between them.
void TestWindow::aLongPileIsDeliveredInSlices()
{
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    TWindowHost& host = w.Form->WindowHost();
    const std::int64_t rowsBefore = w.Form->Files->CompleteRows();
    constexpr std::int64_t changes = 40000;
    // Issued while the UI thread waits here: captions and rows take turns, so that the pile is
    // one step per change and far longer to carry out than a slice.
    std::thread worker([&host] {
        for (std::int64_t r = 0; r < changes; ++r) {
            host.SetCaption(1, "name " + std::to_string(r));
            host.AppendRows(TRowBatch{2, {static_cast<std::uint64_t>(1000 + r)}, {1, 2}});
        }
    });
    worker.join();
    std::vector<std::int64_t> seen;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { seen.push_back(w.Form->Files->CompleteRows()); });
    ticks.start(0);
    QTRY_COMPARE_WITH_TIMEOUT(w.Form->Files->CompleteRows(), rowsBefore + changes, 60000);
    ticks.stop();
    const bool between = std::any_of(seen.begin(), seen.end(), [&](std::int64_t rows) {
        return rows > rowsBefore && rows < rowsBefore + changes;
    });
    QVERIFY2(between, "no timer tick came while the pile was being carried out");
    for (std::int64_t r = 0; r < changes; ++r)
        QCOMPARE(w.Form->Files->Offset(rowsBefore + r), std::uint64_t(1000 + r));
    QCOMPARE(w.Ui().Label(1)->text(),
             QString::fromStdString("name " + std::to_string(changes - 1)));
    QCOMPARE(w.Ui().List(2)->model()->rowCount(), rowsBefore + changes);
}

// A message box comes after everything issued before it, and a long pile before it is still
// carried out in slices with the UI thread's other events between them.
void TestWindow::aBoxWaitsForThePileBeforeItInSlices()
{
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    TWindowHost& host = w.Form->WindowHost();
    const std::size_t boxesBefore = w.Presenter.Boxes.size();
    const std::int64_t rowsBefore = w.Form->Files->CompleteRows();
    constexpr std::int64_t changes = 40000;
    std::atomic<bool> issued{false};
    std::thread worker([&host, &issued] {
        for (std::int64_t r = 0; r < changes; ++r) {
            host.SetCaption(1, "name " + std::to_string(r));
            host.AppendRows(TRowBatch{2, {static_cast<std::uint64_t>(1000 + r)}, {1, 2}});
        }
        issued.store(true);
        host.ShowMessage({"Something failed.", "Error", TIcon::Error, {}, {}});
    });
    // The pile is whole before the UI thread takes any of it.
    while (!issued.load())
        std::this_thread::yield();
    struct TSeen {
        std::int64_t Rows;
        std::size_t Boxes;
    };
    std::vector<TSeen> seen;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        seen.push_back({w.Form->Files->CompleteRows(), w.Presenter.Boxes.size()});
    });
    ticks.start(0);
    QTRY_COMPARE_WITH_TIMEOUT(w.Presenter.Boxes.size(), boxesBefore + 1, 60000);
    worker.join();
    ticks.stop();
    QCOMPARE(w.Form->Files->CompleteRows(), rowsBefore + changes);
    QVERIFY2(std::any_of(seen.begin(), seen.end(),
                         [&](const TSeen& s) {
                             return s.Boxes == boxesBefore && s.Rows > rowsBefore &&
                                    s.Rows < rowsBefore + changes;
                         }),
             "no timer tick came while the pile before the box was being carried out");
    QVERIFY2(std::none_of(seen.begin(), seen.end(),
                          [&](const TSeen& s) {
                              return s.Boxes > boxesBefore && s.Rows < rowsBefore + changes;
                          }),
             "the box came before all that was issued before it");
    QCOMPARE(w.Ui().Label(1)->text(),
             QString::fromStdString("name " + std::to_string(changes - 1)));
}

// Where drawing what was delivered keeps the UI thread busy for long, the next delivery waits
// about as long again, so that the window stays free half of the time for input.
void TestWindow::slowDrawingLeavesTheWindowTimeBetweenDeliveries()
{
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));

    // Every change of the counter is drawn, and its drawing takes Drawing, longer than the
    // pause between two deliveries and its timer's slack together.
    static constexpr int Drawing = 60;
    static_assert(Drawing > (TWindowHost::Pause + TWindowHost::TimerSlack).count());
    struct TSlowPaint : QObject {
        std::vector<std::chrono::steady_clock::time_point> Painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                std::this_thread::sleep_for(std::chrono::milliseconds(Drawing));
                Painted.push_back(std::chrono::steady_clock::now());
            }
            return false;
        }
    } slow;
    w.Ui().Label1->installEventFilter(&slow);

    TWindowHost& host = w.Form->WindowHost();
    std::atomic<bool> done{false};
    std::thread worker([&host, &done] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        for (std::int32_t r = 1; std::chrono::steady_clock::now() < end; ++r) {
            host.SetCounter(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done.store(true);
    });
    while (!done.load())
        QTest::qWait(10);
    worker.join();
    w.Ui().Label1->removeEventFilter(&slow);

    QVERIFY(slow.Painted.size() >= 6);
    std::vector<long long> gaps;
    for (std::size_t i = 1; i < slow.Painted.size(); ++i)
        gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(slow.Painted[i] -
                                                                             slow.Painted[i - 1])
                           .count());
    std::sort(gaps.begin(), gaps.end());
    // Back to back, a drawing would follow the one before after Drawing; resting as long
    // between, after twice that (less the timers' own slack).
    const long long median = gaps[gaps.size() / 2];
    QVERIFY2(median >= Drawing * 3 / 2, qPrintable(QString::number(median)));
}

// The rest after slow drawing leaves the run the processors; once the run waits for its box,
// or is over, what it issued before is carried out as soon as the drawing is over, not a rest
// later.
void TestWindow::aBoxDoesNotWaitOutTheRestAfterSlowDrawing()
{
    for (const bool box : {true, false}) {
        QTemporaryDir dir;
        TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
        w.Ui().Form->show();
        QVERIFY(w.WaitState(TForm1::TState::Finished));

        // The first drawing of the counter takes Drawing: the next delivery would rest as
        // long, up to the longest rest.
        static constexpr int Drawing = 300;
        struct TSlowFirstPaint : QObject {
            std::atomic<bool> Painted{false};
            std::chrono::steady_clock::time_point PaintedAt;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint && !Painted.load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(Drawing));
                    PaintedAt = std::chrono::steady_clock::now();
                    Painted.store(true);
                }
                return false;
            }
        } slow;
        w.Ui().Label1->installEventFilter(&slow);

        TWindowHost& host = w.Form->WindowHost();
        const std::size_t boxesBefore = w.Presenter.Boxes.size();
        std::atomic<bool> finished{false};
        std::chrono::steady_clock::time_point endAt;
        w.Form->OnFinished([&] {
            endAt = std::chrono::steady_clock::now();
            finished.store(true);
        });
        std::thread worker([&] {
            host.SetCounter(7);
            // Issued while the counter is being drawn: it waits for the next delivery.
            std::this_thread::sleep_for(std::chrono::milliseconds(Drawing / 3));
            host.SetCounter(8);
            if (box) {
                host.ShowMessage({"Something failed.", "Error", TIcon::Error, {}, {}});
                endAt = std::chrono::steady_clock::now();
            } else {
                host.Finish();
            }
        });
        if (box)
            QTRY_COMPARE_WITH_TIMEOUT(w.Presenter.Boxes.size(), boxesBefore + 1, 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(finished.load(), 10000);
        worker.join();
        w.Ui().Label1->removeEventFilter(&slow);

        QVERIFY(slow.Painted.load());
        QCOMPARE(w.Ui().Label1->text(), QStringLiteral("8"));
        const long long after =
            std::chrono::duration_cast<std::chrono::milliseconds>(endAt - slow.PaintedAt).count();
        // Resting, the end would come a rest (250 ms, the longest) after the drawing.
        QVERIFY2(after < TWindowHost::MostRest.count() / 2,
                 qPrintable(QString("%1: %2 ms").arg(box ? "box" : "finish").arg(after)));
    }
}

void TestWindow::workerRunsAboveNormal()
{
    QTemporaryDir dir;
    const QList<QByteArray> contents = BlockFiles();
    TWindowFixture w({WriteFile(dir, "a", contents[0]), WriteFile(dir, "b", contents[2])}, 2);
    w.Ui().Form->show();
    // Held, so the worker is still running and its priority can be read.
    QVERIFY(w.WaitHeld());
    QVERIFY(w.Form->Worker() != nullptr);
    QThread* thread = QtThread(w.Form->Worker()->Thread());
    QVERIFY(thread != nullptr && thread->isRunning());
    QCOMPARE(thread->priority(), QThread::HighPriority);
    w.Hold->Release();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
}

void TestWindow::workerThatCannotStart()
{
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    w.Form->SetThreadStarter([](TPorownujWWatku&) { return false; });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QCOMPARE(w.Presenter.Summary(),
             QStringList{QStringLiteral("Error|Not enough memory to compare the files.")});
    QCOMPARE(w.Presenter.Boxes[0].Box.Informative,
             QStringLiteral("No thread could be created for the comparison."));
    QCOMPARE(w.Presenter.Boxes[0].Box.Icon, TIcon::Error);
    QCOMPARE(w.Presenter.Boxes[0].Cursor, -1);
    QVERIFY(!w.Ui().Button2->isEnabled());
    QCOMPARE(w.Ui().Label1->text(), QStringLiteral("0"));
    QCOMPARE(w.Form->Files->CompleteRows(), 0);
    // The user can leave.
    QTest::keyClick(w.Ui().Form, Qt::Key_Escape);
    QVERIFY(!w.Ui().Form->isVisible());
}

// Memory that runs out while the lists are made: the box, no run, nothing of the lists left,
// and a window the user can leave.
void TestWindow::columnsThatDoNotFitInMemory()
{
    QTemporaryDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i)
        names.push_back(WriteFile(dir, "f" + QByteArray::number(i), "abc"));
    // The fourth file's name has a length of its own: the copy the table keeps of it is made
    // once every list is up, and fails.
    names[3] = WriteFile(dir, QByteArray(201, 'n'), "abc");
    TWindowFixture w(names);
    TestThread = std::this_thread::get_id();
    Failed = 0;
    FailSize = names[3].size() + 1;
    w.Ui().Form->show();
    FailSize = 0;
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QCOMPARE(Failed.load(), 1);
    QCOMPARE(w.Presenter.Summary(),
             QStringList{QStringLiteral("Error|Not enough memory to compare the files.")});
    QCOMPARE(w.Presenter.Boxes[0].Cursor, -1);
    QVERIFY(w.Form->View == nullptr && w.Form->Files == nullptr);
    QVERIFY(w.Ui().Form->findChildren<QListView*>().isEmpty());
    QVERIFY(w.Ui().Form->findChildren<QLabel*>(QStringLiteral("Labels0")).isEmpty());
    QVERIFY(w.Form->Worker() == nullptr);
    QCOMPARE(w.Ui().Label1->text(), QStringLiteral("0"));
    // Saving has nothing to save and asks nothing; Esc leaves.
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    QCOMPARE(w.Presenter.Boxes.size(), std::size_t(1));
    QTest::keyClick(w.Ui().Form, Qt::Key_Escape);
    QVERIFY(!w.Ui().Form->isVisible());
}

namespace {
class TThrowing : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("out of memory while building columns");
        return QObject::event(e);
    }
};
} // namespace

void TestWindow::exceptionInHandlerIsShown()
{
    auto* app = static_cast<TQuorvelApplication*>(qApp);
    TRecordingPresenter presenter;
    app->SetPresenter(&presenter);
    TThrowing target;
    QEvent event(QEvent::User);
    QCOMPARE(QCoreApplication::sendEvent(&target, &event), false);
    QCOMPARE(presenter.Summary(),
             QStringList{QStringLiteral("Quorvel v.1.1|out of memory while building columns")});
    QCOMPARE(presenter.Boxes[0].Box.Icon, TIcon::Error);
    // The loop goes on: the next event is delivered as usual.
    bool delivered = false;
    QTimer::singleShot(0, &target, [&] { delivered = true; });
    QTRY_VERIFY(delivered);
    app->SetPresenter(nullptr);
}

void TestWindow::designedFontWhateverTheDesktopFont()
{
    // The layout was measured with Liberation Sans (the package depends on it). A desktop whose
    // default font is wider and larger must not cut off the fixed-width save buttons.
    QVERIFY2(QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")),
             "fonts-liberation is not installed");
    const QFont desktopFont = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 14));
    {
        QTemporaryDir dir;
        TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
        w.Ui().Form->show();
        for (const char* name : {"SpeedButton1", "SpeedButton2", "Button1", "Label2"}) {
            auto* widget = w.Ui().Form->findChild<QWidget*>(QLatin1String(name));
            QVERIFY(widget != nullptr);
            QCOMPARE(QFontInfo(widget->font()).family(), QStringLiteral("Liberation Sans"));
        }
        for (const char* name : {"SpeedButton1", "SpeedButton2"}) {
            auto* button = w.Ui().Form->findChild<QToolButton*>(QLatin1String(name));
            QVERIFY(button != nullptr);
            const QString text = button->text().remove(QLatin1Char('&'));
            QVERIFY2(button->fontMetrics().horizontalAdvance(text) < button->width(), name);
        }
    }
    QApplication::setFont(desktopFont);
}

void TestWindow::dialogsKeepAProportionalFont_data()
{
    QTest::addColumn<QString>("desktop"); // the application's default family before
    QTest::addColumn<QString>("after");   // the family a save dialog is then shown in
    // fontconfig's sans-serif on a system without DejaVu: Liberation Mono.
    QTest::newRow("a monospace default") << "Liberation Mono"
                                         << "Liberation Sans";
    QTest::newRow("a proportional default") << "DejaVu Serif"
                                            << "DejaVu Serif";
}

// The save dialog and the boxes use the application's default font: a monospace fallback
// there gives way to the window's own families, at the same size; any other stays.
void TestWindow::dialogsKeepAProportionalFont()
{
    QFETCH(QString, desktop);
    QFETCH(QString, after);
    for (const QString& family : {desktop, after})
        if (!QFontDatabase::hasFamily(family))
            QSKIP(qPrintable(family + " is not installed"));
    const QFont before = QApplication::font();
    QApplication::setFont(QFont(desktop, 13));
    KeepDialogFontProportional();
    QFileDialog dialog;
    const QFontInfo shown(dialog.font());
    QCOMPARE(shown.family(), after);
    QVERIFY(!shown.fixedPitch());
    QCOMPARE(QApplication::font().pointSize(), 13);
    QApplication::setFont(before);
}

QUORVEL_GUI_TEST_MAIN(TestWindow)
#include "tst_window.moc"
