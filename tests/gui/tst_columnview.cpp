// SPDX-License-Identifier: MIT
// The column view: the layout of the file columns and the coupling of the lists.

#include "guitest.h"

#include <QScrollBar>

namespace {

// A window of the given client size holding a view of n file columns.
struct TViewFixture {
    TViewFixture(int n, QSize client)
        : Window(QtToolkit().MakeWindow("Form1", "columns", 0, 0, client.width(), client.height())),
          Form(QtWidget(*Window)), Files(n)
    {
        // Sizeable, as the main window is by the time its columns are laid out.
        Form.setMinimumSize(0, 0);
        Form.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        View = std::make_unique<TColumnView>(*Window, Files);
    }

    // That many difference rows, at offsets 0, 1, 2, ...
    void Fill(int rows)
    {
        TRowBatch batch;
        batch.FileCount = Files.Count();
        for (int r = 0; r < rows; ++r) {
            batch.Offsets.push_back(static_cast<std::uint64_t>(r));
            for (int c = 1; c <= Files.Count(); ++c)
                batch.AddValue(static_cast<std::int16_t>((r + c) % 256));
        }
        std::vector<TRowBatch> batches{std::move(batch)};
        View->AppendRows(batches);
    }

    // The list and the caption of a column, as Qt widgets.
    [[nodiscard]] QListView* List(int column) const
    {
        return Form.findChild<QListView*>(QStringLiteral("Lists%1").arg(column));
    }
    [[nodiscard]] QLabel* Label(int column) const
    {
        return Form.findChild<QLabel*>(QStringLiteral("Labels%1").arg(column));
    }

    // Every list's selected row and top row, one "selected/top" per list.
    [[nodiscard]] QStringList Positions() const
    {
        QStringList out;
        for (int c = 0; c <= Files.Count(); ++c) {
            QListView* list = List(c);
            const QModelIndexList selected = list->selectionModel()->selectedRows();
            out << QStringLiteral("%1/%2")
                       .arg(selected.isEmpty() ? -1 : selected.first().row())
                       .arg(list->verticalScrollBar()->value());
        }
        return out;
    }

    std::unique_ptr<TWindowControl> Window;
    QWidget& Form;
    TCFiles Files;
    std::unique_ptr<TColumnView> View;
};

} // namespace

class TestColumnView : public QObject {
    Q_OBJECT

private slots:
    void constructionGeometry();
    void arrange_data();
    void arrange();
    void listsFollowBottomEdge();
    void syncByMouse_data();
    void syncByMouse();
    void syncByKeyboard_data();
    void syncByKeyboard();
    void scrollMovesOneListAlone();
    void syncIgnoresOtherSenders();
    void rowsAppearPerBatch();
    void growingListsStayCoupled_data();
    void growingListsStayCoupled();
    void rowsStayPaintedWhileAppending();
    void rowsInViewPaintWithoutTimers();
    void narrowColumnsClipNotElide();
    void captionsKeepToTheirColumns();
    void manyListsKeepNothingPerRow();
};

void TestColumnView::constructionGeometry()
{
    TViewFixture v(2, {570, 388});
    for (int c = 0; c <= 2; ++c) {
        QCOMPARE(v.Label(c)->y(), 5);
        QCOMPARE(v.List(c)->geometry().top(), 25);
        QCOMPARE(v.List(c)->height(), 388 - 68);
        QVERIFY(v.List(c)->uniformItemSizes());
        QCOMPARE(v.List(c)->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
        QCOMPARE(v.List(c)->selectionMode(), QAbstractItemView::SingleSelection);
    }
    QCOMPARE(v.List(0)->geometry(), QRect(0, 25, 200, 320));
}

void TestColumnView::arrange_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<QList<int>>("lefts");
    QTest::addColumn<int>("width");

    QTest::newRow("one file spans 208 to CW-8") << 1 << 570 << QList<int>{208} << 354;
    QTest::newRow("two files at 570") << 2 << 570 << QList<int>{208, 385} << 177;
    QTest::newRow("four files at 570, remainder to the margin")
        << 4 << 570 << QList<int>{208, 296, 384, 472} << 88;
    QTest::newRow("three files at 901") << 3 << 901 << QList<int>{208, 436, 664} << 228;
    // s truncates toward zero: (213 - 216) / 2 is -1, not -2.
    QTest::newRow("negative share truncates toward zero") << 2 << 213 << QList<int>{208, 207} << 0;
    QTest::newRow("negative share") << 3 << 150 << QList<int>{208, 186, 164} << 0;
    QList<int> crowd(400, 208);
    QTest::newRow("more files than the width holds") << 400 << 570 << crowd << 0;
}

