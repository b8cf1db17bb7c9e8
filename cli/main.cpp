// SPDX-License-Identifier: MIT
// quorvel-report: compares files byte by byte and writes the difference report, for scripts.
// Exit status as cmp: 0 no difference, 1 differences, 2 trouble; 130 after Ctrl+C.

#include "comparefiles.h"
#include "diffmap.h"
#include "inputfile.h"
#include "listingoptions.h"
#include "listings.h"
#include "maphost.h"
#include "offsetoptions.h"
#include "process.h"
#include "report.h"
#include "reportstream.h"
#include "samefile.h"
#include "svgmap.h"
#include "rowtexts.h"
#include "sizes.h"
#include "console.h"
#include "entry.h"
#include "standardoutput.h"
#include "tablehost.h"

#include <getopt.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// The descriptor of standard output, the same on every system.
constexpr int StandardOutput = 1;

constexpr const char* Program = "quorvel-report";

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

// Tells one line on standard error, "quorvel-report: FILE: reason" (or "quorvel-report: text"
// when no file is concerned); returns the exit status of trouble.
int Tell(const std::string& file, const std::string& reason = {})
{
    std::string line = std::string(Program) + ": " + file;
    if (!reason.empty())
        line += ": " + reason;
    WriteError(line + "\n");
    return 2;
}

// Memory that ran out, in the command line's words wherever it ran out; it needs no memory.
int TellNoMemory()
{
    std::fprintf(stderr, "%s: Not enough memory\n", Program);
    return 2;
}

// A bad command line: told on one line, with the way to the help.
int UsageError(const std::string& what, const std::string& reason = {})
{
    const std::string hint = std::string(" (try '") + Program + " --help')";
    return reason.empty() ? Tell(what + hint) : Tell(what, reason + hint);
}

// What went wrong with the long option written ("--name" or "--name=value"), since getopt_long
// says only that something did.
std::string LongOptionProblem(const std::string& written, const option* options)
{
    const std::string name = written.substr(2, written.find('=') - 2);
    int matches = 0;
    for (const option* o = options; o->name != nullptr; ++o) {
        if (name == o->name)
            return written.find('=') != std::string::npos ? "option takes no argument"
                                                          : "invalid option";
        if (std::string(o->name).compare(0, name.size(), name) == 0)
            ++matches;
    }
    if (matches > 1)
        return "ambiguous option";
    return matches == 1 ? "option takes no argument" : "unrecognized option";
}

// Takes the captions into the table and the rows into the report stream, on this thread, and
// tells the user on standard error.
class TConsoleHost : public TTableHost {
public:
    TConsoleHost(TCFiles& files, TListing& stream, std::atomic<bool>& stop,
                 std::atomic<bool>& enough, bool quiet)
        : TTableHost(files), Stream(stream), Stop(stop), Enough(enough), Quiet(quiet),
          ShowProgress(!quiet && Line.Usable())
    {
    }

    void AppendRows(TRowBatch batch) override
    {
        // Past the region limit, or with a broken spool, the run has nothing more to do. At
        // the limit it ends as at the rows' one, so that pseudo-files' captions are found.
        if (!Stream.Add(batch))
            (Stream.StoppedTheRun() ? Enough : Stop).store(true);
    }

    void SetProgressMax(std::int64_t max) override { ProgressMax = max; }

    void SetProgressPosition(std::int64_t position) override
    {
        if (!ShowProgress)
            return;
        const auto now = std::chrono::steady_clock::now();
        // Only a run that lasts over a second gets a progress line, redrawn ten times a second.
        if (now - Started < std::chrono::seconds(1) ||
            now - LastDrawn < std::chrono::milliseconds(100))
            return;
        LastDrawn = now;
        // A pseudo-file read to its end can run past the sizes measured at the start.
        const int percent =
            ProgressMax > 0
                ? static_cast<int>(std::min<std::int64_t>(100, position * 100 / ProgressMax))
                : 0;
        char text[128];
        std::snprintf(text, sizeof text, "%s: %3d%%, %lld %s", Program, percent,
                      static_cast<long long>(Stream.Count()), Unit(Stream.Count()));
        // A line wider than the console would wrap, and the next one be drawn below it.
        std::string line = text;
        const int columns = StatusColumns();
        if (columns > 0 && line.size() > static_cast<std::size_t>(columns))
            line.resize(static_cast<std::size_t>(columns));
        WriteError("\r" + line);
        Drawn = true;
    }

