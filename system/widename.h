// SPDX-License-Identifier: MIT
#pragma once
// Windows only: file names travel through the program as UTF-8 (from Qt, and from the command
// line, which arrives as UTF-16); the wide API wants UTF-16. A surrogate that stands alone,
// which a Windows name may hold, is carried as its own three bytes, so every name survives the
// trip both ways. Text that is not such UTF-8 (a console program's ANSI argv) is taken as ANSI.

#include <string>
#include <string_view>

// The UTF-16 form of a name held as UTF-8, or as ANSI when it is not UTF-8.
[[nodiscard]] std::wstring WideName(const std::string& name);

// The UTF-8 form of a UTF-16 name (a lone surrogate kept as three bytes).
[[nodiscard]] std::string Utf8Name(std::wstring_view name);

// The system's text for a Windows error code (a DWORD), in UTF-8, without the trailing period
// and line end.
[[nodiscard]] std::string SystemMessage(unsigned long code);
