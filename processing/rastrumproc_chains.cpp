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
    TRSProcFrame F;
    if (!Proc.BeginImageAnalysis(TRSPixelFormatSet{}, F))
        return std::nullopt;
    auto rects = SeparateObjectsRects(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, Quality, MergeCommonAreas,
                                      Classifier, [&F](int32_t Row) { return F.RowDone(Row); });
    if (rects)
        for (TRect& r : *rects) {
            // A copy of the selection's box starts at the box's corner.
            r.Left += F.OriginX;
            r.Right += F.OriginX;
            r.Top += F.OriginY;
            r.Bottom += F.OriginY;
        }
    Proc.EndImageAnalysis(F);
    Proc.DoFinishWork();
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
