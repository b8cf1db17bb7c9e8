// SPDX-License-Identifier: MIT
#include "reportstream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "rowline.h"
#include "output.h"

namespace {

// Records gather in memory up to here before they go to the temporary file, and come back in
// pieces of about this size.
constexpr std::size_t SpoolPiece = 1024 * 1024;
// Report text is handed on in pieces of about this size.
constexpr std::size_t TextPiece = 256 * 1024;

} // namespace

TSpool::TSpool() : Open(OpenNamelessFile) {}

TSpool::TSpool(TOpener open) : Open(std::move(open)) {}

// File stays null when the records never outgrew memory. Closing it is all the cleanup needed, as
// the file has no name to remove.
TSpool::~TSpool()
{
    if (File != nullptr)
        std::fclose(File);
}

// A non-empty Reason also serves as the spool's failed state, which Spill and ReadBack test first.
bool TSpool::Fail(int error)
{
    Reason = std::strerror(error);
    return false;
}

bool TSpool::Spill()
{
    if (!Reason.empty())
        return false;
    if (File == nullptr) {
        int error = 0;
        File = Open(FailedFile, error);
        if (File == nullptr)
            return Fail(error);
    }
    if (std::fwrite(Buffer.data(), 1, Buffer.size(), File) != Buffer.size())
        return Fail(errno != 0 ? errno : EIO);
    InFile += Buffer.size();
    Buffer.clear();
    return true;
}

bool TSpool::Append(const void* data, std::size_t size)
{
    Buffer.append(static_cast<const char*>(data), size);
    return Buffer.size() < SpoolPiece || Spill();
}

bool TSpool::ReadBack(std::size_t unit, const std::function<bool(const char*, std::size_t)>& take)
{
    if (!Reason.empty())
        return false;
    if (File != nullptr) {
        // Whatever is still in memory goes after what is in the file.
        if (!Buffer.empty() && !Spill())
            return false;
        if (std::fflush(File) != 0)
            return Fail(errno);
        // rewind() cannot tell a failed seek; read from anywhere else, the spool would seem to
        // end early and the report lose its rows without a word.
        if (std::fseek(File, 0, SEEK_SET) != 0)
            return Fail(errno != 0 ? errno : EIO);
        std::string piece(std::max<std::size_t>(1, SpoolPiece / unit) * unit, '\0');
        std::uint64_t read = 0;
        for (;;) {
            const std::size_t got = std::fread(piece.data(), 1, piece.size(), File);
            read += got;
            if (got > 0 && !take(piece.data(), got - got % unit))
                return false;
            if (got < piece.size())
                break;
        }
        if (std::ferror(File) != 0)
            return Fail(errno != 0 ? errno : EIO);
        if (read != InFile) {
            Reason = "The temporary file gave back " + std::to_string(read) + " of the " +
                     std::to_string(InFile) + " bytes written to it";
            return false;
        }
        return true;
    }
    return Buffer.empty() || take(Buffer.data(), Buffer.size());
}

// With two files a row takes 8 + 2 * 2 = 12 bytes. FileCount must be settled before this is used
// to cut the spool into records.
std::size_t TReportStream::RecordSize() const
{
    // A region: first and last offset. A row: the offset and every file's byte or end.
    return Layout.Regions
               ? 2 * sizeof(std::uint64_t)
               : sizeof(std::uint64_t) + static_cast<std::size_t>(FileCount) * sizeof(std::int16_t);
}

void TReportStream::Record(const void* data, std::size_t size)
{
    Pending.append(static_cast<const char*>(data), size);
}

// Count() stays the same across this call: Written goes up by one as the open region stops being
// counted.
void TReportStream::CloseRegion()
{
    if (!Open)
        return;
    const std::uint64_t record[2] = {First, Last};
    Record(record, sizeof record);
    ++Written;
    Open = false;
}

// Pending holds whole records and goes over in one Append. It is dropped even on failure, after
// which Add takes nothing more.
bool TReportStream::Flush()
{
    if (!Spooled.Append(Pending.data(), Pending.size()))
        SpoolFailed = true;
    Pending.clear();
    return !SpoolFailed;
}

bool TReportStream::Add(const TRowBatch& batch)
{
    if (PastLimit || SpoolFailed)
        return false;
    FileCount = batch.FileCount;
    const std::size_t files = static_cast<std::size_t>(batch.FileCount);
    for (std::size_t r = 0; r < batch.Rows(); ++r) {
        const std::uint64_t offset = batch.Offsets[r];
        if (!Layout.Regions) {
            Record(&offset, sizeof offset);
            // The spool keeps each value as the row line reads it: a byte or EndOfFile.
            RowValues.resize(files);
            for (std::size_t k = 0; k < files; ++k)
                RowValues[k] = batch.Value(r * files + k);
            Record(RowValues.data(), files * sizeof(std::int16_t));
            ++Written;
            continue;
        }
        // Offsets 16, 17, 18, 20 give the regions 16 to 18 and 20 to 20. Open, First and Last are
        // members, so a region can run on from one batch into the next.
        if (Open && offset == Last + 1) {
            Last = offset;
            continue;
        }
        CloseRegion();
        // Tested only when another region begins, so with a limit of 2 the second one is still
        // followed to its end, and exactly two regions don't count as past the limit.
        if (Layout.RegionLimit > 0 && Written >= Layout.RegionLimit) {
            PastLimit = true;
            break;
        }
        Open = true;
        First = Last = offset;
    }
    // Flush stands first so that the records gathered before the limit still reach the spool.
    return Flush() && !PastLimit;
}

void TReportStream::AppendLine(std::string& out, const char* record) const
{
    std::uint64_t numbers[2];
    // Copied rather than read in place, because records lie end to end and may be unaligned: with
    // three files each takes 14 bytes.
    std::memcpy(numbers, record, sizeof numbers[0] * (Layout.Regions ? 2 : 1));
    if (!Layout.Regions) {
        AppendRowLine(out, numbers[0], record + sizeof(std::uint64_t), FileCount, Layout.Layout);
        return;
    }
    const std::size_t start = out.size();
    // Three number cells of at most 22 characters, and CR LF.
    out.resize(start + 3 * 22 + 2);
    char* p = out.data() + start;
    p = PutNumberCell(p, numbers[0], Layout.Layout);
    p = PutNumberCell(p, numbers[1], Layout.Layout);
    // Both ends belong to the region, so 16 to 18 is 3 bytes.
    p = PutNumberCell(p, numbers[1] - numbers[0] + 1, Layout.Layout);
    --p; // no space after the last cell of a region line
    *p++ = '\r';
    *p++ = '\n';
    out.resize(static_cast<std::size_t>(p - out.data()));
}

bool TReportStream::WriteTo(const TCFiles& table, const TReportSink& sink,
                            const std::string& unfinished, const THeaderNotes& notes)
{
    CloseRegion();
    if (!Flush())
        return false;
    if (FileCount == 0)
        FileCount = table.Count();
    if (Layout.Header &&
        !sink(ReportHeader(table, Written, Layout.Layout, Layout.Regions, unfinished, notes)))
        return false;
    std::string text;
    text.reserve(TextPiece + 1024);
    const std::size_t unit = RecordSize();
    const bool ok =
        Spooled.WriteLines(unit, text, TextPiece, sink,
                           [&](std::string& out, const char* record) { AppendLine(out, record); });
    if (!ok) {
        SpoolFailed = !Spooled.Error().empty();
        return false;
    }
    if (!Layout.Header && !unfinished.empty())
        text += ";" + UnfinishedText(unfinished) + "\r\n";
    return text.empty() || sink(text);
}
