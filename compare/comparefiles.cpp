// SPDX-License-Identifier: MIT
#include "comparefiles.h"

#include "blockrun.h"
#include "inputfile.h"
#include "rowtexts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

std::vector<std::int64_t> StartShifts(const std::vector<std::int64_t>& starts, std::size_t files)
{
    std::vector<std::int64_t> shifts;
    if (starts.empty())
        return shifts;
    // A negative start counts as 0, here and for each file below, so starts of -5 and 20 give
    // shifts of 0 and 20.
    const std::int64_t first = std::max<std::int64_t>(starts[0], 0);
    bool any = false;
    for (std::size_t k = 0; k < files; ++k) {
        // With starts {100, 250} and three files, the third takes index min(2, 1) and so 250
        // again: the shifts are 0, 150, 150.
        const std::int64_t start =
            std::max<std::int64_t>(starts[std::min(k, starts.size() - 1)], 0);
        shifts.push_back(start - first);
        any = any || start != first;
    }
    // Zeros alone, as {50, 50} gives, are dropped: TChunkPlan::Shift answers 0 for a missing
    // entry, so both forms read alike.
    if (!any)
        shifts.clear();
    return shifts;
}

TMessage NoMemoryMessage()
{
    return {NoMemoryText, "Error", TIcon::Error, {}, std::strerror(ENOMEM)};
}

namespace {

// The run proper; memory that runs out anywhere in it escapes as std::bad_alloc.
TRunEnd OpenAndCompare(const TCFiles& Files, TRunState& state, THost& host,
                       const TCompareOptions& options)
{
    const std::int32_t n = Files.Count();
    host.SetCursor(TCursor::AppStart);

    // Every file is tried, and each one that fails is told in column order.
    std::vector<std::string> names;
    std::vector<TInputFile> inputs(static_cast<std::size_t>(n));
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(n), 0);
    bool openFailed = false;
    for (std::int32_t k = 0; k < n; ++k) {
        // Captions count columns from 1, while names, inputs and sizes count files from 0.
        names.push_back(Files.Caption(k + 1));
        std::string reason;
        if (!inputs[k].Open(names[k])) {
            reason = inputs[k].Error();
        } else {
            sizes[k] = FileSizeOf(inputs[k]);
            if (sizes[k] < 0) {
                // errno is taken before Close, which may overwrite it.
                reason = std::strerror(errno);
                // Closed again, a file whose size cannot be told falls into the same branch below
                // as one that did not open.
                inputs[k].Close();
            }
        }
        if (!inputs[k].IsOpen()) {
            openFailed = true;
            host.ShowMessage(
                {"Plik " + names[k] + " doesn't exists!", "Error", TIcon::Error, names[k], reason});
        }
    }
    // Reset even when nothing will be compared, as CompareFiles hands this count to the host
    // either way.
    state.DiffCount.store(0);

    TRunEnd end = TRunEnd::OpenFailed;
    if (openFailed) {
        host.SetCursor(TCursor::Default);
    } else {
        for (std::int32_t c = 1; c <= n; ++c)
            host.SetCaption(c, names[c - 1] + " <" + DecimalForm(sizes[c - 1]) + "b>");
        host.Repaint();
        // The run is a temporary, destroyed at the end of this statement and so before the files
        // it refers to are closed.
        end = TBlockRun(inputs, names, sizes, state, host, options).Run();
        host.SetCursor(TCursor::Default);
    }
    for (TInputFile& file : inputs)
        file.Close();
    return end;
}

} // namespace

TRunEnd CompareFiles(const TCFiles& Files, TRunState& state, THost& host,
                     const TCompareOptions& options)
{
    // This early return leaves state untouched and tells the host nothing, not even Finish.
    if (Files.Count() <= 0)
        return TRunEnd::NoFiles;
    // Stands unless OpenAndCompare returns: an exception skips the assignment, and the lines after
    // the handler then see OutOfMemory.
    TRunEnd end = TRunEnd::OutOfMemory;
    try {
        end = OpenAndCompare(Files, state, host, options);
    } catch (const std::bad_alloc&) {
        // What the run held is given back by now (the second worker has stopped too); the rows
        // found so far stay in the table.
        host.SetCursor(TCursor::Default);
        host.ShowMessage(NoMemoryMessage());
    }
    state.Failed.store(end == TRunEnd::ReadFailed || end == TRunEnd::OutOfMemory);
    host.SetCounter(state.DiffCount.load());
    host.Finish();
    return end;
}
