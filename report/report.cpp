// SPDX-License-Identifier: MIT
#include "report.h"

#include "rowline.h"
#include "rowtexts.h"
#include "output.h"
#include "reportname.h"
#include "samefile.h"
#include "savefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Reports are flushed in whole lines once this much has gathered.
constexpr std::size_t FlushSize = 64 * 1024;

TReportResult Failure(const char* doing, const std::string& name, const std::string& reason)
{
    return {false, std::string("Cannot ") + doing + " " + name + ": " + reason, name, reason};
}

TReportResult Failure(const char* doing, const std::string& name, int error)
{
    return Failure(doing, name, std::string(std::strerror(error)));
}

constexpr const char* NoMemory = "Not enough memory";

} // namespace

std::string UnfinishedText(std::string_view how)
{
    return "Not finished, " + std::string(how);
}

std::string ReportHeader(const TCFiles& Files, std::int64_t count, TLayout layout, bool regions,
                         std::string_view unfinished)
{
    const std::int32_t n = Files.Count();
    std::string out = regions ? ";Number of regions\r\n" : ";Number of differences\r\n";
    if (!unfinished.empty())
        out += UnfinishedText(unfinished) + ": ";
    out += DecimalForm(count);
    if (layout == TLayout::Hex)
        out +=
            " (0x" + HexForm(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)), 0) + ")";
    out += "\r\n\r\n";
    for (std::int32_t c = 1; c <= n; ++c)
        out += "F" + DecimalForm(c) + " - " + ReportName(Files.Caption(c)) + "\r\n";
    if (regions)
        return out + "\r\n;FIRST       LAST         BYTES\r\n";
    out += "\r\n;" + Files.Caption(0) + "      ";
    for (std::int32_t c = 1; c <= n; ++c)
        out += "F" + DecimalForm(c) + "   ";
    out += "\r\n";
    return out;
}

bool WriteReport(const TCFiles& Files, std::int32_t diffCount, TLayout layout,
                 const TReportSink& sink, std::string_view unfinished)
{
    const std::int32_t n = Files.Count();
    // During a run the count can be ahead of the rows that have reached every column.
    const std::int64_t rows = std::min<std::int64_t>(std::max(diffCount, 0), Files.CompleteRows());
    std::string out = ReportHeader(Files, rows, layout, false, unfinished);
    std::vector<std::int16_t> bytes(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < rows; ++i) {
        for (std::int32_t c = 1; c <= n; ++c)
            bytes[static_cast<std::size_t>(c - 1)] = Files.Byte(i, c);
        AppendRowLine(out, Files.Offset(i), bytes.data(), n, layout);
        if (out.size() >= FlushSize) {
            if (!sink(out))
                return false;
            out.clear();
        }
    }
    return out.empty() || sink(out);
}

TReportResult WriteReportTo(int descriptor, const std::string& name, const TReportProducer& produce)
{
    int error = 0;
    UseBinaryMode(descriptor);
    try {
        const bool ok = produce([&](std::string_view data) {
            if (WriteAllTo(descriptor, data))
                return true;
            error = errno;
            return false;
        });
        if (ok)
            return {};
    } catch (const std::bad_alloc&) {
        return Failure("write", name, NoMemory);
    }
    // A producer may fail on its own side (a spool it reads back); it leaves its reason in errno.
    return Failure("write", name, error != 0 ? error : errno);
}

TReportResult WriteReportTo(int descriptor, const std::string& name, const TCFiles& Files,
                            std::int32_t diffCount, TLayout layout)
{
    return WriteReportTo(descriptor, name, [&](const TReportSink& sink) {
        return WriteReport(Files, diffCount, layout, sink);
    });
}

TReportResult SaveReport(const std::string& path, const TReportProducer& produce,
                         bool waitForReader)
{
    TSaveFile file;
    if (!file.Open(path, waitForReader))
        return Failure("create", path, file.Error());
    try {
        if (!produce([&](std::string_view data) { return file.Write(data); }))
            return Failure("write", path,
                           file.Error().empty() ? std::strerror(errno) : file.Error());
    } catch (const std::bad_alloc&) {
        return Failure("write", path, NoMemory);
    }
    if (!file.Commit())
        return Failure("write", path, file.Error());
    return {};
}

TReportResult SaveReport(const std::string& path, const TCFiles& Files, std::int32_t diffCount,
                         TLayout layout, bool waitForReader)
{
    return SaveReport(
        path, [&](const TReportSink& sink) { return WriteReport(Files, diffCount, layout, sink); },
        waitForReader);
}

TReportResult RefuseComparedFile(const std::string& path, const std::vector<std::string>& names)
{
    if (IsOneOfFiles(path, names))
        return Failure("write", path, std::string("It is one of the files being compared"));
    return {};
}

TReportResult RefuseComparedFile(int descriptor, const std::string& name,
                                 const std::vector<std::string>& names)
{
    if (IsOneOfFiles(descriptor, names))
        return Failure("write", name, std::string("It is one of the files being compared"));
    return {};
}
