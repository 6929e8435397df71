// GIF frame composition (see rsgifcompose.h).
#include "rsgifcompose.h"

#include <algorithm>
#include <cstring>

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

// Copies W x H pixels and their alpha from (SX, SY) of Src to (DX, DY) of Dst (both rs24RGB
// with an alpha channel; the rectangle lies inside both).
void CopyArea(TRSBitmap& Src, int32_t SX, int32_t SY, TRSBitmap& Dst, int32_t DX, int32_t DY, int32_t W,
              int32_t H) {
    TRSBitmap* sa = Src.AlphaChannel();
    TRSBitmap* da = Dst.AlphaChannel();
    for (int32_t y = 0; y < H; ++y) {
        std::memcpy(static_cast<TRGB*>(Dst.GetScanLine(DY + y)) + DX,
                    static_cast<const TRGB*>(Src.GetScanLine(SY + y)) + SX,
                    sizeof(TRGB) * static_cast<size_t>(W));
        std::memcpy(static_cast<uint8_t*>(da->GetScanLine(DY + y)) + DX,
                    static_cast<const uint8_t*>(sa->GetScanLine(SY + y)) + SX, static_cast<size_t>(W));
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
}

// Whether a canvas of W x H stays within the readers' limits. The logical screen is only a
// number in the file: the canvas is bounded by the pixel budget, and may be as large as the
// frame drawn on it (FramePixels: its declared size, which its own read checks against its
// data, so a flat frame of a few kilobytes of LZW codes gets its canvas); a canvas larger
// than the frame is bounded like a frame by what the file's data can fill (DataBytes at the
// LZW ratio, counted at the canvas's four bytes a pixel), so a tiny file never makes a huge
// one.
bool CanvasFits(int32_t W, int32_t H, int64_t FramePixels, int64_t DataBytes) {
    TRSImageHeader h;
    h.Width = W;
    h.Height = H;
    h.BitsPerPixel = 32;
    h.Compression = TRSCompressionKind::ckUnbounded; // the pixel budget only
    if (CheckImageHeader(h, DataBytes).Result == TRSReadResult::irFailed)
        return false;
    if (int64_t{W} * H <= FramePixels)
        return true;
    h.Compression = TRSCompressionKind::ckLZW;
    return CheckImageHeader(h, DataBytes).Result != TRSReadResult::irFailed;
}

// An empty canvas, to be stored where Like (when given) stores its image.
std::unique_ptr<TRSBitmap> EmptyCanvas(const TRSBitmap* Like) {
    auto c = std::make_unique<TRSBitmap>();
    if (Like) {
        c->SetMinFileSize(Like->MinFileSize());
        c->SetLocation(Like->Location());
    }
    return c;
}

// A new canvas of W x H filled with the background, alpha 0.
std::unique_ptr<TRSBitmap> NewCanvas(int32_t W, int32_t H, TRGB Background, int64_t FramePixels,
                                     int64_t DataBytes, const TRSBitmap* Like) {
    if (!CanvasFits(W, H, FramePixels, DataBytes))
        return nullptr;
    auto c = EmptyCanvas(Like);
    if (!c->Allocate(W, H, TRSPixelFormat::rs24RGB))
        return nullptr;
    FillArea(*c, TRect{0, 0, W, H}, Background, 0);
    return c;
}

// The canvas at W x H, kept at the top-left; a new area background, opaque.
bool ResizeCanvas(std::unique_ptr<TRSBitmap>& Canvas, int32_t W, int32_t H, TRGB Background,
                  const TRSBitmap* Like) {
    auto c = EmptyCanvas(Like);
    if (!c->Allocate(W, H, TRSPixelFormat::rs24RGB))
        return false;
    const int32_t kw = std::min(W, Canvas->Width()), kh = std::min(H, Canvas->Height());
    if (kw < W || kh < H)
        FillArea(*c, TRect{0, 0, W, H}, Background, 255);
    CopyArea(*Canvas, 0, 0, *c, 0, 0, kw, kh);
    Canvas = std::move(c);
    return true;
}

// The canvas enlarged to at least W x H; the new area background, opaque.
bool EnlargeCanvas(std::unique_ptr<TRSBitmap>& Canvas, int32_t W, int32_t H, TRGB Background,
                   int64_t FramePixels, int64_t DataBytes, const TRSBitmap* Like) {
    if (Canvas->Width() >= W && Canvas->Height() >= H)
        return true;
    const int32_t nw = std::max(W, Canvas->Width()), nh = std::max(H, Canvas->Height());
    return CanvasFits(nw, nh, FramePixels, DataBytes) && ResizeCanvas(Canvas, nw, nh, Background, Like);
}

// Keeps what a "restore previous" disposal of a frame over Area puts back; false when it
// cannot be held.
bool SaveUnder(TRSGIFComposeState& State, const TRect& Area) {
    State.HasSaved = true;
    State.Saved.reset();
    TRSBitmap* c = State.Canvas && !State.Canvas->IsEmpty() ? State.Canvas.get() : nullptr;
    State.SavedWidth = c ? c->Width() : 0;
    State.SavedHeight = c ? c->Height() : 0;
    State.SavedFull = c && c->AlphaChannel()->Full();
    const TRect a{std::max(0, Area.Left), std::max(0, Area.Top), std::min(State.SavedWidth, Area.Right),
                  std::min(State.SavedHeight, Area.Bottom)};
    State.SavedArea = a;
    if (!c || a.Right <= a.Left || a.Bottom <= a.Top)
        return true;
    State.Saved = std::make_unique<TRSBitmap>();
    if (!State.Saved->Allocate(a.Right - a.Left, a.Bottom - a.Top, TRSPixelFormat::rs24RGB))
        return false;
    CopyArea(*c, a.Left, a.Top, *State.Saved, 0, 0, a.Right - a.Left, a.Bottom - a.Top);
    return true;
}

// Puts back what SaveUnder kept: the canvas at its size then (none when there was none) with
// the part under the frame as it was.
bool RestoreSaved(TRSGIFComposeState& State, TRGB Background) {
    std::unique_ptr<TRSBitmap>& c = State.Canvas;
    if (State.SavedWidth <= 0 || !c || c->IsEmpty()) {
        c.reset();
        return true;
    }
    if ((c->Width() != State.SavedWidth || c->Height() != State.SavedHeight) &&
        !ResizeCanvas(c, State.SavedWidth, State.SavedHeight, Background, State.StoredLike))
        return false;
    if (State.Saved)
        CopyArea(*State.Saved, 0, 0, *c, State.SavedArea.Left, State.SavedArea.Top, State.Saved->Width(),
                 State.Saved->Height());
    c->AlphaChannel()->SetFull(State.SavedFull);
    return true;
}

std::unique_ptr<TRSBitmap> CopyOf(const std::unique_ptr<TRSBitmap>& B) {
    if (!B)
        return nullptr;
    auto c = std::make_unique<TRSBitmap>();
    c->Assign(B.get());
    return c;
}

} // namespace

