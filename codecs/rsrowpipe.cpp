// Rows from a reader straight into a writer, saved safely.
#include "rsrowpipe.h"

#include <memory>
#include <utility>

#include "rastrumio.h"
#include "rsbufstreams.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rspnm.h"
#include "rssavesteps.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_text.h"

namespace rs {

namespace {

using TRowReader = TRSRowReadResult (*)(TStream&, TIOParams&, TProgressRec&, TRSRowSink&);
using TRowSinkMaker = std::unique_ptr<TRSRowSink> (*)(TStream&, TProgressRec&);

TRowReader RowReaderOf(int32_t Code) {
    switch (Code) {
    case ft::JPEG:
        return ReadJPEGRows;
    case ft::PXM:
        return ReadPXMRows;
    default:
        return nullptr;
    }
}

TRowSinkMaker RowSinkOf(int32_t Code) {
    switch (Code) {
    case ft::JPEG:
        return CreateJPEGRowSink;
    case ft::PXM:
        return CreatePXMRowSink;
    default:
        return nullptr;
    }
}

// The save around the format's writer: what a load does to the parameters once the image
// is read, the caller's changes, what a save does before it writes, and the output file,
// made only once the writer takes the image, committed only when it is complete.
class TSaveRowSink final : public TRSRowSink {
  public:
    TSaveRowSink(const std::string& FileName, int32_t Code,
                 const std::function<void(TIOParams&)>& BeforeWrite, TProgressRec& Progress)
        : fFileName(FileName), fCode(Code), fBeforeWrite(BeforeWrite), fProgress(Progress) {}
    ~TSaveRowSink() override {
        if (fFile)
            fFile->Discard();
    }

    bool Start(int32_t Width, int32_t Height, TRSPixelFormat Format, TIOParams& Params) override {
        EnsureParamsDPI(Params);
        const int32_t bits = Params.BitsPerSample(), samples = Params.SamplesPerPixel();
        if (fBeforeWrite)
            fBeforeWrite(Params);
        // A save that adapts the parameters to the bitmap's layout goes the whole way.
        if (GetGlobalSettings()->AutoSetBitDepth())
            return false;
        if (fCode == ft::PXM && Params.BitsPerSample() == bits && Params.SamplesPerPixel() == samples) {
            // The layout the caller left as loaded: the file name's kind decides, as a save
            // to a named file does (a bitmap or a graymap is declined by the writer).
            if (FileExtInList(fFileName, "*.pbm"))
                Params.SetBitsPerSample(1), Params.SetSamplesPerPixel(1);
            else if (FileExtInList(fFileName, "*.pgm"))
                Params.SetBitsPerSample(8), Params.SetSamplesPerPixel(1);
            else if (FileExtInList(fFileName, "*.ppm"))
                Params.SetBitsPerSample(8), Params.SetSamplesPerPixel(3);
        }
        if (fCode == ft::JPEG)
            AssembleJPEGMarkers(Params);
        fFile = std::make_unique<TRSWideFileStream>(fFileName, fmCreate);
        fSink = RowSinkOf(fCode)(*fFile, fProgress);
        if (!fSink->Start(Width, Height, Format, Params)) {
            fSink.reset();
            fFile->Discard();
            fFile.reset();
            return false;
        }
        return true;
    }
    bool Put(uint8_t* const* Rows, int32_t Count) override { return fSink->Put(Rows, Count); }
    bool Finish() override {
        if (!fSink)
            return false;
        const bool ok = fSink->Finish() && !*fProgress.Aborting;
        fSink.reset();
        if (ok)
            fFile->Commit();
        else
            fFile->Discard();
        fFile.reset();
        return ok;
    }

  private:
    std::string fFileName;
    int32_t fCode;
    std::function<void(TIOParams&)> fBeforeWrite;
    TProgressRec& fProgress;
    std::unique_ptr<TRSWideFileStream> fFile;
    std::unique_ptr<TRSRowSink> fSink;
};

} // namespace

TRSRowReadResult PipeImageFile(const std::string& InputFile, int32_t InCode, const std::string& OutputFile,
                               int32_t OutCode, TIOParams& Params,
                               const std::function<void(TIOParams&)>& BeforeWrite) {
    const TRowReader read = RowReaderOf(InCode);
    if (!read || !RowSinkOf(OutCode))
        return TRSRowReadResult::rrrDeclined;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    TSaveRowSink sink(OutputFile, OutCode, BeforeWrite, progress);
    // As a load of the file reads it: through the format's read buffer.
    TRSWideFileStream file(InputFile, fmOpenRead | fmShareDenyWrite);
    Params.ResetInfo({});
    const TRSFormatDescriptor* record = FormatRecord(InCode);
    if (record && record->FileReadBuffer > 0) {
        TRSBufferedReadStream buffered(file, record->FileReadBuffer, true);
        return read(buffered, Params, progress, sink);
    }
    return read(file, Params, progress, sink);
}

TRSRowReadResult SaveRowsToFile(const std::string& OutputFile, int32_t OutCode, int32_t Width, int32_t Height,
                                TRSPixelFormat Format, TIOParams& Params,
                                const std::function<bool(TRSRowSink&)>& Produce) {
    if (!RowSinkOf(OutCode))
        return TRSRowReadResult::rrrDeclined;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    TSaveRowSink sink(OutputFile, OutCode, nullptr, progress);
    if (!sink.Start(Width, Height, Format, Params))
        return TRSRowReadResult::rrrDeclined;
    if (!Produce(sink))
        aborting = true;
    return sink.Finish() ? TRSRowReadResult::rrrDone : TRSRowReadResult::rrrFailed;
}

} // namespace rs
