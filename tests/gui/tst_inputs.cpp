// SPDX-License-Identifier: MIT
// Bad and extreme inputs through the window: each is answered with a box that names the file and
// the reason, or with the correct rows; nothing hangs and nothing crashes. And a soak of runs
// broken off at random moments.

#include "guitest.h"
#include "../support/failingnew.h"

#include "inputfile.h"
#include "process.h"
#include "../reference.h"
#include "../support/interruptedreads.h"

#include <QProcess>
#include <QToolButton>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// The window looks for room for its lists and for painting them before it makes them, and
// again whenever its table of rows outgrows the room last found, twice that each time (an
// allocation of at least PaintingHeadroom, asked for without throwing). RoomChecks counts the
// looks; with FailRoomFrom set, the look of that number (the first is the one for the lists),
// and each after it, finds no memory, as under a memory limit.
static std::atomic<int> RoomChecks{0};
static std::atomic<int> FailRoomFrom{0};

// The rule of this program's operator new[] without throwing (tests/support/failingnew.h),
// which is not replaced under AddressSanitizer (that looks for no room anyway).
static bool FailThisRoom(std::size_t size)
{
    if (size >= TColumnView::PaintingHeadroom) {
        const int check = RoomChecks.fetch_add(1) + 1;
        if (FailRoomFrom.load() > 0 && check >= FailRoomFrom.load())
            return true;
    }
    return false;
}
[[maybe_unused]] static const bool FailingNewSet = (FailingNew::NothrowArray = &FailThisRoom, true);

namespace {

std::string Path(const QTemporaryDir& dir, const QByteArray& name)
{
    return (QFile::encodeName(dir.path()) + '/' + name).toStdString();
}

bool SetSize(const std::string& path, qint64 size)
{
    return ::truncate(path.c_str(), size) == 0;
}

long ResidentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Shows the fixture's window with every look for room from the one numbered from on finding none;
// true once the run has finished with the one "Not enough memory" box.
bool RunShortOfRoom(TWindowFixture& w, int from)
{
    RoomChecks = 0;
    FailRoomFrom = from;
    w.Ui().Form->show();
    const bool finished = w.WaitState(TForm1::TState::Finished);
    FailRoomFrom = 0;
    const QStringList box{QStringLiteral("Error|Not enough memory to compare the files.")};
    return finished && w.Presenter.Summary() == box;
}

// Runs f with the effective user nobody when we are root, since root reads and writes
// everything; false when that cannot be done here.
template <typename F>
bool AsOrdinaryUser(F f)
{
    if (::geteuid() != 0) {
        f();
        return true;
    }
    if (::setegid(65534) != 0)
        return false;
    if (::seteuid(65534) != 0) {
        if (::setegid(0) != 0)
            qFatal("cannot return to root's group");
        return false;
    }
    f();
    const bool back = ::seteuid(0) == 0 && ::setegid(0) == 0;
    if (!back)
        qFatal("cannot return to root");
    return true;
}

// Starts quorvel on files through prlimit with one limit, in folder dir, without a display and
// closing by itself at the finish (boxes go to standard error).
void StartUnattended(QProcess& quorvel, const QTemporaryDir& dir, const QString& limit,
                     const QStringList& files)
{
    const QStringList args =
        QStringList{limit, QStringLiteral("--"), QStringLiteral(QUORVEL_UNATTENDED_BIN)} + files;
    quorvel.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    quorvel.setProcessEnvironment(env);
    quorvel.start(QStringLiteral("/usr/bin/prlimit"), args);
}

} // namespace

class TestInputs : public QObject {
    Q_OBJECT

private slots:
    void unusable_data();
    void unusable();
    void unreadableFileAndReadOnlyFolder();
    void awkwardNames();
    void sparseFilesPastFourGiB();
    void fileChangesDuringTheRun_data();
    void fileChangesDuringTheRun();
    void manyFiles_data();
    void manyFiles();
    void filesBeyondTheHardLimitAreEachToldOnce();
    void reportReplacesALongerFile();
    void pseudoFilesAreComparedByTheirContent();
    void readsInterruptedForEver_data();
    void readsInterruptedForEver();
    void outOfMemoryIsToldNotCrashedOn_data();
    void outOfMemoryIsToldNotCrashedOn();
    void counterMatchesTheRowsAfterMemoryRanOut();
    void noRoomForTheLists();
    void roomIsLookedForAsTheTableDoubles();
    void soakWithBreakAtRandomMoments();
};

