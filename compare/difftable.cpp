// SPDX-License-Identifier: MIT
#include "difftable.h"

#include "rowtexts.h"

#include <algorithm>
#include <utility>

// Stores difference rows as one byte per value plus a sparse set of bits for end-of-file, first in
// movable batches and then in the growing table that is shown. Values lie row after row, so a
// value's position alone ties it to its row, its file and its bit. Batches are filled, trimmed and
// joined, then copied into the table, where texts are made only when a cell is asked for. The byte
// count and the bits must therefore stay in step through each change.
TRowBatch::TRowBatch(std::int32_t files, std::vector<std::uint64_t> offsets,
                     const std::vector<std::int16_t>& values)
    : FileCount(files), Offsets(std::move(offsets))
{
    Bytes.reserve(values.size());
    for (const std::int16_t value : values)
        AddValue(value);
}

bool TRowBatch::AnyEnded(std::size_t index, std::size_t count) const
{
    // Stops where the bits end, since values past the last word cannot be end-of-file; a batch
    // with no bits answers at once.
    for (std::size_t i = index; i < index + count && i / 64 < EndBits.size(); ++i)
        if (Ended(i))
            return true;
    return false;
}

void TRowBatch::AddValue(std::int16_t value)
{
    // The index is taken before the byte is added, so it names the new value's own bit.
    const std::size_t index = Bytes.size();
    if (value != EndOfFile) {
        Bytes.push_back(static_cast<std::uint8_t>(value));
        return;
    }
    if (index / 64 >= EndBits.size())
        EndBits.resize(index / 64 + 1);
    // The placeholder keeps one byte per value, without which later values would slide into wrong
    // rows and files.
    Bytes.push_back(0);
    EndBits[index / 64] |= std::uint64_t{1} << (index % 64);
}

void TRowBatch::Reserve(std::size_t rows)
{
    Offsets.reserve(rows);
    Bytes.reserve(rows * static_cast<std::size_t>(std::max(FileCount, 0)));
}

void TRowBatch::KeepRows(std::size_t rows)
{
    if (rows >= Offsets.size())
        return;
    // Runs before the offsets shrink, because the words per row are found by dividing by the old
    // row count. That count is not zero here, as it exceeds rows.
    if (!Marks.empty())
        Marks.resize(rows * (Marks.size() / Offsets.size()));
    Offsets.resize(rows);
    const std::size_t values = rows * static_cast<std::size_t>(std::max(FileCount, 0));
    Bytes.resize(std::min(values, Bytes.size()));
    // Bits past the values kept would mark values added later.
    EndBits.resize(std::min(EndBits.size(), (values + 63) / 64));
    // Clears the upper part of a partly used last word. With 3 files and 30 rows kept, 90 values
    // remain, so word 1 keeps only its low 26 bits.
    if (values % 64 != 0 && values / 64 < EndBits.size())
        EndBits[values / 64] &= (std::uint64_t{1} << (values % 64)) - 1;
}

bool TRowBatch::Append(TRowBatch&& other)
{
    if (other.FileCount != FileCount || other.Marks.empty() != Marks.empty())
        return false;
    // Cross-multiplying compares words per row without dividing: 20 words for 10 rows match 10
    // words for 5 rows, as both products are 100.
    if (!Marks.empty() &&
        Marks.size() * other.Offsets.size() != other.Marks.size() * Offsets.size())
        return false;
    if (Offsets.empty()) {
        *this = std::move(other);
        return true;
    }
    Offsets.insert(Offsets.end(), other.Offsets.begin(), other.Offsets.end());
    Marks.insert(Marks.end(), other.Marks.begin(), other.Marks.end());
    // Without end-of-file in other, the bytes can be copied in bulk: the bits already here still
    // fit, and the new values need none.
    if (other.EndBits.empty()) {
        Bytes.insert(Bytes.end(), other.Bytes.begin(), other.Bytes.end());
        return true;
    }
    // The end-of-file bits of other stand elsewhere after these values: added one by one.
    Bytes.reserve(Bytes.size() + other.Bytes.size());
    // A value's bit moves with its new position: after 90 values, the first of other lands on bit
    // 26 of word 1.
    for (std::size_t i = 0; i < other.Bytes.size(); ++i)
        AddValue(other.Value(i));
    return true;
}

