// Rows from a reader straight into a writer, saved safely.
#include "rsrowpipe.h"

#include <memory>
#include <utility>

#include "rsbufstreams.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rssavesteps.h"
#include "rssettings.h"
#include "rsstreams.h"

namespace rs {

namespace {

// The save around the format's writer: what a load does to the parameters once the image
// is read, the caller's changes, what a save does before it writes, and the output file,
// made only once the writer takes the image, committed only when it is complete.
class TSaveRowSink final : public TRSRowSink {
  public:
    TSaveRowSink(const std::string& FileName, TRSIOCodec Codec,
                 const std::function<void(TIOParams&)>& BeforeWrite, TProgressRec& Progress)
        : fFileName(FileName), fCodec(std::move(Codec)), fBeforeWrite(BeforeWrite), fProgress(Progress) {}
    ~TSaveRowSink() override {
        if (fFile)
            fFile->Discard();
    }

    // What the writer raises (the output cannot be made, a full disk) is its failure, not the
    // reader's.
    bool Start(int32_t Width, int32_t Height, TRSPixelFormat Format, TIOParams& Params) override {
        return Writing([&] { return StartWriter(Width, Height, Format, Params); });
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
        fSink = fCodec.CreateRowSink(*fFile, fProgress);
        if (!fSink->Start(Width, Height, Format, Params)) {
            fSink.reset();
            fFile->Discard();
            fFile.reset();
            return false;
        }
        return true;
    }
    bool FinishWriter() {
        if (!fSink)
            return false;
        const bool written = fSink->Finish();
        // A writer cannot end an image whose rows did not all come: the reader stopped short.
        fWriterFailed |= !written && fRowsPut >= fHeight;
        const bool ok = written && !*fProgress.Aborting;
        fSink.reset();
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
