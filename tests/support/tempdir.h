// SPDX-License-Identifier: MIT
#pragma once
// A folder under the system's temporary folder, removed with everything in it at the end: the
// one temporary folder of every test program.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <atomic>
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

class TTempDir {
public:
#ifdef _WIN32
    TTempDir()
    {
        static std::atomic<int> serial{0};
        char base[MAX_PATH + 1] = {};
        GetTempPathA(sizeof base, base);
        for (int attempt = 0; attempt < 100 && Path.empty(); ++attempt) {
            const std::string candidate = std::string(base) + "quorvel-test-" +
                                          std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(serial++);
            if (CreateDirectoryA(candidate.c_str(), nullptr))
                Path = candidate;
        }
        if (Path.empty())
            throw std::runtime_error("cannot create a temporary folder");
    }
    ~TTempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
#else
    TTempDir()
    {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        pattern += "/quorvel-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        Path = pattern;
    }
    ~TTempDir()
    {
        // Tests take permissions away from what they make here; they are given back first.
        const std::string command =
            "chmod -R u+rwx '" + Path + "' 2>/dev/null; rm -rf '" + Path + "'";
        if (std::system(command.c_str()) != 0) {
        }
    }
#endif
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    // The path of name in this folder, in the system's narrow encoding (the ANSI code page on
    // Windows, as GetTempPathA gives the folder).
    [[nodiscard]] std::string operator/(const std::string& name) const
    {
        return Path + "/" + name;
    }

    // The path of name in this folder as the window takes file names: UTF-8 on Windows.
    [[nodiscard]] std::string File(const std::string& name) const
    {
#ifdef _WIN32
        std::wstring folder(static_cast<std::size_t>(MultiByteToWideChar(
                                CP_ACP, 0, Path.data(), static_cast<int>(Path.size()), nullptr, 0)),
                            L'\0');
        MultiByteToWideChar(CP_ACP, 0, Path.data(), static_cast<int>(Path.size()), folder.data(),
                            static_cast<int>(folder.size()));
        return (std::filesystem::path(folder) / std::filesystem::u8path(name)).u8string();
#else
        return *this / name;
#endif
    }

    // Writes data to name here; the path as File gives it.
    [[nodiscard]] std::string Write(const std::string& name, const std::string& data) const
    {
        const std::string path = File(name);
        std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
        out << data;
        if (!out)
            throw std::runtime_error("cannot write " + path);
        return path;
    }

    std::string Path;
};
