// The image view's side of its video (rsviewvideo.h): the host that fires the view's video
// events, and the view's names of the part.
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewvideo.h"

namespace rs {

namespace {

class TVideoHost final : public IRSViewVideoHost {
  public:
    explicit TVideoHost(TRastrumView& View) : V(View) {}
    void VideoReaderNotice(TObject* Reader, TRSMediaFountationNotifyType Type) override {
        if (V.OnMediaFoundationNotify)
            V.OnMediaFoundationNotify(&V, Reader, Type);
    }
    void VideoNewFrame() override {
        if (V.OnDShowNewFrame)
            V.OnDShowNewFrame(&V);
    }
    bool VideoEvent() override {
        if (!V.OnDShowEvent)
            return false;
        V.OnDShowEvent(&V);
        return true;
    }
    void VideoRepaint() override { V.InvalidateClient(); }
    const TRSBitmap* VideoImage() override { return V.RSBitmap(); }

  private:
    TRastrumView& V;
};

} // namespace

std::unique_ptr<IRSViewVideoHost> NewVideoHost(TRastrumView& View) {
    return std::make_unique<TVideoHost>(View);
}

bool TRastrumView::VideoNotice(int32_t Msg, int32_t Param) {
    return fParts->Video->Notice(Msg, Param);
}

TBitmap* TRastrumView::PaintVideo(TBitmap* Front, const TRect& Rect) {
    return fParts->Video->Paint(Front, Rect);
}

} // namespace rs
