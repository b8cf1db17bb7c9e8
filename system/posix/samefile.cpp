// SPDX-License-Identifier: MIT
// One file under two names, on POSIX systems: the same device and inode, or for device nodes
// the same device they stand for.

#include "samefile.h"

#include <sys/stat.h>

namespace {

// Two nodes made with mknod for one disk are two inodes: what they stand for is st_rdev.
bool SameObject(const struct stat& x, const struct stat& y)
{
    if (S_ISBLK(x.st_mode) || S_ISBLK(y.st_mode))
        return S_ISBLK(x.st_mode) && S_ISBLK(y.st_mode) && x.st_rdev == y.st_rdev;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

} // namespace

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat x {};
    struct stat y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && SameObject(x, y);
}

bool IsSameFile(int descriptor, const std::string& name)
{
    struct stat x {};
    struct stat y {};
    return ::fstat(descriptor, &x) == 0 && (S_ISREG(x.st_mode) || S_ISBLK(x.st_mode)) &&
           ::stat(name.c_str(), &y) == 0 && SameObject(x, y);
}
