// SPDX-License-Identifier: MIT
// One file under two names, on POSIX systems: the same device and inode.

#include "samefile.h"

#include <sys/stat.h>

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat x {};
    struct stat y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

bool IsSameFile(int descriptor, const std::string& name)
{
    struct stat x {};
    struct stat y {};
    return ::fstat(descriptor, &x) == 0 && S_ISREG(x.st_mode) && ::stat(name.c_str(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}
