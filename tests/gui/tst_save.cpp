// SPDX-License-Identifier: MIT
// The save buttons: the bytes written against quorvel-report's, the dialog, saves during a run
// and saves that fail.

#include "guitest.h"
#include "stalledreader.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <sys/resource.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the built quorvel-report on the same files; its report's bytes.
QByteArray ReportOf(const QTemporaryDir& dir, const std::vector<std::string>& names, bool hex)
{
    const QString out = dir.filePath(QStringLiteral("oracle.txt"));
    QStringList args{hex ? QStringLiteral("--hex") : QStringLiteral("--dec"), "-o", out, "--"};
    for (const std::string& name : names)
        args << QFile::decodeName(QByteArray::fromStdString(name));
    QProcess::execute(QStringLiteral(QUORVEL_REPORT_BIN), args);
    QByteArray bytes = ReadAll(out);
    QFile::remove(out);
    return bytes;
}

// A FIFO named "fifo" in dir: its path for the dialog, and its name in the system's bytes.
struct TFifo {
    QString Path;
    QByteArray Name;
    bool Made = false;
};

TFifo MakeFifo(const QTemporaryDir& dir)
{
    TFifo fifo;
    fifo.Path = dir.filePath(QStringLiteral("fifo"));
    fifo.Name = QFile::encodeName(fifo.Path);
    fifo.Made = ::mkfifo(fifo.Name.constData(), 0600) == 0;
    return fifo;
}

// Files with a difference in each of five blocks, the second file ending early.
std::vector<std::string> FiveBlockFiles(const QTemporaryDir& dir)
{
    QByteArray a(5 * 10240, 'a');
    QByteArray b = a;
    for (int k = 0; k < 5; ++k)
        b[k * 10240 + 100] = 'b';
    return {WriteFile(dir, "one.bin", a), WriteFile(dir, "two.bin", b),
            WriteFile(dir, "three.bin", a.left(5 * 10240 - 3))};
}

// Counts the events of one type that reach a widget.
class TEventCounter : public QObject {
public:
    TEventCounter(QWidget* widget, QEvent::Type type, int& count)
        : Widget(widget), Type(type), Count(count)
    {
        Widget->installEventFilter(this);
    }
    ~TEventCounter() override { Widget->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == Widget && event->type() == Type)
            ++Count;
        return false;
    }

private:
    QWidget* Widget;
    QEvent::Type Type;
    int& Count;
};

} // namespace

class TestSave : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsReportTool_data();
    void sameBytesAsReportTool();
    void cancelWritesNothing();
    void dialogOffersLastName();
    void realDialogAddsExtension();
    void saveDuringRun();
    void failedSave_data();
    void failedSave();
    void failingSaveKeepsTheOldFile_data();
    void failingSaveKeepsTheOldFile();
    void comparedFileIsRefused_data();
    void comparedFileIsRefused();
    void comparedFileThroughAMirrorIsRefused_data();
    void comparedFileThroughAMirrorIsRefused();
    void countLineTellsTheRowsWritten();
    void fifo_data();
    void fifo();
    void fifoReaderThatLeaves();
    void stalledFifo_data();
    void stalledFifo();
    void anotherUsersReportStaysTheirs();
};

void TestSave::sameBytesAsReportTool_data()
{
    QTest::addColumn<QString>("files");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("byKey");

    for (const char* files : {"abc/abd", "three files, one short", "limit"}) {
        for (const bool hex : {true, false}) {
            QTest::addRow("%s, %s, click", files, hex ? "hex" : "dec")
                << QString::fromLatin1(files) << hex << false;
        }
    }
    QTest::newRow("forged name, hex, click") << "forged name" << true << false;
    QTest::newRow("abc/abd, hex, Alt+H") << "abc/abd" << true << true;
    QTest::newRow("abc/abd, dec, Alt+D") << "abc/abd" << false << true;
}

