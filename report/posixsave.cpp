// SPDX-License-Identifier: MIT
// Saving on POSIX systems: a nameless temporary file (O_TMPFILE) in the target's folder, or a
// named one where the file system cannot make that; fsync; a name for it; rename.

#include "savefile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> NamedOnly{false};

// The temporary file that has a name during a save, for a signal handler to remove: the folder
// it is in (-1 when there is none) and its name.
std::atomic<int> PendingFolder{-1};
char PendingName[32];

// The signals that end a program by default and are caught to remove the temporary file first.
const int CleanedUpSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void OnEndingSignal(int signal)
{
    RemoveUnfinishedSave();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Catches each of CleanedUpSignals that would end the program at once, so that it removes the
// temporary file first; a handler the program has set up itself is left alone.
void CatchEndingSignals()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    for (const int signal : CleanedUpSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void SetPending(int folder, const std::string& name)
{
    if (name.size() >= sizeof PendingName)
        return;
    PendingFolder.store(-1);
    std::memcpy(PendingName, name.c_str(), name.size() + 1);
    PendingFolder.store(folder);
}

std::string DirName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True for a name that stands for an open descriptor (/dev/fd/N, /proc/PID/fd/N): a rename
// there would not write to what the user named.
bool IsDescriptorLink(const std::string& path)
{
    if (path.rfind("/dev/fd/", 0) == 0)
        return path.find('/', 8) == std::string::npos;
    if (path.rfind("/proc/", 0) != 0)
        return false;
    const std::size_t slash = path.find('/', 6);
    return slash != std::string::npos && path.compare(slash, 4, "/fd/") == 0 &&
           path.find('/', slash + 4) == std::string::npos;
}

// Follows symlinks to the name they finally point at, which need not exist yet (info then is
// zeroed). False with errno set when the way there fails: a loop, a name too long, a component
// that is no folder or may not be searched.
bool ResolveLinks(std::string path, std::string& resolved, bool& descriptor, struct stat& info)
{
    descriptor = false;
    for (int hops = 0; hops <= 40; ++hops) {
        if (IsDescriptorLink(path)) {
            descriptor = true;
            resolved = path;
            return true;
        }
        info = {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return false;
            info = {};
            resolved = path;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = path;
            return true;
        }
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size() - 1);
        if (length <= 0)
            return false;
        const std::string to(link.data(), static_cast<std::size_t>(length));
        path = to[0] == '/' ? to : DirName(path) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

std::string RandomName()
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand random(std::random_device{}());
    std::string name = ".quorvel-";
    for (int i = 0; i < 6; ++i)
        name.push_back(Letters[random() % (sizeof Letters - 1)]);
    return name;
}

// Makes a named temporary file in folder; its name in name. -1 with errno set on failure.
int MakeNamedFile(int folder, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = RandomName();
        // Registered before it exists, so that no moment is left in which it has an unknown name.
        SetPending(folder, name);
        const int fd =
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        PendingFolder.store(-1);
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives the nameless file fd a name in folder; false with errno set on failure.
bool NameFile(int fd, int folder, std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = RandomName();
        SetPending(folder, name);
        if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Without /proc the descriptor itself serves, where the process may do that.
        if (errno == ENOENT && ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        PendingFolder.store(-1);
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

} // namespace

void TSaveFile::UseNamedTemporaryFiles(bool named)
{
    NamedOnly.store(named);
}

void RemoveUnfinishedSave()
{
    const int folder = PendingFolder.exchange(-1);
    if (folder >= 0)
        ::unlinkat(folder, PendingName, 0);
}

TSaveFile::~TSaveFile()
{
    Cancel();
}

bool TSaveFile::Open(const std::string& path, bool waitForReader)
{
    Cancel();
    ErrorText.clear();
    bool descriptor = false;
    struct stat info {};
    if (!ResolveLinks(path, Target, descriptor, info)) {
        ErrorText = std::strerror(errno);
        return false;
    }
    const bool exists = info.st_mode != 0;
    // An open descriptor, a FIFO or a device can only be written as it stands.
    if (descriptor || (exists && !S_ISREG(info.st_mode)))
        return OpenDirect(descriptor ? path : Target, waitForReader);
    // A file the user may not write is not replaced behind its back.
    if (exists && ::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) {
        ErrorText = std::strerror(errno);
        return false;
    }
    Folder = ::open(DirName(Target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0) {
        ErrorText = std::strerror(errno);
        return false;
    }
    Name = BaseName(Target);
    CatchEndingSignals();
    int fd = -1;
    Nameless = !NamedOnly.load();
    if (Nameless) {
        fd = ::openat(Folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // File systems and kernels without nameless files answer in several ways.
        if (fd < 0 &&
            (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT))
            Nameless = false;
    }
    if (!Nameless) {
        std::string name;
        fd = MakeNamedFile(Folder, name);
        if (fd >= 0)
            TempPath = DirName(Target) + "/" + name;
    }
    if (fd < 0) {
        // Writing in place would leave a cut-short report on any failure: refused instead.
        const std::string reason = std::strerror(errno);
        ErrorText = exists ? "No temporary file can be made beside it: " + reason : reason;
        Cancel();
        return false;
    }
    Descriptor = fd;
    if (exists) {
        // Another user's report stays theirs where the process may arrange that (as root).
        if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) &&
            ::fchown(fd, info.st_uid, info.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
        }
        ::fchmod(fd, info.st_mode & 07777);
    } else {
        // A temporary file is private; the report gets the bits of a new file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    return true;
}

bool TSaveFile::OpenDirect(const std::string& path, bool waitForReader)
{
    TempPath.clear();
    Nameless = false;
    InPlace = true;
    Patient = waitForReader;
    const int wait = waitForReader ? 0 : O_NONBLOCK;
    Descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | wait, 0666);
    if (Descriptor < 0) {
        struct stat info {};
        const int error = errno;
        ErrorText = error == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)
                        ? "No program is reading from this FIFO"
                        : std::strerror(error);
        InPlace = false;
        return false;
    }
    // Once open, writes wait as usual.
    if (wait != 0)
        ::fcntl(Descriptor, F_SETFL, ::fcntl(Descriptor, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool TSaveFile::Write(std::string_view data)
{
    if (Descriptor < 0)
        return false;
    if (Patient || !InPlace) {
        if (WriteAllTo(Descriptor, data))
            return true;
        ErrorText = std::strerror(errno);
        return false;
    }
    // A reader that went away fails the write with EPIPE; its signal, held back meanwhile, is
    // taken here, so that it cannot end the program.
    sigset_t pipe;
    sigset_t before;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &before);
    const bool written = WriteAllTo(Descriptor, data);
    const int error = errno;
    sigset_t pending;
    sigemptyset(&pending);
    if (!written && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 &&
        sigismember(&before, SIGPIPE) == 0) {
        const timespec now{0, 0};
        ::sigtimedwait(&pipe, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!written)
        ErrorText = std::strerror(error);
    return written;
}

bool TSaveFile::Commit()
{
    if (Descriptor < 0)
        return false;
    const auto fail = [this](int error) {
        ErrorText = std::strerror(error);
        Cancel();
        return false;
    };
    struct stat info {};
    const bool regular = ::fstat(Descriptor, &info) == 0 && S_ISREG(info.st_mode);
    // A FIFO or a terminal cannot be synced; a regular file, also one written in place, is.
    if (regular && ::fsync(Descriptor) != 0)
        return fail(errno);
    if (Nameless && !InPlace) {
        std::string name;
        if (!NameFile(Descriptor, Folder, name))
            return fail(errno);
        TempPath = DirName(Target) + "/" + name;
    }
    const int closed = ::close(Descriptor);
    Descriptor = -1;
    if (closed != 0)
        return fail(errno);
    if (InPlace) {
        InPlace = false;
        return true;
    }
    if (::renameat(Folder, BaseName(TempPath).c_str(), Folder, Name.c_str()) != 0)
        return fail(errno);
    // The folder is not synced: should the rename be lost in a crash, the old file stands whole.
    PendingFolder.store(-1);
    TempPath.clear();
    ::close(Folder);
    Folder = -1;
    return true;
}

void TSaveFile::Cancel()
{
    if (Descriptor >= 0) {
        struct stat info {};
        // A report cut short in place must not read as whole: nothing is left of it instead.
        if (InPlace && ::fstat(Descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_size > 0 && ::ftruncate(Descriptor, 0) != 0) {
        }
        ::close(Descriptor);
    }
    Descriptor = -1;
    InPlace = false;
    Nameless = false;
    Patient = true;
    if (!TempPath.empty() && Folder >= 0) {
        PendingFolder.store(-1);
        ::unlinkat(Folder, BaseName(TempPath).c_str(), 0);
    }
    TempPath.clear();
    if (Folder >= 0)
        ::close(Folder);
    Folder = -1;
}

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
