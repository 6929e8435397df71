// Acquisition into the multi-image target: where each image of a scanner or camera goes.
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rssquarepixels.h"

namespace rs {

bool TRastrumMIO::Acquire(bool AppendAtEnd) {
    fAborting = false;
    bool Done = false;
    try {
        IRSMIOTarget* T = Target();
        TRSCustomMultiBitmap* C = T ? T->TargetContainer() : nullptr;
        const int32_t Count = C ? C->Count() : 0;
        // A view's insertion index is its selected image, or its count without one.
        fNextToInsert = !AppendAtEnd && T ? T->InsertionIndex() : Count;
        if (!fAcquireSource || !T) {
            fAborting = true;
        } else {
            SetProgressTask(TRSTask::rstAcquisition);
            Done = fAcquireSource([this](TRSBitmap* Bitmap, TObject*& IOParams, int32_t DpiX,
                                         int32_t DpiY) { DoAcquireBitmap(Bitmap, IOParams, DpiX, DpiY); },
                                  OnProgress, fNativePixelFormat);
            Update();
        }
    } catch (...) {
        Done = false;
    }
    DoFinishWork();
    return Done;
}

void TRastrumMIO::DoAcquireBitmap(TRSBitmap* Bitmap, TObject*& IOParams, int32_t DpiX, int32_t DpiY) {
    if (OnAcquireBitmap) {
        bool Handled = false;
        OnAcquireBitmap(this, Bitmap, DpiX, DpiY, Handled);
        if (Handled)
            return;
    }
    IRSMIOTarget* T = Target();
    TRSCustomMultiBitmap* C = T ? T->TargetContainer() : nullptr;
    if (!C || !Bitmap)
        return;
    const int32_t Next = std::clamp(fNextToInsert, 0, C->Count());
    fNextToInsert = Next;
    T->InsertTargetImage(Next);
    TIOParams* Params = C->GetParams(Next);
    IOParams = Params;
    if (Params && DpiX != 0 && DpiY != 0) {
        Params->SetDpiX(DpiX);
        Params->SetDpiY(DpiY);
    }
    if (Params && fAutoAdjustDPI)
        ResampleToSquarePixels(*Bitmap, *Params, fFilteredAdjustDPI);
    T->SetTargetImage(Next, Bitmap);
    if (OnAfterAcquireBitmap)
        OnAfterAcquireBitmap(this, Next);
    fNextToInsert = Next + 1;
}

bool TRastrumMIO::TwainAcquireOpen() {
    fAborting = true;
    return false;
}

void TRastrumMIO::TwainAcquireClose() {}

void TRastrumMIO::DoAcquireClose() {
    if (OnAcquireClose)
        OnAcquireClose(this);
}

} // namespace rs