void TestInputs::unusable_data()
{
    QTest::addColumn<QByteArray>("name"); // made in the test folder unless absolute
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray("missing") << "No such file or directory";
    QTest::newRow("folder") << QByteArray("folder") << "Is a directory";
    QTest::newRow("FIFO, not waited on")
        << QByteArray("fifo") << "Not a regular file or block device";
    QTest::newRow("character device")
        << QByteArray("/dev/zero") << "Not a regular file or block device";
    QTest::newRow("dangling symlink") << QByteArray("dangling") << "No such file or directory";
}

void TestInputs::unusable()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    ::mkdir(Path(dir, "folder").c_str(), 0755);
    QCOMPARE(::mkfifo(Path(dir, "fifo").c_str(), 0644), 0);
    QCOMPARE(::symlink("nowhere", Path(dir, "dangling").c_str()), 0);
    const std::string bad = name.startsWith('/') ? name.toStdString() : Path(dir, name);
    const std::string good = WriteFile(dir, "good", "abc");

    TWindowFixture w({good, bad});
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QCOMPARE(w.Presenter.Summary(),
             QStringList{"Error|Plik " + QString::fromStdString(bad) + " doesn't exists!"});
    QCOMPARE(w.Presenter.Boxes[0].Box.Informative, reason);
    QCOMPARE(w.Presenter.Boxes[0].Box.Icon, TIcon::Error);
    QCOMPARE(w.Form->Files->Caption(2), bad); // no size: nothing was compared
    QCOMPARE(w.Form->Files->CompleteRows(), 0);
    QCOMPARE(w.Ui().Label1->text(), QStringLiteral("0"));
}

