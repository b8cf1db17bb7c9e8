// SPDX-License-Identifier: MIT
#pragma once
// What the window tests share: a presenter that records boxes instead of showing them, a host
// that can hold the run at a chosen block, files in a temporary folder, and a test main that
// uses the program's own application class.

#include "Unit1.h"
#include "application.h"
#include "holdinghost.h"
#include "qtcontrols.h"
#include "scratchhome.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstdio>
#include <sys/stat.h>

// The override cursor now, -1 for none (the default cursor).
inline int CursorNow()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? static_cast<int>(cursor->shape()) : -1;
}

// A box as the screen shows its texts.
struct TShownBox {
    QString Caption;
    QString Text;
    QString Informative;
    TIcon Icon = TIcon::Error;
};

struct TRecordedBox {
    TShownBox Box;
    int Cursor;
};

class TRecordingPresenter : public TMessagePresenter {
public:
    void Show(const TMessageBox& box) override
    {
        Boxes.push_back(
            {{FromUtf8(box.Caption), FromUtf8(box.Text), FromUtf8(box.Informative), box.Icon},
             CursorNow()});
    }

    // "Caption|Text" of every box so far, in order.
    [[nodiscard]] QStringList Summary() const
    {
        QStringList out;
        for (const TRecordedBox& b : Boxes)
            out << b.Box.Caption + QLatin1Char('|') + b.Box.Text;
        return out;
    }

    std::vector<TRecordedBox> Boxes;
};

// Writes data to name in dir; the absolute path as raw bytes. Written through the raw bytes,
// since a name that is not UTF-8 does not survive a round trip through QString.
inline std::string WriteFile(const QTemporaryDir& dir, const QByteArray& name,
                             const QByteArray& data)
{
    const std::string path = (QFile::encodeName(dir.path()) + '/' + name).toStdString();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr ||
        std::fwrite(data.constData(), 1, static_cast<std::size_t>(data.size()), file) !=
            static_cast<std::size_t>(data.size()) ||
        std::fclose(file) != 0)
        qFatal("cannot write a test file");
    return path;
}

// Removes files by their raw bytes when the scope ends: QTemporaryDir cannot remove a name that
// is not UTF-8, and would leave its folder behind.
class TRemoveRaw {
public:
    explicit TRemoveRaw(std::vector<std::string> paths = {}) : Paths(std::move(paths)) {}
    ~TRemoveRaw()
    {
        for (const std::string& path : Paths)
            std::remove(path.c_str());
    }
    TRemoveRaw(const TRemoveRaw&) = delete;
    TRemoveRaw& operator=(const TRemoveRaw&) = delete;

    void Add(const std::string& path) { Paths.push_back(path); }

private:
    std::vector<std::string> Paths;
};

// Gives a folder its owner's rights back when the scope ends, so that its test folder can be
// removed after a test made it read-only (as an ordinary user, nothing in it could be).
class TWritableAgain {
public:
    explicit TWritableAgain(std::string path) : Path(std::move(path)) {}
    ~TWritableAgain() { ::chmod(Path.c_str(), 0755); }
    TWritableAgain(const TWritableAgain&) = delete;
    TWritableAgain& operator=(const TWritableAgain&) = delete;

private:
    std::string Path;
};

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Qt widgets of a form, found by the names of its fields.
struct TFormWidgets {
    explicit TFormWidgets(TForm1& form)
        : Form(&QtWidget(*form.Window)), Button1(Find<QPushButton>("Button1")),
          Timer1(Find<QTimer>("Timer1")), Panel1(Find<QWidget>("Panel1")),
          ProgressBar1(Find<QProgressBar>("ProgressBar1")), Label1(Find<QLabel>("Label1")),
          SpeedButton1(Find<QToolButton>("SpeedButton1")),
          SpeedButton2(Find<QToolButton>("SpeedButton2")), Save1(Find<QFileDialog>("Save1")),
          Button2(Find<QPushButton>("Button2")), Timer2(Find<QTimer>("Timer2")),
          Label2(Find<QLabel>("Label2"))
    {
    }

    template <class TWidget>
    [[nodiscard]] TWidget* Find(const QString& name) const
    {
        return Form->findChild<TWidget*>(name);
    }
    // The list and the caption of a column.
    [[nodiscard]] QListView* List(int column) const
    {
        return Find<QListView>(QStringLiteral("Lists%1").arg(column));
    }
    [[nodiscard]] QLabel* Label(int column) const
    {
        return Find<QLabel>(QStringLiteral("Labels%1").arg(column));
    }

    QWidget* Form;
    QPushButton* Button1;
    QTimer* Timer1;
    QWidget* Panel1;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    // Null until the form has made its save dialog.
    QFileDialog* Save1;
    QPushButton* Button2;
    QTimer* Timer2;
    QLabel* Label2;
};

inline TFormWidgets Ui(TForm1& form)
{
    return TFormWidgets(form);
}

// A window on the given files with a recording presenter; optionally holding the run.
struct TWindowFixture {
    explicit TWindowFixture(std::vector<std::string> files, std::int64_t holdAt = -1)
        : Form(std::make_unique<TForm1>(QtToolkit(), std::move(files), &Presenter))
    {
        if (holdAt >= 0) {
            Hold = std::make_unique<THoldingHost>(Form->WindowHost(), holdAt);
            Form->SetRunHost(Hold.get());
        }
    }
    ~TWindowFixture()
    {
        if (Hold)
            Hold->Release();
        Form.reset();
        QtToolkit().SetScreenCursor(TCursor::Default);
    }

    [[nodiscard]] TFormWidgets Ui() const { return TFormWidgets(*Form); }
    [[nodiscard]] bool WaitState(TForm1::TState state, int ms = 20000) const
    {
        return QTest::qWaitFor([&] { return Form->State() == state; }, ms);
    }
    // Shows the window with path as the answer of every save dialog, and waits for the run to
    // finish.
    [[nodiscard]] bool ShowSavingTo(const QString& path) const
    {
        SetFileNameProvider(*Form->Window, [path](QFileDialog&) { return path; });
        Ui().Form->show();
        return WaitState(TForm1::TState::Finished);
    }
    [[nodiscard]] bool WaitHeld() const
    {
        return QTest::qWaitFor([&] { return Hold->Reached.load(); }, 20000);
    }
    // Row texts of a column as the list shows them.
    [[nodiscard]] QStringList Shown(std::int32_t column) const
    {
        QStringList out;
        const QAbstractItemModel* model = Ui().List(column)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 0).data().toString();
        return out;
    }

    TRecordingPresenter Presenter;
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<THoldingHost> Hold;
};

#define QUORVEL_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        static const TScratchHome home; /* static: also removed at QTest's exit() */               \
        TQuorvelApplication app(argc, argv);                                                       \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
