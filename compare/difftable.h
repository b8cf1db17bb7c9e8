// SPDX-License-Identifier: MIT
#pragma once
// The difference table: an offset column and one column per file, each with a caption, and the
// difference rows. A row is kept as values (its offset and each file's byte or end-of-file);
// its texts are made when they are asked for, so hundreds of files cost bytes, not strings.
// It is plain data; the window shows it through views.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Difference rows as values: per row its offset and, for every file, its byte there (0..255)
// or EndOfFile. The run hands rows over in batches of this form. A value takes one byte, and
// an end-of-file one bit more, as a block of hundreds of files holds millions of values.
class TRowBatch {
public:
    static constexpr std::int16_t EndOfFile = -1;

    TRowBatch() = default;
    // A batch of rows for the given number of file columns: one row per offset, with the
    // values (each a byte or EndOfFile) row after row.
    TRowBatch(std::int32_t files, std::vector<std::uint64_t> offsets,
              const std::vector<std::int16_t>& values);

    std::int32_t FileCount = 0; // N, the file columns
    std::vector<std::uint64_t> Offsets;
    // What TCompareOptions::PrepareRows worked out of the rows, the same number of words for
    // each row; empty unless it did.
    std::vector<std::uint64_t> Marks;

    [[nodiscard]] std::size_t Rows() const { return Offsets.size(); }
    // How many values the batch holds; FileCount per row in a well-formed batch.
    [[nodiscard]] std::size_t Values() const { return Bytes.size(); }

    // The value at index (row * FileCount + file, file counted from 0): a byte or EndOfFile.
    [[nodiscard]] std::int16_t Value(std::size_t index) const
    {
        return Ended(index) ? EndOfFile : static_cast<std::int16_t>(Bytes[index]);
    }
    // The values from index on, each its byte, or 0 where the file has ended.
    [[nodiscard]] const std::uint8_t* ByteData(std::size_t index) const
    {
        return Bytes.data() + index;
    }
    // Whether any of the count values from index on is an end-of-file.
    [[nodiscard]] bool AnyEnded(std::size_t index, std::size_t count) const;

    // Adds one value after the last: a byte or EndOfFile.
    void AddValue(std::int16_t value);
    // Makes room for that many rows in all.
    void Reserve(std::size_t rows);
    // Keeps only the first rows, as many as given.
    void KeepRows(std::size_t rows);
    // Adds the rows of other after these, when it has the same number of files and marks as
    // many words a row (both none, or both some); false, and nothing changed, otherwise.
    bool Append(TRowBatch&& other);

private:
    [[nodiscard]] bool Ended(std::size_t index) const
    {
        const std::size_t word = index / 64;
        return word < EndBits.size() && ((EndBits[word] >> (index % 64)) & 1u) != 0;
    }

    std::vector<std::uint8_t> Bytes; // 0 where the file has ended
    // One bit per value, set where the file has ended; it reaches only as far as the last
    // end-of-file added, so a batch without one keeps none.
    std::vector<std::uint64_t> EndBits;
};

class TCFiles {
public:
    // Builds an empty table of that many file columns, plus the offset column.
    explicit TCFiles(std::int32_t count);

    // N, the number of file columns.
    [[nodiscard]] std::int32_t Count() const { return FileCount; }

    // The caption of column 0..N, exactly as set.
    [[nodiscard]] const std::string& Caption(std::int32_t column) const;
    void SetCaption(std::int32_t column, std::string text);

    // Adds one row after the last: its offset and Count() values, each a byte (0..255) or
    // TRowBatch::EndOfFile.
    void AppendRow(std::uint64_t offset, const std::int16_t* bytes);
    // Adds every row of a batch with Count() files; a batch of another width is ignored.
    void AppendRows(const TRowBatch& batch);

    // The text of a row (counted from 0) in a column (0 the offset text, 1..N a byte text or
    // "(eof)"); empty for a row the table does not hold.
    [[nodiscard]] std::string Row(std::int32_t column, std::int64_t row) const;

    // The values of a row the table holds: its offset, and file column's byte or EndOfFile.
    [[nodiscard]] std::uint64_t Offset(std::int64_t row) const;
    [[nodiscard]] std::int16_t Byte(std::int64_t row, std::int32_t column) const;

    // How many rows a column holds; every column holds every row.
    [[nodiscard]] std::int64_t RowCount(std::int32_t column) const;

    // The rows that every column holds (rows are complete up to here).
    [[nodiscard]] std::int64_t CompleteRows() const;

    // What one more row takes in the table, in bytes (not counting end-of-file marks).
    [[nodiscard]] std::size_t RowBytes() const;

private:
    // Adds the rows of a well-formed batch whole or, when memory runs out (std::bad_alloc),
    // not at all.
    void Append(const TRowBatch& batch);

    // Whether the value at index (row * FileCount + column - 1) is an end-of-file.
    [[nodiscard]] bool Ended(std::size_t index) const;
    // Marks the value at index as an end-of-file; the bits must reach it.
    void MarkEnded(std::size_t index);

    std::int32_t FileCount;
    std::vector<std::string> Captions;
    // Deques grow without moving what they hold, so a growing table never needs its size twice.
    std::deque<std::uint64_t> Offsets;
    // FileCount bytes per row, one byte per value (0 where the file has ended): hundreds of
    // files at the row limit make this the bulk of the table.
    std::deque<std::uint8_t> Bytes;
    // One bit per value, set where the file has ended. It reaches only as far as the last
    // end-of-file appended (values past it have not ended), so most tables keep none.
    std::deque<std::uint64_t> EndBits;
};
