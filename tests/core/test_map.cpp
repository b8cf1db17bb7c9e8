// SPDX-License-Identifier: MIT
// The counts behind the picture of where files differ, against a count made byte by byte over
// the same files, through a real run; and the texts the picture takes from file names.

#include "comparefiles.h"
#include "diffmap.h"
#include "maphost.h"
#include "svgmap.h"
#include "tablehost.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

// A file's value at an offset as a row holds it: its byte, or EndOfFile past its end.
int ValueAt(const std::string& bytes, std::int64_t offset)
{
    // The cast through unsigned char keeps bytes from 0x80 up at 128 to 255; where char is signed
    // they would come out negative. An offset equal to the size is already past the end.
    return offset < static_cast<std::int64_t>(bytes.size())
               ? static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset)])
               : TRowBatch::EndOfFile;
}

struct TMapCase {
    const char* Name;
    std::vector<std::int64_t> Sizes;
    std::int64_t Skip;
    // Negative for no end: the range then runs to the end of the longest file.
    std::int64_t Bytes;
    std::int64_t Limit; // the report's, which the map must not heed
    std::int32_t Workers;
};

TEST(DiffMap, CountsEveryDifferenceOfTheRangeAsAByteLoopDoes)
{
    const TMapCase cases[] = {
        {"two files, whole", {300000, 300000}, 0, -1, 32735, 1},
        {"three files, one shorter, two workers", {250000, 250000, 180001}, 0, -1, 10, 2},
        {"a range, past the limit", {120000, 120000, 120000}, 7777, 50000, 1, 2},
        {"fewer offsets than stretches", {700, 650}, 3, 600, 0, 1},
        {"a range past the shorter file", {90000, 20000}, 30000, -1, 5, 1},
    };
    for (const TMapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string first = RandomBytes(static_cast<std::size_t>(c.Sizes[0]), 3);
        std::vector<std::string> contents;
        TCFiles files(static_cast<std::int32_t>(c.Sizes.size()));
        for (std::size_t k = 0; k < c.Sizes.size(); ++k) {
            std::string bytes = first;
            bytes.resize(static_cast<std::size_t>(c.Sizes[k]), '\0');
            // Scattered single bytes, and a block, different in every file after the first.
            if (k > 0) {
                for (std::size_t i = k * 37; i < bytes.size(); i += 997 * k)
                    bytes[i] = static_cast<char>(bytes[i] ^ 0x10);
                const std::size_t blockEnd = std::min(bytes.size(), bytes.size() / 3 + 5000 * k);
                for (std::size_t i = bytes.size() / 3; i < blockEnd; ++i)
                    bytes[i] = static_cast<char>(bytes[i] ^ 0x01);
            }
            const std::string name = dir / ("f" + std::to_string(k));
            WriteBytes(name, bytes);
            files.SetCaption(static_cast<std::int32_t>(k + 1), name);
            contents.push_back(bytes);
        }
        TCFiles table(files.Count());
        for (std::int32_t k = 1; k <= files.Count(); ++k)
            table.SetCaption(k, files.Caption(k));
        TTableHost inner(table);
        TDiffMap map(files.Count(), c.Skip, c.Bytes);
        std::atomic<bool> done{false};
        TMapHost host(inner, &map, c.Limit, done);
        TRunState state;
        TCompareOptions options;
        options.Limit = 0;
        options.Workers = c.Workers;
        options.CacheBudget = 64 * 1024;
        options.RangeStart = c.Skip;
        options.RangeLength = c.Bytes;
        ASSERT_EQ(CompareFiles(table, state, host, options), TRunEnd::Completed);
        map.Finish();

        const std::int64_t largest = *std::max_element(c.Sizes.begin(), c.Sizes.end());
        const std::int64_t start = std::min(c.Skip, largest);
        const std::int64_t end = c.Bytes < 0 ? largest : std::min(largest, start + c.Bytes);
        EXPECT_EQ(map.RangeStart(), start);
        EXPECT_EQ(map.RangeEnd(), end);
        EXPECT_LE(map.BucketCount(), TDiffMap::MostBuckets);
        EXPECT_GE(map.BucketCount() * map.Width(), end - start);

        std::int64_t differences = 0;
        std::int64_t regions = 0;
        std::vector<std::vector<std::int64_t>> expected(
            contents.size(), std::vector<std::int64_t>(TDiffMap::MostBuckets, 0));
        for (std::int64_t o = start; o < end; ++o) {
            bool differs = false;
            for (std::size_t k = 1; k < contents.size(); ++k)
                if (ValueAt(contents[k], o) != ValueAt(contents[0], o)) {
                    differs = true;
                    ++expected[k][static_cast<std::size_t>((o - start) / map.Width())];
                }
            // A region starts where the offset before agrees in every file, or is not compared.
            const auto agreesBefore = [&](const std::string& b) {
                return ValueAt(b, o - 1) == ValueAt(contents[0], o - 1);
            };
            if (differs && (o == start || differences == 0 ||
                            std::all_of(contents.begin() + 1, contents.end(), agreesBefore)))
                ++regions;
            differences += differs ? 1 : 0;
        }
        EXPECT_EQ(map.Differences(), differences);
        EXPECT_EQ(map.Regions(), regions);
        for (std::size_t k = 1; k < contents.size(); ++k) {
            EXPECT_EQ(map.EndOf(static_cast<std::int32_t>(k)), c.Sizes[k]);
            for (std::int64_t b = 0; b < TDiffMap::MostBuckets; ++b)
                ASSERT_EQ(map.Count(static_cast<std::int32_t>(k), b),
                          expected[k][static_cast<std::size_t>(b)])
                    << "file " << k << ", stretch " << b;
        }
        // The host behind saw what a run with the report's limit shows.
        const std::int64_t shown = c.Limit > 0 ? std::min(c.Limit, differences) : differences;
        EXPECT_EQ(table.CompleteRows(), shown);
        EXPECT_EQ(host.LimitReached(), c.Limit > 0 && differences >= c.Limit);
    }
}

