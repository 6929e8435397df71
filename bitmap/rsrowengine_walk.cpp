// The pixel-row walker of the row engine: format check, rectangle and job set-up.
#include "rsrowengine_walk.h"

#include <algorithm>

#include "rsmessages.h"
#include "rsxbitmaps.h"

namespace rs {

TRSPixelFormatSet PixelFormatsOf(TRSPixelKind Kind, TRSSampleType Sample) {
    TRSPixelFormatSet s;
    // With Sample left at rsstNone the kind alone decides, so formats of that kind with different
    // sample types all enter the set.
    for (const TRSPixelLayout& L : PixelLayouts)
        if (L.Kind == Kind && (Sample == TRSSampleType::rsstNone || L.Sample == Sample))
            s.Include(L.Format);
    return s;
}

// The format test is made once, here, and Takes() relies on it later. The rectangle starts as the
// whole bitmap, since fX1 and fY1 default to 0.
TRSPixelWalk::TRSPixelWalk(TRSBitmap& B, TRSPixelFormatSet Formats)
    : fBitmap(&B), fLayout(&PixelLayout(B.PixelFormat())),
      fTakes(!B.IsEmpty() && Formats.Contains(B.PixelFormat())), fX2(B.Width()), fY2(B.Height()) {}

TRSPixelWalk::TRSPixelWalk(TRSBitmap& B, TRSPixelFormatSet Formats, int32_t x1, int32_t y1, int32_t x2,
                           int32_t y2)
    : TRSPixelWalk(B, Formats) {
    Rect(x1, y1, x2, y2);
}

// Replaces the earlier rectangle instead of intersecting with it. On a bitmap 100 wide, columns
// -5..120 become 0..100, while 150..200 become 150..100, which Takes() reports as no pixels.
TRSPixelWalk& TRSPixelWalk::Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    fX1 = std::max(x1, 0);
    fY1 = std::max(y1, 0);
    fX2 = std::min(x2, fBitmap->Width());
    fY2 = std::min(y2, fBitmap->Height());
    return *this;
}

TRSPixelWalk& TRSPixelWalk::ReadOnly(bool Value) {
    fWrite = !Value;
    return *this;
}

TRSPixelWalk& TRSPixelWalk::Serial(bool Value) {
    fSerial = Value;
    return *this;
}

TRSPixelWalk& TRSPixelWalk::Progress(TRSRowProgress Fn) {
    fProgress = std::move(Fn);
    return *this;
}

TRSPixelWalk& TRSPixelWalk::Reads(TRSBaseBitmap* B) {
    // Stops at the first free or equal entry, so naming a bitmap twice uses one slot; a fifth
    // different one throws.
    for (TRSBaseBitmap*& r : fReads)
        if (r == nullptr || r == B) {
            r = B;
            return *this;
        }
    throw ERSException(SPixelWalkTooManySources());
}

void TRSPixelWalk::Prepare(TRSRowJob& Job) {
    for (TRSBaseBitmap* r : fReads)
        Job.Reads(r);
    // The walked bitmap is announced for writing unless ReadOnly was set.
    if (fWrite)
        Job.Updates(fBitmap);
    else
        Job.Reads(fBitmap);
    Job.Serial(fSerial);
    if (fProgress)
        Job.Progress(fProgress);
}

} // namespace rs
