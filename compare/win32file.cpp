// SPDX-License-Identifier: MIT
// Input files, page memory and the process's limits on Windows.

#include "inputfile.h"
#include "readmemory.h"
#include "widename.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <thread>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

// The handle is kept as a C runtime descriptor (_open_osfhandle), so the class looks the same on
// every system; _close() closes the handle with it.

namespace {

HANDLE OsHandle(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

} // namespace

bool TInputFile::OpenSystem(const std::string& name)
{
    const std::wstring wide = WideName(name);
    // Opening a folder fails with "access denied"; say what it really is, as on Linux.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ErrorText = std::strerror(EISDIR);
        return false;
    }
    // Others may keep writing, shrinking or deleting the file while it is compared.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ErrorText = SystemMessage(GetLastError());
        return false;
    }
    // Pipes, consoles and NUL are not files of a size; only disk files and volumes are compared.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        ErrorText = "Not a regular file or block device";
        CloseHandle(handle);
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ErrorText = std::strerror(errno);
        CloseHandle(handle);
        return false;
    }
    Handle = fd;
    return true;
}

bool TInputFile::IsPseudoFile() const
{
    // Windows has no files that claim other than they hold.
    return Pseudo;
}

void TInputFile::Close()
{
    if (Handle >= 0)
        ::_close(Handle);
    Handle = -1;
}

TInputFile::TReadOnce TInputFile::ReadOnce(std::int64_t offset, unsigned char* buffer,
                                           std::size_t length) const
{
    // ReadFile counts in DWORDs and is not interrupted by signals; the offset travels in the
    // OVERLAPPED, like pread's.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    const std::uint64_t at = static_cast<std::uint64_t>(offset);
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(OsHandle(Handle), buffer, want, &got, &where)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF)
            return {0, false, {}};
        return {-1, false, SystemMessage(code)};
    }
    return {static_cast<std::int64_t>(got), false, {}};
}

std::int64_t FileSizeOf(TInputFile& file)
{
    const HANDLE handle = OsHandle(file.Descriptor());
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size))
        return size.QuadPart;
    // A volume or physical drive has no file size, only a disk length.
    GET_LENGTH_INFORMATION disk{};
    DWORD returned = 0;
    if (DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &disk, sizeof disk,
                        &returned, nullptr))
        return disk.Length.QuadPart;
    errno = EIO;
    return -1;
}

bool IsRegularFile(TInputFile& file)
{
    // Volumes and drives have no file size of their own.
    LARGE_INTEGER size{};
    return GetFileSizeEx(OsHandle(file.Descriptor()), &size) != 0;
}

void RaiseOpenFileLimit()
{
    // Windows has no such limit to raise (the C runtime allows 2048 descriptors).
}

void UseOneHeap() {}

int UsableCores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

unsigned char* ReservePages(std::size_t bytes)
{
    return static_cast<unsigned char*>(
        VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void ReleasePages(unsigned char* data, std::size_t)
{
    VirtualFree(data, 0, MEM_RELEASE);
}