void TestSave::sameBytesAsReportTool()
{
    QFETCH(QString, files);
    QFETCH(bool, hex);
    QFETCH(bool, byKey);

    QTemporaryDir dir;
    std::vector<std::string> names;
    if (files == QLatin1String("abc/abd"))
        names = {WriteFile(dir, "old.bin", "abc"), WriteFile(dir, "new.bin", "abd")};
    else if (files == QLatin1String("limit"))
        names = {WriteFile(dir, "zero", QByteArray(40000, '\0')),
                 WriteFile(dir, "ones", QByteArray(40000, '\xff'))};
    else if (files == QLatin1String("forged name"))
        names = {WriteFile(dir, "a\r\nF2 - b <3b>\r\n\r\n;OFFSET      F1   F2   \r\n", "abc"),
                 WriteFile(dir, "b", "abd")};
    else
        names = FiveBlockFiles(dir);

    TWindowFixture w(names);
    const QString target = dir.filePath(QStringLiteral("saved.txt"));
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) { return target; });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    if (byKey) {
        w.Ui().Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.Ui().Form));
        QTest::keyClick(w.Ui().Form, hex ? Qt::Key_H : Qt::Key_D, Qt::AltModifier);
        QTRY_VERIFY(QFile::exists(target));
    } else {
        QTest::mouseClick(hex ? w.Ui().SpeedButton1 : w.Ui().SpeedButton2, Qt::LeftButton);
    }
    const QByteArray expected = ReportOf(dir, names, hex);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(ReadAll(target), expected);
    // The name's line ends are written as escapes: the file list keeps one line per file.
    if (files == QLatin1String("forged name"))
        QVERIFY(expected.contains("/a\\u{0D}\\u{0A}F2 - b <3b>\\u{0D}\\u{0A}\\u{0D}\\u{0A};OFFSET"
                                  "      F1   F2   \\u{0D}\\u{0A} <3b>\r\nF2 - "));
    QCOMPARE(CursorNow(), -1);
    QVERIFY(w.Presenter.Boxes.size() <= 1); // the limit's warning only
}

void TestSave::cancelWritesNothing()
{
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    int asked = 0;
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) {
        ++asked;
        return QString();
    });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(w.Ui().SpeedButton2, Qt::LeftButton);
    QCOMPARE(asked, 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
    QCOMPARE(CursorNow(), int(Qt::CrossCursor)); // left as it was
    QVERIFY(w.Presenter.Boxes.empty());
}

void TestSave::dialogOffersLastName()
{
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    QStringList offered;
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog& dialog) {
        offered << QFileInfo(dialog.selectedFiles().value(0)).fileName();
        return first;
    });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(w.Ui().SpeedButton2, Qt::LeftButton);
    QCOMPARE(offered.value(1), QStringLiteral("first.txt"));
    // The second save replaced the first without a question.
    QCOMPARE(
        ReadAll(first),
        ReportOf(dir, {dir.filePath("a").toStdString(), dir.filePath("b").toStdString()}, false));
}

void TestSave::realDialogAddsExtension()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    // Types a name without extension into the dialog once it is up, and presses Enter.
    bool typed = false;
    QTimer typist;
    connect(&typist, &QTimer::timeout, this, [&] {
        QLineEdit* edit = w.Ui().Save1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (typed || !w.Ui().Save1->isVisible() || edit == nullptr)
            return;
        typed = true;
        edit->setText(QStringLiteral("report"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    typist.start(20);
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    typist.stop();
    QDir::setCurrent(previous);
    QVERIFY(typed);
    const QByteArray saved = ReadAll(dir.filePath(QStringLiteral("report.txt")));
    QCOMPARE(
        saved,
        ReportOf(dir, {dir.filePath("a").toStdString(), dir.filePath("b").toStdString()}, true));
}

void TestSave::saveDuringRun()
{
    QTemporaryDir dir;
    const std::vector<std::string> names = FiveBlockFiles(dir);
    // Held before block 2: the rows of blocks 0 and 1 are in, the run goes on afterwards.
    TWindowFixture w(names, 3);
    QString target = dir.filePath(QStringLiteral("during.txt"));
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) { return target; });
    w.Ui().Form->show();
    QVERIFY(w.Ui().SpeedButton1->isEnabled() && w.Ui().SpeedButton2->isEnabled());
    QVERIFY(w.WaitHeld());
    QTRY_COMPARE(w.Form->Files->CompleteRows(), 2);
    QCOMPARE(w.Form->State(), TForm1::TState::Comparing);
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    QCOMPARE(w.Form->State(), TForm1::TState::Comparing);
    w.Hold->Release();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    target = dir.filePath(QStringLiteral("final.txt"));
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);

    const QList<QByteArray> during = ReadAll(dir.filePath("during.txt")).split('\n');
    QList<QByteArray> final = ReadAll(target).split('\n');
    // Five changed bytes and the three bytes past the short file's end.
    QCOMPARE(final[1], QByteArray("8 (0x8)\r"));
    // The same report, with the count and the rows found at that moment.
    final[1] = "2 (0x2)\r";
    const int header = 3 + 3 + 2;
    final = final.mid(0, header + 2);
    final << QByteArray();
    QCOMPARE(during, final);
}

