// SPDX-License-Identifier: MIT
#include "windowhost.h"

#include "Unit1.h"
#include "comparefiles.h"

#include <utility>

TWindowHost::TWindowHost(TForm1& form, TClock& clock)
    : TUpdatePacer([&form]() -> TUiThread& { return *form.Window; },
                   [this](TUpdate& update) { ApplyUpdate(update); }, clock),
      Form(form)
{
}

void TWindowHost::ApplyUpdate(TUpdate& update)
{
    if (update.Rows.empty()) {
        if (update.Position >= 0)
            Form.ApplyProgressPosition(update.Position);
        if (update.Counter >= 0)
            Form.ApplyCounter(update.Counter);
        return;
    }
    // Rows first, into the table; then each list takes the new count as a step of its own, so
    // that a delivery may stop between lists; then the progress and the counter that go with
    // them.
    Form.ApplyRows(update.Rows);
    TForm1* form = &Form;
    for (std::int32_t column = 0; column < Form.ColumnCount(); ++column)
        Next([form, column] { form->ApplyRowCount(column); });
    if (update.Position >= 0)
        Next([form, position = update.Position] { form->ApplyProgressPosition(position); });
    if (update.Counter >= 0)
        Next([form, counter = update.Counter] { form->ApplyCounter(counter); });
}

void TWindowHost::SetCaption(std::int32_t column, const std::string& text)
{
    Queue([form = &Form, column, text] { form->ApplyCaption(column, text); });
}

void TWindowHost::AppendRows(TRowBatch batch)
{
    // Small batches that pile up between two deliveries join, up to the rows of one block: a
    // run with one difference a block would otherwise keep thousands of them, each with its
    // own allocations. Larger ones stay apart, as a batch growing past a block's would hold its
    // rows twice while it moves.
    Merge([&batch](TUpdate& update) {
        if (update.Rows.empty() ||
            update.Rows.back().Rows() + batch.Rows() > static_cast<std::size_t>(BlockSize) ||
            !update.Rows.back().Append(std::move(batch)))
            update.Rows.push_back(std::move(batch));
    });
}

void TWindowHost::SetCounter(std::int32_t diffCount)
{
    Merge([diffCount](TUpdate& update) { update.Counter = diffCount; });
}

void TWindowHost::SetProgressMax(std::int64_t max)
{
    Queue([form = &Form, max] { form->ApplyProgressMax(max); });
}

void TWindowHost::SetProgressPosition(std::int64_t position)
{
    Merge([position](TUpdate& update) { update.Position = position; });
}

void TWindowHost::SetCursor(TCursor cursor)
{
    Queue([form = &Form, cursor] { form->ApplyCursor(cursor); });
}

void TWindowHost::ShowMessage(const TMessage& message)
{
    // Blocks this thread until the box has been dismissed on the UI thread.
    DeliverThenInvoke([this, &message] { Form.ShowRunMessage(message); });
}

void TWindowHost::Repaint()
{
    Queue([form = &Form] { form->ApplyRepaint(); });
}

void TWindowHost::Finish()
{
    // Hastened until the finish is carried out: a host used again afterwards rests as usual.
    Hasten([this] {
        Form.ApplyFinish();
        EndHurry();
    });
}
