// The image view's video (rsviewvideo.h): a new frame and a graph event of a playing graph,
// a source reader's notification, and the video's picture over the image.
#include "rsviewvideo.h"

#include <algorithm>
#include <cstring>

#include "rastrumio.h"
#include "rsmath.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewhelpers_p.h"
#include "rsviewpainting.h"
#include "rsxbitmaps.h"
#include "videonotify.h"

namespace rs {

namespace {

// The graph of the view's I/O component while it renders video, else nullptr.
IRSVideoGraph* RenderingVideoGraph(TRSViewContext& Ctx) {
    TRastrumIO* io = Ctx.Components().MadeIO();
    if (io == nullptr)
        return nullptr;
    auto* graph = dynamic_cast<IRSVideoGraph*>(io->DShowParamsIfMade());
    return graph && graph->RendersVideo() ? graph : nullptr;
}

} // namespace

TRSViewVideo::TRSViewVideo(TRSViewContext& Context, IRSViewVideoHost& Host, TRSViewPainting& Painting)
    : fCtx(Context), fHost(Host), fPainting(Painting) {}
TRSViewVideo::~TRSViewVideo() = default;

bool TRSViewVideo::Notice(int32_t Msg, int32_t Param) {
    if (Msg == WM_VIEWMFNOTIFY) {
        TObject* reader = LiveVideoObject(static_cast<int32_t>(static_cast<uint32_t>(Param) >> 8));
        if (reader)
            fHost.VideoReaderNotice(reader, static_cast<TRSMediaFountationNotifyType>(Param & 0xFF));
        return true;
    }
    if (Msg != WM_VIEWDSHOWNEWFRAME && Msg != WM_VIEWDSHOWEVENT)
        return false;
    // A message of a graph destroyed since it was posted finds nothing.
    auto* graph = dynamic_cast<IRSVideoGraph*>(LiveVideoObject(Param));
    if (!graph)
        return true;
    if (Msg == WM_VIEWDSHOWNEWFRAME) {
        // No new frame is told while the handler runs.
        graph->SetAcceptNextFrame(false);
        if (graph->Connected())
            fHost.VideoNewFrame();
        if (!LiveVideoObject(Param))
            return true;
        // The renderer is the view: the new frame is painted with the next paint.
        if (graph == RenderingVideoGraph(fCtx))
            fHost.VideoRepaint();
        graph->SetAcceptNextFrame(true);
        return true;
    }
    if (!graph->Connected())
        return true;
    if (fHost.VideoEvent())
        return true;
    int32_t event = 0;
    if (graph->GetEventCode(event) && event == 1)
        graph->SetEndOfStream(true);
    return true;
}

TBitmap* TRSViewVideo::Paint(TBitmap* Front, const TRect& Rect) {
    IRSVideoGraph* graph = Front ? RenderingVideoGraph(fCtx) : nullptr;
    int32_t w = 0, h = 0;
    const TRSBitmap* image = fHost.VideoImage();
    if (!graph || !image || image->Width() <= 0 || image->Height() <= 0 ||
        !graph->RenderedFrame(w, h, fRows) || w <= 0 || h <= 0 ||
        fRows.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 3)
        return Front;
    int32_t xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc;
    fPainting.RenderRectangles(xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc);
    // The image's drawn source window in the video's pixels (the video need not have the
    // image's size), drawn over the image's drawn rectangle.
    const double sx = static_cast<double>(w) / image->Width(), sy = static_cast<double>(h) / image->Height();
    const int32_t x0 = TruncToInt32(xSrc * sx), y0 = TruncToInt32(ySrc * sy);
    const int32_t sw = TruncToInt32(dxSrc * sx), sh = TruncToInt32(dySrc * sy);
    const int32_t fw = Front->Width(), fh = Front->Height();
    const TRect clip{std::max({Rect.Left, xDst, 0}), std::max({Rect.Top, yDst, 0}),
                     std::min({Rect.Right, xDst + dxDst, fw}), std::min({Rect.Bottom, yDst + dyDst, fh})};
    if (sw <= 0 || sh <= 0 || dxDst <= 0 || dyDst <= 0 || clip.Right <= clip.Left || clip.Bottom <= clip.Top)
        return Front;
    SizedWindowBuffer(fFront, fw, fh);
    const size_t row = static_cast<size_t>(w) * 3;
    for (int32_t y = Rect.Top < 0 ? 0 : Rect.Top; y < std::min(Rect.Bottom, fh); ++y) {
        uint8_t* d = fFront->ScanLine(y);
        const int32_t left = std::max(Rect.Left, 0), right = std::min(Rect.Right, fw);
        if (right > left)
            std::memcpy(d + 3 * left, Front->ScanLine(y) + 3 * left, static_cast<size_t>(right - left) * 3);
        if (y < clip.Top || y >= clip.Bottom)
            continue;
        // Nearest pixel of the source window, as the renderer stretches without a filter.
        const int32_t vy = std::clamp(y0 + static_cast<int32_t>(int64_t{y - yDst} * sh / dyDst), 0, h - 1);
        const uint8_t* s = fRows.data() + row * static_cast<size_t>(vy);
        for (int32_t x = clip.Left; x < clip.Right; ++x) {
            const int32_t vx =
                std::clamp(x0 + static_cast<int32_t>(int64_t{x - xDst} * sw / dxDst), 0, w - 1);
            std::memcpy(d + 3 * x, s + 3 * vx, 3);
        }
    }
    return fFront.get();
}

} // namespace rs