void TestColumnView::arrange()
{
    QFETCH(int, n);
    QFETCH(int, clientWidth);
    QFETCH(QList<int>, lefts);
    QFETCH(int, width);

    TViewFixture v(n, {clientWidth, 388});
    v.View->SetCaption(1, "a rather long caption that is wider than any column here");
    v.View->Arrange();
    QCOMPARE(v.List(0)->geometry(), QRect(0, 25, 200, 320));
    for (int i = 1; i <= n; ++i) {
        QListView* list = v.List(i);
        QLabel* label = v.Label(i);
        QCOMPARE(list->x(), lefts[i - 1]);
        QCOMPARE(list->width(), width);
        QCOMPARE(list->y(), 25);
        QCOMPARE(list->height(), 320);
        QCOMPARE(label->x(), list->x());
        QCOMPARE(label->width(), std::max(0, list->width() - 4));
        QCOMPARE(label->y(), 5);
    }
    if (width > 0) {
        const int right = v.List(n)->geometry().right() + 1;
        QCOMPARE(clientWidth - right, 8 + (clientWidth - 216) % n);
    }
}

void TestColumnView::listsFollowBottomEdge()
{
    TViewFixture v(2, {570, 388});
    v.View->Arrange();
    v.Form.show();
    const QRect label = v.Label(1)->geometry();
    for (const int height : {500, 360, 388}) {
        v.Form.resize(570, height);
        for (int c = 0; c <= 2; ++c) {
            QCOMPARE(v.List(c)->y(), 25);
            QCOMPARE(v.List(c)->height(), height - 68);
        }
        QCOMPARE(v.Label(1)->geometry(), label);
    }
}

void TestColumnView::syncByMouse_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("offset list") << 0;
    QTest::newRow("first file list") << 1;
    QTest::newRow("last file list") << 3;
}

void TestColumnView::syncByMouse()
{
    QFETCH(int, source);
    TViewFixture v(3, {570, 388});
    v.Fill(500);
    v.View->Arrange();
    v.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.Form));
    QListView* list = v.List(source);
    QCOMPARE(list->sizeHintForRow(0), RowHeight);
    list->verticalScrollBar()->setValue(120);
    const QRect row = list->visualRect(list->model()->index(125, 0));
    QVERIFY(list->viewport()->rect().contains(row.center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(v.Positions(), QStringList(4, QStringLiteral("125/120")));
}

void TestColumnView::syncByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("expected"); // "selected/top" in every list

    // 320 pixels of list show 24 whole rows of 13.
    QTest::newRow("down arrow past the bottom") << int(Qt::Key_Down) << 30 << "30/7";
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 2 << "46/23";
    QTest::newRow("end") << int(Qt::Key_End) << 1 << "499/476";
}

void TestColumnView::syncByKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(QString, expected);
    TViewFixture v(2, {570, 388});
    v.Fill(500);
    v.View->Arrange();
    v.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.Form));
    QListView* list = v.List(2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(v.Positions(), QStringList(3, QStringLiteral("0/0")));
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(list, Qt::Key(key));
    const QStringList positions = v.Positions();
    QCOMPARE(positions, QStringList(3, positions[2]));
    QCOMPARE(positions[2], expected);
}

void TestColumnView::scrollMovesOneListAlone()
{
    TViewFixture v(2, {570, 388});
    v.Fill(300);
    v.View->Arrange();
    v.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.Form));
    QListView* first = v.List(1);
    QTest::mouseClick(first->viewport(), Qt::LeftButton, {},
                      first->visualRect(first->model()->index(3, 0)).center());
    QCOMPARE(v.Positions(), QStringList(3, QStringLiteral("3/0")));

    // A wheel turn and a drag of the scroll bar move that list only.
    QWheelEvent wheel(QPointF(20, 20), first->viewport()->mapToGlobal(QPointF(20, 20)), {},
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(first->viewport(), &wheel);
    QVERIFY(first->verticalScrollBar()->value() > 0);
    v.List(2)->verticalScrollBar()->setValue(50);
    const int firstTop = first->verticalScrollBar()->value();
    QCOMPARE(v.Positions(), (QStringList{"3/0", QStringLiteral("3/%1").arg(firstTop), "3/50"}));

    // They come together at the next change of selection.
    QListView* second = v.List(2);
    QTest::mouseClick(second->viewport(), Qt::LeftButton, {},
                      second->visualRect(second->model()->index(55, 0)).center());
    QCOMPARE(v.Positions(), QStringList(3, QStringLiteral("55/50")));
}