TEST(DiffMap, RowsPastTheSizesMeasuredWidenTheStretchesAndKeepTheirCounts)
{
    // A pseudo-file claims 0 bytes, then holds many: the stretches double until all fit.
    TDiffMap map(2, 0, -1);
    map.SetSize(0, 100);
    map.SetSize(1, 0);
    TRowBatch batch{2, {}, {}};
    // Offset 99 is the last one inside the 100 bytes measured; 5000 and 123456 lie beyond both
    // sizes.
    for (const std::uint64_t offset : {5ULL, 6ULL, 99ULL, 5000ULL, 123456ULL}) {
        batch.Offsets.push_back(offset);
        // A row's values are added in file order: the first file holds 0x41 and the second has
        // ended.
        for (const std::int16_t value : {std::int16_t{0x41}, TRowBatch::EndOfFile})
            batch.AddValue(value);
    }
    map.Add(batch);
    // Stating the size again after the rows must not shrink the range back to 100.
    map.SetSize(1, 0);
    map.Finish();
    EXPECT_EQ(map.RangeEnd(), 123457);
    EXPECT_LE(map.BucketCount(), TDiffMap::MostBuckets);
    EXPECT_GE(map.BucketCount() * map.Width(), 123457);
    std::int64_t total = 0;
    for (std::int64_t b = 0; b < map.BucketCount(); ++b)
        total += map.Count(1, b);
    EXPECT_EQ(total, 5);
    // Offsets 5, 6 and 99 share the first stretch, so widening has to carry over what was counted
    // before it.
    EXPECT_EQ(map.Count(1, 0), 3);
    EXPECT_EQ(map.Count(1, 123456 / map.Width()), 1);
    // 5 and 6 touch and make one region; 99, 5000 and 123456 stand alone.
    EXPECT_EQ(map.Regions(), 4);
    EXPECT_EQ(map.EndOf(1), 0);
}

// Rows up to the largest offset a 64-bit file can have, over the whole range and from a skip
// just short of it: every row counted in the stretch that holds it.
TEST(DiffMap, RowsNearTheLargestOffsetAreCounted)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    for (const std::int64_t skip : {std::int64_t{0}, largest - 75807}) {
        TDiffMap map(2, skip, -1);
        map.SetSize(0, largest);
        map.SetSize(1, largest);
        TRowBatch batch{2, {}, {}};
        const std::uint64_t offsets[] = {static_cast<std::uint64_t>(skip),
                                         static_cast<std::uint64_t>(largest - 1000),
                                         static_cast<std::uint64_t>(largest - 1)};
        for (const std::uint64_t offset : offsets) {
            batch.Offsets.push_back(offset);
            for (const std::int16_t value : {std::int16_t{0x41}, std::int16_t{0x42}})
                batch.AddValue(value);
        }
        map.Add(batch);
        map.Finish();
        EXPECT_EQ(map.RangeEnd(), largest) << skip;
        EXPECT_LE(map.BucketCount(), TDiffMap::MostBuckets) << skip;
        EXPECT_EQ(map.Count(1, 0), 1) << skip;
        EXPECT_EQ(map.Count(1, map.BucketCount() - 1), skip == 0 ? 2 : 1) << skip;
        EXPECT_EQ(map.Differences(), 3) << skip;
    }
}

