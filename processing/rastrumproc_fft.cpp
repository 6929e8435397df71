// The Fourier transform through the processing component.
#include "rastrumproc.h"
#include "rsfft.h"
#include "rsresample.h"
#include "rsxbitmaps.h"

namespace rs {

std::unique_ptr<TRSFtImage> TRastrumProc::FTCreateImage(TRSFtImageType ImageType, int32_t NewWidth,
                                                        int32_t NewHeight) {
    if (!GetWorkBitmap(TRSPixelFormatSet{TRSPixelFormat::rs24RGB}, true) || fRSBitmap->IsEmpty())
        return nullptr;
    TRSBitmap& img = *fRSBitmap;
    TRSBitmap* src = &img;
    TRSBitmap small;
    if (NewWidth >= 0 || NewHeight >= 0) {
        // A negative side follows the other one, keeping the proportions.
        if (NewWidth < 0)
            NewWidth = static_cast<int32_t>(static_cast<int64_t>(NewHeight) * img.Width() / img.Height());
        else if (NewHeight < 0)
            NewHeight = static_cast<int32_t>(static_cast<int64_t>(NewWidth) * img.Height() / img.Width());
        if (NewWidth < 1 || NewHeight < 1 || !small.Allocate(NewWidth, NewHeight, img.PixelFormat()))
            return nullptr;
        StretchNearest(&img, &small);
        src = &small;
    }
    SetProgressTask(TRSTask::rstAnalysis);
    auto ft = std::make_unique<TRSFtImage>();
    ft->OnProgress = OnProgress;
    ft->BuildFT(*src, ImageType);
    DoFinishWork();
    return ft;
}

void TRastrumProc::FTConvertFrom(TRSFtImage& ft) {
    if (ft.Imagetype() == TRSFtImageType::rsitUnknown || !GetWorkBitmap(TRSPixelFormatSet{}, true))
        return;
    // The image is replaced: undoable like any other edit.
    if (fAutoUndo)
        SaveUndo(ProcCaption(TMsgLanguageWords::RSMSG_FFT), TRSUndoSource::rsuImage, true, 0);
    ft.BuildBitmap(*fRSBitmap);
    Update();
    DoFinishWork();
}

void TRastrumProc::FTDisplayFrom(TRSFtImage& ft) {
    if (ft.Imagetype() == TRSFtImageType::rsitUnknown || !GetWorkBitmap(TRSPixelFormatSet{}, true))
        return;
    if (fAutoUndo)
        SaveUndo(ProcCaption(TMsgLanguageWords::RSMSG_FREQUENCYDOMAINIMAGE), TRSUndoSource::rsuImage, true,
                 0);
    ft.GetFTImage(*fRSBitmap);
    Update();
    DoFinishWork();
}

} // namespace rs
