// Orientation and skew of scanned pages: the component's side (frame, progress, finish).
#include "rastrumproc.h"
#include "rsorient.h"
#include "rsxbitmaps.h"

namespace rs {

int32_t TRastrumProc::CalcOrientation() {
    if (!GetWorkBitmap(TRSPixelFormatSet{}, true))
        return 0;
    SetProgressTask(TRSTask::rstAnalysis);
    TRSBitmap& W = *fRSBitmap;
    const int32_t r = TextOrientation(W, 0, 0, W.Width(), W.Height());
    DoFinishWork();
    return r;
}

double TRastrumProc::SkewDetectionFine(double StartingAngle, double resolution, int32_t range,
                                       bool maxQuality) {
    const TRSSkewSearch search{StartingAngle, resolution, range, maxQuality};
    // Checked before the frame, which may convert the image.
    if (!SkewSearchValid(search))
        return StartingAngle;
    SetAborting(false); // a stop asked of an earlier operation does not stop this one
    TRSProcFrame F;
    if (!BeginImageAnalysis(TRSPixelFormatSet{TRSPixelFormat::rs1g, TRSPixelFormat::rs24RGB}, F))
        return StartingAngle;
    double r = 0;
    if (F.x2 - F.x1 >= 2 && F.y2 - F.y1 >= 2) {
        bool aborted = false;
        r = FineSkewAngle(
            *F.Bitmap, F.x1, F.y1, F.x2, F.y2, search, [&F](int32_t Per) { return F.UnitsDone(Per, 100); },
            &aborted);
        if (aborted) {
            EndImageAnalysis(F);
            SetProgressTask(TRSTask::rstUnknown);
            return StartingAngle;
        }
    }
    EndImageAnalysis(F);
    DoFinishWork();
    return r;
}

} // namespace rs
