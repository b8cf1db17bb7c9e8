// SPDX-License-Identifier: MIT
// Test-only, preloaded into a program (LD_PRELOAD): its reads of one file fail with EIO where
// they take in a byte of a given area, as reads over a bad area of a disk do. The area is set in
// QUORVEL_TEST_BAD_AREA as "INODE FROM TO" (bytes FROM up to TO of the file with that inode).

// This file defines pread itself, to stand in for the C library's. Fortified headers
// (Debian's package build) make pread an inline wrapper that such a definition clashes
// with, so fortification is off here.
#undef _FORTIFY_SOURCE

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

struct TArea {
    unsigned long long Inode = 0;
    long long From = 0;
    long long To = 0;
    TArea()
    {
        const char* text = std::getenv("QUORVEL_TEST_BAD_AREA");
        if (text == nullptr || std::sscanf(text, "%llu %lld %lld", &Inode, &From, &To) != 3)
            Inode = 0;
    }
};

ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset)
{
    static const TArea area;
    struct stat info {};
    if (area.Inode != 0 && ::fstat(fd, &info) == 0 && info.st_ino == area.Inode &&
        offset < area.To && offset + static_cast<off_t>(count) > area.From) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(::syscall(SYS_pread64, fd, buffer, count, offset));
}

} // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    return ReadAt(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    return ReadAt(fd, buffer, count, offset);
}
