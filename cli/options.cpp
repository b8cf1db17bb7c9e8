// SPDX-License-Identifier: MIT
#include "options.h"

#include "listingoptions.h"
#include "offsetoptions.h"
#include "report.h"
#include "rowtexts.h"
#include "samefile.h"
#include "sizes.h"
#include "tell.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Reads the arguments in two stages. The getopt_long loop first stores each option in the
// TCommand, and what concerns one option alone is refused there. Once the file names are known,
// ParseCommandLine checks what depends on several options together: the number of starts, the
// listing choice, and whether two outputs would land in one file. An empty optional means the run
// may go on; an outcome ends the program, its message or text already handed on for writing.
// EveryStart is for use after a successful parse, since it relies on the checked number of starts.
const char* const Usage =
    "Usage: quorvel-report [OPTION]... FILE1 FILE2 [FILE]...\n"
    "Compare files byte by byte and write a report of every offset at which they differ.\n"
    "\n"
    "      --hex                 hexadecimal report layout (the default)\n"
    "      --dec                 decimal report layout\n"
    "  -o, --output=FILE         write the report to FILE instead of standard output\n"
    "  -s, --quiet, --silent     write no report and no message; the exit status tells\n"
    "  -i, --ignore-initial=SKIP compare from offset SKIP of every file on\n"
    "  -i SKIP1:SKIP2[:SKIP3]... compare each file from its own offset, in file order\n"
    "  -n, --bytes=LIMIT         compare at most LIMIT bytes (from SKIP, or from each start)\n"
    "      --ignore=START:LENGTH[,START:LENGTH]...\n"
    "                            leave the LENGTH bytes from offset START uncompared\n"
    "      --ignore-from=FILE    leave the ranges in FILE uncompared, one START:LENGTH a line\n"
    "      --max-differences=N   stop after N differences (default 32735; 0: no limit)\n"
    "      --regions             list the regions of consecutive differing offsets\n"
    "                            (FIRST, LAST, BYTES) instead of every byte\n"
    "      --majority            for 3 or more files: the runs of offsets over which the\n"
    "                            same files depart from the majority, and each file's count\n"
    "      --consensus=FILE      for 3 or more files: also write the majority's bytes to FILE\n"
    "      --format=FORMAT       text (the default), jsonl (JSON Lines) or csv: the rows,\n"
    "                            regions or runs as records for programs\n"
    "      --no-header           leave out the count, file list and column header\n"
    "      --workers=N           read with at most N threads (default: as many as help,\n"
    "                            up to one per usable core)\n"
    "      --map=FILE.svg        also draw where the files differ over the whole range,\n"
    "                            as an SVG picture (every difference, whatever the limit)\n"
    "  -h, --help                show this help and exit\n"
    "  -V, --version             show the version and exit\n"
    "\n"
    "SKIP, LIMIT, N, START and LENGTH may end in kB (1000), K or KiB (1024), MB, M or MiB,\n"
    "GB, G, and so on up to Y. Offsets in the report are the files' own, also with -i; with a\n"
    "start for each file they are the first file's, as are the offsets of masks. A FILE of -\n"
    "is the file named '-', not standard input: files are measured before they are compared.\n"
    "With --regions or --majority, --max-differences counts regions or runs and has no\n"
    "default limit. With --consensus the exit status is 1 where some offset had no majority.\n"
    "Ctrl+C stops the run after the block under way and writes the report of what was found;\n"
    "a second Ctrl+C ends at once.\n"
    "Exit status: 0 files identical, 1 differences found, 2 trouble, 130 stopped by Ctrl+C.\n";

// A bad command line: told on one line, with the way to the help.
TOutcome UsageError(const std::string& what, const std::string& reason = {})
{
    // The hint goes last in both forms, behind the reason when there is one. The result is the
    // same for every bad command line, so a caller can return this call directly.
    const std::string hint = std::string(" (try '") + Program + " --help')";
    if (reason.empty())
        Tell(what + hint);
    else
        Tell(what, reason + hint);
    return TOutcome::Trouble;
}

