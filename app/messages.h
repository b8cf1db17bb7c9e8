// SPDX-License-Identifier: MIT
#pragma once
// Modal message boxes go through a presenter, so tests and the unattended window can record
// them instead of blocking on them. Without one, the form shows its boxes over its window.

#include "controls.h"

class TMessagePresenter {
public:
    virtual ~TMessagePresenter() = default;
    // Shows the box modally and returns once the user has dismissed it.
    virtual void Show(const TMessageBox& box) = 0;
};
