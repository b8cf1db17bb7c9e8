// SPDX-License-Identifier: MIT
#include "svgmap.h"

#include "rowtexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Where things stand, in pixels: the plot is a thousand wide, so a stretch is about one.
constexpr double Left = 56;
constexpr double PlotWidth = 1000;
// The margin right of the plot has to hold the "(eof)" label that DrawStrip sets beside a strip
// when the hatched stretch is too narrow for it.
constexpr double Right = 72;
constexpr double StripTop = 66;
constexpr double StripHeight = 28;
// Each strip is placed StripHeight + StripGap, or 38 pixels, below the one before. Draw uses the
// same sum to find the axis, so the two must change together.
constexpr double StripGap = 10;

// A sequential blue, light to dark, that stays in order in greyscale and for colour-blind
// readers; the ended stretches are hatched in orange, which differs from it in both.
constexpr int Light[3] = {0x42, 0x92, 0xC6};
constexpr int Dark[3] = {0x08, 0x30, 0x6B};
constexpr const char* Blank = "#F2F2F2";
constexpr const char* Hatch = "#E69F00";
// Offsets left out of the comparison: a neutral grey between the blank strip and the lightest
// blue, apart from both in colour and in greyscale.
constexpr const char* MaskedFill = "#BDBDBD";

// The pieces below are written straight into the picture: a map of many files has thousands
// of stretches, and the picture should cost little beside the comparison.

void AppendInteger(std::string& out, std::int64_t value, int base = 10)
{
    // A 64-bit value takes at most 20 characters in decimal, sign included, and fewer in
    // hexadecimal, so for these two bases the conversion cannot run out of room and its error code
    // is not looked at.
    char text[24];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, base);
    // to_chars writes hexadecimal digits in lower case; offsets are shown in upper case. Decimal
    // digits and a minus sign pass unchanged.
    for (char* p = text; p != end.ptr; ++p)
        out.push_back(*p >= 'a' && *p <= 'f' ? static_cast<char>(*p - 'a' + 'A') : *p);
}

// A coordinate with at most two decimals, and none where they would be zeros.
void AppendNumber(std::string& out, double value)
{
    // Rounding once to whole hundredths leaves only integer work: 12.5 becomes 1250 and is written
    // "12.5", 12.05 becomes 1205 and is written "12.05". The sign is written first, since -0.5 has
    // a whole part of 0 that could not carry it.
    std::int64_t hundredths = std::llround(value * 100);
    if (hundredths < 0) {
        out.push_back('-');
        hundredths = -hundredths;
    }
    AppendInteger(out, hundredths / 100);
    const int fraction = static_cast<int>(hundredths % 100);
    if (fraction != 0) {
        out.push_back('.');
        out.push_back(static_cast<char>('0' + fraction / 10));
        // The tenths digit is written even when it is 0, as in "12.05", but a zero in the
        // hundredths place is dropped.
        if (fraction % 10 != 0)
            out.push_back(static_cast<char>('0' + fraction % 10));
    }
}

std::string Number(double value)
{
    std::string text;
    AppendNumber(text, value);
    return text;
}

void AppendOffset(std::string& out, std::int64_t offset, TLayout layout)
{
    if (layout == TLayout::Hex)
        out += "0x";
    AppendInteger(out, offset, layout == TLayout::Hex ? 16 : 10);
}

std::string OffsetForm(std::int64_t offset, TLayout layout)
{
    std::string text;
    AppendOffset(text, offset, layout);
    return text;
}

// How finely the shades tell shares apart: one differing byte in this many is the lightest
// shade, and every byte differing the darkest.
constexpr double ShareScale = 1e6;
const double LogShareScale = std::log1p(ShareScale);

// The shade of a stretch of offsets where count of them, out of bytes, differ: their share alone
// on a logarithmic scale (so that stretches of any width with the same share look the same), whose
// lightest step is already well apart from a blank strip, so one byte shows.
void AppendShade(std::string& out, std::int64_t count, std::int64_t bytes)
{
    const double share = bytes <= 0 ? 1.0 : static_cast<double>(count) / static_cast<double>(bytes);
    const double t = std::clamp(std::log1p(share * ShareScale) / LogShareScale, 0.0, 1.0);
    static const char Digits[] = "0123456789ABCDEF";
    out.push_back('#');
    for (int i = 0; i < 3; ++i) {
        const int value = static_cast<int>(std::lround(Light[i] + (Dark[i] - Light[i]) * t));
        out.push_back(Digits[value / 16]);
        out.push_back(Digits[value % 16]);
    }
}

