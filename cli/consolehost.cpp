// SPDX-License-Identifier: MIT
#include "consolehost.h"

#include "comparefiles.h"
#include "tell.h"

#include <algorithm>
#include <cstdio>
#include <string>

TConsoleHost::TConsoleHost(TCFiles& files, TListing& stream, std::atomic<bool>& stop,
                           std::atomic<bool>& enough, bool quiet)
    : TTableHost(files), Stream(stream), Stop(stop), Enough(enough), Quiet(quiet),
      ShowProgress(!quiet && Line.Usable())
{
}

void TConsoleHost::AppendRows(TRowBatch batch)
{
    // Past the region limit, or with a broken spool, the run has nothing more to do. At the
    // limit it ends as at the rows' one, so that pseudo-files' captions are found.
    if (!Stream.Add(batch))
        (Stream.StoppedTheRun() ? Enough : Stop).store(true);
}

void TConsoleHost::SetProgressPosition(std::int64_t position)
{
    if (!ShowProgress)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Only a run that lasts over a second gets a progress line, redrawn ten times a second.
    if (now - Started < std::chrono::seconds(1) || now - LastDrawn < std::chrono::milliseconds(100))
        return;
    LastDrawn = now;
    // A pseudo-file read to its end can run past the sizes measured at the start.
    const int percent =
        ProgressMax > 0
            ? static_cast<int>(std::min<std::int64_t>(100, position * 100 / ProgressMax))
            : 0;
    char text[128];
    std::snprintf(text, sizeof text, "%s: %3d%%, %lld %s", Program, percent,
                  static_cast<long long>(Stream.Count()), Unit(Stream.Count()));
    // A line wider than the console would wrap, and the next one be drawn below it.
    std::string line = text;
    const int columns = StatusColumns();
    if (columns > 0 && line.size() > static_cast<std::size_t>(columns))
        line.resize(static_cast<std::size_t>(columns));
    WriteError("\r" + line);
    Drawn = true;
}

void TConsoleHost::ShowMessage(const TMessage& message)
{
    // The limit is told once the run is over, in the command line's own words.
    if (Quiet || message.Icon == TIcon::Warning)
        return;
    ClearProgress();
    if (!message.File.empty())
        Tell(message.File, message.Reason);
    else if (message.Text == NoMemoryText)
        TellNoMemory();
    else
        Tell(message.Text, message.Reason);
}

void TConsoleHost::ClearProgress()
{
    if (Drawn)
        Line.Clear();
    Drawn = false;
}
