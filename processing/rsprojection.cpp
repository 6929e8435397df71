// Projective drawing (see rsprojection.h).
#include "rsprojection.h"

#include <algorithm>
#include <cmath>

#include "rsprocpixel_p.h"
#include "rsrowengine.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

// Solves for the mapping that takes the unit square's corners (0,0), (1,0), (1,1), (0,1) to
// corners 0 to 3 in that order: x = (A u + B v + C) / (G u + H v + 1), and y likewise with D, E
// and F.
bool SquareToQuad(const double X[4], const double Y[4], TRSSquareToQuad& M) {
    const double sx = X[0] - X[1] + X[2] - X[3], sy = Y[0] - Y[1] + Y[2] - Y[3];
    M.C = X[0];
    M.F = Y[0];
    // Both sums are zero exactly when the quad is a parallelogram. The mapping is then affine, and
    // G and H of 0 make the divisor 1 everywhere.
    if (sx == 0.0 && sy == 0.0) {
        M.A = X[1] - X[0];
        M.B = X[2] - X[1];
        M.D = Y[1] - Y[0];
        M.E = Y[2] - Y[1];
        M.G = M.H = 0.0;
        return true;
    }
    const double dx1 = X[1] - X[2], dx2 = X[3] - X[2], dy1 = Y[1] - Y[2], dy2 = Y[3] - Y[2];
    const double den = dx1 * dy2 - dx2 * dy1;
    // The edges meeting at corner 2 are parallel, so there is no solution. C and F have already
    // been written by then, so M must not be used after false.
    if (den == 0.0)
        return false;
    M.G = (sx * dy2 - sy * dx2) / den;
    M.H = (sy * dx1 - sx * dy1) / den;
    M.A = X[1] - X[0] + M.G * X[1];
    M.B = X[3] - X[0] + M.H * X[3];
    M.D = Y[1] - Y[0] + M.G * Y[1];
    M.E = Y[3] - Y[0] + M.H * Y[3];
    return true;
}