std::string Shade(std::int64_t count, std::int64_t bytes)
{
    std::string text;
    AppendShade(text, count, bytes);
    return text;
}

std::string Plural(std::int64_t count, const char* one, const char* many)
{
    return DecimalForm(count) + " " + (count == 1 ? one : many);
}

// One axis label every step offsets: a power of two in hexadecimal, 1, 2 or 5 times a power of
// ten in decimal, at most eight of them over the range.
std::int64_t TickStep(std::int64_t extent, TLayout layout)
{
    // The division below drops the remainder, so a range of up to 8 offsets keeps a step of 1.
    std::int64_t step = 1;
    if (layout == TLayout::Hex) {
        // For 1000 offsets the step doubles up to 64, where 1000 / 64 is still 15, and stops at
        // 128, where it is 7.
        while (extent / step > 8)
            step *= 2;
        return step;
    }
    for (;;) {
        // Candidates are tried in rising order, so the first that fits is the smallest. For 1000
        // offsets, 50 gives 20 and 100 gives 10, both too many; 200 gives 5 and is taken.
        for (const std::int64_t m : {1, 2, 5})
            if (extent / (step * m) <= 8)
                return step * m;
        step *= 10;
    }
}

class TPicture {
public:
    TPicture(const TDiffMap& map, const std::vector<std::string>& names, TLayout layout,
             const TReportSink& sink)
        : Map(map), Names(names), Layout(layout), Extent(map.RangeEnd() - map.RangeStart()),
          Sink(sink)
    {
    }

    // False as soon as the sink fails.
    bool Draw()
    {
        // The first file has no strip of its own, being what the others are compared with. The
        // lower bound of 0 covers a map without files.
        const std::int32_t strips = std::max<std::int32_t>(Map.FileCount() - 1, 0);
        // The parts are stacked downwards, each placed from the one above. With three files there
        // are two strips, the axis lies at 66 + 2 * 38 = 142, the legend at 190, the first file
        // line at 224, and the picture is 281 high.
        const double axis = StripTop + strips * (StripHeight + StripGap);
        const double legend = axis + 48;
        const double fileLines = legend + 34;
        const double height = fileLines + 17 * Map.FileCount() + 6;
        const double width = Left + PlotWidth + Right;

        Out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        Out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
               Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " +
               Number(width) + " " + Number(height) +
               "\" role=\"img\" aria-labelledby=\"map-title map-desc\" "
               "font-family=\"sans-serif\" font-size=\"13\">\n";
        Out += "<title id=\"map-title\">" + XmlText(Title()) + "</title>\n";
        Out += "<desc id=\"map-desc\">" + XmlText(Description()) + "</desc>\n";
        // Strips and legend refer to this pattern as url(#eof), so the id must match theirs. Only
        // 3 of the 8 units of a tile are painted; what lies beneath shows between the bars.
        Out += "<defs><pattern id=\"eof\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\""
               " patternTransform=\"rotate(45)\"><rect width=\"3\" height=\"8\" fill=\"";
        Out += Hatch;
        Out += "\"/></pattern></defs>\n";
        // SVG paints in document order, so the white ground has to come before everything else.
        Out += "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
        Out += "<text x=\"" + Number(Left) + "\" y=\"26\" font-size=\"17\" font-weight=\"bold\">" +
               XmlText(Title()) + "</text>\n";
        Out += "<text x=\"" + Number(Left) + "\" y=\"48\">" + XmlText(Summary()) + "</text>\n";
        for (std::int32_t k = 1; k <= strips; ++k) {
            DrawStrip(k, StripTop + (k - 1) * (StripHeight + StripGap));
            // Many files make a large picture: it goes out strip by strip.
            if (Out.size() >= 64 * 1024 && !Flush())
                return false;
        }
        DrawAxis(axis);
        DrawLegend(legend);
        for (std::int32_t k = 0; k < Map.FileCount(); ++k)
            Out += "<text x=\"" + Number(Left) + "\" y=\"" + Number(fileLines + 17 * k) +
                   "\" font-size=\"12\">" + XmlText(FileLine(k)) + "</text>\n";
        Out += "</svg>\n";
        // Sends what is left since the last flush; for a small picture this is the only call to
        // the sink.
        return Flush();
    }

private:
    bool Flush()
    {
        // The buffer is emptied even when the sink fails. That text is not sent again, because
        // Draw stops at the first failure.
        const bool ok = Sink(Out);
        Out.clear();
        return ok;
    }

