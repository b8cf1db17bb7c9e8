// SPDX-License-Identifier: MIT
#include "reportstream.h"

#include "rowtexts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Lines gather in memory up to here before they go to the temporary file, and are read back in
// pieces of this size.
constexpr std::size_t SpoolPiece = 1024 * 1024;

// The offset text cut as the report cuts it: "0x" and hex digits, or the decimal digits, each
// with the one space after it.
void AppendNumberCell(std::string& out, std::uint64_t value, TLayout layout)
{
    char text[OffsetTextMax];
    const std::size_t length = FormatOffsetText(text, value);
    const std::size_t space = std::string_view(text, length).find(' ');
    if (layout == TLayout::Hex) {
        out.append(text, space + 1);
    } else {
        out.append(text + space + 5, length - space - 5);
        out.push_back(' ');
    }
}

} // namespace

TSpool::~TSpool()
{
    if (File != nullptr)
        std::fclose(File);
}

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
#ifdef _WIN32
        FailedFile = "temporary file";
        File = std::tmpfile();
        if (File == nullptr)
            return Fail(errno);
#else
        const char* folder = std::getenv("TMPDIR");
        FailedFile = folder != nullptr && *folder != '\0' ? folder : "/tmp";
        std::string pattern = FailedFile + "/quorvel-report.XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return Fail(errno);
        // Nameless from the start, so that nothing is left behind whatever ends the program.
        ::unlink(pattern.c_str());
        File = ::fdopen(fd, "w+b");
        if (File == nullptr) {
            const int error = errno;
            ::close(fd);
            return Fail(error);
        }
#endif
    }
    if (std::fwrite(Buffer.data(), 1, Buffer.size(), File) != Buffer.size())
        return Fail(errno != 0 ? errno : EIO);
    Buffer.clear();
    return true;
}

bool TSpool::Append(std::string_view lines)
{
    Buffer.append(lines);
    return Buffer.size() < SpoolPiece || Spill();
}

bool TSpool::CopyTo(const TReportSink& sink)
{
    if (!Reason.empty())
        return false;
    if (File != nullptr) {
        if (std::fflush(File) != 0)
            return Fail(errno);
        std::rewind(File);
        std::string piece(SpoolPiece, '\0');
        for (;;) {
            const std::size_t got = std::fread(piece.data(), 1, piece.size(), File);
            if (got > 0 && !sink(std::string_view(piece.data(), got)))
                return false;
            if (got < piece.size())
                break;
        }
        if (std::ferror(File) != 0)
            return Fail(errno != 0 ? errno : EIO);
    }
    return Buffer.empty() || sink(Buffer);
}

void TReportStream::AppendRow(std::uint64_t offset, const std::int16_t* bytes, std::int32_t files)
{
    AppendNumberCell(Pending, offset, Layout.Layout);
    char text[ByteTextLength];
    for (std::int32_t k = 0; k < files; ++k) {
        if (bytes[k] == TRowBatch::EndOfFile) {
            Pending.append("eof  ");
            continue;
        }
        FormatByteText(text, static_cast<std::uint8_t>(bytes[k]));
        if (Layout.Layout == TLayout::Hex) {
            Pending.append(text, 4);
            Pending.push_back(' ');
        } else {
            Pending.append(text + 8, 3);
            Pending.append("  ");
        }
    }
    Pending.append("\r\n");
    ++Written;
}

void TReportStream::CloseRegion()
{
    if (!Open)
        return;
    AppendNumberCell(Pending, First, Layout.Layout);
    AppendNumberCell(Pending, Last, Layout.Layout);
    AppendNumberCell(Pending, Last - First + 1, Layout.Layout);
    // The cells' own trailing space is not wanted at the end of a region line.
    Pending.back() = '\r';
    Pending.push_back('\n');
    ++Written;
    Open = false;
}

bool TReportStream::Flush()
{
    if (!Spooled.Append(Pending))
        SpoolFailed = true;
    Pending.clear();
    return !SpoolFailed;
}

bool TReportStream::Add(const TRowBatch& batch)
{
    if (PastLimit || SpoolFailed)
        return false;
    const std::size_t files = static_cast<std::size_t>(batch.Files);
    for (std::size_t r = 0; r < batch.Rows(); ++r) {
        const std::uint64_t offset = batch.Offsets[r];
        if (!Layout.Regions) {
            AppendRow(offset, batch.Bytes.data() + r * files, batch.Files);
            continue;
        }
        if (Open && offset == Last + 1) {
            Last = offset;
            continue;
        }
        CloseRegion();
        if (Layout.RegionLimit > 0 && Written >= Layout.RegionLimit) {
            PastLimit = true;
            break;
        }
        Open = true;
        First = Last = offset;
    }
    return Flush() && !PastLimit;
}

bool TReportStream::WriteTo(const TCFiles& Files, const TReportSink& sink)
{
    CloseRegion();
    if (!Flush())
        return false;
    if (Layout.Header && !sink(ReportHeader(Files, Written, Layout.Layout, Layout.Regions)))
        return false;
    if (!Spooled.CopyTo(sink)) {
        SpoolFailed = !Spooled.Error().empty();
        return false;
    }
    return true;
}
