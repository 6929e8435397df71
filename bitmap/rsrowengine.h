#pragma once
// The row-operation engine: what every whole-image operation needs around its row kernel.
//
//  - One rule for threads (RowsMayBand): rows may be worked on from several threads only
//    when their addresses stay valid while other rows are fetched, that is in memory
//    storage of a bitmap whose rows are not rendered on demand. A job touching any other
//    bitmap (file storage, class-library storage, virtual rows) runs in one band on the
//    calling thread.
//  - One band count: the foundation's processing-thread count for the job's size (the
//    settings' ImageProcMaxThreads and ImageProcThreadsMinSize, at most the cores), never
//    more bands than units, and one band when the job asks to stay serial.
//  - One access scope (TRSRowAccess): the access of file rows for the time of the job; the
//    previous access comes back on every path. Other storage is never touched, so read-only
//    work on memory bitmaps writes no shared state.
//  - Bands: units (rows, strips) First .. First + Count - 1 are shared out as evenly as
//    possible, earlier bands taking the remainder. With more than one thread the job is cut
//    into several bands per thread (kBandsPerThread, fewer when MinUnitsPerBand asks), and
//    the threads claim bands one at a time until none is left: a thread that starts late
//    or runs slowly (a shared core) takes fewer bands instead of holding the others up at
//    the end. Band 0 runs on the calling thread, which then claims bands like the
//    process's worker threads (rsworkers.h); the workers stay alive between jobs (so short
//    jobs pay no thread start-up) and at most Threads() - 1 of them work on a job at a
//    time. A waiting thread only waits for bands already running, so a band may itself run
//    a job. The workers end at process exit. Bands never share a unit, each band runs once,
//    and a kernel that keeps state (a window of source rows) builds it from the first unit
//    of its band, so the results do not depend on the number of bands.
//  - Progress only on the calling thread: after every unit of a band it runs, the units
//    the job has finished so far (with one band that is every unit of the job, in order);
//    once every band has ended, the last unit of the job when that was not reported yet.
//    The progress function returning false stops the job: the calling thread's band at
//    once, the others before their next unit.
//  - Failures: a band that raises ends; the other bands finish their units; the engine
//    then raises the exception of the lowest failed band. Units already done are kept.
//
// An operation supplies its row kernel, written once as a template over the sample type
// where it works on samples (WithSampleType, rspixelrows.h), and a table of the formats it
// takes or promotes (TRSFormatRule).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "rsdefs.h"

namespace rs {

class TRSBaseBitmap;

// True when the rows of B may be worked on from several threads at once (memory storage
// of a TRSBitmap that is not virtual, or a DIB section). nullptr counts as safe.
bool RowsMayBand(const TRSBaseBitmap* B);

// The access sets operations use.
inline const TRSDataAccess kRowsRead{TRSDataAccessItem::rsdRead};
inline const TRSDataAccess kRowsWrite{TRSDataAccessItem::rsdWrite};
inline const TRSDataAccess kRowsReadWrite{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite};

// Sets the access with which file rows of a bitmap are brought into memory and put back,
// for the life of the scope. Only a TRSBitmap in file storage (not virtual) is touched, and
// only when Active; its previous access comes back when the scope ends. Write-only access
// (rows not read from the file) is for work that writes every used byte of each row it
// fetches.
class TRSRowAccess {
  public:
    TRSRowAccess(TRSBaseBitmap& B, TRSDataAccess Access, bool Active = true);
    // The same with the access given as its two parts.
    TRSRowAccess(TRSBaseBitmap& B, bool Read, bool Write, bool Active = true);
    ~TRSRowAccess();
    TRSRowAccess(const TRSRowAccess&) = delete;
    TRSRowAccess& operator=(const TRSRowAccess&) = delete;

  private:
    TRSBaseBitmap* fBitmap = nullptr; // nullptr when nothing was changed
    TRSDataAccess fSaved;
};

// The band a kernel works on.
class TRSRowBand {
  public:
    int32_t Index = 0; // 0 .. Bands() - 1; 0 runs on the calling thread
    int32_t First = 0; // first unit of the band
    int32_t Count = 0; // units in the band
    // To be called after each unit the kernel finished: reports progress (band 0) and
    // answers whether to go on (false once the job was stopped).
    bool Done();
    bool Stopped() const;

  private:
    friend class TRSRowJob;
    class TRSRowJob* fJob = nullptr;
    bool fCaller = false; // run by the thread that runs the job
};

// Progress of a job: UnitsDone of the job's Count units are finished (an estimate while
// several bands run). Returning false stops the job.
using TRSRowProgress = std::function<bool(int32_t UnitsDone)>;
// Progress of a kernel that finds its total as it goes: Done of Total units finished;
// returning false stops it.
using TRSKernelProgress = std::function<bool(int64_t Done, int64_t Total)>;

class TRSRowJob {
  public:
    // Units First .. First + Count - 1, each covering Width pixels (Width x Count is the
    // size that decides whether threads pay).
    TRSRowJob(int32_t First, int32_t Count, int32_t Width);
    ~TRSRowJob();
    TRSRowJob(const TRSRowJob&) = delete;
    TRSRowJob& operator=(const TRSRowJob&) = delete;

