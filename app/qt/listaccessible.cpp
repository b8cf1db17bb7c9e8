// SPDX-License-Identifier: MIT
#include "listaccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMap>
#include <QPointer>

namespace {

// Set on every column list, so that the factory below tells it; the caption that labels it.
const char* const ColumnListProperty = "quorvelColumnList";
// Holds a QPointer to the label, read back at each query.
const char* const CaptionProperty = "quorvelCaption";

// Without a view or a model there are no rows; validity and range checks below lean on this zero.
[[nodiscard]] int RowsOf(const QAbstractItemView* view)
{
    return view != nullptr && view->model() != nullptr ? view->model()->rowCount(view->rootIndex())
                                                       : 0;
}

// Has no null check of its own: callers must first have found the row in range, which proves that
// view and model exist.
[[nodiscard]] QModelIndex RowOf(const QAbstractItemView* view, int row)
{
    return view->model()->index(row, 0, view->rootIndex());
}

// One row of a column's list: a list item, and the one cell of its table row.
class TRowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // Keeps a row number, not a model index, so the object stands for whatever row has that number
    // now.
    TRowAccessible(QAbstractItemView* view, int row) : View(view), Row(row) {}

    // View turns null when the widget is deleted. Only the upper end is tested, as the list makes
    // rows from checked numbers: row 5 of a list of 5 is invalid.
    [[nodiscard]] bool isValid() const override { return View && Row < RowsOf(View); }
    // A row has no QObject, so Qt cannot find its interface by object; the list keeps an id for it
    // instead.
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override
    {
        return View ? View->window()->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Asks Qt for the view's interface, which Qt caches per object; indexOfChild relies on getting
    // the same pointer each time.
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return View ? QAccessible::queryAccessibleInterface(View.data()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const QModelIndex index = RowOf(View, Row);
        if (t == QAccessible::Name) {
            const QString spoken = index.data(Qt::AccessibleTextRole).toString();
            // Without a spoken text of its own, the row is read as it is displayed.
            return spoken.isEmpty() ? index.data(Qt::DisplayRole).toString() : spoken;
        }
        if (t == QAccessible::Description)
            return index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    [[nodiscard]] QRect rect() const override
    {
        if (!isValid() || !View->isVisible())
            return {};
        // visualRect counts from the viewport, not from the view with its border, so the viewport
        // must do the mapping to the screen.
        const QRect at = View->visualRect(RowOf(View, Row));
        return {View->viewport()->mapToGlobal(at.topLeft()), at.size()};
    }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state;
        // Leaves before RowOf, which would need a model that may be gone.
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const QModelIndex index = RowOf(View, Row);
        state.selectable = true;
        state.focusable = true;
        state.disabled = !View->isEnabled();
        state.selected = isSelected();
        // The row the keys act on, while its list has the focus.
        state.focused = View->hasFocus() && View->currentIndex() == index;
        // A row scrolled out of the viewport is invisible though its list is shown; one that is
        // partly in view is not.
        state.invisible =
            !View->isVisible() || !View->viewport()->rect().intersects(View->visualRect(index));
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast is needed: the cell interface is the second base, at another address than this,
        // and the caller gets a bare void pointer.
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    [[nodiscard]] bool isSelected() const override
    {
        return isValid() && View->selectionModel() != nullptr &&
               View->selectionModel()->isSelected(RowOf(View, Row));
    }
    [[nodiscard]] QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    [[nodiscard]] QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    [[nodiscard]] int columnIndex() const override { return 0; }
    [[nodiscard]] int rowIndex() const override { return Row; }
    [[nodiscard]] int columnExtent() const override { return 1; }
    [[nodiscard]] int rowExtent() const override { return 1; }
    [[nodiscard]] QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<QAbstractItemView> View;
    const int Row;
};

// The list: its rows are its children, in order, and a table of one column for readers that
// walk tables; its caption label labels it. The rows' objects are made when first asked for.
class TListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TListAccessible(QAbstractItemView* view) : QAccessibleWidget(view, QAccessible::List)
    {
    }
    // The row objects are registered with Qt under their ids, with no QObject whose end would
    // remove them, so the list must delete them through Qt.
    ~TListAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(Rows))
            QAccessible::deleteAccessibleInterface(id);
    }
    // A copy would hold the same ids and delete the rows a second time.
    TListAccessible(const TListAccessible&) = delete;
    TListAccessible& operator=(const TListAccessible&) = delete;

    [[nodiscard]] int childCount() const override { return RowsOf(View()); }
    // Gives the same object for a row as long as its id is kept: the first child(3) makes and
    // registers it, the next finds the id in Rows. A number out of range gives null, which cellAt
    // and childAt pass on.
    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= RowsOf(View()))
            return nullptr;
        const auto known = Rows.constFind(index);
        if (known != Rows.constEnd())
            return QAccessible::accessibleInterface(*known);
        auto* row = new TRowAccessible(View(), index);
        // From here Qt's registry holds the object; only the id is remembered.
        Rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The cast is there because tableCellInterface() is not const; nothing is changed. The
        // parent test rules out rows of other lists, whose numbers would mean nothing here.
        auto* row = const_cast<QAccessibleInterface*>(child);
        if (row == nullptr || row->parent() != this || row->tableCellInterface() == nullptr)
            return -1;
        return row->tableCellInterface()->rowIndex();
    }
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override
    {
        // indexAt wants viewport coordinates. A point below the last row has no index and gives
        // null.
        const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = View()->currentIndex();
        return View()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

    [[nodiscard]] QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto out = QAccessibleWidget::relations(match);
        // match is a set of flags, so the bit is tested rather than the whole value; relations
        // found by the base class stay in the answer.
        if ((match & QAccessible::Label) != 0) {
            if (QAccessibleInterface* caption = Caption())
                out.append({caption, QAccessible::Label});
        }
        return out;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        // Everything but the table is left to the base class, which would otherwise lose its own
        // interfaces.
        return QAccessibleWidget::interface_cast(t);
    }

    [[nodiscard]] QAccessibleInterface* caption() const override { return Caption(); }
    [[nodiscard]] QAccessibleInterface* summary() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* cellAt(int row, int column) const override
    {
        return column == 0 ? child(row) : nullptr;
    }
    // With one column, selected cells and selected rows are the same count.
    [[nodiscard]] int selectedCellCount() const override { return selectedRowCount(); }
    [[nodiscard]] QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows())
            cells.append(child(row));
        return cells;
    }
    [[nodiscard]] QString columnDescription(int) const override { return {}; }
    [[nodiscard]] QString rowDescription(int) const override { return {}; }
    [[nodiscard]] int selectedColumnCount() const override { return 0; }
    [[nodiscard]] int selectedRowCount() const override
    {
        return static_cast<int>(selectedRows().size());
    }
    [[nodiscard]] int columnCount() const override { return 1; }
    [[nodiscard]] int rowCount() const override { return RowsOf(View()); }
    [[nodiscard]] QList<int> selectedColumns() const override { return {}; }
    [[nodiscard]] QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (QItemSelectionModel* selection = View()->selectionModel()) {
            // The rows come in the selection's order, which need not be ascending.
            for (const QModelIndex& index : selection->selectedRows())
                rows.append(index.row());
        }
        return rows;
    }
    [[nodiscard]] bool isColumnSelected(int) const override { return false; }
    [[nodiscard]] bool isRowSelected(int row) const override
    {
        return selectedRows().contains(row);
    }
    bool selectRow(int row) override
    {
        QItemSelectionModel* selection = View()->selectionModel();
        // The range check also proves that there is a model, which RowOf takes for granted.
        if (selection == nullptr || row < 0 || row >= RowsOf(View()))
            return false;
        // As the user's own choice of a row: the other lists follow it.
        selection->setCurrentIndex(RowOf(View(), row), QItemSelectionModel::ClearAndSelect);
        return true;
    }
    bool selectColumn(int) override { return false; }
    // One row is always selected once one was, as with the mouse and the keys.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // Rows are appended and nothing else; anything that renumbers rows lets go of the
        // objects of those from the first one changed on, to be made anew when asked for.
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged)
            return;
        // Changed data never gets here: a row object reads the model at each call, so it has
        // nothing to refresh.
        const bool reset = event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset;
        // With objects for rows 0, 2 and 5 and a change from row 3 on, lowerBound finds 5 and only
        // that one goes; a reset starts at 0 and drops all three.
        for (auto it = Rows.lowerBound(reset ? 0 : event->firstRow()); it != Rows.end();) {
            // Deleted before the entry is erased, since the entry holds the only copy of the id;
            // erase then gives the next one.
            QAccessible::deleteAccessibleInterface(it.value());
            it = Rows.erase(it);
        }
    }

