// SPDX-License-Identifier: MIT
// Input files on Windows.

#include "inputsystem.h"
#include "widename.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

// Exported by ntdll.dll on every Windows; the headers at hand do not declare it.
extern "C" NTSYSAPI NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc,
                                              PVOID apcContext, PIO_STATUS_BLOCK status,
                                              PVOID buffer, ULONG length, PLARGE_INTEGER offset,
                                              PULONG key);

// The handle is kept as a C runtime descriptor (_open_osfhandle), so the input looks the same on
// every system; _close() closes the handle with it.

namespace {

HANDLE OsHandle(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// STATUS_END_OF_FILE: a read that starts at or past the end.
constexpr NTSTATUS EndOfFile = static_cast<NTSTATUS>(0xC0000011L);

} // namespace

bool OpenInput(const std::string& name, TOpenedInput& opened, std::string& error)
{
    const std::wstring wide = WideName(name);
    // Opening a folder fails with "access denied"; say what it really is, as on Linux.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = std::strerror(EISDIR);
        return false;
    }
    // Others may keep writing, shrinking or deleting the file while it is compared.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = SystemMessage(GetLastError());
        return false;
    }
    // Pipes, consoles and NUL are not files of a size; only disk files and volumes are compared.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        error = "Not a regular file or block device";
        CloseHandle(handle);
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        error = std::strerror(errno);
        CloseHandle(handle);
        return false;
    }
    // Windows has no files that claim other than they hold: nothing is to be asked of it.
    opened.Handle = fd;
    return true;
}

void CloseInput(int handle)
{
    ::_close(handle);
}

TReadOnce ReadInputOnce(int handle, std::int64_t offset, unsigned char* buffer, std::size_t length)
{
    // The system's read at an offset, as pread is; it counts in 32 bits and is not interrupted
    // by signals. ReadFile with the offset in an OVERLAPPED does the same, and also offers each
    // read to an I/O completion port the handle might have: wine asks its server about that on
    // every read, a round trip per chunk of each file (docs/performance.md). The handle is
    // synchronous, so the read is over when the call returns; a failure carries the reason ReadFile
    // would give.
    const ULONG want = static_cast<ULONG>(std::min<std::size_t>(length, 1u << 30));
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = NtReadFile(OsHandle(handle), nullptr, nullptr, nullptr, &status, buffer,
                                       want, &at, nullptr);
    if (result == EndOfFile)
        return {0, false, {}};
    if (!NT_SUCCESS(result))
        return {-1, false, SystemMessage(RtlNtStatusToDosError(result))};
    return {static_cast<std::int64_t>(status.Information), false, {}};
}

bool InputSizeContradicted(int, std::int64_t)
{
    return false;
}

std::int64_t InputSizeOf(int handle)
{
    const HANDLE os = OsHandle(handle);
    LARGE_INTEGER size{};
    if (GetFileSizeEx(os, &size))
        return size.QuadPart;
    // A volume or physical drive has no file size, only a disk length.
    GET_LENGTH_INFORMATION disk{};
    DWORD returned = 0;
    if (DeviceIoControl(os, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &disk, sizeof disk, &returned,
                        nullptr))
        return disk.Length.QuadPart;
    errno = EIO;
    return -1;
}

bool InputIsRegular(int handle)
{
    // Volumes and drives have no file size of their own.
    LARGE_INTEGER size{};
    return GetFileSizeEx(OsHandle(handle), &size) != 0;
}

std::int64_t LargestReadBlocks()
{
    // Under wine each read costs several system calls more than on Linux (the signal mask,
    // the file pointer), so fewer, larger reads pay there (docs/performance.md).
    return 100;
}