    // The bitmaps the job touches: each decides with RowsMayBand whether bands may run,
    // and, for file storage, gets the access for the life of the job object (Reads: rows
    // only read; Writes: rows only written, every used byte; Updates: both; Uses: access
    // left as it is). nullptr is ignored. The memory of a bitmap the job Writes is committed
    // by the bands, a slice each, before their kernel runs: every byte of it is about to be
    // written, and one commit per slice costs much less than a page fault per page.
    TRSRowJob& Reads(TRSBaseBitmap* B);
    TRSRowJob& Writes(TRSBaseBitmap* B);
    TRSRowJob& Updates(TRSBaseBitmap* B);
    TRSRowJob& Uses(TRSBaseBitmap* B);
    // One band whatever the storage (kernels whose units depend on the ones before).
    TRSRowJob& Serial(bool Value = true);
    // The size that decides whether threads pay, when it is not Width x Count.
    TRSRowJob& Area(int64_t Pixels);
    // At least this many units per band (kernels that pay a start-up per band).
    TRSRowJob& MinUnitsPerBand(int32_t Units);
    TRSRowJob& Progress(TRSRowProgress Fn);

    int32_t First() const { return fFirst; }
    int32_t Count() const { return fCount; }
    // Bands a job is cut into for each of its threads: enough that a late or slow thread
    // changes the end by a small share, few enough that a band's start-up (a kernel's
    // window of rows) stays small.
    static constexpr int32_t kBandsPerThread = 4;
    // The number of threads Run will use, the calling thread included.
    int32_t Threads() const;
    // The number of bands Run will use (one with one thread).
    int32_t Bands() const;
    // True once the job was stopped (by its progress function or by Stop).
    bool Stopped() const { return fStop.load(std::memory_order_relaxed); }
    // Stops the job: every band ends before its next unit (a kernel that found its answer).
    void Stop() { fStop.store(true, std::memory_order_relaxed); }

    // Runs Kernel once per band and returns when every band has ended; raises the
    // exception of the lowest band that failed.
    void Run(const std::function<void(TRSRowBand& Band)>& Kernel);
    // Runs Row(y) for every unit in order within its band; stops early when the job is
    // stopped.
    template <class RowFn> void ForEachRow(RowFn&& Row) {
        Run([&](TRSRowBand& B) {
            for (int32_t y = B.First; y < B.First + B.Count; ++y) {
                Row(y);
                if (!B.Done())
                    return;
            }
        });
    }

    // Runs Row(p, y) for every unit y as a row of B (a TRSBitmap), mapped with GetRow and
    // released with FreeRow, so that a file row stays valid while Row works on it; a row that
    // cannot be mapped is skipped. Row returning false stops the job. Returns false when a
    // Row stopped it.
    template <class Bitmap, class RowFn> bool ForEachMappedRow(Bitmap& B, RowFn&& Row) {
        std::atomic<bool> go{true};
        Run([&](TRSRowBand& Band) {
            for (int32_t y = Band.First; y < Band.First + Band.Count; ++y) {
                void* p = B.GetRow(y);
                const bool more = p == nullptr || Row(p, y);
                B.FreeRow(y);
                if (!more) {
                    go.store(false, std::memory_order_relaxed);
                    Stop();
                }
                if (!Band.Done())
                    return;
            }
        });
        return go.load(std::memory_order_relaxed);
    }

  private:
    friend class TRSRowBand;
    void Declare(TRSBaseBitmap* B, const TRSDataAccess* Access);
    bool Report(int32_t UnitsDone);

