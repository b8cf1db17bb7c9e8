// SPDX-License-Identifier: MIT
// The form's behaviour tests on the Qt layer: the driver works the Qt widgets as a user would
// (Qt Test's mouse and key clicks), and the main makes the application they need.

#include "application.h"
#include "formdriver.h"
#include "qtcontrols.h"
#include "scratchhome.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QScrollBar>
#include <QtTest>
#include <gtest/gtest.h>

namespace {

// Takes the place of the message box display: Show only stores the box and returns at once, so a
// test never waits on a modal box and can check afterwards what was reported and in what order.
class TRecorder : public TMessagePresenter {
public:
    void Show(const TMessageBox& box) override { Boxes.push_back(box); }
    std::vector<TMessageBox> Boxes;
};

// Drives one form through real Qt widgets, looked up by object name on every call, so no widget
// pointer is kept between steps. Open must come first, since the lookups and the form's accessor
// go through FormMade.
class TQtFormDriver : public TFormDriver {
public:
    ~TQtFormDriver() override
    {
        // The form goes first, while the recorder and the members its file name callback reads
        // through this are still alive. The cursor belongs to the shared toolkit, so it is put
        // back for the next test.
        FormMade.reset();
        QtToolkit().SetScreenCursor(TCursor::Default);
    }

    void Open(std::vector<std::string> args, const std::function<void(TForm1&)>& prepare) override
    {
        // The baseline is taken before the form is built, so a request to end made during
        // construction counts too. Had earlier tests left the count at 3, Ended would need 4.
        TerminatesBefore = TerminateRequests();
        FormMade = std::make_unique<TForm1>(QtToolkit(), std::move(args), &Recorder);
        // Answer is read when the callback runs, not now, so AnswerSave can change it between
        // saves.
        SetFileNameProvider(*FormMade->Window, [this](QFileDialog&) {
            ++Dialogs;
            return QFile::decodeName(QByteArray::fromStdString(Answer));
        });
        if (prepare)
            prepare(*FormMade);
        FormMade->Window->Show();
    }

    TForm1& Form() override { return *FormMade; }

    bool WaitFor(const std::function<bool()>& condition, int ms) override
    {
        return QTest::qWaitFor(condition, ms);
    }
    void Pump(int ms) override { QTest::qWait(ms); }

    bool Exists(const std::string& name) override { return Find(name) != nullptr; }