TEST(DiffMap, AStretchCountsPastWhatSixteenBitsHold)
{
    // One batch of 70000 differing offsets, all in the first stretch, and one in the next.
    TDiffMap map(3, 0, -1);
    map.SetSize(0, 100000000);
    map.SetSize(1, 100000000);
    map.SetSize(2, 100000000);
    TRowBatch batch{3, {}, {}};
    // 70000 is past 65535, the most an unsigned 16-bit counter holds.
    for (std::uint64_t offset = 0; offset < 70000; ++offset) {
        batch.Offsets.push_back(offset);
        // The second file differs from the first and the third agrees, so the third file's count
        // must stay 0 here.
        for (const std::int16_t value : {1, 2, 1})
            batch.AddValue(value);
    }
    batch.Offsets.push_back(100000);
    for (const std::int16_t value : {1, 1, 2})
        batch.AddValue(value);
    map.Add(batch);
    map.Finish();
    // The stretch numbers below rest on this width: 0 to 69999 fall in stretch 0, and 100000 opens
    // stretch 1.
    ASSERT_EQ(map.Width(), 100000);
    EXPECT_EQ(map.Count(1, 0), 70000);
    EXPECT_EQ(map.Count(2, 0), 0);
    EXPECT_EQ(map.Count(1, 1), 0);
    EXPECT_EQ(map.Count(2, 1), 1);
    EXPECT_EQ(map.Differences(), 70001);
    EXPECT_EQ(map.Regions(), 2);
}

TEST(DiffMap, SizeInCaptionReadsOnlyTheRunsOwnForm)
{
    // A result of -1 means the caption carries no size. The largest signed 64-bit number is still
    // read, while one too big for it is turned down rather than wrapped.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"a.bin <1235b>", 1235},
        {"odd <name> <0b>", 0},
        {"x <9223372036854775807b>", INT64_MAX},
        {"a.bin", -1},
        {"a.bin <b>", -1},
        {"a.bin <12x>", -1},
        {"a.bin <1 2b>", -1},
        {"a.bin <99999999999999999999b>", -1},
    };
    for (const auto& [caption, size] : cases)
        EXPECT_EQ(SizeInCaption(caption), size) << caption;
}

