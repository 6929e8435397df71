// Acquisition into the multi-image target: where each image of a scanner or camera goes, and the
// component's acquisition front end.
#include "rsacquireparams.h"
#include "rsdcimacquire.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rsscannerrun.h"
#include "rssquarepixels.h"
#include "rstwainparams.h"

namespace rs {

// Brings scanned or camera images into the multi-image target, one entry per image. The four
// parameter objects and the scanner run live together in one block that is created on first use.
// Acquire delivers images through a callback before it returns, while TwainAcquireOpen starts a
// run that stays open and delivers through the same DoAcquireBitmap. Both set fNextToInsert first,
// and each stored image moves it on by one, so a batch keeps its order.
struct TRSMIOAcquisition {
    explicit TRSMIOAcquisition(TRastrumMIO* Owner) : Twain(Owner), Wia(Owner), Dcim(Owner), Front(Owner) {
        // Front is given the addresses of its sibling members, so the block has to stay where it
        // was built.
        Front.SetAttachedTwainParams(&Twain);
        Front.SetAttachedWIAParams(&Wia);
        Front.SetAttachedDCIMParams(&Dcim);
    }
    TRSTwainParams Twain;
    TRSWia Wia;
    TRSDcimAcquire Dcim;
    TRSAcquireParams Front;
    // Last: a run still reading is stopped and joined before the parameters it uses go.
    TRSScannerRun Run;
};

TRSAcquireParams& TRastrumMIO::AcquireParams() {
    // Created on first request; the other accessors call this first so that they can dereference
    // fAcquisition.
    if (!fAcquisition)
        fAcquisition = std::make_shared<TRSMIOAcquisition>(this);
    return fAcquisition->Front;
}

TRSTwainParams& TRastrumMIO::TwainParams() {
    AcquireParams();
    return fAcquisition->Twain;
}

TRSDcimAcquire& TRastrumMIO::DCIMParams() {
    AcquireParams();
    return fAcquisition->Dcim;
}

TRSWia& TRastrumMIO::WIAParams() {
    AcquireParams();
    return fAcquisition->Wia;
}

bool TRastrumMIO::Acquire(bool AppendAtEnd) {
    // An open run already feeds the target, so this reports success without resetting
    // fNextToInsert or fAborting under it.
    if (TwainAcquireIsOpen())
        return true;
    fAborting = false;
    bool Done = false;
    try {
        IRSMIOTarget* T = Target();
        TRSCustomMultiBitmap* C = T ? T->TargetContainer() : nullptr;
        const int32_t Count = C ? C->Count() : 0;
        // A view's insertion index is its selected image, or its count without one.
        fNextToInsert = !AppendAtEnd && T ? T->InsertionIndex() : Count;
        const auto intoTarget = [this](TRSBitmap* Bitmap, TObject*& IOParams, int32_t DpiX, int32_t DpiY) {
            DoAcquireBitmap(Bitmap, IOParams, DpiX, DpiY);
        };
        if (!T) {
            // Without a target there is nowhere to put images, so the call counts as aborted and
            // returns false.
            fAborting = true;
        } else if (fAcquireSource) {
            // A source function set on the component takes precedence over the selected device
            // API.
            SetProgressTask(TRSTask::rstAcquisition);
            Done = fAcquireSource(intoTarget, OnProgress, fNativePixelFormat);
            if (!Done)
                fAborting = true;
            Update();
        } else if (AcquireParams().SelectedSourceApi() == TRSAcquireApi::rsaNone) {
            fAborting = true; // no source chosen and no scanner to default to
        } else {
            SetProgressTask(TRSTask::rstAcquisition);
            Done = AcquireParams().Acquire(intoTarget, OnProgress, fNativePixelFormat);
            if (!Done)
                fAborting = true;
            Update();
        }
    } catch (...) {
        // An exception ends here as a false result, so DoFinishWork below still runs.
        Done = false;
    }
    DoFinishWork();
    return Done;
}

void TRastrumMIO::DoAcquireBitmap(TRSBitmap* Bitmap, TObject*& IOParams, int32_t DpiX, int32_t DpiY) {
    // A handler that sets Handled takes the image over: nothing is inserted and fNextToInsert
    // stays put.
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
    // The container may have shrunk since the index was set. With 3 images and an index of 5, the
    // image goes in at 3 and the next index becomes 4.
    const int32_t Next = std::clamp(fNextToInsert, 0, C->Count());
    fNextToInsert = Next;
    // The entry must exist before GetParams(Next) can return the parameters that belong to the new
    // image.
    T->InsertTargetImage(Next);
    TIOParams* Params = C->GetParams(Next);
    IOParams = Params;
    // A zero in either direction leaves the entry's own resolution untouched.
    if (Params && DpiX != 0 && DpiY != 0) {
        Params->SetDpiX(DpiX);
        Params->SetDpiY(DpiY);
    }
    // Runs after the DPI is stored and before the bitmap is handed over, so the target receives
    // the resampled pixels.
    if (Params && fAutoAdjustDPI)
        ResampleToSquarePixels(*Bitmap, *Params, fFilteredAdjustDPI);
    T->SetTargetImage(Next, Bitmap);
    if (OnAfterAcquireBitmap)
        OnAfterAcquireBitmap(this, Next);
    fNextToInsert = Next + 1;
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

bool TRastrumMIO::TwainAcquireIsOpen() const {
    return fAcquisition && fAcquisition->Run.IsOpen();
}

bool TRastrumMIO::TwainAcquireOpen() {
    AcquireParams();
    // Unlike Acquire, a second open is refused with false, and the running insertion index is
    // kept.
    if (fAcquisition->Run.IsOpen())
        return false;
    IRSMIOTarget* T = Target();
    TRSCustomMultiBitmap* C = T ? T->TargetContainer() : nullptr;
    fNextToInsert = T ? T->InsertionIndex() : (C ? C->Count() : 0);
    fAborting = false;
    return fAcquisition->Run.Open(
        fAcquisition->Front, fAcquisition->Twain, fNativePixelFormat,
        [this](TRSBitmap* B, TObject*& P, int32_t DpiX, int32_t DpiY) { DoAcquireBitmap(B, P, DpiX, DpiY); },
        [this] { DoAcquireClose(); });
}

void TRastrumMIO::TwainAcquireClose() {
    // Does not create the block: if it was never built, there is no run to close.
    if (fAcquisition)
        fAcquisition->Run.Close();
}

void TRastrumMIO::DoAcquireClose() {
    if (OnAcquireClose)
        OnAcquireClose(this);
}

} // namespace rs