void TestInputs::unreadableFileAndReadOnlyFolder()
{
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const std::string a = WriteFile(dir, "a", "abc");
    const std::string secret = WriteFile(dir, "secret", "abd");
    ::chmod(secret.c_str(), 0000);
    ::mkdir(Path(dir, "readonly").c_str(), 0555);

    TWindowFixture unreadable({a, secret});
    bool ran = AsOrdinaryUser([&] {
        unreadable.Ui().Form->show();
        QVERIFY(unreadable.WaitState(TForm1::TState::Finished));
    });
    if (!ran)
        QSKIP("cannot take an ordinary user's rights here");
    QCOMPARE(unreadable.Presenter.Summary(),
             QStringList{"Error|Plik " + QString::fromStdString(secret) + " doesn't exists!"});
    QCOMPARE(unreadable.Presenter.Boxes[0].Box.Informative, QStringLiteral("Permission denied"));

    const std::string b = WriteFile(dir, "b", "abd");
    TWindowFixture saving({a, b});
    saving.Ui().Form->show();
    QVERIFY(saving.WaitState(TForm1::TState::Finished));
    const QString target = QString::fromStdString(Path(dir, "readonly/report.txt"));
    SetFileNameProvider(*saving.Form->Window, [&](QFileDialog&) { return target; });
    QVERIFY(AsOrdinaryUser([&] { QTest::mouseClick(saving.Ui().SpeedButton1, Qt::LeftButton); }));
    QCOMPARE(saving.Presenter.Summary(),
             QStringList{"Error|Cannot create " + target + ": Permission denied"});
    QVERIFY(!QFile::exists(target));

    // A file the user may write, in a folder where no temporary file can be made beside it: the
    // report is gathered in the temporary folder and written over the file in place.
    ::mkdir(Path(dir, "fixed").c_str(), 0755);
    const std::string fixed = WriteFile(dir, "fixed/report.txt", "old report");
    ::chmod(fixed.c_str(), 0666);
    const TWritableAgain fixedAgain(Path(dir, "fixed"));
    ::chmod(Path(dir, "fixed").c_str(), 0555);
    saving.Presenter.Boxes.clear();
    SetFileNameProvider(*saving.Form->Window,
                        [&](QFileDialog&) { return QString::fromStdString(fixed); });
    QVERIFY(AsOrdinaryUser([&] { QTest::mouseClick(saving.Ui().SpeedButton1, Qt::LeftButton); }));
    QCOMPARE(saving.Presenter.Summary(), QStringList{});
    QVERIFY(ReadAll(QString::fromStdString(fixed)).startsWith(";Number of differences\r\n1 (0x1)"));
    QCOMPARE(QDir(QString::fromStdString(Path(dir, "fixed"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{"report.txt"});
}

void TestInputs::awkwardNames()
{
    QTemporaryDir dir;
    // A path of 4000 characters: nested folders, each name within the 255-byte limit.
    QByteArray longName = QFile::encodeName(dir.path()) + '/';
    for (char c = 'a'; longName.size() < 3700; ++c) {
        longName += QByteArray(240, c);
        QCOMPARE(::mkdir(longName.constData(), 0755), 0);
        longName += '/';
    }
    longName += QByteArray(4000 - longName.size(), 'z');
    QCOMPARE(longName.size(), 4000);

    const QList<QByteArray> names = {"with  two spaces", "quote\"d 'name'", "-leading dash",
                                     "raw \xff\xfe\x80 bytes", "$(touch injected)"};
    std::vector<std::string> files = {WriteFile(dir, "twin", "same bytes, then Y")};
    TRemoveRaw removeRaw;
    for (const QByteArray& name : names) {
        files.push_back(WriteFile(dir, name, "same bytes, then X"));
        removeRaw.Add(files.back());
    }
    {
        QFile file(QFile::decodeName(longName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("same bytes, then X");
    }
    files.push_back(longName.toStdString());

    TWindowFixture w(files);
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QCOMPARE(w.Presenter.Summary(), QStringList{});
    for (std::size_t k = 0; k < files.size(); ++k)
        QCOMPARE(w.Form->Files->Caption(static_cast<int>(k + 1)), files[k] + " <18b>");
    QCOMPARE(w.Form->Files->CompleteRows(), 1);
    QCOMPARE(w.Form->Files->Row(1, 0), std::string_view("0x59    089"));
    for (std::size_t k = 2; k <= files.size(); ++k)
        QCOMPARE(w.Form->Files->Row(static_cast<int>(k), 0), std::string_view("0x58    088"));
    QVERIFY(!QFile::exists(dir.filePath("injected")));
}

void TestInputs::sparseFilesPastFourGiB()
{
    QTemporaryDir dir;
    const std::string a = WriteFile(dir, "a", "");
    const std::string b = WriteFile(dir, "b", "");
    const qint64 size = 5LL << 30;
    QVERIFY(SetSize(a, size) && SetSize(b, size));
    QFile file(QString::fromStdString(b));
    QVERIFY(file.open(QIODevice::ReadWrite));
    for (const qint64 at : {(4LL << 30) + 5, size - 1}) {
        file.seek(at);
        file.write("\x01", 1);
    }
    file.close();

    TWindowFixture w({a, b});
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished, 120000));
    QCOMPARE(w.Form->Files->Caption(1), a + " <5368709120b>");
    QCOMPARE(w.Shown(0),
             (QStringList{"0x0100000005     004294967301", "0x013FFFFFFF     005368709119"}));
    QCOMPARE(w.Shown(2), (QStringList{"0x01    001", "0x01    001"}));
    QCOMPARE(w.Ui().Label1->text(), QStringLiteral("2"));
}

void TestInputs::fileChangesDuringTheRun_data()
{
    QTest::addColumn<bool>("shrink");
    QTest::newRow("shrinks") << true;
    QTest::newRow("grows") << false;
}

void TestInputs::fileChangesDuringTheRun()
{
    QFETCH(bool, shrink);
    QTemporaryDir dir;
    const QByteArray bytes(3 << 20, 'x');
    const std::string a = WriteFile(dir, "a", bytes);
    const std::string b = WriteFile(dir, "b", bytes);
    // Hold just before block 1: the first chunk has been read, and no other worker has started
    // yet however many the run takes, so every later chunk is read after the change.
    TWindowFixture w({a, b}, 2);
    w.Ui().Form->show();
    QVERIFY(w.WaitHeld());
    if (shrink) {
        QVERIFY(SetSize(b, 1000000));
    } else {
        QFile more(QString::fromStdString(b));
        QVERIFY(more.open(QIODevice::Append));
        more.write("grown");
    }
    w.Hold->Release();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QCOMPARE(w.Form->Files->Caption(2), b + " <3145728b>"); // the size measured at the start
    if (shrink) {
        // From where its bytes ran out, the file has ended: "(eof)", never stale bytes.
        QCOMPARE(w.Presenter.Summary(),
                 QStringList{"Warning|Too many differences.\nComparing is over!"});
        QCOMPARE(w.Form->Files->CompleteRows(), 32735);
        QCOMPARE(w.Shown(0).first(), QStringLiteral("0x00000F4240     000001000000"));
        QVERIFY(w.Shown(1).filter(QStringLiteral("0x78    120")).size() == 32735);
        QVERIFY(w.Shown(2).filter(QStringLiteral("(eof)")).size() == 32735);
    } else {
        QVERIFY(w.Presenter.Boxes.empty());
        QCOMPARE(w.Form->Files->CompleteRows(), 0);
    }
}

void TestInputs::manyFiles_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("300") << 300;
    QTest::newRow("3000") << 3000;
}

void TestInputs::manyFiles()
{
    QFETCH(int, count);
    RaiseOpenFileLimit();
    QTemporaryDir dir;
    std::vector<std::string> files;
    for (int i = 1; i <= count; ++i)
        files.push_back(WriteFile(dir, "f" + QByteArray::number(i), i == count ? "abd" : "abc"));
    TWindowFixture w(files);
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished, 60000));
    QVERIFY(w.Presenter.Boxes.empty());
    QCOMPARE(w.Form->Files->CompleteRows(), 1);
    QCOMPARE(w.Form->Files->Row(count, 0), std::string_view("0x64    100"));
    QCOMPARE(w.Form->Files->Row(count - 1, 0), std::string_view("0x63    099"));
    // More columns than the width holds: each file column gets what the share leaves it,
    // down to no width at all.
    QCOMPARE(w.Ui().List(count)->width(), std::max(0, (w.Ui().Form->width() - 216) / count));
}