void TestSave::failedSave_data()
{
    QTest::addColumn<QString>("path"); // @ stands for the temporary folder
    QTest::addColumn<QString>("error");
    QTest::newRow("folder missing") << "@/no/such/folder/r.txt"
                                    << "Cannot create @/no/such/folder/r.txt: "
                                       "No such file or directory";
    QTest::newRow("disk full") << "/dev/full"
                               << "Cannot write /dev/full: No space left on device";
    QTest::newRow("symlink loop") << "@/loop"
                                  << "Cannot create @/loop: Too many levels of symbolic links";
    QTest::newRow("through a symlink loop")
        << "@/loop/r.txt"
        << "Cannot create @/loop/r.txt: Too many levels of symbolic links";
    QTest::newRow("through a file") << "@/a/r.txt"
                                    << "Cannot create @/a/r.txt: Not a directory";
    QTest::newRow("name too long")
        << "@/" + QString(300, 'n')
        << "Cannot create @/" + QString(300, 'n') + ": File name too long";
}

// A save that cannot be made is told in a box, and nothing in the folder changes: a symlink loop
// stays a link.
void TestSave::failedSave()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    QTemporaryDir dir;
    path.replace('@', dir.path());
    error.replace('@', dir.path());
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    const QByteArray loop = QFile::encodeName(dir.filePath(QStringLiteral("loop")));
    QCOMPARE(::symlink("loop", loop.constData()), 0);
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList before = QDir(dir.path()).entryList(all);
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) { return path; });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QTest::mouseClick(w.Ui().SpeedButton2, Qt::LeftButton);
    QCOMPARE(w.Presenter.Summary(), QStringList{"Error|" + error});
    QCOMPARE(w.Presenter.Boxes[0].Box.Icon, TIcon::Error);
    QCOMPARE(CursorNow(), -1);
    QVERIFY(w.Ui().Form->isVisible());
    QCOMPARE(QDir(dir.path()).entryList(all), before);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("loop"))).isSymLink());
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("a"))), QByteArray("abc"));
}

void TestSave::failingSaveKeepsTheOldFile_data()
{
    QTest::addColumn<qint64>("limit"); // RLIMIT_FSIZE while saving; -1 for none
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("throughProc"); // named as /proc/self/cwd/report.txt
    QTest::newRow("past the file-size limit") << qint64(16384) << false << false;
    QTest::newRow("no limit") << qint64(-1) << true << false;
    QTest::newRow("past the limit, through /proc/self/cwd") << qint64(16384) << false << true;
    QTest::newRow("no limit, through /proc/self/cwd") << qint64(-1) << true << true;
}

