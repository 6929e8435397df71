#include "rsframereader.h"

#include <algorithm>
#include <climits>

#include "rsioparams.h"
#include "rssquarepixels.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The smallest a frame or page of any multi-frame format takes in its file: a count read from
// a header is never believed beyond the bytes left over this.
constexpr int64_t kMinFrameBytes = 8;

// The pages of a new file: each one added after those before it.
class TPageAppendingWriter final : public IRSFrameWriter {
  public:
    TPageAppendingWriter(TStream& Stream, TProgressRec& Progress, const TRSPageWrite& Write)
        : fStream(Stream), fProgress(Progress), fWrite(Write), fStart(Stream.Position()) {}
    void Append(TRSBitmap& Bitmap, TIOParams& Params, double, const TRSFrameSource* Source) override {
        Params.SetImageIndex(fIndex);
        fStream.SetPosition(fStart);
        fWrite(fStream, Bitmap, Params, fProgress, fIndex > 0, Source);
        ++fIndex;
    }
    void Close(const TIOParams&) override {}

  private:
    TStream& fStream;
    TProgressRec& fProgress;
    TRSPageWrite fWrite;
    int64_t fStart;
    int32_t fIndex = 0;
};

} // namespace

TRSFrameReaderBase::TRSFrameReaderBase(TStream& Stream, TProgressRec& Progress,
                                       const TRSFrameReadOptions& Options, TFacts Facts)
    : fStream(Stream), fProgress(Progress), fOptions(Options), fFacts(Facts), fReadsFirst(Facts.ReadsFirst) {
    fStart = Stream.Position();
    const int64_t size = Stream.Size();
    fBytes = size >= 0 ? std::max<int64_t>(size - fStart, 0) : -1;
}

int32_t TRSFrameReaderBase::Bounded(int64_t N) const {
    const int64_t most = fBytes >= 0 ? std::max<int64_t>(1, fBytes / kMinFrameBytes) : INT32_MAX;
    return static_cast<int32_t>(std::clamp<int64_t>(N, 0, most));
}

void TRSFrameReaderBase::ReadFrame(int32_t Index, TRSBitmap& Bitmap, TIOParams& Params,
                                   TRSFrameExtras& Extras) {
    std::unique_ptr<TRSMask> mask;
    fStream.SetPosition(fStart);
    fBytesOnly = false;
    fOwnImage = false;
    Decode(Index, Bitmap, Params, mask);
    const bool pixels = !fBytesOnly && !fOwnImage; // the frame is in Bitmap
    const bool empty = pixels && (Bitmap.Width() < 1 || Bitmap.Height() < 1);
    if (!Aborted() && (empty || Index >= std::max(fCount, 1)))
        Abort(); // nothing decoded: a count of 0, or no such frame
    bool resampled = false;
    if (!Aborted()) {
        if (fFacts.FixesDpi && fOptions.FixDefaultDpi)
            fOptions.FixDefaultDpi(Params);
    }
    if (!Aborted() && pixels) {
        if (mask) {
            Bitmap.AlphaChannel()->CopyFromTRSMask(mask.get());
            Bitmap.SyncAlphaChannel(false);
        }
        if (fOptions.AutoAdjustDPI && fFacts.SquaresPixels) {
            const int32_t w = Bitmap.Width(), h = Bitmap.Height();
            ResampleToSquarePixels(Bitmap, Params, fOptions.FilteredAdjustDPI);
            resampled = Bitmap.Width() != w || Bitmap.Height() != h;
        }
    }
    // A page that decoded in part is kept when malformed pages are allowed.
    if (Aborted() && fFacts.KeepsMalformed && fOptions.AllowMalformedPages && !empty && pixels)
        *fProgress.Aborting = false;
    if (!Aborted())
        Finish(Index, Bitmap, Params, Extras, resampled);
}

void TRSFrameReaderBase::Finish(int32_t, TRSBitmap&, TIOParams&, TRSFrameExtras&, bool) {}

std::function<std::unique_ptr<IRSFrameWriter>(TStream& Stream, TProgressRec& Progress,
                                              const TRSFrameWriteOptions& Options)>
PageAppendingWriter(TRSPageWrite Write) {
    return [Write = std::move(Write)](TStream& S, TProgressRec& P,
                                      const TRSFrameWriteOptions&) -> std::unique_ptr<IRSFrameWriter> {
        return std::make_unique<TPageAppendingWriter>(S, P, Write);
    };
}

} // namespace rs
