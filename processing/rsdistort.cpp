// Lens, wave and bump-mapping workers.
#include "rsdistort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "rsgeometry.h"
#include "rsmath.h"
#include "rspixelrows.h"
#include "rsrowengine_walk.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// u - z x tan(pi/2 - alpha - theta2) with alpha the angle of (u, z) and theta2 the refracted
// angle.
double RefractAxis(double u, double z, double n) {
    const double len = std::sqrt(u * u + z * z);
    // u and z both 0 has no angle, and the division below would be 0 / 0.
    if (len == 0.0)
        return u;
    const double alpha = std::acos(std::clamp(u / len, -1.0, 1.0));
    // The sine equals u / len, so n = 1 makes theta2 cancel the angle, the tangent is 0 and u
    // comes back unchanged. For u = 3, z = 4, n = 2 the angles are about 0.644 and 0.305 and the
    // result about 1.59. The clamp keeps asin in its domain when n is below 1.
    const double theta2 = std::asin(std::clamp(std::sin(M_PI / 2 - alpha) / n, -1.0, 1.0));
    return u - z * std::tan(M_PI / 2 - alpha - theta2);
}

// An empty callback counts as permission to go on; otherwise a false answer from it asks the
// caller to stop.
bool Report(const TRSKernelProgress& P, int64_t Done, int64_t Total) {
    return !P || P(Done, Total);
}

} // namespace

// Maps an offset from the lens centre to the offset to read from. The lens is half an ellipsoid,
// min(rx, ry) deep at its centre, and each axis is refracted on its own with the same depth z. The
// size of Refraction is the index and its sign picks the side: positive reads nearer the centre
// (magnifies), negative farther out.
void LensRefract(double& OutX, double& OutY, double dx, double dy, double rx, double ry, double Refraction) {
    const double r = std::min(rx, ry);
    // On or outside the ellipse the max gives z = 0, which leaves the offset as it is.
    double z = std::sqrt(std::max(0.0, (1.0 - dx * dx / (rx * rx) - dy * dy / (ry * ry)) * r * r));
    if (Refraction <= 0)
        z = -z;
    const double n = std::fabs(Refraction);
    OutX = RefractAxis(dx, z, n);
    OutY = RefractAxis(dy, z, n);
}