void TestColumnView::syncIgnoresOtherSenders()
{
    TViewFixture v(2, {570, 388});
    v.Fill(10);
    // A list of another view, and none.
    TViewFixture other(2, {570, 388});
    other.Fill(10);
    other.View->List(1).SetItemIndex(4);
    v.View->SyncLists(&other.View->List(1));
    v.View->SyncLists(nullptr);
    QCOMPARE(v.Positions(), QStringList(3, QStringLiteral("-1/0")));
}

void TestColumnView::rowsAppearPerBatch()
{
    // The limit's worth of rows is there as soon as its batch has been appended.
    TViewFixture v(2, {570, 388});
    QSignalSpy inserted(v.List(1)->model(), &QAbstractItemModel::rowsInserted);
    v.Fill(32735);
    v.Fill(2);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(v.List(1)->model()->rowCount(), 32737);
    QCOMPARE(v.List(2)->model()->index(32734, 0).data().toString(),
             QStringLiteral("0xE0    224")); // byte (32734 + 2) % 256
    QCOMPARE(v.Files.CompleteRows(), 32737);
}

void TestColumnView::growingListsStayCoupled_data()
{
    QTest::addColumn<QList<int>>("appends"); // rows appended, one batch each

    // 320 pixels of list show 24 whole rows of 13.
    QTest::newRow("within the view") << QList<int>{3};
    QTest::newRow("past the view at once") << QList<int>{500};
    QTest::newRow("filling the view, then past it, then growing") << QList<int>{3, 21, 1, 200, 1};
    QTest::newRow("one row at a time past the view") << QList<int>{23, 1, 1, 1, 1};
}

void TestColumnView::growingListsStayCoupled()
{
    // However a list takes its grown row count, every list scrolls over exactly its rows, and
    // the coupled lists reach the last row together with it in view.
    QFETCH(QList<int>, appends);
    TViewFixture v(2, {570, 388});
    v.View->Arrange();
    v.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.Form));
    const int shown = 24;
    int rows = 0;
    for (const int count : appends) {
        v.Fill(count);
        rows += count;
        const int max = std::max(0, rows - shown);
        for (int c = 0; c <= 2; ++c) {
            QListView* list = v.List(c);
            const QString which = QStringLiteral("list %1 at %2 rows").arg(c).arg(rows);
            QVERIFY2(list->model()->rowCount() == rows, qPrintable(which));
            QVERIFY2(list->verticalScrollBar()->maximum() == max, qPrintable(which));
            QVERIFY2(list->verticalScrollBar()->value() == 0, qPrintable(which));
            QTRY_VERIFY2(list->verticalScrollBar()->isVisible() == (max > 0), qPrintable(which));
        }
    }
    const int max = std::max(0, rows - shown);
    QListView* second = v.List(2);
    QTest::mouseClick(second->viewport(), Qt::LeftButton, {},
                      second->visualRect(second->model()->index(0, 0)).center());
    QTest::keyClick(second, Qt::Key_End);
    QCOMPARE(v.Positions(), QStringList(3, QStringLiteral("%1/%2").arg(rows - 1).arg(max)));
    for (int c = 0; c <= 2; ++c) {
        QListView* list = v.List(c);
        const QRect last = list->visualRect(list->model()->index(rows - 1, 0));
        QVERIFY2(list->viewport()->rect().contains(last), qPrintable(QString::number(c)));
    }
    // Rows appended once the lists stand at the end leave them where they are.
    v.Fill(50);
    QCOMPARE(v.Positions(), QStringList(3, QStringLiteral("%1/%2").arg(rows - 1).arg(max)));
    QCOMPARE(second->verticalScrollBar()->maximum(), rows + 50 - shown);
    QTest::keyClick(second, Qt::Key_End);
    QCOMPARE(v.Positions(),
             QStringList(3, QStringLiteral("%1/%2").arg(rows + 49).arg(rows + 50 - shown)));
}

namespace {

// Whether the image holds a dark pixel (text) in rect.
bool HasText(const QImage& image, QRect rect)
{
    rect &= image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                return true;
    return false;
}

} // namespace

void TestColumnView::rowsStayPaintedWhileAppending()
{
    TViewFixture v(2, {570, 388});
    v.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.Form));
    v.Fill(3);
    QTest::qWait(20);
    const QRect firstRow(0, 0, 150, RowHeight);
    for (int c = 0; c <= 2; ++c)
        QVERIFY(HasText(v.List(c)->viewport()->grab().toImage(), firstRow));
    // A paint that comes between an append and the event loop's next turn still shows
    // the rows, old and new.
    v.Fill(3);
    for (int c = 0; c <= 2; ++c) {
        const QImage shot = v.List(c)->viewport()->grab().toImage();
        QVERIFY2(HasText(shot, firstRow), qPrintable(QStringLiteral("list %1").arg(c)));
        QVERIFY(HasText(shot, firstRow.translated(0, 5 * RowHeight)));
    }
}