// A negative count becomes 0, which still leaves the caption of the offset column. FileCount is
// declared before Captions, so it is set when the captions are sized.
TCFiles::TCFiles(std::int32_t count)
    : FileCount(std::max<std::int32_t>(count, 0)), Captions(static_cast<std::size_t>(FileCount) + 1)
{
}

const std::string& TCFiles::Caption(std::int32_t column) const
{
    // A column outside 0..N throws std::out_of_range; a negative one becomes a huge index in the
    // cast and throws as well.
    return Captions.at(static_cast<std::size_t>(column));
}

void TCFiles::SetCaption(std::int32_t column, std::string text)
{
    Captions.at(static_cast<std::size_t>(column)) = std::move(text);
}

void TCFiles::AppendRow(std::uint64_t offset, const std::int16_t* bytes)
{
    // Going through a one-row batch splits each value into byte and end-of-file bit; bytes must
    // point to at least FileCount values.
    Append(
        TRowBatch(FileCount, {offset},
                  std::vector<std::int16_t>(bytes, bytes + static_cast<std::size_t>(FileCount))));
}

void TCFiles::AppendRows(const TRowBatch& batch)
{
    // A surplus or missing value would shift the position of every row appended later, so the
    // value count is checked too.
    if (batch.FileCount != FileCount ||
        batch.Values() != batch.Offsets.size() * static_cast<std::size_t>(FileCount))
        return;
    Append(batch);
}

void TCFiles::Append(const TRowBatch& batch)
{
    // The offsets say how many rows there are, so they come last; when memory runs out the
    // table is left as it was (growing a deque at its end adds all or nothing, and taking the
    // bytes back off the end needs no memory). End-of-file marks are set once all is stored.
    const std::size_t held = Bytes.size();
    const std::size_t count = batch.Values();
    const bool ended = batch.AnyEnded(0, count);
    if (ended) {
        std::size_t last = count - 1;
        // Ends without a bounds check because ended guarantees a match. Finding the last
        // end-of-file keeps the bits as short as possible: 100 values held and last 27 give index
        // 127 and two words.
        while (batch.Value(last) != TRowBatch::EndOfFile)
            --last;
        // Words of clear bits mark nothing, so words left over from a failed append are harmless.
        EndBits.resize(std::max(EndBits.size(), (held + last + 1 + 63) / 64));
    }
    Bytes.insert(Bytes.end(), batch.ByteData(0), batch.ByteData(0) + count);
    try {
        Offsets.insert(Offsets.end(), batch.Offsets.begin(), batch.Offsets.end());
    } catch (...) {
        Bytes.resize(held);
        throw;
    }
    // Needs no memory, as the words were made above, so nothing can fail once the offsets are in.
    if (ended)
        for (std::size_t i = 0; i < count; ++i)
            if (batch.Value(i) == TRowBatch::EndOfFile)
                MarkEnded(held + i);
}

std::string TCFiles::Row(std::int32_t column, std::int64_t row) const
{
    // Offset and Byte index without checking, so the range is settled here first.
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
    // Columns count from 1 for files: with 3 files, row 2 and column 1 give index 6.
    const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(FileCount) +
                              static_cast<std::size_t>(column - 1);
    return Ended(index) ? TRowBatch::EndOfFile : static_cast<std::int16_t>(Bytes[index]);
}

bool TCFiles::Ended(std::size_t index) const
{
    const std::size_t word = index / 64;
    return word < EndBits.size() && ((EndBits[word] >> (index % 64)) & 1u) != 0;
}

void TCFiles::MarkEnded(std::size_t index)
{
    EndBits[index / 64] |= std::uint64_t{1} << (index % 64);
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