// Returns false only when Progress stopped the mapping, and no pixel has been changed by then.
// Unsuitable formats, indexes below 1 and empty boxes return true with the bitmap untouched.
bool LensBitmap(TRSBitmap& Bitmap, int32_t cx, int32_t cy, double Refraction, int32_t Height, int32_t Width,
                const TRSKernelProgress& Progress) {
    // Written as a negated >= so that a NaN Refraction is turned away too.
    if (!TRSPixelWalk(Bitmap, {TRSPixelFormat::rs24RGB}).Takes() || !(std::fabs(Refraction) >= 1.0))
        return true;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    const int32_t hw = Width / 2, hh = Height / 2;
    // The box is half-open and clipped before the radii are taken, so at the image edge the lens
    // shrinks and recentres instead of being cut. With W = 100, cx = 90 and Width = 40 it covers
    // columns 70 to 98 and n is 29.
    const int32_t x1 = std::clamp(cx - hw, 0, W - 1), xe = std::clamp(cx + hw, 0, W - 1);
    const int32_t y1 = std::clamp(cy - hh, 0, H - 1), ye = std::clamp(cy + hh, 0, H - 1);
    const int32_t n = xe - x1, a = ye - y1;
    if (n <= 0 || a <= 0)
        return true;
    const double rx = n / 2.0, ry = a / 2.0;
    TRSBitmap* alpha = Bitmap.HasAlphaChannel() ? Bitmap.AlphaChannel() : nullptr;
    // The source pixel of every result pixel, found first; then copied, so the lens reads
    // only unchanged pixels.
    std::vector<int32_t> srcX(static_cast<size_t>(n) * a), srcY(static_cast<size_t>(n) * a);
    // The map rows are independent: one job of a rows.
    TRSRowJob map(0, a, n);
    if (Progress)
        map.Progress([&](int32_t Done) { return Report(Progress, Done, a); });
    map.ForEachRow([&](int32_t l) {
        // Offsets are taken at pixel centres with y pointing up: for a = 4 the rows give 1.5, 0.5,
        // -0.5 and -1.5. The sign is turned back when sy is computed.
        const double dy = ry - l - 0.5;
        for (int32_t k = 0; k < n; ++k) {
            const double dx = k - rx + 0.5;
            int32_t sx = k, sy = l;
            // Pixels of the box outside the ellipse keep their own position as source.
            if (dy * dy < ry * ry - ry * ry * dx * dx / (rx * rx)) {
                double ox = 0, oy = 0;
                LensRefract(ox, oy, dx, dy, rx, ry, Refraction);
                // The half pixel in dx makes an unrefracted offset give k + 0.5, which truncates
                // back to k. The clamp comes before the cast because converting a double that does
                // not fit int32_t is undefined.
                sx = static_cast<int32_t>(std::clamp(ox + rx, -1e6, 1e6));
                sy = static_cast<int32_t>(std::clamp(-oy + ry, -1e6, 1e6));
            }
            // Limited to the image, not to the box, as the lens may read beyond its own rim.
            srcX[static_cast<size_t>(l) * n + k] = std::clamp(x1 + sx, 0, W - 1);
            srcY[static_cast<size_t>(l) * n + k] = std::clamp(y1 + sy, 0, H - 1);
        }
    });
    if (map.Stopped())
        return false;
    // The result rectangle from a copy of the rows it reads.
    const int32_t ry0 = std::max(0, *std::min_element(srcY.begin(), srcY.end()));
    // ry0 and ry1 are the first and last source rows, not radii. Every row index into the copies
    // below has ry0 subtracted.
    const int32_t ry1 = *std::max_element(srcY.begin(), srcY.end());
    const size_t rowBytes = static_cast<size_t>(W) * 3;
    std::vector<uint8_t> copy(rowBytes * (ry1 - ry0 + 1));
    std::vector<uint8_t> acopy(alpha ? static_cast<size_t>(W) * (ry1 - ry0 + 1) : 0);
    for (int32_t y = ry0; y <= ry1; ++y) {
        std::memcpy(copy.data() + rowBytes * (y - ry0), Bitmap.GetScanLine(y), rowBytes);
        if (alpha)
            std::memcpy(acopy.data() + static_cast<size_t>(W) * (y - ry0), alpha->GetScanLine(y), W);
    }
    for (int32_t l = 0; l < a; ++l) {
        auto* d = static_cast<uint8_t*>(Bitmap.GetScanLine(y1 + l));
        auto* ad = alpha ? static_cast<uint8_t*>(alpha->GetScanLine(y1 + l)) : nullptr;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t sx = srcX[static_cast<size_t>(l) * n + k],
                          sy = srcY[static_cast<size_t>(l) * n + k];
            const uint8_t* s = copy.data() + rowBytes * (sy - ry0) + static_cast<size_t>(sx) * 3;
            uint8_t* p = d + static_cast<size_t>(x1 + k) * 3;
            p[0] = s[0];
            p[1] = s[1];
            p[2] = s[2];
            if (ad)
                ad[x1 + k] = acopy[static_cast<size_t>(W) * (sy - ry0) + sx];
        }
    }
    if (alpha)
        alpha->SyncFull();
    return true;
}

