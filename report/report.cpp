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
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Reports are flushed in whole lines once this much has gathered.
constexpr std::size_t FlushSize = 64 * 1024;

// Keeps name and reason apart as well as joined, so "create", "out.txt" and "No space" give the
// error "Cannot create out.txt: No space" while a caller can still word its own message.
TReportResult Failure(const char* doing, const std::string& name, const std::string& reason)
{
    return {false, std::string("Cannot ") + doing + " " + name + ": " + reason, name, reason};
}

// Copies the text of strerror into a string at once, because a later strerror call may overwrite
// the buffer it points to.
TReportResult Failure(const char* doing, const std::string& name, int error)
{
    return Failure(doing, name, std::string(std::strerror(error)));
}

constexpr const char* NoMemory = "Not enough memory";

// The length of the UTF-8 sequence at text[i] and its code point, or 0 where the bytes there are
// not UTF-8 (a raw name's stray byte, which is no character and so ends no line).
std::size_t Utf8At(std::string_view text, std::size_t i, std::uint32_t& code)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                                             : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    code = length == 1 ? lead : lead & (length == 2 ? 0x1Fu : 0x0Fu);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    return length;
}

// Whether a reader could take the character for a line end or a terminal control: C0, DEL, C1
// (NEL among them) and the Unicode line and paragraph separators.
bool IsControl(std::uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

} // namespace

std::string ShownName(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        std::uint32_t code = 0;
        const std::size_t length = Utf8At(name, i, code);
        // A backslash that would read as the start of an escape is escaped itself; any other
        // stays, so Windows paths and UNC names are written as they are.
        const bool escapeLike = name.compare(i, 3, "\\u{") == 0;
        if (length > 0 && (IsControl(code) || escapeLike)) {
            char text[16];
            std::snprintf(text, sizeof text, "\\u{%02X}", static_cast<unsigned>(code));
            shown += text;
            i += length;
            continue;
        }
        shown += name[i];
        ++i;
    }
    return shown;
}

std::string UnfinishedText(std::string_view how)
{
    return "Not finished, " + std::string(how);
}

namespace {

// A number as the count line gives it: decimal, and in the hexadecimal layout its hexadecimal
// form after it.
std::string CountForm(std::int64_t number, TLayout layout)
{
    std::string text = DecimalForm(number);
    if (layout == TLayout::Hex)
        text += " (0x" + HexForm(static_cast<std::uint64_t>(std::max<std::int64_t>(number, 0)), 0) +
                ")";
    return text;
}

} // namespace

std::string ReportHeader(const TCFiles& Files, std::int64_t count, TLayout layout, bool regions,
                         std::string_view unfinished, const THeaderNotes& notes)
{
    std::string out = ReportFileList(Files, regions ? "Number of regions" : "Number of differences",
                                     count, layout, unfinished, notes);
    if (regions)
        return out + "\r\n;FIRST       LAST         BYTES\r\n";
    out += "\r\n;" + Files.Caption(0) + "      ";
    for (std::int32_t c = 1; c <= Files.Count(); ++c)
        out += "F" + DecimalForm(c) + "   ";
    out += "\r\n";
    return out;
}

std::string ReportFileList(const TCFiles& Files, std::string_view title, std::int64_t count,
                           TLayout layout, std::string_view unfinished, const THeaderNotes& notes)
{
    const std::int32_t n = Files.Count();
    std::string out = ";" + std::string(title) + "\r\n";
    if (!unfinished.empty())
        out += UnfinishedText(unfinished) + ": ";
    out += DecimalForm(count);
    if (layout == TLayout::Hex)
        out +=
            " (0x" + HexForm(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)), 0) + ")";
    out += "\r\n\r\n";
    std::vector<std::string> names;
    for (std::int32_t c = 1; c <= n; ++c)
        names.push_back(ShownName(Files.Caption(c)));
    names = ReportNames(std::move(names));
    for (std::int32_t c = 1; c <= n; ++c) {
        out += "F" + DecimalForm(c) + " - " + names[static_cast<std::size_t>(c - 1)];
        if (static_cast<std::size_t>(c - 1) < notes.Starts.size())
            out += " from " + CountForm(notes.Starts[static_cast<std::size_t>(c - 1)], layout);
        out += "\r\n";
    }
    if (notes.Masked)
        out += ";Masked bytes: " + CountForm(notes.MaskedBytes, layout) + "\r\n";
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
            // Saved right after the failed write, because the producer may make other calls that
            // change errno before it returns.
            error = errno;
            return false;
        });
        if (ok)
            return {};
    } catch (const std::bad_alloc&) {
        // By now the producer's own buffers have been released by unwinding, which leaves room to
        // build the message. Whatever reached the descriptor earlier stays there.
        return Failure("write", name, NoMemory);
    }
    // A producer may fail on its own side (a spool it reads back); it leaves its reason in errno.
    return Failure("write", name, error != 0 ? error : errno);
}

TReportResult WriteReportTo(int descriptor, const std::string& name, const TCFiles& Files,
                            std::int32_t diffCount, TLayout layout)
{
    // Capturing by reference holds because the producer is run before this call returns.
    return WriteReportTo(descriptor, name, [&](const TReportSink& sink) {
        return WriteReport(Files, diffCount, layout, sink);
    });
}

TReportResult SaveReport(const std::string& path, const TReportProducer& produce,
                         bool waitForReader, const TSaveStop* stop)
{
    TSaveFile file;
    file.WatchStop(stop);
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