    void ShowMessage(const TMessage& message) override
    {
        // The limit is told once the run is over, in the command line's own words.
        if (Quiet || message.Icon == TIcon::Warning)
            return;
        ClearProgress();
        if (!message.File.empty())
            Tell(message.File, message.Reason);
        else if (message.Text == NoMemoryText)
            TellNoMemory();
        else
            Tell(message.Text, message.Reason);
    }

    void Finish() override { ClearProgress(); }

    // What the run counts, for count of them.
    [[nodiscard]] const char* Unit(std::int64_t count) const { return Stream.Unit(count); }

private:
    void ClearProgress()
    {
        if (Drawn)
            Line.Clear();
        Drawn = false;
    }

    TListing& Stream;
    std::atomic<bool>& Stop;
    std::atomic<bool>& Enough;
    const bool Quiet;
    TStatusLine Line;
    const bool ShowProgress;
    const std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point LastDrawn{};
    std::int64_t ProgressMax = 0;
    bool Drawn = false;
};

// What the command line asks for.
struct TCommand {
    TStreamLayout Layout;
    std::string Output;
    bool ToFile = false;
    bool Quiet = false;
    std::int64_t Skip = 0;
    // A start for each file (-i SKIP1:SKIP2...), and -i's text for a message about them.
    std::vector<std::int64_t> Starts;
    std::string StartsText;
    // The masks of --ignore and --ignore-from, as given; Masked when either was.
    std::vector<TMask> Masks;
    bool Masked = false;
    std::int64_t Bytes = -1;
    std::int64_t MaxDifferences = -1; // -1: not given
    std::int32_t Workers = 0;         // 0: as many as help
    std::string Map;                  // the picture's file, when asked for
    bool ToMap = false;
    TListingChoice Listing;
    std::vector<std::string> Names;
};

// Writes text to stdout and checks that it got there, as --help and --version must.
int PrintAndExit(const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        const std::string reason = std::strerror(errno);
        Tell("standard output", reason);
        return 2;
    }
    return 0;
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

// Takes -i: one start for every file (Skip), or one for each file (Starts). Returns -1 to go
// on, or the exit status to end with.
int TakeStarts(const char* text, TCommand& command)
{
    std::vector<std::int64_t> starts;
    if (!ParseStarts(text, starts))
        return UsageError(text, "invalid number of bytes");
    command.StartsText = text;
    command.Skip = starts[0];
    // One start is the same for every file, as -i has always been.
    if (starts.size() == 1)
        starts.clear();
    command.Starts = starts;
    return -1;
}

// Takes --ignore (fromFile false) or --ignore-from; returns -1 to go on, or the exit status.
int TakeMasks(const char* text, bool fromFile, TCommand& command)
{
    command.Masked = true;
    if (fromFile) {
        TMaskFileProblem problem;
        if (!ReadMaskFile(text, command.Masks, problem))
            return Tell(problem.Where, problem.Reason);
        return -1;
    }
    std::string bad;
    if (!ParseMaskList(text, command.Masks, bad))
        return UsageError("--ignore=" + std::string(text),
                          std::string(MaskExpected) + ": '" + ShownName(bad) + "'");
    return -1;
}

// A start for every file: those -i gave, and for the files past them the last one given.
std::vector<std::int64_t> EveryStart(const TCommand& command)
{
    std::vector<std::int64_t> starts = command.Starts;
    if (!starts.empty())
        starts.resize(command.Names.size(), starts.back());
    return starts;
}

