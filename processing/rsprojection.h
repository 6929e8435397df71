#pragma once
// Projective drawing of a source image onto a quadrilateral of a destination image, and the
// turned-in-space projection (with an optional fading reflection) built on it.
#include <cstdint>

#include "rsdefs.h" // TRSQuadCoords

namespace rs {

class TRSBitmap;

// The projective map of the unit square onto a quadrilateral: (u, v) goes to
// ((A u + B v + C) / w, (D u + E v + F) / w) with w = G u + H v + 1, the corners (0, 0), (1, 0),
// (1, 1) and (0, 1) to the quadrilateral's corners 0 to 3 in that order. A parallelogram gives
// G = H = 0 (an affine map).
struct TRSSquareToQuad {
    double A = 1, B = 0, C = 0, D = 0, E = 1, F = 0, G = 0, H = 0;
};

// The map onto the quadrilateral (X[i], Y[i]); false when the corners give none (two opposite
// sides' directions cross at no point: their cross product is 0).
bool SquareToQuad(const double X[4], const double Y[4], TRSSquareToQuad& M);

// Draws Source (rs24RGB; its alpha read, a missing one opaque) onto the quadrilateral of
// Dest (rs24RGB) by nearest neighbour. AlphaMin/AlphaMax both >= 0 apply a vertical alpha
// ramp (limits); MergeAlpha blends into Dest, otherwise colours are copied and Dest's
// alpha receives the coverage. Transparency 0..255 scales everything. Degenerate corners
// (x0 = x1, y0 = y2, all x or all y -1) draw nothing; false then.
bool ProjectiveDraw(TRSBitmap& Source, TRSBitmap& Dest, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t AlphaMin, int32_t AlphaMax,
                    bool MergeAlpha, int32_t Transparency);

// Mode 0 computes Quad (the box turned by RotateY then RotateX degrees about its centre,
// projected with Depth and centred on (CenterDestX, CenterDestY)), 1 draws the given Quad,
// 2 both. A corner with Depth + z <= 0 lies behind the eye: nothing is computed or drawn
// then and false is returned. AlphaMin/AlphaMax >= 0 add the mirrored, fading reflection.
bool ProjectQuad(TRSBitmap* Source, TRSBitmap* Dest, int32_t CenterDestX, int32_t CenterDestY,
                 int32_t BoxWidth, int32_t BoxHeight, int32_t TranslateX, int32_t TranslateY, double Depth,
                 double RotateX, double RotateY, int32_t AlphaMin, int32_t AlphaMax, TRSQuadCoords& Quad,
                 int32_t Mode, bool MergeAlpha, int32_t Transparency);

// ProjectQuad with the box of Source's size fitted into DestWidth x DestHeight (aspect kept).
bool ProjectFitted(TRSBitmap* Source, TRSBitmap* Dest, int32_t CenterDestX, int32_t CenterDestY,
                   int32_t DestWidth, int32_t DestHeight, int32_t TranslateX, int32_t TranslateY,
                   double Depth, double RotateX, double RotateY, int32_t AlphaMin, int32_t AlphaMax,
                   TRSQuadCoords& Quad, int32_t Mode, bool MergeAlpha, int32_t Transparency);

} // namespace rs