// Works backwards: each destination pixel in the quad's bounding box is mapped into the source,
// and those that land outside it are skipped. That leaves no holes however much the quad enlarges
// the picture.
bool ProjectiveDraw(TRSBitmap& Source, TRSBitmap& Dest, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t AlphaMin, int32_t AlphaMax,
                    bool MergeAlpha, int32_t Transparency) {
    const TRSPixelFormatSet& formats = procpixel::OpFormats(TRSProcOperation::ProjectDraw);
    if (Source.IsEmpty() || Dest.IsEmpty() || !procpixel::InFormats(Source, formats) ||
        !procpixel::InFormats(Dest, formats))
        return false;
    // A largest coordinate of -1 would make the scale NX or NY zero and the divisions below
    // meaningless.
    const int32_t maxX = std::max({x0, x1, x2, x3}), maxY = std::max({y0, y1, y2, y3});
    if (Transparency <= 0 || x0 == x1 || y0 == y2 || maxX == -1 || maxY == -1)
        return false;
    const int32_t T = std::min(Transparency, 255);
    // Corners are scaled by the largest coordinate plus one before solving; a corner at 199
    // becomes 199 / 200 = 0.995. The row loop must divide by the same NX and NY for the inverse to
    // fit.
    const double NX = static_cast<double>(maxX) + 1.0, NY = static_cast<double>(maxY) + 1.0;
    const double QX[4] = {x0 / NX, x1 / NX, x2 / NX, x3 / NX}, QY[4] = {y0 / NY, y1 / NY, y2 / NY, y3 / NY};
    TRSSquareToQuad M;
    if (!SquareToQuad(QX, QY, M))
        return false;
    const double a = M.A, b = M.B, d = M.D, e = M.E, g = M.G, h = M.H, X0 = M.C, Y0 = M.F;
    // Adjugate of ((a, b, X0), (d, e, Y0), (g, h, 1)): the destination back to the unit square.
    const double A11 = e - Y0 * h, A12 = X0 * h - b, A13 = b * Y0 - X0 * e;
    const double A21 = Y0 * g - d, A22 = a - X0 * g, A23 = X0 * d - a * Y0;
    const double A31 = d * h - e * g, A32 = b * g - a * h, A33 = a * e - b * d;

    const int32_t SW = Source.Width(), SH = Source.Height(), DW = Dest.Width(), DH = Dest.Height();
    const int32_t st = procpixel::LayoutOf(Dest).BytesPerPixel, samples = procpixel::LayoutOf(Dest).Channels;
    const int32_t bx1 = std::max(0, std::min({x0, x1, x2, x3})),
                  by1 = std::max(0, std::min({y0, y1, y2, y3}));
    // The box is inclusive at both ends, hence the + 1 in the row job's counts.
    const int32_t bx2 = std::min(DW - 1, maxX), by2 = std::min(DH - 1, maxY);
    if (bx1 > bx2 || by1 > by2)
        return true; // wholly outside the destination
    TRSBitmap* sA = Source.AlphaChannelOpt();
    TRSBitmap* dA = MergeAlpha ? nullptr : Dest.AlphaChannel();
    // The vertical fade needs both limits to be non-negative; passing -1 for them turns it off.
    const bool ramp = AlphaMin >= 0 && AlphaMax >= 0;
    const bool upright = y0 < y3;
    // Applied last, so a pixel whose own alpha is 0 is still raised to AlphaMin. If the limits are
    // crossed, AlphaMax wins.
    auto limit = [&](int32_t Z) { return std::min(std::max(Z, AlphaMin), AlphaMax); };
    // Destination rows in bands of the row engine (one band unless both bitmaps are in memory).
    TRSRowJob job(by1, by2 - by1 + 1, bx2 - bx1 + 1);
    job.Reads(&Source).Reads(sA).Updates(&Dest).Updates(dA);
    job.ForEachRow([&](int32_t row) {
        const double Y = row / NY;
        // The parts of the inverse that depend on the row alone are computed once here; the column
        // loop adds its X terms.
        const double ru = A12 * Y + A13, rv = A22 * Y + A23, rw = A32 * Y + A33;
        auto* dp = static_cast<uint8_t*>(Dest.GetScanLine(row));
        uint8_t* da = dA ? static_cast<uint8_t*>(dA->GetScanLine(row)) : nullptr;
        for (int32_t col = bx1; col <= bx2; ++col) {
            const double X = col / NX;
            double w = A31 * X + rw;
            // Avoids dividing by zero where the divisor vanishes; the bounds test below then
            // decides whether the pixel is drawn.
            if (w == 0.0)
                w = 1.0;
            const double u = (A11 * X + ru) / w, v = (A21 * X + rv) / w;
            // The added 0.5 rounds to the nearest source pixel once truncated: with a width of
            // 100, u = 0.257 gives 26.2 and so column 26.
            const double fx = SW * u + 0.5, fy = SH * v + 0.5;
            // Written as a negated conjunction so that a NaN coordinate is skipped too. It also
            // guarantees that the casts below give valid indexes.
            if (!(fx >= 0.0 && fx < SW && fy >= 0.0 && fy < SH))
                continue;
            const int32_t srx = static_cast<int32_t>(fx), sry = static_cast<int32_t>(fy);
            const uint8_t* sp = static_cast<const uint8_t*>(Source.GetScanLine(sry)) + srx * st;
            const int32_t A = sA ? static_cast<const uint8_t*>(sA->GetScanLine(sry))[srx] : 255;
            uint8_t* o = dp + col * st;
            if (MergeAlpha) {
                int32_t Z;
                if (ramp) {
                    // The fade follows the source row, not the destination row. With 100 source
                    // rows, row 25 gives 255 - 63 = 192 when upright and 63 when flipped.
                    Z = upright ? 255 - sry * 255 / SH : sry * 255 / SH;
                    Z = limit(std::min({Z, A, T}));
                } else {
                    Z = std::min(T, A);
                }
                // Blends towards the source by Z / 256. A destination of 100, a source of 200 and
                // Z = 128 give 100 + (12800 >> 8) = 150.
                for (int c = 0; c < samples; ++c)
                    o[c] = static_cast<uint8_t>(o[c] + ((Z * (sp[c] - o[c])) >> 8));
            } else {
                // Without merging, the source pixel replaces the destination outright and the
                // opacity goes into the destination's alpha plane instead.
                std::copy_n(sp, st, o);
                int32_t Z;
                if (ramp) {
                    const double f = static_cast<double>(sry) / SH;
                    // Here the fade scales the pixel's own alpha, unlike the merging branch, which
                    // takes the smaller of the two. An alpha of 200 a quarter of the way down an
                    // upright picture becomes 150.
                    Z = static_cast<int32_t>(upright ? (1.0 - f) * A : f * A);
                    Z = limit(std::min({Z, A, T}));
                } else {
                    Z = std::min(A, T);
                }
                da[col] = static_cast<uint8_t>(std::clamp(Z, 0, 255));
            }
        }
    });
    if (dA)
        dA->SetFull(false);
    return true;
}

