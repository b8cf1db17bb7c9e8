// SPDX-License-Identifier: MIT
#include "reportstream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "widename.h"
#else
#include <unistd.h>
#endif

namespace {

// Records gather in memory up to here before they go to the temporary file, and come back in
// pieces of about this size.
constexpr std::size_t SpoolPiece = 1024 * 1024;
// Report text is handed on in pieces of about this size.
constexpr std::size_t TextPiece = 256 * 1024;

const char Digits[] = "0123456789ABCDEF";

// Writes value in Base with at least width digits (more when it needs them); returns the end.
template <unsigned Base>
char* PutNumber(char* out, std::uint64_t value, int width)
{
    char reversed[24];
    int length = 0;
    do {
        reversed[length++] = Digits[value % Base];
        value /= Base;
    } while (value != 0);
    while (length < width)
        reversed[length++] = '0';
    while (length > 0)
        *out++ = reversed[--length];
    return out;
}

// A number cell as the report cuts it from the offset text: "0x" and ten or more hexadecimal
// digits, or twelve or more decimal digits; then one space.
char* PutNumberCell(char* out, std::uint64_t value, TLayout layout)
{
    if (layout == TLayout::Hex) {
        *out++ = '0';
        *out++ = 'x';
        out = PutNumber<16>(out, value, 10);
    } else {
        out = PutNumber<10>(out, value, 12);
    }
    *out++ = ' ';
    return out;
}

// A file cell as the report cuts it from the byte text: "0x41 " or "065  ", or "eof  ".
struct TByteCells {
    char Hex[256][5];
    char Dec[256][5];
    TByteCells()
    {
        for (int v = 0; v < 256; ++v) {
            const char hex[5] = {'0', 'x', Digits[v >> 4], Digits[v & 15], ' '};
            const char dec[5] = {static_cast<char>('0' + v / 100),
                                 static_cast<char>('0' + v / 10 % 10),
                                 static_cast<char>('0' + v % 10), ' ', ' '};
            std::memcpy(Hex[v], hex, 5);
            std::memcpy(Dec[v], dec, 5);
        }
    }
};

const TByteCells& ByteCells()
{
    static const TByteCells cells;
    return cells;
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
        // tmpfile() may want the root of the drive; the user's temporary folder is the place.
        // A message names that folder, which may be missing or longer than MAX_PATH.
        std::wstring folder(32768, L'\0');
        const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        folder.resize(length < folder.size() ? length : 0);
        // GetTempPathW refuses a folder past MAX_PATH; it is taken as the system would name it.
        for (const wchar_t* variable : {L"TMP", L"TEMP"}) {
            if (!folder.empty())
                break;
            folder.assign(32768, L'\0');
            const DWORD got = GetEnvironmentVariableW(variable, folder.data(), 32768);
            folder.resize(got < 32768 ? got : 0);
            if (!folder.empty() && folder.back() != L'\\')
                folder += L'\\';
        }
        FailedFile = "temporary folder";
        if (folder.empty()) {
            Reason = SystemMessage(GetLastError());
            return false;
        }
        FailedFile = Utf8Name(folder.size() > 3 && folder.back() == L'\\'
                                  ? std::wstring_view(folder).substr(0, folder.size() - 1)
                                  : std::wstring_view(folder));
        int fd = -1;
        for (int attempt = 0; fd < 0; ++attempt) {
            const std::wstring path = folder + L"quorvel-report-" +
                                      std::to_wstring(GetCurrentProcessId()) + L"-" +
                                      std::to_wstring(attempt) + L".tmp";
            // Deleted by the system when closed, whatever ends the program.
            fd = ::_wopen(path.c_str(),
                          _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                          _S_IREAD | _S_IWRITE);
            if (fd < 0 && (errno != EEXIST || attempt >= 100))
                return Fail(errno);
        }
        File = ::_fdopen(fd, "w+b");
        if (File == nullptr) {
            const int error = errno;
            ::_close(fd);
            return Fail(error);
        }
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
        std::rewind(File);
        std::string piece(std::max<std::size_t>(1, SpoolPiece / unit) * unit, '\0');
        for (;;) {
            const std::size_t got = std::fread(piece.data(), 1, piece.size(), File);
            if (got > 0 && !take(piece.data(), got - got % unit))
                return false;
            if (got < piece.size())
                break;
        }
        if (std::ferror(File) != 0)
            return Fail(errno != 0 ? errno : EIO);
        return true;
    }
    return Buffer.empty() || take(Buffer.data(), Buffer.size());
}

