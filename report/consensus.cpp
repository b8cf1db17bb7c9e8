// SPDX-License-Identifier: MIT
#include "consensus.h"

#include "majority.h"

#include <algorithm>
#include <utility>

namespace {

// The image goes out in pieces of about this size, and the first file is read in them.
constexpr std::size_t Piece = 1024 * 1024;

} // namespace

TConsensusImage::TConsensusImage(std::string path, std::string first)
    : Path(std::move(path)), First(std::move(first))
{
}

bool TConsensusImage::Fail(const std::string& file, const std::string& reason)
{
    if (!Broken) {
        FailedFile = file;
        Reason = reason;
    }
    Broken = true;
    return false;
}

bool TConsensusImage::Open()
{
    // The first file is opened once the run has opened every file and told those it could not.
    if (!Target.Open(Path))
        return Fail(Path, Target.Error());
    return true;
}

void TConsensusImage::SetRange(const std::vector<std::int64_t>& sizes, std::int64_t start,
                               std::int64_t length)
{
    // The count of ended files only grows with the offset, so the majority has ended from the
    // (N/2 + 1)-th smallest size on.
    std::vector<std::int64_t> sorted = sizes;
    std::sort(sorted.begin(), sorted.end());
    const std::int64_t ends =
        sorted.empty() ? 0 : std::max<std::int64_t>(0, sorted[sorted.size() / 2]);
    std::int64_t end = ends;
    if (length >= 0 && start <= INT64_MAX - length)
        end = std::min(end, start + length);
    At = static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0));
    End = std::max(At, static_cast<std::uint64_t>(std::max<std::int64_t>(end, 0)));
    Ranged = true;
}

bool TConsensusImage::Put(const std::uint8_t* data, std::size_t size)
{
    Buffer.append(reinterpret_cast<const char*>(data), size);
    if (Buffer.size() < Piece)
        return true;
    const bool ok = Target.Write(Buffer);
    Buffer.clear();
    return ok || Fail(Path, Target.Error());
}

bool TConsensusImage::CopyTo(std::uint64_t end)
{
    if (At < end && !Source.IsOpen() && !Source.Open(First))
        return Fail(First, Source.Error());
    std::vector<unsigned char> piece;
    while (At < end) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - At, Piece));
        piece.resize(want);
        const std::int64_t got = Source.ReadAt(static_cast<std::int64_t>(At), piece.data(), want);
        if (got < 0)
            return Fail(First, Source.Error());
        // Every file holds this byte, the first one too, unless it changed during the run.
        if (got == 0)
            return Fail(First, "It ended before the size measured at the start");
        if (!Put(piece.data(), static_cast<std::size_t>(got)))
            return false;
        At += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool TConsensusImage::Add(const TRowBatch& batch)
{
    if (Broken || !Ranged)
        return false;
    const std::size_t n = static_cast<std::size_t>(std::max(batch.FileCount, 0));
    for (std::size_t r = 0; r < batch.Rows(); ++r) {
        const std::uint64_t offset = batch.Offsets[r];
        if (offset >= End)
            break;
        if (offset < At)
            continue;
        if (!CopyTo(offset))
            return false;
        std::int16_t value = MajorityOf(batch, r);
        if (value == ::NoMajority) {
            ++Undecided;
            // Where the first file has ended, the next one that holds a byte.
            for (std::size_t k = 0; k < n; ++k) {
                value = batch.Value(r * n + k);
                if (value != TRowBatch::EndOfFile)
                    break;
            }
        }
        // Below the image's end fewer than half of the files have ended, so some file holds a
        // byte; the majority itself is a byte there.
        if (value < 0)
            return Fail(Path, "No byte to write at an offset");
        const auto byte = static_cast<std::uint8_t>(value);
        if (!Put(&byte, 1))
            return false;
        At = offset + 1;
    }
    return true;
}

bool TConsensusImage::Commit()
{
    if (Broken || !Ranged || !CopyTo(End))
        return false;
    if (!Buffer.empty() && !Target.Write(Buffer))
        return Fail(Path, Target.Error());
    Buffer.clear();
    Source.Close();
    if (!Target.Commit())
        return Fail(Path, Target.Error());
    return true;
}

void TConsensusImage::Cancel()
{
    Target.Cancel();
    Source.Close();
}
