// SPDX-License-Identifier: MIT
#include "columnview.h"

#include "anchors.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStyledItemDelegate>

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
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Rows)
        return {};
    const std::string_view text = Files.Row(Column, index.row());
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void TColumnModel::BeginAppend(std::int64_t newRows)
{
    PendingRows = static_cast<int>(newRows);
    if (PendingRows > Rows)
        beginInsertRows({}, Rows, PendingRows - 1);
}

void TColumnModel::EndAppend()
{
    if (PendingRows > Rows) {
        Rows = PendingRows;
        endInsertRows();
    }
}

TColumnView::TColumnView(QWidget& form, TCFiles& files, TAnchors* anchors)
    : Form(form), Files(files)
{
    const int clientHeight = form.height();
    auto* delegate = new TRowDelegate(this);
    for (std::int32_t i = 0; i <= files.Count(); ++i) {
        auto* label = new QLabel(Shown(files.Caption(i)), &form);
        label->setObjectName(QStringLiteral("Labels%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        label->move(0, 5);
        label->adjustSize();

        auto* list = new QListView(&form);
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
}

void TColumnView::AppendRows(const TRowBatch& batch)
{
    const std::size_t columns = static_cast<std::size_t>(batch.Files) + 1;
    if (columns != Lists.size())
        return;
    for (std::size_t c = 0; c < columns; ++c) {
        TColumnModel& model = *Models[c];
        const auto column = static_cast<std::int32_t>(c);
        model.BeginAppend(Files.RowCount(column) + static_cast<std::int64_t>(batch.Rows()));
        batch.AppendColumnTo(Files, column);
        model.EndAppend();
    }
}

void TColumnView::UserChangedSelection(QListView* list)
{
    if (!Syncing)
        SyncLists(list);
}
