// SPDX-License-Identifier: MIT
#include "records.h"

#include "comparefiles.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// Records are handed on in pieces of about this size.
constexpr std::size_t Piece = 256 * 1024;

// The length of the valid UTF-8 sequence at text[i] and its code point, or 0 where the bytes
// there are no valid UTF-8 (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF).
std::size_t ValidUtf8At(std::string_view text, std::size_t i, std::uint32_t& code)
{
    // The cast matters where char is signed: without it a byte such as 0xC3 would turn into a huge
    // unsigned value and match none of the ranges below. The index is not checked here, so byte(1)
    // and later may only be read after the length test.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned lead = byte(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would spell a code point below U+0800, an overlong
        // form; after 0xED one above 0x9F would spell a surrogate, U+D800 or higher.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0 a second byte below 0x90 would be overlong (below U+10000); after 0xF4 one
        // above 0x8F would pass U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test comes first, so a sequence cut off by the end of text gives 0 before byte(1)
    // is read.
    if (i + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    // Keeps the payload bits of the lead: mask 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    code = lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(k) & 0x3Fu);
    }
    return length;
}

// Writes a single UTF-16 unit, so a code point above U+FFFF would lose its upper bits. JsonString
// passes only control characters up to U+2029 and units from 0xDC80 to 0xDCFF.
void AppendEscape(std::string& out, unsigned unit)
{
    char text[16];
    std::snprintf(text, sizeof text, "\\u%04X", unit & 0xFFFFu);
    out += text;
}

// "0" to "255", for the bytes of rows.
struct TByteTexts {
    // Three digits and the terminating NUL; Length leaves the NUL out, as snprintf does in its
    // result.
    char Text[256][4];
    unsigned char Length[256];
    TByteTexts()
    {
        for (int v = 0; v < 256; ++v)
            Length[v] = static_cast<unsigned char>(std::snprintf(Text[v], 4, "%d", v));
    }
};

const TByteTexts& ByteTexts()
{
    static const TByteTexts texts;
    return texts;
}

} // namespace

std::string JsonString(std::string_view bytes)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t code = 0;
        const std::size_t length = ValidUtf8At(bytes, i, code);
        if (length == 0) {
            AppendEscape(out, 0xDC00u + static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        switch (code) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029)
                AppendEscape(out, code);
            else
                out.append(bytes.substr(i, length));
        }
        i += length;
    }
    return out + "\"";
}

std::string CsvField(std::string_view bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

void TRecordWriter::Number(std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room. It writes no
    // NUL; result.ptr marks the end.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    Text.append(digits, result.ptr);
}

void TRecordWriter::Line()
{
    Text += Format == TFormat::Csv ? "\r\n" : "\n";
}

// Must come before Row and Run, which depend on the Shifts and FileCount set here. Like them it
// only gathers text; nothing reaches the sink until Flush or End.
void TRecordWriter::Begin(const std::vector<std::string>& names,
                          const std::vector<std::int64_t>& sizes,
                          const std::vector<std::int64_t>& starts)
{
    Started = true;
    FileCount = static_cast<std::int32_t>(names.size());
    Shifts = StartShifts(starts, starts.size());
    // Indexed by the value of TListingKind, so the order here must follow the enumerators.
    static const char* const Listings[] = {"rows", "regions", "majority"};
    if (Format == TFormat::Csv) {
        Text += Kind == TListingKind::Rows      ? "offset"
                : Kind == TListingKind::Regions ? "first,last,bytes"
                                                : "first,last,bytes,majority";
        if (Kind != TListingKind::Regions)
            for (const std::string& name : names)
                Text += "," + CsvField(name);
        // Row writes one offset per entry of Shifts, so the columns line up only if there are as
        // many entries as names. Two files that start apart give: offset,"a","b",offset F1,offset
        // F2.
        if (Kind == TListingKind::Rows && !Shifts.empty())
            for (std::size_t k = 1; k <= names.size(); ++k)
                Text += ",offset F" + std::to_string(k);
        Line();
        return;
    }
    const auto list = [&](const std::vector<std::int64_t>& numbers) {
        Text += '[';
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            if (k > 0)
                Text += ',';
            // A negative number is written as 0; the bare cast would turn -1 into
            // 18446744073709551615.
            Number(static_cast<std::uint64_t>(std::max<std::int64_t>(numbers[k], 0)));
        }
        Text += ']';
    };
    Text += "{\"record\":\"files\",\"listing\":\"";
    Text += Listings[static_cast<int>(Kind)];
    Text += "\",\"names\":[";
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0)
            Text += ',';
        Text += JsonString(names[k]);
    }
    Text += "],\"sizes\":";
    list(sizes);
    Text += ",\"starts\":";
    list(starts);
    Text += '}';
    Line();
}

