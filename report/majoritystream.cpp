// SPDX-License-Identifier: MIT
#include "majoritystream.h"

#include "rowline.h"
#include "rowtexts.h"

#include <cstring>

namespace {

// Report text is handed on in pieces of about this size.
constexpr std::size_t TextPiece = 256 * 1024;

} // namespace

TMajorityStream::TMajorityStream(std::int32_t files, TLayout layout, std::int64_t limit,
                                 bool header)
    : FileCount(files), Layout(layout), Limit(limit), Header(header), Tracker(files)
{
}

// The tracker calls this for each run that ends. Reaching the limit does not stop anything by
// itself; only a further run does. With a limit of 5, the sixth run sets PastLimit and is dropped,
// and Written stays 5.
bool TMajorityStream::Take(const TDepartureRun& run)
{
    if (Limit > 0 && Written >= Limit) {
        PastLimit = true;
        return false;
    }
    // A record: first, last, whether there is a majority, and the departing set.
    const std::uint64_t head[3] = {run.First, run.Last, run.Majority ? 1u : 0u};
    // The record is raw 64-bit words: three of head, then the departing set. WriteTo reads it back
    // with the same unit, so both must change together; a two-word set makes 5 words, 40 bytes.
    Pending.append(reinterpret_cast<const char*>(head), sizeof head);
    Pending.append(reinterpret_cast<const char*>(run.Departing),
                   Tracker.Words() * sizeof(std::uint64_t));
    ++Written;
    return true;
}

void TMajorityStream::SpoolPending()
{
    // Pending is emptied even when the append fails, since SpoolFailed then makes Add and WriteTo
    // return false.
    if (!Spooled.Append(Pending.data(), Pending.size()))
        SpoolFailed = true;
    Pending.clear();
}

bool TMajorityStream::Add(const TRowBatch& batch)
{
    if (PastLimit || SpoolFailed || batch.FileCount != FileCount)
        return false;
    Tracker.Add(batch, [this](const TDepartureRun& run) { return Take(run); });
    // Spooling once per batch, not per run, keeps the number of appends low.
    SpoolPending();
    return !PastLimit && !SpoolFailed;
}

void TMajorityStream::Finish()
{
    if (PastLimit || SpoolFailed)
        return;
    Tracker.Finish([this](const TDepartureRun& run) { return Take(run); });
    SpoolPending();
}

void TMajorityStream::AppendRunLine(std::string& out, const TDepartureRun& run, std::int32_t files,
                                    TLayout layout)
{
    const std::size_t start = out.size();
    // The cells are written through a bare pointer, so room for all three must exist first; the
    // unused tail is cut off below.
    out.resize(start + 3 * 22);
    char* p = out.data() + start;
    p = PutNumberCell(p, run.First, layout);
    p = PutNumberCell(p, run.Last, layout);
    // Both ends belong to the run: 10 to 12 is 3 bytes.
    p = PutNumberCell(p, run.Last - run.First + 1, layout);
    out.resize(static_cast<std::size_t>(p - out.data()));
    if (!run.Majority) {
        out += "no majority\r\n";
        return;
    }
    bool first = true;
    for (std::int32_t k = 0; k < files; ++k) {
        // File k is bit k % 64 of word k / 64: k = 70 is bit 6 of word 1, and is printed as F71.
        if (((run.Departing[k / 64] >> (k % 64)) & 1u) == 0)
            continue;
        char label[16] = {' ', 'F'};
        char* end = PutDigits<10>(label + 2, static_cast<std::uint64_t>(k) + 1, 1);
        out.append(first ? label + 1 : label, end);
        first = false;
    }
    out += "\r\n";
}

bool TMajorityStream::WriteTo(const TCFiles& table, const TReportSink& sink,
                              const std::string& unfinished, const THeaderNotes& notes)
{
    // Must come before the header, which states the final number of runs.
    Finish();
    if (SpoolFailed)
        return false;
    std::string text;
    if (Header) {
        text = ReportFileList(table, "Number of runs of departures from the majority", Written,
                              Layout, unfinished, notes);
        text += "\r\n;FIRST       LAST         BYTES        DEPARTING\r\n";
    }
    const std::size_t words = Tracker.Words();
    const std::size_t unit = (3 + words) * sizeof(std::uint64_t);
    std::vector<std::uint64_t> record(3 + words);
    const bool ok =
        Spooled.WriteLines(unit, text, TextPiece, sink, [&](std::string& out, const char* spooled) {
            // Copied into whole words because the spooled bytes need not be aligned for them.
            // run.Departing points into record, so it holds only until the next record is read.
            std::memcpy(record.data(), spooled, unit);
            TDepartureRun run;
            run.First = record[0];
            run.Last = record[1];
            run.Majority = record[2] != 0;
            run.Departing = record.data() + 3;
            AppendRunLine(out, run, FileCount, Layout);
        });
    if (!ok) {
        // A refusing sink also ends up here; only an error text from the spool counts as a spool
        // failure.
        SpoolFailed = !Spooled.Error().empty();
        return false;
    }
    // Each file's departing bytes, and the bytes without a majority.
    text += "\r\n;DEPARTING BYTES\r\n";
    char cell[32];
    const std::vector<std::int64_t>& counts = Tracker.DepartingBytes();
    for (std::int32_t k = 0; k < FileCount; ++k) {
        char* end = PutNumberCell(cell, static_cast<std::uint64_t>(counts[k]), Layout);
        text += "F" + DecimalForm(k + 1) + " " + std::string(cell, end - 1) + "\r\n";
    }
    char* end = PutNumberCell(cell, static_cast<std::uint64_t>(Tracker.NoMajorityBytes()), Layout);
    text += "no majority " + std::string(cell, end - 1) + "\r\n";
    // With a header, ReportFileList has already been given this text.
    if (!Header && !unfinished.empty())
        text += ";" + UnfinishedText(unfinished) + "\r\n";
    return sink(text);
}
