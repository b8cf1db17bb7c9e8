// SPDX-License-Identifier: MIT
#include "windowhost.h"

#include "Unit1.h"

#include <QMetaObject>
#include <memory>

void TWindowHost::SetCaption(std::int32_t column, const std::string& text)
{
    FlushProgress();
    QMetaObject::invokeMethod(
        &Form, [form = &Form, column, text] { form->ApplyCaption(column, text); },
        Qt::QueuedConnection);
}

void TWindowHost::AppendRows(TRowBatch batch)
{
    FlushProgress();
    auto rows = std::make_shared<TRowBatch>(std::move(batch));
    QMetaObject::invokeMethod(
        &Form, [form = &Form, rows] { form->ApplyRows(*rows); }, Qt::QueuedConnection);
}

void TWindowHost::SetCounter(std::int32_t diffCount)
{
    PendingCounter = diffCount;
    PostProgressWhenDue();
}

void TWindowHost::SetProgressMax(std::int64_t max)
{
    FlushProgress();
    QMetaObject::invokeMethod(
        &Form, [form = &Form, max] { form->ApplyProgressMax(max); }, Qt::QueuedConnection);
}

void TWindowHost::SetProgressPosition(std::int64_t position)
{
    PendingPosition = position;
    PostProgressWhenDue();
}

void TWindowHost::SetCursor(TCursor cursor)
{
    FlushProgress();
    QMetaObject::invokeMethod(
        &Form, [form = &Form, cursor] { form->ApplyCursor(cursor); }, Qt::QueuedConnection);
}

void TWindowHost::ShowMessage(const TMessage& message)
{
    FlushProgress();
    // Blocks this thread until the box has been dismissed on the UI thread.
    QMetaObject::invokeMethod(
        &Form, [form = &Form, &message] { form->ShowRunMessage(message); },
        Qt::BlockingQueuedConnection);
}

void TWindowHost::Repaint()
{
    FlushProgress();
    QMetaObject::invokeMethod(
        &Form, [form = &Form] { form->ApplyRepaint(); }, Qt::QueuedConnection);
}

void TWindowHost::Finish()
{
    FlushProgress();
    QMetaObject::invokeMethod(
        &Form, [form = &Form] { form->ApplyFinish(); }, Qt::QueuedConnection);
}

void TWindowHost::PostProgressWhenDue()
{
    if (std::chrono::steady_clock::now() - LastPost >= ProgressInterval)
        FlushProgress();
}

void TWindowHost::FlushProgress()
{
    if (PendingPosition < 0 && PendingCounter < 0)
        return;
    const std::int64_t position = PendingPosition;
    const std::int32_t counter = PendingCounter;
    PendingPosition = -1;
    PendingCounter = -1;
    LastPost = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(
        &Form,
        [form = &Form, position, counter] {
            if (position >= 0)
                form->ApplyProgressPosition(position);
            if (counter >= 0)
                form->ApplyCounter(counter);
        },
        Qt::QueuedConnection);
}
