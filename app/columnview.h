// SPDX-License-Identifier: MIT
#pragma once
// The difference table on screen: per column a caption label above a list that reads its rows
// straight from the table. Arrange lays the file columns out; SyncLists couples the lists.

#include "difftable.h"
#include "host.h"

#include <QAbstractListModel>
#include <QObject>
#include <memory>
#include <vector>

class QLabel;
class QListView;
class QWidget;
class TAnchors;

// One column of the table as a list model; rows are announced per appended batch.
class TColumnModel : public QAbstractListModel {
    Q_OBJECT
public:
    TColumnModel(const TCFiles& files, std::int32_t column, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // Shows rows 0..rows-1 of the table's column, announcing those not yet shown.
    void ShowRows(std::int64_t rows);

    // The file's name, which a screen reader says with each of the column's rows.
    void SetName(const QString& name) { Name = name; }

private:
    const TCFiles& Files;
    const std::int32_t Column;
    QString Name;
    int Rows = 0;
};

class TColumnView : public QObject {
    Q_OBJECT
public:
    // The height of one list row in pixels.
    static constexpr int RowHeight = 13;
    // Memory left free for painting the window when rows are taken in.
    static constexpr std::size_t PaintingHeadroom = 32u << 20;
    // What the widgets of one column take, with a margin (about 42 KiB was measured).
    static constexpr std::size_t ColumnRoom = 64u << 10;

    // True when there is room to make the lists of columns columns and to paint them.
    [[nodiscard]] static bool HasRoomFor(std::int32_t columns);

    // Creates the labels and lists of every column on form; anchors, when given, makes the
    // lists follow the form's bottom edge.
    TColumnView(QWidget& form, TCFiles& files, TAnchors* anchors);
    ~TColumnView() override;

    // Lays the file columns out across the form's current client width.
    void Arrange();

    // Copies the selected row and the top row of the list sender to every other list.
    void SyncLists(QObject* sender);

    // Sets a column's caption in the table and on its label (sized to the new text); it is
    // also the list's accessible name.
    void SetCaption(std::int32_t column, const std::string& text);

    // Names the file shown in a file column, for screen readers.
    void SetFileName(std::int32_t column, const std::string& name);

    // Appends a batch of rows to the table and to every list; false when memory ran out; the
    // lists then keep the rows that every column holds, and take no more.
    bool AppendRows(const TRowBatch& batch);
    // The same for several batches in order, announced to the lists once; each batch is
    // emptied once stored, so that rows in transit and in the table are not all held twice.
    bool AppendRows(std::vector<TRowBatch>& batches);
    // True once a batch could not be stored for memory.
    [[nodiscard]] bool RanOutOfMemory() const { return OutOfMemory; }

    [[nodiscard]] QLabel* Label(std::int32_t column) const { return Labels.at(column); }
    [[nodiscard]] QListView* List(std::int32_t column) const { return Lists.at(column); }
    [[nodiscard]] std::int32_t Count() const { return Files.Count(); }

private:
    // Takes a batch into the table, unless memory ran out for it or before.
    void Store(const TRowBatch& batch);
    // Lets every list show the rows the table holds.
    void ShowStoredRows();
    void UserChangedSelection(QListView* list);

    QWidget& Form;
    TCFiles& Files;
    std::vector<QLabel*> Labels;
    std::vector<QListView*> Lists;
    std::vector<std::unique_ptr<TColumnModel>> Models;
    // Set while SyncLists moves the other lists, so their changes are not taken as the user's.
    bool Syncing = false;
    // Set once a batch could not be stored: rows taken after it would leave a gap unseen.
    bool OutOfMemory = false;
    // Set by the first layout: from then on captions keep to their columns.
    bool Arranged = false;
    // The table's rows for which room was last found.
    std::int64_t CheckedRows = 0;
};