// A save that fails part way (past `ulimit -f`, which used to end the window with SIGXFSZ)
// keeps the old file byte for byte and leaves no temporary file.
void TestSave::failingSaveKeepsTheOldFile()
{
    QFETCH(qint64, limit);
    QFETCH(bool, saved);
    QFETCH(bool, throughProc);
    QTemporaryDir dir;
    const std::vector<std::string> names = {WriteFile(dir, "zero", QByteArray(40000, '\0')),
                                            WriteFile(dir, "ones", QByteArray(40000, '\xff'))};
    const QByteArray old = "last week's report\r\n";
    WriteFile(dir, "report.txt", old);
    const QString target = throughProc ? QStringLiteral("/proc/self/cwd/report.txt")
                                       : dir.filePath(QStringLiteral("report.txt"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    TWindowFixture w(names);
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) { return target; });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    w.Presenter.Boxes.clear(); // the limit's warning

    struct rlimit before {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit lowered = before;
    lowered.rlim_cur = limit < 0 ? RLIM_INFINITY : static_cast<rlim_t>(limit);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &before), 0);

    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"ones", "report.txt", "zero"}));
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    if (saved) {
        QVERIFY(w.Presenter.Boxes.empty());
        QCOMPARE(ReadAll(file), ReportOf(dir, names, true));
    } else {
        QCOMPARE(w.Presenter.Summary(),
                 QStringList{"Error|Cannot write " + target + ": File too large"});
        QCOMPARE(ReadAll(file), old);
    }
    QVERIFY(w.Ui().Form->isVisible());
}

void TestSave::comparedFileIsRefused_data()
{
    QTest::addColumn<QString>("target"); // in the test folder; a and b are compared
    QTest::newRow("by its name") << "a";
    QTest::newRow("through a symlink") << "link";
    QTest::newRow("through a hard link") << "hard";
}

// Apart, as it needs root: ctest runs it on its own and counts it skipped for a user.
void TestSave::comparedFileThroughAMirrorIsRefused_data()
{
    QTest::addColumn<QString>("target");
    // bindfs keeps the inode and changes the device: the device and inode cannot tell.
    QTest::newRow("through a FUSE mirror of its folder") << "mirror/a";
}

void TestSave::comparedFileThroughAMirrorIsRefused()
{
    comparedFileIsRefused();
}

// Saving over one of the files being compared is refused with a box; nothing is written.
void TestSave::comparedFileIsRefused()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const std::string a = WriteFile(dir, "a", "abc");
    const std::string b = WriteFile(dir, "b", "abd");
    QCOMPARE(::symlink("b", QFile::encodeName(dir.filePath("link")).constData()), 0);
    QCOMPARE(::link(a.c_str(), QFile::encodeName(dir.filePath("hard")).constData()), 0);
    QString path = dir.filePath(target);
    QTemporaryDir mirror;
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            QProcess::execute(QStringLiteral("/usr/bin/fusermount"), {"-u", mirror.path()});
    });
    if (target.startsWith(QLatin1String("mirror/"))) {
        if (::geteuid() != 0)
            QSKIP("skipped: needs root (a FUSE mount)");
        mounted =
            ::access("/usr/bin/bindfs", X_OK) == 0 &&
            QProcess::execute(QStringLiteral("/usr/bin/bindfs"), {dir.path(), mirror.path()}) == 0;
        if (!mounted)
            QSKIP("skipped: needs root and bindfs with a usable /dev/fuse");
        path = mirror.filePath(target.mid(7));
    }
    TWindowFixture w({a, b});
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) { return path; });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QTest::mouseClick(w.Ui().SpeedButton2, Qt::LeftButton);
    QCOMPARE(w.Presenter.Summary(),
             QStringList{"Error|Cannot write " + path + ": It is one of the files being compared"});
    QCOMPARE(w.Presenter.Boxes[0].Box.Icon, TIcon::Error);
    QCOMPARE(ReadAll(dir.filePath("a")), QByteArray("abc"));
    QCOMPARE(ReadAll(dir.filePath("b")), QByteArray("abd"));
    QCOMPARE(CursorNow(), -1);
}

// A report saved while the count is ahead of the rows that reached the lists (rows on their
// way) says on its count line how many rows it holds.
void TestSave::countLineTellsTheRowsWritten()
{
    QTemporaryDir dir;
    TWindowFixture w(FiveBlockFiles(dir));
    const QString target = dir.filePath(QStringLiteral("ahead.txt"));
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) { return target; });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QCOMPARE(w.Form->Files->CompleteRows(), 8);
    w.Form->Run.DiffCount = 20;
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    const QList<QByteArray> lines = ReadAll(target).split('\n');
    QCOMPARE(lines.value(1), QByteArray("8 (0x8)\r"));
    QCOMPARE(lines.size(), 3 + 3 + 2 + 8 + 1);
}

