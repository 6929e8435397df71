// The layers' free drawing routines (see rsxlayers_draw.h).
#include "rsxlayers_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "graphics.h"
#include "rsgeometry.h"
#include "rsimagecheck.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsutils.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// LineAngle hands back radians, so the routines below divide its result by kDegToRad to work in
// degrees and multiply by it again before calling sin or cos.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;

// Sizes with a single value, such as a border width or a font height, follow the smaller zoom so
// that they don't outgrow the axis that is shrunk more. Zooms of 2.0 and 0.5 give 0.5.
double SmallerZoom(double ZoomX, double ZoomY) {
    return std::min(ZoomX, ZoomY);
}

// Puts back what the drawing routines change on the canvas: smoothing, text rendering and
// the text outline width, whatever way the routine ends.
class TCanvasStateGuard {
  public:
    // Smoothing and text rendering are read here, before the routine changes them, so the guard
    // has to be created ahead of the first SetSmoothing or SetTextRenderingFor call.
    explicit TCanvasStateGuard(TRSCanvas& Canvas)
        : fCanvas(Canvas), fSmoothing(Canvas.SmoothingMode()), fText(Canvas.TextRendering()) {}
    ~TCanvasStateGuard() {
        // The outline width isn't put back to an earlier value but set to 0, so that text drawn
        // later on the same canvas gets no outline from this layer. Font, pen and brush aren't
        // restored at all; code that follows must set them itself.
        fCanvas.TextStyling().SetBorderWidth(0);
        fCanvas.SetTextRendering(fText);
        fCanvas.SetSmoothingMode(fSmoothing);
    }
    // A copy would restore the canvas a second time, at a moment nobody chose, so copying is ruled
    // out.
    TCanvasStateGuard(const TCanvasStateGuard&) = delete;
    TCanvasStateGuard& operator=(const TCanvasStateGuard&) = delete;

  private:
    TRSCanvas& fCanvas;
    TRSCanvasSmoothingMode fSmoothing;
    TRSTextRenderingHintMode fText;
};

void SetSmoothing(TRSCanvas& Canvas, bool AntiAlias) {
    Canvas.SetSmoothingMode(AntiAlias ? TRSCanvasSmoothingMode::rssmAntialias
                                      : TRSCanvasSmoothingMode::rssmBestPerformance);
}

void SetTextRenderingFor(TRSCanvas& Canvas, bool AntiAlias) {
    Canvas.SetTextRendering(AntiAlias ? TRSTextRenderingHintMode::rstrTextRenderingHintAntiAlias
                                      : TRSTextRenderingHintMode::rstrTextRenderingHintSingleBitPerPixel);
}

// The outline width is the one value scaled by the zoom; the colours, transparencies and gradient
// are taken as they are. The first fill colour isn't part of the styling: the drawing routines put
// the font's colour into the brush just before they draw the text.
void ApplyTextStyling(TRSCanvas& Canvas, const TRSLayerTextStyling& S, double Zoom) {
    TRSCanvasTextStyling& t = Canvas.TextStyling();
    t.SetBorderWidth(RoundToInt32(Zoom * S.OutlineWidth));
    t.BorderColor = S.OutlineColor;
    t.BorderLineJoin = S.OutlineJoin;
    t.FillTransparency1 = S.FillTransparency1;
    t.FillTransparency2 = S.FillTransparency2;
    t.FillColor2 = S.FillColor2;
    t.FillGradient = S.FillGradient;
}

// The drawn points in layer coordinates, unless a fast drawing at another zoom.
void RecordDrawn(TDPointArrayRec& Drawn, std::span<const TDPoint> Pts, double ZoomX, double ZoomY,
                 int32_t Mode) {
    // A fast drawing at another zoom leaves the record as it was, because dividing its rounded
    // pixels by the zoom would give coarser points than the ones already held. At zoom 1.0 in both
    // directions mode 1 records like the other modes.
    if (Mode == 1 && (ZoomX != 1.0 || ZoomY != 1.0))
        return;
    SetDPointArrayCount(Drawn, static_cast<int32_t>(Pts.size()));
    for (size_t i = 0; i < Pts.size(); ++i)
        Drawn.Pts[i] = TDPoint{Pts[i].X / ZoomX, Pts[i].Y / ZoomY};
}

// A border needs both a colour and a width of at least 1. DrawLayerText uses this and FillVisible
// to decide on the inset, the margins and whether a box is drawn.
bool BoxVisible(const TRSBoxStyle& S) {
    return S.BorderColor != clNone && S.BorderWidth >= 1;
}

bool FillVisible(const TRSBoxStyle& S) {
    return S.FillColor != clNone;
}

// These are the shapes that look the same after a half turn and that DrawBasicShapeScaled can draw
// directly, with no cached outline.
bool IsBasicShape(TRSShape Shape) {
    return Shape == TRSShape::rssEllipse || Shape == TRSShape::rssRectangle ||
           Shape == TRSShape::rssRoundRect;
}

// Removes the last character (a whole UTF-8 sequence) and the blanks before it.
void DropLastCharacter(std::string& s) {
    // Continuation bytes have the form 10xxxxxx, so this loop strips them and the next step takes
    // the lead byte. "25 °" ends in the bytes C2 B0: B0 goes here, C2 goes next, then the blank,
    // which leaves "25". An empty string passes through unchanged.
    while (!s.empty() && (static_cast<uint8_t>(s.back()) & 0xC0) == 0x80)
        s.pop_back();
    if (!s.empty())
        s.pop_back();
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
}

// The rectangle is only ever widened, so it must start from a real point. Starting from a zero
// rectangle would always pull the origin into the bounds.
void GrowBounds(TRect& R, int32_t X, int32_t Y) {
    R.Left = std::min(R.Left, X);
    R.Top = std::min(R.Top, Y);
    R.Right = std::max(R.Right, X);
    R.Bottom = std::max(R.Bottom, Y);
}