void TestInputs::filesBeyondTheHardLimitAreEachToldOnce()
{
    QTemporaryDir dir;
    QStringList args;
    for (int i = 1; i <= 300; ++i) {
        WriteFile(dir, "f" + QByteArray::number(i), "abc");
        args << QStringLiteral("f%1").arg(i);
    }
    QProcess quorvel;
    StartUnattended(quorvel, dir, QStringLiteral("--nofile=200:200"), args);
    QVERIFY(quorvel.waitForFinished(60000));
    QCOMPARE(quorvel.exitCode(), 0);
    // From where descriptors ran out, every file is named once, in column order.
    int expected = -1;
    int told = 0;
    for (const QByteArray& line : quorvel.readAllStandardError().split('\n')) {
        if (!line.startsWith("quorvel: Error: Plik f"))
            continue;
        QVERIFY2(line.endsWith(" doesn't exists! Too many open files"), line.constData());
        const int file = line.mid(22, line.indexOf(' ', 22) - 22).toInt();
        if (expected < 0)
            expected = file;
        QCOMPARE(file, expected++);
        ++told;
    }
    QVERIFY(told > 50);
    QCOMPARE(expected, 301);
}

void TestInputs::reportReplacesALongerFile()
{
    QTemporaryDir dir;
    const std::string a = WriteFile(dir, "a", "abc");
    const std::string b = WriteFile(dir, "b", "abd");
    const QString target = dir.filePath(QStringLiteral("report.txt"));
    WriteFile(dir, "report.txt", QByteArray(100000, '#'));
    TWindowFixture w({a, b});
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) { return target; });
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    QVERIFY(w.Presenter.Boxes.empty());
    const QByteArray want = ";Number of differences\r\n1 (0x1)\r\n\r\nF1 - " +
                            QByteArray(a.c_str()) + " <3b>\r\nF2 - " + QByteArray(b.c_str()) +
                            " <3b>\r\n\r\n;OFFSET      F1   F2   \r\n0x0000000002 0x63 0x64 \r\n";
    QCOMPARE(ReadAll(target), want);
}

