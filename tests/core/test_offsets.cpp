// SPDX-License-Identifier: MIT
// Masks and a start for each file in the run itself, against the plain reference: rows, the
// count of masked bytes and the map's counts, for any chunk size and number of workers.

#include "comparefiles.h"
#include "diffmap.h"
#include "maphost.h"
#include "masks.h"
#include "tablehost.h"
#include "testutil.h"
#include "../reference.h"
#include "../support/tablerows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

namespace {

// Pits the comparison run against a plain reference model on files that start at different offsets
// and have ranges masked out. A seed fixes each random case; its contents go to disk, and the same
// starts, masks and range length go both to the reference and to the run, whose rows and counts
// must then agree. The fixture's tests share only a temporary directory, where each case writes
// its files under the same names as the one before. Two fixed cases with hand-worked numbers cover
// the row limit and the merging of masks.
constexpr std::int64_t Block = 10240;

// One random case: 3 to 12 files around block and chunk edges, some ended early or running on,
// a start for each (some past their file's end) and masks at block and chunk edges, over the
// whole file and past every end.
struct TOffsetCase {
    std::vector<std::string> Contents;
    // Runs parallel to Contents: entry k is where the comparison begins in file k.
    std::vector<std::int64_t> Starts;
    std::vector<TReferenceMask> Masks;
    // Stays -1 unless the case draws a range length, which may be 0 or one more than the base
    // size.
    std::int64_t Bytes = -1;
    std::int64_t ChunkBlocks = 1;
};

TOffsetCase RandomCase(std::uint32_t seed)
{
    std::mt19937 r(seed);
    // Gives 0 to n - 1. For n of 0 or less it returns 0 without drawing from the generator, so
    // such a call does not shift the later draws.
    const auto below = [&](std::int64_t n) {
        return n <= 0 ? 0 : static_cast<std::int64_t>(r() % static_cast<std::uint64_t>(n));
    };
    TOffsetCase c;
    c.ChunkBlocks = 1 + below(3);
    const std::int64_t chunk = c.ChunkBlocks * Block;
    // All entries are evaluated whichever is picked, so each case makes the same draws here.
    // Adding or removing an entry changes the cases behind the seeds, and the bound in below(10)
    // must follow the number of entries.
    const std::int64_t sizes[] = {0,
                                  1,
                                  Block - 1,
                                  Block,
                                  Block + 1,
                                  2 * chunk,
                                  3 * chunk + 77,
                                  7 * Block + below(Block),
                                  below(12 * Block),
                                  10 * chunk + below(chunk)};
    const std::int64_t size = sizes[below(10)];
    const std::size_t count = static_cast<std::size_t>(3 + below(10));
    const std::string base = RandomBytes(static_cast<std::size_t>(size), seed);
    for (std::size_t k = 0; k < count; ++k) {
        std::string data = base;
        if (k > 0 && size > 0) {
            // About a third of the files get dense changes, at most 5 bytes apart; the rest get a
            // step of up to size / 4 + 2. The XOR value is 1 to 255, never 0, so each byte visited
            // really departs from the base.
            const std::int64_t step = below(3) == 0 ? 1 + below(5) : 1 + below(size / 4 + 2);
            for (std::int64_t at = below(step); at < size; at += step)
                data[static_cast<std::size_t>(at)] ^= static_cast<char>(1 + below(255));
        }
        // One file in six is cut, possibly to nothing, and one in six gets a tail seeded by its
        // own index; the others keep the base length. The first file can be cut or extended too.
        const std::int64_t how = below(6);
        if (how == 0)
            data.resize(static_cast<std::size_t>(below(size + 1)));
        else if (how == 1)
            data += RandomBytes(static_cast<std::size_t>(below(3 * Block)), seed + k);
        c.Contents.push_back(data);
    }
    // Starts: all alike, near one another, or some past their file's end.
    const std::int64_t common = below(3) == 0 ? 0 : below(size + 2);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t length = static_cast<std::int64_t>(c.Contents[k].size());
        const std::int64_t pick = below(4);
        // With common at 100, the second choice gives 68 to 131; the clamp matters when common is
        // below 32. The third choice begins exactly at the file's end or up to 2 * Block - 1
        // beyond it.
        c.Starts.push_back(pick == 0   ? common
                           : pick == 1 ? std::max<std::int64_t>(0, common + below(64) - 32)
                           : pick == 2 ? length + below(2 * Block)
                                       : below(length + 1));
    }
    // Masks at block and chunk edges, single bytes, overlapping ones, one over everything and
    // one past every end.
    const std::int64_t masks = below(8);
    for (std::int64_t m = 0; m < masks; ++m) {
        const std::int64_t kind = below(6);
        const std::int64_t edge = (1 + below(size / Block + 1)) * (below(2) == 0 ? Block : chunk);
        switch (kind) {
        case 0:
            // With an edge at 10240, a start of 10239 and a length of 3 mask 10239 to 10241, so
            // the mask straddles the edge.
            c.Masks.push_back({edge - below(2), 1 + below(3)});
            break;
        case 1:
            // The length may be 0, so empty masks reach the run as well.
            c.Masks.push_back({edge - below(Block), below(2 * Block)});
            break;
        case 2:
            c.Masks.push_back({below(size + 1), 1});
            break;
        case 3:
            // A tail adds less than 3 * Block bytes, so this mask reaches beyond the size of the
            // longest file.
            c.Masks.push_back({0, size + 4 * Block});
            break;
        case 4:
            c.Masks.push_back({size + 5 * Block + below(Block), 1 + below(Block)});
            break;
        default:
            c.Masks.push_back({below(size + 1), below(size + 1)});
        }
    }
    if (below(4) == 0)
        c.Bytes = below(size + 2);
    return c;
}