void TRecordWriter::Row(const TRowBatch& batch, std::size_t row)
{
    const bool csv = Format == TFormat::Csv;
    Text += csv ? "" : "{\"record\":\"row\",\"offset\":";
    Number(batch.Offsets[row]);
    Text += csv ? "," : ",\"values\":[";
    const TByteTexts& texts = ByteTexts();
    const std::size_t n = static_cast<std::size_t>(batch.FileCount);
    const std::size_t index = row * n;
    const std::uint8_t* bytes = batch.ByteData(index);
    // Asked once for the whole row, so values are tested one by one only where some file has
    // ended. An ended file leaves an empty CSV field (65,,10) or a JSON null ([65,null,10]).
    const bool ended = batch.AnyEnded(index, n);
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0)
            Text += ',';
        if (ended && batch.Value(index + k) == TRowBatch::EndOfFile) {
            if (!csv)
                Text += "null";
            continue;
        }
        Text.append(texts.Text[bytes[k]], texts.Length[bytes[k]]);
    }
    if (!Shifts.empty()) {
        Text += csv ? "," : "],\"offsets\":[";
        for (std::size_t k = 0; k < Shifts.size(); ++k) {
            if (k > 0)
                Text += ',';
            // A negative shift still works, because unsigned addition wraps: offset 10 with shift
            // -3 gives 7.
            Number(batch.Offsets[row] + static_cast<std::uint64_t>(Shifts[k]));
        }
    }
    if (!csv)
        Text += "]}";
    Line();
}

void TRecordWriter::Region(std::uint64_t first, std::uint64_t last)
{
    const bool csv = Format == TFormat::Csv;
    Text += csv ? "" : "{\"record\":\"region\",\"first\":";
    Number(first);
    Text += csv ? "," : ",\"last\":";
    Number(last);
    Text += csv ? "," : ",\"bytes\":";
    // Both ends belong to the region, so 5 to 5 is one byte; last must not be below first, or the
    // difference wraps.
    Number(last - first + 1);
    if (!csv)
        Text += '}';
    Line();
}

void TRecordWriter::Run(const TDepartureRun& run)
{
    const bool csv = Format == TFormat::Csv;
    Text += csv ? "" : "{\"record\":\"run\",\"first\":";
    Number(run.First);
    Text += csv ? "," : ",\"last\":";
    Number(run.Last);
    Text += csv ? "," : ",\"bytes\":";
    Number(run.Last - run.First + 1);
    Text += csv ? "," : ",\"majority\":";
    Text += run.Majority ? "true" : "false";
    Text += csv ? "" : ",\"departs\":[";
    for (std::int32_t k = 0; k < FileCount; ++k) {
        // In CSV the majority field stands before these on the same line, so even the first needs
        // a comma; in JSON they open a fresh array.
        if (k > 0 || csv)
            Text += ',';
        // One bit per file, 64 to a word, counted from 0: k = 70 is bit 6 of word 1.
        Text += (run.Departing[k / 64] >> (k % 64)) & 1u ? "true" : "false";
    }
    if (!csv)
        Text += "]}";
    Line();
}

bool TRecordWriter::End(const TRecordEnd& end)
{
    if (Format == TFormat::JsonLines) {
        Text += "{\"record\":\"end\",\"count\":";
        Number(static_cast<std::uint64_t>(std::max<std::int64_t>(end.Count, 0)));
        Text += ",\"end\":\"";
        Text += end.How;
        Text += "\",\"status\":";
        Number(static_cast<std::uint64_t>(end.Status));
        // Without Departing both majority fields are left out, NoMajority too.
        if (end.Departing != nullptr) {
            Text += ",\"departing_bytes\":[";
            for (std::size_t k = 0; k < end.Departing->size(); ++k) {
                if (k > 0)
                    Text += ',';
                Number(static_cast<std::uint64_t>((*end.Departing)[k]));
            }
            Text += "],\"no_majority_bytes\":";
            Number(static_cast<std::uint64_t>(end.NoMajority));
        }
        Text += '}';
        Line();
    }
    // Forces out the last piece however small, for CSV as well, and returns false too if an
    // earlier Flush failed.
    return Flush(true);
}

bool TRecordWriter::Flush(bool all)
{
    if (SinkFailed)
        return false;
    if (Text.empty() || (!all && Text.size() < Piece))
        return true;
    // Each record method ends with Line, so between records Text ends on a line end, as
    // TReportSink requires. A failure is kept for good and the piece dropped: later calls return
    // false without calling the sink again.
    SinkFailed = !Sink(Text);
    Text.clear();
    return !SinkFailed;
}