// Kernel pseudo-files: /proc says 0 bytes, /sys a page, whatever they hold.
void TestInputs::pseudoFilesAreComparedByTheirContent()
{
    QTemporaryDir dir;
    const QByteArray version = ReadAll(QStringLiteral("/proc/version"));
    QVERIFY(!version.isEmpty());
    TWindowFixture w({"/proc/version", WriteFile(dir, "copy", version)});
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QCOMPARE(w.Presenter.Summary(), QStringList{});
    QCOMPARE(w.Form->Files->CompleteRows(), 0);
    QCOMPARE(w.Form->Files->Caption(1), "/proc/version <" + std::to_string(version.size()) + "b>");
    QCOMPARE(w.Ui().Label(1)->text(), QStringLiteral("/proc/version <%1b>").arg(version.size()));

    // cgroup files (v1 and v2) claim no bytes and hold a few, as /proc files do.
    for (const char* cgroup :
         {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "/sys/fs/cgroup/cgroup.controllers",
          "/sys/fs/cgroup/unified/cgroup.controllers"}) {
        struct stat info {};
        const QByteArray content = ReadAll(QString::fromLatin1(cgroup));
        if (::stat(cgroup, &info) != 0 || info.st_size != 0 || content.isEmpty())
            continue;
        TWindowFixture group({cgroup, WriteFile(dir, "cgroup", content)});
        group.Ui().Form->show();
        QVERIFY(group.WaitState(TForm1::TState::Finished));
        QCOMPARE(group.Form->Files->CompleteRows(), 0);
        QCOMPARE(group.Form->Files->Caption(1),
                 std::string(cgroup) + " <" + std::to_string(content.size()) + "b>");
    }

    const std::string sys = "/sys/devices/system/cpu/online";
    if (::access(sys.c_str(), R_OK) != 0)
        QSKIP("no /sys/devices/system/cpu/online here");
    TWindowFixture twice({sys, sys});
    twice.Ui().Form->show();
    QVERIFY(twice.WaitState(TForm1::TState::Finished));
    QCOMPARE(twice.Form->Files->CompleteRows(), 0);
    QCOMPARE(twice.Ui().Label1->text(), QStringLiteral("0"));
}

void TestInputs::readsInterruptedForEver_data()
{
    QTest::addColumn<bool>("pressBreak");
    QTest::newRow("told as a read failure") << false;
    QTest::newRow("Break while retrying") << true;
}

// A read that keeps failing with EINTR used to spin for ever: Break did nothing and the window
// could not be closed. It is retried a bounded number of times, with Break honoured.
void TestInputs::readsInterruptedForEver()
{
    QFETCH(bool, pressBreak);
    QTemporaryDir dir;
    const std::string a = WriteFile(dir, "a", QByteArray(5000, 'a'));
    const std::string b = WriteFile(dir, "b", QByteArray(5000, 'b'));
    TInterruptedReads interrupted(b, std::numeric_limits<long>::max());
    TWindowFixture w({a, b});
    w.Ui().Form->show();
    if (pressBreak) {
        QVERIFY(QTest::qWaitFor([&interrupted] { return interrupted.Calls.load() >= 20; }, 20000));
        QTest::mouseClick(w.Ui().Button2, Qt::LeftButton);
    }
    const bool finished = w.WaitState(TForm1::TState::Finished);
    interrupted.Left = 0;
    QVERIFY(finished);
    QVERIFY(interrupted.Calls.load() <= TInputFile::InterruptedRetries + 1);
    if (pressBreak) {
        QCOMPARE(w.Presenter.Summary(), QStringList{});
        QVERIFY(interrupted.Calls.load() < TInputFile::InterruptedRetries + 1);
    } else {
        QCOMPARE(w.Presenter.Summary(),
                 QStringList{"Error|Cannot read " + QString::fromStdString(b)});
        QCOMPARE(w.Presenter.Boxes[0].Box.Informative,
                 QString::fromLocal8Bit(std::strerror(EINTR)));
    }
    QCOMPARE(w.Form->Files->CompleteRows(), 0);

    // The saved report of a run that failed says so on its count line, in quorvel-report's
    // words; one that Break ended reads as the rows found (it once read as identical files).
    const QString target = dir.filePath(QStringLiteral("report.txt"));
    SetFileNameProvider(*w.Form->Window, [&](QFileDialog&) { return target; });
    QTest::mouseClick(w.Ui().SpeedButton1, Qt::LeftButton);
    const QByteArray count = pressBreak
                                 ? QByteArray("0 (0x0)")
                                 : QByteArray("Not finished, the comparison failed: 0 (0x0)");
    QCOMPARE(ReadAll(target).left(24 + count.size() + 2),
             ";Number of differences\r\n" + count + "\r\n");
}

