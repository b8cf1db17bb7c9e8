// SPDX-License-Identifier: MIT
#pragma once
// The entry's work once the toolkit stands: the window for the given file names and the
// message loop. Each toolkit's entry calls it; tests call it in-process.

#include <functional>
#include <string>
#include <vector>

class TForm1;
class TMessagePresenter;
class TToolkit;

// Shows the window made on toolkit, runs its loop until the program is asked to end, and
// returns the exit code, which is always 0. presenter, when given, shows the boxes in place of the
// toolkit's; prepare, when given, sees the window before it is shown.
int RunWindow(TToolkit& toolkit, std::vector<std::string> args, TMessagePresenter* presenter,
              const std::function<void(TForm1&)>& prepare = {});
