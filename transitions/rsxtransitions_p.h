#pragma once
// Inside the transition engine: the drawing helpers the effect families share and the
// family routines, all working on the engine's three 24-bit bitmaps through its row tables.
#include <cstdint>
#include <vector>

#include "regions.h"
#include "rsxtransitions.h"

namespace rs {

// The effect families; every type is one row of a table naming its family and arguments.
enum class TRSEffectFamily : uint8_t {
    None,
    Blend,        // A: 0 dissolve, 1 fade out, 2 fade in, 3 fade out-in
    Wipe,         // A: direction 0 left-right, 1 right-left, 2 up-down, 3 down-up; B: edge line
    CornerSlide,  // A: sign of x (-1, 1), B: sign of y
    Move,         // A: left-right 1, 2, right-left 1, 2, up-down 1, 2, down-up 1, 2 (0..7)
    RandomPoints, //
    RandomBoxes,  //
    Centre,       // A: 0 block of T, 1 block of S, 2 zoom T, 3 zoom S
    SoftWipe,     // A: 0 from left, 1 from right, 2 from top, 3 from bottom
    PageFlip,     // A: forward 1 / backward 0, B: perspective
    Cube,         // A: 0 left, 1 right, 2 top, 3 bottom; B: perspective
    PanZoom,      //
    Region,       // the region effects: their routine is a row of their own table
};

struct TRSEffectRow {
    TRSTransitionType Type;
    TRSEffectFamily Family;
    int8_t A = 0;
    int8_t B = 0;
};
// The row of a type.
TRSEffectRow TransitionEffectRow(TRSTransitionType Type);

// The drawing friend of the engine: the helpers reach its fields.
struct TRSTransitionDraw {
    TRSTransitionEffects& E;
    int32_t W, H;
    bool Alt;

    explicit TRSTransitionDraw(TRSTransitionEffects& Engine);

    TRGB* S(int32_t r) const { return reinterpret_cast<TRGB*>(E.fSourceShotLines[r]); }
    TRGB* T(int32_t r) const { return reinterpret_cast<TRGB*>(E.fTargetShotLines[r]); }
    TRGB* C(int32_t r) const { return reinterpret_cast<TRGB*>(E.fCurrentViewLines[r]); }
    TRGB BG() const;

    // Copies the block (sx, sy, w, h) of Src to (dx, dy) of the current view, clipped to
    // both; Src may be the current view itself (the rows are then moved with memmove in
    // the right order).
    void CopyBlock(const std::vector<uint8_t*>& Src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                   int32_t w, int32_t h);
    void CopyAll(const std::vector<uint8_t*>& Src) { CopyBlock(Src, 0, 0, 0, 0, W, H); }
    // Stretches the block (sx, sy, sw, sh) of Src into (dx, dy, dw, dh) of the current view
    // with the canvas's smooth (HALFTONE) stretch; negative widths or heights mirror.
    void Stretch(TBitmap& Src, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                 int32_t sw, int32_t sh);
    void FillBG(int32_t x, int32_t y, int32_t w, int32_t h);
    // Copies Src into the current view where the region has pixels.
    void BlitThroughRegion(const TRegion* Region, const std::vector<uint8_t*>& Src);
    // Draws the quadrilateral image of Src (corners top-left, top-right, bottom-right,
    // bottom-left of Src's block sx, sy, sw, sh) onto the current view: a projective mapping
    // sampled at pixel centres, nearest source pixel.
    void QuadDraw(const std::vector<uint8_t*>& Src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  const TPoint (&Q)[4]);
    // Blend(BG, pixel, f) on the columns or rows before or from the edge.
    void ShadeColumns(int32_t x0, int32_t x1, int32_t f);
    void ShadeRows(int32_t y0, int32_t y1, int32_t f);
    void VLine(int32_t x, int32_t Width, TRGB Color);
    void HLine(int32_t y, int32_t Width, TRGB Color);

    void ScanLineEffect(TRSEffectRow Row, int32_t s);
    void RegionEffect(TRSTransitionType Type, int32_t s);
    void PanZoom(int32_t s);
};

inline TRGB Blend(TRGB x, TRGB y, uint32_t w) {
    const uint32_t v = 1024 - w;
    return TRGB{static_cast<uint8_t>((x.b * v + y.b * w) >> 10),
                static_cast<uint8_t>((x.g * v + y.g * w) >> 10),
                static_cast<uint8_t>((x.r * v + y.r * w) >> 10)};
}

} // namespace rs
