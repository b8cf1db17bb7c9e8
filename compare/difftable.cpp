// SPDX-License-Identifier: MIT
#include "difftable.h"

#include "rowtexts.h"

#include <algorithm>

TCFiles::TCFiles(std::int32_t count)
    : FileCount(std::max<std::int32_t>(count, 0)),
      Captions(static_cast<std::size_t>(FileCount) + 1)
{
}

const std::string& TCFiles::Caption(std::int32_t column) const
{
    return Captions.at(static_cast<std::size_t>(column));
}

void TCFiles::SetCaption(std::int32_t column, std::string text)
{
    Captions.at(static_cast<std::size_t>(column)) = std::move(text);
}

void TCFiles::AppendRow(std::uint64_t offset, const std::int16_t* bytes)
{
    Append(&offset, &offset + 1, bytes, bytes + FileCount);
}

void TCFiles::AppendRows(const TRowBatch& batch)
{
    if (batch.Files != FileCount ||
        batch.Bytes.size() != batch.Offsets.size() * static_cast<std::size_t>(FileCount))
        return;
    Append(batch.Offsets.data(), batch.Offsets.data() + batch.Offsets.size(), batch.Bytes.data(),
           batch.Bytes.data() + batch.Bytes.size());
}

void TCFiles::Append(const std::uint64_t* offsets, const std::uint64_t* offsetsEnd,
                     const std::int16_t* bytes, const std::int16_t* bytesEnd)
{
    // The offsets say how many rows there are, so they come last; when memory runs out the
    // table is left as it was (growing a deque at its end adds all or nothing, and taking the
    // bytes back off the end needs no memory). End-of-file marks are set once all is stored.
    const std::size_t held = Bytes.size();
    const std::size_t count = static_cast<std::size_t>(bytesEnd - bytes);
    const std::int16_t* lastEnded = bytesEnd;
    for (const std::int16_t* b = bytes; b != bytesEnd; ++b)
        if (*b == TRowBatch::EndOfFile)
            lastEnded = b;
    if (lastEnded != bytesEnd) {
        // Words of clear bits mark nothing, so words left over from a failed append are harmless.
        const std::size_t reach = held + static_cast<std::size_t>(lastEnded - bytes) + 1;
        EndBits.resize(std::max(EndBits.size(), (reach + 63) / 64));
    }
    Bytes.resize(held + count);
    try {
        Offsets.insert(Offsets.end(), offsets, offsetsEnd);
    } catch (...) {
        Bytes.resize(held);
        throw;
    }
    auto to = Bytes.begin() + static_cast<std::ptrdiff_t>(held);
    for (const std::int16_t* b = bytes; b != bytesEnd; ++b, ++to)
        *to = static_cast<std::uint8_t>(*b == TRowBatch::EndOfFile ? 0 : *b);
    if (lastEnded != bytesEnd)
        for (std::size_t i = 0; i < count; ++i)
            if (bytes[i] == TRowBatch::EndOfFile)
                EndBits[(held + i) / 64] |= std::uint64_t{1} << ((held + i) % 64);
}

std::string TCFiles::Row(std::int32_t column, std::int64_t row) const
{
    if (column < 0 || column > FileCount || row < 0 || row >= CompleteRows())
        return {};
    if (column == 0)
        return OffsetText(Offset(row));
    const std::int16_t value = Byte(row, column);
    return value == TRowBatch::EndOfFile ? std::string(EofText)
                                         : ByteText(static_cast<std::uint8_t>(value));
}

std::uint64_t TCFiles::Offset(std::int64_t row) const
{
    return Offsets[static_cast<std::size_t>(row)];
}

std::int16_t TCFiles::Byte(std::int64_t row, std::int32_t column) const
{
    const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(FileCount) +
                              static_cast<std::size_t>(column - 1);
    return Ended(index) ? TRowBatch::EndOfFile : static_cast<std::int16_t>(Bytes[index]);
}

bool TCFiles::Ended(std::size_t index) const
{
    const std::size_t word = index / 64;
    return word < EndBits.size() && ((EndBits[word] >> (index % 64)) & 1u) != 0;
}

std::int64_t TCFiles::RowCount(std::int32_t column) const
{
    if (column < 0 || column > FileCount)
        return 0;
    return CompleteRows();
}

std::int64_t TCFiles::CompleteRows() const
{
    return static_cast<std::int64_t>(Offsets.size());
}

std::size_t TCFiles::RowBytes() const
{
    return sizeof(std::uint64_t) + static_cast<std::size_t>(FileCount);
}
