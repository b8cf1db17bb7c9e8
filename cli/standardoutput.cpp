// SPDX-License-Identifier: MIT
#include "standardoutput.h"

#include "console.h"
#include "output.h"
#include "reportname.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

TOutputEnd WriteStandardOutput(const TReportProducer& produce, TReportResult& result)
{
    if (StandardOutputIsConsole()) {
        // The console shows every name as it is, so none is put into the ANSI code page.
        KeepReportNamesInUtf8();
        std::fflush(stdout);
        bool ok = false;
        try {
            ok = produce([](std::string_view data) { return WriteOutputConsole(data); });
        } catch (const std::bad_alloc&) {
            result = {false, "Cannot write standard output: Not enough memory", "standard output",
                      "Not enough memory"};
            return TOutputEnd::Failed;
        }
        if (ok)
            return TOutputEnd::Written;
        const std::string reason = ConsoleError();
        result = {false, "Cannot write standard output: " + reason, "standard output", reason};
        return TOutputEnd::Failed;
    }
    ForgetOutputError();
    const int descriptor = StandardOutputDescriptor();
    result = WriteReportTo(descriptor, "standard output", produce);
    // Only a close that succeeds says the report got where it was going; nothing is written to
    // standard output after the report.
    if (result.Ok && !CloseDescriptor(descriptor)) {
        const std::string reason = std::strerror(errno);
        result = {false, "Cannot write standard output: " + reason, "standard output", reason};
    }
    if (result.Ok)
        return TOutputEnd::Written;
    return ReaderWentAway() ? TOutputEnd::ReaderGone : TOutputEnd::Failed;
}