    std::string Text(const std::string& name) override
    {
        QWidget* widget = Get(name);
        // The window is tested first because its text is the title, not a label's or a button's
        // text.
        if (widget == Window())
            return ToUtf8(widget->windowTitle());
        if (auto* label = qobject_cast<QLabel*>(widget))
            return ToUtf8(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return ToUtf8(button->text());
        // A control of another kind fails the test but lets it go on, whereas an unknown name
        // throws in Get.
        ADD_FAILURE() << name << " has no text";
        return {};
    }
    bool Enabled(const std::string& name) override { return Get(name)->isEnabled(); }
    bool Visible(const std::string& name) override { return Get(name)->isVisible(); }
    // Asks the window which child holds its focus, which gives an answer even when the window is
    // not the active one on the desktop.
    bool Focused(const std::string& name) override { return Window()->focusWidget() == Get(name); }
    TBounds Bounds(const std::string& name) override
    {
        QWidget* widget = Get(name);
        // The window's own geometry would carry its place on the screen, so left and top are given
        // as 0.
        if (widget == Window())
            return {0, 0, widget->width(), widget->height()};
        return ToBounds(widget->geometry());
    }
    int Position(const std::string& name) override { return Bar(name)->value(); }
    int Max(const std::string& name) override { return Bar(name)->maximum(); }

    std::int64_t RowCount(const std::string& name) override
    {
        return List(name)->model()->rowCount();
    }
    std::string RowText(const std::string& name, std::int64_t row) override
    {
        QListView* list = List(name);
        return ToUtf8(list->model()->index(static_cast<int>(row), 0).data().toString());
    }
    std::int64_t ItemIndex(const std::string& name) override
    {
        const QModelIndexList selected = List(name)->selectionModel()->selectedRows();
        return selected.isEmpty() ? -1 : selected.first().row();
    }
    std::int64_t TopIndex(const std::string& name) override
    {
        // The scroll bar's value serves as a row number, which holds as long as the list scrolls
        // by item and not by pixel.
        return List(name)->verticalScrollBar()->value();
    }

    void Click(const std::string& name, int row) override
    {
        QWidget* widget = Get(name);
        if (auto* list = qobject_cast<QListView*>(widget)) {
            // The row is counted from the top one shown: with row 40 at the top, row 3 means index
            // 43. visualRect answers in viewport coordinates, so the click goes to the viewport,
            // not to the list.
            const int at = list->verticalScrollBar()->value() + row;
            const QRect rect = list->visualRect(list->model()->index(at, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    void Focus(const std::string& name) override { Get(name)->setFocus(Qt::TabFocusReason); }

    void Key(TTestKey key, int modifiers) override
    {
        // Indexed by TTestKey's value, so the order must match the enum: LetterH is 8 and picks
        // Qt::Key_H.
        static const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Escape,   Qt::Key_Tab,  Qt::Key_Down,
                                       Qt::Key_Up,     Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End,
                                       Qt::Key_H,      Qt::Key_D};
        Qt::KeyboardModifiers held;
        if ((modifiers & mdShift) != 0)
            held |= Qt::ShiftModifier;
        if ((modifiers & mdCtrl) != 0)
            held |= Qt::ControlModifier;
        if ((modifiers & mdAlt) != 0)
            held |= Qt::AltModifier;
        QWidget* target = Window()->focusWidget() != nullptr ? Window()->focusWidget() : Window();
        QTest::keyClick(target, keys[static_cast<int>(key)], held);
    }
    void RequestClose() override { Window()->close(); }
    void ResizeClient(int width, int height) override { Window()->resize(width, height); }

    bool Ended() override
    {
        // A close the form refuses leaves the window visible, so this stays false.
        return TerminateRequests() > TerminatesBefore || !Window()->isVisible();
    }
    std::vector<TMessageBox> Boxes() override { return Recorder.Boxes; }
    void AnswerSave(const std::string& path) override { Answer = path; }
    int SaveDialogsShown() override { return Dialogs; }

private:
    QWidget* Window() { return &QtWidget(*FormMade->Window); }
    QWidget* Find(const std::string& name)
    {
        const QString wanted = QString::fromStdString(name);
        // findChild searches only below the window, so the window's own name is compared
        // separately.
        return Window()->objectName() == wanted ? Window() : Window()->findChild<QWidget*>(wanted);
    }
    QWidget* Get(const std::string& name)
    {
        QWidget* widget = Find(name);
        // A test that names a control the window lacks stops here rather than crashing.
        if (widget == nullptr)
            throw std::runtime_error("no control named " + name);
        return widget;
    }
    QListView* List(const std::string& name)
    {
        auto* list = qobject_cast<QListView*>(Get(name));
        if (list == nullptr)
            throw std::runtime_error(name + " is not a list");
        return list;
    }
    QProgressBar* Bar(const std::string& name)
    {
        auto* bar = qobject_cast<QProgressBar*>(Get(name));
        if (bar == nullptr)
            throw std::runtime_error(name + " is not a progress bar");
        return bar;
    }

    // Declared before FormMade because the form is given its address and must not outlive it.
    TRecorder Recorder;
    std::unique_ptr<TForm1> FormMade;
    std::string Answer;
    int Dialogs = 0;
    int TerminatesBefore = 0;
};

} // namespace

std::unique_ptr<TFormDriver> MakeFormDriver()
{
    return std::make_unique<TQtFormDriver>();
}

int main(int argc, char** argv)
{
    // Google Test takes its own options out of argc and argv before the application sees them.
    testing::InitGoogleTest(&argc, argv);
    static const TScratchHome home; // static: also removed at an exit()
    TQuorvelApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
