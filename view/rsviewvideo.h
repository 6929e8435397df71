#pragma once
// The image view's video (TRSViewVideo): the messages of a playing graph and of a source
// reader, each naming its object by its registered number, and the running or paused video's
// picture laid over the image where the view renders it. A part the view holds in its parts'
// holder; the view keeps its names (VideoNotice, PaintVideo) as one-line forwards
// (rastrumview_video.cpp). The definitions live in rsviewvideo.cpp.
//
// The part reads the I/O component from the shared context and where the image is drawn
// from the painting part, and keeps the rows of the last frame and the front buffer it draws
// them into; its host (IRSViewVideoHost) fires the view's video events, repaints and names
// the image bitmap.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics_types.h"

namespace rs {

class TBitmap;
class TObject;
class TRSBitmap;
class TRSViewContext;
class TRSViewPainting;
enum class TRSMediaFountationNotifyType : uint8_t;

// What the video asks of the view.
class IRSViewVideoHost {
  public:
    virtual ~IRSViewVideoHost() = default;
    // The view's OnMediaFoundationNotify and OnDShowNewFrame, each when set.
    virtual void VideoReaderNotice(TObject* Reader, TRSMediaFountationNotifyType Type) = 0;
    virtual void VideoNewFrame() = 0;
    // The view's OnDShowEvent; false when it has none (the part takes the event itself).
    virtual bool VideoEvent() = 0;
    // The whole client painted again at the next paint.
    virtual void VideoRepaint() = 0;
    // The image bitmap the view shows (null without one).
    virtual const TRSBitmap* VideoImage() = 0;
};

class TRSViewVideo {
  public:
    TRSViewVideo(TRSViewContext& Context, IRSViewVideoHost& Host, TRSViewPainting& Painting);
    ~TRSViewVideo();
    TRSViewVideo(const TRSViewVideo&) = delete;
    TRSViewVideo& operator=(const TRSViewVideo&) = delete;

    // A video message; false for any other notice.
    bool Notice(int32_t Msg, int32_t Param);
    // Front when no video renders into the view, else a copy of Front with the video's
    // picture over the image's drawn rectangle within Rect.
    TBitmap* Paint(TBitmap* Front, const TRect& Rect);

  private:
    TRSViewContext& fCtx;
    IRSViewVideoHost& fHost;
    TRSViewPainting& fPainting;
    // The front buffer with the video's picture, and the rows the frame came in.
    std::unique_ptr<TBitmap> fFront;
    std::vector<uint8_t> fRows;
};

} // namespace rs
