// SPDX-License-Identifier: MIT
#include "inputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include "widename.h"
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>
#else
#include <chrono>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

TInputFile::~TInputFile()
{
    Close();
}

TInputFile::TInputFile(TInputFile&& other) noexcept
    : Handle(other.Handle), Unsized(other.Unsized), Pseudo(other.Pseudo),
      ErrorText(std::move(other.ErrorText))
{
    other.Handle = -1;
}

TInputFile& TInputFile::operator=(TInputFile&& other) noexcept
{
    if (this != &other) {
        Close();
        Handle = other.Handle;
        Unsized = other.Unsized;
        Pseudo = other.Pseudo;
        ErrorText = std::move(other.ErrorText);
        other.Handle = -1;
    }
    return *this;
}

#ifndef _WIN32

namespace {

// True when descriptor fd is one of the last few the process may have. Those are left to the
// rest of the program: the window's toolkit starts threads that each need descriptors of their
// own, and it gives up the whole process when it cannot get them.
bool AmongTheLastDescriptors(int fd)
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    const rlim_t reserve = std::min<rlim_t>(64, limit.rlim_cur / 4);
    return static_cast<rlim_t>(fd) >= limit.rlim_cur - reserve;
}

// True when a regular file of size bytes does not hold what its size says: its last byte
// cannot be read. Kernel pseudo-files (/sys claims a page, whatever it holds) are found so,
// on whichever file system they live.
bool SizeContradicted(int fd, std::int64_t size)
{
    if (size <= 0)
        return false;
    unsigned char last = 0;
    ssize_t got = -1;
    do
        got = ::pread(fd, &last, 1, static_cast<off_t>(size - 1));
    while (got < 0 && errno == EINTR);
    return got == 0;
}

} // namespace

bool TInputFile::Open(const std::string& name)
{
    Close();
    ErrorText.clear();
    Unsized = false;
    Pseudo = false;
    // O_NONBLOCK so that a FIFO without a writer cannot hang us; it is refused below anyway.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        ErrorText = std::strerror(errno);
        return false;
    }
    if (AmongTheLastDescriptors(fd)) {
        ::close(fd);
        ErrorText = std::strerror(EMFILE);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ErrorText = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        ErrorText = std::strerror(EISDIR);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        ErrorText = "Not a regular file or block device";
        ::close(fd);
        return false;
    }
    // What a file holds is told by reading it, not by the size it claims. One that claims no
    // bytes (/proc, cgroup files) may still have some, and is read to its end; a truly empty
    // file ends at once. One whose claimed size its content falls short of (/sys) is read up
    // to that size and simply ends early.
    Unsized = S_ISREG(info.st_mode) && info.st_size == 0;
    Pseudo = Unsized || (S_ISREG(info.st_mode) && SizeContradicted(fd, info.st_size));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    Handle = fd;
    return true;
}

void TInputFile::Close()
{
    if (Handle >= 0)
        ::close(Handle);
    Handle = -1;
}

std::int64_t TInputFile::ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length,
                               std::string& error, const std::atomic<bool>* stop) const
{
    std::size_t done = 0;
    int interrupted = 0;
    while (done < length) {
        const ssize_t got = ::pread(Handle, buffer + done, length - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0) {
            const bool stopping = stop != nullptr && stop->load();
            if (errno == EINTR && !stopping && ++interrupted <= InterruptedRetries) {
                // After a few quick tries, give whatever interrupts the read time to pass.
                if (interrupted > 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            error = std::strerror(errno);
            return -1;
        }
        interrupted = 0;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t FileSizeOf(TInputFile& file)
{
    struct stat info {};
    if (::fstat(file.Descriptor(), &info) != 0)
        return -1;
    if (S_ISBLK(info.st_mode)) {
        const off_t end = ::lseek(file.Descriptor(), 0, SEEK_END);
        return end < 0 ? -1 : static_cast<std::int64_t>(end);
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool IsRegularFile(TInputFile& file)
{
    struct stat info {};
    return ::fstat(file.Descriptor(), &info) == 0 && S_ISREG(info.st_mode);
}

#else // _WIN32

// The handle is kept as a C runtime descriptor (_open_osfhandle), so the class looks the same on
// every system; _close() closes the handle with it.

namespace {

HANDLE OsHandle(int descriptor)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

} // namespace

bool TInputFile::Open(const std::string& name)
{
    Close();
    ErrorText.clear();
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

void TInputFile::Close()
{
    if (Handle >= 0)
        ::_close(Handle);
    Handle = -1;
}

std::int64_t TInputFile::ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length,
                               std::string& error, const std::atomic<bool>*) const
{
    // ReadFile is not interrupted by signals: nothing to retry.
    const HANDLE handle = OsHandle(Handle);
    std::size_t done = 0;
    while (done < length) {
        // ReadFile counts in DWORDs; the offset travels in the OVERLAPPED, like pread's.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
        const std::uint64_t at = static_cast<std::uint64_t>(offset) + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(handle, buffer + done, want, &got, &where)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            error = SystemMessage(code);
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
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

#endif // _WIN32

void RaiseOpenFileLimit()
{
    // Windows has no such limit to raise (the C runtime allows 2048 descriptors).
#ifndef _WIN32
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

void UseOneHeap()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

int UsableCores()
{
#if defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
#elif defined(__linux__)
    // A process confined to some cores (taskset, a container's cpuset) sees them here.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}