void TestInputs::outOfMemoryIsToldNotCrashedOn_data()
{
    QTest::addColumn<int>("kib"); // the address-space limit
    QTest::newRow("200 MB") << 200000;
    QTest::newRow("500 MB") << 500000;
}

// 300 files, the last differing everywhere: under a memory limit the run stops with the
// "Not enough memory" box or gets through, instead of the window dying (it used to with
// SIGSEGV). The window itself (toolkit, threads, fonts) takes the same address space on any
// number of cores, well below the lower limit (bench/footprint.sh), so it has room to start and
// the run itself meets the limit; a window whose threads grew with the cores failed here on 12
// or more.
void TestInputs::outOfMemoryIsToldNotCrashedOn()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers reserve far more address space than any limit here");
#endif
    QFETCH(int, kib);
    QTemporaryDir dir;
    QStringList args;
    for (int i = 0; i < 300; ++i) {
        WriteFile(dir, "f" + QByteArray::number(i), QByteArray(40000, i == 299 ? '\xff' : '\0'));
        args << QStringLiteral("f%1").arg(i);
    }
    QProcess quorvel;
    StartUnattended(quorvel, dir, QStringLiteral("--as=%1").arg(qint64(kib) * 1024), args);
    QVERIFY(quorvel.waitForFinished(90000));
    const QByteArray err = quorvel.readAllStandardError();
    QCOMPARE(quorvel.exitStatus(), QProcess::NormalExit);
    QVERIFY2(quorvel.exitCode() == 0, err.constData());
    // Where memory runs out depends on the machine: either the box, or the whole run up to
    // the limit of differences.
    QVERIFY2(err.contains("quorvel: Error: Not enough memory to compare the files.") ||
                 err.contains("Too many differences."),
             err.constData());
    QVERIFY2(err.contains("quorvel: finished after"), err.constData());
}

// The run goes on finding rows for a while after the lists could take no more: the counter
// tells the rows the lists hold, not those found.
void TestInputs::counterMatchesTheRowsAfterMemoryRanOut()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("no room for painting is kept under AddressSanitizer");
#endif
    QTemporaryDir dir;
    // Three blocks that differ everywhere: 30720 rows, within the limit.
    const std::vector<std::string> names = {WriteFile(dir, "a", QByteArray(3 * 10240, 'a')),
                                            WriteFile(dir, "b", QByteArray(3 * 10240, 'b'))};
    TWindowFixture w(names);
    QVERIFY(RunShortOfRoom(w, 3));
    QCOMPARE(w.Presenter.Boxes[0].Box.Informative, QString::fromLocal8Bit(std::strerror(ENOMEM)));
    // The first block's rows, and the counter with them, also for screen readers.
    QCOMPARE(w.Form->Files->CompleteRows(), 10240);
    for (std::int32_t column = 0; column <= 2; ++column)
        QCOMPARE(w.Ui().List(column)->model()->rowCount(), 10240);
    QCOMPARE(w.Ui().Label1->text(), QStringLiteral("10240"));
    QCOMPARE(w.Ui().Label1->accessibleName(), QStringLiteral("Number of differences: 10240"));
    QVERIFY(w.Form->Run.DiffCount.load() > 10240);
}