// Reads a number of workers: plain digits, at least 1. The run takes no more than it can use,
// so a large number is the same as the largest.
bool ParseWorkers(const char* text, std::int32_t& workers)
{
    std::int64_t number = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        number = std::min<std::int64_t>(number * 10 + (*p - '0'), INT32_MAX);
    }
    if (*text == '\0' || number < 1)
        return false;
    workers = static_cast<std::int32_t>(number);
    return true;
}

// Parses argv into command; returns -1 to go on, or the exit status to end with.
int ParseCommandLine(int argc, char** argv, TCommand& command)
{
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
        std::int64_t* size = nullptr;
        const char* sizeProblem = "invalid number of bytes";
        switch (c) {
        case OptHex:
            command.Layout.Layout = TLayout::Hex;
            break;
        case OptDec:
            command.Layout.Layout = TLayout::Dec;
            break;
        case 'o':
            command.Output = optarg;
            command.ToFile = true;
            break;
        case 's':
            command.Quiet = true;
            break;
        case 'i':
            if (const int status = TakeStarts(optarg, command); status >= 0)
                return status;
            break;
        case OptIgnore:
        case OptIgnoreFrom:
            if (const int status = TakeMasks(optarg, c == OptIgnoreFrom, command); status >= 0)
                return status;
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
            return PrintAndExit(Usage);
        case 'V':
            return PrintAndExit(VersionText());
        case ':':
            // mingw-w64's getopt_long (BSD's) answers ':' for "--dec=1" too; an argument that
            // was given is never a missing one.
            if (written.rfind("--", 0) == 0 && written.find('=') != std::string::npos)
                return UsageError(written.substr(0, written.find('=')),
                                  LongOptionProblem(written, Options));
            return UsageError(written.rfind("--", 0) == 0
                                  ? written.substr(0, written.find('='))
                                  : std::string("-") + static_cast<char>(optopt),
                              "option requires an argument");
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
    for (int i = optind; i < argc; ++i)
        command.Names.emplace_back(argv[i]);
    if (command.Names.size() < 2)
        return UsageError(command.Names.empty() ? "no files to compare"
                                                : command.Names[0] + ": a second file is needed");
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
    if (!CheckListingChoice(command.Listing, command.Layout.Regions, command.Layout.Header,
                            command.Names.size(), what, problem))
        return UsageError(what, problem);
    // Nor does the majority's image share a file with the report or the map.
    const TListingChoice& listing = command.Listing;
    if (listing.ToConsensus &&
        ((command.ToFile && IsSameTarget(listing.Consensus, command.Output)) ||
         (command.ToMap && IsSameTarget(listing.Consensus, command.Map)) ||
         (toStandardOutput && IsWrittenThrough(StandardOutput, listing.Consensus))))
        return UsageError(listing.Consensus, "the image and the report or map cannot be one file");
    return -1;
}

// Answers -s at once when the files are regular files of different sizes: then they differ
// whatever they hold. Pseudo-files are left to the run, since what they claim says nothing of
// what they hold (/proc claims 0 bytes, /sys a page), and so are empty files.
bool SizesDiffer(const std::vector<std::string>& names)
{
    std::int64_t first = -1;
    bool differ = false;
    for (const std::string& name : names) {
        TInputFile file;
        if (!file.Open(name) || !IsRegularFile(file) || file.IsPseudoFile())
            return false;
        const std::int64_t size = FileSizeOf(file);
        if (size <= 0)
            return false;
        differ = differ || (first >= 0 && size != first);
        first = size;
    }
    return differ;
}

// Saves the picture of a run that compared the whole range as a report is saved; a run cut
// short leaves the target as it was. False, told unless quiet, when no picture was saved.
bool SaveMap(const std::string& path, TDiffMap& map, const std::vector<std::string>& names,
             TLayout layout, TRunEnd end, bool quiet)
{
    if (end != TRunEnd::Completed) {
        if (!quiet)
            Tell(path, "Not written, the comparison did not complete");
        return false;
    }
    map.Finish();
    const TReportResult saved = SaveReport(
        path, [&](const TReportSink& sink) { return WriteSvgMap(map, names, layout, sink); });
    if (!saved.Ok && !quiet)
        Tell(saved.File, saved.Reason);
    return saved.Ok;
}

} // namespace