// A layout coordinate worked out in 64 bits, saturated to Int32: a layer read from a record
// may lie anywhere, be any width and carry a label of any length.
int32_t SatInt32(int64_t V) {
    // Clamping comes before the cast, since narrowing an out-of-range value would wrap a far right
    // edge round to a negative one. The sums passed in must already be formed in 64 bits.
    return static_cast<int32_t>(
        std::clamp<int64_t>(V, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Pen for the line and angle layers: solid in Color at Width (psClear at 0).
void SetLinePen(TRSCanvas& Canvas, TColor Color, int32_t Width) {
    TRSPen& pen = Canvas.Pen();
    if (Width > 0 && Color != clNone) {
        pen.SetStyle(TPenStyle::psSolid);
        pen.SetWidth(static_cast<float>(Width));
        pen.SetColor(Color);
    } else {
        pen.SetStyle(TPenStyle::psClear);
    }
    // Mode and transparency are set in both branches because the pen is shared by everything drawn
    // on the canvas and may still carry another layer's settings.
    pen.SetMode(TPenMode::pmCopy);
    pen.SetTransparency(255);
}

} // namespace

// ---------------------------------------------------------------------------
// Point-array records

void SetDPointArrayCount(TDPointArrayRec& Rec, int32_t Count) {
    // A negative count is treated as 0. When the storage is too small, twice the wanted count is
    // allocated and the old points are lost: asking for 3 allocates 6, and a later 5 fits without
    // allocating. Otherwise old values stay in the slots. Either way the caller must write all
    // Count points after this call.
    Count = std::max(Count, 0);
    if (Count == Rec.PtCount)
        return;
    if (Rec.AllocPtCount < Count) {
        Rec.Pts.assign(static_cast<size_t>(Count) * 2, TDPoint{});
        Rec.AllocPtCount = Count * 2;
    }
    Rec.PtCount = Count;
}

void SetDPointArrayFromPoints(TDPointArrayRec& Rec, std::span<const TPoint> Points) {
    SetDPointArrayCount(Rec, static_cast<int32_t>(Points.size()));
    for (size_t i = 0; i < Points.size(); ++i)
        Rec.Pts[i] = TDPoint{static_cast<double>(Points[i].X), static_cast<double>(Points[i].Y)};
}

// Points must not refer to Rec's own storage: setting the count may reallocate it, and the span
// would then point at freed memory.
void SetDPointArrayFromDPoints(TDPointArrayRec& Rec, std::span<const TDPoint> Points) {
    SetDPointArrayCount(Rec, static_cast<int32_t>(Points.size()));
    std::copy(Points.begin(), Points.end(), Rec.Pts.begin());
}

// The storage is kept for the next use. A count of 0 also tells CacheShapeOutline to build its
// outline again, so this is the way to drop a cached border shape after its shape or proportions
// change.
void ClearDPointArrayRec(TDPointArrayRec& Rec) {
    Rec.PtCount = 0;
}

// Unlike ClearDPointArrayRec this gives the memory back. AllocPtCount has to go to 0 together with
// the vector, or SetDPointArrayCount would believe that the storage still exists and skip
// allocating.
void FreeDPointArrayRec(TDPointArrayRec& Rec) {
    Rec.Pts.clear();
    Rec.Pts.shrink_to_fit();
    Rec.PtCount = 0;
    Rec.AllocPtCount = 0;
}

// ---------------------------------------------------------------------------
// Work bitmaps

namespace {
// A bitmap that already has the wanted size and format is reused with its old pixels, which is why
// both callers fill it straight afterwards.
void PrepareLayerBitmap(std::unique_ptr<TRSBitmap>& Bitmap, int32_t Width, int32_t Height,
                        TRSPixelFormat Format) {
    if (!Bitmap)
        Bitmap = std::make_unique<TRSBitmap>();
    if (Bitmap->Width() != Width || Bitmap->Height() != Height || Bitmap->PixelFormat() != Format)
        Bitmap->Allocate(Width, Height, Format);
}

// A premultiplied channel value of cover Alpha (1..254) as the plain colour, rounded.
uint8_t UnpremultipliedChannel(uint8_t Value, uint32_t Alpha) {
    // The result is Value * 255 / Alpha with half the divisor added for rounding. A value of 64
    // under a cover of 128 gives (16320 + 64) / 128 = 128. The cap matters when rounding in the
    // blend left a value above its cover: 130 under 128 would come to 259. Alpha must not be 0, so
    // FinishKindBitmap handles that case itself.
    return static_cast<uint8_t>(std::min<uint32_t>(255, (Value * 255u + Alpha / 2) / Alpha));
}

// One bitmap is shared by all callers and created on demand, so its contents last only until the
// next user draws into it.
std::unique_ptr<TRSBitmap>& ScratchBitmap() {
    static std::unique_ptr<TRSBitmap> b;
    return b;
}
} // namespace

void PrepareLayerBitmap24(std::unique_ptr<TRSBitmap>& Bitmap, int32_t Width, int32_t Height, TColor Color) {
    PrepareLayerBitmap(Bitmap, Width, Height, TRSPixelFormat::rs24RGB);
    Bitmap->Fill(static_cast<double>(Color));
}

// The pixels start white with an alpha of 0. PrepareKindBitmap starts from zero bytes instead,
// because its pixels are divided by their cover later; the two preparations can't be exchanged.
void PrepareLayerBitmap32(std::unique_ptr<TRSBitmap>& Bitmap, int32_t Width, int32_t Height) {
    PrepareLayerBitmap(Bitmap, Width, Height, TRSPixelFormat::rs32RGB);
    Bitmap->Fill(static_cast<double>(ToColor(0xFFFFFF)));
    Bitmap->AlphaFill(0, false);
}

TRSLayerTextStyling LayerTextStylingOf(const TRSCanvasTextStyling& S) {
    // The values are matched to the fields by position, so the order here must follow the order of
    // declaration in TRSLayerTextStyling.
    return TRSLayerTextStyling{S.BorderWidth(),     S.BorderColor, S.BorderLineJoin, S.FillTransparency1,
                               S.FillTransparency2, S.FillColor2,  S.FillGradient};
}

void ResetLayerFont(TFont& Font, int32_t Size) {
    Font.SetCharset(DEFAULT_CHARSET);
    Font.SetColor(clBlack);
    Font.SetSize(Size);
    Font.SetName("Arial");
    Font.SetStyle(TFontStyles{});
}

// First half of a pair: draw on the returned canvas, then call FinishKindBitmap with the same
// EnableAlpha. The canvas belongs to Dest, so it must not be used after Dest is reallocated or
// finished. Sizes below 1 are raised to 1, so an empty layer still gets a canvas.
TRSCanvas& PrepareKindBitmap(TRSBitmap& Dest, int32_t Width, int32_t Height, bool EnableAlpha) {
    const TRSPixelFormat Format = EnableAlpha ? TRSPixelFormat::rs32RGB : TRSPixelFormat::rs24RGB;
    Width = std::max(Width, 1);
    Height = std::max(Height, 1);
    // A layer larger than the pixel budget (a size read from a file) is laid out and drawn on
    // one pixel: its measures stay right and the drawing is clipped away, where a canvas of its
    // size cannot exist (or would be a file of gigabytes).
    if (int64_t{Width} * Height > ImagePixelBudget())
        Width = Height = 1;
    if (Dest.Width() != Width || Dest.Height() != Height || Dest.PixelFormat() != Format) {
        // Success is checked twice, by the return value and by the size actually reached. If
        // either disagrees, one pixel is allocated so that the layer can still be laid out.
        if (!Dest.Allocate(Width, Height, Format) || Dest.Width() != Width || Dest.Height() != Height)
            Dest.Allocate(1, 1, Format);
    }
    if (EnableAlpha) {
        // The canvas blends into the four bytes as premultiplied colour (a pixel it covers
        // by half holds half the colour): they start at zero, and FinishKindBitmap divides
        // the cover out again. A transparent white start would leave half-covered pixels
        // half white, and the alpha would fade them a second time.
        Dest.Fill(TRGBA{0, 0, 0, 0});
        Dest.AlphaFill(0, false);
    } else {
        Dest.Fill(static_cast<double>(ToColor(0xFFFFFF)));
    }
    TRSCanvas* C = Dest.RSCanvas();
    // With no canvas there is nothing to return a reference to, so this raises an exception;
    // callers needn't test the result.
    if (!C)
        throw ERSException(SLayerDrawingNoCanvas());
    // Source-over blending makes overlapping strokes build up their cover, and FinishKindBitmap
    // relies on finding colours multiplied by exactly that cover.
    C->SetCompositingMode(TRSCanvasCompositingMode::rsCompositingModeSourceOver,
                          TRSCanvasCompositingQuality::rsCompositingQualityDefault);
    return *C;
}

void FinishKindBitmap(TRSBitmap& Dest, bool EnableAlpha) {
    // Without alpha the pixels are already plain 24-bit colour on white, so dropping the alpha
    // channel is all that remains. With alpha, a bitmap that isn't 32-bit is left untouched, so a
    // second call does nothing.
    if (!EnableAlpha) {
        Dest.RemoveAlphaChannel(false, 0);
        return;
    }
    if (Dest.PixelFormat() != TRSPixelFormat::rs32RGB)
        return;
    // Handed on as image layers hold their pixels, 24-bit colour beside the alpha channel:
    // the effects (the drop shadow among them) read the pixels as 24-bit.
    // The bitmap's own conversion to 24 bits belongs to the processing library (above this
    // floor): the pixels move here by a plain loop.
    const int32_t W = Dest.Width(), H = Dest.Height();
    TRSBitmap Out;
    Out.Allocate(W, H, TRSPixelFormat::rs24RGB);
    TRSBitmap* A = Out.AlphaChannel();
    // Stays true while every pixel has a cover of 255; one lesser pixel clears it. The flag is
    // then stored on the alpha channel with SetFull.
    bool Full = true;
    for (int32_t y = 0; y < H; ++y) {
        const auto* src = static_cast<const TRGBA*>(Dest.GetScanLine(y));
        auto* rgb = static_cast<TRGB*>(Out.GetScanLine(y));
        auto* a = static_cast<uint8_t*>(A->GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t al = src[x].a;
            if (al == 255) {
                rgb[x] = TRGB{src[x].b, src[x].g, src[x].r};
            } else if (al == 0) {
                rgb[x] = TRGB{255, 255, 255}; // no cover: white
                Full = false;
            } else {
                rgb[x] = TRGB{UnpremultipliedChannel(src[x].b, al), UnpremultipliedChannel(src[x].g, al),
                              UnpremultipliedChannel(src[x].r, al)};
                Full = false;
            }
            a[x] = static_cast<uint8_t>(al);
        }
    }
    A->SetFull(Full);
    // The finished pixels change places with the 32-bit ones, which are freed with Out at the end
    // of the routine. All drawing must therefore be done before this call.
    Dest.Swap(&Out);
}

// Each target pixel is made from a 2 x 2 block, and a colour counts by its own alpha, so that
// invisible pixels don't bleed into edges. With one red pixel at alpha 255 and three white ones at
// 0, the sum is 255: the colour stays pure red and the alpha becomes (255 + 2) / 4 = 64. An odd
// last row or column is left out, so 5 x 5 becomes 2 x 2.
void HalveSupersampled(TRSBitmap& Big, TRSBitmap& Half) {
    const int32_t W = Big.Width() / 2, H = Big.Height() / 2;
    TRSBitmap* BA = Big.AlphaChannelOpt();
    // An alpha channel that exists but is empty counts as none; reading scan lines from it would
    // find no pixels.
    const bool Alpha = BA && !BA->IsEmpty();
    Half.Allocate(std::max(W, 1), std::max(H, 1), TRSPixelFormat::rs24RGB);
    // With no whole block to average, or with a source that isn't 24-bit, Half becomes plain
    // white, and fully transparent if the source had alpha. The loops below rely on three bytes
    // per pixel.
    if (W < 1 || H < 1 || Big.PixelFormat() != TRSPixelFormat::rs24RGB) {
        Half.Fill(static_cast<double>(ToColor(0xFFFFFF)));
        if (Alpha)
            Half.AlphaFill(0, false);
        return;
    }
    TRSBitmap* HA = Alpha ? Half.AlphaChannel() : nullptr;
    bool Full = true;
    for (int32_t y = 0; y < H; ++y) {
        const auto* s0 = static_cast<const uint8_t*>(Big.GetScanLine(2 * y));
        const auto* s1 = static_cast<const uint8_t*>(Big.GetScanLine(2 * y + 1));
        auto* d = static_cast<uint8_t*>(Half.GetScanLine(y));
        const uint8_t* a0 = HA ? static_cast<const uint8_t*>(BA->GetScanLine(2 * y)) : nullptr;
        const uint8_t* a1 = HA ? static_cast<const uint8_t*>(BA->GetScanLine(2 * y + 1)) : nullptr;
        uint8_t* da = HA ? static_cast<uint8_t*>(HA->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < W; ++x) {
            const int32_t i = 2 * x;
            // Without alpha each weight is 1, so the sum is 4 and the formula below turns into a
            // plain average. The largest total, 4 * 255 * 255 = 260100, fits easily in 32 bits.
            const uint32_t w[4] = {a0 ? a0[i] : 1u, a0 ? a0[i + 1] : 1u, a1 ? a1[i] : 1u,
                                   a1 ? a1[i + 1] : 1u};
            const uint32_t sum = w[0] + w[1] + w[2] + w[3];
            for (int c = 0; c < 3; ++c) {
                // All four pixels are invisible, so there is no colour to average and the division
                // would be by zero. White is stored, as FinishKindBitmap does for pixels without
                // cover.
                if (sum == 0) {
                    d[3 * x + c] = 255;
                    continue;
                }
                const uint32_t v = s0[3 * i + c] * w[0] + s0[3 * i + 3 + c] * w[1] + s1[3 * i + c] * w[2] +
                                   s1[3 * i + 3 + c] * w[3];
                d[3 * x + c] = static_cast<uint8_t>((v + sum / 2) / sum);
            }
            if (da) {
                da[x] = static_cast<uint8_t>((sum + 2) / 4);
                Full = Full && da[x] == 255;
            }
        }
    }
    if (HA)
        HA->SetFull(Full);
}

// The reference stays valid until FreeLayerScratchBitmap is called. Size and contents are whatever
// the last user left, so prepare the bitmap before drawing.
TRSBitmap& LayerScratchBitmap() {
    auto& b = ScratchBitmap();
    if (!b)
        b = std::make_unique<TRSBitmap>();
    return *b;
}

void FreeLayerScratchBitmap() {
    ScratchBitmap().reset();
}

// ---------------------------------------------------------------------------
// Outlines and boxes

void DrawLayerOutline(TRSCanvas& Canvas, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                      double ZoomX, double ZoomY, const TDPointArrayRec& Points, bool Closed,
                      TDPointArrayRec& DrawnPoints, const TRSBoxStyle& Style, bool AntiAlias, int32_t Angle,
                      double AspectRatio, int32_t Mode) {
    // With no points, nothing is drawn and DrawnPoints keeps its old contents. This happens, for
    // example, when CacheShapeOutline found no catalogue hook.
    if (Points.PtCount <= 0)
        return;
    const int32_t W = Width - 1, H = Height - 1;
    int32_t A = 360 - Angle;
    NormalizeAngleInt(A);

    int32_t border = Style.BorderColor == clNone ? 0 : Style.BorderWidth;
    // A border that is wanted never vanishes when zoomed out: width 3 at zoom 0.1 rounds to 0 and
    // is raised to 1. Width 0 or colour clNone stays 0.
    if (border > 0)
        border = std::max(1, RoundToInt32(border * SmallerZoom(ZoomX, ZoomY)));
    // A gradient needs two different colours that both exist; in all other cases the fill is drawn
    // plain in FillColor.
    const bool gradient = Style.FillGradient != TRSGDIPlusGradient::gpgNone &&
                          Style.FillColor2 != Style.FillColor && Style.FillColor != clNone &&
                          Style.FillColor2 != clNone;

    bool mirrorX = false, mirrorY = false, swap = false;
    // Quarter turns are made by mirroring and swapping the unit coordinates, which is exact and
    // fills the box without a second fit. With A = 90 the outline's top left corner (0, 0) gets v
    // = 1 and, after the swap, lands at the right end of the top edge. Other angles, and boxes of
    // a fixed ratio, go through RotateDPoints below.
    if (AspectRatio == 0) {
        mirrorX = A == 180 || A == 270;
        mirrorY = A == 90 || A == 180;
        swap = A == 90 || A == 270;
    }

    // The area for the points is smaller than the box by the border, since a pen straddles its
    // path and would otherwise spill over the edge. D0x and D0y keep the measures of the whole box
    // for the last fit, while Dx and Dy follow the box of fixed ratio when there is one.
    const double D0x = std::max(0, W - border), D0y = std::max(0, H - border);
    int32_t L = Left, T = Top, W1 = W, H1 = H;
    double Dx = D0x, Dy = D0y;
    if (AspectRatio != 0) {
        FitImageBounds(RoundToInt32(AspectRatio * 1000), 1000, L, T, W1, H1, true, true, true, true, 0,
                       false);
        Dx = std::max(0, W1 - border);
        Dy = std::max(0, H1 - border);
    }

    const int32_t n = Points.PtCount;
    double minX, minY, maxX, maxY;
    GetDPointsBounds(Points.Used(), n, minX, minY, maxX, maxY);
    // A span of at least 1 prevents a division by zero for a flat outline: a horizontal line has
    // maxY equal to minY, and all its points then get v = 0.
    const double sx = std::max(1.0, maxX - minX), sy = std::max(1.0, maxY - minY);
    // Integer division: borders of 1, 3 and 4 give 1, 2 and 2, and no border gives 0. It moves the
    // path inwards so that the stroke begins inside the box.
    const double p = (border + 1) / 2;
    std::vector<TDPoint> pts(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        double u = (Points.Pts[size_t(i)].X - minX) / sx, v = (Points.Pts[size_t(i)].Y - minY) / sy;
        if (mirrorX)
            u = 1 - u;
        if (mirrorY)
            v = 1 - v;
        pts[size_t(i)] =
            swap ? TDPoint{p + L + Dx * v, p + T + Dy * u} : TDPoint{p + L + Dx * u, p + T + Dy * v};
    }
    // A turned outline sticks out of its box, so it is turned round the centre and then fitted
    // back in. With a fixed ratio this happens inside the fitted box, and the next step enlarges
    // the result to the whole box while keeping its proportions.
    if (A % 90 != 0 || AspectRatio != 0) {
        RotateDPoints(pts, -A, static_cast<double>(Round(border / 2.0 + L + W1 / 2.0)),
                      static_cast<double>(Round(border / 2.0 + T + H1 / 2.0)));
        FitDPointsToRect(pts, n, static_cast<double>(Round(border / 2.0 + L)),
                         static_cast<double>(Round(border / 2.0 + T)), static_cast<double>(Round(L + Dx)),
                         static_cast<double>(Round(T + Dy)), AspectRatio != 0);
    }
    if (AspectRatio != 0)
        FitDPointsToRect(pts, n, static_cast<double>(Round(border / 2.0 + Left)),
                         static_cast<double>(Round(border / 2.0 + Top)),
                         static_cast<double>(Round(Left + D0x)), static_cast<double>(Round(Top + D0y)), true);
    if (Mode == 2 || Mode == 3) {
        // Nothing is drawn, but the points that would be are recorded: a polyline's
        // measuring passes give its drawn points so.
        RecordDrawn(DrawnPoints, pts, ZoomX, ZoomY, Mode);
        return;
    }

    // Recording happens in a destructor so that it takes place even if drawing throws. It refers
    // to pts, so it must be declared after pts. The smoothing guard comes later still and
    // therefore runs first.
    struct TRecordOnExit {
        TDPointArrayRec& Drawn;
        const std::vector<TDPoint>& Pts;
        double Zx, Zy;
        int32_t Mode;
        ~TRecordOnExit() { RecordDrawn(Drawn, Pts, Zx, Zy, Mode); }
    } record{DrawnPoints, pts, ZoomX, ZoomY, Mode};
    const TRSCanvasSmoothingMode savedSmoothing = Canvas.SmoothingMode();
    struct TRestoreSmoothing {
        TRSCanvas& C;
        TRSCanvasSmoothingMode M;
        ~TRestoreSmoothing() { C.SetSmoothingMode(M); }
    } restore{Canvas, savedSmoothing};
    SetSmoothing(Canvas, AntiAlias);

    // Pen and brush are left changed when the routine returns; only the smoothing is put back.
    // Code that draws on the canvas afterwards must choose its own pen and brush.
    TRSPen& pen = Canvas.Pen();
    if (border < 1) {
        pen.SetStyle(TPenStyle::psClear);
    } else {
        pen.SetStyle(TPenStyle::psSolid);
        pen.SetWidth(static_cast<float>(border));
        pen.SetColor(Style.BorderColor);
    }
    pen.SetMode(TPenMode::pmCopy);
    pen.SetLineJoin(TRSCanvasPenLineJoin::rsljRound);
    pen.SetTransparency(static_cast<int32_t>(ScaleTo255(Style.BorderOpacity)));
    TRSBrush& brush = Canvas.Brush();
    if (Style.FillColor == clNone) {
        brush.SetStyle(TBrushStyle::bsClear);
    } else {
        brush.SetStyle(TBrushStyle::bsSolid);
        brush.SetColor(Style.FillColor);
        brush.SetTransparency(static_cast<int32_t>(ScaleTo255(Style.FillOpacity)));
    }
    if (gradient) {
        brush.SetBackColor(Style.FillColor2);
        brush.SetBackTransparency(static_cast<int32_t>(ScaleTo255(Style.FillOpacity)));
        brush.SetGradient(Style.FillGradient, TRect{L, T, L + W1, T + H1});
    } else {
        // The brush is shared, so a gradient from an earlier box has to be switched off explicitly
        // or it would show up in this plain fill.
        brush.SetGradient(TRSGDIPlusGradient::gpgNone, TRect{});
    }
    if (Closed)
        Canvas.PolygonD(pts);
    else
        Canvas.PolylineD(pts);
}

void DrawBasicShapeScaled(TRSCanvas& Canvas, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                          const TRSBoxStyle& Style, double ZoomX, double ZoomY, TRSShape Shape,
                          bool AntiAlias) {
    const double z = SmallerZoom(ZoomX, ZoomY);
    int32_t bw = 0;
    // The same rule as in DrawLayerOutline: a visible border keeps at least one pixel at any zoom,
    // so both ways of drawing a box agree on its thickness.
    if (Style.BorderColor != clNone && Style.BorderWidth > 0)
        bw = std::max(1, RoundToInt32(Style.BorderWidth * z));
    DrawShapeOnCanvas(Canvas, Left, Top, Width, Height, Style.BorderColor, bw, Style.BorderOpacity,
                      Style.FillColor, Style.FillColor2, Style.FillGradient, Style.FillOpacity, Shape,
                      RoundToInt32(20 * z), AntiAlias);
}

// ---------------------------------------------------------------------------
// Text in a box

namespace {

// Measures the text at the negated text angle; the size is the unturned text's.
TSize MeasureLayerText(TRSCanvas& Canvas, const std::string& Text, const TRect& Box, int32_t Angle) {
    // An empty text is 0 x 0 without asking the canvas; DrawLayerText and ContentBoxNeededSize
    // rely on it adding nothing.
    if (Text.empty())
        return TSize{0, 0};
    return Canvas.MeasureText(Text, Box, -Angle);
}

// The border shape's unit outline, made once into the cache: the catalogue outline in a
// 1000 x 1000 box with the box's own width:height ratio.
void CacheShapeOutline(TDPointArrayRec& Cache, TRSShape Shape, double AspectRatio) {
    // A filled cache is used whatever Shape and AspectRatio are now. The owner must empty it with
    // ClearDPointArrayRec when either changes, or the old outline is stretched into the new box.
    if (Cache.PtCount > 0)
        return;
    const auto& hooks = ShapeCatalogueHooks();
    // The shape catalogue is reached through a hook. If none is installed, the cache stays empty
    // and DrawLayerOutline then draws nothing.
    if (!hooks.GetShapePoints)
        return;
    std::vector<TPoint> pts;
    hooks.GetShapePoints(pts, Shape, 0, 0, 1000, 1000, 0, false, 0, AspectRatio);
    SetDPointArrayFromPoints(Cache, pts);
}

} // namespace

TSize ContentBoxNeededSize(TRSCanvas& Canvas, int64_t Right, int64_t Bottom, TRSShape BorderShape,
                           bool BorderOrFillVisible, double HorzMargin, double VertMargin, double ZoomX,
                           double ZoomY) {
    int64_t extraX = 0, extraY = 0;
    // Shapes other than the two rectangles cut into the corners of the box, so the text gets extra
    // room the size of one "W" in each direction.
    if (BorderShape != TRSShape::rssRectangle && BorderShape != TRSShape::rssRoundRect) {
        const TSize w = MeasureLayerText(Canvas, "W", TRect{0, 0, 10000, 10000}, 0);
        extraX = w.cx;
        extraY = w.cy;
    }
    // Margins are fractions of the box on each side, hence the factor 2. With Right = 99, no extra
    // room, a margin of 0.05 and zoom 1, this adds 0.05 * 2 * 100 = 10, and the width becomes 99 +
    // 10 + 1 = 110. The shape's extra room is added first, so the margin applies to it too.
    if (BorderOrFillVisible) {
        extraX += RoundToInt32(HorzMargin * 2 * static_cast<double>(Right + extraX + 1) * ZoomX);
        extraY += RoundToInt32(VertMargin * 2 * static_cast<double>(Bottom + extraY + 1) * ZoomY);
    }
    return TSize{SatInt32(Right + extraX + 1), SatInt32(Bottom + extraY + 1)};
}

// Modes 0 and 1 draw, mode 2 works out the size the text needs, and the rest lay out without
// painting. The box comes in zoomed pixels; Out.TextRect is divided by the zoom, whereas
// Out.DrawnRect stays in zoomed pixels. The steps depend on their order: the font must be scaled
// before measuring, and overflow must be settled before the text is placed.
void DrawLayerText(TRSCanvas& Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                   const TRSLayerTextParams& P, TDPointArrayRec& CachedShapePoints,
                   TDPointArrayRec& DrawnPoints, TRSLayerTextResult& Out) {
    TCanvasStateGuard guard(Canvas);
    const double z = SmallerZoom(P.ZoomX, P.ZoomY);
    const int32_t mode = P.Mode;

    // 1. Styling and rendering.
    ApplyTextStyling(Canvas, P.Styling, z);
    SetTextRenderingFor(Canvas, P.AntiAlias);

    // 2. Inset and spacing.
    const bool boxVisible = BoxVisible(P.Box), fillVisible = FillVisible(P.Box);
    // The inset is the border plus 3, scaled: a border of 2 at zoom 1 gives 5 pixels. A box with
    // no visible border has no inset, even if it is filled.
    const int32_t b = boxVisible ? RoundToInt32(z * (P.Box.BorderWidth + 3)) : 0;
    int32_t q;
    if ((mode == 0 || mode == 1) && P.Alignment == TRSAlignment::rsjCenter)
        q = 0;
    else if (mode == 2)
        q = RoundToInt32(2 * z);
    else
        q = RoundToInt32(2 - z * P.Styling.OutlineWidth);

    // 3. Angle and font.
    int32_t angle = P.TextAngle;
    NormalizeAngleInt(angle);
    TFont* font = Canvas.Font();
    if (font) {
        // The layer's font is copied into the canvas font afresh on each call, so scaling the
        // height starts from the layer's own size. Without P.Font the canvas font is scaled in
        // place and isn't restored, so repeated calls at a zoom other than 1 need a font passed
        // in.
        if (P.Font)
            font->Assign(*P.Font);
        font->SetHeight(RoundToInt32(font->Height() * z));
    }

    // 4. A box of a fixed ratio, possibly turned.
    if (P.AspectRatio != 0 && P.Layout == TRSLayout::rslCenter && P.Alignment == TRSAlignment::rsjCenter) {
        int32_t l = Left, t = Top, w = Right - Left, h = Bottom - Top;
        FitImageBounds(RoundToInt32(P.AspectRatio * 1000), 1000, l, t, w, h, true, true, true, true, 0,
                       false);
        if (P.BorderRotate != 0) {
            // Finds the upright rectangle that just fits the outer box once it is turned by
            // BorderRotate: the corners are turned, fitted into the outer box, then turned back.
            // The corners run top left, top right, bottom right, bottom left, and the reads below
            // depend on that order.
            std::array<TPoint, 4> c{TPoint{l, t}, TPoint{l + w, t}, TPoint{l + w, t + h}, TPoint{l, t + h}};
            RotatePoints(c, 4, P.BorderRotate, l + w / 2, t + h / 2);
            FitPointsToRect(c, 4, Left, Top, Right, Bottom, true);
            RotatePoints(c, 4, -P.BorderRotate, (Left + Right) / 2, (Top + Bottom) / 2);
            l = c[0].X;
            t = c[1].Y;
            w = c[1].X - c[0].X;
            h = c[3].Y - c[1].Y;
        }
        Left = l;
        Top = t;
        Right = l + w;
        Bottom = t + h;
    }
    // W and H are fixed here, after the box of fixed ratio has been chosen. If a text that can't
    // be wrapped changes Bottom later, the margins and text offsets still use this height.
    const int32_t W = Right - Left, H = Bottom - Top;

    // 5. Margins.
    int32_t hm = 0, vm = 0;
    // In mode 2 the box isn't known yet, so a margin taken as a fraction of it would mean nothing.
    // That mode adds margins from the text's own size further down.
    if (mode != 2 && (boxVisible || fillVisible)) {
        hm = RoundToInt32(W * P.HorzMargin);
        vm = RoundToInt32(H * P.VertMargin);
    }

    // 6. Measuring.
    std::string text = P.Text;
    const TRect unbounded{Left, Top, Left + 10000, Top + 10000};
    TSize m;
    if (!P.WordWrap || mode == 2) {
        m = MeasureLayerText(Canvas, text, unbounded, angle);
    } else {
        m = MeasureLayerText(Canvas, text, TRect{Left, Top, Right, Bottom}, angle);
        // A text that cannot be wrapped into the box takes its own height; an empty text
        // keeps the box (it would shrink to nothing and take the border and fill along).
        if ((m.cx <= 0 || m.cy <= 0) && !text.empty()) {
            m = MeasureLayerText(Canvas, text, unbounded, angle);
            Bottom = Top + m.cy;
        }
    }
    double tw = m.cx + 2.0 * q, th = m.cy;

    // 7. Overflow.
    if (mode != 2 && !P.WordWrap && !text.empty()) {
        double avail = P.MaxTextWidth;
        // With no limit given, the room comes from the box: its width for upright or upside-down
        // text, otherwise the length of a line through the box at the text's angle.
        // DrawLineLayerContent passes its own limit for labels along the line.
        if (avail == 0) {
            if (angle % 180 == 0) {
                avail = Right - Left;
            } else {
                TPoint e1, e2;
                GetLineEndsFromAngle(TRect{Left, Top, Right, Bottom}, angle, e1, e2);
                avail = PointDistance(e1.X, e1.Y, e2.X, e2.Y);
            }
        }
        avail -= 2.0 * b + hm;
        const double boxHeight = Bottom - Top;
        switch (P.TextOverflow) {
        // Characters are dropped one at a time and the text is measured again with its dots: "ab
        // cd" becomes "ab c...", then "ab...", since the blank goes along with the c. If nothing
        // is left before the text fits, the dots are dropped too and the text is hidden.
        case TRSTextOverflow::rsoTruncate:
            if (tw > avail) {
                std::string t = text;
                for (;;) {
                    DropLastCharacter(t);
                    if (t.empty())
                        break;
                    const TSize mt = MeasureLayerText(Canvas, t + "...", unbounded, angle);
                    tw = mt.cx + 2.0 * q;
                    th = mt.cy;
                    if (tw <= avail)
                        break;
                }
                text = t.empty() ? std::string() : t + "...";
            }
            break;
        case TRSTextOverflow::rsoShrink:
            if (font) {
                const double th0 = th;
                while (tw > avail || th > boxHeight) {
                    const int32_t fh = font->Height();
                    // Font heights may be negative, so the size is judged from both signs and
                    // stepped by 1 towards 0. Height 7 is the smallest that gets tried: if the
                    // text is still too big there, it is hidden. This also guarantees that the
                    // loop ends.
                    if (fh >= -7 && fh <= 7) {
                        text.clear();
                        break;
                    }
                    font->SetHeight(fh < 0 ? fh + 1 : fh - 1);
                    const TSize ms = MeasureLayerText(Canvas, text, unbounded, angle);
                    tw = ms.cx + 2.0 * q;
                    th = ms.cy;
                }
                // A label beside a line was placed for its full height, so a shrunk one would
                // float away from the line. It moves towards the line by the height it lost: at
                // angle 0, going from 20 to 14 pixels moves a label above the line down by 6, and
                // one below it (LabelSide 2) up by 6.
                if (!text.empty() && P.LabelSide != 0) {
                    const double dh = th0 - th, a = angle * kDegToRad;
                    int32_t dx = TruncToInt32(std::sin(a) * dh), dy = TruncToInt32(std::cos(a) * dh);
                    if (P.LabelSide == 2) {
                        dx = -dx;
                        dy = -dy;
                    }
                    Left += dx;
                    Right += dx;
                    Top += dy;
                    Bottom += dy;
                }
            }
            break;
        case TRSTextOverflow::rsoHide:
            if (tw > avail || th > boxHeight)
                text.clear();
            break;
        }
        // A text emptied by any of the rules keeps its padding as width and has no height, so the
        // placing below doesn't use measures of text that is no longer drawn.
        if (text.empty()) {
            tw = 2.0 * q;
            th = 0;
        }
    }

    // 8. and 9. Extents, the size a mode-2 layout needs, the position.
    const double r = -angle * kDegToRad;
    // The upright box round the turned text. For 100 x 20 pixels, an angle of 90 gives 20 x 100,
    // and 45 gives about 85 x 85.
    const double ex = std::fabs(std::cos(r)) * tw + std::fabs(std::sin(r)) * th;
    const double ey = std::fabs(std::sin(r)) * tw + std::fabs(std::cos(r)) * th;
    if (mode == 2) {
        // A text of any length at any place: the sums are saturated.
        Right = SatInt32(int64_t{Left} + TruncToInt32(ex) + 3 * int64_t{b} +
                         2 * int64_t{RoundToInt32(tw * P.HorzMargin)});
        Bottom = SatInt32(int64_t{Top} + TruncToInt32(ey) + 2 * int64_t{b} +
                          2 * int64_t{RoundToInt32(th * P.VertMargin)});
        Out.NeededSize = ContentBoxNeededSize(Canvas, Right, Bottom, P.BorderShape, boxVisible || fillVisible,
                                              P.HorzMargin, P.VertMargin, P.ZoomX, P.ZoomY);
    } else {
        Out.NeededSize = TSize{0, 0};
    }
    int32_t x, y;
    switch (P.Alignment) {
    case TRSAlignment::rsjLeft:
        x = Left + b + hm;
        break;
    case TRSAlignment::rsjRight:
        x = Left + TruncToInt32(Right - Left - ex) - b - hm;
        break;
    // A centred text wider than its box gets a negative offset and sticks out on both sides alike.
    // A 60 pixel text in a box from 0 to 100 starts at 20.
    default:
        x = Left + TruncToInt32(Right - Left - ex) / 2;
        break;
    }
    switch (P.Layout) {
    case TRSLayout::rslBottom:
        y = TruncToInt32(Bottom - ey) - b - vm;
        break;
    case TRSLayout::rslCenter:
        y = Top + TruncToInt32(Bottom - Top - ey) / 2;
        break;
    default:
        y = Top + b + vm;
        break;
    }

    // 10. The text rectangle.
    TRect textRect{x, y, Right, Bottom};
    Out.TextRect = TRect{RoundToInt32(x / P.ZoomX), RoundToInt32(y / P.ZoomY), RoundToInt32(Right / P.ZoomX),
                         RoundToInt32(Bottom / P.ZoomY)};
    // The rectangle is lengthened just for drawing; Out.TextRect was taken above and keeps the
    // box's bottom.
    if (angle == 0)
        textRect.Bottom += static_cast<int32_t>(th);
    Out.ShownText = text;

    // 11. Drawing.
    if (mode == 0 || mode == 1) {
        if (boxVisible || fillVisible) {
            const int32_t bw = Right - Left + 1, bh = Bottom - Top + 1;
            // The direct route is open only to shapes that a half turn leaves alone and to boxes
            // without a fixed ratio. Everything else goes through the cached outline, which can be
            // turned and fitted. Right and Bottom are inclusive, hence the + 1 in the width and
            // height.
            if (IsBasicShape(P.BorderShape) && P.BorderRotate % 180 == 0 && P.AspectRatio == 0) {
                DrawBasicShapeScaled(Canvas, Left, Top, bw, bh, P.Box, P.ZoomX, P.ZoomY, P.BorderShape,
                                     P.AntiAlias);
            } else {
                CacheShapeOutline(CachedShapePoints, P.BorderShape, bh > 0 ? double(bw) / bh : 1.0);
                DrawLayerOutline(Canvas, Left, Top, bw, bh, P.ZoomX, P.ZoomY, CachedShapePoints, true,
                                 DrawnPoints, P.Box, P.AntiAlias, P.BorderRotate, P.AspectRatio, mode);
            }
        }
        if (!text.empty()) {
            // Drawing a box without a fill leaves the brush clear, so it must be made solid again
            // here or the text would have nothing to be filled with.
            Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
            if (font)
                Canvas.Brush().SetColor(font->Color());
            // The offsets are fractions of the box: 0.1 of a 200 pixel width moves the text by 20
            // pixels. They move the drawn text alone; the reported rectangles don't include them.
            const int32_t ox = RoundToInt32(W * P.TextOffsetX), oy = RoundToInt32(H * P.TextOffsetY);
            Canvas.DrawText(
                text, TRect{textRect.Left + ox, textRect.Top + oy, textRect.Right + ox, textRect.Bottom + oy},
                -angle);
        }
    }

    // 12. What was drawn.
    if (boxVisible || fillVisible)
        Out.DrawnRect = TRect{Left, Top, Right + 1, Bottom + 1};
    else if (!text.empty())
        Out.DrawnRect = textRect;
    else
        Out.DrawnRect = TRect{-1, -1, -1, -1};
}

// ---------------------------------------------------------------------------
// Line ends

double LineEndTangentAngle(double X1, double Y1, double X2, double Y2, double Curve, bool AtLineEnd) {
    // The shape sits at X2, Y2, whichever end of the line that is, and the chord points towards
    // it. A straight line, or a curve value that isn't finite, simply uses the chord.
    const double chord = LineAngle(X1, Y1, X2, Y2) / kDegToRad;
    if (Curve == 0 || !std::isfinite(Curve))
        return chord;
    // The arc runs from the line's first point to its second.
    const TDPoint first = AtLineEnd ? TDPoint{X1, Y1} : TDPoint{X2, Y2};
    const TDPoint second = AtLineEnd ? TDPoint{X2, Y2} : TDPoint{X1, Y1};
    double start = 0, radius = 0, sweep = 0;
    CalcCurveArcD(first, second, start, radius, sweep, Curve);
    // Written as a negated comparison so that a radius that isn't a number is rejected as well.
    if (!(radius > 0) || sweep == 0)
        return chord;
    const double sign = sweep > 0 ? 1.0 : -1.0;
    // Direction of travel at an angle a of the arc: a + 90 counter-clockwise, a - 90 clockwise.
    double tangent = AtLineEnd ? start + sweep + sign * 90 : start - sign * 90;
    // The tangent is pulled towards the chord by at most 5 degrees: with a chord of 0, a tangent
    // of 30 becomes 25 and one of 3 becomes 0. The difference is made signed first, so that 358
    // against 2 counts as 4 degrees and not as 356.
    double diff = chord - tangent;
    NormalizeAngleSigned(diff);
    tangent += std::clamp(diff, -5.0, 5.0);
    NormalizeAngle(tangent);
    return tangent;
}

namespace {
// The end shape's points, drawn when Paint.
void LineEndShape(TRSCanvas& Canvas, int32_t OtherX, int32_t OtherY, int32_t X, int32_t Y,
                  TRSLineEndShape Kind, int32_t ShapeSize, double ZoomX, double ZoomY, double Curve,
                  bool AtLineEnd, TRSEndShapeDrawInfo& Info, bool Paint) {
    const int32_t s = RoundToInt32(ShapeSize * SmallerZoom(ZoomX, ZoomY));
    // A shape under two pixels isn't drawn and reports no points, so the caller's bounds don't
    // grow for it. Info.Shape isn't set on this path.
    if (s < 2) {
        Info.PointCount = 0;
        return;
    }
    const double theta = LineEndTangentAngle(OtherX, OtherY, X, Y, Curve, AtLineEnd) * kDegToRad;
    // The y axis points down while angles run counter-clockwise, hence the signs. For a line going
    // right, "back" points left and a positive "side" points down. An arrow of size 10 at (100,
    // 50) has the corners (90, 53), (100, 50) and (90, 47).
    const double bx = -std::cos(theta), by = std::sin(theta); // back along the line
    const double nx = std::sin(theta), ny = std::cos(theta);  // across it
    auto at = [&](double back, double side) {
        return TPoint{RoundToInt32(X + back * bx + side * nx), RoundToInt32(Y + back * by + side * ny)};
    };
    const TPoint E{X, Y};
    std::vector<TPoint> kept;
    const double S = s;
    switch (Kind) {
    case TRSLineEndShape::rsesNone:
        break;
    case TRSLineEndShape::rsesArrow:
        kept = {at(S, 0.3 * S), E, at(S, -0.3 * S)};
        if (Paint)
            Canvas.Polygon(kept);
        break;
    case TRSLineEndShape::rsesCircle:
        // The second corner is the first plus s, not X + s / 2, so an odd size isn't cut short: 7
        // runs from X - 3 to X + 4.
        kept = {TPoint{X - s / 2, Y - s / 2}, TPoint{X - s / 2 + s, Y - s / 2 + s}};
        if (Paint)
            Canvas.Ellipse(kept[0].X, kept[0].Y, kept[1].X, kept[1].Y);
        break;
    case TRSLineEndShape::rsesDiamond:
        kept = {at(0, -S / 2), at(-S / 2, 0), at(0, S / 2), at(S / 2, 0)};
        if (Paint)
            Canvas.Polygon(kept);
        break;
    case TRSLineEndShape::rsesArrow2:
        kept = {at(S, -0.4 * S), E, at(S, 0.4 * S)};
        if (Paint)
            Canvas.Polyline(kept);
        break;
    case TRSLineEndShape::rsesReverseArrow:
        // The base lies across the line at its end point and the tip lies S back along the line,
        // the opposite of the arrow above.
        kept = {at(0, -0.3 * S), at(0, 0.3 * S), at(S, 0)};
        if (Paint)
            Canvas.Polygon(kept);
        break;
    case TRSLineEndShape::rsesBar:
        kept = {at(0, S / 2), at(0, -S / 2)};
        if (Paint)
            Canvas.DrawLine(kept[0].X, kept[0].Y, kept[1].X, kept[1].Y);
        break;
    case TRSLineEndShape::rsesDot: {
        const int32_t rad = s / 6;
        kept = {TPoint{X - rad, Y - rad}, TPoint{X + rad, Y + rad}};
        if (!Paint)
            break;
        // The dot is filled in the pen's colour, whereas the other closed shapes use the brush the
        // caller set. Colour and style are put back because the shape at the line's other end
        // still needs that brush.
        TRSBrush& brush = Canvas.Brush();
        const TColor savedColor = brush.Color();
        const TBrushStyle savedStyle = brush.Style();
        brush.SetStyle(TBrushStyle::bsSolid);
        brush.SetColor(Canvas.Pen().Color());
        Canvas.Ellipse(kept[0].X, kept[0].Y, kept[1].X, kept[1].Y);
        brush.SetColor(savedColor);
        brush.SetStyle(savedStyle);
        break;
    }
    }
    // The points are reported in layer coordinates, also when nothing was painted, so a layout
    // learns the same extent as a drawing. For rsesNone the count is 0.
    Info.Shape = Kind;
    Info.PointCount = static_cast<int32_t>(kept.size());
    for (size_t i = 0; i < kept.size() && i < Info.Points.size(); ++i)
        Info.Points[i] = TPoint{RoundToInt32(kept[i].X / ZoomX), RoundToInt32(kept[i].Y / ZoomY)};
}
} // namespace

// Pen and brush must be set by the caller: the outline uses the current pen and closed shapes are
// filled with the current brush.
void DrawLineEndShape(TRSCanvas& Canvas, int32_t OtherX, int32_t OtherY, int32_t X, int32_t Y,
                      TRSLineEndShape Kind, int32_t ShapeSize, double ZoomX, double ZoomY, double Curve,
                      bool AtLineEnd, TRSEndShapeDrawInfo& Info) {
    LineEndShape(Canvas, OtherX, OtherY, X, Y, Kind, ShapeSize, ZoomX, ZoomY, Curve, AtLineEnd, Info, true);
}

// ---------------------------------------------------------------------------
// Line layer

void DrawLineLayerContent(TRSCanvas& Canvas, int32_t Left, int32_t Top, const TPoint& P1, const TPoint& P2,
                          const TRSLineLayerParams& P, TDPointArrayRec& DrawnPoints,
                          TDPointArrayRec& CachedShapePoints, TRSLineLayerResult& Out) {
    // P1 and P2 are layer coordinates, whereas Left and Top are pixels on the canvas. The bounds
    // are collected in layer coordinates without Left and Top. The order of painting is line, end
    // shapes, label, so a filled label covers the line beneath it.
    TCanvasStateGuard guard(Canvas);
    const double zx = P.ZoomX, zy = P.ZoomY;
    const int32_t mode = P.Mode;
    auto zoomed = [&](const TPoint& p) {
        return TPoint{Left + RoundToInt32(p.X * zx), Top + RoundToInt32(p.Y * zy)};
    };

    // 1. Points and direction.
    if (!(mode == 1 && (zx != 1.0 || zy != 1.0))) {
        const std::array<TPoint, 2> pts{P1, P2};
        SetDPointArrayFromPoints(DrawnPoints, pts);
    }
    TRect bounds{std::min(P1.X, P2.X), std::min(P1.Y, P2.Y), std::max(P1.X, P2.X), std::max(P1.Y, P2.Y)};
    const double L = LineAngle(P1.X, P1.Y, P2.X, P2.Y) / kDegToRad;

    // 2. Label text.
    std::string label = P.LabelText;
    std::string measureLabel;
    if (P.RulerLabel) {
        label = FormatRulerLength(P1, P2, P.RulerUnits, P.ScaleX, P.ScaleY);
        // Outside mode 2 the label's box is sized for a length of 1000 pixels, so it doesn't
        // change with the length being shown. Mode 2 measures the real text.
        measureLabel =
            mode == 2 ? label
                      : FormatRulerLength(TPoint{0, 0}, TPoint{1000, 0}, P.RulerUnits, P.ScaleX, P.ScaleY);
    } else {
        measureLabel = label;
    }

    // 3. Label position.
    TRSLineLabelPos pos = P.LabelPosition;
    // For a line running to the left, the far side of its direction is swapped on the screen, so
    // the automatic positions change over. With L = 180, rslpAutoAbove becomes rslpBelow; the
    // negated distance and the cosine of -1 cancel further down, and the label ends up above the
    // line. Its angle is turned from 180 to 0 there as well, so it reads upright.
    if (pos == TRSLineLabelPos::rslpAutoAbove)
        pos = (L <= 90 || L > 270) ? TRSLineLabelPos::rslpAbove : TRSLineLabelPos::rslpBelow;
    else if (pos == TRSLineLabelPos::rslpAutoBelow)
        pos = (L <= 90 || L > 270) ? TRSLineLabelPos::rslpBelow : TRSLineLabelPos::rslpAbove;
    const bool along = pos == TRSLineLabelPos::rslpAbove || pos == TRSLineLabelPos::rslpBelow;
    int32_t labelAngle = along ? RoundToInt32(L) : 0;
    TRSBoxStyle labelBox = P.LabelBox;
    TRSAlignment labelAlign = P.LabelAlignment;
    // Labels beside the line are bare text, centred on it. Labels placed on the line itself get a
    // white background when no fill is set, so that the line doesn't run through the text.
    if (along) {
        labelBox.BorderWidth = 0;
        labelBox.FillColor = clNone;
        labelAlign = TRSAlignment::rsjCenter;
    } else if (labelBox.FillColor == clNone) {
        labelBox.FillColor = ToColor(0xFFFFFF); // 4.
    }
    const TColor endFill = P.ShapeFillColor == clNone ? ToColor(0xFFFFFF) : P.ShapeFillColor;
    const bool hasLabel = !label.empty() && P.LabelPosition != TRSLineLabelPos::rslpHide;
    const bool labelOnStart = hasLabel && pos == TRSLineLabelPos::rslpAtStart;
    const bool labelOnEnd = hasLabel && pos == TRSLineLabelPos::rslpAtEnd;

    // 5. The line.
    const TPoint z1 = zoomed(P1), z2 = zoomed(P2);
    int32_t w = 0;
    if (mode == 0 || mode == 1) {
        SetSmoothing(Canvas, P.AntiAlias);
        SetTextRenderingFor(Canvas, P.TextAntiAlias);
        // The line's width follows the average of both zooms, with a minimum of one pixel, so a
        // width of 1 at zoom 0.2 is still drawn.
        if (P.LineWidth > 0 && P.LineColor != clNone)
            w = std::max(1, RoundToInt32(P.LineWidth * (zx + zy) / 2));
        SetLinePen(Canvas, P.LineColor, w);
        Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    }
    if (P.Curve != 0) {
        Canvas.Pen().SetLineJoin(TRSCanvasPenLineJoin::rsljRound);
        if (mode == 3) {
            // Laid out: the curve's points extend the bounds.
            TRect plim = bounds;
            Canvas.DrawCurvedLine(P1.X, P1.Y, P2.X, P2.Y, P.Curve, true, plim);
            bounds = plim;
        } else if (mode == 0 || mode == 1) {
            Canvas.DrawCurvedLine(z1.X, z1.Y, z2.X, z2.Y, P.Curve);
        }
    } else if (mode == 0 || mode == 1) {
        Canvas.DrawLine(z1.X, z1.Y, z2.X, z2.Y);
    }

    // 6. End shapes (in every mode: they report their points).
    Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    Canvas.Brush().SetColor(endFill);
    Out.StartShapePoints = TRSEndShapeDrawInfo{};
    Out.EndShapePoints = TRSEndShapeDrawInfo{};
    bool arrowDrawn = false;
    auto endShape = [&](const TPoint& other, const TPoint& at, TRSLineEndShape kind, bool atLineEnd,
                        TRSEndShapeDrawInfo& info) {
        const TPoint zo = zoomed(other), za = zoomed(at);
        LineEndShape(Canvas, zo.X, zo.Y, za.X, za.Y, kind, P.ShapeSize, zx, zy, P.Curve, atLineEnd, info,
                     mode < 2);
        if (info.PointCount > 0) {
            arrowDrawn = arrowDrawn || kind == TRSLineEndShape::rsesArrow;
            // Info.Points include the canvas offset because the shapes were worked out at zoomed
            // pixels, so Left and Top, brought back to layer units, are taken off before the
            // bounds grow.
            for (int32_t i = 0; i < info.PointCount; ++i)
                GrowBounds(bounds, info.Points[size_t(i)].X - RoundToInt32(Left / zx),
                           info.Points[size_t(i)].Y - RoundToInt32(Top / zy));
        }
    };
    // The "start" shape belongs to P2 and the "end" shape to P1, and labels at the start or end
    // follow the same rule. A label sitting on an end takes the place of that end's shape.
    if (labelOnStart)
        Out.StartShapePoints.Shape = TRSLineEndShape::rsesNone;
    else
        endShape(P1, P2, P.StartShape, true, Out.StartShapePoints);
    if (labelOnEnd)
        Out.EndShapePoints.Shape = TRSLineEndShape::rsesNone;
    else
        endShape(P2, P1, P.EndShape, false, Out.EndShapePoints);

    // 7. Label.
    Out.LabelRect = TRect{};
    Out.TextDrawPos = TPoint{};
    Out.LabelAngle = labelAngle;
    Out.LabelText = label;
    if (hasLabel) {
        TRSLayerTextParams tp;
        tp.ZoomX = zx;
        tp.ZoomY = zy;
        tp.Font = P.LabelFont;
        tp.Alignment = labelAlign;
        tp.Layout = TRSLayout::rslCenter;
        tp.TextAngle = labelAngle;
        tp.TextOverflow = P.TextOverflow;
        tp.Box = labelBox;
        tp.Box.BorderOpacity = 1.0;
        tp.HorzMargin = P.LabelHorzMargin;
        tp.VertMargin = P.LabelVertMargin;
        tp.AutoSize = true;
        tp.AntiAlias = P.AntiAlias;
        tp.Styling = P.LabelStyling;
        tp.BorderShape = P.LabelShape;
        tp.Mode = 2;
        // Measured in mode 2: the size at the label angle and the height at angle 0.
        TRSLayerTextResult m;
        TDPointArrayRec noCache, noDrawn;
        tp.Text = measureLabel;
        DrawLayerText(Canvas, 0, 0, 0, 0, tp, noCache, noDrawn, m);
        const double lw = m.NeededSize.cx / zx, lh = m.NeededSize.cy / zy;
        double h0 = lh;
        // Measured at an angle, the height is that of the turned text's upright box. The distance
        // from the line depends on the height of the text itself, so it is measured once more at
        // angle 0.
        if (labelAngle != 0) {
            TRSLayerTextParams t0 = tp;
            t0.TextAngle = 0;
            TRSLayerTextResult m0;
            DrawLayerText(Canvas, 0, 0, 0, 0, t0, noCache, noDrawn, m0);
            h0 = m0.NeededSize.cy / zy;
        }
        double left, top;
        int32_t maxTextWidth = 0;
        uint8_t side = 0;
        if (pos == TRSLineLabelPos::rslpAtStart || pos == TRSLineLabelPos::rslpAtEnd) {
            const TPoint C = pos == TRSLineLabelPos::rslpAtStart ? P2 : P1;
            // An odd label size can't be halved evenly, and the line's direction decides which
            // side gets the extra pixel. A label 21 wide at the start of a line with L = 0 is
            // moved left by 11, and with L = 180 by 10.
            const bool truncX =
                pos == TRSLineLabelPos::rslpAtStart ? (L >= 90 && L < 270) : (L < 90 || L >= 270);
            const bool truncY = pos == TRSLineLabelPos::rslpAtStart ? L < 180 : L >= 180;
            left = C.X - (truncX ? std::trunc(lw / 2) : std::ceil(lw / 2));
            top = C.Y - (truncY ? std::trunc(lh / 2) : std::ceil(lh / 2));
        } else {
            // The label is centred on the line and then pushed out at right angles by half its
            // height plus the line's width. For a line from (0, 100) to (200, 100) of width 2 and
            // a 60 x 20 label above it, d is 12, left is 70 and top is 100 - 10 - 12 = 78, so the
            // label ends at 98.
            const double alpha = RoundToInt32(L) * kDegToRad;
            double d = static_cast<double>(Round(h0 / 2 + P.LineWidth));
            if (pos == TRSLineLabelPos::rslpBelow)
                d = -d;
            left =
                std::min(P1.X, P2.X) + Round((std::abs(P1.X - P2.X) - lw) / 2) + Trunc(std::sin(-alpha) * d);
            top =
                std::min(P1.Y, P2.Y) + Round((std::abs(P1.Y - P2.Y) - lh) / 2) - Trunc(std::cos(-alpha) * d);
            maxTextWidth = TruncToInt32(0.9 * PointDistance(z1.X, z1.Y, z2.X, z2.Y));
            // The side comes from the position that was asked for, not from the one resolved for
            // the line's direction, because the automatic positions are given an upright angle
            // just below and the shrinking step moves the label relative to that angle.
            side = (P.LabelPosition == TRSLineLabelPos::rslpAbove ||
                    P.LabelPosition == TRSLineLabelPos::rslpAutoAbove)
                       ? 1
                       : 2;
            if ((P.LabelPosition == TRSLineLabelPos::rslpAutoAbove ||
                 P.LabelPosition == TRSLineLabelPos::rslpAutoBelow) &&
                labelAngle > 90 && labelAngle <= 270)
                labelAngle -= 180;
        }
        tp.Text = mode == 2 ? measureLabel : label;
        tp.TextAngle = labelAngle;
        tp.MaxTextWidth = maxTextWidth;
        tp.LabelSide = side;
        tp.Mode = mode;
        TRSLayerTextResult r;
        const int32_t bl = Left + TruncToInt32(left * zx), bt = Top + TruncToInt32(top * zy);
        const int32_t br = Left + TruncToInt32(static_cast<double>(Round(left + lw)) * zx),
                      bb = Top + TruncToInt32(static_cast<double>(Round(top + lh)) * zy);
        DrawLayerText(Canvas, bl, bt, br, bb, tp, CachedShapePoints, DrawnPoints, r);
        Out.LabelAngle = labelAngle;
        Out.LabelText = r.ShownText;
        if (along)
            Out.LabelRect = r.TextRect;
        else
            Out.LabelRect =
                TRect{TruncToInt32(left), TruncToInt32(top), static_cast<int32_t>(Round(left + lw)),
                      static_cast<int32_t>(Round(top + lh))};
        Out.TextDrawPos = Out.LabelRect.TopLeft();
        // The drawn rectangle is in canvas pixels, so the offset is removed before dividing by the
        // zoom. A label that was hidden for lack of room returns the -1 rectangle and adds
        // nothing.
        if (r.DrawnRect != TRect{-1, -1, -1, -1}) {
            GrowBounds(bounds, RoundToInt32((r.DrawnRect.Left - Left) / zx),
                       RoundToInt32((r.DrawnRect.Top - Top) / zy));
            GrowBounds(bounds, RoundToInt32((r.DrawnRect.Right - Left) / zx),
                       RoundToInt32((r.DrawnRect.Bottom - Top) / zy));
        }
    }

    // 8. Room for the line's width.
    const double f = arrowDrawn ? 1.6 : 0.5;
    const int64_t gx = Trunc(std::ceil(P.LineWidth * zx * f)) + 1;
    const int64_t gy = Trunc(std::ceil(P.LineWidth * zy * f)) + 1;
    Out.Bounds = TRect{SatInt32(bounds.Left - gx), SatInt32(bounds.Top - gy), SatInt32(bounds.Right + gx),
                       SatInt32(bounds.Bottom + gy)};
}

// ---------------------------------------------------------------------------
// Angle layer

double ShownAngleValue(double Angle, TRSAngleMode Mode) {
    // For 270 degrees the modes give 270 (normal), 90 (inverted), 90 (small only) and 270 (large
    // only). At exactly 180 all of them give 180; at 0 the inverted and large modes give 360.
    switch (Mode) {
    case TRSAngleMode::rsaInverted:
        return 360 - Angle;
    case TRSAngleMode::rsaSmallOnly:
        return Angle >= 180 ? 360 - Angle : Angle;
    case TRSAngleMode::rsaLargeOnly:
        return Angle < 180 ? 360 - Angle : Angle;
    case TRSAngleMode::rsaNormal:
        break;
    }
    return Angle;
}

void DrawAngleLayerContent(TRSCanvas& Canvas, std::span<const TPoint> Points, const TRSAngleLayerParams& P,
                           TDPointArrayRec& DrawnPoints, TRSAngleLayerResult& Out) {
    // Points come in already zoomed and are drawn as they are; the zooms serve the widths, the
    // font and the recorded points. Out.Bounds is therefore in zoomed pixels, unlike the bounds of
    // the line layer.
    TCanvasStateGuard guard(Canvas);
    const double zx = P.ZoomX, zy = P.ZoomY, z = SmallerZoom(zx, zy);
    const bool draws = P.Mode < 2;

    // 1. Points and arms.
    std::vector<TPoint> pts;
    for (const TPoint& p : Points) {
        // The list ends at the first unset point, which is recognised by an X below -999999
        // (RSAngleUnsetPoint is -1000000), so points set after a gap are ignored. Two points draw
        // a single arm, and the arc and label need all three.
        if (p.X < -999999 || pts.size() == 3)
            break;
        pts.push_back(p);
    }
    if (!(P.Mode == 1 && (zx != 1.0 || zy != 1.0))) {
        SetDPointArrayCount(DrawnPoints, static_cast<int32_t>(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i)
            DrawnPoints.Pts[i] = TDPoint{pts[i].X / zx, pts[i].Y / zy};
    }
    TRect bounds{0, 0, 0, 0};
    if (!pts.empty())
        bounds = TRect{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
    for (const TPoint& p : pts)
        GrowBounds(bounds, p.X, p.Y);
    Out.TextPos = TPoint{};
    Out.ShownAngle = 0;
    Out.LabelText.clear();
    if (draws) {
        SetSmoothing(Canvas, P.AntiAlias);
        SetTextRenderingFor(Canvas, P.TextAntiAlias);
        SetLinePen(Canvas, P.LineColor,
                   P.LineWidth > 0 ? std::max(1, RoundToInt32(P.LineWidth * (zx + zy) / 2)) : 0);
        Canvas.Brush().SetStyle(TBrushStyle::bsClear);
        for (size_t i = 1; i < pts.size(); ++i)
            Canvas.DrawLine(pts[i - 1].X, pts[i - 1].Y, pts[i].X, pts[i].Y);
    }

    if (pts.size() == 3) {
        // 2. The arc on the shown side.
        const TPoint& a = pts[0];
        const TPoint& v = pts[1];
        const TPoint& c = pts[2];
        // The arc's radius is a quarter of the shorter arm: arms of 100 and 60 pixels give 25 and
        // 15, so 15 is used. Arms under 4 pixels give 0 and get no arc.
        const int32_t r = std::min(TruncToInt32(PointDistance(v.X, v.Y, a.X, a.Y)) / 4,
                                   TruncToInt32(PointDistance(v.X, v.Y, c.X, c.Y)) / 4);
        const double shown = ShownAngleValue(P.Angle, P.AngleMode);
        // An exact comparison works here because ShownAngleValue hands the angle back unchanged
        // unless it takes the other side.
        const bool otherSide = shown != P.Angle;
        if (draws && r > 0) {
            // Counter-clockwise on the screen from the first arm to the second, or back.
            const TPoint& from = otherSide ? c : a;
            const TPoint& to = otherSide ? a : c;
            Canvas.Arc(v.X - r, v.Y - r, v.X + r, v.Y + r, from.X, from.Y, to.X, to.Y);
        }
        // 3. The label.
        // Laying out sizes the label for a wide value.
        const double value = draws ? shown : 888.888888;
        std::string text = P.LabelText;
        const std::string num = FormatFloatDecimals(P.LabelDecimalPlaces, true, value);
        // The first "%s" is replaced; a label without one is shown as it stands.
        if (const auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, num);
        // In a layout the label text holds the placeholder number while ShownAngle already holds
        // the real value, so take the angle from here and not from the text.
        Out.ShownAngle = shown;
        Out.LabelText = text;
        TFont* font = Canvas.Font();
        if (font) {
            if (P.Font)
                font->Assign(*P.Font);
            font->SetHeight(RoundToInt32(font->Height() * z));
            ApplyTextStyling(Canvas, P.Styling, z);
            const TSize ts = Canvas.MeasureText(text, 0);
            const double bw = std::max<double>(r, bounds.Right - bounds.Left);
            const double bh = std::max<double>(r, bounds.Bottom - bounds.Top);
            // The label shrinks only when it is too big in both directions, and then by the
            // tighter of the two: 60 x 20 in an area of 30 x 15 gives 0.5 and 0.75, so the height
            // is halved. It has to be measured again below because the font has changed.
            if (ts.cx > bw && ts.cy > bh && ts.cx > 0 && ts.cy > 0) {
                const double f = std::min(bw / ts.cx, bh / ts.cy);
                font->SetHeight(-std::abs(RoundToInt32(f * font->Height())));
            }
            const TSize t2 = Canvas.MeasureText(text, 0);
            // The label starts at the vertex and a third of its height below it: for a vertex at
            // (200, 300) and a 21 pixel text, at (200, 307). Mode 3 reports the vertex itself as
            // TextPos, but its bounds still use the real position.
            const TPoint pos{v.X, SatInt32(int64_t{v.Y} + t2.cy / 3)};
            Out.TextPos = P.Mode == 3 ? v : pos;
            // The label belongs to what was drawn: the layer's box must hold it (the layout
            // measures it with the widest value).
            if (!text.empty()) {
                GrowBounds(bounds, pos.X, pos.Y);
                GrowBounds(bounds, SatInt32(int64_t{pos.X} + t2.cx), SatInt32(int64_t{pos.Y} + t2.cy));
            }
            if (draws) {
                Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
                Canvas.Brush().SetColor(font->Color());
                Canvas.DrawText(text, pos.X, pos.Y, 0);
            }
        }
    }
    // 4. Room for the line's width.
    const int64_t g = Trunc(std::ceil(z * P.LineWidth / 2)) + 1;
    Out.Bounds = TRect{SatInt32(bounds.Left - g), SatInt32(bounds.Top - g), SatInt32(bounds.Right + g),
                       SatInt32(bounds.Bottom + g)};
}

// ---------------------------------------------------------------------------
// Ruler values

double RulerLength(const TPoint& P1, const TPoint& P2, TRSUnits Unit, double DpiX, double DpiY) {
    double fx = 1, fy = 1;
    GetUnitsPerPixel(Unit, fx, fy, DpiX, DpiY);
    // Each axis is converted to units before the two are combined, since horizontal and vertical
    // resolution may differ. The cast comes before the subtraction so that far apart coordinates
    // can't overflow.
    const double dx = std::abs(static_cast<double>(P2.X) - P1.X) * fx;
    const double dy = std::abs(static_cast<double>(P2.Y) - P1.Y) * fy;
    return std::sqrt(dx * dx + dy * dy);
}

namespace {
void RulerSides(const TRect& Rect, TRSUnits Unit, double DpiX, double DpiY, double ZoomX, double ZoomY,
                double& w, double& h) {
    double fx = 1, fy = 1;
    GetUnitsPerPixel(Unit, fx, fy, DpiX, DpiY);
    // Dividing by the zoom brings a rectangle measured on the screen back to the layer's own size.
    // The absolute value allows a rectangle whose sides are swapped.
    w = std::abs(static_cast<double>(Rect.Right) - Rect.Left) * fx / ZoomX;
    h = std::abs(static_cast<double>(Rect.Bottom) - Rect.Top) * fy / ZoomY;
}
} // namespace

double RulerArea(const TRect& Rect, bool Ellipse, TRSUnits Unit, double DpiX, double DpiY, double ZoomX,
                 double ZoomY) {
    double w, h;
    RulerSides(Rect, Unit, DpiX, DpiY, ZoomX, ZoomY, w, h);
    // A 20 x 10 rectangle gives 200, and the ellipse inside it 10 * 5 * pi, about 157.08. The
    // result is in squared units.
    return Ellipse ? (w / 2) * (h / 2) * kPi : w * h;
}

double RulerPerimeter(const TRect& Rect, bool Ellipse, TRSUnits Unit, double DpiX, double DpiY, double ZoomX,
                      double ZoomY) {
    double w, h;
    RulerSides(Rect, Unit, DpiX, DpiY, ZoomX, ZoomY, w, h);
    // An ellipse's circumference has no simple exact formula, so this is the usual approximation
    // from the root mean square of the half axes. It is exact for a circle: sides of 10 give about
    // 31.42.
    return Ellipse ? 2 * kPi * std::sqrt(((w / 2) * (w / 2) + (h / 2) * (h / 2)) / 2) : 2 * (w + h);
}

std::string FormatRulerLength(const TPoint& P1, const TPoint& P2, TRSUnits Unit, double DpiX, double DpiY) {
    auto& s = *GetGlobalSettings();
    // Decimals and unit names come from the global settings, so the same points may read
    // differently after a settings change. MeasureUnits is indexed by the enum's value, so it must
    // have an entry for each unit, in the order of TRSUnits.
    return FormatFloatDecimals(s.MeasureDecimalPlaces(), true, RulerLength(P1, P2, Unit, DpiX, DpiY)) + " " +
           s.MeasureUnits()[static_cast<size_t>(Unit)];
}

} // namespace rs