// Mode 0 just computes Quad, mode 1 just draws the Quad passed in, and mode 2 does both. Drawing
// also needs both bitmaps; without them the call still returns true.
bool ProjectQuad(TRSBitmap* Source, TRSBitmap* Dest, int32_t CenterDestX, int32_t CenterDestY,
                 int32_t BoxWidth, int32_t BoxHeight, int32_t TranslateX, int32_t TranslateY, double Depth,
                 double RotateX, double RotateY, int32_t AlphaMin, int32_t AlphaMax, TRSQuadCoords& Quad,
                 int32_t Mode, bool MergeAlpha, int32_t Transparency) {
    if (Mode == 0 || Mode == 2) {
        if (!std::isfinite(Depth) || !std::isfinite(RotateX) || !std::isfinite(RotateY))
            return false;
        const double ry = RotateY * 0.017453292519943295769, rx = RotateX * 0.017453292519943295769;
        // Moves the pivot of the rotation. The translation is taken off again after projection, so
        // an unrotated box stays put: width 100, centre 200 and TranslateX 10 put the left edge at
        // 200 - 40 - 10 = 150, the same as with no translation.
        const double cx = BoxWidth / 2.0 - TranslateX, cy = BoxHeight / 2.0 - TranslateY;
        const double px[4] = {0.0, double(BoxWidth), double(BoxWidth), 0.0};
        const double py[4] = {0.0, 0.0, double(BoxHeight), double(BoxHeight)};
        int32_t qx[4], qy[4];
        for (int i = 0; i < 4; ++i) {
            double x = px[i] - cx, y = py[i] - cy, z = 0.0;
            // Turns about the vertical axis first, then about the horizontal one using the new z.
            // The order matters, and the temporaries keep the old x and y alive until z has been
            // computed.
            const double x2 = x * std::cos(ry) + z * std::sin(ry);
            z = z * std::cos(ry) - x * std::sin(ry);
            x = x2;
            const double y2 = y * std::cos(rx) - z * std::sin(rx);
            z = y * std::sin(rx) + z * std::cos(rx);
            y = y2;
            // A corner at or behind the eye has no projection.
            if (!(Depth + z > 0.0))
                return false;
            // Perspective: offsets shrink with distance by Depth / (Depth + z). With Depth 100, a
            // corner at z = 100 is drawn at half its offset from the centre.
            const double fx = CenterDestX + x * Depth / (Depth + z) - TranslateX;
            const double fy = CenterDestY + y * Depth / (Depth + z) - TranslateY;
            // Keeps the conversion to int32_t in range; NaN fails the test as well.
            if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9))
                return false;
            qx[i] = static_cast<int32_t>(fx);
            qy[i] = static_cast<int32_t>(fy);
        }
        Quad = {qx[0], qy[0], qx[1], qy[1], qx[2], qy[2], qx[3], qy[3]};
    }
    if ((Mode == 1 || Mode == 2) && Source != nullptr && Dest != nullptr) {
        const TRSQuadCoords& q = Quad;
        // The picture itself is drawn with the fade off.
        ProjectiveDraw(*Source, *Dest, q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3, -1, -1, MergeAlpha,
                       Transparency);
        if (AlphaMin >= 0 && AlphaMax >= 0) {
            const int32_t l = std::abs(q.y3 - q.y0), r = std::abs(q.y2 - q.y1);
            // Draws a mirrored copy below, fading between the limits. A quad from y = 0 to 20
            // gives a second one whose top source row lies at 40 and whose bottom row touches the
            // first at 20. Its y0 exceeds its y3, so ProjectiveDraw is not upright and the copy is
            // strongest along the shared edge.
            ProjectiveDraw(*Source, *Dest, q.x0, q.y3 + l, q.x1, q.y2 + r, q.x2, q.y1 + r, q.x3, q.y0 + l,
                           AlphaMin, AlphaMax, MergeAlpha, Transparency);
        }
    }
    return true;
}

bool ProjectFitted(TRSBitmap* Source, TRSBitmap* Dest, int32_t CenterDestX, int32_t CenterDestY,
                   int32_t DestWidth, int32_t DestHeight, int32_t TranslateX, int32_t TranslateY,
                   double Depth, double RotateX, double RotateY, int32_t AlphaMin, int32_t AlphaMax,
                   TRSQuadCoords& Quad, int32_t Mode, bool MergeAlpha, int32_t Transparency) {
    // Source is required here even in mode 0, because its proportions determine the box.
    if (Source == nullptr || Source->IsEmpty() || DestWidth <= 0 || DestHeight <= 0)
        return false;
    int32_t bw = DestWidth, bh = DestHeight;
    FitSizeInBox(Source->Width(), Source->Height(), DestWidth, DestHeight, bw, bh);
    return ProjectQuad(Source, Dest, CenterDestX, CenterDestY, bw, bh, TranslateX, TranslateY, Depth, RotateX,
                       RotateY, AlphaMin, AlphaMax, Quad, Mode, MergeAlpha, Transparency);
}

} // namespace rs
