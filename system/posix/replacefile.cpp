// SPDX-License-Identifier: MIT
// Replacing a file on POSIX systems: a nameless temporary file (O_TMPFILE) in the target's
// folder, or a named one where the file system cannot make that; fsync; a name for it; rename.

#include "keptbytes.h"
#include "output.h"
#include "replacefile.h"
#include "samefile.h"
#include "savestop.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The temporary file that has a name during a save, for a signal handler to remove: the folder
// it is in (-1 when there is none) and its name.
std::atomic<int> PendingFolder{-1};
char PendingName[32];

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

// What a failed attempt at a name says: another name may do only when this one was taken.
TAttempt Failed(std::string& reason)
{
    const int error = errno;
    reason = std::strerror(error);
    return error == EEXIST ? TAttempt::NameTaken : TAttempt::Failed;
}

class TPosixReplacer final : public TFileReplacer {
public:
    ~TPosixReplacer() override { Discard(); }

    bool Resolve(const std::string& path, TReplaceTarget& target, std::string& reason) override
    {
        bool descriptor = false;
        if (!ResolveLinks(path, Target, descriptor, Info)) {
            reason = std::strerror(errno);
            return false;
        }
        target.Target = Target;
        target.Exists = Info.st_mode != 0;
        target.Direct = descriptor || (target.Exists && !S_ISREG(Info.st_mode));
        target.DirectName = descriptor ? path : Target;
        return true;
    }