    [[nodiscard]] double X(std::int64_t offset) const
    {
        // An empty range would divide by zero below; everything then falls on the left edge.
        if (Extent <= 0)
            return Left;
        // The distance is turned into a double before it is multiplied, so large offsets cannot
        // overflow. In a range from 0 to 4000, offset 1000 lands at 56 + 250 = 306.
        return Left + static_cast<double>(offset - Map.RangeStart()) * PlotWidth /
                          static_cast<double>(Extent);
    }

    [[nodiscard]] std::string Name(std::int32_t k) const
    {
        // A list of names shorter than the map's file count yields an empty name instead of a read
        // past its end.
        return k < static_cast<std::int32_t>(Names.size()) ? Names[static_cast<std::size_t>(k)]
                                                           : std::string();
    }

    [[nodiscard]] std::string Title() const
    {
        return "Where " + DecimalForm(Map.FileCount()) + " files differ";
    }

    [[nodiscard]] std::string Range() const
    {
        if (Extent <= 0)
            return "no offsets in the range";
        // RangeEnd is exclusive, so the last offset told is one less.
        return "offsets " + OffsetForm(Map.RangeStart(), Layout) + " to " +
               OffsetForm(Map.RangeEnd() - 1, Layout) + " (" + Plural(Extent, "byte", "bytes") +
               ")";
    }

    [[nodiscard]] std::string Summary() const
    {
        std::string text = Plural(Map.Differences(), "differing offset", "differing offsets") +
                           " in " + Plural(Map.Regions(), "region", "regions") + ", " + Range();
        if (!Map.Masks().empty())
            text += ", " + Plural(Map.MaskedBytes(), "byte", "bytes") + " masked";
        return text;
    }

    [[nodiscard]] std::int64_t StripCount(std::int32_t k) const
    {
        // Goes through all the stretches of the strip once more, apart from the drawing, because
        // the description is written before any strip.
        std::int64_t total = 0;
        for (std::int64_t b = 0; b < Map.BucketCount(); ++b)
            total += Map.Count(k, b);
        return total;
    }

    [[nodiscard]] std::string Description() const
    {
        std::string text = Summary() + ". Each strip compares one file with F1 (" + Name(0) +
                           "), offsets from left to right, darker where more bytes differ.";
        for (std::int32_t k = 1; k < Map.FileCount(); ++k) {
            text += " F" + DecimalForm(k + 1) + " (" + Name(k) + ") differs at " +
                    Plural(StripCount(k), "offset", "offsets");
            // The end is told as it is, even if it lies before the range starts; DrawStrip clamps
            // it for drawing.
            if (Map.EndOf(k) < Map.RangeEnd())
                text += "; it ends at " + OffsetForm(Map.EndOf(k), Layout) +
                        ", hatched and marked (eof) from there";
            text += ".";
        }
        return text;
    }

    [[nodiscard]] std::string FileLine(std::int32_t k) const
    {
        const std::string start =
            Map.StartOf(k) >= 0 ? ", compared from " + OffsetForm(Map.StartOf(k), Layout) : "";
        return "F" + DecimalForm(k + 1) + ": " + Name(k) + ", " +
               Plural(Map.Size(k), "byte", "bytes") + start +
               (k == 0 ? " (each strip compares another file with this one)" : "");
    }

    // Leaves the element open after the fill, so extra has to end it: either with "/>", or with
    // "><title>", after which the caller writes the text and both closing tags. Both fill and
    // extra go in unescaped.
    void Rect(double x, double y, double w, double h, const std::string& fill,
              const std::string& extra = {})
    {
        Out += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(w) +
               "\" height=\"" + Number(h) + "\" fill=\"" + fill + "\"" + extra;
    }

    // True when a mask is drawn somewhere under the width pixels from x.
    [[nodiscard]] bool MaskedUnder(double x, double width) const
    {
        if (Map.Masks().empty() || Extent <= 0)
            return false;
        const auto offset = [&](double at) {
            return Map.RangeStart() +
                   static_cast<std::int64_t>((at - Left) / PlotWidth * static_cast<double>(Extent));
        };
        return MaskedWithin(Map.Masks(), offset(x), offset(x + width) + 1) > 0;
    }

