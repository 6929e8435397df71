// The I/O component's acquisition calls over the front end the acquisition library makes.
#include <mutex>

#include "rastrumio.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Reads images from an acquisition source through a front end that each component makes on first
// use with the process-wide maker kept here. Acquire reads one image straight into the working
// bitmap, while TwainAcquireOpen starts a run whose pages arrive in NotifyAcquiredBitmap until
// NotifyAcquireClose ends it. fAcquireOpen links the two ways: while a run is open, Acquire
// returns true at once without reading. The lock guards the maker alone, not the front ends made
// with it.
std::mutex gAcquisitionMakerLock;
TIOAcquisitionMaker gAcquisitionMaker;

} // namespace

// The swap leaves the former maker in the parameter, so the caller gets it back and can install it
// again later.
TIOAcquisitionMaker SetIOAcquisitionMaker(TIOAcquisitionMaker Maker) {
    std::lock_guard<std::mutex> lock(gAcquisitionMakerLock);
    std::swap(gAcquisitionMaker, Maker);
    return Maker;
}

// Hands out a copy, so AcquisitionFrontEnd runs the maker with the lock released, and a maker that
// calls these two functions does not deadlock.
TIOAcquisitionMaker IOAcquisitionMaker() {
    std::lock_guard<std::mutex> lock(gAcquisitionMakerLock);
    return gAcquisitionMaker;
}

IRSIOAcquisition* TRastrumIO::AcquisitionFrontEnd() {
    // Made once and kept: a maker installed later does not replace it. Without a maker the result
    // is null, and the next call tries again.
    if (!fAcquisition) {
        if (TIOAcquisitionMaker make = IOAcquisitionMaker())
            fAcquisition = make(*this);
    }
    return fAcquisition.get();
}

bool TRastrumIO::FireAcquireBitmap(TRSBitmap* ABitmap, int32_t DpiX, int32_t DpiY) {
    bool handled = false;
    if (OnAcquireBitmap)
        OnAcquireBitmap(this, ABitmap, DpiX, DpiY, handled);
    return handled;
}

bool TRastrumIO::Acquire(bool bResetParams) {
    if (fAcquireOpen)
        return true;
    if (AsyncRuleApplies()) {
        StartWorker(TRSIOMethodTypes::rsAcquire, [this, bResetParams] { Acquire(bResetParams); });
        return true;
    }
    fAborting = false;
    if (!PrepareBitmap({})) {
        NotifyFinishWork();
        return false;
    }
    if (bResetParams)
        Params().SetDefaultParams();
    SetProgressTask(TRSTask::rstAcquisition);
    bool ok = false;
    IRSIOAcquisition* front = AcquisitionFrontEnd();
    if (front) {
        bool fromScanner = false;
        front->SetAborting(false);
        // The component's progress: a worker pauses and takes abort requests here, and an
        // abort asked through the component reaches the front end.
        const TRSProgressEvent progress = [this, front](TObject* Sender, int32_t Percent) {
            AsyncCheckpoint();
            NotifyProgress(Sender, Percent);
            if (fAborting)
                front->SetAborting(true);
        };
        ok = front->Acquire(*fRSBitmap, Params(), progress, NativePixelFormat(), fromScanner);
        // The front end's flag is taken over after the read, so an abort raised inside the front
        // end shows in the component too.
        fAborting = front->Aborting();
        if (ok) {
            // The image is already in the working bitmap, so the handler's answer is not used
            // here, unlike in NotifyAcquiredBitmap.
            FireAcquireBitmap(fRSBitmap, Params().DpiX(), Params().DpiY());
            if (fromScanner && fAutoAdjustDPI)
                AdjustDPI();
        }
    }
    Update();
    NotifyFinishWork();
    return ok;
}

bool TRastrumIO::SelectAcquireSource(TRSAcquireApis Apis, int32_t DeviceGlyphHue) {
    IRSIOAcquisition* front = AcquisitionFrontEnd();
    return front && front->SelectSource(Apis, DeviceGlyphHue);
}

bool TRastrumIO::SetAcquireSource(TRSAcquireApi Api, int32_t Location) {
    IRSIOAcquisition* front = AcquisitionFrontEnd();
    return front && front->SetSource(Api, Location);
}

bool TRastrumIO::SetAcquireSource(TRSAcquireApi Api, const std::string& Name) {
    IRSIOAcquisition* front = AcquisitionFrontEnd();
    return front && front->SetSource(Api, Name);
}

TRSAcquireSource TRastrumIO::SelectedAcquireSource() {
    IRSIOAcquisition* front = AcquisitionFrontEnd();
    return front ? front->SelectedSource() : TRSAcquireSource{};
}

std::string TRastrumIO::AcquireLastError() {
    // Reads the member directly, so that asking for the error never makes a front end.
    return fAcquisition ? fAcquisition->LastError() : std::string();
}

// The run reads on a worker and hands each page over through the main thread's queue, so it
// needs no window of the view: a component without a view runs one too.
bool TRastrumIO::TwainAcquireOpen() {
    if (fAcquireOpen)
        return false;
    IRSIOAcquisition* front = AcquisitionFrontEnd();
    if (!front)
        return false;
    fAborting = false;
    fAcquireOpen = front->OpenRun(
        NativePixelFormat(),
        [this](TRSBitmap* B, TObject*& P, int32_t DpiX, int32_t DpiY) {
            NotifyAcquiredBitmap(B, P, DpiX, DpiY);
        },
        [this] { NotifyAcquireClose(); });
    return fAcquireOpen;
}

// The end comes through NotifyAcquireClose once the run has stopped reading.
void TRastrumIO::TwainAcquireClose() {
    if (fAcquireOpen && fAcquisition)
        fAcquisition->CloseRun();
}

void TRastrumIO::NotifyAcquiredBitmap(TRSBitmap* ABitmap, TObject*& IOParams, int32_t DpiX, int32_t DpiY) {
    if (!ABitmap || !PrepareBitmap({}))
        return;
    // A page the handler reports as handled is not copied into the working bitmap, and IOParams
    // stays as it came.
    if (FireAcquireBitmap(ABitmap, DpiX, DpiY))
        return;
    IOParams = &Params();
    if (ABitmap != fRSBitmap)
        fRSBitmap->AssignEx(ABitmap, false);
    if (fAutoAdjustDPI)
        AdjustDPI();
    Update();
}

void TRastrumIO::NotifyAcquireClose() {
    // Cleared before the event, so that the handler can open the next run at once.
    fAcquireOpen = false;
    if (OnAcquireClose)
        OnAcquireClose(this);
}

} // namespace rs