class Offsets : public ::testing::Test {
protected:
    TTempDir Dir;
};

TEST_F(Offsets, RowsAndMaskedBytesAgreeWithTheReference)
{
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const TOffsetCase c = RandomCase(seed);
        std::int64_t masked = 0;
        const std::vector<std::string> want =
            ReferenceOffsetRows(c.Contents, c.Starts, c.Masks, c.Bytes, &masked);
        // Holds the bare paths. A run leaves sizes in the captions of its table, so each worker
        // count below gets a fresh table filled from this one.
        TCFiles names(static_cast<std::int32_t>(c.Contents.size()));
        for (std::size_t k = 0; k < c.Contents.size(); ++k) {
            const std::string name = Dir / ("f" + std::to_string(k));
            WriteBytes(name, c.Contents[k]);
            names.SetCaption(static_cast<std::int32_t>(k + 1), name);
        }
        TCompareOptions options;
        // Zero means no limit here: the run must end as Completed with every reference row
        // present.
        options.Limit = 0;
        options.MaxChunkBlocks = c.ChunkBlocks;
        options.RangeLength = c.Bytes;
        options.Starts = c.Starts;
        for (const TReferenceMask& m : c.Masks)
            options.Masks.push_back(MaskOf(m.Start, m.Length));
        for (const std::int32_t workers : {1, 2, 8}) {
            const std::string what = "seed " + std::to_string(seed) + ", " +
                                     std::to_string(c.Contents.size()) + " files, chunk " +
                                     std::to_string(c.ChunkBlocks) + ", workers " +
                                     std::to_string(workers);
            options.Workers = workers;
            TCFiles table(names.Count());
            for (std::int32_t k = 1; k <= names.Count(); ++k)
                table.SetCaption(k, names.Caption(k));
            TTableHost host(table);
            TRunState state;
            ASSERT_EQ(CompareFiles(table, state, host, options), TRunEnd::Completed) << what;
            EXPECT_EQ(TableRows(table), want) << what;
            if (!c.Masks.empty()) {
                EXPECT_EQ(state.MaskedBytes.load(), masked) << what;
            }
            // Each caption keeps its file's own size, whatever its start.
            for (std::size_t k = 0; k < c.Contents.size(); ++k)
                EXPECT_EQ(SizeInCaption(table.Caption(static_cast<std::int32_t>(k + 1))),
                          static_cast<std::int64_t>(c.Contents[k].size()))
                    << what;
        }
    }
}

// The limit counts rows that were compared: masked offsets never use it up.
TEST_F(Offsets, TheLimitCountsOnlyComparedOffsets)
{
    // The files differ at every offset, so if masked offsets used up the limit, the ten rows would
    // not come from the gap between the masks.
    const std::string a(5 * Block, 'a');
    const std::string b(5 * Block, 'b');
    WriteBytes(Dir / "a", a);
    WriteBytes(Dir / "b", b);
    for (const std::int32_t workers : {1, 2, 8}) {
        TCFiles table(2);
        CaptionFiles(table, {Dir / "a", Dir / "b"});
        TTableHost host(table);
        TRunState state;
        TCompareOptions options;
        options.Workers = workers;
        options.MaxChunkBlocks = 1;
        options.Limit = 10;
        // Everything but ten offsets of the fourth block, and the last byte.
        options.Masks = {MaskOf(0, 3 * Block + 100), MaskOf(3 * Block + 110, 2 * Block)};
        // The tenth row reaches the limit, so the end is Limit although no unmasked difference
        // remains.
        EXPECT_EQ(CompareFiles(table, state, host, options), TRunEnd::Limit);
        const std::vector<std::string> rows = TableRows(table);
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows.front(), std::to_string(3 * Block + 100) + "|97|98");
        EXPECT_EQ(rows.back(), std::to_string(3 * Block + 109) + "|97|98");
    }
}

