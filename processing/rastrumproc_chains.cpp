// Object separation of the processing component: the separate objects of the image (or of the
// selection's box) as bounding rectangles, on the tracer of rschains.h.
#include "rastrumproc.h"
#include "rschains.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

std::optional<std::vector<TRect>> RunSeparateObjects(TRastrumProc& Proc, int32_t Quality,
                                                     bool MergeCommonAreas,
                                                     const TRSObjectClassifier& Classifier) {
    if (Quality < kChainMinScale || Quality > kChainMaxScale)
        return std::nullopt;
    std::optional<std::vector<TRect>> rects;
    TRSAnalysisRequest r(TRSProcOperation::SeparateObjects);
    r.Body = [&](TRSProcFrame& F) {
        rects = SeparateObjectsRects(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, Quality, MergeCommonAreas, Classifier,
                                     F.Progress());
        if (rects)
            for (TRect& rc : *rects) {
                // A copy of the selection's box starts at the box's corner.
                rc.Left += F.OriginX;
                rc.Right += F.OriginX;
                rc.Top += F.OriginY;
                rc.Bottom += F.OriginY;
            }
        return true;
    };
    Proc.RunAnalysis(r);
    return rects;
}

} // namespace

std::optional<std::vector<TRect>> TRastrumProc::SeparateObjects(int32_t Quality, bool MergeCommonAreas) {
    return RunSeparateObjects(*this, Quality, MergeCommonAreas, TRSObjectClassifier{});
}

std::optional<std::vector<TRect>> TRastrumProc::SeparateObjects(int32_t Quality, bool MergeCommonAreas,
                                                                TRGB BackgroundColorBegin,
                                                                TRGB BackgroundColorEnd) {
    TRSObjectClassifier c;
    c.UseBackgroundRange = true;
    c.BackgroundBegin = BackgroundColorBegin;
    c.BackgroundEnd = BackgroundColorEnd;
    return RunSeparateObjects(*this, Quality, MergeCommonAreas, c);
}

} // namespace rs
