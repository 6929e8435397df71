#pragma once
// The image view's video (TRSViewVideo): the messages of a playing graph and of a source
// reader, each naming its object by its registered number, and the running or paused video's
// picture laid over the image where the view renders it. A part the view holds in its parts'
// holder; the view keeps its names (VideoNotice, PaintVideo) as one-line forwards. The
// definitions live in the view's unit rastrumview_video.cpp.
//
// The part works on the view through its public interface (its I/O component, its image and
// the image's drawn rectangle, the video events) and keeps the rows of the last frame and the
// front buffer it draws them into.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics_types.h"

namespace rs {

class TBitmap;
class TRastrumView;

class TRSViewVideo {
  public:
    explicit TRSViewVideo(TRastrumView& View);
    ~TRSViewVideo();
    TRSViewVideo(const TRSViewVideo&) = delete;
    TRSViewVideo& operator=(const TRSViewVideo&) = delete;

    // A video message; false for any other notice.
    bool Notice(int32_t Msg, int32_t Param);
    // Front when no video renders into the view, else a copy of Front with the video's
    // picture over the image's drawn rectangle within Rect.
    TBitmap* Paint(TBitmap* Front, const TRect& Rect);

  private:
    TRastrumView& V;
    // The front buffer with the video's picture, and the rows the frame came in.
    std::unique_ptr<TBitmap> fFront;
    std::vector<uint8_t> fRows;
};

} // namespace rs
