// SPDX-License-Identifier: MIT
// One file under two names, on POSIX systems: the same device and inode, or for device nodes
// the same device they stand for.

#include "samefile.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two nodes made with mknod for one disk are two inodes: what they stand for is st_rdev.
bool SameObject(const struct stat& x, const struct stat& y)
{
    if (S_ISBLK(x.st_mode) || S_ISBLK(y.st_mode))
        return S_ISBLK(x.st_mode) && S_ISBLK(y.st_mode) && x.st_rdev == y.st_rdev;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The name a file finally has, symlinks and dots resolved; empty when it cannot be followed.
std::string RealPath(const std::string& name)
{
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr)
        return {};
    std::string resolved = real;
    std::free(real);
    return resolved;
}

// The name a save at path ends at: symlinks followed, also to a name still free, and the folder
// as the system resolves it.
std::string SaveTargetName(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char to[PATH_MAX + 1] = {};
        const ssize_t length = ::readlink(path.c_str(), to, PATH_MAX);
        if (length <= 0)
            break;
        path = to[0] == '/' ? std::string(to) : FolderOf(path) + "/" + to;
    }
    const std::string folder = RealPath(FolderOf(path));
    return folder.empty() ? path : folder + "/" + path.substr(path.rfind('/') + 1);
}

// The probe's path while it exists, for a signal that ends the program meanwhile: its handler
// may only read a fixed buffer and call unlink.
char ProbePath[PATH_MAX + 1];
std::atomic<bool> ProbeMade{false};

// An empty file with a name no other file has, in a folder, for as long as this object lives;
// none where the folder may not be written. One at a time.
class TProbe {
public:
    explicit TProbe(const std::string& folder)
    {
        const std::string path = folder + "/.quorvel-probe-XXXXXX";
        if (path.size() >= sizeof ProbePath)
            return;
        std::memcpy(ProbePath, path.c_str(), path.size() + 1);
        // Marked before it is made: a signal between mkstemp's return and the mark would
        // otherwise leave the probe behind.
        ProbeMade.store(true);
        const int made = ::mkstemp(ProbePath);
        if (made < 0) {
            ProbeMade.store(false);
            return;
        }
        ::close(made);
        Path = ProbePath;
        Name = Path.substr(Path.rfind('/') + 1);
    }
    ~TProbe()
    {
        if (!Path.empty() && ProbeMade.exchange(false))
            ::unlink(Path.c_str());
    }
    TProbe(const TProbe&) = delete;
    TProbe& operator=(const TProbe&) = delete;

    std::string Path;
    std::string Name; // empty when none could be made
};

// Seen from folder, is the entry base the existing file compared? The probe's name appears in
// folder only where folder is target's own, under whatever view.
bool SeenFrom(const std::string& folder, const TProbe& probe, const std::string& base,
              const std::string& compared)
{
    struct stat seen {};
    return ::lstat((folder + "/" + probe.Name).c_str(), &seen) == 0 &&
           IsSameFile(folder + "/" + base, compared);
}

// Where no probe can be made (a folder the user may not write), a file with the same inode
// number, size and time of last change to the nanosecond is taken for the same file: a mirror
// that keeps inode numbers shows them so.
bool LooksTheSame(const struct stat& target, const std::string& compared)
{
    struct stat info {};
    return ::stat(compared.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_ino == target.st_ino && info.st_size == target.st_size &&
           info.st_mtim.tv_sec == target.st_mtim.tv_sec &&
           info.st_mtim.tv_nsec == target.st_mtim.tv_nsec;
}

} // namespace

void RemoveSameFileProbe()
{
    if (ProbeMade.exchange(false))
        ::unlink(ProbePath);
}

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

bool IsOneOfFiles(const std::string& target, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (IsSameFile(target, name))
            return true;
    // A file not there yet replaces nothing; a device is known by what it stands for, above.
    struct stat info {};
    const std::string resolved = RealPath(target);
    if (resolved.empty() || ::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const std::string base = resolved.substr(resolved.rfind('/') + 1);
    const TProbe probe(FolderOf(resolved));
    for (const std::string& name : names) {
        const std::string compared = RealPath(name);
        if (compared.empty())
            continue;
        if (probe.Name.empty() ? LooksTheSame(info, compared)
                               : SeenFrom(FolderOf(compared), probe, base, compared))
            return true;
    }
    return false;
}

bool IsOneOfFiles(int descriptor, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        if (IsSameFile(descriptor, name))
            return true;
    // The name the system knows the descriptor by, while that name is still the same file.
    struct stat opened {};
    struct stat named {};
    char where[4096] = {};
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(self.c_str(), where, sizeof where - 1);
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || length <= 0 ||
        where[0] != '/')
        return false;
    const std::string path(where, static_cast<std::size_t>(length));
    return ::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino && IsOneOfFiles(path, names);
}

bool IsSameTarget(const std::string& a, const std::string& b)
{
    return a == b || IsSameFile(a, b) || SaveTargetName(a) == SaveTargetName(b);
}

bool IsWrittenThrough(int descriptor, const std::string& name)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && ::stat(name.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
