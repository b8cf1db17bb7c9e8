// SPDX-License-Identifier: MIT
// Input files, page memory and the process's limits on Linux and other POSIX systems.

#include "inputfile.h"
#include "readmemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// True when fd is a file of the kernel's own file systems, made up as it is read: their sizes
// are 0 (/proc) or a page (/sys) whatever the content.
bool OnPseudoFileSystem(int fd)
{
#ifdef __linux__
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
        return true;
    default:
        return false;
    }
#else
    (void)fd;
    return false;
#endif
}

} // namespace

bool TInputFile::OpenSystem(const std::string& name)
{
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
    // A pseudo-file that claims no bytes may still have some; one that claims a size is read
    // up to it, and a shorter content simply ends early.
    Pseudo = S_ISREG(info.st_mode) && OnPseudoFileSystem(fd);
    Unsized = Pseudo && info.st_size == 0;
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

TInputFile::TReadOnce TInputFile::ReadOnce(std::int64_t offset, unsigned char* buffer,
                                           std::size_t length) const
{
    const ssize_t got = ::pread(Handle, buffer, length, static_cast<off_t>(offset));
    if (got < 0)
        return {-1, errno == EINTR, std::strerror(errno)};
    return {static_cast<std::int64_t>(got), false, {}};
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

void RaiseOpenFileLimit()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void UseOneHeap()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

int UsableCores()
{
#if defined(__linux__)
    // A process confined to some cores (taskset, a container's cpuset) sees them here.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

// Under AddressSanitizer the buffers come from the heap, where it can see every overrun.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_HEAP_BUFFERS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_HEAP_BUFFERS
#endif
#endif

unsigned char* ReservePages(std::size_t bytes)
{
#if defined(QUORVEL_HEAP_BUFFERS)
    return new (std::nothrow) unsigned char[bytes];
#else
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
#endif
}

void ReleasePages(unsigned char* data, std::size_t bytes)
{
#if defined(QUORVEL_HEAP_BUFFERS)
    (void)bytes;
    delete[] data;
#else
    ::munmap(data, bytes);
#endif
}
