#pragma once
// The brush tips and dab primitives of the cursor tools: shape tips (ellipse, rectangle,
// rounded rectangle; solid or gradient; antialiased or not; turned), texture fills, spray
// dots and the random alpha steps they build on. Every bitmap here is rs24RGB with an alpha
// channel. The random values come from the platform's generator (RandSeed): whoever wants a
// reproducible result seeds it first.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rschromakey.h" // InsideInscribedEllipse
#include "rsdefs.h"
#include "rsview.h"
#include "rsxbitmaps.h"

namespace rs {

// Row Y of an rs24RGB brush bitmap and of its alpha channel (created on first use).
inline TRGB* BrushRow(TRSBitmap& B, int32_t Y) {
    return static_cast<TRGB*>(B.GetScanLine(Y));
}
inline uint8_t* BrushAlphaRow(TRSBitmap& B, int32_t Y) {
    return static_cast<uint8_t*>(B.AlphaChannel()->GetScanLine(Y));
}

// An rs24RGB bitmap of Width x Height filled with Color and an alpha channel of Alpha.
std::unique_ptr<TRSBitmap> NewBrushLayerBitmap(int32_t Width, int32_t Height, TColor Color, uint8_t Alpha);

// A copy of the rs24RGB brush bitmap Src with Left, Top, Right and Bottom more columns and
// rows around it, filled with Fill and alpha 0.
std::unique_ptr<TRSBitmap> PaddedBrushBitmap(TRSBitmap& Src, int32_t Left, int32_t Top, int32_t Right,
                                             int32_t Bottom, TColor Fill);

// What a shape tip looks like.
struct TRSShapeTipSpec {
    int32_t Width = 0, Height = 0; // the shape's own size, before turning
    TRSCursorShape Shape = TRSCursorShape::rscsCircle;
    double Opacity = 1.0;
    bool AntiAlias = true;
    double Rotate = 0; // degrees, counter-clockwise
    TRSGDIPlusGradient Gradient = TRSGDIPlusGradient::gpgNone;
    TColor Color1 = clBlack;
    TColor Color2 = clNone; // clNone: no gradient
};

// The size of the box that holds a Width x Height rectangle turned by Degrees about its
// centre (rounded; the size itself for 0).
TSize TurnedBoxSize(int32_t Width, int32_t Height, double Degrees);

// A shape tip: the shape fills the whole bitmap (or, turned, the bitmap of TurnedBoxSize),
// in Color1 (or a gradient to Color2 along Gradient) at Opacity, alpha 0 outside. With
// AntiAlias the edge pixels carry their covered share; without, a pixel belongs to the shape
// when its centre does. An empty size gives a 0 x 0 bitmap.
std::unique_ptr<TRSBitmap> MakeShapeTip(const TRSShapeTipSpec& Spec);

// The random alpha step of the textures and textured sprays (a byte): base b = max(Lo,
// Current); mode 1 b + Random(Round((Hi - Lo) x (256 - Current)^2 / 65025) + 1) (plus 1 when
// that would leave a positive Current unchanged and Hi is positive); mode 2 b + Round(Random(Hi
// - Lo) / max(1, Round(Current x 100 / 255))); other modes b + Random(Hi - Lo). An empty range
// adds 0.
uint8_t RandomAlpha(int32_t Current, int32_t Lo, int32_t Hi, int32_t Mode);

// Texture fill of (X0, Y0)-(X1, Y1) (half-open, clamped to the bitmap) on an rs24RGB bitmap:
// each pixel gets Color and the alpha RandomAlpha(current, Round(Lo x f), Round(Hi x f), 2),
// f = 1, or with Centred 1 - (|dx| + |dy|) / (width + height + 2) x 2 from the centre; with
// Elliptical only inside the inscribed ellipse. The caller re-seeds the generator before each
// fill. Another pixel format raises "Unexpected PixelFormat".
void TextureFill(TRSBitmap& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, TColor Color, int32_t Lo,
                 int32_t Hi, bool Elliptical, bool Centred);

// Spray dots into the W x H area at (X, Y): Round(min(W, H) x Density) + 1 dots at random
// places, inside the inscribed ellipse except for the rectangle shape (a rounded rectangle's
// ellipse enlarged by 3 % on each side); a dot outside is drawn again, at most
// kSprayMaxRetries times, then given up. A dot gets Color and alpha Round(Opacity x 255), or
// textured RandomAlpha(current, Round(Opacity x AlphaMin), Round(Opacity x AlphaMax), 1).
// Dots outside the bitmap are not set.
inline constexpr int32_t kSprayMaxRetries = 64;
void SprayDots(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t W, int32_t H, TColor Color,
               TRSCursorShape Shape, double Density, double Opacity, bool Textured, int32_t AlphaMin,
               int32_t AlphaMax);

// Fills the rectangle or (any other shape) the inscribed ellipse of the W x H box at (X, Y)
// with Color on the bitmap and Alpha on its alpha channel (clipped to the bitmap).
void FillPlainShape(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t W, int32_t H, bool Rectangle,
                    TColor Color, uint8_t Alpha);

// Makes everything outside the ellipse inscribed in the bitmap transparent.
void CutToInscribedEllipse(TRSBitmap& Bitmap);

} // namespace rs