TRSGIFComposeState CopyGIFComposeState(const TRSGIFComposeState& State) {
    TRSGIFComposeState s;
    s.Canvas = CopyOf(State.Canvas);
    s.Saved = CopyOf(State.Saved);
    s.SavedArea = State.SavedArea;
    s.SavedWidth = State.SavedWidth;
    s.SavedHeight = State.SavedHeight;
    s.SavedFull = State.SavedFull;
    s.HasSaved = State.HasSaved;
    s.Action = State.Action;
    s.Area = State.Area;
    s.Colours = State.Colours;
    s.Transparent = State.Transparent;
    s.Drawn = State.Drawn;
    s.DrawnFormat = State.DrawnFormat;
    s.StoredLike = State.StoredLike;
    return s;
}

bool BeginGIFFrame(TRSGIFComposeState& State, int32_t FrameWidth, int32_t FrameHeight,
                   const TIOParams& Params, int64_t DataBytes) {
    const TIOParams& p = Params;
    const int32_t cw = std::max(p.GIF_WinWidth(), FrameWidth);
    const int32_t ch = std::max(p.GIF_WinHeight(), FrameHeight);
    const int64_t framePixels = int64_t{FrameWidth} * FrameHeight;
    const TRGB bg = p.GIF_Background();
    std::unique_ptr<TRSBitmap>& canvas = State.Canvas;
    // Dispose of the previous frame.
    if (State.Action == TRSGIFAction::ioGIF_RestorePrev && State.HasSaved) {
        if (!RestoreSaved(State, bg))
            return false;
    } else if (State.Action == TRSGIFAction::ioGIF_DrawBackground && canvas && !canvas->IsEmpty()) {
        FillArea(*canvas, State.Area, bg, 0);
    }
    State.HasSaved = false;
    State.Saved.reset();
    const TRect area{p.GIF_XPos(), p.GIF_YPos(), p.GIF_XPos() + FrameWidth, p.GIF_YPos() + FrameHeight};
    if (p.GIF_Action() == TRSGIFAction::ioGIF_RestorePrev && !SaveUnder(State, area))
        return false;
    if (!canvas || canvas->IsEmpty()) {
        canvas = NewCanvas(cw, ch, bg, framePixels, DataBytes, State.StoredLike);
        if (!canvas)
            return false;
    } else if (!EnlargeCanvas(canvas, cw, ch, bg, framePixels, DataBytes, State.StoredLike)) {
        return false;
    }
    State.Area = area;
    State.Colours.fill(TRGB{0, 0, 0});
    State.Transparent = -1;
    return true;
}

