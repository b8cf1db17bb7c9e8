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

// The system's text for a Windows error code, without the trailing period and line end.
[[nodiscard]] inline std::string SystemMessage(DWORD code)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
        nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length)
                                                        : "Error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

#endif
