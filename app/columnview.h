// SPDX-License-Identifier: MIT
#pragma once
// The difference table on screen: per column a caption label above a list that reads its rows
// straight from the table. Arrange lays the file columns out; SyncLists couples the lists.

#include "controls.h"
#include "difftable.h"
#include "host.h"

#include <cstddef>
#include <memory>
#include <vector>

class TColumnView {
public:
    // Memory left free for painting the window when rows are taken in.
    static constexpr std::size_t PaintingHeadroom = 32u << 20;
    // What the controls of one column take, with a margin over what was measured
    // (docs/performance.md).
    static constexpr std::size_t ColumnRoom = 64u << 10;

    // True when there is room to make and paint the lists of that many columns.
    [[nodiscard]] static bool HasRoomFor(std::int32_t columns);

    // Creates the labels and lists of every column on window, the lists anchored to its
    // bottom edge.
    TColumnView(TWindowControl& window, TCFiles& files);

    // Lays the file columns out across the window's current client width.
    void Arrange();

    // Copies the selected row and the top row of list sender to every other list; nothing
    // when sender is not one of the lists.
    void SyncLists(const TListControl* sender);

    // Sets a column's caption in the table and on its label (sized to the new text); it is
    // also the list's accessible name.
    void SetCaption(std::int32_t column, const std::string& text);

    // Names the file shown in a file column, for screen readers.
    void SetFileName(std::int32_t column, const std::string& name);

    // Appends batches of rows, in order, to the table and to every list; each batch is emptied
    // once stored, so that rows in transit and in the table are not all held twice. False when
    // memory ran out: the lists then keep the rows that every column holds, and take no more.
    bool AppendRows(std::vector<TRowBatch>& batches);
    // The first half of AppendRows: the batches into the table alone. False when memory ran out.
    bool StoreRows(std::vector<TRowBatch>& batches);
    // The second half: the list of column shows the rows that every column holds.
    void ShowRows(std::int32_t column);
    // True once a batch could not be stored for memory.
    [[nodiscard]] bool RanOutOfMemory() const { return OutOfMemory; }

    [[nodiscard]] TLabelControl& Label(std::int32_t column) const
    {
        return *Labels.at(static_cast<std::size_t>(column));
    }
    [[nodiscard]] TListControl& List(std::int32_t column) const
    {
        return *Lists.at(static_cast<std::size_t>(column));
    }
    [[nodiscard]] std::int32_t Count() const { return Files.Count(); }

private:
    // Takes a batch into the table, unless memory ran out for it or before.
    void Store(const TRowBatch& batch);

    TWindowControl& Window;
    TCFiles& Files;
    std::vector<std::unique_ptr<TLabelControl>> Labels;
    std::vector<std::unique_ptr<TListControl>> Lists;
    // The file name per column, said by screen readers with each row.
    std::vector<std::string> Names;
    // Set once a batch could not be stored: rows taken after it would leave a gap unseen.
    bool OutOfMemory = false;
    // Set by the first layout: from then on captions keep to their columns.
    bool Arranged = false;
    // The table's rows for which room was last found.
    std::int64_t CheckedRows = 0;
};
