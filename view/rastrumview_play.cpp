// Frame playback of multi-image files.
#include <algorithm>

#include "rastrumio.h"
#include "rastrumview.h"
#include "rsmath.h"
#include "rsmessages.h"

namespace rs {

namespace {

// The file types whose pages show for a second when they state no delay: TIFF and PDF.
constexpr int32_t kTiffFileType = ft::TIFF;
constexpr int32_t kPdfFileType = ft::PDF;

} // namespace

void TRSViewPlayback::SetPlaying(bool Value) {
    if (Value == fPlaying)
        return;
    fPlaying = Value;
    if (fPlaying)
        StartPlayTimer();
    else
        StopPlayTimer();
}

void TRSViewPlayback::StartPlayTimer() {
    TRastrumView& V = View();
    StopPlayTimer();
    if (!fPlaying)
        return;
    int32_t interval = 0;
    // Only a file of two or more images plays; asking creates no I/O component.
    if (V.fRastrumIO && V.fRastrumIO->Params().ImageCount() >= 2) {
        TIOParams& p = V.fRastrumIO->Params();
        if (fPlaySpeed == 0)
            fPlaySpeed = 1;
        int32_t delay = p.ImageDelayTime();
        if (delay <= 0)
            delay = (p.FileType() == kTiffFileType || p.FileType() == kPdfFileType) ? 1000 : 100;
        // A negative speed would give a negative interval: the frame then shows at once.
        const double ms = static_cast<double>(delay) / fPlaySpeed;
        interval = static_cast<int32_t>(std::clamp<double>(Round(ms), 1.0, 0x7FFFFFFF));
    }
    if (interval > 0 && V.CanPaint() && V.SetWindowTimer(kPlayTimerId, interval)) {
        fPlayTimer = kPlayTimerId;
        fPlayInterval = interval;
    }
}

void TRSViewPlayback::StopPlayTimer() {
    if (fPlayTimer != 0) {
        View().KillWindowTimer(kPlayTimerId);
        fPlayTimer = 0;
        fPlayInterval = 0;
    }
}

void TRastrumView::TimerMessage(int32_t Id) {
    if (Id == kPlayTimerId)
        PlayFrame();
    else if (Id == kAutoScrollTimerId)
        MouseAutoScrollStep();
    else if (Id == kHandedWorkTimerId)
        HandedWorkNotice();
}

void TRSViewPlayback::PlayFrame() {
    TRastrumView& V = View();
    StopPlayTimer();
    if (!fPlaying)
        return;
    TRastrumIO& io = V.IO();
    // Frame loads report no progress: the handler is put back however the step ends.
    TRSProgressEvent progress = std::move(io.OnProgress);
    io.OnProgress = nullptr;
    struct TPutBack {
        TRastrumIO& IO;
        TRSProgressEvent& Saved;
        ~TPutBack() { IO.OnProgress = std::move(Saved); }
    } putBack{io, progress};

    const TIOParams& p = io.Params();
    const bool last = p.ImageIndex() >= p.ImageCount() - 1;
    // Without looping, playback ends on the last frame, which stays shown.
    if (last && !fPlayLoop) {
        SetPlaying(false);
        return;
    }
    const int32_t index =
        io.Seek(last ? TRSIOSeekDestination::rsioSeekFirst : TRSIOSeekDestination::rsioSeekNext, "");
    // A frame that failed to load ends playback (the timer stays stopped and Playing says
    // so): the next tick would fail the same way.
    if (index < 0 || io.Aborting()) {
        StopPlayTimer();
        fPlaying = false;
        return;
    }
    StartPlayTimer();
}

void TRastrumView::DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) {
    ViewDblClick(ClientPt.X, ClientPt.Y, Shift.Contains(TShiftStateItem::ssShift));
}

} // namespace rs
