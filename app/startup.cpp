// SPDX-License-Identifier: MIT
#include "startup.h"

#include "Unit1.h"

#include <QApplication>

int RunWindow(std::vector<std::string> args, TMessagePresenter& presenter,
              const std::function<void(TForm1&)>& prepare)
{
    TForm1 form(std::move(args), presenter);
    if (prepare)
        prepare(form);
    form.show();
    QApplication::exec();
    return 0;
}
