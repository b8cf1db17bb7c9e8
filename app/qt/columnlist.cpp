// SPDX-License-Identifier: MIT
#include "columnlist.h"

#include "listaccessible.h"
#include "qtcontrols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <algorithm>
#include <memory>
#include <new>

namespace {

// Every row exactly RowHeight pixels tall, whatever the style would add around the text.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight};
    }
};

// A column's list. Every row is RowHeight pixels tall, so where a row stands follows from
// its number alone: the list keeps nothing per row (the toolkit's own list layout keeps two
// positions per row, which for hundreds of lists of 32735 rows came to tens of megabytes),
// and rows appended are in place at once. Texts are clipped at the right edge, not elided.
// The scroll bar counts rows: its value is the top row.
class TColumnList : public QListView {
public:
    explicit TColumnList(QWidget* parent) : QListView(parent)
    {
        // Before anything asks for the list's accessible object.
        TellAsColumnList(this);
        setTextElideMode(Qt::ElideNone);
    }

    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override
    {
        if (!Holds(index))
            return {};
        return {0, (index.row() - Top()) * RowHeight, RowWidth(), RowHeight};
    }

    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override
    {
        if (point.y() < 0 || point.x() < 0 || point.x() >= RowWidth())
            return {};
        return RowIndex(Top() + point.y() / RowHeight);
    }

    void scrollTo(const QModelIndex& index, ScrollHint hint) override
    {
        if (!Holds(index))
            return;
        const int row = index.row();
        const int shown = WholeRowsShown();
        int top = Top();
        switch (hint) {
        case EnsureVisible:
            if (row < top)
                top = row;
            else if (row >= top + shown)
                top = row - shown + 1;
            break;
        case PositionAtTop:
            top = row;
            break;
        case PositionAtBottom:
            top = row - shown + 1;
            break;
        case PositionAtCenter:
            top = row - shown / 2;
            break;
        }
        verticalScrollBar()->setValue(top);
    }

    void doItemsLayout() override
    {
        // Nothing to place: rows stand where their numbers put them.
        QAbstractItemView::doItemsLayout();
    }

protected:
    [[nodiscard]] int horizontalOffset() const override { return 0; }
    [[nodiscard]] int verticalOffset() const override { return Top() * RowHeight; }

    [[nodiscard]] QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers) override
    {
        const int rows = Rows();
        if (rows == 0)
            return {};
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return RowIndex(0);
        // A page is the rows shown less one, so that one row stays in view.
        const int page = std::max(1, WholeRowsShown() - 1);
        int row = current.row();
        switch (action) {
        case MoveUp:
        case MovePrevious:
            --row;
            break;
        case MoveDown:
        case MoveNext:
            ++row;
            break;
        case MovePageUp:
            row -= page;
            break;
        case MovePageDown:
            row += page;
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = rows - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
        }
        return RowIndex(std::clamp(row, 0, rows - 1));
    }

    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override
    {
        if (selectionModel() == nullptr)
            return;
        const QRect area = rect.normalized();
        const int rows = Rows();
        int first = Top() + std::max(0, area.top()) / RowHeight;
        int last = Top() + std::max(0, area.bottom()) / RowHeight;
        QItemSelection selection;
        if (first < rows) {
            last = std::min(last, rows - 1);
            selection.select(RowIndex(first), RowIndex(last));
        }
        selectionModel()->select(selection, command);
    }

    [[nodiscard]] QRegion visualRegionForSelection(const QItemSelection& selection) const override
    {
        QRegion region;
        const int top = Top();
        const int bottom = top + WholeRowsShown() + 1;
        for (const QItemSelectionRange& range : selection) {
            if (range.parent() != rootIndex() || range.left() > modelColumn() ||
                range.right() < modelColumn())
                continue;
            const int first = std::max(range.top(), top);
            const int last = std::min(range.bottom(), bottom);
            if (first <= last)
                region +=
                    QRect(0, (first - top) * RowHeight, RowWidth(), (last - first + 1) * RowHeight);
        }
        return region;
    }

    void updateGeometries() override
    {
        const int shown = WholeRowsShown();
        QScrollBar* bar = verticalScrollBar();
        bar->setSingleStep(1);
        bar->setPageStep(std::max(1, shown));
        bar->setRange(0, std::max(0, Rows() - shown));
        QAbstractItemView::updateGeometries();
    }

    void scrollContentsBy(int, int) override { viewport()->update(); }

    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractItemView::resizeEvent(event);
        updateGeometries();
    }

    void rowsInserted(const QModelIndex& parent, int start, int end) override
    {
        QAbstractItemView::rowsInserted(parent, start, end);
        if (start == 0)
            HintWidth = -1;
        TakeRowCount();
        // Rows that land in view are painted at once.
        if (start <= Top() + WholeRowsShown())
            viewport()->update();
    }

    void focusInEvent(QFocusEvent* event) override
    {
        // Entering the list is told once: the toolkit tells the list, which holds the keyboard
        // focus, when the focus has arrived. The row made current on the way in is not told
        // apart; a reader finds it as the list's focused row.
        Entering = true;
        QListView::focusInEvent(event);
        Entering = false;
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        // Only the list the user works in tells a screen reader where the focus is: the
        // coupled lists follow it without taking the focus.
        if (QAccessible::isActive() && hasFocus() && !Entering && Holds(current)) {
            QAccessibleEvent event(this, QAccessible::Focus);
            event.setChild(current.row());
            QAccessible::updateAccessibility(&event);
        }
        QAbstractItemView::currentChanged(current, previous);
    }

    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        if (QAccessible::isActive()) {
            const QModelIndex added = selected.indexes().value(0);
            if (Holds(added)) {
                QAccessibleEvent event(this, QAccessible::SelectionAdd);
                event.setChild(added.row());
                QAccessible::updateAccessibility(&event);
            }
            const QModelIndex removed = deselected.indexes().value(0);
            if (Holds(removed)) {
                QAccessibleEvent event(this, QAccessible::SelectionRemove);
                event.setChild(removed.row());
                QAccessible::updateAccessibility(&event);
            }
        }
        QAbstractItemView::selectionChanged(selected, deselected);
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (model() == nullptr)
            return;
        QPainter painter(viewport());
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QStyle::State state = option.state;
        const bool enabled = (state & QStyle::State_Enabled) != 0;
        const QModelIndex current = currentIndex();
        const bool focus = hasFocus() || viewport()->hasFocus();
        const int top = Top();
        const int first = top + std::max(0, event->rect().top()) / RowHeight;
        const int last =
            std::min(Rows() - 1, top + std::max(0, event->rect().bottom()) / RowHeight);
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = RowIndex(row);
            option.rect = visualRect(index);
            option.state = state;
            if (selectionModel() != nullptr && selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (enabled)
                option.palette.setCurrentColorGroup(QPalette::Normal);
            if (focus && index == current)
                option.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }

