// Rows from a reader straight into a writer, saved safely.
#include "rsrowpipe.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "rsbufstreams.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rssavesteps.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_mem.h"
#include "rsutils_sys.h"
#include "rsworkers.h"

namespace rs {

namespace {

// The bytes of a writer of rows written behind it: they gather in one of two buffers, and a
// full buffer goes to the file on a worker thread while the writer fills the other, so the
// reader decodes the next rows while the system copies the last ones out (a plain conversion
// spends about a quarter of its time in that copy). A failed write shows as a short write at
// the next Write, and Flush reports it; the file is touched by one thread at a time (Flush
// waits for the worker before anything else may use it).
class TWriteBehindStream final : public TStream, public IRSLendingStream {
  public:
    explicit TWriteBehindStream(TStream& Target) : fTarget(Target), fTask([this](int32_t) { WriteOut(); }) {
        // Committed at once: a fault for each fresh page as it is first written costs far more.
        for (TBuffer& b : fBuffers) {
            b.Data = std::make_unique_for_overwrite<uint8_t[]>(kBytes);
            CommitMemoryRange(b.Data.get(), kBytes);
        }
    }
    TWriteBehindStream(const TWriteBehindStream&) = delete;
    TWriteBehindStream& operator=(const TWriteBehindStream&) = delete;
    ~TWriteBehindStream() override { WaitForWorker(); }

    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override {
        if (Count <= 0 || fFailed.load())
            return 0;
        const auto* p = static_cast<const uint8_t*>(Buffer);
        // Bytes made in the memory Lend gave: already in place.
        if (TBuffer& b = fBuffers[fFilling]; p == b.Data.get() + b.Used && Count <= kBytes - b.Used) {
            b.Used += Count;
            if (b.Used == kBytes)
                HandOver();
            fPosition += Count;
            return Count;
        }
        // A buffer's worth or more (a page drawn whole and handed at once) goes out from where
        // it is, after what gathered before it: copying it costs the main thread what the
        // write costs, and would touch the buffers' fresh pages (dear here) for nothing.
        if (Count >= kBytes) {
            HandOver();
            WaitForWorker();
            if (fFailed.load())
                return 0;
            if (!WriteAllOut(p, Count))
                return 0;
            fPosition += Count;
            return Count;
        }
        for (int64_t left = Count; left > 0;) {
            TBuffer& b = fBuffers[fFilling];
            const int64_t n = std::min(left, kBytes - b.Used);
            std::memcpy(b.Data.get() + b.Used, p, static_cast<size_t>(n));
            b.Used += n;
            p += n;
            left -= n;
            if (b.Used == kBytes)
                HandOver();
        }
        fPosition += Count;
        return Count;
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        if (Offset == 0 && Origin == TSeekOrigin::soCurrent)
            return fPosition;
        if (!Flush())
            return -1;
        fPosition = fTarget.Seek(Offset, Origin);
        return fPosition;
    }
    uint8_t* Lend(int64_t Count) override {
        if (Count <= 0 || Count > kBytes || fFailed.load())
            return nullptr;
        if (Count > kBytes - fBuffers[fFilling].Used)
            HandOver();
        TBuffer& b = fBuffers[fFilling];
        return b.Data.get() + b.Used;
    }
    // Writes what has gathered and waits for the worker; false once any write failed.
    bool Flush() {
        HandOver();
        WaitForWorker();
        return !fFailed.load();
    }

  private:
    // 512 KiB a buffer: the writes stay large, and a buffer the worker copies out is still
    // near in the caches (handing a larger one between cores cost more than its write).
    static constexpr int64_t kBytes = int64_t{512} << 10;
    struct TBuffer {
        std::unique_ptr<uint8_t[]> Data;
        int64_t Used = 0;
    };

