// SPDX-License-Identifier: MIT
#include "windowhost.h"

#include "Unit1.h"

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
    Merge([&batch](TUpdate& update) { update.Rows.push_back(std::move(batch)); });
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