private:
    // The scroll bar takes a grown row count. Told of a new range, the scroll area lays the
    // list out again in a queued call, and the view's own update starts a timer: for hundreds
    // of lists, each append cost that many events. While the bar is shown and only grows, the
    // layout cannot change and the top row stays, so the range is set quietly.
    void TakeRowCount()
    {
        QScrollBar* bar = verticalScrollBar();
        const int max = std::max(0, Rows() - WholeRowsShown());
        if (bar->maximum() > 0 && max >= bar->maximum() && bar->minimum() == 0) {
            const QSignalBlocker quiet(bar);
            bar->setRange(0, max);
            return;
        }
        updateGeometries();
    }

    [[nodiscard]] int Top() const { return verticalScrollBar()->value(); }
    [[nodiscard]] int Rows() const
    {
        return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
    }
    [[nodiscard]] int WholeRowsShown() const { return viewport()->height() / RowHeight; }
    [[nodiscard]] QModelIndex RowIndex(int row) const
    {
        if (model() == nullptr || row < 0 || row >= Rows())
            return {};
        return model()->index(row, modelColumn(), rootIndex());
    }
    [[nodiscard]] bool Holds(const QModelIndex& index) const
    {
        return index.isValid() && index.model() == model() && index.parent() == rootIndex() &&
               index.column() == modelColumn() && index.row() < Rows();
    }
    // Rows are as wide as the list, or as the first row's text where that is wider (one
    // width for all, as the rows are alike).
    [[nodiscard]] int RowWidth() const
    {
        if (HintWidth < 0 && Rows() > 0) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const QModelIndex first = RowIndex(0);
            HintWidth = itemDelegateForIndex(first)->sizeHint(option, first).width();
        }
        return std::max(viewport()->width(), HintWidth);
    }

    mutable int HintWidth = -1;
    // Set while the focus comes in.
    bool Entering = false;
};

// A caption label as assistive technology sees it: static text that labels its list.
class TCaptionAccessible : public QAccessibleWidget {
public:
    TCaptionAccessible(QLabel* label, QWidget* list)
        : QAccessibleWidget(label, QAccessible::StaticText), List(list)
    {
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        // Not the tooltip, which repeats the caption.
        if (t == QAccessible::Description)
            return {};
        return QAccessibleWidget::text(t);
    }

    [[nodiscard]] QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto out = QAccessibleWidget::relations(match);
        QAccessibleInterface* list = List ? QAccessible::queryAccessibleInterface(List) : nullptr;
        if ((match & QAccessible::Labelled) != 0 && list != nullptr)
            out.append({list, QAccessible::Labelled});
        return out;
    }

private:
    QPointer<QWidget> List;
};

// The labels carry their list as the buddy property rather than as QLabel's buddy, which
// would turn an "&" in a file name into a shortcut and hide it from the caption.
const char* const ListProperty = "quorvelList";

