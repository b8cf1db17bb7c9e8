// SPDX-License-Identifier: MIT
#include "startup.h"

#include "Unit1.h"

// Keeps the form on the stack across the message loop, so what prepare hooks up can refer to it
// until the loop returns.
int RunWindow(TToolkit& toolkit, std::vector<std::string> args, TMessagePresenter* presenter,
              const std::function<void(TForm1&)>& prepare)
{
    TForm1 form(toolkit, std::move(args), presenter);
    if (prepare)
        prepare(form);
    form.Window->Show();
    toolkit.RunMessageLoop();
    return 0;
}
