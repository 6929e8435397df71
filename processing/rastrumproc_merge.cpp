// Merging a second bitmap into the image: by a percentage or through a grey mask.
#include <string>

#include "rastrumproc.h"
#include "rsmerge.h"
#include "rsprocpixel_p.h"
#include "rsxbitmaps.h"

namespace rs {

void TRastrumProc::Merge(TRSBitmap* SrcBitmap, int32_t pcf) {
    TRSProcRequest r(TRSProcOperation::Merge);
    r.CaptionText = ProcCaption(TMsgLanguageWords::RSMsg_MERGE) + " " + std::to_string(pcf) + "%";
    r.Check = [&](const TRSProcFrame&) { return SrcBitmap != nullptr && !SrcBitmap->IsEmpty(); };
    r.Rule = [&](TRSProcFrame& F) {
        MergeBitmapPercent(*F.Bitmap, *SrcBitmap, pcf, F.x1, F.y1, F.x2, F.y2, F.Progress());
        return !F.Aborted();
    };
    RunProcessing(r);
}

void TRastrumProc::Merge(TBitmap* SrcBitmap, int32_t pcf) {
    if (SrcBitmap == nullptr) {
        Merge(static_cast<TRSBitmap*>(nullptr), pcf); // refused by the frame
        return;
    }
    TRSBitmap wrapper;
    wrapper.EncapsulateTBitmap(SrcBitmap, false);
    Merge(&wrapper, pcf);
}

void TRastrumProc::Merge(TRSBitmap* SrcBitmap, TRSBitmap* Mask) {
    TRSProcRequest r(TRSProcOperation::MergeWithMask);
    // The source and the mask cover the whole image; with a selection the frame hands over
    // the selection's box, which is merged with the matching part of them. A mismatch is
    // refused before anything (the undo entry included) happens.
    r.Check = [&](const TRSProcFrame&) {
        TRSBitmap* img = AttachedRSBitmap();
        return img != nullptr && SrcBitmap != nullptr && Mask != nullptr &&
               ProcOp(TRSProcOperation::MergeWithMask).Formats.Contains(SrcBitmap->PixelFormat()) &&
               procpixel::InFormats(*Mask, procpixel::Grey8Formats()) && SrcBitmap->Width() == img->Width() &&
               SrcBitmap->Height() == img->Height() && Mask->Width() == img->Width() &&
               Mask->Height() == img->Height();
    };
    r.Rule = [&](TRSProcFrame& F) {
        MergeBitmapMask(*F.Bitmap, *SrcBitmap, *Mask, F.x1, F.y1, F.x2, F.y2, F.OriginX, F.OriginY,
                        F.Progress());
        return !F.Aborted();
    };
    RunProcessing(r);
}

} // namespace rs