// What went wrong with the long option written ("--name" or "--name=value"), since getopt_long
// says only that something did.
std::string LongOptionProblem(const std::string& written, const option* options)
{
    // Written must begin with "--". For --dec=1 the '=' is at 5, so 3 characters from 2 on give
    // dec; without '=' the count is huge and substr stops at the end.
    const std::string name = written.substr(2, written.find('=') - 2);
    int matches = 0;
    for (const option* o = options; o->name != nullptr; ++o) {
        // An exact name settles it, even if longer names were counted before: --ignore is found
        // although ignore-initial stands earlier in the table and begins with it.
        if (name == o->name)
            return written.find('=') != std::string::npos ? "option takes no argument"
                                                          : "invalid option";
        // getopt_long accepts shortened names, so beginnings are counted as well. --ma fits
        // max-differences, map and majority and is ambiguous; --de=1 fits dec alone, so its
        // argument must be the trouble.
        if (std::string(o->name).compare(0, name.size(), name) == 0)
            ++matches;
    }
    if (matches > 1)
        return "ambiguous option";
    return matches == 1 ? "option takes no argument" : "unrecognized option";
}

// Writes text to stdout and checks that it got there, as --help and --version must.
TOutcome PrintAndExit(const std::string& text)
{
    // fputs may only fill the buffer, so a full disk or a closed descriptor can first show at the
    // flush. The reason is taken from errno before Tell, whose own calls could change it.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        const std::string reason = std::strerror(errno);
        Tell("standard output", reason);
        return TOutcome::Trouble;
    }
    return TOutcome::Answered;
}

std::string VersionText()
{
    return std::string(Program) + " (Quorvel) " + QUORVEL_VERSION +
           "\n"
           "Copyright (c) 2026 The Quorvel developers\n"
           "License: MIT <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The values start above those of a char, so an option with only a long name can't be mistaken for
// a short option's letter in the switch.
enum : int {
    OptHex = 256,
    OptDec,
    OptMaxDifferences,
    OptRegions,
    OptNoHeader,
    OptMap,
    OptWorkers,
    OptIgnore,
    OptIgnoreFrom
};

// Takes -i: one start for every file (Skip), or one for each file (Starts). Returns nothing to
// go on, or the outcome to end with.
std::optional<TOutcome> TakeStarts(const char* text, TCommand& command)
{
    std::vector<std::int64_t> starts;
    if (!ParseStarts(text, starts))
        return UsageError(text, "invalid number of bytes");
    command.StartsText = text;
    // ParseStarts succeeds only with at least one start, so the first exists. Skip is set in both
    // forms: -i 10 gives Skip 10 and no Starts, -i 10:20 gives Skip 10 and Starts 10 and 20. A
    // later -i replaces all three fields.
    command.Skip = starts[0];
    // One start is the same for every file, as -i has always been.
    if (starts.size() == 1)
        starts.clear();
    command.Starts = starts;
    return std::nullopt;
}

// Takes --ignore (fromFile false) or --ignore-from; returns nothing to go on, or the outcome.
std::optional<TOutcome> TakeMasks(const char* text, bool fromFile, TCommand& command)
{
    // Set even if the file turns out to hold no range, so Masked can be true while Masks is empty.
    // Masks of repeated options add up.
    command.Masked = true;
    if (fromFile) {
        TMaskFileProblem problem;
        if (!ReadMaskFile(text, command.Masks, problem)) {
            // Trouble with the file's contents is told without the hint to --help, which is kept
            // for the command line itself.
            Tell(problem.Where, problem.Reason);
            return TOutcome::Trouble;
        }
        return std::nullopt;
    }
    std::string bad;
    if (!ParseMaskList(text, command.Masks, bad))
        return UsageError("--ignore=" + std::string(text),
                          std::string(MaskExpected) + ": '" + ShownName(bad) + "'");
    return std::nullopt;
}

// Reads a number of workers: plain digits, at least 1. The run takes no more than it can use,
// so a large number is the same as the largest.
bool ParseWorkers(const char* text, std::int32_t& workers)
{
    std::int64_t number = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // Capping at every digit keeps the product within 64 bits however many digits follow:
        // 99999999999 ends as 2147483647, and digits after the cap change nothing. The result also
        // fits the 32 bits of workers.
        number = std::min<std::int64_t>(number * 10 + (*p - '0'), INT32_MAX);
    }
    // Empty text passes the loop without a digit and is refused here, as are 0 and 000.
    if (*text == '\0' || number < 1)
        return false;
    workers = static_cast<std::int32_t>(number);
    return true;
}

} // namespace