    int32_t fFirst, fCount, fWidth;
    int64_t fArea = -1;
    int32_t fMinUnits = 1;
    bool fSerial = false;
    bool fSafe = true;
    TRSRowProgress fProgress;
    std::atomic<int32_t> fUnitsDone{0}; // counted only for a progress function
    int32_t fReported = 0;              // the last units reported (calling thread)
    std::atomic<bool> fStop{false};
    std::vector<std::unique_ptr<TRSRowAccess>> fScopes;
    struct TCommit {
        uint8_t* Memory;
        int64_t Size;
    };
    std::vector<TCommit> fCommit; // memory of the bitmaps the job writes
    void CommitSlice(int32_t Band, int32_t Bands) const;
};

// Every row of B (a TRSBitmap) in the bands of a job of its own: Row(p, y) for each row,
// mapped as TRSRowJob::ForEachMappedRow maps it; the rows are only read (Write false) or
// read and written back. Returns false when a Row answered false, which stops the walk.
// Read-only walks over memory rows touch no state of the bitmap, so they may run on several
// threads at once.
template <class Bitmap, class RowFn> bool ForEachMappedRow(Bitmap& B, bool Write, RowFn&& Row) {
    TRSRowJob job(0, B.Height(), B.Width());
    if (Write)
        job.Updates(&B);
    else
        job.Reads(&B);
    return job.ForEachMappedRow(B, Row);
}

// ---------------------------------------------------------------------------
// Ordered jobs: a stream of blocks (strips, tiles, row blocks of a file) that are made in
// order, worked on in parallel and used in order, so that the result does not depend on the
// number of threads.
//
//  - Produce(block) runs on the calling thread, for blocks 0, 1, 2 ... in order (reading a
//    block's bytes from a stream, lending its rows). Work(block) runs on any thread, blocks
//    in any order (decoding, coding). Consume(block) runs on the calling thread, in order
//    (writing the coded block, reporting progress); it may be left empty.
//  - Memory: at most InFlight blocks are produced and not yet consumed; block.Slot
//    (Index % InFlight) names a buffer no other block in flight uses, block.Thread
//    (0 .. Threads - 1, 0 the calling thread) one that no other thread uses at the time.
//  - Threads: the processing-thread count for the job's size (the settings'
//    ImageProcMaxThreads and ImageProcThreadsMinSize, at most the cores; the same rule as
//    the row jobs), never more than the blocks, one when the job asks to stay serial or a
//    bitmap it uses may not be worked on from several threads (RowsMayBand). The extra
//    threads come from the process's workers (foundation/rsworkers.h); the calling thread
//    works on blocks too whenever it cannot produce or consume, and only waits for blocks
//    that are being worked on, so stages may run jobs of their own. With one thread the
//    stages run one block at a time: Produce, Work, Consume.
//  - Stopping: any stage returning false, or Stop(), stops the job: nothing more is
//    produced or consumed, and Run returns false once the blocks being worked on are
//    finished (so a stage never outlives Run).
//  - Failures: a stage that raises stops the job the same way; once every thread is out of
//    the job, Run raises the exception of the lowest block that failed.
struct TRSOrderedBlock {
    int32_t Index = 0;  // 0 .. Count - 1
    int32_t Slot = 0;   // Index % InFlight
    int32_t Thread = 0; // 0 .. Threads - 1; 0 is the calling thread
};

using TRSOrderedStage = std::function<bool(const TRSOrderedBlock& Block)>;

class TRSOrderedJob {
  public:
    explicit TRSOrderedJob(int32_t Count);
    TRSOrderedJob(const TRSOrderedJob&) = delete;
    TRSOrderedJob& operator=(const TRSOrderedJob&) = delete;

    // The size (pixels) that decides whether threads pay; without it threads always may.
    TRSOrderedJob& Area(int64_t Pixels);
    // At least this much of the Area per thread (jobs whose work is light next to the cost
    // of starting a thread and of its blocks' memory in a fresh process).
    TRSOrderedJob& MinAreaPerThread(int64_t Pixels);
    // One thread whatever the size.
    TRSOrderedJob& Serial(bool Value = true);
    // A bitmap whose rows the stages read or write: one thread unless RowsMayBand(B).
    TRSOrderedJob& Uses(const TRSBaseBitmap* B);
    // At most this many blocks produced and not consumed (at least 1; by default twice the
    // threads).
    TRSOrderedJob& InFlight(int32_t Blocks);

    int32_t Count() const { return fCount; }
    // The number of threads Run will use, the calling thread included.
    int32_t Threads() const;
    // The number of slots Run will use (the blocks in flight at most).
    int32_t Slots() const;
    bool Stopped() const { return fStop.load(std::memory_order_relaxed); }
    // Stops the job (from any stage or thread).
    void Stop() { fStop.store(true, std::memory_order_relaxed); }

    // Runs the stages over every block; true when every block was consumed.
    bool Run(const TRSOrderedStage& Produce, const TRSOrderedStage& Work, const TRSOrderedStage& Consume);

  private:
    int32_t fCount;
    int64_t fArea = -1;
    int64_t fMinAreaPerThread = 0;
    int32_t fInFlight = 0;
    bool fSerial = false;
    bool fSafe = true;
    std::atomic<bool> fStop{false};
};

// ---------------------------------------------------------------------------
// Formats an operation takes: From is taken as Work (From itself when the operation
// works on it directly, another format when it promotes From to it).
struct TRSFormatRule {
    TRSPixelFormat From;
    TRSPixelFormat Work;
};
// The rule for F, or nullptr when the operation leaves F alone.
const TRSFormatRule* FindFormatRule(std::span<const TRSFormatRule> Rules, TRSPixelFormat F);

} // namespace rs