// Without room for the lists nothing of them is made (the toolkit would end the program on a
// widget it could not finish): the box, no run, and a window the user can leave.
void TestInputs::noRoomForTheLists()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("no room is looked for under AddressSanitizer");
#endif
    QTemporaryDir dir;
    TWindowFixture w({WriteFile(dir, "a", "abc"), WriteFile(dir, "b", "abd")});
    QVERIFY(RunShortOfRoom(w, 1));
    QVERIFY(w.Form->View == nullptr && w.Form->Worker() == nullptr);
    QVERIFY(w.Ui().Form->findChildren<QListView*>().isEmpty());
    QTest::keyClick(w.Ui().Form, Qt::Key_Escape);
    QVERIFY(!w.Ui().Form->isVisible());
}

// A run of many small batches looks for room a few times, as the table doubles, not once per
// batch: each look takes and gives back tens of megabytes on the UI thread.
void TestInputs::roomIsLookedForAsTheTableDoubles()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("no room is looked for under AddressSanitizer");
#endif
    QTemporaryDir dir;
    // One difference in each of 3000 blocks: 3000 rows, a batch for every block.
    QByteArray other(3000 * 10240, 'a');
    for (int b = 0; b < 3000; ++b)
        other[b * 10240 + 5] = 'b';
    TWindowFixture w(
        {WriteFile(dir, "a", QByteArray(3000 * 10240, 'a')), WriteFile(dir, "b", other)});
    RoomChecks = 0;
    w.Ui().Form->show();
    QVERIFY(w.WaitState(TForm1::TState::Finished));
    QCOMPARE(w.Form->Files->CompleteRows(), 3000);
    // The lists, then the table at 1024, 2048 and 4096 rows (or fewer where batches came
    // together).
    QVERIFY2(RoomChecks.load() >= 2 && RoomChecks.load() <= 4,
             qPrintable(QString::number(RoomChecks.load())));
}

void TestInputs::soakWithBreakAtRandomMoments()
{
    QTemporaryDir dir;
    std::mt19937 random(1214);
    // Three files of 8 MiB with a difference every few kilobytes: a run takes some milliseconds,
    // so Break lands before, during or after it.
    std::vector<std::string> contents(3, std::string(8 << 20, 'q'));
    for (std::size_t at = 100; at < contents[2].size(); at += 3000 + at % 977)
        contents[2][at] = 'Q';
    contents[1].resize(contents[1].size() - 4000);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < contents.size(); ++k)
        names.push_back(WriteFile(dir, "f" + QByteArray::number(int(k)),
                                  QByteArray::fromStdString(contents[k])));
    const std::vector<std::string> reference = ReferenceRows(contents);

    long settled = 0;
    for (int run = 0; run < 50; ++run) {
        TWindowFixture w(names);
        w.Ui().Form->show();
        QTest::qWait(std::uniform_int_distribution<int>(0, 25)(random));
        if (w.Ui().Button2->isEnabled())
            QTest::mouseClick(w.Ui().Button2, Qt::LeftButton);
        QVERIFY(w.WaitState(TForm1::TState::Finished));
        QVERIFY(w.Presenter.Boxes.empty());
        // Whatever moment Break came at, the rows are the first ones the reference has.
        const std::int64_t rows = w.Form->Files->CompleteRows();
        QCOMPARE(rows, std::int64_t{w.Form->Run.DiffCount.load()});
        QCOMPARE(w.Ui().Label1->text(), QString::number(rows));
        QVERIFY(rows <= static_cast<std::int64_t>(reference.size()));
        for (std::int64_t r = 0; r < rows; r += 1 + rows / 7) {
            const std::string& want = reference[static_cast<std::size_t>(r)];
            const std::string offset = want.substr(0, want.find('|'));
            QCOMPARE(std::stoull(std::string(w.Form->Files->Row(0, r).substr(17))),
                     std::stoull(offset));
        }
        if (run == 9)
            settled = ResidentKiB();
    }
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine, so the process size says nothing.
    return;
#endif
    QVERIFY2(
        ResidentKiB() <= settled + 4096,
        qPrintable(
            QStringLiteral("%1 KiB after 10 runs, %2 after 50").arg(settled).arg(ResidentKiB())));
}

QUORVEL_GUI_TEST_MAIN(TestInputs)
#include "tst_inputs.moc"
