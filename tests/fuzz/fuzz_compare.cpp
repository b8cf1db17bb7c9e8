// SPDX-License-Identifier: MIT
// Fuzzes the comparison run on small file sets against a plain reference: byte by byte, every
// offset below the largest size at which a file has ended or differs from the first file.

#include "comparefiles.h"
#include "tablehost.h"
#include "../core/testutil.h"
#include "../reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Folder()
{
    static const std::string folder = [] {
        std::string f = "/dev/shm/quorvel-fuzz-" + std::to_string(::getpid());
        if (std::system(("mkdir -p " + f).c_str()) != 0)
            std::abort();
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    const int n = 2 + next() % 3;
    const std::uint8_t mode = next();
    TCompareOptions options;
    options.MaxChunkBlocks = 1 + mode % 3;
    options.Workers = 1 + (mode >> 2) % 2;

    // Mostly the same bytes with a few changes and a few shorter files; now and then files that
    // differ throughout and run into the difference limit.
    const std::uint32_t seed = next();
    const bool allDiffer = (mode & 0xF0) == 0xF0;
    const std::size_t base =
        allDiffer ? 33000 : (static_cast<std::size_t>(next()) << 8 | next()) % 31000;
    std::vector<std::string> contents;
    for (int k = 0; k < n; ++k) {
        std::size_t length = base;
        if (next() % 4 == 0 && base > 0)
            length -= static_cast<std::size_t>(next()) * 37 % (base + 1);
        contents.push_back(
            RandomBytes(length, allDiffer ? seed + static_cast<std::uint32_t>(k) : seed));
    }
    while (at + 3 <= size) {
        std::string& c = contents[next() % n];
        const std::size_t offset = (static_cast<std::size_t>(next()) << 8 | next()) * 7 % 31000;
        if (offset < c.size())
            c[offset] = static_cast<char>(c[offset] + 1);
    }

    TCFiles files(n);
    for (int k = 0; k < n; ++k) {
        const std::string name = Folder() + "/f" + std::to_string(k);
        FILE* f = std::fopen(name.c_str(), "wb");
        if (f == nullptr ||
            std::fwrite(contents[k].data(), 1, contents[k].size(), f) != contents[k].size())
            std::abort();
        std::fclose(f);
        files.SetCaption(k + 1, name);
    }
    TRunState state;
    TTableHost host(files);
    const TRunEnd end = CompareFiles(files, state, host, options);

    const std::vector<std::string> want = ReferenceRows(contents);
    if (files.CompleteRows() != static_cast<std::int64_t>(want.size()) ||
        state.DiffCount.load() != static_cast<std::int32_t>(want.size()) ||
        (end == TRunEnd::Limit) != (want.size() == 32735))
        std::abort();
    // Our row texts, read back independently: decimal fields after the hexadecimal ones.
    for (std::size_t r = 0; r < want.size(); ++r) {
        const auto row = [&](int c) {
            return std::string(files.Row(c, static_cast<std::int64_t>(r)));
        };
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%010zX     ",
                      static_cast<std::size_t>(std::stoull(want[r])));
        std::string got = row(0);
        if (got.compare(0, 17, hex) != 0)
            std::abort();
        got = std::to_string(std::stoull(got.substr(17)));
        for (int k = 1; k <= n; ++k) {
            const std::string text = row(k);
            if (text == "(eof)") {
                got += "|eof";
                continue;
            }
            const unsigned v = static_cast<unsigned>(std::stoul(text.substr(8)));
            std::snprintf(hex, sizeof hex, "0x%02X    ", v);
            if (text.compare(0, 8, hex) != 0 || text.size() != 11)
                std::abort();
            got += "|" + std::to_string(v);
        }
        if (got != want[r])
            std::abort();
    }
    return 0;
}