// The map counts what the run compared: nothing inside a mask, and each file's end where its
// own size less its start puts it among the first file's offsets.
TEST_F(Offsets, TheMapCountsNothingInsideAMask)
{
    for (std::uint32_t seed = 100; seed < 115; ++seed) {
        const TOffsetCase c = RandomCase(seed);
        const std::vector<std::string> rows =
            ReferenceOffsetRows(c.Contents, c.Starts, c.Masks, c.Bytes);
        TCFiles table(static_cast<std::int32_t>(c.Contents.size()));
        for (std::size_t k = 0; k < c.Contents.size(); ++k) {
            const std::string name = Dir / ("m" + std::to_string(k));
            WriteBytes(name, c.Contents[k]);
            table.SetCaption(static_cast<std::int32_t>(k + 1), name);
        }
        TCompareOptions options;
        options.Limit = 0;
        options.Workers = 2;
        options.MaxChunkBlocks = c.ChunkBlocks;
        options.RangeLength = c.Bytes;
        options.Starts = c.Starts;
        for (const TReferenceMask& m : c.Masks)
            options.Masks.push_back(MaskOf(m.Start, m.Length));
        TTableHost inner(table);
        // The map gets the same first start, range length, starts and masks as the options, all
        // before the run; otherwise its offsets would not line up with the rows.
        TDiffMap map(table.Count(), c.Starts[0], c.Bytes);
        map.SetStarts(c.Starts);
        map.SetMasks(options.Masks);
        std::atomic<bool> done{false};
        TMapHost host(inner, &map, 0, done);
        TRunState state;
        ASSERT_EQ(CompareFiles(table, state, host, options), TRunEnd::Completed);
        // Comes after the run and before any count is read from the map.
        map.Finish();
        const std::string what = "seed " + std::to_string(seed);
        EXPECT_EQ(map.Differences(), static_cast<std::int64_t>(rows.size())) << what;
        EXPECT_EQ(map.Regions(), static_cast<std::int64_t>(ReferenceRegionsOf(rows).size()))
            << what;
        for (std::size_t k = 1; k < c.Contents.size(); ++k) {
            // With size 100, start 30 and a first start of 10, the file ends at 80 among the first
            // file's offsets. With size 5 it would be -15, which the check takes as 0.
            const std::int64_t own =
                static_cast<std::int64_t>(c.Contents[k].size()) - (c.Starts[k] - c.Starts[0]);
            EXPECT_EQ(map.EndOf(static_cast<std::int32_t>(k)), std::max<std::int64_t>(0, own))
                << what << ", F" << k + 1;
        }
        // No masked offset is counted in any stretch: stretches that lie wholly inside a mask
        // count nothing.
        const std::vector<TMask> merged = MergeMasks(options.Masks);
        for (std::int64_t b = 0; b < map.BucketCount(); ++b) {
            const std::int64_t lo = map.RangeStart() + b * map.Width();
            const std::int64_t hi = std::min(map.RangeEnd(), lo + map.Width());
            // A stretch with even one unmasked offset may rightly hold differences, so only fully
            // masked ones are checked. The last stretch is cut at the range's end, hence hi - lo
            // and not the full width.
            if (MaskedWithin(merged, lo, hi) < hi - lo)
                continue;
            for (std::int32_t k = 1; k < map.FileCount(); ++k)
                ASSERT_EQ(map.Count(k, b), 0) << what << ", stretch " << b;
        }
    }
}

TEST(Masks, AreSortedAndMergedWhereTheyOverlapOrTouch)
{
    // Seven masks become four: 0-5 and 5-8 touch, 50-60 and 55-75 overlap, and the empty one at
    // 100 disappears. The last would run past the largest 64-bit value, so its end stops at
    // INT64_MAX.
    const std::vector<TMask> merged =
        MergeMasks({MaskOf(50, 10), MaskOf(0, 5), MaskOf(55, 20), MaskOf(5, 3), MaskOf(100, 0),
                    MaskOf(90, 1), MaskOf(INT64_MAX - 2, 10)});
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0].Start, 0);
    EXPECT_EQ(merged[0].End, 8);
    EXPECT_EQ(merged[1].Start, 50);
    EXPECT_EQ(merged[1].End, 75);
    EXPECT_EQ(merged[2].Start, 90);
    EXPECT_EQ(merged[2].End, 91);
    EXPECT_EQ(merged[3].End, INT64_MAX);
    // Ends are exclusive: from 4 to 60 the first mask gives 4 to 7, four bytes, and the second 50
    // to 59, ten bytes.
    EXPECT_EQ(MaskedWithin(merged, 4, 60), 4 + 10);
}

} // namespace
