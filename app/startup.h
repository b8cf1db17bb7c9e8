// SPDX-License-Identifier: MIT
#pragma once
// The entry's work with an application object already made: the window for the given file
// names and the message loop. Tests call it in-process with their own presenter.

#include <functional>
#include <string>
#include <vector>

class TForm1;
class TMessagePresenter;

// Shows the window, runs the loop until the program is asked to end, and returns the exit
// code, which is always 0. prepare, when given, sees the window before it is shown.
int RunWindow(std::vector<std::string> args, TMessagePresenter& presenter,
              const std::function<void(TForm1&)>& prepare = {});
