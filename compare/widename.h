// SPDX-License-Identifier: MIT
#pragma once
// Windows only: file names arrive as UTF-8 (from Qt) or in the ANSI code page (from a console
// program's argv); the wide API wants UTF-16. Text that is not valid UTF-8 is taken as ANSI.

#ifdef _WIN32

#include <string>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

[[nodiscard]] inline std::wstring WideName(const std::string& name)
{
    if (name.empty())
        return {};
    const int length = static_cast<int>(name.size());
    UINT codePage = CP_UTF8;
    int wide = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
    if (wide <= 0) {
        codePage = CP_ACP;
        wide = MultiByteToWideChar(codePage, 0, name.data(), length, nullptr, 0);
    }
    std::wstring out(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0)
        MultiByteToWideChar(codePage, 0, name.data(), length, out.data(), wide);
    return out;
}

#endif
