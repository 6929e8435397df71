#pragma once
// The shared steps of every frames-capability reader (rsframes.h), which a format's reader
// derives from, and the writer of the formats whose own writer adds a page to a file.
#include <cstdint>
#include <functional>
#include <memory>

#include "rsframes.h"

namespace rs {

// The frame read every reader runs: the stream back at the file's start, the format's own
// decoding (Decode), the frame checked (something decoded, within the count), then finished as
// the format wants it (Finish: default resolution, transparency, square pixels).
class TRSFrameReaderBase : public IRSFrameReader {
  public:
    int32_t Count() const override { return fCount; }
    bool ReadsFirstFrame() const override { return fReadsFirst; }
    void ReadFrame(int32_t Index, TRSBitmap& Bitmap, TIOParams& Params, TRSFrameExtras& Extras) override;

  protected:
    // What differs between the formats' frames.
    struct TFacts {
        bool ReadsFirst = true;      // frame 0 is read whatever the count
        bool FixesDpi = true;        // the holder's default resolution fills a missing one
        bool SquaresPixels = true;   // resampled to square pixels with AutoAdjustDPI
        bool KeepsMalformed = false; // a page that decoded in part is kept with AllowMalformedPages
    };
    TRSFrameReaderBase(TStream& Stream, TProgressRec& Progress, const TRSFrameReadOptions& Options,
                       TFacts Facts);
    // Reads frame Index from the stream (at the file's start); may update fCount.
    virtual void Decode(int32_t Index, TRSBitmap& Bitmap, TIOParams& Params,
                        std::unique_ptr<TRSMask>& Mask) = 0;
    // After a frame that was read and finished: what the format adds (a composed image, a
    // delay). Raising nothing; a failure sets the abort flag.
    virtual void Finish(int32_t Index, TRSBitmap& Bitmap, TIOParams& Params, TRSFrameExtras& Extras,
                        bool Resampled);
    // The count clamped to what the bytes from the file's start can hold.
    int32_t Bounded(int64_t N) const;
    bool Aborted() const { return fProgress.Aborting && *fProgress.Aborting; }
    void Abort() {
        if (fProgress.Aborting)
            *fProgress.Aborting = true;
    }

    TStream& fStream;
    TProgressRec& fProgress;
    TRSFrameReadOptions fOptions;
    int64_t fStart = 0, fBytes = -1;
    int32_t fCount = 1;
    // Set by Decode when it gave the frame as its bytes alone (BytesSuffice): no pixels, and
    // nothing of the finishing that works on pixels.
    bool fBytesOnly = false;
    // Set by Decode when it drew the frame straight onto an image of the reader's own (a GIF
    // canvas), which Finish gives: the bitmap read into stays empty and is not finished.
    bool fOwnImage = false;

  private:
    TFacts fFacts;
    bool fReadsFirst = true;
};

// Writes one frame into the file that starts at the stream's position (the stream is there):
// as its only page, or with Append after the pages it has; Source as IRSFrameWriter::Append
// passes it (a writer that keeps no bytes passes over it).
using TRSPageWrite = std::function<void(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params,
                                        TProgressRec& Progress, bool Append, const TRSFrameSource* Source)>;
// The OpenWriter of a format whose writer adds a page (TIFF, DCX): frame i gets ImageIndex i
// and is written from the file's start, appended after the first.
std::function<std::unique_ptr<IRSFrameWriter>(TStream& Stream, TProgressRec& Progress,
                                              const TRSFrameWriteOptions& Options)>
PageAppendingWriter(TRSPageWrite Write);

} // namespace rs
