// SPDX-License-Identifier: MIT
// One file under two names, on Windows: the same volume and file index.

#include "samefile.h"
#include "widename.h"
#include "winfile.h"

#include <algorithm>
#include <io.h>

namespace {

bool SameIndex(const BY_HANDLE_FILE_INFORMATION& x, const BY_HANDLE_FILE_INFORMATION& y)
{
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// What the system knows of the existing file name; false when it cannot be asked.
bool Ask(const std::string& name, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE handle = OpenToAsk(WideName(name));
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return ok;
}

// The full path a name stands for, as the system would open it.
std::wstring FullName(const std::string& name)
{
    std::wstring full(32768, L'\0');
    const DWORD length = GetFullPathNameW(WideName(name).c_str(), 32768, full.data(), nullptr);
    full.resize(length > 0 && length < 32768 ? length : 0);
    return full;
}

} // namespace

bool IsSameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    return Ask(a, x) && Ask(b, y) && SameIndex(x, y);
}

bool IsSameFile(int descriptor, const std::string& name)
{
    BY_HANDLE_FILE_INFORMATION x{};
    BY_HANDLE_FILE_INFORMATION y{};
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &x))
        return false;
    return Ask(name, y) && SameIndex(x, y);
}

// A share of this machine's own folder is not seen through here: a name is one file by its
// volume and index alone.
bool IsOneOfFiles(const std::string& target, const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return IsSameFile(target, name); });
}

bool IsOneOfFiles(int descriptor, const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return IsSameFile(descriptor, name); });
}

bool IsSameTarget(const std::string& a, const std::string& b)
{
    if (a == b || IsSameFile(a, b))
        return true;
    // Names are the same whatever their case.
    const std::wstring x = FullName(a);
    const std::wstring y = FullName(b);
    return !x.empty() && CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                              static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

bool IsWrittenThrough(int descriptor, const std::string& name)
{
    return IsSameFile(descriptor, name);
}

void RemoveSameFileProbe()
{
    // No file is made here to look for a target among the compared files.
}
