// SPDX-License-Identifier: MIT
#include "columnview.h"

#include "anchors.h"
#include "application.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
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
        return {QStyledItemDelegate::sizeHint(option, index).width(), TColumnView::RowHeight};
    }
};

QString Shown(const std::string& text)
{
    // Captions hold file names as raw bytes; the screen shows them decoded.
    return QFile::decodeName(QByteArray::fromStdString(text));
}

// A column's list: clips its texts at the right edge instead of eliding them, never paints
// its rows before it has laid them out, and paints rows appended into view without delay.
class TColumnList : public QListView {
public:
    explicit TColumnList(QWidget* parent) : QListView(parent)
    {
        setTextElideMode(Qt::ElideNone);
    }

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override
    {
        QListView::rowsInserted(parent, start, end);
        // The layout that places new rows waits for a zero-time timer, which a run's steady
        // stream of changes from the worker can hold off for a good part of a second; the
        // paint lays the rows out itself, so rows that land in view ask for one at once.
        const int top = verticalScrollBar()->value();
        if (start <= top + viewport()->height() / TColumnView::RowHeight)
            viewport()->update();
    }

    void paintEvent(QPaintEvent* event) override
    {
        // Appending rows drops the places of all rows until a zero-time timer lays them out
        // again; a paint in between would show the list empty.
        executeDelayedItemsLayout();
        QListView::paintEvent(event);
    }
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
    case Qt::AccessibleDescriptionRole: {
        if (Column == 0)
            return {};
        // Which file and offset the byte belongs to; the offset list gives the offset.
        const QString offset = textOf(0).section(QLatin1Char(' '), 0, 0);
        return QStringLiteral("%1, offset %2").arg(Name, offset);
    }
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

bool TColumnView::HasRoomFor(std::int32_t columns)
{
    // A widget that gets no memory while it is being made ends the program inside the
    // toolkit, where no handler can take it: the room is looked for first.
    return HasFreeMemory(PaintingHeadroom +
                         static_cast<std::size_t>(std::max(columns, 0)) * ColumnRoom);
}

TColumnView::TColumnView(QWidget& form, TCFiles& files, TAnchors* anchors)
    : Form(form), Files(files)
{
    const int clientHeight = form.height();
    auto* delegate = new TRowDelegate(this);
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(CaptionFactory);
        return true;
    }();
    (void)factoryInstalled;
    for (std::int32_t i = 0; i <= files.Count(); ++i) {
        auto* label = new QLabel(Shown(files.Caption(i)), &form);
        label->setObjectName(QStringLiteral("Labels%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        label->move(0, 5);
        label->adjustSize();

        auto* list = new TColumnList(&form);
        label->setProperty(ListProperty, QVariant::fromValue<QWidget*>(list));
        list->setObjectName(QStringLiteral("Lists%1").arg(i));
        Models.push_back(std::make_unique<TColumnModel>(files, i));
        list->setModel(Models.back().get());
        list->setItemDelegate(delegate);
        list->setUniformItemSizes(true);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFocusPolicy(Qt::StrongFocus);
        list->setGeometry(0, 25, 121, clientHeight - 68);
        if (anchors != nullptr)
            anchors->Add(list, akLeft | akTop | akBottom);
        // The user's changes by mouse or keyboard; selectionChanged comes before the view has
        // scrolled to a new current row, currentChanged after, so both are followed.
        QItemSelectionModel* selection = list->selectionModel();
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                [this, list] { UserChangedSelection(list); });
        connect(selection, &QItemSelectionModel::currentChanged, this,
                [this, list] { UserChangedSelection(list); });
        Labels.push_back(label);
        Lists.push_back(list);
        if (form.isVisible()) {
            label->show();
            list->show();
        }
    }
    Lists[0]->resize(200, Lists[0]->height());
}

TColumnView::~TColumnView()
{
    // The lists outlive this view (the form owns them); they must not keep our models.
    for (QListView* list : Lists)
        list->setModel(nullptr);
}

void TColumnView::Arrange()
{
    const int w0 = Lists[0]->width();
    const int cw = Form.width();
    const int n = Files.Count();
    for (int i = 1; i <= n; ++i) {
        const int s = (cw - w0 - 16) / n;
        QListView* list = Lists[static_cast<std::size_t>(i)];
        QLabel* label = Labels[static_cast<std::size_t>(i)];
        list->setGeometry(w0 + 8 + s * (i - 1), list->y(), std::max(0, s), list->height());
        label->setGeometry(list->x(), label->y(), std::max(0, list->width() - 4),
                           label->height());
    }
}

void TColumnView::SyncLists(QObject* sender)
{
    auto* source = qobject_cast<QListView*>(sender);
    if (source == nullptr || std::find(Lists.begin(), Lists.end(), source) == Lists.end())
        return;
    const QModelIndexList selected = source->selectionModel()->selectedRows();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    const int top = source->verticalScrollBar()->value();
    Syncing = true;
    for (QListView* list : Lists) {
        if (list == source)
            continue;
        QItemSelectionModel* selection = list->selectionModel();
        if (row < 0)
            selection->clear();
        else
            selection->setCurrentIndex(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect);
        list->verticalScrollBar()->setValue(top);
    }
    Syncing = false;
}

void TColumnView::SetCaption(std::int32_t column, const std::string& text)
{
    Files.SetCaption(column, text);
    QLabel* label = Labels.at(static_cast<std::size_t>(column));
    label->setText(Shown(text));
    label->adjustSize();
    // A caption longer than its column is cut off; the tooltip has it whole.
    label->setToolTip(label->text());
    Lists.at(static_cast<std::size_t>(column))->setAccessibleName(label->text());
}

void TColumnView::SetFileName(std::int32_t column, const std::string& name)
{
    Models.at(static_cast<std::size_t>(column))->SetName(Shown(name));
}

bool TColumnView::AppendRows(const TRowBatch& batch)
{
    const std::size_t columns = static_cast<std::size_t>(batch.Files) + 1;
    if (columns != Lists.size() || OutOfMemory)
        return !OutOfMemory;
    // The toolkit paints into images it allocates as it goes, and lays each list out in an
    // array of positions, one per row (grown by doubling); it does not survive when it gets
    // no memory for them. So rows are taken only while room for that is left, looked at for
    // every batch.
    const std::size_t layout = static_cast<std::size_t>(Files.CompleteRows()) + batch.Rows();
    OutOfMemory = !HasFreeMemory(PaintingHeadroom + layout * columns * 2 * sizeof(int));
    // The table first, the lists after: a list never announces a row that is not there.
    try {
        if (!OutOfMemory)
            Files.AppendRows(batch);
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
    }
    const std::int64_t rows = Files.CompleteRows();
    for (const std::unique_ptr<TColumnModel>& model : Models)
        model->ShowRows(rows);
    return !OutOfMemory;
}

void TColumnView::UserChangedSelection(QListView* list)
{
    if (!Syncing)
        SyncLists(list);
}
