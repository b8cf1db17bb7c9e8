// SPDX-License-Identifier: MIT
// Writing to descriptors, and the spool file, on POSIX systems.

#include "output.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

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

bool CloseDescriptor(int descriptor)
{
    if (descriptor < 0)
        return true;
    // Not tried again after EINTR: Linux has closed the descriptor already, and what the close
    // would have reported is lost, so it counts as a failure.
    return ::close(descriptor) == 0;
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

int DescriptorOfItsOwn(std::FILE* file)
{
    return ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
}

int OpenToUpdate(const std::string& name)
{
    return ::open(name.c_str(), O_RDWR | O_CLOEXEC);
}

bool Rewind(int descriptor)
{
    return ::lseek(descriptor, 0, SEEK_SET) == 0;
}

long ReadSome(int descriptor, char* data, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, data, size);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

bool CutAndSync(int descriptor, std::int64_t length)
{
    return ::ftruncate(descriptor, static_cast<off_t>(length)) == 0 && ::fsync(descriptor) == 0;
}
