// The Fourier transform through the processing component.
#include "rastrumproc.h"
#include "rsfft.h"
#include "rsresample.h"
#include "rsxbitmaps.h"

namespace rs {

std::unique_ptr<TRSFtImage> TRastrumProc::FTCreateImage(TRSFtImageType ImageType, int32_t NewWidth,
                                                        int32_t NewHeight) {
    std::unique_ptr<TRSFtImage> ft;
    TRSAnalysisRequest r(TRSProcOperation::FTCreateImage);
    r.Body = [&](TRSProcFrame& F) {
        TRSBitmap& img = *F.Bitmap;
        if (img.IsEmpty())
            return false;
        TRSBitmap* src = &img;
        TRSBitmap small;
        if (NewWidth >= 0 || NewHeight >= 0) {
            // A negative side follows the other one, keeping the proportions.
            if (NewWidth < 0)
                NewWidth = static_cast<int32_t>(static_cast<int64_t>(NewHeight) * img.Width() / img.Height());
            else if (NewHeight < 0)
                NewHeight = static_cast<int32_t>(static_cast<int64_t>(NewWidth) * img.Height() / img.Width());
            if (NewWidth < 1 || NewHeight < 1 || !small.Allocate(NewWidth, NewHeight, img.PixelFormat()))
                return false;
            StretchNearest(&img, &small);
            src = &small;
        }
        ft = std::make_unique<TRSFtImage>();
        // The transform keeps the component's own event for its later conversions.
        ft->OnProgress = OnProgress;
        ft->BuildFT(*src, ImageType);
        return true;
    };
    RunAnalysis(r);
    return ft;
}

// The image is replaced by the transform's result: undoable like any other edit.
void TRastrumProc::FTConvertFrom(TRSFtImage& ft) {
    if (ft.Imagetype() == TRSFtImageType::rsitUnknown)
        return;
    TRSProcRequest r(TRSProcOperation::FTConvertFrom);
    r.Rule = [&](TRSProcFrame& F) {
        ft.BuildBitmap(*F.Bitmap);
        return true;
    };
    RunRecorded(r);
}

void TRastrumProc::FTDisplayFrom(TRSFtImage& ft) {
    if (ft.Imagetype() == TRSFtImageType::rsitUnknown)
        return;
    TRSProcRequest r(TRSProcOperation::FTDisplayFrom);
    r.Rule = [&](TRSProcFrame& F) {
        ft.GetFTImage(*F.Bitmap);
        return true;
    };
    RunRecorded(r);
}

} // namespace rs