std::vector<std::int64_t> EveryStart(const TCommand& command)
{
    std::vector<std::int64_t> starts = command.Starts;
    // No starts stays an empty list, which leaves Skip to hold for every file. Starts 10 and 20
    // with four files become 10, 20, 20, 20. ParseCommandLine has refused more starts than files,
    // so resize never drops one.
    if (!starts.empty())
        starts.resize(command.Names.size(), starts.back());
    return starts;
}

std::optional<TOutcome> ParseCommandLine(int argc, char** argv, TCommand& command)
{
    // The row of zeros at the end is what stops getopt_long, and LongOptionProblem's loop too.
    // Long names that share a letter with a short option return that letter and so reach the same
    // case.
    static const option Options[] = {
        {"hex", no_argument, nullptr, OptHex},
        {"dec", no_argument, nullptr, OptDec},
        {"output", required_argument, nullptr, 'o'},
        {"quiet", no_argument, nullptr, 's'},
        {"silent", no_argument, nullptr, 's'},
        {"ignore-initial", required_argument, nullptr, 'i'},
        {"bytes", required_argument, nullptr, 'n'},
        {"max-differences", required_argument, nullptr, OptMaxDifferences},
        {"regions", no_argument, nullptr, OptRegions},
        {"no-header", no_argument, nullptr, OptNoHeader},
        {"map", required_argument, nullptr, OptMap},
        {"workers", required_argument, nullptr, OptWorkers},
        {"ignore", required_argument, nullptr, OptIgnore},
        {"ignore-from", required_argument, nullptr, OptIgnoreFrom},
        {"majority", no_argument, nullptr, OptMajority},
        {"consensus", required_argument, nullptr, OptConsensus},
        {"format", required_argument, nullptr, OptFormat},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // Our own messages, one line each, instead of getopt's.
    opterr = 0;
    // ':' first: a missing argument is told apart from an unknown option.
    for (;;) {
        const int c = getopt_long(argc, argv, ":o:si:n:hV", Options, nullptr);
        if (c == -1)
            break;
        // After a failed option getopt_long has moved it before the operands, just behind optind.
        const std::string written = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        // Options that take a size only point this at their field; the shared ParseSize after the
        // switch fills it. It stays null for the others, which skip that step.
        std::int64_t* size = nullptr;
        const char* sizeProblem = "invalid number of bytes";
        switch (c) {
        case OptHex:
            // Both layouts write one field, so the last of --hex and --dec counts.
            command.Layout.Layout = TLayout::Hex;
            break;
        case OptDec:
            command.Layout.Layout = TLayout::Dec;
            break;
        case 'o':
            command.Output = optarg;
            // Kept apart from the name, so that an empty name that was given can be told from no
            // -o at all.
            command.ToFile = true;
            break;
        case 's':
            command.Quiet = true;
            break;
        case 'i':
            if (const std::optional<TOutcome> end = TakeStarts(optarg, command))
                return end;
            break;
        case OptIgnore:
        case OptIgnoreFrom:
            if (const std::optional<TOutcome> end = TakeMasks(optarg, c == OptIgnoreFrom, command))
                return end;
            break;
        case 'n':
            size = &command.Bytes;
            break;
        case OptMaxDifferences:
            size = &command.MaxDifferences;
            sizeProblem = "invalid number of differences";
            break;
        case OptRegions:
            command.Layout.Regions = true;
            break;
        case OptNoHeader:
            command.Layout.Header = false;
            break;
        case OptMap:
            command.Map = optarg;
            command.ToMap = true;
            break;
        case OptWorkers:
            if (!ParseWorkers(optarg, command.Workers))
                return UsageError(optarg, "invalid number of workers");
            break;
        case 'h':
            // Ends the parsing here: later options are not looked at and no files are needed, but
            // an earlier bad option has already been told.
            return PrintAndExit(Usage);
        case 'V':
            return PrintAndExit(VersionText());
        case ':':
            // mingw-w64's getopt_long (BSD's) answers ':' for "--dec=1" too; an argument that
            // was given is never a missing one.
            if (written.rfind("--", 0) == 0 && written.find('=') != std::string::npos)
                return UsageError(written.substr(0, written.find('=')),
                                  LongOptionProblem(written, Options));
            // A short option is named from optopt, not from the word, which may hold several
            // letters, as in -so.
            return UsageError(written.rfind("--", 0) == 0
                                  ? written.substr(0, written.find('='))
                                  : std::string("-") + static_cast<char>(optopt),
                              "option requires an argument");
        // The listing options arrive here as well as getopt_long's '?', so TakeListingOption is
        // asked first. True with an empty problem means the option was taken, and the break leaves
        // the switch; false means the option is unknown or badly written.
        default: {
            std::string what;
            std::string problem;
            if (TakeListingOption(c, optarg, command.Listing, what, problem)) {
                if (!problem.empty())
                    return UsageError(what, problem);
                break;
            }
            if (written.rfind("--", 0) == 0)
                return UsageError(written.substr(0, written.find('=')),
                                  LongOptionProblem(written, Options));
            return UsageError(std::string("-") + static_cast<char>(optopt), "invalid option");
        }
        }
        if (size != nullptr && !ParseSize(optarg, *size))
            return UsageError(optarg, sizeProblem);
    }
    // getopt_long has left optind at the first operand, so a name behind "--" counts as a file
    // even if it begins with a dash.
    for (int i = optind; i < argc; ++i)
        command.Names.emplace_back(argv[i]);
    if (command.Names.size() < 2)
        return UsageError(command.Names.empty() ? "no files to compare"
                                                : command.Names[0] + ": a second file is needed");
    // Fewer starts than files are allowed, since EveryStart repeats the last. -i 1:2:3 with two
    // files is refused, as the third start would belong to no file.
    if (command.Starts.size() > command.Names.size())
        return UsageError(
            "-i " + command.StartsText,
            DecimalForm(static_cast<std::int64_t>(command.Starts.size())) + " starts for " +
                DecimalForm(static_cast<std::int64_t>(command.Names.size())) + " files");
    if (command.ToFile && command.Output.empty())
        return UsageError("the output file name is empty");
    if (command.ToMap && command.Map.empty())
        return UsageError("the map file name is empty");
    // The map and the report never go to one file, however it is named: one would be lost, or
    // the two mixed (a map through /dev/stdout while the report goes there too).
    const bool toStandardOutput = !command.ToFile && !command.Quiet;
    if (command.ToMap && ((command.ToFile && IsSameTarget(command.Map, command.Output)) ||
                          (toStandardOutput && IsWrittenThrough(StandardOutput, command.Map))))
        return UsageError(command.Map, "the map and the report cannot be the same file");
    std::string what;
    std::string problem;
    // Checked only now, because it weighs the listing against --regions, --no-header and the
    // number of files, which may come in any order on the command line.
    if (!CheckListingChoice(command.Listing, command.Layout.Regions, command.Layout.Header,
                            command.Names.size(), what, problem))
        return UsageError(what, problem);
    // Nor does the majority's image share a file with the report or the map.
    const TListingChoice& listing = command.Listing;
    // With the check of map against report above, this covers each pair of outputs. Whether an
    // output is one of the compared files is left to RefuseComparedFiles, which ReportMain calls
    // next.
    if (listing.ToConsensus &&
        ((command.ToFile && IsSameTarget(listing.Consensus, command.Output)) ||
         (command.ToMap && IsSameTarget(listing.Consensus, command.Map)) ||
         (toStandardOutput && IsWrittenThrough(StandardOutput, listing.Consensus))))
        return UsageError(listing.Consensus, "the image and the report or map cannot be one file");
    return std::nullopt;
}
