// GIF frame composition (see rsgifcompose.h).
#include "rsgifcompose.h"

#include <algorithm>

#include "rsimagecheck.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {

namespace {

// Fills the part of Area inside the canvas with Colour and alpha A.
void FillArea(TRSBitmap& Canvas, const TRect& Area, TRGB Colour, uint8_t A) {
    const int32_t x0 = std::max(0, Area.Left), y0 = std::max(0, Area.Top);
    const int32_t x1 = std::min(Canvas.Width(), Area.Right), y1 = std::min(Canvas.Height(), Area.Bottom);
    TRSBitmap* alpha = Canvas.AlphaChannel();
    for (int32_t y = y0; y < y1; ++y) {
        auto* row = static_cast<TRGB*>(Canvas.GetScanLine(y));
        auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = x0; x < x1; ++x) {
            row[x] = Colour;
            a[x] = A;
        }
    }
}

// Draws Frame (rs24RGB) at (X, Y) over the canvas with its alpha (none: opaque), clipped
// to the canvas; the canvas's alpha keeps the larger of both values.
void DrawFrame(TRSBitmap& Canvas, TRSBitmap& Frame, int32_t X, int32_t Y) {
    TRSBitmap* fa = Frame.HasAlphaChannel() ? Frame.AlphaChannel() : nullptr;
    TRSBitmap* ca = Canvas.AlphaChannel();
    const int32_t x0 = std::max(0, X), y0 = std::max(0, Y);
    const int32_t x1 = std::min<int64_t>(Canvas.Width(), int64_t{X} + Frame.Width());
    const int32_t y1 = std::min<int64_t>(Canvas.Height(), int64_t{Y} + Frame.Height());
    for (int32_t y = y0; y < y1; ++y) {
        const auto* src = static_cast<const TRGB*>(Frame.GetScanLine(y - Y));
        const auto* sa = fa ? static_cast<const uint8_t*>(fa->GetScanLine(y - Y)) : nullptr;
        auto* dst = static_cast<TRGB*>(Canvas.GetScanLine(y));
        auto* da = static_cast<uint8_t*>(ca->GetScanLine(y));
        for (int32_t x = x0; x < x1; ++x) {
            const TRGB s = src[x - X];
            const int32_t a = sa ? sa[x - X] : 255;
            if (a == 255) {
                dst[x] = s;
            } else if (a > 0) {
                TRGB& d = dst[x];
                d.r = static_cast<uint8_t>((s.r * a + d.r * (255 - a) + 127) / 255);
                d.g = static_cast<uint8_t>((s.g * a + d.g * (255 - a) + 127) / 255);
                d.b = static_cast<uint8_t>((s.b * a + d.b * (255 - a) + 127) / 255);
            }
            da[x] = static_cast<uint8_t>(std::max<int32_t>(da[x], a));
        }
    }
    // A canvas that every frame so far covered opaquely is shown as an opaque picture.
    bool full = true;
    for (int32_t y = 0; y < ca->Height() && full; ++y) {
        const auto* a = static_cast<const uint8_t*>(ca->GetScanLine(y));
        full = std::all_of(a, a + ca->Width(), [](uint8_t v) { return v == 255; });
    }
    ca->SetFull(full);
}

// Whether a canvas of W x H stays within the readers' limits. The logical screen is only a
// number in the file: the canvas is bounded by the pixel budget, and may be as large as the
// frame drawn on it (Frame: its declared size, which its own read checked against its data,
// so a flat frame of a few kilobytes of LZW codes gets its canvas); a canvas larger than the
// frame is bounded like a frame by what the file's data can fill (DataBytes at the LZW
// ratio, counted at the canvas's four bytes a pixel), so a tiny file never makes a huge one.
bool CanvasFits(int32_t W, int32_t H, const TRSBitmap& Frame, int64_t DataBytes) {
    TRSImageHeader h;
    h.Width = W;
    h.Height = H;
    h.BitsPerPixel = 32;
    h.Compression = TRSCompressionKind::ckUnbounded; // the pixel budget only
    if (CheckImageHeader(h, DataBytes).Result == TRSReadResult::irFailed)
        return false;
    if (int64_t{W} * H <= int64_t{Frame.Width()} * Frame.Height())
        return true;
    h.Compression = TRSCompressionKind::ckLZW;
    return CheckImageHeader(h, DataBytes).Result != TRSReadResult::irFailed;
}

