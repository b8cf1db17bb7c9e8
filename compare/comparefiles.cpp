// SPDX-License-Identifier: MIT
#include "comparefiles.h"

#include "inputfile.h"
#include "rowtexts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

// Under AddressSanitizer the buffers come from the heap, where it can see every overrun.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_HEAP_BUFFERS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_HEAP_BUFFERS
#endif
#endif

#if defined(QUORVEL_HEAP_BUFFERS)
#include <new>
#elif defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace {

// Where a and b first differ within length, or length when they agree throughout. memcmp skips
// equal stretches at memory speed; only a stretch that differs is scanned word by word.
std::size_t FirstMismatch(const unsigned char* a, const unsigned char* b, std::size_t length)
{
    constexpr std::size_t Stretch = 4096;
    for (std::size_t pos = 0; pos < length; pos += Stretch) {
        const std::size_t end = std::min(length, pos + Stretch);
        if (std::memcmp(a + pos, b + pos, end - pos) == 0)
            continue;
        std::size_t i = pos;
        for (; i + sizeof(std::uint64_t) <= end; i += sizeof(std::uint64_t)) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            if (x != y)
                break;
        }
        for (; i < end; ++i)
            if (a[i] != b[i])
                return i;
    }
    return length;
}

// The read buffers: megabytes, page-aligned, taken from the system and given back whole at the
// end of a run, so that run after run the process does not keep what the allocator would.
class TReadMemory {
public:
    explicit TReadMemory(std::size_t bytes) : Bytes(bytes)
    {
#if defined(QUORVEL_HEAP_BUFFERS)
        Data = new (std::nothrow) unsigned char[bytes];
#elif defined(_WIN32)
        Data = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
#else
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
#endif
    }
    ~TReadMemory()
    {
        if (Data == nullptr)
            return;
#if defined(QUORVEL_HEAP_BUFFERS)
        delete[] Data;
#elif defined(_WIN32)
        VirtualFree(Data, 0, MEM_RELEASE);
#else
        ::munmap(Data, Bytes);
#endif
    }
    TReadMemory(const TReadMemory&) = delete;
    TReadMemory& operator=(const TReadMemory&) = delete;

    // Null when the system had no memory to give.
    [[nodiscard]] unsigned char* Get() const { return Data; }

private:
    unsigned char* Data = nullptr;
    std::size_t Bytes;
};

// The block loop over files that all opened.
class TBlockRun {
public:
    TBlockRun(std::vector<TInputFile>& files, const std::vector<std::string>& names,
              const std::vector<std::int64_t>& sizes, TRunState& state, THost& host,
              const TCompareOptions& options)
        : Files(files), Names(names), Sizes(sizes), Ends(sizes), State(state), Host(host),
          Options(options), FileCount(static_cast<std::int32_t>(files.size()))
    {
    }