QAccessibleInterface* CaptionFactory(const QString&, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    if (label == nullptr)
        return nullptr;
    auto* list = label->property(ListProperty).value<QWidget*>();
    return list != nullptr ? new TCaptionAccessible(label, list) : nullptr;
}

// "0x63    099" read as "0x63 099": the screen's column padding means nothing aloud.
QString Spoken(QString text)
{
    return text.simplified();
}

} // namespace

TColumnModel::TColumnModel(const TCFiles& files, std::int32_t column, QObject* parent)
    : QAbstractListModel(parent), Files(files), Column(column)
{
}

int TColumnModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Rows;
}

QVariant TColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Rows)
        return {};
    // The texts are made from the row's values only when a view asks for them.
    const auto textOf = [&](std::int32_t column) {
        const std::string text = Files.Row(column, index.row());
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // the whole text where the column is too narrow for it
        return textOf(Column);
    case Qt::AccessibleTextRole:
        return Spoken(textOf(Column));
    case Qt::AccessibleDescriptionRole:
        if (!Describe)
            return {};
        return FromUtf8(Describe(index.row()));
    default:
        return {};
    }
}

void TColumnModel::ShowRows(std::int64_t rows)
{
    const int shown = static_cast<int>(rows);
    if (shown <= Rows)
        return;
    beginInsertRows({}, Rows, shown - 1);
    Rows = shown;
    endInsertRows();
}

namespace {

// A column's list as the form sees it.
class TQtList : public TQtControl<TListControl, TColumnList> {
public:
    TQtList(TColumnList* list, const TCFiles& files, std::int32_t column)
        : TQtControl(list), Model(files, column)
    {
        list->setModel(&Model);
        // Every row exactly RowHeight pixels tall, whatever the style would add.
        list->setItemDelegate(new TRowDelegate(list));
        // The user's changes by mouse or keyboard; selectionChanged comes before the view has
        // scrolled to a new current row, currentChanged after, so both are followed.
        QItemSelectionModel* selection = list->selectionModel();
        QObject::connect(selection, &QItemSelectionModel::selectionChanged, list,
                         [this] { UserChanged(); });
        QObject::connect(selection, &QItemSelectionModel::currentChanged, list,
                         [this] { UserChanged(); });
    }
    ~TQtList() override
    {
        // The columns are going: letting go of the model is no user's change to pass on.
        OnSelect = nullptr;
        // The model goes before the list (which the base deletes last): the list must not
        // keep it.
        if (Widget)
            Widget->setModel(nullptr);
    }

    void ShowRows(std::int64_t rows) override { Model.ShowRows(rows); }
    [[nodiscard]] std::int64_t RowCount() const override { return Model.rowCount(); }
    [[nodiscard]] std::int64_t ItemIndex() const override
    {
        const QModelIndexList selected = Widget->selectionModel()->selectedRows();
        return selected.isEmpty() ? -1 : selected.first().row();
    }
    void SetItemIndex(std::int64_t row) override
    {
        Setting = true;
        QItemSelectionModel* selection = Widget->selectionModel();
        if (row < 0 || row >= Model.rowCount())
            selection->clear();
        else
            selection->setCurrentIndex(Model.index(static_cast<int>(row), 0),
                                       QItemSelectionModel::ClearAndSelect);
        Setting = false;
    }
    [[nodiscard]] std::int64_t TopIndex() const override
    {
        return Widget->verticalScrollBar()->value();
    }
    void SetTopIndex(std::int64_t row) override
    {
        Setting = true;
        Widget->verticalScrollBar()->setValue(static_cast<int>(row));
        Setting = false;
    }
    void SetOnUserSelect(std::function<void()> onSelect) override
    {
        OnSelect = std::move(onSelect);
    }
    void SetRowDescription(std::function<std::string(std::int64_t)> describe) override
    {
        Model.SetDescription(std::move(describe));
    }

private:
    void UserChanged()
    {
        if (!Setting && OnSelect)
            OnSelect();
    }

    TColumnModel Model;
    std::function<void()> OnSelect;
    // Set while the program moves the list, so its changes are not taken as the user's.
    bool Setting = false;
};

} // namespace

std::unique_ptr<TListControl> MakeColumnList(QWidget& window, const QString& name,
                                             const TCFiles& files, std::int32_t column,
                                             const QRect& bounds)
{
    auto* list = new TColumnList(&window);
    list->setObjectName(name);
    auto control = std::make_unique<TQtList>(list, files, column);
    list->setUniformItemSizes(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setGeometry(bounds);
    return control;
}

void MarkCaptionOf(QLabel* label, QWidget* list)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(CaptionFactory);
        return true;
    }();
    (void)factoryInstalled;
    label->setProperty(ListProperty, QVariant::fromValue<QWidget*>(list));
    if (auto* view = qobject_cast<QAbstractItemView*>(list))
        SetListCaption(view, label);
}
