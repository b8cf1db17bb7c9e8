// SPDX-License-Identifier: MIT
// Input files on Linux and other POSIX systems.

#include "inputsystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

bool OpenInput(const std::string& name, TOpenedInput& opened, std::string& error)
{
    // O_NONBLOCK so that a FIFO without a writer cannot hang us; it is refused below anyway.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (AmongTheLastDescriptors(fd)) {
        ::close(fd);
        error = std::strerror(EMFILE);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = std::strerror(EISDIR);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        error = "Not a regular file or block device";
        ::close(fd);
        return false;
    }
    // What a file holds is told by reading it, not by the size it claims. One that claims no
    // bytes (/proc, cgroup files) may still have some, and is read to its end; a truly empty
    // file ends at once. One whose claimed size its content falls short of (/sys) is read up
    // to that size and simply ends early.
    opened.Unsized = S_ISREG(info.st_mode) && info.st_size == 0;
    // Whether the content falls short of a claimed size is asked only where it matters.
    opened.Probe = !opened.Unsized && S_ISREG(info.st_mode);
    opened.Claimed = static_cast<std::int64_t>(info.st_size);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    opened.Handle = fd;
    return true;
}

void CloseInput(int handle)
{
    ::close(handle);
}

TReadOnce ReadInputOnce(int handle, std::int64_t offset, unsigned char* buffer, std::size_t length)
{
    const ssize_t got = ::pread(handle, buffer, length, static_cast<off_t>(offset));
    if (got < 0)
        return {-1, errno == EINTR, std::strerror(errno)};
    return {static_cast<std::int64_t>(got), false, {}};
}

bool InputSizeContradicted(int handle, std::int64_t size)
{
    // A file that shrank claims its new size, so only a claim that still stands is tried.
    struct stat info {};
    if (size <= 0 || ::fstat(handle, &info) != 0 || info.st_size != size)
        return false;
    unsigned char last = 0;
    return ::pread(handle, &last, 1, static_cast<off_t>(size - 1)) == 0;
}

std::int64_t InputSizeOf(int handle)
{
    struct stat info {};
    if (::fstat(handle, &info) != 0)
        return -1;
    if (S_ISBLK(info.st_mode)) {
        const off_t end = ::lseek(handle, 0, SEEK_END);
        return end < 0 ? -1 : static_cast<std::int64_t>(end);
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool InputIsRegular(int handle)
{
    struct stat info {};
    return ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

std::int64_t LargestReadBlocks()
{
    // Larger reads gained nothing in bench/core.sh.
    return 25;
}
