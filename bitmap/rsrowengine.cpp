// The row-operation engine: bands, access of file rows, progress, stopping and failures.
#include "rsrowengine.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <thread>

#include "rsdibsection.h"
#include "rsutils_mem.h"
#include "rsutils_sys.h"
#include "rsworkers.h"
#include "rsxbitmaps.h"

namespace rs {

bool RowsMayBand(const TRSBaseBitmap* B) {
    if (!B)
        return true;
    if (const auto* b = dynamic_cast<const TRSBitmap*>(B))
        return b->Location() == TRSLocation::rsMemory && !b->IsVirtual();
    return dynamic_cast<const TRSDibbitmap*>(B) != nullptr;
}

// ---------------------------------------------------------------------------
// Access of file rows

namespace {

// Access matters only to the rows of file storage.
bool HasFileRows(TRSBaseBitmap& B) {
    const auto* b = dynamic_cast<const TRSBitmap*>(&B);
    return b && b->Location() == TRSLocation::rsFile && !b->IsVirtual();
}

TRSDataAccess AccessOf(bool Read, bool Write) {
    TRSDataAccess a;
    if (Read)
        a.Include(TRSDataAccessItem::rsdRead);
    if (Write)
        a.Include(TRSDataAccessItem::rsdWrite);
    return a;
}

} // namespace

TRSRowAccess::TRSRowAccess(TRSBaseBitmap& B, TRSDataAccess Access, bool Active) {
    if (!Active || !HasFileRows(B))
        return;
    fBitmap = &B;
    fSaved = B.Access();
    B.SetAccess(Access);
}

TRSRowAccess::TRSRowAccess(TRSBaseBitmap& B, bool Read, bool Write, bool Active)
    : TRSRowAccess(B, AccessOf(Read, Write), Active) {}

TRSRowAccess::~TRSRowAccess() {
    if (fBitmap)
        fBitmap->SetAccess(fSaved);
}

// ---------------------------------------------------------------------------
// Bands

bool TRSRowBand::Done() {
    if (!fJob)
        return true;
    if (fJob->fProgress) {
        const int32_t done = fJob->fUnitsDone.fetch_add(1, std::memory_order_relaxed) + 1;
        if (fCaller && !fJob->Report(done))
            return false;
    }
    return !fJob->Stopped();
}

bool TRSRowBand::Stopped() const {
    return fJob && fJob->Stopped();
}

TRSRowJob::TRSRowJob(int32_t First, int32_t Count, int32_t Width)
    : fFirst(First), fCount(std::max(Count, 0)), fWidth(std::max(Width, 0)) {}

TRSRowJob::~TRSRowJob() {
    // Scopes end in the reverse order of their start.
    while (!fScopes.empty())
        fScopes.pop_back();
}

void TRSRowJob::Declare(TRSBaseBitmap* B, const TRSDataAccess* Access) {
    if (!B)
        return;
    fSafe = fSafe && RowsMayBand(B);
    if (Access)
        fScopes.push_back(std::make_unique<TRSRowAccess>(*B, *Access));
}

TRSRowJob& TRSRowJob::Reads(TRSBaseBitmap* B) {
    Declare(B, &kRowsRead);
    return *this;
}
TRSRowJob& TRSRowJob::Writes(TRSBaseBitmap* B) {
    Declare(B, &kRowsWrite);
    // Only a job over every row commits: a job writing a few rows of a large bitmap would
    // walk the whole block for nothing.
    if (const auto* b = dynamic_cast<const TRSBitmap*>(B); b && b->Location() == TRSLocation::rsMemory &&
                                                           !b->IsVirtual() && b->Memory() && fFirst == 0 &&
                                                           fCount == b->Height())
        fCommit.push_back({b->Memory(), b->ImageSize()});
    return *this;
}

void TRSRowJob::CommitSlice(int32_t Band, int32_t Bands) const {
    for (const TCommit& c : fCommit) {
        const int64_t lo = c.Size * Band / Bands, hi = c.Size * (Band + 1) / Bands;
        CommitMemoryRange(c.Memory + lo, hi - lo);
    }
}
TRSRowJob& TRSRowJob::Updates(TRSBaseBitmap* B) {
    Declare(B, &kRowsReadWrite);
    return *this;
}
TRSRowJob& TRSRowJob::Uses(TRSBaseBitmap* B) {
    Declare(B, nullptr);
    return *this;
}
TRSRowJob& TRSRowJob::Serial(bool Value) {
    fSerial = Value;
    return *this;
}
TRSRowJob& TRSRowJob::Area(int64_t Pixels) {
    fArea = Pixels;
    return *this;
}
TRSRowJob& TRSRowJob::MinUnitsPerBand(int32_t Units) {
    fMinUnits = std::max(Units, 1);
    return *this;
}
TRSRowJob& TRSRowJob::Progress(TRSRowProgress Fn) {
    fProgress = std::move(Fn);
    return *this;
}

int32_t TRSRowJob::Threads() const {
    if (fSerial || !fSafe || fCount < 2)
        return 1;
    // The size decides as the processing-thread count sees it: a width and a height.
    const int64_t area = fArea >= 0 ? fArea : static_cast<int64_t>(fWidth) * fCount;
    const int32_t threads =
        GetProcessingThreadCount(static_cast<int32_t>(std::min<int64_t>(area, INT32_MAX)), 1);
    const int32_t byUnits = std::max(1, fCount / fMinUnits);
    return std::clamp(std::min(threads, byUnits), 1, fCount);
}

int32_t TRSRowJob::Bands() const {
    const int32_t threads = Threads();
    if (threads <= 1)
        return 1;
    const int32_t byUnits = std::max(1, fCount / fMinUnits);
    return std::clamp(std::min(threads * kBandsPerThread, byUnits), threads, fCount);
}

bool TRSRowJob::Report(int32_t UnitsDone) {
    // Bands finish out of order: the calling thread reports a count that never goes back.
    fReported = std::max(fReported, std::min(UnitsDone, fCount));
    bool go = true;
    try {
        go = fProgress(fReported);
    } catch (...) {
        go = true; // a raising progress handler never reaches the image work
    }
    if (!go)
        fStop.store(true, std::memory_order_relaxed);
    return go;
}

void TRSRowJob::Run(const std::function<void(TRSRowBand& Band)>& Kernel) {
    if (fCount <= 0 || !Kernel)
        return;
    fStop.store(false, std::memory_order_relaxed);
    fUnitsDone.store(0, std::memory_order_relaxed);
    fReported = 0;
    const int32_t threads = Threads();
    const int32_t bands = Bands();
    const int32_t base = fCount / bands, extra = fCount % bands;
    std::vector<TRSRowBand> band(static_cast<size_t>(bands));
    int32_t at = fFirst;
    for (int32_t b = 0; b < bands; ++b) {
        band[b].Index = b;
        band[b].First = at;
        band[b].Count = base + (b < extra ? 1 : 0);
        band[b].fJob = this;
        at += band[b].Count;
    }
    band[0].fCaller = true;
    if (bands == 1) {
        CommitSlice(0, 1);
        Kernel(band[0]);
        return;
    }
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::exception_ptr> failure(static_cast<size_t>(bands));
    const std::function<void(int32_t)> runBand = [&](int32_t b) {
        TRSRowBand& mine = band[static_cast<size_t>(b)];
        mine.fCaller = std::this_thread::get_id() == caller;
        try {
            CommitSlice(b, bands);
            Kernel(mine);
        } catch (...) {
            failure[static_cast<size_t>(b)] = std::current_exception();
        }
    };
    // Bands 1 .. n-1 go to the process's workers, at most threads - 1 of them at a time;
    // band 0 runs here, then this thread claims bands as the workers do (rsworkers.h).
    TRSWorkBatch batch(runBand, 1, bands, threads - 1);
    OfferWork(batch, threads - 1);
    runBand(0);
    FinishWork(batch);
    for (const std::exception_ptr& e : failure)
        if (e)
            std::rethrow_exception(e);
    // The units of bands that ended on other threads after the last report.
    if (fProgress && !Stopped() && fReported < fCount && fUnitsDone.load(std::memory_order_relaxed) >= fCount)
        Report(fCount);
}

// ---------------------------------------------------------------------------

const TRSFormatRule* FindFormatRule(std::span<const TRSFormatRule> Rules, TRSPixelFormat F) {
    for (const TRSFormatRule& r : Rules)
        if (r.From == F)
            return &r;
    return nullptr;
}

} // namespace rs
