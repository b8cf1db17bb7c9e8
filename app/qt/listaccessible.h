// SPDX-License-Identifier: MIT
#pragma once
// A column's list as assistive technology sees it: a list of rows, each a list item with the
// row's spoken text and description, labelled by the list's caption label.

class QAbstractItemView;
class QLabel;

// From now on, view is told to assistive technology by this layer's own list (Qt's own
// reports no relation, so not its caption): every row a list item, the list labelled by its
// caption. Call before the view is first asked for (that is, right after it is made).
void TellAsColumnList(QAbstractItemView* view);

// Makes label the caption that labels view, for assistive technology.
void SetListCaption(QAbstractItemView* view, QLabel* label);
