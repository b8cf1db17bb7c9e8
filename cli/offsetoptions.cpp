// SPDX-License-Identifier: MIT
#include "offsetoptions.h"

#include "inputfile.h"
#include "report.h"
#include "sizes.h"

#include <string_view>

namespace {

// Turns the text of -i, --ignore and --ignore-from into sizes and masks. Lists are cut at ':' or
// ',' and a mask file at its line ends; each range then goes through ParseMask, which cuts it at
// its first colon and has ParseSize read both halves. Results gather in a local vector and reach
// the caller's only when everything has been read, so a failure leaves that one as it was.
std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    // For two blanks, 12 and a tab, first is 2 and last is 3, so two characters remain.
    return text.substr(first, last - first + 1);
}

bool ParseSizeText(std::string_view text, std::int64_t& value)
{
    // ParseSize takes a C string and a view need not end in a NUL, so the trimmed part is copied.
    const std::string size(Trimmed(text));
    return !size.empty() && ParseSize(size.c_str(), value);
}

} // namespace

bool ParseStarts(const char* text, std::vector<std::int64_t>& starts)
{
    std::vector<std::int64_t> read;
    const std::string_view all(text);
    for (std::size_t at = 0;;) {
        const std::size_t colon = all.find(':', at);
        // 10:20 gives the parts 10 and 20; 10: gives an empty second part, which is refused.
        const std::string part(
            all.substr(at, colon == std::string_view::npos ? colon : colon - at));
        std::int64_t value = 0;
        if (part.empty() || !ParseSize(part.c_str(), value))
            return false;
        read.push_back(value);
        if (colon == std::string_view::npos)
            break;
        at = colon + 1;
    }
    starts = read;
    return true;
}

bool ParseMask(const std::string& text, TMask& mask)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    std::int64_t start = 0;
    std::int64_t length = 0;
    const std::string_view all(text);
    if (!ParseSizeText(all.substr(0, colon), start) ||
        !ParseSizeText(all.substr(colon + 1), length))
        return false;
    mask = MaskOf(start, length);
    return true;
}

bool ParseMaskList(const std::string& text, std::vector<TMask>& masks, std::string& bad)
{
    std::vector<TMask> read;
    for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? comma : comma - at);
        TMask mask;
        if (!ParseMask(part, mask)) {
            // The part as written, which is empty after a doubled or trailing comma.
            bad = part;
            return false;
        }
        read.push_back(mask);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    masks.insert(masks.end(), read.begin(), read.end());
    return true;
}

bool ReadMaskFile(const std::string& name, std::vector<TMask>& masks, TMaskFileProblem& problem)
{
    TInputFile file;
    if (!file.Open(name)) {
        problem = {name, file.Error()};
        return false;
    }
    std::string text;
    std::string piece(64 * 1024, '\0');
    for (;;) {
        // Each read starts where the text so far ends, so a short read loses nothing; only a read
        // of 0 bytes ends the loop.
        const std::int64_t got =
            file.ReadAt(static_cast<std::int64_t>(text.size()),
                        reinterpret_cast<unsigned char*>(piece.data()), piece.size());
        if (got < 0) {
            problem = {name, file.Error()};
            return false;
        }
        text.append(piece, 0, static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    std::vector<TMask> read;
    std::size_t line = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Counted before blank and comment lines are skipped, so the number told is the file's
        // own.
        ++line;
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string_view content(text.data() + at, end - at);
        at = end + 1;
        // Cutting at the '#' before trimming also drops the blanks ahead of it; trimming takes the
        // '\r' of a CRLF line too.
        content = Trimmed(content.substr(0, content.find('#')));
        if (content.empty())
            continue;
        TMask mask;
        if (!ParseMask(std::string(content), mask)) {
            // A line of a file that is no list of masks could be long and hold anything.
            constexpr std::size_t Shown = 60;
            const std::string quoted =
                ShownName(content.substr(0, Shown)) + (content.size() > Shown ? "..." : "");
            problem = {name + ":" + std::to_string(line),
                       std::string(MaskExpected) + ": '" + quoted + "'"};
            return false;
        }
        read.push_back(mask);
    }
    masks.insert(masks.end(), read.begin(), read.end());
    return true;
}