TEST(SvgMap, NamesBecomeXmlTextWhateverBytesTheyHold)
{
    // Each byte that is not part of valid UTF-8 becomes its own U+FFFD, the bytes EF BF BD: two
    // for the overlong form, three for the surrogate. The literal is split before "break" because
    // b is a hex digit and would be read into the escape.
    const std::pair<std::string, std::string> cases[] = {
        {"plain.bin", "plain.bin"},
        {"a<b>&\"c\".bin", "a&lt;b&gt;&amp;&quot;c&quot;.bin"},
        {"line\nbreak\x01", "line\xEF\xBF\xBD"
                            "break\xEF\xBF\xBD"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"latin1 \xE9t\xE9", "latin1 \xEF\xBF\xBDt\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ(XmlText(name), text) << name;
}

TEST(SvgMap, ThePictureHoldsNothingFromOutside)
{
    TDiffMap map(3, 0, -1);
    map.SetSize(0, 5000);
    map.SetSize(1, 5000);
    map.SetSize(2, 4000);
    map.Finish();
    const std::string svg = SvgMap(map, {"a", "b <&>", "c"}, TLayout::Hex);
    // The plain text http is not looked for, since the SVG namespace name itself begins with it.
    for (const char* outside : {"<script", "href", "@import", "url(http", "<image", "<foreign"})
        EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
    EXPECT_NE(svg.find("font-family=\"sans-serif\""), std::string::npos);
    EXPECT_NE(svg.find("<title id=\"map-title\">"), std::string::npos);
    EXPECT_NE(svg.find("<desc id=\"map-desc\">"), std::string::npos);
    EXPECT_NE(svg.find("b &lt;&amp;&gt;"), std::string::npos);
}

// A stretch's shade follows the share of its bytes that differ, whatever its width: the last
// stretch, cut short by the range's end, is compared with full ones (30 % of a 10-byte stretch
// was once drawn lighter than 28.9 % of a 1000-byte one).
TEST(SvgMap, TheShadeFollowsTheShareAlone)
{
    // 999 stretches of 1000 bytes and a last one of 10.
    TDiffMap map(2, 0, -1);
    map.SetSize(0, 999010);
    map.SetSize(1, 999010);
    TRowBatch batch{2, {}, {}};
    const auto differ = [&](std::uint64_t from, std::uint64_t count) {
        for (std::uint64_t offset = from; offset < from + count; ++offset) {
            batch.Offsets.push_back(offset);
            batch.AddValue(0x41);
            batch.AddValue(0x42);
        }
    };
    differ(0, 289);      // 28.9 % of a full stretch
    differ(5000, 1);     // one byte of a full stretch
    differ(9000, 10);    // 1 %
    differ(20000, 1000); // all of it
    differ(999000, 3);   // 30 % of the last, short stretch
    map.Add(batch);
    map.Finish();
    ASSERT_EQ(map.Width(), 1000);
    const std::string svg = SvgMap(map, {"a", "b"}, TLayout::Hex);
    // Each drawn stretch: its share, from its title, and the darkness of its fill.
    struct TStretch {
        double Share;
        int Darkness;
    };
    std::vector<TStretch> stretches;
    const std::string fill = "fill=\"#";
    for (std::size_t at = svg.find(fill); at != std::string::npos; at = svg.find(fill, at + 1)) {
        const std::size_t title = svg.find("<title>", at);
        const std::size_t end = svg.find("</title>", title);
        if (title == std::string::npos || svg.find("<rect", at) < title)
            continue;
        const std::string text = svg.substr(title, end - title);
        const std::size_t colon = text.find(": ");
        const std::size_t of = text.find(" of ");
        if (colon == std::string::npos || of == std::string::npos)
            continue;
        const double count = std::stod(text.substr(colon + 2));
        const double bytes = std::stod(text.substr(of + 4));
        const int rgb = std::stoi(svg.substr(at + fill.size(), 6), nullptr, 16);
        stretches.push_back(
            {count / bytes, 3 * 255 - ((rgb >> 16) & 255) - ((rgb >> 8) & 255) - (rgb & 255)});
    }
    ASSERT_EQ(stretches.size(), 5u);
    std::sort(stretches.begin(), stretches.end(),
              [](const TStretch& a, const TStretch& b) { return a.Share < b.Share; });
    // Never lighter for a larger share (close shares may round to one shade); a tenfold share
    // is darker.
    for (std::size_t i = 1; i < stretches.size(); ++i) {
        EXPECT_GE(stretches[i].Darkness, stretches[i - 1].Darkness)
            << "share " << stretches[i].Share << " against " << stretches[i - 1].Share;
        for (std::size_t j = 0; j < i; ++j)
            if (stretches[i].Share >= 10 * stretches[j].Share) {
                EXPECT_GT(stretches[i].Darkness, stretches[j].Darkness)
                    << "share " << stretches[i].Share << " against " << stretches[j].Share;
            }
    }
}

// Near the largest offset a 64-bit file can have, the axis is drawn with its ticks in order
// inside the range (the ticks' sum once passed what 64 bits hold and the picture never ended).
TEST(SvgMap, TheAxisNearTheLargestOffsetEnds)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    for (const TLayout layout : {TLayout::Hex, TLayout::Dec}) {
        for (const std::int64_t skip : {largest - 75807, largest - 1, std::int64_t{0}}) {
            TDiffMap map(2, skip, -1);
            map.SetSize(0, largest);
            map.SetSize(1, largest);
            map.Finish();
            const std::string svg = SvgMap(map, {"a", "b"}, layout);
            // The tick labels along the axis, left to right, as the offsets they name.
            std::vector<std::int64_t> ticks;
            const std::string mark = "font-size=\"12\">";
            for (std::size_t at = svg.find("<line x1="); at != std::string::npos;
                 at = svg.find("<line x1=", at + 1)) {
                const std::size_t text = svg.find("<text", at);
                const std::size_t label = svg.find(mark, text);
                if (text == std::string::npos || label == std::string::npos ||
                    svg.compare(text, 5, "<text") != 0 || svg.find("<line", at + 1) < text)
                    continue;
                const std::string digits = svg.substr(label + mark.size(), 20);
                ticks.push_back(static_cast<std::int64_t>(
                    std::stoull(digits, nullptr, layout == TLayout::Hex ? 16 : 10)));
            }
            ASSERT_GE(ticks.size(), 2u) << skip;
            EXPECT_EQ(ticks.front(), skip);
            EXPECT_EQ(ticks[1], largest);
            for (std::size_t i = 2; i < ticks.size(); ++i) {
                EXPECT_GT(ticks[i], skip) << skip;
                EXPECT_LT(ticks[i], largest) << skip;
                if (i > 2) {
                    EXPECT_GT(ticks[i], ticks[i - 1]) << skip;
                }
            }
        }
    }
}

} // namespace
