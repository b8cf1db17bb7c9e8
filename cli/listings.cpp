// SPDX-License-Identifier: MIT
#include "listings.h"

#include "diffmap.h"

#include <utility>

namespace {

// A listing written through one of the report's streams: all but its unit is the stream's.
template <class TStream>
class TStreamListing : public TListing {
public:
    bool Add(const TRowBatch& batch) override { return Stream.Add(batch); }
    [[nodiscard]] std::int64_t Count() const override { return Stream.Count(); }
    [[nodiscard]] bool LimitReached() const override { return Stream.LimitReached(); }
    [[nodiscard]] bool StoppedTheRun() const override { return Stream.StoppedTheRun(); }
    [[nodiscard]] bool Failed() const override { return Stream.Failed(); }
    [[nodiscard]] std::string ErrorFile() const override { return Stream.Spool().ErrorFile(); }
    [[nodiscard]] std::string Error() const override { return Stream.Spool().Error(); }
    bool WriteTo(const TCFiles& table, const TReportSink& sink, const std::string& unfinished,
                 const THeaderNotes& notes) override
    {
        return Stream.WriteTo(table, sink, unfinished, notes);
    }

protected:
    // Protected, as only a derived class supplies Unit; the arguments go on to the stream's
    // constructor unchanged.
    template <class... TArgs>
    explicit TStreamListing(TArgs&&... args) : Stream(std::forward<TArgs>(args)...)
    {
    }

    TStream Stream;
};

class TTextListing : public TStreamListing<TReportStream> {
public:
    explicit TTextListing(const TStreamLayout& layout)
        : TStreamListing(layout), Regions(layout.Regions)
    {
    }

    [[nodiscard]] const char* Unit(std::int64_t count) const override
    {
        // Only a count of exactly one takes the singular; zero reads "0 differences".
        if (count == 1)
            return Regions ? "region" : "difference";
        return Regions ? "regions" : "differences";
    }

private:
    const bool Regions;
};

class TMajorityListing : public TStreamListing<TMajorityStream> {
public:
    TMajorityListing(std::int32_t files, const TStreamLayout& layout)
        : TStreamListing(files, layout.Layout, layout.RegionLimit, layout.Header)
    {
    }

    [[nodiscard]] const char* Unit(std::int64_t count) const override
    {
        return count == 1 ? "run" : "runs";
    }
    // The base's Finish does nothing, so without this the stream would never be told that the run
    // is over.
    void Finish() override { Stream.Finish(); }
};

} // namespace

std::unique_ptr<TListing> MakeTextListing(const TStreamLayout& layout)
{
    return std::make_unique<TTextListing>(layout);
}

std::unique_ptr<TListing> MakeMajorityListing(std::int32_t files, const TStreamLayout& layout)
{
    return std::make_unique<TMajorityListing>(files, layout);
}

std::vector<std::int64_t> SizesInCaptions(const TCFiles& table)
{
    std::vector<std::int64_t> sizes;
    // File columns count from 1 and the vector from 0: sizes[0] belongs to column 1.
    for (std::int32_t c = 1; c <= table.Count(); ++c)
        sizes.push_back(SizeInCaption(table.Caption(c)));
    return sizes;
}

TRecordListing::TRecordListing(TFormat format, TListingKind kind, std::int32_t files,
                               std::int64_t limit, std::vector<std::string> names,
                               std::vector<std::int64_t> starts, const TCFiles& table,
                               TReportSink sink)
    : Kind(kind), Limit(limit), Names(std::move(names)), Starts(std::move(starts)), Table(table),
      Writer(format, kind, std::move(sink)), Tracker(files)
{
}

const char* TRecordListing::Unit(std::int64_t count) const
{
    // Indexed by the kind's numeric value, so the order here must match TListingKind's.
    static const char* const Units[3][2] = {
        {"difference", "differences"}, {"region", "regions"}, {"run", "runs"}};
    return Units[static_cast<int>(Kind)][count == 1 ? 0 : 1];
}

