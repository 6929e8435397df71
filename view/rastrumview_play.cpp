// Frame playback of multi-image files: what the playback clock asks of the image view.
#include <algorithm>

#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_hosts_p.h"
#include "rastrumview_parts_p.h"
#include "rsmath.h"
#include "rsmessages.h"

namespace rs {

namespace {

// The file types whose pages show for a second when they state no delay: TIFF and PDF.
constexpr int32_t kTiffFileType = ft::TIFF;
constexpr int32_t kPdfFileType = ft::PDF;

// What the playback clock asks of the image view: its window timer, the shown frame's
// delay and the step to the next frame of its file.
class TRSViewPlayHost final : public IRSPlaybackHost {
  public:
    explicit TRSViewPlayHost(TRastrumView& View) : V(View) {}
    bool PlayArmTimer(int32_t IntervalMs) override;
    double PlayFrameDelay() override;
    TRSPlayStep PlayStep(bool Loop) override;

  private:
    TRastrumView& V;
};

bool TRSViewPlayHost::PlayArmTimer(int32_t IntervalMs) {
    if (IntervalMs <= 0) {
        V.KillWindowTimer(kPlayTimerId);
        return true;
    }
    return V.CanPaint() && V.SetWindowTimer(kPlayTimerId, IntervalMs);
}

double TRSViewPlayHost::PlayFrameDelay() {
    // Only a file of two or more images plays; asking creates no I/O component.
    if (!V.HasIO() || V.IO().Params().ImageCount() < 2)
        return -1;
    const TIOParams& p = V.IO().Params();
    const int32_t delay = p.ImageDelayTime();
    if (delay > 0)
        return delay;
    return (p.FileType() == kTiffFileType || p.FileType() == kPdfFileType) ? 1000 : 100;
}

TRSPlayStep TRSViewPlayHost::PlayStep(bool Loop) {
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
    if (last && !Loop)
        return TRSPlayStep::Stop();
    const int32_t index =
        io.Seek(last ? TRSIOSeekDestination::rsioSeekFirst : TRSIOSeekDestination::rsioSeekNext, "");
    // A frame that failed to load ends playback (the timer stays stopped and Playing says
    // so): the next tick would fail the same way.
    if (index < 0 || io.Aborting())
        return TRSPlayStep::Stop();
    // The new frame keeps the rhythm of its own delay.
    const double delay = PlayFrameDelay();
    return delay < 0 ? TRSPlayStep::Hold() : TRSPlayStep::Next(delay);
}

} // namespace

std::unique_ptr<IRSPlaybackHost> NewPlaybackHost(TRastrumView& View) {
    return std::make_unique<TRSViewPlayHost>(View);
}

// ---------------------------------------------------------------------------------------
// The clock under the view's names

bool TRastrumView::Playing() const {
    return fParts->PlayClock->Playing();
}

void TRastrumView::SetPlaying(bool Value) {
    fParts->PlayClock->SetPlaying(Value);
}

bool TRastrumView::PlayLoop() const {
    return fParts->PlayClock->Loop();
}

void TRastrumView::SetPlayLoop(bool Value) {
    fParts->PlayClock->SetLoop(Value);
}

double TRastrumView::PlaySpeed() const {
    return fParts->PlayClock->Speed();
}

void TRastrumView::SetPlaySpeed(double Value) {
    fParts->PlayClock->SetSpeed(Value);
}

int32_t TRastrumView::PlayInterval() const {
    return fParts->PlayClock->Interval();
}

void TRastrumView::PlayFrame() {
    fParts->PlayClock->Step();
}

void TRastrumView::DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) {
    ViewDblClick(ClientPt.X, ClientPt.Y, Shift.Contains(TShiftStateItem::ssShift));
}

} // namespace rs
