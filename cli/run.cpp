// SPDX-License-Identifier: MIT
// quorvel-report's run: the command line read, the files compared, the listing, the map and the
// majority's image written, and the outcome that the exit status is made of.

#include "comparefiles.h"
#include "consolehost.h"
#include "diffmap.h"
#include "entry.h"
#include "exitstatus.h"
#include "inputfile.h"
#include "listings.h"
#include "maphost.h"
#include "options.h"
#include "process.h"
#include "report.h"
#include "rowtexts.h"
#include "samefile.h"
#include "standardoutput.h"
#include "svgmap.h"
#include "tell.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Tells what went wrong with file; the outcome of trouble.
TOutcome Trouble(const std::string& file, const std::string& reason)
{
    Tell(file, reason);
    return TOutcome::Trouble;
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

// Never a report over one of its own inputs: refused before anything is compared. Returns
// nothing when no output of the command is one of its files.
std::optional<TOutcome> RefuseComparedFiles(const TCommand& command)
{
    if (command.ToFile) {
        const TReportResult refused = RefuseComparedFile(command.Output, command.Names);
        if (!refused.Ok)
            return Trouble(refused.File, refused.Reason);
    } else if (!command.Quiet) {
        // Standard output opened onto a compared file (`1<>file`) is refused the same way.
        const TReportResult refused =
            RefuseComparedFile(StandardOutput, "standard output", command.Names);
        if (!refused.Ok)
            return Trouble(refused.File, refused.Reason);
    }
    if (command.ToMap) {
        const TReportResult refused = RefuseComparedFile(command.Map, command.Names);
        if (!refused.Ok)
            return Trouble(refused.File, refused.Reason);
    }
    const TListingChoice& choice = command.Listing;
    if (choice.ToConsensus) {
        const TReportResult refused = RefuseComparedFile(choice.Consensus, command.Names);
        if (!refused.Ok)
            return Trouble(refused.File, refused.Reason);
    }
    return std::nullopt;
}

// What the run compares, and where it stops, for the command; majority when the departures
// from the majority are listed.
TCompareOptions CompareOptionsOf(const TCommand& command, bool majority)
{
    TCompareOptions options;
    options.RangeStart = command.Skip;
    options.RangeLength = command.Bytes;
    options.Starts = EveryStart(command);
    options.Masks = MergeMasks(command.Masks);
    // -s shows no caption: a pseudo-file is read only as far as the range needs.
    options.FindPseudoSizes = !command.Quiet;
    options.Workers = command.Workers;
    if (command.Quiet)
        options.Limit = 1;
    else if (command.Layout.Regions || majority)
        options.Limit = 0; // the listing counts regions or runs
    else if (command.MaxDifferences >= 0)
        options.Limit = command.MaxDifferences;
    // The departures are worked out by the workers that find the rows.
    if (majority)
        options.PrepareRows = &TDepartures::MarkRows;
    return options;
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

// Writes the majority's image of a run that compared the whole range and whose image host kept
// up; otherwise the image is given up, since one of part of the files would read as the whole.
// False, told unless quiet, when no image was written; told too, where some offset had no
// majority, how many.
bool SaveImage(const std::string& path, TConsensusImage& image, TConsensusHost& host, TRunEnd end,
               bool quiet)
{
    if (end != TRunEnd::Completed || host.Broken()) {
        image.Cancel();
        if (!quiet && host.Broken())
            Tell(image.ErrorFile(), image.Error());
        else if (!quiet)
            Tell(path, "Not written, the comparison did not complete");
        return false;
    }
    host.TakeSizes();
    if (!image.Commit()) {
        if (!quiet)
            Tell(image.ErrorFile(), image.Error());
        return false;
    }
    const std::int64_t undecided = image.NoMajority();
    if (undecided > 0 && !quiet)
        Tell(path, DecimalForm(undecided) + (undecided == 1 ? " offset" : " offsets") +
                       " without a majority: the first file's byte was written there");
    return true;
}

// The program, to the outcome that makes its exit status; argv holds the arguments as bytes
// (UTF-8 on Windows).
TOutcome ReportMain(int argc, char** argv)
{
    TCommand command;
    if (const std::optional<TOutcome> parsed = ParseCommandLine(argc, argv, command))
        return *parsed;
    if (const std::optional<TOutcome> refused = RefuseComparedFiles(command))
        return *refused;
    const TListingChoice& choice = command.Listing;
    // The map and the majority's image need the whole range, whatever the report lists.
    const bool whole = command.ToMap || choice.ToConsensus;
    // Starts and masks can make files of different sizes compare equal.
    const bool ranged =
        command.Skip > 0 || command.Bytes >= 0 || !command.Starts.empty() || command.Masked;
    if (command.Quiet && !ranged && !whole && SizesDiffer(command.Names))
        return TOutcome::Differences;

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

    // -s lists nothing, whatever the listing asked for: the first difference answers.
    const bool majority = choice.Majority && !command.Quiet;
    const bool records = choice.Format != TFormat::Text && !command.Quiet;
    const TCompareOptions options = CompareOptionsOf(command, majority);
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
            return Trouble(image->ErrorFile(), image->Error());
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
        imageFailed = image && !SaveImage(choice.Consensus, *image, *imageHost, end, command.Quiet);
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
    // The outcome of a run whose report got where it was going.
    const auto outcome = [&] {
        TRunFacts facts;
        facts.Interrupted = interrupted;
        facts.Trouble = trouble;
        facts.MapFailed = mapFailed;
        facts.ImageFailed = imageFailed;
        facts.Consensus = image.has_value();
        facts.NoMajority = image ? image->NoMajority() : 0;
        facts.Listed = listing->Count();
        facts.Limit = limit;
        return OutcomeOf(facts);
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
            return !recordListing->Failed() && recordListing->End(how, ExitStatus(outcome()));
        };
        TReportResult written;
        if (command.ToFile) {
            written = SaveReport(command.Output, produce);
        } else if (WriteStandardOutput(produce, written) == TOutputEnd::ReaderGone) {
            return TOutcome::ReaderGone;
        }
        if (!AllOpened(end))
            return TOutcome::Trouble;
        if (trouble && command.ToFile)
            return Trouble(command.Output, "Not written, the comparison did not complete");
        if (!written.Ok)
            return Trouble(written.File, written.Reason);
        return outcome();
    }

    run();
    if (!AllOpened(end))
        return TOutcome::Trouble;
    if (command.Quiet)
        return outcome();
    // A run that ended in trouble leaves a report file as it was: nothing that reads as a
    // complete result. Standard output gets what was found, as cmp prints it.
    if (trouble && command.ToFile)
        return Trouble(command.Output, "Not written, the comparison did not complete");

    // A spool that failed during the run leaves no report to write: the target stays as it was.
    if (listing->Failed())
        return Trouble(listing->ErrorFile(), listing->Error());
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
        // The reader has all it wanted: the program ends quietly, as a closed pipe ends it.
        return TOutcome::ReaderGone;
    }
    if (listing->Failed())
        return Trouble(listing->ErrorFile(), listing->Error());
    if (!written.Ok)
        return Trouble(written.File, written.Reason);
    return outcome();
}

} // namespace

int ReportMainTellingNoMemory(int argc, char** argv)
{
    try {
        return ExitStatus(ReportMain(argc, argv));
    } catch (const std::bad_alloc&) {
        TellNoMemory();
        return ExitStatus(TOutcome::Trouble);
    }
}
