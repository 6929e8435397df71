// Orientation and skew of scanned pages: the component's side (frame, progress, finish).
#include "rastrumproc.h"
#include "rsorient.h"
#include "rsxbitmaps.h"

namespace rs {

int32_t TRastrumProc::CalcOrientation() {
    int32_t r = 0;
    TRSAnalysisRequest a(TRSProcOperation::CalcOrientation);
    a.Body = [&](TRSProcFrame& F) {
        r = TextOrientation(*F.Bitmap, 0, 0, F.Bitmap->Width(), F.Bitmap->Height());
        return true;
    };
    RunAnalysis(a);
    return r;
}

double TRastrumProc::SkewDetectionFine(double StartingAngle, double resolution, int32_t range,
                                       bool maxQuality) {
    const TRSSkewSearch search{StartingAngle, resolution, range, maxQuality};
    // Checked before the frame, which may convert the image.
    if (!SkewSearchValid(search))
        return StartingAngle;
    SetAborting(false); // a stop asked of an earlier operation does not stop this one
    double r = StartingAngle;
    TRSAnalysisRequest a(TRSProcOperation::SkewDetectionFine);
    a.Body = [&](TRSProcFrame& F) {
        r = 0;
        if (F.x2 - F.x1 < 2 || F.y2 - F.y1 < 2)
            return true;
        bool aborted = false;
        r = FineSkewAngle(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, search, F.Progress(100), &aborted);
        if (aborted)
            r = StartingAngle;
        return !aborted;
    };
    RunAnalysis(a);
    return r;
}

} // namespace rs
