// Acquisition into the multi-image target: where each image of a scanner or camera goes.
#include "rsacquireparams.h"
#include "rsdcimacquire.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rssquarepixels.h"
#include "rstwainparams.h"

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
        if (!T) {
            fAborting = true;
        } else {
            SetProgressTask(TRSTask::rstAcquisition);
            const TRSMIOImageCallBack Store = [this](TRSBitmap* Bitmap, TObject*& IOParams, int32_t DpiX,
                                                     int32_t DpiY) {
                DoAcquireBitmap(Bitmap, IOParams, DpiX, DpiY);
            };
            Done = fAcquireSource ? fAcquireSource(Store, OnProgress, fNativePixelFormat)
                                  : AcquireParams().Acquire(Store, OnProgress, fNativePixelFormat);
            if (!Done)
                fAborting = true;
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

TRSTwainParams& TRastrumMIO::TwainParams() {
    if (!fTwainParams)
        fTwainParams = std::make_unique<TRSTwainParams>(this, true);
    return *fTwainParams;
}

TRSDcimAcquire& TRastrumMIO::DCIMParams() {
    if (!fDCIMParams)
        fDCIMParams = std::make_unique<TRSDcimAcquire>(this);
    return *fDCIMParams;
}

TRSAcquireParams& TRastrumMIO::AcquireParams() {
    if (!fAcquireParams) {
        fAcquireParams = std::make_unique<TRSAcquireParams>(this);
        fAcquireParams->SetAttachedTwainParams(&TwainParams());
        fAcquireParams->SetAttachedDCIMParams(&DCIMParams());
    }
    return *fAcquireParams;
}

bool TRastrumMIO::SelectAcquireSource(TRSAcquireApis Apis, int32_t DeviceGlyphHue) {
    return AcquireParams().SelectSource(Apis, DeviceGlyphHue);
}

bool TRastrumMIO::SetAcquireSource(TRSAcquireApi Api, int32_t Location) {
    return AcquireParams().SetSource(Api, Location);
}

TRSAcquireSource TRastrumMIO::SelectedAcquireSource() {
    return AcquireParams().SelectedSource();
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
