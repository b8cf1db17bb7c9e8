// SPDX-License-Identifier: MIT
// Saving on Windows: a temporary file beside the target, FlushFileBuffers, then ReplaceFileW
// (which keeps the target's attributes and security) or, for a new target,
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).

#include "savefile.h"

#include "widename.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// An existing file or device opened without access, only to ask about it.
HANDLE OpenToAsk(const std::wstring& name)
{
    return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// The reason for a failed call, in the C runtime's words where it has them, so that messages
// read as they did when reports were written through _wopen and _write.
std::string Reason(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
        return std::strerror(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::strerror(ENOSPC);
    default:
        return SystemMessage(error);
    }
}

HANDLE OsHandle(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

} // namespace

TSaveFile::~TSaveFile()
{
    Cancel();
}

void TSaveFile::UseNamedTemporaryFiles(bool)
{
    // The temporary file always has a name here.
}

void RemoveUnfinishedSave()
{
    // Nothing is caught here that ends the program during a save.
}

bool TSaveFile::Open(const std::string& path, bool waitForReader)
{
    Cancel();
    ErrorText.clear();
    std::wstring target = WideName(path);
    const HANDLE existing = OpenToAsk(target);
    bool exists = existing != INVALID_HANDLE_VALUE;
    if (!exists) {
        // A name that cannot be resolved (a symlink loop, a bad folder) is not replaced by a
        // new file; only a file that is not there yet is made.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            ErrorText = Reason(error);
            return false;
        }
    }
    if (exists) {
        // NUL, CON and pipes are written as they are.
        const bool disk = GetFileType(existing) == FILE_TYPE_DISK;
        // A symlink is followed: its target is what gets replaced.
        std::wstring final(32768, L'\0');
        const DWORD length =
            GetFinalPathNameByHandleW(existing, final.data(), 32768, VOLUME_NAME_DOS);
        CloseHandle(existing);
        if (!disk)
            return OpenDirect(path, waitForReader);
        if (length > 0 && length < 32768)
            target.assign(final.data(), length);
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return OpenDirect(path, waitForReader);
        // A read-only file is not replaced behind the user's back.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            ErrorText = Reason(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    // "Y:name" lies in drive Y's current folder, which only the full path names; the temporary
    // file must go there, since a rename cannot cross volumes.
    std::wstring full(32768, L'\0');
    const DWORD fullLength = GetFullPathNameW(target.c_str(), 32768, full.data(), nullptr);
    if (fullLength > 0 && fullLength < 32768)
        target.assign(full.data(), fullLength);
    const std::wstring folder = FolderOf(target);
    HANDLE temp = INVALID_HANDLE_VALUE;
    std::wstring tempName;
    for (int attempt = 0; attempt < 100 && temp == INVALID_HANDLE_VALUE; ++attempt) {
        tempName = folder + L"\\.quorvel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(GetTickCount64() + static_cast<ULONGLONG>(attempt)) + L".tmp";
        temp = CreateFileW(tempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (temp == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (temp == INVALID_HANDLE_VALUE) {
        // Writing in place would leave a cut-short report on any failure: refused instead.
        const std::string reason = Reason(GetLastError());
        ErrorText = exists ? "No temporary file can be made beside it: " + reason : reason;
        return false;
    }
    Descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(temp), _O_WRONLY | _O_BINARY);
    if (Descriptor < 0) {
        ErrorText = std::strerror(errno);
        CloseHandle(temp);
        DeleteFileW(tempName.c_str());
        return false;
    }
    Target = Utf8Name(target);
    TempPath = Utf8Name(tempName);
    return true;
}

bool TSaveFile::OpenDirect(const std::string& path, bool)
{
    TempPath.clear();
    InPlace = true;
    Descriptor = ::_wopen(WideName(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
    if (Descriptor < 0) {
        ErrorText = std::strerror(errno);
        InPlace = false;
        return false;
    }
    return true;
}

bool TSaveFile::Write(std::string_view data)
{
    if (Descriptor < 0)
        return false;
    const HANDLE handle = OsHandle(Descriptor);
    while (!data.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD done = 0;
        if (!WriteFile(handle, data.data(), want, &done, nullptr)) {
            ErrorText = Reason(GetLastError());
            return false;
        }
        data.remove_prefix(done);
    }
    return true;
}

bool TSaveFile::Commit()
{
    if (Descriptor < 0)
        return false;
    const bool direct = Direct();
    if (!direct && !FlushFileBuffers(OsHandle(Descriptor))) {
        ErrorText = Reason(GetLastError());
        Cancel();
        return false;
    }
    const int closed = ::_close(Descriptor);
    Descriptor = -1;
    if (closed != 0) {
        ErrorText = std::strerror(errno);
        Cancel();
        return false;
    }
    if (direct) {
        InPlace = false;
        return true;
    }
    const std::wstring target = WideName(Target);
    const std::wstring temp = WideName(TempPath);
    const bool replaced = (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
                           ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
                          MoveFileExW(temp.c_str(), target.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced) {
        ErrorText = Reason(GetLastError());
        Cancel();
        return false;
    }
    TempPath.clear();
    return true;
}

void TSaveFile::Cancel()
{
    if (Descriptor >= 0) {
        // A report cut short in place must not read as whole: nothing is left of it instead.
        if (InPlace && GetFileType(OsHandle(Descriptor)) == FILE_TYPE_DISK)
            ::_chsize_s(Descriptor, 0);
        ::_close(Descriptor);
    }
    Descriptor = -1;
    InPlace = false;
    if (!TempPath.empty())
        DeleteFileW(WideName(TempPath).c_str());
    TempPath.clear();
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    const auto ask = [](const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
        const HANDLE handle = OpenToAsk(WideName(name));
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = GetFileInformationByHandle(handle, &info) != 0;
        CloseHandle(handle);
        return ok;
    };
    return ask(a, x) && ask(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

bool IsSameFile(int descriptor, const std::string& name)
{
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    const HANDLE handle = OsHandle(descriptor);
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &x))
        return false;
    const HANDLE other = OpenToAsk(WideName(name));
    if (other == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(other, &y) != 0;
    CloseHandle(other);
    return ok && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

bool WriteAllTo(int descriptor, std::string_view data)
{
    while (!data.empty()) {
        const int done =
            ::_write(descriptor, data.data(),
                     static_cast<unsigned>(std::min<std::size_t>(data.size(), 1u << 30)));
        if (done < 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

void UseBinaryMode(int descriptor)
{
    ::_setmode(descriptor, _O_BINARY);
}

std::FILE* OpenNamelessFile(std::string& folder, int& error)
{
    // tmpfile() may want the root of the drive; the user's temporary folder is the place. A
    // message names that folder, which may be missing or longer than MAX_PATH.
    std::wstring where(32768, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(where.size()), where.data());
    where.resize(length < where.size() ? length : 0);
    // GetTempPathW refuses a folder past MAX_PATH; it is taken as the system would name it.
    for (const wchar_t* variable : {L"TMP", L"TEMP"}) {
        if (!where.empty())
            break;
        where.assign(32768, L'\0');
        const DWORD got = GetEnvironmentVariableW(variable, where.data(), 32768);
        where.resize(got < 32768 ? got : 0);
        if (!where.empty() && where.back() != L'\\')
            where += L'\\';
    }
    folder = "temporary folder";
    if (where.empty()) {
        error = EACCES;
        return nullptr;
    }
    folder = Utf8Name(where.size() > 3 && where.back() == L'\\'
                          ? std::wstring_view(where).substr(0, where.size() - 1)
                          : std::wstring_view(where));
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        const std::wstring path = where + L"quorvel-report-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(attempt) + L".tmp";
        // Deleted by the system when closed, whatever ends the program.
        fd = ::_wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                      _S_IREAD | _S_IWRITE);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            error = errno;
            return nullptr;
        }
    }
    std::FILE* file = ::_fdopen(fd, "w+b");
    if (file == nullptr) {
        error = errno;
        ::_close(fd);
    }
    return file;
}