void TestSave::fifo_data()
{
    QTest::addColumn<bool>("reader");
    QTest::newRow("no reader") << false;
    QTest::newRow("a reader") << true;
}

// A FIFO whose reader goes away part way: the save fails with the reason, and the window lives
// on (SIGPIPE used to end it).
void TestSave::fifoReaderThatLeaves()
{
    QTemporaryDir dir;
    const std::vector<std::string> names = {WriteFile(dir, "zero", QByteArray(40000, '\0')),
                                            WriteFile(dir, "ones", QByteArray(40000, '\xff'))};
    const TFifo target = MakeFifo(dir);
    QVERIFY(target.Made);
    TWindowFixture w(names);
    QVERIFY(w.ShowSavingTo(target.Path));
    w.Presenter.Boxes.clear(); // the limit's warning
    // The reader is there when the save opens the FIFO, takes a little and leaves while the
    // report (far more than the pipe holds) is still being written.
    const int reader = ::open(target.Name.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    std::thread leaver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        char some[100];
        if (::read(reader, some, sizeof some) < 0) {
        }
        ::close(reader);
    });
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    leaver.join();
    QCOMPARE(w.Presenter.Summary(), QStringList{"Error|Cannot write " + target.Path + ": " +
                                                QString::fromLocal8Bit(std::strerror(EPIPE))});
    QVERIFY(w.Ui().Form->isVisible());
    QCOMPARE(CursorNow(), -1);
}

void TestSave::stalledFifo_data()
{
    QTest::addColumn<bool>("running"); // saved while the run is held, in the comparing state
    QTest::addColumn<bool>("finish");  // the held run let go to its finish during the save
    QTest::addColumn<bool>("close");   // given up by closing the window rather than by Break
    QTest::newRow("finished, Break") << false << false << false;
    QTest::newRow("finished, close") << false << false << true;
    QTest::newRow("comparing, Break") << true << false << false;
    QTest::newRow("comparing, finished meanwhile, Break") << true << true << false;
}

// A FIFO whose reader never reads: while the save waits on the full pipe, the window repaints
// and shows the busy cursor, and Break is usable, also once the run has finished meanwhile.
// Break gives the save up without a box (and, during a run, stops the run too); closing gives
// it up and the window goes.
void TestSave::stalledFifo()
{
    QFETCH(bool, running);
    QFETCH(bool, finish);
    QFETCH(bool, close);
    QTemporaryDir dir;
    // Five blocks, the first two differing in every byte: a report far larger than the pipe.
    const QByteArray zeros(5 * 10240, '\0');
    const QByteArray ones = QByteArray(2 * 10240, '\x01') + QByteArray(3 * 10240, '\0');
    const std::vector<std::string> names = {WriteFile(dir, "zero", zeros),
                                            WriteFile(dir, "ones", ones)};
    TStalledReader reader(dir.path().toStdString());
    QVERIFY(reader.Ok());
    // Held before block 2, the rows of blocks 0 and 1 in.
    TWindowFixture w(names, running ? 3 : -1);
    const QString path = QString::fromStdString(reader.Name());
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) { return path; });
    w.Ui().Form->show();
    QVERIFY(running ? w.WaitHeld() : w.WaitState(TForm1::TState::Finished));
    QTRY_COMPARE(w.Form->Files->CompleteRows(), 2 * 10240);
    int paints = 0;
    TEventCounter counter(w.Ui().Form, QEvent::Paint, paints);
    // Only against a hang: should the save hold the UI thread, the reader goes away after this,
    // the save fails, and the click returns to fail the test.
    TReleaseAfter net(reader, std::chrono::seconds(60));
    bool repainted = false;
    bool busy = false;
    bool breakUsable = false;
    int before = -1;
    // One look per turn of the UI thread's loop: once the pipe is full (the report is far
    // larger), a repaint is asked for, and once it has come the save is given up.
    std::function<void()> look = [&] {
        if (net.HasExpired())
            return;
        if (before < 0 && reader.Full()) {
            before = paints;
            w.Ui().Form->update();
            if (finish)
                w.Hold->Release();
        }
        const bool finishing = finish && w.Form->State() != TForm1::TState::Finished;
        if (before < 0 || paints == before || finishing) {
            QMetaObject::invokeMethod(w.Ui().Form, look, Qt::QueuedConnection);
            return;
        }
        repainted = true;
        busy = CursorNow() == int(Qt::WaitCursor);
        breakUsable = w.Ui().Button2->isEnabled();
        if (close)
            w.Ui().Form->close();
        else
            QTest::mouseClick(w.Ui().Button2, Qt::LeftButton);
    };
    QMetaObject::invokeMethod(w.Ui().Form, look, Qt::QueuedConnection);
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    net.Disarm();
    QVERIFY2(!net.HasExpired(), "the save held the UI thread");
    QVERIFY(repainted);
    QVERIFY(busy);
    QVERIFY(breakUsable);
    QCOMPARE(w.Presenter.Summary(), QStringList{});
    QCOMPARE(CursorNow(), -1);
    QVERIFY(!w.Form->Saving());
    QCOMPARE(w.Ui().Form->isVisible(), !close);
    QVERIFY(!w.Ui().Button2->isEnabled());
    if (running && !finish) {
        QCOMPARE(w.Form->State(), TForm1::TState::Stopping);
        w.Hold->Release();
        QVERIFY(w.WaitState(TForm1::TState::Finished));
    }
}