    // The masked stretches of the offsets lo up to hi, each at least a pixel wide so that a
    // short one shows: they are not compared, so nothing else is drawn on them.
    void DrawMasks(double y, std::int64_t lo, std::int64_t hi)
    {
        for (const TMask& mask : Map.Masks()) {
            const std::int64_t from = std::max(mask.Start, lo);
            const std::int64_t to = std::min(mask.End, hi);
            if (from >= to)
                continue;
            const double x0 = X(from);
            const double w = std::max(X(to) - x0, 1.0);
            Rect(std::min(x0, Left + PlotWidth - w), y, w, StripHeight, MaskedFill, "><title>");
            Out += OffsetForm(from, Layout) + " to " + OffsetForm(to - 1, Layout) +
                   ": masked, not compared</title></rect>\n";
        }
    }

    void DrawStrip(std::int32_t k, double y)
    {
        Out += "<g>\n<text x=\"" + Number(Left - 8) + "\" y=\"" + Number(y + StripHeight / 2 + 5) +
               "\" text-anchor=\"end\">F" + DecimalForm(k + 1) + "</text>\n";
        Rect(Left, y, PlotWidth, StripHeight, Blank, "/>\n");
        const std::int64_t start = Map.RangeStart();
        const std::int64_t end = Map.RangeEnd();
        // Masks first: a difference beside one keeps its ink.
        DrawMasks(y, start, end);
        const std::string between = "\" y=\"" + Number(y) + "\" width=\"";
        const std::string fill = "\" height=\"" + Number(StripHeight) + "\" fill=\"";
        for (std::int64_t b = 0; b < Map.BucketCount(); ++b) {
            const std::int64_t count = Map.Count(k, b);
            if (count == 0)
                continue;
            const std::int64_t lo = start + b * Map.Width();
            const std::int64_t hi = end - lo <= Map.Width() ? end : lo + Map.Width();
            // A stretch narrower than two pixels is drawn two wide, so one byte never vanishes.
            double x0 = X(lo);
            double x1 = X(hi);
            if (x1 - x0 < 2) {
                x1 = std::min(Left + PlotWidth, x0 + 2);
                x0 = x1 - 2;
            }
            Out += "<rect x=\"";
            AppendNumber(Out, x0);
            Out += between;
            AppendNumber(Out, x1 - x0);
            Out += fill;
            AppendShade(Out, count, hi - lo);
            Out += "\"><title>";
            AppendOffset(Out, lo, Layout);
            Out += " to ";
            AppendOffset(Out, hi - 1, Layout);
            Out += ": ";
            AppendInteger(Out, count);
            Out += count == 1 ? " offset differs of " : " offsets differ of ";
            AppendInteger(Out, hi - lo);
            Out += "</title></rect>\n";
        }
        const std::int64_t ended = std::clamp(Map.EndOf(k), start, end);
        if (ended < end) {
            const double x0 = X(ended);
            const double w = std::max(PlotWidth + Left - x0, 2.0);
            Rect(std::min(x0, Left + PlotWidth - 2), y, w, StripHeight, "url(#eof)", "><title>");
            Out += "F" + DecimalForm(k + 1) + " has ended: " + OffsetForm(ended, Layout) + " to " +
                   OffsetForm(end - 1, Layout) + " (eof)</title></rect>\n";
            // The label sits on a white patch inside the stretch, or beside the strip.
            const double labelWidth = 40;
            // A label on a mask would be covered by it: it then stands beside the strip.
            if (w >= labelWidth + 8 && !MaskedUnder(x0 + w / 2 - labelWidth / 2, labelWidth)) {
                const double lx = x0 + w / 2;
                Rect(lx - labelWidth / 2, y + StripHeight / 2 - 8, labelWidth, 16, "#FFFFFF",
                     " rx=\"3\"/>\n");
                Out += "<text x=\"" + Number(lx) + "\" y=\"" + Number(y + StripHeight / 2 + 4) +
                       "\" text-anchor=\"middle\" font-size=\"12\">(eof)</text>\n";
            } else {
                Out += "<text x=\"" + Number(Left + PlotWidth + 6) + "\" y=\"" +
                       Number(y + StripHeight / 2 + 4) + "\" font-size=\"12\">(eof)</text>\n";
            }
            // Where the file has ended inside a mask nothing was compared either: the mask
            // covers the hatching there.
            DrawMasks(y, ended, end);
        }
        Out += "</g>\n";
    }

    void Tick(std::int64_t offset, double y, const char* anchor)
    {
        const double x = X(offset);
        Out += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(y) + "\" x2=\"" + Number(x) +
               "\" y2=\"" + Number(y + 6) + "\" stroke=\"#404040\"/>\n";
        Out += "<text x=\"" + Number(x) + "\" y=\"" + Number(y + 20) + "\" text-anchor=\"" +
               anchor + "\" font-size=\"12\">" + OffsetForm(offset, Layout) + "</text>\n";
    }