void SetGIFFrameColours(TRSGIFComposeState& State, const TRGB* Colours, int32_t Count, int32_t Transparent) {
    State.Colours.fill(TRGB{0, 0, 0});
    std::copy_n(Colours, std::clamp(Count, 0, 256), State.Colours.begin());
    State.Transparent = Transparent;
}

void DrawGIFFrameRow(TRSGIFComposeState& State, int32_t Y, const uint8_t* Indices) {
    TRSBitmap& c = *State.Canvas;
    const int32_t y = State.Area.Top + Y;
    if (y < 0 || y >= c.Height())
        return;
    const int32_t X = State.Area.Left;
    const int32_t x0 = std::max(0, X), x1 = std::min(c.Width(), State.Area.Right);
    auto* dst = static_cast<TRGB*>(c.GetScanLine(y));
    auto* da = static_cast<uint8_t*>(c.AlphaChannel()->GetScanLine(y));
    const int32_t t = State.Transparent;
    for (int32_t x = x0; x < x1; ++x) {
        const uint8_t i = Indices[x - X];
        if (i == t)
            continue;
        dst[x] = State.Colours[i];
        da[x] = 255;
    }
}

void EndGIFFrame(TRSGIFComposeState& State, TIOParams& Params) {
    // A canvas that every frame so far covered opaquely is shown as an opaque picture.
    TRSBitmap* ca = State.Canvas->AlphaChannel();
    bool full = true;
    for (int32_t y = 0; y < ca->Height() && full; ++y) {
        const auto* a = static_cast<const uint8_t*>(ca->GetScanLine(y));
        full = std::all_of(a, a + ca->Width(), [](uint8_t v) { return v == 255; });
    }
    ca->SetFull(full);
    State.Action = Params.GIF_Action();
    Params.SetGIF_Action(TRSGIFAction::ioGIF_DrawBackground);
    Params.SetGIF_XPos(0);
    Params.SetGIF_YPos(0);
}

TRSIndexedFrameRows GIFCanvasRows(TRSGIFComposeState& State, const TIOParams& Params, int64_t DataBytes,
                                  std::function<bool(int32_t Width, int32_t Height)> Take) {
    State.Drawn = false;
    TRSIndexedFrameRows rows;
    rows.Begin = [&State, &Params, DataBytes, Take = std::move(Take)](
                     int32_t W, int32_t H, const TRGB* Colours, int32_t Transparent, TRSPixelFormat Format) {
        using enum TRSIndexedFrameRows::TChoice;
        if (Take && !Take(W, H))
            return ifrBitmap;
        if (!BeginGIFFrame(State, W, H, Params, DataBytes))
            return ifrRefuse;
        SetGIFFrameColours(State, Colours, 256, Transparent);
        State.Drawn = true;
        State.DrawnFormat = Format;
        return ifrRows;
    };
    rows.Row = [&State](int32_t Y, const uint8_t* Indices) { DrawGIFFrameRow(State, Y, Indices); };
    return rows;
}

bool ComposeGIFFrameOnto(TRSGIFComposeState& State, TRSBitmap& Frame, TIOParams& Params, int64_t DataBytes) {
    if (!BeginGIFFrame(State, Frame.Width(), Frame.Height(), Params, DataBytes))
        return false;
    if (Frame.PixelFormat() != TRSPixelFormat::rs24RGB && !ConvertPixelFormat(Frame, TRSPixelFormat::rs24RGB))
        return false;
    DrawFrame(*State.Canvas, Frame, State.Area.Left, State.Area.Top);
    EndGIFFrame(State, Params);
    return true;
}

} // namespace rs
