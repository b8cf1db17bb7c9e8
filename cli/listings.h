// SPDX-License-Identifier: MIT
#pragma once
// What quorvel-report lists as the run goes on: the report's rows or regions, the departures
// from the majority, or records for a program (JSON Lines, CSV). The console host hands every
// batch to one of these.

#include "consensus.h"
#include "host.h"
#include "majoritystream.h"
#include "records.h"
#include "reportstream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TListing {
public:
    virtual ~TListing() = default;
    // Takes the rows of one batch in offset order; false once no more are wanted.
    virtual bool Add(const TRowBatch& batch) = 0;
    // Rows, regions or runs taken so far.
    [[nodiscard]] virtual std::int64_t Count() const = 0;
    [[nodiscard]] virtual bool LimitReached() const = 0;
    // True when the listing itself ended the run (past its limit).
    [[nodiscard]] virtual bool StoppedTheRun() const = 0;
    [[nodiscard]] virtual bool Failed() const = 0;
    // The file a failure concerns and why.
    [[nodiscard]] virtual std::string ErrorFile() const = 0;
    [[nodiscard]] virtual std::string Error() const = 0;
    // What is counted: "difference", "region" or "run", and their plurals.
    [[nodiscard]] virtual const char* Unit(std::int64_t count) const = 0;
    // Ends the region or run under way once the run is over, so that the count is final.
    virtual void Finish() {}
    // The text listing, written once the run is over (the count comes first); false when the
    // sink or the spool failed.
    virtual bool WriteTo(const TCFiles& table, const TReportSink& sink,
                         const std::string& unfinished, const THeaderNotes& notes) = 0;
};

// The report's rows or regions in the hexadecimal or decimal layout.
[[nodiscard]] std::unique_ptr<TListing> MakeTextListing(const TStreamLayout& layout);
// The departures from the majority in the hexadecimal or decimal layout.
[[nodiscard]] std::unique_ptr<TListing> MakeMajorityListing(std::int32_t files,
                                                            const TStreamLayout& layout);

// Records for a program, written into a sink as they are found.
class TRecordListing : public TListing {
public:
    // limit: at most this many regions or runs (0: no limit); rows are limited by the run.
    TRecordListing(TFormat format, TListingKind kind, std::int32_t files, std::int64_t limit,
                   std::vector<std::string> names, std::vector<std::int64_t> starts,
                   const TCFiles& table, TReportSink sink);

    bool Add(const TRowBatch& batch) override;
    [[nodiscard]] std::int64_t Count() const override { return Written + (Open ? 1 : 0); }
    [[nodiscard]] bool LimitReached() const override
    {
        return PastLimit || (Limit > 0 && Kind != TListingKind::Rows && Count() >= Limit);
    }
    [[nodiscard]] bool StoppedTheRun() const override { return PastLimit; }
    [[nodiscard]] bool Failed() const override { return Writer.Failed(); }
    [[nodiscard]] std::string ErrorFile() const override { return {}; }
    [[nodiscard]] std::string Error() const override { return {}; }
    [[nodiscard]] const char* Unit(std::int64_t count) const override;
    bool WriteTo(const TCFiles&, const TReportSink&, const std::string&,
                 const THeaderNotes&) override
    {
        return true;
    }

    void Finish() override;
    // The last record; false when the sink failed.
    bool End(const char* how, int status);

private:
    void Start();
    bool Take(const TDepartureRun& run);

    const TListingKind Kind;
    const std::int64_t Limit;
    const std::vector<std::string> Names;
    const std::vector<std::int64_t> Starts;
    const TCFiles& Table;
    TRecordWriter Writer;
    TDepartures Tracker;
    std::int64_t Written = 0;
    bool Open = false;
    std::uint64_t First = 0;
    std::uint64_t Last = 0;
    bool PastLimit = false;
};

// A host that writes the majority's image from every row the run finds, and passes everything
// on to the host behind it.
class TConsensusHost : public TForwardingHost {
public:
    // starts: where each file is compared from, in its own offsets.
    TConsensusHost(THost& inner, TConsensusImage& image, const TCFiles& table,
                   std::vector<std::int64_t> starts, std::int64_t length)
        : TForwardingHost(inner), Image(image), Table(table), Starts(std::move(starts)),
          Length(length)
    {
    }

    void AppendRows(TRowBatch batch) override;

    // Sets the image's range from the sizes in the captions, once.
    void TakeSizes();
    // False once the image could not be written.
    [[nodiscard]] bool Broken() const { return ImageFailed; }

private:
    TConsensusImage& Image;
    const TCFiles& Table;
    const std::vector<std::int64_t> Starts;
    const std::int64_t Length;
    bool ImageFailed = false;
};

// The sizes in the captions of a table's file columns (-1 where a caption has none).
[[nodiscard]] std::vector<std::int64_t> SizesInCaptions(const TCFiles& table);