    void DrawAxis(double y)
    {
        Out += "<line x1=\"" + Number(Left) + "\" y1=\"" + Number(y) + "\" x2=\"" +
               Number(Left + PlotWidth) + "\" y2=\"" + Number(y) + "\" stroke=\"#404040\"/>\n";
        const std::int64_t start = Map.RangeStart();
        const std::int64_t end = Map.RangeEnd();
        Tick(start, y, "start");
        if (Extent <= 0)
            return;
        Tick(end, y, "end");
        // Labels closer than this to the ends' labels are left out rather than overlap.
        constexpr double Room = 90;
        const std::int64_t step = TickStep(Extent, Layout);
        // Each tick is reached from the one before only while it stays below end, so that
        // near the largest offset no sum passes what 64 bits hold.
        for (std::int64_t t = start - start % step; t < end - step;) {
            t += step;
            if (X(t) - X(start) >= Room && X(end) - X(t) >= Room)
                Tick(t, y, "middle");
        }
    }

    void DrawLegend(double y)
    {
        struct TKey {
            std::string Fill;
            const char* Text;
        };
        std::vector<TKey> keys = {
            {Blank, "no difference"},
            {Shade(1, 1000000), "one byte in a million differs"},
            {Shade(1, 1), "every byte differs"},
            {"url(#eof)", "the file has ended (eof)"},
        };
        if (!Map.Masks().empty())
            keys.push_back({MaskedFill, "masked, not compared"});
        double x = Left;
        for (const TKey& key : keys) {
            Rect(x, y - 12, 16, 16, key.Fill, " stroke=\"#8C8C8C\"/>\n");
            Out += "<text x=\"" + Number(x + 22) + "\" y=\"" + Number(y) + "\" font-size=\"12\">" +
                   key.Text + "</text>\n";
            x += 210;
        }
    }

    const TDiffMap& Map;
    const std::vector<std::string>& Names;
    const TLayout Layout;
    const std::int64_t Extent;
    const TReportSink& Sink;
    // Text not yet handed to the sink; the drawing methods only append to it, and Flush empties
    // it.
    std::string Out;
};

// The length of the UTF-8 sequence that starts text[i], or 0 when none does.
std::size_t Utf8Length(const std::string& text, std::size_t i)
{
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the
    // comparisons below.
    const auto byte = [&](std::size_t j) { return static_cast<unsigned char>(text[j]); };
    const unsigned char c = byte(i);
    std::size_t length = 0;
    unsigned least = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 only codes past
    // 0x10FFFF, so none of them is accepted as a first byte. In each branch, least is the smallest
    // code that needs that many bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    // Keeps the payload bits of the first byte: five, four or three for lengths 2, 3 and 4. For E2
    // 82 AC that is 2, and the loop takes it to 0x82 and then 0x20AC.
    unsigned code = c & (0x3F >> (length - 1));
    for (std::size_t j = 1; j < length; ++j) {
        if ((byte(i + j) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + j) & 0x3F);
    }
    // Overlong forms, surrogates, and what lies past Unicode are not characters.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code == 0xFFFE ||
        code == 0xFFFF)
        return 0;
    return length;
}

} // namespace

// Apostrophes are left alone, so the result also suits an attribute in double quotes but not one
// in single quotes.
std::string XmlText(const std::string& name)
{
    static const char Replacement[] = "\xEF\xBF\xBD";
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Tabs and line breaks are replaced as well, which keeps a name on one line.
                if (c < 0x20 || c == 0x7F)
                    out += Replacement;
                else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8Length(name, i);
        if (length == 0) {
            // Only one byte is skipped, so reading picks up again at the next character: E2 82
            // followed by "A" gives two replacements and then the "A".
            out += Replacement;
            ++i;
        } else {
            out.append(name, i, length);
            i += length;
        }
    }
    return out;
}

bool WriteSvgMap(const TDiffMap& map, const std::vector<std::string>& names, TLayout layout,
                 const TReportSink& sink)
{
    return TPicture(map, names, layout, sink).Draw();
}

std::string SvgMap(const TDiffMap& map, const std::vector<std::string>& names, TLayout layout)
{
    std::string svg;
    // This sink cannot report failure, so the result of WriteSvgMap is not needed.
    WriteSvgMap(map, names, layout, [&](std::string_view piece) {
        svg.append(piece);
        return true;
    });
    return svg;
}