void TRecordListing::Start()
{
    // The sizes are those the run measured at its start, which the captions carry by now.
    if (!Writer.Begun())
        Writer.Begin(Names, SizesInCaptions(Table), Starts);
}

bool TRecordListing::Take(const TDepartureRun& run)
{
    // The limit counts as passed only when a further run turns up: with Limit 2 the third sets
    // PastLimit and is not written, while exactly two leave it false.
    if (Limit > 0 && Written >= Limit) {
        PastLimit = true;
        return false;
    }
    Writer.Run(run);
    ++Written;
    return true;
}

bool TRecordListing::Add(const TRowBatch& batch)
{
    if (PastLimit || Writer.Failed())
        return false;
    Start();
    switch (Kind) {
    case TListingKind::Rows:
        for (std::size_t r = 0; r < batch.Rows(); ++r)
            Writer.Row(batch, r);
        Written += static_cast<std::int64_t>(batch.Rows());
        break;
    case TListingKind::Regions:
        // Joins neighbouring offsets: 5, 6, 7, 9 write region 5 to 7 when 9 arrives, and 9 opens
        // the next. The open region outlives the call, so one that spans two batches stays whole.
        for (const std::uint64_t offset : batch.Offsets) {
            if (Open && offset == Last + 1) {
                Last = offset;
                continue;
            }
            if (Open) {
                Writer.Region(First, Last);
                ++Written;
                Open = false;
            }
            // Checked after the open region has been written and counted. With Limit 1 the 9 above
            // is dropped and nothing is left open for Finish to write.
            if (Limit > 0 && Written >= Limit) {
                PastLimit = true;
                break;
            }
            Open = true;
            First = Last = offset;
        }
        break;
    case TListingKind::Majority:
        Tracker.Add(batch, [this](const TDepartureRun& run) { return Take(run); });
        break;
    }
    // Flush comes first in the test, so that records taken before the limit was passed are flushed
    // too.
    return Writer.Flush() && !PastLimit;
}

// Has to come before End, which neither begins the writer nor writes a region still open.
void TRecordListing::Finish()
{
    Start();
    if (Kind == TListingKind::Regions && Open) {
        Writer.Region(First, Last);
        // Count() included the open region already, so moving it into Written leaves the total
        // unchanged.
        ++Written;
        Open = false;
    }
    if (Kind == TListingKind::Majority && !PastLimit)
        Tracker.Finish([this](const TDepartureRun& run) { return Take(run); });
}

bool TRecordListing::End(const char* how, int status)
{
    TRecordEnd end;
    end.Count = Count();
    end.How = how;
    end.Status = status;
    if (Kind == TListingKind::Majority) {
        // Borrowed from Tracker rather than copied; the other kinds leave both fields at their
        // defaults.
        end.Departing = &Tracker.DepartingBytes();
        end.NoMajority = Tracker.NoMajorityBytes();
    }
    return Writer.End(end);
}

void TConsensusHost::TakeSizes()
{
    if (Image.HasRange())
        return;
    // Each file's end in the first file's offsets, which the image is written in.
    std::vector<std::int64_t> ends = SizesInCaptions(Table);
    // Moves each end by the distance between the two starts: with starts 100 and 40, an end of 900
    // in the second file becomes 960 in the first file's offsets. The first file's own end stays
    // as it is.
    for (std::size_t k = 0; k < ends.size() && k < Starts.size(); ++k)
        ends[k] -= Starts[k] - Starts[0];
    Image.SetRange(ends, Starts.empty() ? 0 : Starts[0], Length);
}

void TConsensusHost::AppendRows(TRowBatch batch)
{
    // The image needs its range before it takes the first rows, and by now the captions carry the
    // sizes.
    TakeSizes();
    // After one failure the image gets no more rows, but the host behind still receives every
    // batch. The batch is moved only once the image has read it.
    if (!ImageFailed && !Image.Add(batch))
        ImageFailed = true;
    Inner.AppendRows(std::move(batch));
}