private:
    // The cast holds because the constructor accepts nothing but an item view.
    [[nodiscard]] QAbstractItemView* View() const
    {
        return static_cast<QAbstractItemView*>(widget());
    }
    [[nodiscard]] QAccessibleInterface* Caption() const
    {
        // Null if no caption was set or the label has since been deleted.
        auto* label = View()->property(CaptionProperty).value<QPointer<QLabel>>().data();
        return label != nullptr ? QAccessible::queryAccessibleInterface(label) : nullptr;
    }

    // Sparse, by row number; the order of the keys is what lets modelChange drop a tail. Mutable
    // because child() is const and fills it.
    mutable QMap<int, QAccessible::Id> Rows;
};

// Qt offers it objects of every kind; null leaves an object to the other factories. The mark is
// read only when the interface is made, so it must be on the view by then.
QAccessibleInterface* ListFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view == nullptr || !view->property(ColumnListProperty).toBool())
        return nullptr;
    return new TListAccessible(view);
}

} // namespace

void TellAsColumnList(QAbstractItemView* view)
{
    // The static's initialiser runs once, so further lists share the one installed factory.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ListFactory);
        return true;
    }();
    (void)factoryInstalled;
    view->setProperty(ColumnListProperty, true);
}

void SetListCaption(QAbstractItemView* view, QLabel* label)
{
    // The weak pointer leaves the label to its owner, and a second call replaces the earlier
    // caption.
    view->setProperty(CaptionProperty, QVariant::fromValue(QPointer<QLabel>(label)));
}
