// SPDX-License-Identifier: MIT
// File names and system messages on Windows.

#include "reportname.h"
#include "widename.h"

#include <cstdint>
#include <utility>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// Decodes UTF-8 into UTF-16, also taking a surrogate encoded on its own (ED A0..BF xx), which
// Utf8Name writes for one that stands alone in a name. False for anything else that is not
// UTF-8: overlong forms, stray continuation bytes, cut sequences, values past U+10FFFF.
bool DecodeUtf8(const std::string& text, std::wstring& wide)
{
    wide.clear();
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
            if (lead == 0xE0)
                low = 0xA0;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FFu)));
        } else {
            wide.push_back(static_cast<wchar_t>(code));
        }
        i += length;
    }
    return true;
}

// Set before a report is shown on a console; read only while the report is written.
bool NamesInUtf8 = false;

bool IsAscii(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::wstring WideName(const std::string& name)
{
    std::wstring wide;
    if (DecodeUtf8(name, wide))
        return wide;
    const int length = static_cast<int>(name.size());
    const int count = MultiByteToWideChar(CP_ACP, 0, name.data(), length, nullptr, 0);
    wide.assign(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_ACP, 0, name.data(), length, wide.data(), count);
    return wide;
}

std::string Utf8Name(std::wstring_view name)
{
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(name[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < name.size()) {
            const std::uint32_t next = static_cast<std::uint16_t>(name[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (code >> 18)));
            text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return text;
}

namespace {

// The ANSI form of a name held as UTF-8, into ansi; false when a character has no place in the
// code page.
bool AnsiForm(const std::wstring& wide, std::string& ansi)
{
    // No best fit: "ż" must not turn into "z", which would name another file.
    const int length = static_cast<int>(wide.size());
    BOOL lost = FALSE;
    const int count = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length,
                                          nullptr, 0, nullptr, &lost);
    if (count <= 0 || lost)
        return false;
    ansi.assign(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, ansi.data(), count,
                        nullptr, &lost);
    // Only a name that reads back as itself is shown in ANSI.
    const int back =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), count, nullptr, 0);
    std::wstring again(static_cast<std::size_t>(back > 0 ? back : 0), L'\0');
    if (back > 0)
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), count, again.data(), back);
    return !lost && again == wide;
}

} // namespace

std::vector<std::string> ReportNames(std::vector<std::string> names)
{
    // Where the ANSI code page is UTF-8 there is nothing to convert.
    if (NamesInUtf8 || GetACP() == CP_UTF8)
        return names;
    std::vector<std::string> ansi;
    std::wstring wide;
    for (const std::string& name : names) {
        // ASCII is the same in every code page, and text that is not UTF-8 is ANSI already.
        if (IsAscii(name) || !DecodeUtf8(name, wide)) {
            ansi.push_back(name);
            continue;
        }
        std::string form;
        if (!AnsiForm(wide, form)) {
            // A report in two encodings could be read right in neither: all go in UTF-8.
            for (std::string& each : names)
                if (!DecodeUtf8(each, wide))
                    each = Utf8Name(WideName(each));
            return names;
        }
        ansi.push_back(std::move(form));
    }
    return ansi;
}

void KeepReportNamesInUtf8()
{
    NamesInUtf8 = true;
}

// The system's text for a Windows error code, without the trailing period and line end.
std::string SystemMessage(unsigned long code)
{
    // The wide form, in UTF-8 like every other text here: the ANSI form would put the reason in
    // another encoding than the file name beside it.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
        0, nullptr);
    std::string message = length > 0 && text != nullptr ? Utf8Name(std::wstring_view(text, length))
                                                        : "Error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}