// The program; argv holds the arguments as bytes (UTF-8 on Windows).
int ReportMain(int argc, char** argv)
{
    TCommand command;
    const int parsed = ParseCommandLine(argc, argv, command);
    if (parsed >= 0)
        return parsed;
    // Never a report over one of its own inputs: refused before anything is compared.
    if (command.ToFile) {
        const TReportResult refused = RefuseComparedFile(command.Output, command.Names);
        if (!refused.Ok)
            return Tell(refused.File, refused.Reason);
    } else if (!command.Quiet) {
        // Standard output opened onto a compared file (`1<>file`) is refused the same way.
        const TReportResult refused =
            RefuseComparedFile(StandardOutput, "standard output", command.Names);
        if (!refused.Ok)
            return Tell(refused.File, refused.Reason);
    }
    if (command.ToMap) {
        const TReportResult refused = RefuseComparedFile(command.Map, command.Names);
        if (!refused.Ok)
            return Tell(refused.File, refused.Reason);
    }
    const TListingChoice& choice = command.Listing;
    if (choice.ToConsensus) {
        const TReportResult refused = RefuseComparedFile(choice.Consensus, command.Names);
        if (!refused.Ok)
            return Tell(refused.File, refused.Reason);
    }
    // The map and the majority's image need the whole range, whatever the report lists.
    const bool whole = command.ToMap || choice.ToConsensus;
    // Starts and masks can make files of different sizes compare equal.
    const bool ranged =
        command.Skip > 0 || command.Bytes >= 0 || !command.Starts.empty() || command.Masked;
    if (command.Quiet && !ranged && !whole && SizesDiffer(command.Names))
        return 1;

    RaiseOpenFileLimit();
    // Past `ulimit -f` a write fails and is told, instead of the signal ending us.
    IgnoreFileSizeSignal();
    // A save that SIGTERM or SIGHUP ends leaves no temporary file behind; Ctrl+C is caught below.
    CleanUpOnEndingSignals();
    const std::vector<std::string>& names = command.Names;
    TCFiles files(static_cast<std::int32_t>(names.size()));
    // Where each file is compared from, in its own offsets.
    const std::vector<std::int64_t> starts =
        command.Starts.empty() ? std::vector<std::int64_t>(names.size(), command.Skip)
                               : EveryStart(command);
    files.SetCaption(0, "OFFSET");
    for (std::size_t i = 0; i < names.size(); ++i)
        files.SetCaption(static_cast<std::int32_t>(i + 1), names[i]);

    TCompareOptions options;
    options.RangeStart = command.Skip;
    options.RangeLength = command.Bytes;
    options.Starts = EveryStart(command);
    options.Masks = MergeMasks(command.Masks);
    // -s shows no caption: a pseudo-file is read only as far as the range needs.
    options.FindPseudoSizes = !command.Quiet;
    options.Workers = command.Workers;
    // -s lists nothing, whatever the listing asked for: the first difference answers.
    const bool majority = choice.Majority && !command.Quiet;
    const bool records = choice.Format != TFormat::Text && !command.Quiet;
    if (command.Quiet)
        options.Limit = 1;
    else if (command.Layout.Regions || majority)
        options.Limit = 0; // the listing counts regions or runs
    else if (command.MaxDifferences >= 0)
        options.Limit = command.MaxDifferences;
    // The departures are worked out by the workers that find the rows.
    if (majority)
        options.PrepareRows = &TDepartures::MarkRows;
    if ((command.Layout.Regions || majority) && command.MaxDifferences > 0)
        command.Layout.RegionLimit = command.MaxDifferences;

    TRunState state;
    CatchCtrlC(state.StopRequested);

    // Records go out as they are found, into the sink of the output opened for them.
    const TReportSink* recordSink = nullptr;
    std::unique_ptr<TListing> listing;
    TRecordListing* recordListing = nullptr;
    if (records) {
        const TListingKind kind = majority                 ? TListingKind::Majority
                                  : command.Layout.Regions ? TListingKind::Regions
                                                           : TListingKind::Rows;
        auto made = std::make_unique<TRecordListing>(
            choice.Format, kind, static_cast<std::int32_t>(names.size()),
            command.Layout.RegionLimit, names, starts, files,
            [&recordSink](std::string_view data) { return (*recordSink)(data); });
        recordListing = made.get();
        listing = std::move(made);
    } else if (majority) {
        listing = MakeMajorityListing(static_cast<std::int32_t>(names.size()), command.Layout);
    } else {
        listing = MakeTextListing(command.Layout);
    }
    std::atomic<bool> reportDone{false};
    TConsoleHost host(files, *listing, whole ? reportDone : state.StopRequested,
                      whole ? reportDone : state.Enough, command.Quiet);
    std::optional<TDiffMap> map;
    std::optional<TMapHost> mapHost;
    TCompareOptions runOptions = options;
    if (command.ToMap)
        map.emplace(static_cast<std::int32_t>(names.size()), command.Skip, command.Bytes);
    if (map) {
        map->SetStarts(options.Starts);
        map->SetMasks(options.Masks);
    }
    if (whole) {
        mapHost.emplace(host, map ? &*map : nullptr, options.Limit, reportDone);
        runOptions.Limit = 0;
    }
    std::optional<TConsensusImage> image;
    std::optional<TConsensusHost> imageHost;
    if (choice.ToConsensus) {
        image.emplace(choice.Consensus, names[0]);
        if (!image->Open())
            return Tell(image->ErrorFile(), image->Error());
        imageHost.emplace(*mapHost, *image, files, starts, command.Bytes);
    }
    THost& top = imageHost ? static_cast<THost&>(*imageHost)
                 : mapHost ? static_cast<THost&>(*mapHost)
                           : static_cast<THost&>(host);

    // The run and all that follows from it, before the report is written.
    TRunEnd end = TRunEnd::Completed;
    bool limit = false;
    bool trouble = false;
    bool interrupted = false;
    bool mapFailed = false;
    bool imageFailed = false;
    const auto run = [&] {
        end = CompareFiles(files, state, top, runOptions);
        if (!AllOpened(end))
            return;
        listing->Finish();
        limit = end == TRunEnd::Limit || listing->LimitReached() ||
                (mapHost && mapHost->LimitReached());
        trouble = end == TRunEnd::ReadFailed || end == TRunEnd::OutOfMemory;
        // A stop asked for by the listing itself is not Ctrl+C.
        interrupted = end == TRunEnd::Stopped && !listing->StoppedTheRun() && !listing->Failed();
        mapFailed =
            map && !SaveMap(command.Map, *map, names, command.Layout.Layout, end, command.Quiet);
        if (image) {
            // An image of part of the files would read as the whole: none, unless complete.
            imageFailed = true;
            if (end != TRunEnd::Completed || imageHost->Broken()) {
                image->Cancel();
                if (!command.Quiet && imageHost->Broken())
                    Tell(image->ErrorFile(), image->Error());
                else if (!command.Quiet)
                    Tell(choice.Consensus, "Not written, the comparison did not complete");
            } else if (imageHost->TakeSizes(), !image->Commit()) {
                if (!command.Quiet)
                    Tell(image->ErrorFile(), image->Error());
            } else {
                imageFailed = false;
                const std::int64_t undecided = image->NoMajority();
                if (undecided > 0 && !command.Quiet)
                    Tell(choice.Consensus,
                         DecimalForm(undecided) + (undecided == 1 ? " offset" : " offsets") +
                             " without a majority: the first file's byte was written there");
            }
        }
    };
    const auto tellLimit = [&] {
        if (!limit)
            return;
        const std::int64_t most =
            command.Layout.Regions || majority ? command.Layout.RegionLimit : options.Limit;
        Tell(command.ToFile ? command.Output : "standard output",
             "stopped at the limit of " + DecimalForm(most) + " " + host.Unit(most) +
                 " (--max-differences=0 for all)");
    };
    // The exit status of a run whose report got where it was going. With the majority's image
    // it tells whether every offset had a majority.
    const auto status = [&] {
        if (interrupted)
            return 130;
        if (trouble || mapFailed || imageFailed)
            return 2;
        if (image)
            return image->NoMajority() > 0 ? 1 : 0;
        return listing->Count() == 0 && !limit ? 0 : 1;
    };

    if (records) {
        const TReportProducer produce = [&](const TReportSink& sink) {
            recordSink = &sink;
            run();
            // A run that opened nothing writes nothing; one that failed leaves a file as it was.
            if (!AllOpened(end) || (trouble && command.ToFile))
                return false;
            tellLimit();
            const char* how = trouble       ? "failed"
                              : interrupted ? "stopped"
                              : limit       ? "limit"
                                            : "finished";
            return !recordListing->Failed() && recordListing->End(how, status());
        };
        TReportResult written;
        if (command.ToFile) {
            written = SaveReport(command.Output, produce);
        } else if (WriteStandardOutput(produce, written) == TOutputEnd::ReaderGone) {
            return 141;
        }
        if (!AllOpened(end))
            return 2;
        if (trouble && command.ToFile)
            return Tell(command.Output, "Not written, the comparison did not complete");
        if (!written.Ok)
            return Tell(written.File, written.Reason);
        return status();
    }

    run();
    if (!AllOpened(end))
        return 2;
    if (command.Quiet)
        return status();
    // A run that ended in trouble leaves a report file as it was: nothing that reads as a
    // complete result. Standard output gets what was found, as cmp prints it.
    if (trouble && command.ToFile)
        return Tell(command.Output, "Not written, the comparison did not complete");

    // A spool that failed during the run leaves no report to write: the target stays as it was.
    if (listing->Failed())
        return Tell(listing->ErrorFile(), listing->Error());
    tellLimit();
    // A report of a run that did not finish says so where a finished one gives its count.
    const std::string unfinished = trouble ? FailedRunText : interrupted ? "stopped by Ctrl+C" : "";
    THeaderNotes notes;
    notes.Starts = options.Starts;
    notes.Masked = command.Masked;
    notes.MaskedBytes = state.MaskedBytes.load();
    const TReportProducer produce = [&](const TReportSink& sink) {
        return listing->WriteTo(files, sink, unfinished, notes);
    };
    TReportResult written;
    if (command.ToFile) {
        written = SaveReport(command.Output, produce);
    } else if (WriteStandardOutput(produce, written) == TOutputEnd::ReaderGone) {
        // The reader has all it wanted: as a closed pipe ends a program on Linux, quietly, with
        // the status a shell shows for SIGPIPE.
        return 141;
    }
    if (listing->Failed())
        return Tell(listing->ErrorFile(), listing->Error());
    if (!written.Ok)
        return Tell(written.File, written.Reason);
    return status();
}

// Memory that runs out anywhere outside the run (which tells it itself) still ends in words,
// not in an abort.
int ReportMainTold(int argc, char** argv)
{
    try {
        return ReportMain(argc, argv);
    } catch (const std::bad_alloc&) {
        return TellNoMemory();
    }
}