    bool MayReplace(std::string& reason) override
    {
        if (::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) == 0)
            return true;
        reason = std::strerror(errno);
        return false;
    }

    bool OpenFolder(std::string& reason) override
    {
        Folder = ::open(DirName(Target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (Folder < 0) {
            reason = std::strerror(errno);
            return false;
        }
        return true;
    }

    TAttempt MakeNameless(std::string& reason) override
    {
        Descriptor = ::openat(Folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (Descriptor >= 0)
            return TAttempt::Made;
        // File systems and kernels without nameless files answer in several ways.
        const int error = errno;
        reason = std::strerror(error);
        return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT
                   ? TAttempt::Unsupported
                   : TAttempt::Failed;
    }

    TAttempt MakeNamed(int, std::string& reason) override
    {
        const std::string name = RandomName();
        // Registered before it exists, so that no moment is left in which it has an unknown name.
        SetPending(Folder, name);
        Descriptor = ::openat(Folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Descriptor >= 0) {
            TempName = name;
            return TAttempt::Made;
        }
        PendingFolder.store(-1);
        return Failed(reason);
    }

    TAttempt NameNameless(int, std::string& reason) override
    {
        const std::string self = "/proc/self/fd/" + std::to_string(Descriptor);
        const std::string name = RandomName();
        SetPending(Folder, name);
        // Without /proc the descriptor itself serves, where the process may do that.
        if (::linkat(AT_FDCWD, self.c_str(), Folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno == ENOENT &&
             ::linkat(Descriptor, "", Folder, name.c_str(), AT_EMPTY_PATH) == 0)) {
            TempName = name;
            return TAttempt::Made;
        }
        PendingFolder.store(-1);
        return Failed(reason);
    }

    void KeepOwnerAndMode() override
    {
        if (Info.st_mode != 0) {
            // Another user's report stays theirs where the process may arrange that (as root).
            if ((Info.st_uid != ::geteuid() || Info.st_gid != ::getegid()) &&
                ::fchown(Descriptor, Info.st_uid, Info.st_gid) != 0 &&
                ::fchown(Descriptor, static_cast<uid_t>(-1), Info.st_gid) != 0) {
            }
            ::fchmod(Descriptor, Info.st_mode & 07777);
        } else {
            // A temporary file is private; the report gets the bits of a new file.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(Descriptor, 0666 & ~mask);
        }
    }

    bool OpenInPlace(const std::string& name, bool waitForReader, std::string& reason) override
    {
        const int wait = waitForReader ? 0 : O_NONBLOCK;
        Descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | wait, 0666);
        if (Descriptor < 0) {
            struct stat info {};
            const int error = errno;
            reason = error == ENXIO && ::stat(name.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)
                         ? "No program is reading from this FIFO"
                         : std::strerror(error);
            return false;
        }
        // Once open, writes wait as usual; where a save can be given up, a FIFO's or a
        // device's writes wait in poll, on the stop as well.
        struct stat info {};
        Waiting = Stop != nullptr && Stop->Native() >= 0 && ::fstat(Descriptor, &info) == 0 &&
                  !S_ISREG(info.st_mode);
        const int flags = ::fcntl(Descriptor, F_GETFL);
        if (Waiting)
            ::fcntl(Descriptor, F_SETFL, flags | O_NONBLOCK);
        else if (wait != 0)
            ::fcntl(Descriptor, F_SETFL, flags & ~O_NONBLOCK);
        return true;
    }

    void WatchStop(const TSaveStop* stop) override { Stop = stop; }

    // Writes all of data to a descriptor that does not wait, waiting in poll for room or for
    // the stop; false with errno set (ECANCELED once stopped).
    bool WriteWatched(std::string_view data)
    {
        while (!data.empty()) {
            if (Stop->Stopped()) {
                errno = ECANCELED;
                return false;
            }
            const ssize_t done = ::write(Descriptor, data.data(), data.size());
            if (done >= 0) {
                data.remove_prefix(static_cast<std::size_t>(done));
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            pollfd watched[2] = {{Descriptor, POLLOUT, 0},
                                 {static_cast<int>(Stop->Native()), POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0 && errno != EINTR)
                return false;
        }
        return true;
    }

    bool WriteAll(std::string_view data)
    {
        return Waiting ? WriteWatched(data) : WriteAllTo(Descriptor, data);
    }

    bool Write(std::string_view data, bool readerMayLeave, std::string& reason) override
    {
        if (!readerMayLeave) {
            if (WriteAll(data))
                return true;
            reason = std::strerror(errno);
            return false;
        }
        // A reader that went away fails the write with EPIPE; its signal, held back meanwhile,
        // is taken here, so that it cannot end the program.
        sigset_t pipe;
        sigset_t before;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe, &before);
        const bool written = WriteAll(data);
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
            reason = std::strerror(error);
        return written;
    }

    bool Sync(std::string& reason) override
    {
        // A FIFO or a terminal cannot be synced; a regular file, also one written in place, is.
        struct stat info {};
        const bool regular = ::fstat(Descriptor, &info) == 0 && S_ISREG(info.st_mode);
        if (!regular || ::fsync(Descriptor) == 0)
            return true;
        reason = std::strerror(errno);
        return false;
    }

    bool Close(std::string& reason) override
    {
        const int closed = ::close(Descriptor);
        Descriptor = -1;
        if (closed == 0)
            return true;
        reason = std::strerror(errno);
        return false;
    }

    bool PutInPlace(std::string& reason) override
    {
        if (::renameat(Folder, TempName.c_str(), Folder, BaseName(Target).c_str()) != 0) {
            reason = std::strerror(errno);
            return false;
        }
        // The folder is not synced: should the rename be lost in a crash, the old file stands
        // whole.
        PendingFolder.store(-1);
        TempName.clear();
        ::close(Folder);
        Folder = -1;
        return true;
    }

    void EmptyInPlace() override
    {
        struct stat info {};
        if (::fstat(Descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            ::ftruncate(Descriptor, 0) != 0) {
        }
    }

    bool MakeElsewhere(std::string& reason) override
    {
        Descriptor = NamelessElsewhere(reason);
        return Descriptor >= 0;
    }

    bool KeepOldBytes(std::string& reason) override { return Old.Keep(Target, reason); }

    bool WriteOver(std::string& reason) override { return Old.WriteOver(Descriptor, reason); }

    bool PutBackOldBytes(std::string& reason) override { return Old.PutBack(reason); }

    void Discard() override
    {
        Waiting = false;
        Old.Close();
        if (Descriptor >= 0)
            ::close(Descriptor);
        Descriptor = -1;
        if (!TempName.empty() && Folder >= 0) {
            PendingFolder.store(-1);
            ::unlinkat(Folder, TempName.c_str(), 0);
        }
        TempName.clear();
        if (Folder >= 0)
            ::close(Folder);
        Folder = -1;
    }

    [[nodiscard]] bool IsOpen() const override { return Descriptor >= 0; }

private:
    int Descriptor = -1;
    int Folder = -1;      // the target's folder, open
    std::string Target;   // symlinks resolved
    std::string TempName; // the temporary file's name in Folder, while it has one
    struct stat Info {};  // the target's, zeroed when it does not exist
    TKeptBytes Old;       // a target updated in place, and its old bytes
    const TSaveStop* Stop = nullptr;
    bool Waiting = false; // written in place through poll, watching Stop
};

} // namespace

std::unique_ptr<TFileReplacer> SystemFileReplacer()
{
    return std::make_unique<TPosixReplacer>();
}

void RemoveUnfinishedSave()
{
    // A save's first step may be the look for the target among the compared files.
    RemoveSameFileProbe();
    const int folder = PendingFolder.exchange(-1);
    if (folder >= 0)
        ::unlinkat(folder, PendingName, 0);
}