    TRunEnd Run()
    {
        for (const std::int64_t size : Sizes)
            MaxSize = std::max(MaxSize, size);
        RangeStart = std::clamp<std::int64_t>(Options.RangeStart, 0, MaxSize);
        RangeEnd = Options.RangeLength < 0 ? MaxSize
                                            : RangeStart + std::min(Options.RangeLength,
                                                                    MaxSize - RangeStart);
        // Blocks stay aligned to the files' offsets; a range starts in the block that holds it.
        const std::int64_t firstBlock = RangeStart / BlockSize;
        const std::int64_t blocks = RangeEnd / BlockSize + 1 - firstBlock;
        Host.SetProgressMax(blocks);

        // One fixed budget shared by all files, in whole blocks, at least one block each.
        ChunkBlocks = Options.MemoryBudget / (FileCount * BlockSize);
        ChunkBlocks = std::max<std::int64_t>(1, std::min(ChunkBlocks, Options.MaxChunkBlocks));
        const std::size_t chunkBytes = static_cast<std::size_t>(ChunkBlocks * BlockSize);
        Memory = std::make_unique<TReadMemory>(chunkBytes * static_cast<std::size_t>(FileCount));
        if (Memory->Get() == nullptr) {
            Host.SetCursor(TCursor::Default);
            Host.ShowMessage({"Not enough memory to compare the files.", "Error", TIcon::Error, {},
                              std::strerror(ENOMEM)});
            return TRunEnd::ReadFailed;
        }
        for (std::int32_t k = 0; k < FileCount; ++k)
            Buffers.push_back(Memory->Get() + chunkBytes * static_cast<std::size_t>(k));
        Batch.Files = FileCount;

        for (std::int64_t b = 0; b < blocks; ++b) {
            if (State.StopRequested.load())
                return TRunEnd::Stopped;
            if (b % 1000 != 0) {
                Host.SetProgressPosition(b + 1);
                Host.SetCounter(State.DiffCount.load());
            }
            if (b == NextRead && !ReadChunk((firstBlock + b) * BlockSize)) {
                Host.SetCursor(TCursor::Default);
                Host.ShowMessage(ReadError);
                return TRunEnd::ReadFailed;
            }
            const bool limit = CompareBlock(firstBlock + b);
            if (Batch.Rows() > 0) {
                Host.AppendRows(std::move(Batch));
                Batch = TRowBatch{FileCount, {}, {}};
            }
            if (limit) {
                Host.SetCursor(TCursor::Default);
                Host.ShowMessage({"Too many differences.\nComparing is over!", "Warning",
                                  TIcon::Warning, {}, {}});
                return TRunEnd::Limit;
            }
        }
        return TRunEnd::Completed;
    }

private:
    // Fills every buffer from offset start. A file that delivers less than its size promised
    // has shrunk: from there on it counts as ended, so no stale buffer byte is ever shown.
    bool ReadChunk(std::int64_t start)
    {
        ChunkStart = start;
        // Reads start at one block and double up to the chunk: a difference near the start
        // (the usual answer to -s) is found before megabytes are read.
        const std::int64_t chunkBytes = ReadBlocks * BlockSize;
        NextRead += ReadBlocks;
        ReadBlocks = std::min(ReadBlocks * 2, ChunkBlocks);
        for (std::int32_t k = 0; k < FileCount; ++k) {
            const std::int64_t end = std::min(Ends[k], RangeEnd);
            const std::int64_t want = std::clamp<std::int64_t>(end - start, 0, chunkBytes);
            if (want == 0)
                continue;
            const std::int64_t got =
                Files[k].ReadAt(start, Buffers[k], static_cast<std::size_t>(want));
            if (got < 0) {
                ReadError = {"Cannot read " + Names[k], "Error", TIcon::Error, Names[k],
                             Files[k].Error()};
                return false;
            }
            if (got < want)
                Ends[k] = start + got;
        }
        return true;
    }

    // Compares block b; true when the difference limit has been reached.
    bool CompareBlock(std::int64_t b)
    {
        const std::int64_t lo = std::max(b * BlockSize, RangeStart);
        const std::int64_t hi = std::min((b + 1) * BlockSize, RangeEnd);
        if (lo >= hi)
            return false;
        std::int64_t common = Ends[0];
        for (const std::int64_t end : Ends)
            common = std::min(common, end);

        // Below the shortest end every file holds a byte: skip what agrees. The stretch looked
        // at grows while the files agree and starts small again after a difference, so that
        // many files with many differences do not compare the rest of the block over and over.
        const std::int64_t equalEnd = std::min(hi, common);
        for (std::int64_t p = lo; p < equalEnd;) {
            const std::size_t at = static_cast<std::size_t>(p - ChunkStart);
            const std::size_t stretch =
                static_cast<std::size_t>(std::min<std::int64_t>(Stretch, equalEnd - p));
            std::size_t first = stretch;
            for (std::int32_t k = 1; k < FileCount; ++k)
                first = FirstMismatch(Buffers[0] + at, Buffers[k] + at, first);
            if (first == stretch) {
                p += static_cast<std::int64_t>(stretch);
                Stretch = std::min(Stretch * 2, MaxStretch);
                continue;
            }
            if (AddRow(p + static_cast<std::int64_t>(first)))
                return true;
            p += static_cast<std::int64_t>(first) + 1;
            Stretch = MinStretch;
        }
        // From there on some file has ended, so every offset is a difference.
        for (std::int64_t o = std::max(lo, common); o < hi; ++o)
            if (AddRow(o))
                return true;
        return false;
    }

