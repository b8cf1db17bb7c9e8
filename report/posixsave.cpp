// SPDX-License-Identifier: MIT
// Saving on POSIX systems: mkstemp beside the target, fsync, rename.

#include "savefile.h"

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string DirName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symlinks to the name they finally point at, which need not exist yet. magic is set
// when the way leads through /proc or /dev/fd: those links stand for open descriptors (such as
// /dev/stdout), and a rename there would not write to what the user named.
std::string ResolveLinks(std::string path, bool& magic)
{
    magic = false;
    for (int hops = 0; hops < 40; ++hops) {
        if (path.rfind("/proc/", 0) == 0 || path.rfind("/dev/fd/", 0) == 0) {
            magic = true;
            return path;
        }
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size() - 1);
        if (length <= 0)
            return path;
        const std::string to(link.data(), static_cast<std::size_t>(length));
        path = to[0] == '/' ? to : DirName(path) + "/" + to;
    }
    return path; // a loop: opening it says so
}

} // namespace

TSaveFile::~TSaveFile()
{
    Cancel();
}

bool TSaveFile::Open(const std::string& path)
{
    Cancel();
    ErrorText.clear();
    bool magic = false;
    Target = ResolveLinks(path, magic);
    struct stat info {};
    const bool exists = ::stat(Target.c_str(), &info) == 0;
    if (magic || (exists && !S_ISREG(info.st_mode)))
        return OpenDirect(path);
    // A file the user may not write is not replaced behind its back.
    if (exists && ::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) {
        ErrorText = std::strerror(errno);
        return false;
    }
    std::string temp = DirName(Target) + "/.quorvel-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        // No new file can be made in that folder: write in place, as before.
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG)
            return OpenDirect(path);
        ErrorText = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the report gets the target's bits, or those of a new file.
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    Descriptor = fd;
    TempPath = temp;
    return true;
}

bool TSaveFile::OpenDirect(const std::string& path)
{
    TempPath.clear();
    Descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Descriptor < 0) {
        ErrorText = std::strerror(errno);
        return false;
    }
    return true;
}

bool TSaveFile::Write(std::string_view data)
{
    if (Descriptor < 0)
        return false;
    if (WriteAllTo(Descriptor, data))
        return true;
    ErrorText = std::strerror(errno);
    return false;
}

bool TSaveFile::Commit()
{
    if (Descriptor < 0)
        return false;
    const bool direct = Direct();
    // A FIFO or a terminal cannot be synced; a regular file written in place is.
    if (!direct && ::fsync(Descriptor) != 0) {
        ErrorText = std::strerror(errno);
        Cancel();
        return false;
    }
    const int closed = ::close(Descriptor);
    Descriptor = -1;
    if (closed != 0) {
        ErrorText = std::strerror(errno);
        Cancel();
        return false;
    }
    if (direct)
        return true;
    if (::rename(TempPath.c_str(), Target.c_str()) != 0) {
        ErrorText = std::strerror(errno);
        Cancel();
        return false;
    }
    // The folder is not synced: should the rename be lost in a crash, the old file stands whole.
    TempPath.clear();
    return true;
}

void TSaveFile::Cancel()
{
    if (Descriptor >= 0)
        ::close(Descriptor);
    Descriptor = -1;
    if (!TempPath.empty())
        ::unlink(TempPath.c_str());
    TempPath.clear();
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat x {};
    struct stat y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

bool WriteAllTo(int descriptor, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t done = ::write(descriptor, data.data(), data.size());
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

void IgnoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

void UseBinaryMode(int)
{
    // POSIX writes bytes as they are.
}

std::FILE* OpenNamelessFile(std::string& folder, int& error)
{
    const char* tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string pattern = folder + "/quorvel-report.XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    // Nameless from the start, so that nothing is left behind whatever ends the program.
    ::unlink(pattern.c_str());
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        error = errno;
        ::close(fd);
    }
    return file;
}