namespace {

// Counts the paint events of the widgets it watches.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void TestColumnView::rowsInViewPaintWithoutTimers()
{
    // During a run the worker's stream of queued changes keeps the event loop from its
    // timers, the lists' own delayed layout among them, for a good part of a second; only
    // posted events come through. First rows must be painted by those alone.
    TViewFixture v(2, {570, 388});
    v.View->Arrange();
    v.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.Form));
    QTest::qWait(20);
    std::vector<std::unique_ptr<TPaintCounter>> counters;
    for (int c = 0; c <= 2; ++c) {
        counters.push_back(std::make_unique<TPaintCounter>());
        v.List(c)->viewport()->installEventFilter(counters.back().get());
    }
    v.Fill(3);
    QCoreApplication::sendPostedEvents();
    for (int c = 0; c <= 2; ++c)
        QVERIFY2(counters[static_cast<std::size_t>(c)]->Paints > 0,
                 qPrintable(QStringLiteral("list %1").arg(c)));
}

void TestColumnView::narrowColumnsClipNotElide()
{
    // The same rows in a wide and in a narrow file column: the narrow one shows the left part
    // of each text exactly as the wide one does, with no ellipsis in place of the rest.
    TViewFixture wide(1, {570, 388});
    TViewFixture narrow(1, {216 + 40, 388});
    for (TViewFixture* v : {&wide, &narrow}) {
        v->Fill(3);
        v->Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v->Form));
        v->View->Arrange();
    }
    QCOMPARE(narrow.List(1)->width(), 40);
    QTest::qWait(20);
    QListView* narrowList = narrow.List(1);
    const QImage cut = narrowList->viewport()->grab().toImage();
    const QImage whole = wide.List(1)->viewport()->grab().toImage();
    const QRect seen(0, 0, narrowList->viewport()->width() - 6, 3 * RowHeight);
    QVERIFY(HasText(cut, seen));
    QCOMPARE(cut.copy(seen), whole.copy(seen));
    // The whole text is at hand where the column is too narrow for it.
    QCOMPARE(narrowList->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("0x01    001"));
}

// A caption sizes its label to its text until the columns are laid out; after that, one that
// changes (the run adds the file's size) is cut to its column as the layout cuts it, since the
// labels are transparent and would run over one another.
void TestColumnView::captionsKeepToTheirColumns()
{
    TViewFixture v(3, {570, 388});
    const std::string longName(80, 'n');
    v.View->SetCaption(1, longName);
    QVERIFY(v.Label(1)->width() > 300);
    v.View->Arrange();
    QCOMPARE(v.Label(1)->width(), 118 - 4);
    for (std::int32_t c = 1; c <= 3; ++c) {
        v.View->SetCaption(c, longName + " <123456b>");
        QCOMPARE(v.Label(c)->x(), v.List(c)->x());
        QCOMPARE(v.Label(c)->width(), v.List(c)->width() - 4);
        QCOMPARE(v.Label(c)->text(), QString::fromStdString(longName + " <123456b>"));
    }
    // The offset column is not laid out and keeps its label sized to its text.
    v.View->SetCaption(0, "OFFSET");
    QCOMPARE(v.Label(0)->width(), v.Label(0)->sizeHint().width());
}

// Lists of 32735 rows each keep nothing per row: 301 of them cost about what a few cost.
void TestColumnView::manyListsKeepNothingPerRow()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's own bookkeeping makes the process size say nothing");
#endif
    const auto residentKiB = [] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0L;
        return statm.readAll().split(' ').value(1).toLong() * 4;
    };
    TViewFixture v(300, {570, 388});
    v.View->Arrange();
    v.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.Form));
    const long before = residentKiB();
    v.Fill(32735);
    // Whatever the lists would lay out, they lay out now.
    for (std::int32_t c = 0; c <= 300; ++c)
        v.List(c)->doItemsLayout();
    QApplication::processEvents();
    v.List(150)->scrollToBottom();
    QApplication::processEvents();
    const long grown = residentKiB() - before;
    // The table holds 32735 x (8 + 300 x 2) bytes, about 19 MiB; two positions per row and
    // list, as the toolkit's own list layout keeps, would add 77 MiB.
    qInfo("grown by %ld KiB", grown);
    QVERIFY2(grown < 40 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(grown)));
    QCOMPARE(v.List(150)->verticalScrollBar()->value(),
             32735 - v.List(150)->viewport()->height() / RowHeight);
}

QUORVEL_GUI_TEST_MAIN(TestColumnView)
#include "tst_columnview.moc"
