// SPDX-License-Identifier: MIT
#include "columnview.h"

#include "freememory.h"

#include <algorithm>
#include <new>
#include <string>

bool TColumnView::HasRoomFor(std::int32_t columns)
{
    // A control that gets no memory while it is being made ends the program inside the
    // toolkit, where no handler can take it: the room is looked for first.
    return HasFreeMemory(PaintingHeadroom +
                         static_cast<std::size_t>(std::max(columns, 0)) * ColumnRoom);
}

TColumnView::TColumnView(TWindowControl& window, TCFiles& files) : Window(window), Files(files)
{
    const int clientHeight = window.ClientHeight();
    const auto columns = static_cast<std::size_t>(files.Count()) + 1;
    Labels.reserve(columns);
    Lists.reserve(columns);
    Names.resize(columns);
    for (std::int32_t i = 0; i <= files.Count(); ++i) {
        const std::string index = std::to_string(i);
        auto label = window.MakeLabel("Labels" + index, files.Caption(i), 0, 5);
        auto list = window.MakeList("Lists" + index, files, i, {0, 25, 121, clientHeight - 68});
        list->SetAnchors(akLeft | akTop | akBottom);
        label->SetLabelFor(*list);
        TListControl* sender = list.get();
        list->SetOnUserSelect([this, sender] { SyncLists(sender); });
        if (i > 0)
            // Which file and offset a byte belongs to; the offset list gives the offset.
            list->SetRowDescription([this, i](std::int64_t row) {
                const std::string offset = Files.Row(0, row);
                return Names[static_cast<std::size_t>(i)] + ", offset " +
                       offset.substr(0, offset.find(' '));
            });
        Labels.push_back(std::move(label));
        Lists.push_back(std::move(list));
    }
    TBounds first = Lists[0]->Bounds();
    first.Width = 200;
    Lists[0]->SetBounds(first);
}

void TColumnView::Arrange()
{
    Arranged = true;
    const int w0 = Lists[0]->Bounds().Width;
    const int cw = Window.ClientWidth();
    const int n = Files.Count();
    for (int i = 1; i <= n; ++i) {
        const int s = (cw - w0 - 16) / n;
        TListControl& list = *Lists[static_cast<std::size_t>(i)];
        TLabelControl& label = *Labels[static_cast<std::size_t>(i)];
        TBounds at = list.Bounds();
        at.Left = w0 + 8 + s * (i - 1);
        at.Width = std::max(0, s);
        list.SetBounds(at);
        const TBounds listNow = list.Bounds();
        TBounds caption = label.Bounds();
        caption.Left = listNow.Left;
        caption.Width = std::max(0, listNow.Width - 4);
        label.SetBounds(caption);
    }
}

void TColumnView::SyncLists(const TListControl* sender)
{
    const auto source = std::find_if(Lists.begin(), Lists.end(),
                                     [sender](const auto& list) { return list.get() == sender; });
    if (source == Lists.end())
        return;
    const std::int64_t row = sender->ItemIndex();
    const std::int64_t top = sender->TopIndex();
    for (const std::unique_ptr<TListControl>& list : Lists) {
        if (list.get() == sender)
            continue;
        list->SetItemIndex(row);
        list->SetTopIndex(top);
    }
}

void TColumnView::SetCaption(std::int32_t column, const std::string& text)
{
    Files.SetCaption(column, text);
    TLabelControl& label = *Labels.at(static_cast<std::size_t>(column));
    label.SetText(text);
    // Once the columns are laid out, a file's caption keeps to its column as the layout cut
    // it: the labels are transparent, and a caption grown by its size would run over the next.
    // It is cut at once, not fitted to its text first: with hundreds of narrow columns, each
    // caption fitted on the way spanned a hundred others, and all of those were drawn anew.
    if (Arranged && column >= 1) {
        TBounds cut = label.Bounds();
        cut.Width = std::max(0, Lists.at(static_cast<std::size_t>(column))->Bounds().Width - 4);
        label.SetBounds(cut);
    } else {
        label.FitToText();
    }
    // A caption longer than its column is cut off; the tip has it whole.
    label.SetHint(text);
    Lists.at(static_cast<std::size_t>(column))->SetAccessibleName(text);
}

void TColumnView::SetFileName(std::int32_t column, const std::string& name)
{
    Names.at(static_cast<std::size_t>(column)) = name;
}

bool TColumnView::AppendRows(std::vector<TRowBatch>& batches)
{
    const bool stored = StoreRows(batches);
    for (std::int32_t column = 0; column <= Files.Count(); ++column)
        ShowRows(column);
    return stored;
}

bool TColumnView::StoreRows(std::vector<TRowBatch>& batches)
{
    for (TRowBatch& batch : batches) {
        Store(batch);
        batch = TRowBatch{};
    }
    return !OutOfMemory;
}

void TColumnView::ShowRows(std::int32_t column)
{
    // The table first, the lists after: a list never announces a row that is not there.
    Lists.at(static_cast<std::size_t>(column))->ShowRows(Files.CompleteRows());
}

void TColumnView::Store(const TRowBatch& batch)
{
    const std::size_t columns = static_cast<std::size_t>(batch.FileCount) + 1;
    if (columns != Lists.size() || OutOfMemory)
        return;
    // The toolkit paints into images it allocates as it goes and does not survive when it
    // gets none; the table grows as rows come. Room for both is looked for whenever the table
    // outgrows what was looked for last, twice that each time: a few looks per run, each on
    // the UI thread, rather than one for every batch.
    const std::int64_t after = Files.CompleteRows() + static_cast<std::int64_t>(batch.Rows());
    if (after > CheckedRows) {
        CheckedRows = std::max({after, 2 * CheckedRows, std::int64_t{1024}});
        OutOfMemory = !HasFreeMemory(PaintingHeadroom +
                                     static_cast<std::size_t>(CheckedRows) * Files.RowBytes());
    }
    try {
        if (!OutOfMemory)
            Files.AppendRows(batch);
    } catch (const std::bad_alloc&) {
        OutOfMemory = true;
    }
}
