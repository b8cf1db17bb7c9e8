// SPDX-License-Identifier: MIT
// The plain comparison that sets the limit of reading on this machine: T threads, each reading
// its share of chunks (chunk c by thread c mod T) of every file with pread and comparing each
// file's chunk with the first file's by memcmp. It lists nothing; it tells only whether the
// files are the same, so every figure of quorvel-report can stand beside it (bench/core.sh).
//
//   quorvel-limit THREADS FILE1 FILE2 [FILE]...     exit 0 same, 1 different, 2 trouble
//   CHUNK_KIB=N quorvel-limit ...                   each file's chunk (default: 8 MiB over all)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TFile {
    int Descriptor = -1;
    std::int64_t Size = 0;
};

// Reads up to length bytes at offset; how many it got, or -1.
std::int64_t ReadAt(int descriptor, unsigned char* buffer, std::int64_t length, std::int64_t offset)
{
    std::int64_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(descriptor, buffer + got, static_cast<std::size_t>(length - got),
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: quorvel-limit THREADS FILE1 FILE2 [FILE]...\n");
        return 2;
    }
    const int threads = std::max(1, std::atoi(argv[1]));
    std::vector<TFile> files;
    std::int64_t largest = 0;
    for (int i = 2; i < argc; ++i) {
        TFile file;
        file.Descriptor = ::open(argv[i], O_RDONLY);
        struct stat info {};
        if (file.Descriptor < 0 || ::fstat(file.Descriptor, &info) != 0) {
            std::fprintf(stderr, "quorvel-limit: %s: %s\n", argv[i], std::strerror(errno));
            return 2;
        }
        file.Size = info.st_size;
        largest = std::max(largest, file.Size);
        files.push_back(file);
    }
    const auto count = static_cast<std::int64_t>(files.size());
    // The same budget as the engine's: all threads' chunks of all files together.
    const char* chunkKib = std::getenv("CHUNK_KIB");
    std::int64_t chunk =
        chunkKib != nullptr ? std::atoll(chunkKib) * 1024 : (8 << 20) / (threads * count);
    chunk = std::max<std::int64_t>(chunk, 4096);
    const std::int64_t chunks = (largest + chunk - 1) / chunk;

    std::atomic<bool> differ{false};
    std::atomic<bool> failed{false};
    for (const TFile& file : files)
        if (file.Size != largest)
            differ = true;
    const auto work = [&](int t) {
        std::vector<std::vector<unsigned char>> buffers(
            files.size(), std::vector<unsigned char>(static_cast<std::size_t>(chunk)));
        // Every chunk is read, also after a difference: this is the limit of reading them all.
        for (std::int64_t c = t; c < chunks; c += threads) {
            std::int64_t first = -1;
            for (std::size_t k = 0; k < files.size(); ++k) {
                const std::int64_t got =
                    ReadAt(files[k].Descriptor, buffers[k].data(), chunk, c * chunk);
                if (got < 0) {
                    failed = true;
                    return;
                }
                if (k == 0)
                    first = got;
                else if (got != first || std::memcmp(buffers[0].data(), buffers[k].data(),
                                                     static_cast<std::size_t>(got)) != 0)
                    differ = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (std::thread& thread : pool)
        thread.join();
    if (failed.load()) {
        std::fprintf(stderr, "quorvel-limit: a read failed\n");
        return 2;
    }
    return differ.load() ? 1 : 0;
}