// A new canvas of W x H filled with the background, alpha 0.
std::unique_ptr<TRSBitmap> NewCanvas(int32_t W, int32_t H, TRGB Background, const TRSBitmap& Frame,
                                     int64_t DataBytes) {
    if (!CanvasFits(W, H, Frame, DataBytes))
        return nullptr;
    auto c = std::make_unique<TRSBitmap>();
    if (!c->Allocate(W, H, TRSPixelFormat::rs24RGB))
        return nullptr;
    FillArea(*c, TRect{0, 0, W, H}, Background, 0);
    return c;
}

// The canvas enlarged to W x H, kept at the top-left; the new area background, opaque.
bool EnlargeCanvas(std::unique_ptr<TRSBitmap>& Canvas, int32_t W, int32_t H, TRGB Background,
                   const TRSBitmap& Frame, int64_t DataBytes) {
    if (Canvas->Width() >= W && Canvas->Height() >= H)
        return true;
    const int32_t ow = Canvas->Width(), oh = Canvas->Height();
    if (!CanvasFits(std::max(W, ow), std::max(H, oh), Frame, DataBytes))
        return false;
    auto c = std::make_unique<TRSBitmap>();
    if (!c->Allocate(std::max(W, ow), std::max(H, oh), TRSPixelFormat::rs24RGB))
        return false;
    FillArea(*c, TRect{0, 0, c->Width(), c->Height()}, Background, 255);
    Canvas->CopyRectTo(c.get(), 0, 0, 0, 0, ow, oh, true);
    Canvas = std::move(c);
    return true;
}

} // namespace

bool ComposeGIFFrameOnto(TRSGIFComposeState& State, TRSBitmap& Frame, TIOParams& Params, int64_t DataBytes) {
    TIOParams& p = Params;
    const int32_t cw = std::max(p.GIF_WinWidth(), Frame.Width());
    const int32_t ch = std::max(p.GIF_WinHeight(), Frame.Height());
    const TRGB bg = p.GIF_Background();
    std::unique_ptr<TRSBitmap>& canvas = State.Canvas;
    // Dispose of the previous frame.
    if (State.Action == TRSGIFAction::ioGIF_RestorePrev && State.Saved) {
        auto c = std::make_unique<TRSBitmap>();
        c->Assign(State.Saved.get());
        canvas = std::move(c);
    } else if (State.Action == TRSGIFAction::ioGIF_DrawBackground && canvas && !canvas->IsEmpty()) {
        FillArea(*canvas, State.Area, bg, 0);
    }
    if (p.GIF_Action() == TRSGIFAction::ioGIF_RestorePrev) {
        State.Saved = std::make_unique<TRSBitmap>();
        if (canvas && !canvas->IsEmpty())
            State.Saved->Assign(canvas.get());
    }
    if (!canvas || canvas->IsEmpty()) {
        canvas = NewCanvas(cw, ch, bg, Frame, DataBytes);
        if (!canvas)
            return false;
    } else if (!EnlargeCanvas(canvas, cw, ch, bg, Frame, DataBytes)) {
        return false;
    }
    if (Frame.PixelFormat() != TRSPixelFormat::rs24RGB && !ConvertPixelFormat(Frame, TRSPixelFormat::rs24RGB))
        return false;
    DrawFrame(*canvas, Frame, p.GIF_XPos(), p.GIF_YPos());
    State.Area =
        TRect{p.GIF_XPos(), p.GIF_YPos(), p.GIF_XPos() + Frame.Width(), p.GIF_YPos() + Frame.Height()};
    State.Action = p.GIF_Action();
    p.SetGIF_Action(TRSGIFAction::ioGIF_DrawBackground);
    p.SetGIF_XPos(0);
    p.SetGIF_YPos(0);
    return true;
}

} // namespace rs