// Each result pixel is sampled from a full copy of the bitmap at a place displaced by rings around
// the centre. Plain waves shift the sample diagonally; reflective ones scale its distance from the
// centre.
bool WaveBitmap(TRSBitmap& Bitmap, int32_t Amplitude, int32_t WaveLength, bool Reflective, int32_t Phase,
                const TRSKernelProgress& Progress) {
    // Formats of whole bytes per pixel whose bytes interpolate one by one.
    using enum TRSPixelFormat;
    TRSPixelWalk walk(Bitmap, {rs8g, rs24RGB, rsCMYK, rs32RGB});
    // A WaveLength of 0 would be divided by below. An Amplitude of 0 must leave the image alone,
    // while the reflective formula would then read the centre everywhere.
    if (Amplitude == 0 || WaveLength == 0 || !walk.Takes())
        return true;
    // The alpha channel gets the same wave through a recursive call without progress, so the rows
    // reported are those of the colour pass alone.
    if (TRSBitmap* alpha = Bitmap.HasAlphaChannel() ? Bitmap.AlphaChannel() : nullptr) {
        if (!WaveBitmap(*alpha, Amplitude, WaveLength, Reflective, Phase, nullptr))
            return false;
        alpha->SyncFull();
    }
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    const int32_t bpp = walk.Step();
    const size_t rowBytes = static_cast<size_t>(W) * bpp;
    std::vector<uint8_t> buf(rowBytes * H);
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(buf.data() + rowBytes * y, Bitmap.GetScanLine(y), rowBytes);
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
    double sx = 1, sy = 1;
    // Stretches the shorter axis so that the rings become ellipses in the image's proportions: 200
    // x 100 gives sy = 2.
    if (H > W)
        sx = static_cast<double>(H) / W;
    else if (W > H)
        sy = static_cast<double>(W) / H;
    const double ph = Phase * M_PI / 180.0;
    // Rows are independent (they read only the buffer).
    if (Progress)
        walk.Progress([&](int32_t Done) { return Report(Progress, Done, H); });
    return walk.Rows([&](const TRSPixelRun& Run) {
        // Plain locals: the byte stores below could alias anything read through a reference,
        // which would be loaded again for every sample.
        const uint8_t* const src = buf.data();
        const size_t stride = rowBytes;
        const int32_t w = W, h = H, step = bpp, amplitude = Amplitude, waveLength = WaveLength;
        const bool reflective = Reflective;
        const double ox = cx, oy = cy, kx = sx, ky = sy, phase = ph;
        auto at = [=](int32_t x, int32_t y, int32_t c) -> int32_t {
            // Matters for images one pixel wide or high, where the 2 x 2 cell chosen below reaches
            // outside.
            if (x < 0 || y < 0 || x >= w || y >= h)
                return 0;
            return src[stride * y + static_cast<size_t>(x) * step + c];
        };
        const int32_t y = Run.Row;
        uint8_t* d = Run.Data;
        for (int32_t x = 0; x < w; ++x) {
            const double u = (x - ox) * kx, v = (y - oy) * ky;
            const double dist = std::sqrt(u * u + v * v);
            // A full sine period takes 2 * WaveLength units of distance, so a WaveLength of 10
            // repeats every 20.
            const double angle = phase + dist / (2.0 * waveLength) * 2.0 * M_PI;
            double srcX, srcY;
            if (!reflective) {
                const double s = std::sin(angle) * amplitude;
                srcX = ox + (u + s) / kx;
                srcY = oy + (v + s) / ky;
            } else {
                // The product is a zoom factor: 1 reads the pixel itself, 0 the centre, 3 a point
                // three times as far out.
                const double s = std::fabs(std::sin(angle)) * amplitude;
                srcX = ox + u * s / kx;
                srcY = oy + v * s / ky;
            }
            const double tx = std::clamp(std::trunc(srcX), -2e9, 2e9);
            const double ty = std::clamp(std::trunc(srcY), -2e9, 2e9);
            // Stops at w - 2 so that the right neighbour ix + 1 still exists; the same holds for
            // rows.
            const int32_t ix = tx > w - 2 ? w - 2 : std::max(static_cast<int32_t>(tx), 0);
            const int32_t iy = ty > h - 2 ? h - 2 : std::max(static_cast<int32_t>(ty), 0);
            uint8_t* p = d + static_cast<size_t>(x) * step;
            // The bottom-right sample goes last, after the coordinates, unlike the other three
            // corners.
            for (int32_t c = 0; c < step; ++c)
                p[c] = ClampByte(BilinearInterpolate(at(ix, iy, c), at(ix + 1, iy, c), at(ix, iy + 1, c),
                                                     srcX, srcY, at(ix + 1, iy + 1, c)));
        }
    });
}

