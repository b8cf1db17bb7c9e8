// SPDX-License-Identifier: MIT
#pragma once
// A column of the difference table as a Qt list: a list model that reads its rows straight
// from the table, and a list view that keeps nothing per row.

#include "controls.h"
#include "difftable.h"

#include <QAbstractListModel>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QWidget;

// One column of the table as a list model; rows are announced per appended batch.
class TColumnModel : public QAbstractListModel {
    Q_OBJECT
public:
    TColumnModel(const TCFiles& files, std::int32_t column, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // Shows rows 0..rows-1 of the table's column, announcing those not yet shown.
    void ShowRows(std::int64_t rows);

    // What a screen reader says of a row besides its text.
    void SetDescription(std::function<std::string(std::int64_t)> describe)
    {
        Describe = std::move(describe);
    }

private:
    const TCFiles& Files;
    const std::int32_t Column;
    std::function<std::string(std::int64_t)> Describe;
    int Rows = 0;
};

// Makes the list that shows one file column of the table: a child of the window, with the
// object name and bounds given.
[[nodiscard]] std::unique_ptr<TListControl> MakeColumnList(QWidget& window, const QString& name,
                                                           const TCFiles& files,
                                                           std::int32_t column,
                                                           const QRect& bounds);

// Makes label the caption of list for assistive technology.
void MarkCaptionOf(QLabel* label, QWidget* list);
