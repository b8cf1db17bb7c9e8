// SPDX-License-Identifier: MIT
// Writing to descriptors, and the spool file, on Windows.

#include "output.h"
#include "widename.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

bool WriteAllTo(int descriptor, std::string_view data)
{
    while (!data.empty()) {
        const int done =
            ::_write(descriptor, data.data(),
                     static_cast<unsigned>(std::min<std::size_t>(data.size(), 1u << 30)));
        if (done < 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

bool CloseDescriptor(int descriptor)
{
    return descriptor < 0 || ::_close(descriptor) == 0;
}

void UseBinaryMode(int descriptor)
{
    ::_setmode(descriptor, _O_BINARY);
}

std::FILE* OpenNamelessFile(std::string& folder, int& error)
{
    // tmpfile() may want the root of the drive; the user's temporary folder is the place. A
    // message names that folder, which may be missing or longer than MAX_PATH.
    std::wstring where(32768, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(where.size()), where.data());
    where.resize(length < where.size() ? length : 0);
    // GetTempPathW refuses a folder past MAX_PATH; it is taken as the system would name it.
    for (const wchar_t* variable : {L"TMP", L"TEMP"}) {
        if (!where.empty())
            break;
        where.assign(32768, L'\0');
        const DWORD got = GetEnvironmentVariableW(variable, where.data(), 32768);
        where.resize(got < 32768 ? got : 0);
        if (!where.empty() && where.back() != L'\\')
            where += L'\\';
    }
    folder = "temporary folder";
    if (where.empty()) {
        error = EACCES;
        return nullptr;
    }
    folder = Utf8Name(where.size() > 3 && where.back() == L'\\'
                          ? std::wstring_view(where).substr(0, where.size() - 1)
                          : std::wstring_view(where));
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        const std::wstring path = where + L"quorvel-report-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(attempt) + L".tmp";
        // Deleted by the system when closed, whatever ends the program.
        fd = ::_wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                      _S_IREAD | _S_IWRITE);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            error = errno;
            return nullptr;
        }
    }
    std::FILE* file = ::_fdopen(fd, "w+b");
    if (file == nullptr) {
        error = errno;
        ::_close(fd);
    }
    return file;
}

int DescriptorOfItsOwn(std::FILE* file)
{
    return ::_dup(::_fileno(file));
}

int OpenToUpdate(const std::string& name)
{
    return ::_wopen(WideName(name).c_str(), _O_RDWR | _O_BINARY);
}

bool Rewind(int descriptor)
{
    return ::_lseeki64(descriptor, 0, SEEK_SET) == 0;
}

long ReadSome(int descriptor, char* data, std::size_t size)
{
    return ::_read(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

bool CutAndSync(int descriptor, std::int64_t length)
{
    return ::_chsize_s(descriptor, length) == 0 && ::_commit(descriptor) == 0;
}