std::size_t TReportStream::RecordSize() const
{
    // A region: first and last offset. A row: the offset and every file's byte or end.
    return Layout.Regions ? 2 * sizeof(std::uint64_t)
                          : sizeof(std::uint64_t) +
                                static_cast<std::size_t>(Files) * sizeof(std::int16_t);
}

void TReportStream::Record(const void* data, std::size_t size)
{
    Pending.append(static_cast<const char*>(data), size);
}

void TReportStream::CloseRegion()
{
    if (!Open)
        return;
    const std::uint64_t record[2] = {First, Last};
    Record(record, sizeof record);
    ++Written;
    Open = false;
}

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
    Files = batch.Files;
    const std::size_t files = static_cast<std::size_t>(batch.Files);
    for (std::size_t r = 0; r < batch.Rows(); ++r) {
        const std::uint64_t offset = batch.Offsets[r];
        if (!Layout.Regions) {
            Record(&offset, sizeof offset);
            Record(batch.Bytes.data() + r * files, files * sizeof(std::int16_t));
            ++Written;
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

void TReportStream::AppendLine(std::string& out, const char* record) const
{
    std::uint64_t numbers[2];
    std::memcpy(numbers, record, sizeof numbers[0] * (Layout.Regions ? 2 : 1));
    const std::size_t start = out.size();
    // Three number cells of at most 21 characters, or one and a cell per file, and CR LF.
    out.resize(start + 3 * 22 + 5 * static_cast<std::size_t>(Files) + 2);
    char* p = out.data() + start;
    if (Layout.Regions) {
        p = PutNumberCell(p, numbers[0], Layout.Layout);
        p = PutNumberCell(p, numbers[1], Layout.Layout);
        p = PutNumberCell(p, numbers[1] - numbers[0] + 1, Layout.Layout);
        --p; // no space after the last cell of a region line
    } else {
        p = PutNumberCell(p, numbers[0], Layout.Layout);
        const TByteCells& cells = ByteCells();
        const char* bytes = record + sizeof(std::uint64_t);
        for (std::int32_t k = 0; k < Files; ++k) {
            std::int16_t value;
            std::memcpy(&value, bytes + k * sizeof value, sizeof value);
            const char* cell = value == TRowBatch::EndOfFile ? "eof  "
                               : Layout.Layout == TLayout::Hex ? cells.Hex[value & 0xFF]
                                                               : cells.Dec[value & 0xFF];
            std::memcpy(p, cell, 5);
            p += 5;
        }
    }
    *p++ = '\r';
    *p++ = '\n';
    out.resize(static_cast<std::size_t>(p - out.data()));
}

bool TReportStream::WriteTo(const TCFiles& table, const TReportSink& sink)
{
    CloseRegion();
    if (!Flush())
        return false;
    if (Files == 0)
        Files = table.Count();
    if (Layout.Header && !sink(ReportHeader(table, Written, Layout.Layout, Layout.Regions)))
        return false;
    std::string text;
    text.reserve(TextPiece + 1024);
    const std::size_t unit = RecordSize();
    const bool ok = Spooled.ReadBack(unit, [&](const char* records, std::size_t size) {
        for (std::size_t at = 0; at < size; at += unit) {
            AppendLine(text, records + at);
            if (text.size() >= TextPiece) {
                if (!sink(text))
                    return false;
                text.clear();
            }
        }
        return true;
    });
    if (!ok) {
        SpoolFailed = !Spooled.Error().empty();
        return false;
    }
    return text.empty() || sink(text);
}
