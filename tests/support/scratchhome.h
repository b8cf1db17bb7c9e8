// SPDX-License-Identifier: MIT
#pragma once
// A test program's own home for what the toolkit keeps between runs (the file dialog's history,
// its runtime folder): a temporary folder that the XDG variables point to while the program
// runs, removed at its end, so that a test run leaves nothing in $HOME or /tmp. Programs the
// tests start inherit it. Made before the application object, which reads the variables.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class TScratchHome {
public:
    TScratchHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/quorvel-test-home-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary home for the tests");
        Path = pattern;
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const std::string folder = Path + "/" + name;
            ::mkdir(folder.c_str(), 0700); // the runtime folder must be the user's alone
            ::setenv(name, folder.c_str(), 1);
        }
    }
    ~TScratchHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TScratchHome(const TScratchHome&) = delete;
    TScratchHome& operator=(const TScratchHome&) = delete;

private:
    std::string Path;
};
