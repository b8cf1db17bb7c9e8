// SPDX-License-Identifier: MIT
#pragma once
// What the Windows files of system/ share about files on disk.

#include <string>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// An existing file or device opened without access, only to ask about it.
inline HANDLE OpenToAsk(const std::wstring& name)
{
    return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}
