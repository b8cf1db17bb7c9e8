#include "inputfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TInputFile::~TInputFile()
{
    Close();
}

TInputFile::TInputFile(TInputFile&& other) noexcept
    : Handle(other.Handle), ErrorText(std::move(other.ErrorText))
{
    other.Handle = -1;
}

TInputFile& TInputFile::operator=(TInputFile&& other) noexcept
{
    if (this != &other) {
        Close();
        Handle = other.Handle;
        ErrorText = std::move(other.ErrorText);
        other.Handle = -1;
    }
    return *this;
}

bool TInputFile::Open(const std::string& name)
{
    Close();
    ErrorText.clear();
    // O_NONBLOCK so that a FIFO without a writer cannot hang us; it is refused below anyway.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        ErrorText = std::strerror(errno);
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

std::int64_t TInputFile::ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(Handle, buffer + done, length - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ErrorText = std::strerror(errno);
            return -1;
        }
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