    // The buffer being filled goes to the worker (once the one before is written); the
    // other buffer is filled next.
    void HandOver() {
        WaitForWorker();
        if (fBuffers[fFilling].Used == 0)
            return;
        fWriting = fFilling;
        fFilling = 1 - fFilling;
        fBatch.emplace(fTask, 0, 1);
        OfferWork(*fBatch, 1);
    }
    // Runs the write here when no worker took it.
    void WaitForWorker() {
        if (!fBatch)
            return;
        FinishWork(*fBatch);
        fBatch.reset();
    }
    void WriteOut() noexcept {
        TBuffer& b = fBuffers[fWriting];
        if (!fFailed.load())
            WriteAllOut(b.Data.get(), b.Used);
        b.Used = 0;
    }
    // Count bytes at Data to the file; false (and failed from then on) when a write fails.
    bool WriteAllOut(const uint8_t* Data, int64_t Count) noexcept {
        try {
            for (int64_t at = 0; at < Count;) {
                const int64_t n = fTarget.Write(Data + at, Count - at);
                if (n <= 0) {
                    fFailed.store(true);
                    return false;
                }
                at += n;
            }
            return true;
        } catch (...) {
            fFailed.store(true);
            return false;
        }
    }

    TStream& fTarget;
    const std::function<void(int32_t)> fTask;
    TBuffer fBuffers[2];
    int32_t fFilling = 0, fWriting = 1;
    int64_t fPosition = 0;
    std::atomic<bool> fFailed{false};
    std::optional<TRSWorkBatch> fBatch;
};

// Whether a save of rows writes behind its writer: only with a second thread to write on.
bool WritesBehind() {
    return GetGlobalSettings()->ImageProcMaxThreads() >= 2 && GetCoreCount() >= 2;
}

// The save around the format's writer: what a load does to the parameters once the image
// is read, the caller's changes, what a save does before it writes, and the output file,
// made only once the writer takes the image, committed only when it is complete.
class TSaveRowSink final : public TRSRowSink {
  public:
    TSaveRowSink(const std::string& FileName, TRSIOCodec Codec,
                 const std::function<void(TIOParams&)>& BeforeWrite, TProgressRec& Progress)
        : fFileName(FileName), fCodec(std::move(Codec)), fBeforeWrite(BeforeWrite), fProgress(Progress) {}
    ~TSaveRowSink() override {
        fSink.reset();
        fBehind.reset();
        if (fFile)
            fFile->Discard();
    }

    // What the writer raises (the output cannot be made, a full disk) is its failure, not the
    // reader's.
    bool Start(int32_t Width, int32_t Height, TRSPixelFormat Format, TIOParams& Params) override {
        return Writing([&] { return StartWriter(Width, Height, Format, Params); });
    }
    uint8_t* RowMemory(int32_t Count, int64_t RowBytes) override {
        return fSink ? fSink->RowMemory(Count, RowBytes) : nullptr;
    }
    bool Put(uint8_t* const* Rows, int32_t Count) override {
        return Writing([&] {
            const bool ok = fSink->Put(Rows, Count);
            fWriterFailed |= !ok;
            fRowsPut += Count;
            return ok;
        });
    }
    bool Finish() override {
        return Writing([&] { return FinishWriter(); });
    }

    // The writer refused a row, could not end a file whose rows all came, or raised (rather
    // than the reader failing).
    bool WriterFailed() const { return fWriterFailed; }