    bool AddRow(std::int64_t offset)
    {
        // The window's counter is 32-bit; only a run without a limit can pass its top.
        ++Found;
        State.DiffCount.store(static_cast<std::int32_t>(std::min<std::int64_t>(Found, INT32_MAX)),
                              std::memory_order_release);
        const std::size_t at = static_cast<std::size_t>(offset - ChunkStart);
        Batch.Offsets.push_back(static_cast<std::uint64_t>(offset));
        for (std::int32_t k = 0; k < FileCount; ++k)
            Batch.Bytes.push_back(offset >= Ends[k] ? TRowBatch::EndOfFile
                                                    : static_cast<std::int16_t>(Buffers[k][at]));
        return Options.Limit > 0 && Found >= Options.Limit;
    }

    std::vector<TInputFile>& Files;
    const std::vector<std::string>& Names;
    const std::vector<std::int64_t>& Sizes;
    // Where each file's bytes end: its size, or less once it has shrunk during the run.
    std::vector<std::int64_t> Ends;
    TRunState& State;
    THost& Host;
    const TCompareOptions& Options;
    const std::int32_t FileCount;

    static constexpr std::int64_t MinStretch = 256;
    static constexpr std::int64_t MaxStretch = BlockSize;
    // How many bytes the next look for a difference takes in at once.
    std::int64_t Stretch = MinStretch;
    std::int64_t MaxSize = 0;
    // The offsets compared: RangeStart up to, not including, RangeEnd.
    std::int64_t RangeStart = 0;
    std::int64_t RangeEnd = 0;
    std::int64_t Found = 0;
    std::int64_t ChunkBlocks = 1;
    // The next read: at which block of the run, and how many blocks long.
    std::int64_t NextRead = 0;
    std::int64_t ReadBlocks = 1;
    std::int64_t ChunkStart = 0;
    std::unique_ptr<TReadMemory> Memory;
    std::vector<unsigned char*> Buffers;
    TRowBatch Batch;
    TMessage ReadError;
};

} // namespace

TRunEnd CompareFiles(const TCFiles& Files, TRunState& state, THost& host,
                     const TCompareOptions& options)
{
    const std::int32_t n = Files.Count();
    if (n <= 0)
        return TRunEnd::NoFiles;
    host.SetCursor(TCursor::AppStart);

    // Every file is tried, and each one that fails is told in column order.
    std::vector<std::string> names;
    std::vector<TInputFile> files(static_cast<std::size_t>(n));
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(n), 0);
    bool openFailed = false;
    for (std::int32_t k = 0; k < n; ++k) {
        names.push_back(Files.Caption(k + 1));
        std::string reason;
        if (!files[k].Open(names[k])) {
            reason = files[k].Error();
        } else {
            sizes[k] = FileSizeOf(files[k]);
            if (sizes[k] < 0) {
                reason = std::strerror(errno);
                files[k].Close();
            }
        }
        if (!files[k].IsOpen()) {
            openFailed = true;
            host.ShowMessage({"Plik " + names[k] + " doesn't exists!", "Error", TIcon::Error,
                              names[k], reason});
        }
    }
    state.DiffCount.store(0);

    TRunEnd end = TRunEnd::OpenFailed;
    if (openFailed) {
        host.SetCursor(TCursor::Default);
    } else {
        for (std::int32_t c = 1; c <= n; ++c)
            host.SetCaption(c, names[c - 1] + " <" + DecimalForm(sizes[c - 1]) + "b>");
        host.Repaint();
        end = TBlockRun(files, names, sizes, state, host, options).Run();
        host.SetCursor(TCursor::Default);
    }
    for (TInputFile& file : files)
        file.Close();

    host.SetCounter(state.DiffCount.load());
    host.Finish();
    return end;
}
