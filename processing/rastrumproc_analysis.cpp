// Read-only measurements of the processing component: histograms and transparency.
#include <cstring>

#include "rastrumproc.h"
#include "rsadjust.h"
#include "rsmask.h"
#include "rsxbitmaps.h"

namespace rs {

// Hist must have room for 256 THistogramItem entries. On a false return the buffer has not been
// written.
bool TRastrumProc::GetHistogram(void* Hist, TRSHistogramContent Content) {
    if (Hist == nullptr || !GetWorkBitmap(TRSPixelFormatSet{TRSPixelFormat::rs24RGB}, true))
        return false;
    std::vector<TPoint> poly;
    TRSMask* mask = nullptr;
    int32_t x1, y1, x2, y2;
    // Whether there is a selection does not matter here: the box and the mask are used as GetReSel
    // sets them.
    GetReSel(x1, y1, x2, y2, poly, mask);
    TRSHistogram h;
    // Mind the argument order: x1 and y1 come early, and y2 stands before x2 at the end.
    CalcHistogram(*fRSBitmap, x1, y1, h, Content, mask, y2, x2);
    h.resize(256); // a hue-only histogram has 360 bins: the caller's buffer holds 256
    std::memcpy(Hist, h.data(), 256 * sizeof(THistogramItem));
    return true;
}

// Unlike the buffer version this also measures gray images in their own format, and it returns all
// bins, so a hue histogram keeps its 360. The result is empty when there is no work bitmap.
std::vector<THistogramItem> TRastrumProc::GetHistogram(TRSHistogramContent Content) {
    TRSHistogram h;
    if (!GetWorkBitmap(
            TRSPixelFormatSet{TRSPixelFormat::rs8g, TRSPixelFormat::rs16g, TRSPixelFormat::rs24RGB}, true))
        return h;
    std::vector<TPoint> poly;
    TRSMask* mask = nullptr;
    int32_t x1, y1, x2, y2;
    GetReSel(x1, y1, x2, y2, poly, mask);
    CalcHistogram(*fRSBitmap, x1, y1, h, Content, mask, y2, x2);
    return h;
}

double TRastrumProc::CalcImageTransparency(uint8_t MaxAlpha) {
    double res = 0;
    TRSAnalysisRequest r(TRSProcOperation::CalcImageTransparency);
    r.Body = [&](TRSProcFrame&) {
        // The whole image, whatever the selection.
        TRSBitmap& W = *fRSBitmap;
        // Computed as double, since 50000 x 50000 pixels would overflow a 32-bit product.
        const double area = double(W.Width()) * W.Height();
        // A percentage: 25 transparent pixels out of 200 give 12.5. An empty image gives 0 instead
        // of a division by zero.
        res = area > 0 ? double(CountTransparentPixels(W, MaxAlpha)) / area * 100.0 : 0.0;
        return true;
    };
    RunAnalysis(r);
    return res;
}

double TRastrumProc::SkewDetection(int32_t ResampleWidth, int32_t AngleRange, double Precision,
                                   bool EdgeDetect) {
    double res = 0;
    TRSAnalysisRequest r(TRSProcOperation::SkewDetection);
    r.Body = [&](TRSProcFrame& F) {
        TRSBitmap* src = F.Bitmap;
        std::unique_ptr<TRSBitmap> part;
        // DetectSkewAngle looks at a whole bitmap. If the frame has not already extracted the
        // selection's box, the box is copied out here; part owns the copy and lives until the body
        // ends.
        if (!F.Extracted && (F.x1 > 0 || F.y1 > 0 || F.x2 < src->Width() || F.y2 < src->Height())) {
            part = std::make_unique<TRSBitmap>();
            part->Allocate(F.x2 - F.x1, F.y2 - F.y1, src->PixelFormat());
            src->CopyRectTo(part.get(), F.x1, F.y1, 0, 0, F.x2 - F.x1, F.y2 - F.y1, false);
            src = part.get();
        }
        // EdgeDetect goes before Precision here, the reverse of this method's own parameters.
        res = DetectSkewAngle(*src, ResampleWidth, AngleRange, F.Progress(100), EdgeDetect, Precision);
        return true;
    };
    RunAnalysis(r);
    return res;
}

} // namespace rs