  private:
    template <typename TStep> bool Writing(const TStep& Step) {
        try {
            return Step();
        } catch (...) {
            fWriterFailed = true;
            throw;
        }
    }
    bool StartWriter(int32_t Width, int32_t Height, TRSPixelFormat Format, TIOParams& Params) {
        EnsureParamsDPI(Params);
        const int32_t bits = Params.BitsPerSample(), samples = Params.SamplesPerPixel();
        if (fBeforeWrite)
            fBeforeWrite(Params);
        // A save that adapts the parameters to the bitmap's layout goes the whole way.
        if (GetGlobalSettings()->AutoSetBitDepth())
            return false;
        if (fCodec.PrepareRowSave)
            fCodec.PrepareRowSave(Params, fFileName,
                                  Params.BitsPerSample() == bits && Params.SamplesPerPixel() == samples);
        fHeight = Height;
        fFile = std::make_unique<TRSWideFileStream>(fFileName, fmCreate);
        if (WritesBehind())
            fBehind = std::make_unique<TWriteBehindStream>(*fFile);
        fSink = fCodec.CreateRowSink(fBehind ? static_cast<TStream&>(*fBehind) : *fFile, fProgress);
        if (!fSink->Start(Width, Height, Format, Params)) {
            fSink.reset();
            fBehind.reset();
            fFile->Discard();
            fFile.reset();
            return false;
        }
        return true;
    }
    bool FinishWriter() {
        if (!fSink)
            return false;
        bool written = fSink->Finish();
        fSink.reset();
        // What was written behind the writer is out (or failed) before the file is kept.
        if (fBehind) {
            written = fBehind->Flush() && written;
            fBehind.reset();
        }
        // A writer cannot end an image whose rows did not all come: the reader stopped short.
        fWriterFailed |= !written && fRowsPut >= fHeight;
        const bool ok = written && !*fProgress.Aborting;
        if (ok)
            fFile->Commit();
        else
            fFile->Discard();
        fFile.reset();
        return ok;
    }

    bool fWriterFailed = false;
    int64_t fRowsPut = 0, fHeight = 0;
    std::string fFileName;
    TRSIOCodec fCodec;
    std::function<void(TIOParams&)> fBeforeWrite;
    TProgressRec& fProgress;
    std::unique_ptr<TRSWideFileStream> fFile;
    std::unique_ptr<TWriteBehindStream> fBehind;
    std::unique_ptr<TRSRowSink> fSink;
};

} // namespace

TRSRowReadResult PipeImageFile(const std::string& InputFile, int32_t InCode, const std::string& OutputFile,
                               int32_t OutCode, TIOParams& Params,
                               const std::function<void(TIOParams&)>& BeforeWrite, bool* WriterFailed) {
    const TRSReadRows read = FindIOCodec(InCode).ReadRows;
    TRSIOCodec writer = FindIOCodec(OutCode);
    if (!read || !writer.CreateRowSink)
        return TRSRowReadResult::rrrDeclined;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    TSaveRowSink sink(OutputFile, std::move(writer), BeforeWrite, progress);
    // As a load of the file reads it: through the format's read buffer.
    TRSWideFileStream file(InputFile, fmOpenRead | fmShareDenyWrite);
    Params.ResetInfo({});
    const TRSFormatDescriptor* record = FormatRecord(InCode);
    TRSRowReadResult r;
    try {
        if (record && record->FileReadBuffer > 0) {
            TRSBufferedReadStream buffered(file, record->FileReadBuffer, true);
            r = read(buffered, Params, progress, sink);
        } else {
            r = read(file, Params, progress, sink);
        }
    } catch (...) {
        if (WriterFailed)
            *WriterFailed = sink.WriterFailed();
        throw;
    }
    if (WriterFailed)
        *WriterFailed = r == TRSRowReadResult::rrrFailed && sink.WriterFailed();
    return r;
}

TRSRowReadResult SaveRowsToFile(const std::string& OutputFile, int32_t OutCode, int32_t Width, int32_t Height,
                                TRSPixelFormat Format, TIOParams& Params,
                                const std::function<bool(TRSRowSink&)>& Produce) {
    TRSIOCodec writer = FindIOCodec(OutCode);
    if (!writer.CreateRowSink)
        return TRSRowReadResult::rrrDeclined;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    TSaveRowSink sink(OutputFile, std::move(writer), nullptr, progress);
    if (!sink.Start(Width, Height, Format, Params))
        return TRSRowReadResult::rrrDeclined;
    if (!Produce(sink))
        aborting = true;
    return sink.Finish() ? TRSRowReadResult::rrrDone : TRSRowReadResult::rrrFailed;
}

} // namespace rs
