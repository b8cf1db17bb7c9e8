// SPDX-License-Identifier: MIT
// Start-up: the warnings for too few file names, the exit code, and the program's own entry.

#include "guitest.h"
#include "startup.h"

#include <QProcess>
#include <QTimer>

// Checks start-up at two levels. The in-process tests call RunWindow or build TForm1 directly and
// read the message boxes from a recording presenter, while the process tests launch the built
// binary and judge it by exit code and standard error. Qt Test runs each function ending in _data
// first, then calls its namesake once per row, with QFETCH reading columns by the names given
// there. Temporary directories are local to each test, so no files are shared between rows.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void tooFewNames_data();
    void tooFewNames();
    void nothingBuiltWithOneName();
    void escInFinishedStateEnds();
    void programProcess_data();
    void programProcess();
    void noDisplayIsOneLine_data();
    void noDisplayIsOneLine();
};

namespace {
// Shared by the in-process and process rows, so both levels must show the same wording.
const QString NoNames =
    QString::fromUtf8("Jako parametr programu podaj nazwy plików do porównania!");
const QString OneName = QString::fromUtf8("Żeby porównywać potrzebne są co najmniej DWA pliki!");
} // namespace

void TestStartup::tooFewNames_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("text");
    QTest::newRow("no argument") << QStringList{} << NoNames;
    QTest::newRow("one argument") << QStringList{"only.bin"} << OneName;
}

void TestStartup::tooFewNames()
{
    QFETCH(QStringList, args);
    QFETCH(QString, text);
    std::vector<std::string> names;
    for (const QString& a : args)
        names.push_back(a.toStdString());
    TRecordingPresenter presenter;
    const int code = RunWindow(QtToolkit(), names, &presenter);
    QCOMPARE(code, 0);
    // Comparing the whole list also proves there is exactly one box, which makes the Boxes[0]
    // access below valid.
    QCOMPARE(presenter.Summary(), QStringList{QString::fromUtf8("Ostrzeżenie|") + text});
    QCOMPARE(presenter.Boxes[0].Box.Icon, TIcon::Warning);
}

void TestStartup::nothingBuiltWithOneName()
{
    TRecordingPresenter presenter;
    TForm1 form(QtToolkit(), {"only.bin"}, &presenter);
    Ui(form).Form->show();
    QCOMPARE(presenter.Boxes.size(), std::size_t(1));
    // Showing the form may only arm timers, so the event loop gets 20 ms to run them; checking at
    // once could pass before a delayed start had happened.
    QTest::qWait(20);
    QVERIFY(form.Files == nullptr);
    QVERIFY(form.Worker() == nullptr);
    QVERIFY(!Ui(form).Timer1->isActive());
}

void TestStartup::escInFinishedStateEnds()
{
    QTemporaryDir dir;
    TRecordingPresenter presenter;
    bool closedByEsc = false;
    const int code =
        RunWindow(QtToolkit(), {WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")}, &presenter,
                  [&](TForm1& form) {
                      form.OnFinished([&] {
                          // The zero timer puts the key press off until the finish callback has
                          // returned to the event loop. With the form as context object, the call
                          // is dropped if the form is destroyed first.
                          QTimer::singleShot(0, Ui(form).Form, [&] {
                              QTest::keyClick(Ui(form).Form, Qt::Key_Escape);
                              closedByEsc = !Ui(form).Form->isVisible();
                          });
                      });
                  });
    // RunWindow returning at all shows that Esc ended the loop; the flag shows the window was
    // already hidden when the key press returned.
    QCOMPARE(code, 0);
    QVERIFY(closedByEsc);
    QVERIFY(presenter.Boxes.empty());
}

void TestStartup::programProcess_data()
{
    QTest::addColumn<int>("names");
    QTest::addColumn<QString>("expected"); // on standard error, through the unattended hook
    QTest::newRow("no argument") << 0 << QString::fromUtf8("Ostrzeżenie: ") + NoNames;
    QTest::newRow("one argument") << 1 << QString::fromUtf8("Ostrzeżenie: ") + OneName;
    QTest::newRow("two files") << 2 << QStringLiteral("quorvel: finished after");
}

void TestStartup::programProcess()
{
    QFETCH(int, names);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QStringList args;
    // Files are named f0, f1 and so on, all holding "x", so the two-file row compares equal
    // contents.
    for (int i = 0; i < names; ++i)
        args << QString::fromStdString(WriteFile(dir, "f" + QByteArray::number(i), "x"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program build its window on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUORVEL_UNATTENDED_BIN), args);
    QVERIFY(program.waitForFinished(30000));
    // Checked before the exit code, which is meaningful only after a normal exit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // A substring match, because the two-file row expects only the beginning of a message.
    QVERIFY2(QString::fromUtf8(program.readAllStandardError()).contains(expected),
             qPrintable(expected));
}

void TestStartup::noDisplayIsOneLine_data()
{
    QTest::addColumn<QString>("display"); // DISPLAY, or none when empty
    QTest::addColumn<QString>("named");
    QTest::newRow("no display set") << QString() << "DISPLAY and WAYLAND_DISPLAY are not set";
    QTest::newRow("a display no server answers")
        << QStringLiteral(":32767") << QStringLiteral("cannot open DISPLAY=:32767");
}

// Without a display the program says so in one line, with what to do, and exits with 2: not
// the toolkit's lines about plugins and reinstalling.
void TestStartup::noDisplayIsOneLine()
{
    QFETCH(QString, display);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QStringList args{QString::fromStdString(WriteFile(dir, "a", "x")),
                           QString::fromStdString(WriteFile(dir, "b", "y"))};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited platform setting such as offscreen would let the program start without a
    // display, and an inherited display variable could lead it to a real one.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    // An empty value leaves DISPLAY unset rather than set to an empty string.
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUORVEL_UNATTENDED_BIN), args);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    // Equality, not a substring match, so one extra line from the toolkit fails the test. For the
    // second row the parentheses must hold "cannot open DISPLAY=:32767".
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
             "quorvel: no display could be reached (" + named +
                 "); run it in a graphical session, or use quorvel-report for the report "
                 "without a window\n");
}

QUORVEL_GUI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