// Lights the rectangle as a relief whose height is the pixel's grey, with a lamp at (LightX,
// LightY). LampX and LampY set its reach along each axis, and LampY comes first in the list. pcf
// is the percentage of the original colour that is kept.
bool BumpMapBitmap(TRSBitmap& Bitmap, int32_t LightX, int32_t LightY, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2, TRGB Color, int32_t pcf, int32_t LampY, int32_t LampX,
                   const TRSKernelProgress& Progress) {
    TRSPixelWalk walk(Bitmap, {TRSPixelFormat::rs24RGB});
    walk.Rect(x1, y1, x2, y2);
    if (!walk.Takes() || LampX == 0 || LampY == 0)
        return true;
    // From here on the rectangle is the one the walk holds, with x2 and y2 exclusive; xl and yl
    // are its last column and row.
    x1 = walk.X1();
    y1 = walk.Y1();
    x2 = walk.X2();
    y2 = walk.Y2();
    const int32_t xl = x2 - 1, yl = y2 - 1;
    // The light table: a cone of brightness around its centre.
    std::vector<uint8_t> L(256 * 256);
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j) {
            const double dj = (j - 128) / 128.0, di = (i - 128) / 128.0;
            const double v = std::max(1.0 - std::sqrt(dj * dj + di * di), 0.0) * 256.0;
            L[i * 256 + j] = static_cast<uint8_t>(std::min(static_cast<int32_t>(v), 255));
        }
    // The centre would be 255; both diagonal neighbours hold 253, so it becomes 253.
    L[128 * 256 + 128] = static_cast<uint8_t>((L[129 * 256 + 129] + L[127 * 256 + 127]) >> 1);
    // The grey relief of the rectangle.
    const int32_t gw = x2 - x1;
    // Taken in full before any row is written, since the slopes need unlit neighbours from the
    // rows above and below.
    std::vector<uint8_t> G(static_cast<size_t>(gw) * (y2 - y1));
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    for (int32_t y = y1; y < y2; ++y) {
        const auto* s = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
        for (int32_t x = x1; x < x2; ++x) {
            const uint8_t* p = s + static_cast<size_t>(x) * 3;
            G[static_cast<size_t>(y - y1) * gw + (x - x1)] = w.Grey(p[2], p[1], p[0]);
        }
    }
    const double keep = pcf / 100.0;
    // In the pixels' byte order: blue, green, red.
    const double tint[3] = {Color.b / 255.0, Color.g / 255.0, Color.r / 255.0};
    // Rows are independent (they read the relief only).
    if (Progress)
        walk.Progress([&](int32_t Done) { return Report(Progress, Done, y2 - y1); });
    return walk.Rows([&](const TRSPixelRun& Run) {
        // Plain locals: the byte stores below could alias anything read through a reference.
        const uint8_t* const relief = G.data();
        const uint8_t* const lamp = L.data();
        const size_t width = static_cast<size_t>(gw);
        const int32_t left = x1, top = y1, right = xl, bottom = yl, lx = LightX, ly = LightY, kx = LampX,
                      ky = LampY, share = pcf;
        const double k = keep, t[3] = {tint[0], tint[1], tint[2]};
        auto g = [=](int32_t x, int32_t y) -> int32_t {
            return relief[static_cast<size_t>(y - top) * width + (x - left)];
        };
        const int32_t y = Run.Row;
        // Moved back by the left margin so that the absolute column x can index it.
        uint8_t* d = Run.Data - static_cast<ptrdiff_t>(left) * 3;
        // Scaled so that LampY rows away from the light is 128 table steps, the radius of the
        // cone.
        const int32_t ty =
            static_cast<int32_t>(std::clamp(static_cast<double>(y - ly) / ky * 128.0, -1e6, 1e6));
        for (int32_t x = left; x <= right; ++x) {
            // Slope across the two neighbours; at the rectangle's border the pixel stands in for
            // the missing one.
            const int32_t gx = g(std::min(x + 1, right), y) - g(std::max(x - 1, left), y);
            const int32_t gy = g(x, std::min(y + 1, bottom)) - g(x, std::max(y - 1, top));
            const int32_t tx =
                static_cast<int32_t>(std::clamp(static_cast<double>(x - lx) / kx * 128.0, -1e6, 1e6));
            // Entry 128 is the lamp's centre. On flat ground with LampX = 64, a pixel 32 columns
            // right of the light in its row has tx = 64, u = 64, v = 128 and reads 128, half
            // brightness. A slope gx of 64 there would bring u back to 128, fully lit.
            const int32_t u = std::clamp(gx - tx + 128, 0, 255);
            const int32_t v = std::clamp(gy - ty + 128, 0, 255);
            const double light = lamp[u * 256 + v] * (100 - share) / 100.0;
            uint8_t* p = d + static_cast<size_t>(x) * 3;
            for (int c = 0; c < 3; ++c) {
                // With pcf = 25, a byte of 200, a table value of 128 and full tint this is 50 + 96
                // = 146.
                p[c] = RoundToByte(p[c] * k + light * t[c]);
            }
        }
    });
}

} // namespace rs
