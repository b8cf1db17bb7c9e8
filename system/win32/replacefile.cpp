// SPDX-License-Identifier: MIT
// Replacing a file on Windows: a temporary file beside the target, FlushFileBuffers, then
// ReplaceFileW (which keeps the target's attributes and security) or, for a new target,
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).

#include "keptbytes.h"
#include "replacefile.h"
#include "savestop.h"
#include "winfile.h"
#include "widename.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <vector>

namespace {

std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// The names of the files in folder that ReplaceFileW may make there (wine's rfXXXX.tmp).
std::vector<std::wstring> ReplacersFiles(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\rf*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.emplace_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Removes the file name when it holds nothing: one with bytes may hold the old report.
void RemoveIfEmpty(const std::wstring& name)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data) &&
        data.nFileSizeHigh == 0 && data.nFileSizeLow == 0 &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        DeleteFileW(name.c_str());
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

class TWin32Replacer final : public TFileReplacer {
public:
    ~TWin32Replacer() override { Discard(); }

    bool Resolve(const std::string& path, TReplaceTarget& target, std::string& reason) override
    {
        Target = WideName(path);
        ReadOnly = false;
        Pipe = false;
        const HANDLE existing = OpenToAsk(Target);
        target.Exists = existing != INVALID_HANDLE_VALUE;
        target.DirectName = path;
        if (!target.Exists) {
            // A name that cannot be resolved (a symlink loop, a bad folder) is not replaced by a
            // new file; only a file that is not there yet is made.
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
                reason = Reason(error);
                return false;
            }
            target.Target = path;
            return true;
        }
        // NUL, CON and pipes are written as they are.
        const bool disk = GetFileType(existing) == FILE_TYPE_DISK;
        Pipe = GetFileType(existing) == FILE_TYPE_PIPE;
        // A symlink is followed: its target is what gets replaced.
        std::wstring final(32768, L'\0');
        const DWORD length =
            GetFinalPathNameByHandleW(existing, final.data(), 32768, VOLUME_NAME_DOS);
        CloseHandle(existing);
        target.Direct = !disk;
        if (disk) {
            if (length > 0 && length < 32768)
                Target.assign(final.data(), length);
            const DWORD attributes = GetFileAttributesW(Target.c_str());
            const bool known = attributes != INVALID_FILE_ATTRIBUTES;
            target.Direct = known && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            ReadOnly = known && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        }
        target.Target = Utf8Name(Target);
        return true;
    }

    bool MayReplace(std::string& reason) override
    {
        // A read-only file is not replaced behind the user's back.
        if (!ReadOnly)
            return true;
        reason = Reason(ERROR_ACCESS_DENIED);
        return false;
    }

    bool OpenFolder(std::string&) override
    {
        // "Y:name" lies in drive Y's current folder, which only the full path names; the
        // temporary file must go there, since a rename cannot cross volumes.
        std::wstring full(32768, L'\0');
        const DWORD length = GetFullPathNameW(Target.c_str(), 32768, full.data(), nullptr);
        if (length > 0 && length < 32768)
            Target.assign(full.data(), length);
        return true;
    }

    TAttempt MakeNameless(std::string&) override
    {
        // The temporary file always has a name here.
        return TAttempt::Unsupported;
    }