// A FIFO that no program reads is refused at once with the reason; one that is read gets the
// report. Should a save wait for a reader after all, one comes after 5 s, so that the test
// fails instead of hanging.
void TestSave::fifo()
{
    QFETCH(bool, reader);
    QTemporaryDir dir;
    const std::vector<std::string> names = {WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")};
    const TFifo target = MakeFifo(dir);
    QVERIFY(target.Made);
    TWindowFixture w(names);
    QVERIFY(w.ShowSavingTo(target.Path));

    std::atomic<bool> saved{false};
    QByteArray read;
    std::thread other([&] {
        if (!reader) {
            for (int waited = 0; waited < 500 && !saved.load(); ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (saved.load())
                return;
        }
        QFile fifo(target.Path);
        if (fifo.open(QIODevice::ReadOnly))
            read = fifo.readAll();
    });
    if (reader)
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the reader is there
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    const qint64 took = clock.elapsed();
    saved = true;
    other.join();
    QVERIFY2(took < 4000, qPrintable(QString::number(took)));
    if (reader) {
        QVERIFY(w.Presenter.Boxes.empty());
        QCOMPARE(read, ReportOf(dir, names, true));
    } else {
        QCOMPARE(w.Presenter.Summary(), QStringList{"Error|Cannot create " + target.Path +
                                                    ": No program is reading from this FIFO"});
    }
    QCOMPARE(CursorNow(), -1);
    QVERIFY(QFileInfo(target.Path).exists() && !QFileInfo(target.Path).isFile());
}

// Saving over another user's report as root keeps its owner and group.
void TestSave::anotherUsersReportStaysTheirs()
{
    if (::geteuid() != 0)
        QSKIP("skipped: needs root (only root may save over another user's file)");
    QTemporaryDir dir;
    const std::vector<std::string> names = {WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")};
    const std::string report = WriteFile(dir, "report.txt", "theirs");
    QCOMPARE(::chown(report.c_str(), 65534, 65534), 0);
    QCOMPARE(::chmod(report.c_str(), 0604), 0);
    TWindowFixture w(names);
    SetFileNameProvider(*w.Form->Window,
                        [&](QFileDialog&) { return QString::fromStdString(report); });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QTest::mouseClick(w.Ui().SpeedButton2, Qt::LeftButton);
    QVERIFY(w.Presenter.Boxes.empty());
    struct stat info {};
    QCOMPARE(::stat(report.c_str(), &info), 0);
    QCOMPARE(info.st_uid, uid_t(65534));
    QCOMPARE(info.st_gid, gid_t(65534));
    QCOMPARE(info.st_mode & 07777, mode_t(0604));
    QCOMPARE(ReadAll(QString::fromStdString(report)), ReportOf(dir, names, false));
}

QUORVEL_GUI_TEST_MAIN(TestSave)
#include "tst_save.moc"
