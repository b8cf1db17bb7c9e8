// SPDX-License-Identifier: MIT
#include "windowhost.h"

#include "Unit1.h"

#include <utility>

TWindowHost::TWindowHost(TForm1& form, TClock& clock)
    : TUpdatePacer([&form]() -> TUiThread& { return *form.Window; },
                   [&form](TUpdate& update) {
                       // Rows first, then the progress and the counter that go with them.
                       if (!update.Rows.empty())
                           form.ApplyRows(update.Rows);
                       if (update.Position >= 0)
                           form.ApplyProgressPosition(update.Position);
                       if (update.Counter >= 0)
                           form.ApplyCounter(update.Counter);
                   },
                   clock),
      Form(form)
{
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