    TAttempt MakeNamed(int attempt, std::string& reason) override
    {
        const std::wstring name =
            FolderOf(Target) + L"\\.quorvel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64() + static_cast<ULONGLONG>(attempt)) + L".tmp";
        Handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Handle != INVALID_HANDLE_VALUE) {
            TempName = name;
            return TAttempt::Made;
        }
        const DWORD error = GetLastError();
        reason = Reason(error);
        return error == ERROR_FILE_EXISTS ? TAttempt::NameTaken : TAttempt::Failed;
    }

    TAttempt NameNameless(int, std::string&) override { return TAttempt::Unsupported; }

    void KeepOwnerAndMode() override
    {
        // ReplaceFileW keeps the target's attributes and security; a new file gets the folder's.
    }

    void WatchStop(const TSaveStop* stop) override { Stop = stop; }

    bool OpenInPlace(const std::string& name, bool, std::string& reason) override
    {
        // A pipe whose reader may stall is written overlapped, so that a write can wait on the
        // stop as well.
        if (Pipe && Stop != nullptr && Stop->Native() != -1) {
            Handle = CreateFileW(WideName(name).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
            if (Handle == INVALID_HANDLE_VALUE) {
                reason = Reason(GetLastError());
                return false;
            }
            Watched = true;
            return true;
        }
        Descriptor = ::_wopen(WideName(name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                              _S_IREAD | _S_IWRITE);
        if (Descriptor < 0) {
            reason = std::strerror(errno);
            return false;
        }
        Handle = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor));
        return true;
    }

    // Writes all of data to the overlapped pipe, each piece waiting for its end or for the
    // stop, which cancels it.
    bool WriteWatched(std::string_view data, std::string& reason)
    {
        OVERLAPPED written{};
        written.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (written.hEvent == nullptr) {
            reason = Reason(GetLastError());
            return false;
        }
        const HANDLE stopped = reinterpret_cast<HANDLE>(Stop->Native());
        bool ok = true;
        while (ok && !data.empty()) {
            if (Stop->Stopped()) {
                reason = GivenUpText;
                ok = false;
                break;
            }
            ResetEvent(written.hEvent);
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
            if (!WriteFile(Handle, data.data(), want, nullptr, &written)) {
                const DWORD error = GetLastError();
                if (error != ERROR_IO_PENDING) {
                    reason = Reason(error);
                    ok = false;
                    break;
                }
                const HANDLE either[2] = {written.hEvent, stopped};
                if (WaitForMultipleObjects(2, either, FALSE, INFINITE) != WAIT_OBJECT_0)
                    CancelIoEx(Handle, &written);
            }
            DWORD done = 0;
            if (!GetOverlappedResult(Handle, &written, &done, TRUE)) {
                const DWORD error = GetLastError();
                reason = error == ERROR_OPERATION_ABORTED ? GivenUpText : Reason(error);
                ok = false;
                break;
            }
            data.remove_prefix(done);
        }
        CloseHandle(written.hEvent);
        return ok;
    }

    bool Write(std::string_view data, bool, std::string& reason) override
    {
        if (Watched)
            return WriteWatched(data, reason);
        while (!data.empty()) {
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
            DWORD done = 0;
            if (!WriteFile(Handle, data.data(), want, &done, nullptr)) {
                reason = Reason(GetLastError());
                return false;
            }
            data.remove_prefix(done);
        }
        return true;
    }

    bool Sync(std::string& reason) override
    {
        // What is written in place (NUL, CON, a pipe) is not a file that can be flushed.
        // A pipe's flush would wait for its reader to read everything.
        if (Descriptor >= 0 || Watched || FlushFileBuffers(Handle))
            return true;
        reason = Reason(GetLastError());
        return false;
    }

    bool Close(std::string& reason) override
    {
        if (Descriptor >= 0) {
            const int closed = ::_close(Descriptor);
            Descriptor = -1;
            Handle = INVALID_HANDLE_VALUE;
            if (closed == 0)
                return true;
            reason = std::strerror(errno);
            return false;
        }
        const bool closed = CloseHandle(Handle) != 0;
        Handle = INVALID_HANDLE_VALUE;
        Watched = false;
        if (closed)
            return true;
        reason = Reason(GetLastError());
        return false;
    }

    bool PutInPlace(std::string& reason) override
    {
        // ReplaceFileW may make a file of its own beside the target and leave it there when it
        // fails (wine's empty rfXXXX.tmp, one more at each attempt): those it made are removed.
        const std::wstring folder = FolderOf(Target);
        const std::vector<std::wstring> before = ReplacersFiles(folder);
        bool replaced = GetFileAttributesW(Target.c_str()) != INVALID_FILE_ATTRIBUTES &&
                        ReplaceFileW(Target.c_str(), TempName.c_str(), nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        const DWORD error = GetLastError();
        for (const std::wstring& name : ReplacersFiles(folder))
            if (std::find(before.begin(), before.end(), name) == before.end())
                RemoveIfEmpty(folder + L"\\" + name);
        SetLastError(error);
        replaced = replaced || MoveFileExW(TempName.c_str(), Target.c_str(),
                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!replaced) {
            reason = Reason(GetLastError());
            return false;
        }
        TempName.clear();
        return true;
    }

    void EmptyInPlace() override
    {
        if (Descriptor >= 0 && GetFileType(Handle) == FILE_TYPE_DISK)
            ::_chsize_s(Descriptor, 0);
    }

    bool MakeElsewhere(std::string& reason) override
    {
        Descriptor = NamelessElsewhere(reason);
        if (Descriptor < 0)
            return false;
        Handle = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor));
        return true;
    }

    bool KeepOldBytes(std::string& reason) override { return Old.Keep(Utf8Name(Target), reason); }

    bool WriteOver(std::string& reason) override { return Old.WriteOver(Descriptor, reason); }

    bool PutBackOldBytes(std::string& reason) override { return Old.PutBack(reason); }

    void Discard() override
    {
        Old.Close();
        if (Descriptor >= 0)
            ::_close(Descriptor);
        else if (Handle != INVALID_HANDLE_VALUE)
            CloseHandle(Handle);
        Descriptor = -1;
        Handle = INVALID_HANDLE_VALUE;
        Watched = false;
        if (!TempName.empty())
            DeleteFileW(TempName.c_str());
        TempName.clear();
    }

    [[nodiscard]] bool IsOpen() const override { return Handle != INVALID_HANDLE_VALUE; }

private:
    // The file written: a C runtime descriptor when written in place (-1 otherwise), and its
    // handle.
    int Descriptor = -1;
    HANDLE Handle = INVALID_HANDLE_VALUE;
    TKeptBytes Old; // a target updated in place, and its old bytes
    std::wstring Target;
    std::wstring TempName;
    bool ReadOnly = false;
    bool Pipe = false;    // the target, as Resolve found it, is a pipe
    bool Watched = false; // written overlapped, watching Stop
    const TSaveStop* Stop = nullptr;
};

} // namespace

std::unique_ptr<TFileReplacer> SystemFileReplacer()
{
    return std::make_unique<TWin32Replacer>();
}

void RemoveUnfinishedSave()
{
    // Nothing is caught here that ends the program during a save.
}
