#include "rsrotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "rsbitmapflip.h"
#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsthreadpool.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Keeps every row of a bitmap mapped for the whole pass (file storage included) and
// releases them at the end.
class TRowCache {
public:
    explicit TRowCache(TRSBitmap& B) : fB(B), fRows(static_cast<size_t>(B.Height())) {
        for (int32_t y = 0; y < B.Height(); ++y)
            fRows[static_cast<size_t>(y)] = static_cast<const uint8_t*>(B.GetRow(y));
    }
    ~TRowCache() {
        for (int32_t y = 0; y < static_cast<int32_t>(fRows.size()); ++y)
            fB.FreeRow(y);
    }
    TRowCache(const TRowCache&) = delete;
    TRowCache& operator=(const TRowCache&) = delete;
    const uint8_t* operator[](int32_t y) const { return fRows[static_cast<size_t>(y)]; }

private:
    TRSBitmap& fB;
    std::vector<const uint8_t*> fRows;
};

inline bool GetBit(const uint8_t* Row, int32_t x) { return (Row[x >> 3] & (0x80 >> (x & 7))) != 0; }
inline void SetBit(uint8_t* Row, int32_t x) { Row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

int32_t BytesPerPixel(const TRSBitmap& B) { return B.BitCount() / 8; }

// Reports Trunc(Value) when it differs from the last value reported.
class TProgressGate {
public:
    TProgressGate(TObject* Sender, const TRSProgressEvent& Event) : fSender(Sender), fEvent(Event) {}
    void Report(double Value) {
        if (!fEvent)
            return;
        const auto p = static_cast<int32_t>(Trunc(Value));
        if (p != fLast) {
            fLast = p;
            fEvent(fSender, p);
        }
    }

private:
    TObject* fSender;
    const TRSProgressEvent& fEvent;
    int32_t fLast = -1;
};

bool AllocateLike(TRSBitmap& Src, TRSBitmap& Dst, int32_t W, int32_t H, TRSPixelFormat Fmt) {
    if (!Dst.Allocate(W, H, Fmt))
        return false;
    if (Fmt == TRSPixelFormat::rs8p && Src.PixelFormat() == TRSPixelFormat::rs8p)
        Src.CopyPaletteTo(&Dst);
    return true;
}

// Clears every row (padding included) of a freshly allocated bitmap.
void ClearRows(TRSBitmap& B) {
    for (int32_t y = 0; y < B.Height(); ++y)
        std::memset(B.GetScanLine(y), 0, static_cast<size_t>(B.RowLen64()));
}

// Destination (x, y) takes source pixel Map(x, y). Used by the right-angle copies.
template <class MapFn>
void CopyMapped(TRSBitmap& Src, TRSBitmap& Dst, MapFn Map) {
    const int32_t bpp = BytesPerPixel(Src);
    const bool bits = Src.PixelFormat() == TRSPixelFormat::rs1g;
    TRowCache rows(Src);
    const int32_t dw = Dst.Width();
    for (int32_t y = 0; y < Dst.Height(); ++y) {
        auto* d = static_cast<uint8_t*>(Dst.GetScanLine(y));
        if (bits) {
            std::memset(d, 0, static_cast<size_t>(Dst.RowLen64()));
            for (int32_t x = 0; x < dw; ++x) {
                int32_t sx, sy;
                Map(x, y, sx, sy);
                if (GetBit(rows[sy], sx))
                    SetBit(d, x);
            }
        } else if (bpp == 1) {
            for (int32_t x = 0; x < dw; ++x) {
                int32_t sx, sy;
                Map(x, y, sx, sy);
                d[x] = rows[sy][sx];
            }
        } else if (bpp == 3) {
            for (int32_t x = 0; x < dw; ++x) {
                int32_t sx, sy;
                Map(x, y, sx, sy);
                const uint8_t* s = rows[sy] + static_cast<ptrdiff_t>(sx) * 3;
                d[3 * x] = s[0];
                d[3 * x + 1] = s[1];
                d[3 * x + 2] = s[2];
            }
        } else {
            for (int32_t x = 0; x < dw; ++x) {
                int32_t sx, sy;
                Map(x, y, sx, sy);
                std::memcpy(d + static_cast<ptrdiff_t>(x) * bpp, rows[sy] + static_cast<ptrdiff_t>(sx) * bpp,
                            static_cast<size_t>(bpp));
            }
        }
    }
}

// The inverse mapping of a W x H source onto a W2 x H2 destination: the per-column terms
// are computed once, the per-row terms once per row.
struct TInverseMap {
    double Ca, Sa, Dcy;
    std::vector<double> ColX, ColY;
    TInverseMap(int32_t W, int32_t H, int32_t W2, int32_t H2, double Angle)
        : Ca(std::cos(Angle * kDegToRad)), Sa(std::sin(Angle * kDegToRad)), Dcy((H2 - 1) / 2.0),
          ColX(static_cast<size_t>(W2)), ColY(static_cast<size_t>(W2)) {
        const double scx = (W - 1) / 2.0, scy = (H - 1) / 2.0, dcx = (W2 - 1) / 2.0;
        for (int32_t x = 0; x < W2; ++x) {
            const double dx = x - dcx;
            ColX[static_cast<size_t>(x)] = dx * Ca + scx;
            ColY[static_cast<size_t>(x)] = dx * Sa + scy;
        }
    }
    // Row terms of destination row y, added to ColX and ColY.
    double RowX(int32_t y) const { return -(y - Dcy) * Sa; }
    double RowY(int32_t y) const { return (y - Dcy) * Ca; }
};

// Runs Row (y) for every destination row: in row bands on the thread pool when both
// bitmaps are in memory and Serial is not asked, else in order on the calling thread with
// After (y) behind each row (progress reports stay on the caller's thread).
template <class RowFn, class AfterFn>
void ForEachRow(TRSBitmap& Src, TRSBitmap& Dst, bool Serial, RowFn Row, AfterFn After) {
    const int32_t H2 = Dst.Height();
    auto inMemory = [](TRSBitmap& b) { return !b.IsVirtual() && b.Location() == TRSLocation::rsMemory; };
    int32_t bands = 1;
    if (!Serial && inMemory(Src) && inMemory(Dst))
        bands = std::max(1, GetProcessingThreadCount(Dst.Width(), H2));
    if (bands <= 1) {
        for (int32_t y = 0; y < H2; ++y) {
            Row(y);
            After(y);
        }
        return;
    }
    RunInBands(H2, bands, [&](int32_t, int32_t First, int32_t Count) {
        for (int32_t y = First; y < First + Count; ++y)
            Row(y);
    });
}

bool IsRotatable(TRSBitmap& B) { return !B.IsEmpty() && !B.IsVirtual(); }
// A NaN or infinite angle turns nothing.
bool IsRotatable(TRSBitmap& B, double Angle) { return std::isfinite(Angle) && IsRotatable(B); }

} // namespace

// ---------------------------------------------------------------------------
// Right angles

void RotateQuarter(TRSBitmap& Src, TRSBitmap& Dst, bool Clockwise) {
    if (!IsRotatable(Src))
        return;
    const int32_t W = Src.Width(), H = Src.Height();
    if (!AllocateLike(Src, Dst, H, W, Src.PixelFormat()))
        return;
    if (Clockwise) // target (x', y') takes source (y', H - 1 - x')
        CopyMapped(Src, Dst, [H](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
            sx = y;
            sy = H - 1 - x;
        });
    else // target (x', y') takes source (W - 1 - y', x')
        CopyMapped(Src, Dst, [W](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
            sx = W - 1 - y;
            sy = x;
        });
}

void RotateHalf(TRSBitmap& Src, TRSBitmap& Dst) {
    if (!IsRotatable(Src))
        return;
    const int32_t W = Src.Width(), H = Src.Height();
    if (!AllocateLike(Src, Dst, W, H, Src.PixelFormat()))
        return;
    const bool bits = Src.PixelFormat() == TRSPixelFormat::rs1g;
    const int32_t bpp = BytesPerPixel(Src);
    const size_t used = bits ? static_cast<size_t>((W + 7) / 8) : static_cast<size_t>(W) * static_cast<size_t>(bpp);
    std::vector<uint8_t> tmp(used);
    for (int32_t y = 0; y < H; ++y) {
        std::memcpy(tmp.data(), Src.GetScanLine(H - 1 - y), used);
        if (bits)
            FlipRowBits(tmp.data(), W);
        else
            FlipRowPixels(tmp.data(), W, bpp);
        std::memcpy(Dst.GetScanLine(y), tmp.data(), used);
    }
}

namespace {
void RotateQuarterOf(int32_t BitCount, TRSBitmap& Src, TRSBitmap& Dst, bool Clockwise) {
    if (Src.BitCount() == BitCount)
        RotateQuarter(Src, Dst, Clockwise);
}
} // namespace

void Rotate90Clockwise24(TRSBitmap& Src, TRSBitmap& Dst) { RotateQuarterOf(24, Src, Dst, true); }
void Rotate90CounterClockwise24(TRSBitmap& Src, TRSBitmap& Dst) { RotateQuarterOf(24, Src, Dst, false); }
void Rotate90Clockwise8(TRSBitmap& Src, TRSBitmap& Dst) { RotateQuarterOf(8, Src, Dst, true); }
void Rotate90CounterClockwise8(TRSBitmap& Src, TRSBitmap& Dst) { RotateQuarterOf(8, Src, Dst, false); }

// ---------------------------------------------------------------------------
// Nearest neighbour

void RotateNearestTo(TRSBitmap& Src, TRSBitmap& Dst, double Background, TObject* Sender,
                     const TRSProgressEvent& OnProgress, double Angle) {
    if (!IsRotatable(Src, Angle))
        return;
    const int32_t W = Src.Width(), H = Src.Height();
    if (std::trunc(Angle) == Angle && std::fabs(Angle) < 2147483647.0 &&
        static_cast<int32_t>(Angle) % 90 == 0) {
        const int32_t m = static_cast<int32_t>(Angle) % 360;
        if (m == 90 || m == -270)
            RotateQuarter(Src, Dst, false);
        else if (m == 270 || m == -90)
            RotateQuarter(Src, Dst, true);
        else if (m == 180 || m == -180)
            RotateHalf(Src, Dst);
        else
            Dst.AssignImage(&Src);
        return;
    }

    const double a = Angle * kDegToRad;
    const double ca = std::cos(a), sa = std::sin(a);
    const auto W2 = static_cast<int32_t>(Round(std::fabs(W * ca) + std::fabs(H * sa)));
    const auto H2 = static_cast<int32_t>(Round(std::fabs(W * sa) + std::fabs(H * ca)));
    if (W2 <= 0 || H2 <= 0 || !AllocateLike(Src, Dst, W2, H2, Src.PixelFormat()))
        return;
    const bool bits = Src.PixelFormat() == TRSPixelFormat::rs1g;
    if (bits)
        ClearRows(Dst);
    else
        Dst.Fill(Background);

    const TInverseMap map(W, H, W2, H2, Angle);
    const int32_t bpp = BytesPerPixel(Src);
    TRowCache rows(Src);
    TProgressGate progress(Sender, OnProgress);
    auto row = [&](int32_t y) {
        const double rx = map.RowX(y), ry = map.RowY(y);
        auto* d = static_cast<uint8_t*>(Dst.GetScanLine(y));
        for (int32_t x = 0; x < W2; ++x) {
            const int64_t sx = Round(map.ColX[static_cast<size_t>(x)] + rx);
            const int64_t sy = Round(map.ColY[static_cast<size_t>(x)] + ry);
            if (sx < 0 || sx >= W || sy < 0 || sy >= H)
                continue;
            const uint8_t* s = rows[static_cast<int32_t>(sy)];
            if (bits) {
                if (GetBit(s, static_cast<int32_t>(sx)))
                    SetBit(d, x);
            } else if (bpp == 1) {
                d[x] = s[sx];
            } else if (bpp == 3) {
                std::memcpy(d + static_cast<ptrdiff_t>(x) * 3, s + sx * 3, 3);
            } else {
                std::memcpy(d + static_cast<ptrdiff_t>(x) * bpp, s + sx * bpp, static_cast<size_t>(bpp));
            }
        }
    };
    ForEachRow(Src, Dst, static_cast<bool>(OnProgress), row, [&](int32_t y) { progress.Report(y * (100.0 / H2)); });
}

void RotateNearest(TRSBitmap& Bitmap, double Background, TObject* Sender, const TRSProgressEvent& OnProgress,
                   double Angle) {
    if (!IsRotatable(Bitmap))
        return;
    TRSBitmap tmp;
    RotateNearestTo(Bitmap, tmp, Background, Sender, OnProgress, Angle);
    if (!tmp.IsEmpty())
        Bitmap.AssignImage(&tmp);
}

void RotateGeneral(TRSBitmap& Bitmap, double Background, TObject* Sender, const TRSProgressEvent& OnProgress,
                   double Angle) {
    RotateNearest(Bitmap, Background, Sender, OnProgress, Angle);
}

// ---------------------------------------------------------------------------
// Antialiased

namespace {

// Cubic convolution weights (parameter -1) for the fraction t, taps -1..2.
inline void CubicWeights(double t, double w[4]) {
    const double t2 = t * t, t3 = t2 * t;
    w[0] = -t * (1 - t) * (1 - t);
    w[1] = 1 - 2 * t2 + t3;
    w[2] = t * (1 + t - t2);
    w[3] = t2 * (t - 1);
}

// Rotates a source of Channels bytes per pixel into Dst (already allocated at the rotated
// size, same pixel size). Background holds Channels bytes. With Serial, OnRow is called
// after every row, in order.
template <int Channels, class RowDone>
void RotateAA(TRSBitmap& Src, TRSBitmap& Dst, const uint8_t* Background, TRSAntialiasMode Mode, double Angle,
              bool Serial, RowDone OnRow) {
    const int32_t W = Src.Width(), H = Src.Height();
    const int32_t W2 = Dst.Width(), H2 = Dst.Height();
    const TInverseMap map(W, H, W2, H2, Angle);
    TRowCache rows(Src);
    auto pix = [&](int64_t px, int64_t py) -> const uint8_t* {
        if (px < 0 || px >= W || py < 0 || py >= H)
            return Background;
        return rows[static_cast<int32_t>(py)] + px * Channels;
    };
    auto row = [&](int32_t y) {
        const double rx = map.RowX(y), ry = map.RowY(y);
        auto* d = static_cast<uint8_t*>(Dst.GetScanLine(y));
        for (int32_t x = 0; x < W2; ++x) {
            const double sx = map.ColX[static_cast<size_t>(x)] + rx;
            const double sy = map.ColY[static_cast<size_t>(x)] + ry;
            const double fx0 = std::floor(sx), fy0 = std::floor(sy);
            // Far outside: every tap reads the background.
            if (fx0 < -3.0 || fy0 < -3.0 || fx0 > W + 2.0 || fy0 > H + 2.0) {
                std::memcpy(d + static_cast<ptrdiff_t>(x) * Channels, Background, Channels);
                continue;
            }
            const auto x0 = static_cast<int64_t>(fx0), y0 = static_cast<int64_t>(fy0);
            const double fx = sx - fx0, fy = sy - fy0;
            uint8_t* out = d + static_cast<ptrdiff_t>(x) * Channels;
            if (Mode == TRSAntialiasMode::rsrBilinear) {
                const uint8_t* p00 = pix(x0, y0);
                const uint8_t* p10 = pix(x0 + 1, y0);
                const uint8_t* p01 = pix(x0, y0 + 1);
                const uint8_t* p11 = pix(x0 + 1, y0 + 1);
                for (int c = 0; c < Channels; ++c) {
                    const double top = p00[c] + (p10[c] - p00[c]) * fx;
                    const double bottom = p01[c] + (p11[c] - p01[c]) * fx;
                    out[c] = static_cast<uint8_t>(Trunc(top + (bottom - top) * fy));
                }
            } else {
                double wx[4], wy[4];
                CubicWeights(fx, wx);
                CubicWeights(fy, wy);
                double acc[Channels] = {};
                for (int j = 0; j < 4; ++j) {
                    double r[Channels] = {};
                    for (int i = 0; i < 4; ++i) {
                        const uint8_t* p = pix(x0 - 1 + i, y0 - 1 + j);
                        for (int c = 0; c < Channels; ++c)
                            r[c] += wx[i] * p[c];
                    }
                    for (int c = 0; c < Channels; ++c)
                        acc[c] += wy[j] * r[c];
                }
                for (int c = 0; c < Channels; ++c) {
                    const double v = std::clamp(acc[c], -1.0, 256.0);
                    out[c] = ClampByte(static_cast<int32_t>(Round(v)));
                }
            }
        }
    };
    ForEachRow(Src, Dst, Serial, row, OnRow);
}

bool IsAAMode(TRSAntialiasMode Mode) {
    return Mode == TRSAntialiasMode::rsrBilinear || Mode == TRSAntialiasMode::rsrBicubic;
}

bool AllocateAA(TRSBitmap& Src, TRSBitmap& Dst, TRSPixelFormat Fmt, double Angle) {
    int32_t W2 = 0, H2 = 0;
    CalcRotatedBoundsSize(Src.Width(), Src.Height(), {(Src.Width() - 1) / 2.0, (Src.Height() - 1) / 2.0}, Angle,
                          W2, H2);
    return W2 > 0 && H2 > 0 && Dst.Allocate(W2, H2, Fmt);
}

} // namespace

void RotateAntialiased24To(TRSBitmap& Src, TRSBitmap& Dst, TColor Background, TObject* Sender,
                           const TRSProgressEvent& OnProgress, TRSAntialiasMode Mode, double Angle) {
    if (!IsRotatable(Src, Angle) || Src.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    if (!AllocateAA(Src, Dst, TRSPixelFormat::rs24RGB, Angle) || !IsAAMode(Mode))
        return;
    const TRGB bg = ColorToTRGB(Background);
    const uint8_t bgBytes[3] = {bg.b, bg.g, bg.r};
    const int32_t H2 = Dst.Height();
    RotateAA<3>(Src, Dst, bgBytes, Mode, Angle, static_cast<bool>(OnProgress), [&](int32_t y) {
        if (OnProgress)
            OnProgress(Sender, static_cast<int32_t>(Trunc(y * 100.0 / H2)));
    });
}

void RotateAntialiased8To(TRSBitmap& Src, TRSBitmap& Dst, int32_t Background, TRSAntialiasMode Mode, double Angle) {
    if (!IsRotatable(Src, Angle) || Src.BitCount() != 8)
        return;
    if (!AllocateAA(Src, Dst, Src.PixelFormat(), Angle) || !IsAAMode(Mode))
        return;
    const uint8_t bg = ClampByte(Background);
    RotateAA<1>(Src, Dst, &bg, Mode, Angle, false, [](int32_t) {});
}

void RotateAntialiasedTo(TRSBitmap& Src, TRSBitmap& Dst, TColor Background, TObject* Sender,
                         const TRSProgressEvent& OnProgress, TRSAntialiasMode Mode, double Angle) {
    if (!IsRotatable(Src))
        return;
    switch (Src.PixelFormat()) {
    case TRSPixelFormat::rs8p:
    case TRSPixelFormat::rs8g:
        RotateAntialiased8To(Src, Dst, Background, Mode, Angle);
        return;
    case TRSPixelFormat::rs24RGB:
        RotateAntialiased24To(Src, Dst, Background, Sender, OnProgress, Mode, Angle);
        return;
    default: {
        // A private copy: the conversion may change its source's format.
        TRSBitmap copy;
        copy.AssignImage(&Src);
        TRSBitmap rgb(copy.Width(), copy.Height(), TRSPixelFormat::rs24RGB);
        CopyAndConvertFormat(rgb, copy);
        RotateAntialiased24To(rgb, Dst, Background, Sender, OnProgress, Mode, Angle);
        return;
    }
    }
}

void RotateAntialiased(TRSBitmap& Bitmap, TColor Background, TRSAntialiasMode Mode, TObject* Sender,
                       const TRSProgressEvent& OnProgress, double Angle) {
    if (!IsRotatable(Bitmap))
        return;
    TRSBitmap tmp;
    RotateAntialiasedTo(Bitmap, tmp, Background, Sender, OnProgress, Mode, Angle);
    if (!tmp.IsEmpty())
        Bitmap.AssignImage(&tmp);
}

void RotateAntialiased8(TRSBitmap& Bitmap, int32_t Background, TRSAntialiasMode Mode, double Angle) {
    if (!IsRotatable(Bitmap))
        return;
    TRSBitmap tmp;
    RotateAntialiased8To(Bitmap, tmp, Background, Mode, Angle);
    if (tmp.IsEmpty())
        return;
    // The interpolated indices keep the image's own palette.
    if (Bitmap.PixelFormat() == TRSPixelFormat::rs8p)
        Bitmap.CopyPaletteTo(&tmp);
    Bitmap.AssignImage(&tmp);
}

void RotateAlphaAntialiased(TRSBitmap& Bitmap, int32_t Background, TRSAntialiasMode Mode, double Angle) {
    RotateAntialiased8(Bitmap, Background, Mode, Angle);
}

// ---------------------------------------------------------------------------
// Three-shear rotation

namespace {

// Tightly packed pixels of Bpp bytes.
struct TPlane {
    int32_t W = 0, H = 0, Bpp = 0;
    std::vector<uint8_t> D;
    TPlane(int32_t w, int32_t h, int32_t bpp, const uint8_t* bg) : W(w), H(h), Bpp(bpp) {
        D.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bpp));
        for (size_t i = 0; i < D.size(); i += static_cast<size_t>(bpp))
            std::memcpy(&D[i], bg, static_cast<size_t>(bpp));
    }
    uint8_t* At(int32_t x, int32_t y) {
        return &D[(static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * static_cast<size_t>(Bpp)];
    }
};

// Copies Len pixels (Step bytes apart) from S to D (DStep bytes apart, DLen pixels long),
// shifted forward by Shift pixels. With blending each output pixel mixes the pixel before
// it by the shift's fraction, in 1/4096 steps.
void ShearLine(const uint8_t* S, ptrdiff_t Step, int32_t Len, uint8_t* D, ptrdiff_t DStep, int32_t DLen,
               double Shift, bool AntiAlias, const uint8_t* Bg, int32_t Bpp) {
    const double fl = std::floor(Shift);
    const auto n = static_cast<int64_t>(fl);
    const int32_t f = AntiAlias ? static_cast<int32_t>(Trunc((Shift - fl) * 4096.0)) : 0;
    const int32_t g = 4096 - f;
    const int64_t first = std::max<int64_t>(0, -n);
    const int64_t last = std::min<int64_t>(Len, DLen - n);
    for (int64_t i = first; i < last; ++i) {
        const uint8_t* cur = S + i * Step;
        uint8_t* out = D + (n + i) * DStep;
        if (f == 0) {
            std::memcpy(out, cur, static_cast<size_t>(Bpp));
        } else {
            const uint8_t* prev = i == 0 ? Bg : S + (i - 1) * Step;
            for (int32_t c = 0; c < Bpp; ++c)
                out[c] = static_cast<uint8_t>((prev[c] * f + cur[c] * g + 2048) >> 12);
        }
    }
    const int64_t after = n + Len;
    if (f > 0 && Len > 0 && after >= 0 && after < DLen) {
        const uint8_t* lastPix = S + (Len - 1) * static_cast<int64_t>(Step);
        uint8_t* out = D + after * DStep;
        for (int32_t c = 0; c < Bpp; ++c)
            out[c] = static_cast<uint8_t>((lastPix[c] * f + Bg[c] * g + 2048) >> 12);
    }
}

void ShearRotate(TRSBitmap& Bitmap, bool AntiAlias, const uint8_t* Bg, int32_t Bpp, TObject* Sender,
                 const TRSProgressEvent& OnProgress, double Angle) {
    if (Angle == 0.0 || !IsRotatable(Bitmap, Angle))
        return;
    const double scaled = Trunc(Angle * 1000.0);
    double angle = std::fmod(scaled, 360000.0) / 1000.0;

    TRSBitmap work;
    work.AssignImage(&Bitmap);
    while (angle > 45.0) {
        angle -= 90.0;
        TRSBitmap t;
        RotateQuarter(work, t, false);
        work.Swap(&t);
    }
    while (angle < -45.0) {
        angle += 90.0;
        TRSBitmap t;
        RotateQuarter(work, t, true);
        work.Swap(&t);
    }
    if (angle == 0.0) {
        Bitmap.AssignImage(&work);
        return;
    }

    const int32_t W = work.Width(), H = work.Height();
    const double theta = angle * kDegToRad;
    const double t = std::fabs(std::tan(theta / 2.0));
    const double s = std::fabs(std::sin(theta));
    const bool pos = theta > 0;
    const auto W1 = static_cast<int32_t>(Round(H * t + W + 1));
    const auto off1 = static_cast<int32_t>(Round((W1 - W) * s));
    const auto H2a = static_cast<int32_t>(Round(W1 * s + H + 1));
    const auto off2 = static_cast<int32_t>(Round((H2a - H - off1) * t));
    const auto H2 = static_cast<int32_t>(Round(H2a - 2.0 * off1));
    const auto W3 = static_cast<int32_t>(Round(H2 * t + W1 + 1 - 2.0 * off2));
    if (W1 <= 0 || H2 <= 0 || W3 <= 0)
        return;
    const double per = 100.0 / (H + W1 + H2);
    TProgressGate progress(Sender, OnProgress);

    // First shear: rows of the turned copy into W1 x H.
    TPlane p1(W1, H, Bpp, Bg);
    {
        TRowCache rows(work);
        for (int32_t y = 0; y < H; ++y) {
            const double shift = pos ? t * y : t * (H - y);
            ShearLine(rows[y], Bpp, W, p1.At(0, y), Bpp, W1, shift, AntiAlias, Bg, Bpp);
            progress.Report(y * per);
        }
    }
    // Second shear: columns into W1 x H2. Column x moves down by its shift; the pass walks
    // the target row by row (each target pixel reads the two source pixels of its column
    // it mixes), which touches memory in order instead of striding down columns.
    TPlane p2(W1, H2, Bpp, Bg);
    std::vector<int64_t> colShift(static_cast<size_t>(W1));
    std::vector<int32_t> colFrac(static_cast<size_t>(W1));
    for (int32_t x = 0; x < W1; ++x) {
        const double shift = (pos ? s * (W1 - x) : s * x) - off1;
        const double fl = std::floor(shift);
        colShift[static_cast<size_t>(x)] = static_cast<int64_t>(fl);
        colFrac[static_cast<size_t>(x)] = AntiAlias ? static_cast<int32_t>(Trunc((shift - fl) * 4096.0)) : 0;
    }
    for (int32_t Y = 0; Y < H2; ++Y) {
        uint8_t* out = p2.At(0, Y);
        for (int32_t x = 0; x < W1; ++x, out += Bpp) {
            const int64_t y = Y - colShift[static_cast<size_t>(x)];
            const int32_t f = colFrac[static_cast<size_t>(x)];
            if (y < 0 || y > H || (y == H && f == 0))
                continue; // background
            const uint8_t* cur = y < H ? p1.At(x, static_cast<int32_t>(y)) : Bg;
            if (f == 0) {
                std::memcpy(out, cur, static_cast<size_t>(Bpp));
                continue;
            }
            const uint8_t* prev = y == 0 ? Bg : p1.At(x, static_cast<int32_t>(y - 1));
            const int32_t g = 4096 - f;
            for (int32_t c = 0; c < Bpp; ++c)
                out[c] = static_cast<uint8_t>((prev[c] * f + cur[c] * g + 2048) >> 12);
        }
        progress.Report((H + static_cast<double>(Y) * W1 / H2) * per);
    }
    // Third shear: rows into the W3 x H2 result.
    TRSBitmap result;
    if (!AllocateLike(work, result, W3, H2, work.PixelFormat()))
        return;
    std::vector<uint8_t> line(static_cast<size_t>(W3) * static_cast<size_t>(Bpp));
    for (int32_t y = 0; y < H2; ++y) {
        for (size_t i = 0; i < line.size(); i += static_cast<size_t>(Bpp))
            std::memcpy(&line[i], Bg, static_cast<size_t>(Bpp));
        const double shift = (pos ? t * y : t * (H2 - y)) - off2;
        ShearLine(p2.At(0, y), Bpp, W1, line.data(), Bpp, W3, shift, AntiAlias, Bg, Bpp);
        std::memcpy(result.GetScanLine(y), line.data(), line.size());
        progress.Report((H + W1 + y) * per);
    }
    Bitmap.AssignImage(&result);
}

// The nearest source coordinate of the direct rotation: the whole sum rounded, so that an
// angle of 0 maps every pixel onto itself.
inline int64_t DirectCoord(double v) { return static_cast<int64_t>(std::floor(v + 0.5)); }

// Direct rotation for rs1g (Bits) or one byte per pixel.
void RotateDirect(TRSBitmap& Bitmap, bool Bits, uint8_t Background, bool BackgroundSet, TProgressRec* Progress,
                  double Angle) {
    if (!IsRotatable(Bitmap, Angle))
        return;
    TRSBitmap tmp;
    if (Angle == 90.0) {
        RotateQuarter(Bitmap, tmp, false);
    } else if (Angle == -90.0 || Angle == 270.0) {
        RotateQuarter(Bitmap, tmp, true);
    } else if (Angle == 180.0 || Angle == -180.0) {
        RotateHalf(Bitmap, tmp);
    } else {
        const int32_t W = Bitmap.Width(), H = Bitmap.Height();
        const double theta = -Angle * kDegToRad;
        const double c = Trunc(std::cos(theta) * 10000.0) / 10000.0;
        const double s = Trunc(std::sin(theta) * 10000.0) / 10000.0;
        const auto W2 = static_cast<int32_t>(Trunc(std::fabs(W * c) + std::fabs(H * s)));
        const auto H2 = static_cast<int32_t>(Trunc(std::fabs(W * s) + std::fabs(H * c)));
        if (W2 <= 0 || H2 <= 0)
            return;
        tmp.SetLocation(TRSLocation::rsMemory);
        if (!AllocateLike(Bitmap, tmp, W2, H2, Bitmap.PixelFormat()))
            return;
        const double cx = W / 2.0 - 0.5, cy = H / 2.0 - 0.5;
        const double cx2 = W2 / 2.0 - 0.5, cy2 = H2 / 2.0 - 0.5;
        TRowCache rows(Bitmap);
        int32_t last = -1;
        for (int32_t j = 0; j < H2; ++j) {
            auto* d = static_cast<uint8_t*>(tmp.GetScanLine(j));
            if (Bits)
                std::memset(d, 0, static_cast<size_t>(tmp.RowLen64()));
            const double dj = j - cy2;
            for (int32_t i = 0; i < W2; ++i) {
                const double di = i - cx2;
                const int64_t X = DirectCoord(cx + s * dj + c * di);
                const int64_t Y = DirectCoord(cy + c * dj - s * di);
                const bool inside = X >= 0 && X < W && Y >= 0 && Y < H;
                if (Bits) {
                    if (inside ? GetBit(rows[static_cast<int32_t>(Y)], static_cast<int32_t>(X)) : BackgroundSet)
                        SetBit(d, i);
                } else {
                    d[i] = inside ? rows[static_cast<int32_t>(Y)][X] : Background;
                }
            }
            if (Progress && Progress->OnProgress) {
                const auto pct = static_cast<int32_t>(Trunc(j * 100.0 / H2));
                if (pct != last) {
                    last = pct;
                    Progress->OnProgress(Progress->Sender, pct);
                }
            }
        }
    }
    if (!tmp.IsEmpty())
        Bitmap.AssignImage(&tmp);
}

} // namespace

void RotateBitmap24(TRSBitmap& Bitmap, bool AntiAlias, TObject* Sender, const TRSProgressEvent& OnProgress,
                    TRGB Background, double Angle) {
    if (Angle == 0.0)
        return;
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB) {
        if (Bitmap.PixelFormat() == TRSPixelFormat::rs1g) {
            TProgressRec rec;
            rec.Sender = Sender;
            rec.OnProgress = OnProgress;
            RotateBitmapBits(Bitmap, Background.r != 0 && Background.g != 0 && Background.b != 0, rec, Angle);
        }
        return;
    }
    const uint8_t bg[3] = {Background.b, Background.g, Background.r};
    ShearRotate(Bitmap, AntiAlias, bg, 3, Sender, OnProgress, Angle);
}

void RotateBitmap8(TRSBitmap& Bitmap, bool AntiAlias, uint8_t Background, TObject* Sender,
                   const TRSProgressEvent& OnProgress, double Angle) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs8g && Bitmap.PixelFormat() != TRSPixelFormat::rs8p)
        return;
    ShearRotate(Bitmap, AntiAlias, &Background, 1, Sender, OnProgress, Angle);
}

void RotateQuick(TRSBitmap& Bitmap, bool AntiAlias, uint8_t Background, TObject* Sender,
                 const TRSProgressEvent& OnProgress, double Angle) {
    RotateBitmap8(Bitmap, AntiAlias, Background, Sender, OnProgress, Angle);
}

void RotateBitmapBits(TRSBitmap& Bitmap, bool BackgroundSet, TProgressRec& Progress, double Angle) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs1g)
        return;
    RotateDirect(Bitmap, true, 0, BackgroundSet, &Progress, Angle);
}

void RotateBitmapBytes(TRSBitmap& Bitmap, uint8_t Background, double Angle) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs8g && Bitmap.PixelFormat() != TRSPixelFormat::rs8p)
        return;
    RotateDirect(Bitmap, false, Background, false, nullptr, Angle);
}

void RotateBytesRightAngle(TRSBitmap& Bitmap, uint8_t Background, double Angle) {
    RotateBitmapBytes(Bitmap, Background, Angle);
}

// ---------------------------------------------------------------------------
// Negative and opaque bounds

namespace {

inline void InvertRGB(uint8_t& b, uint8_t& g, uint8_t& r, bool cr, bool cg, bool cb) {
    if (cr)
        r = static_cast<uint8_t>(255 - r);
    if (cg)
        g = static_cast<uint8_t>(255 - g);
    if (cb)
        b = static_cast<uint8_t>(255 - b);
}

} // namespace

void NegativeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSChannels Channels,
                    TObject* Sender, const TRSProgressEvent& OnProgress) {
    if (!IsRotatable(Bitmap))
        return;
    const TRSPixelFormat fmt = Bitmap.PixelFormat();
    if (fmt == TRSPixelFormat::rs8p) {
        for (int32_t i = 0; i < Bitmap.PaletteLength(); ++i) {
            TRGB c = Bitmap.GetPalette(i);
            InvertRGB(c.b, c.g, c.r, true, true, true);
            Bitmap.SetPalette(i, c);
        }
        return;
    }
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Bitmap.Width());
    y2 = std::min(y2, Bitmap.Height());
    if (x1 >= x2 || y1 >= y2)
        return;
    const bool all = Channels.Empty();
    const bool cr = all || Channels.Contains(TRSChannel::rscRed);
    const bool cg = all || Channels.Contains(TRSChannel::rscGreen);
    const bool cb = all || Channels.Contains(TRSChannel::rscBlue);
    const int32_t n = x2 - x1;
    std::vector<uint8_t> rgb;
    TProgressGate progress(Sender, OnProgress);
    for (int32_t y = y1; y < y2; ++y) {
        auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        switch (fmt) {
        case TRSPixelFormat::rs1g:
            for (int32_t x = x1; x < x2;) {
                if ((x & 7) == 0 && x + 8 <= x2) {
                    row[x >> 3] = static_cast<uint8_t>(~row[x >> 3]);
                    x += 8;
                } else {
                    row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
                    ++x;
                }
            }
            break;
        case TRSPixelFormat::rs8g:
            for (int32_t x = x1; x < x2; ++x)
                row[x] = static_cast<uint8_t>(255 - row[x]);
            break;
        case TRSPixelFormat::rs16g: {
            auto* p = reinterpret_cast<uint16_t*>(row);
            for (int32_t x = x1; x < x2; ++x)
                p[x] = static_cast<uint16_t>(65535 - p[x]);
            break;
        }
        case TRSPixelFormat::rs32f: {
            auto* p = reinterpret_cast<float*>(row);
            for (int32_t x = x1; x < x2; ++x)
                p[x] = 1.0f - p[x];
            break;
        }
        case TRSPixelFormat::rs24RGB:
            for (int32_t x = x1; x < x2; ++x) {
                uint8_t* p = row + static_cast<ptrdiff_t>(x) * 3;
                InvertRGB(p[0], p[1], p[2], cr, cg, cb);
            }
            break;
        case TRSPixelFormat::rs32RGB:
            for (int32_t x = x1; x < x2; ++x) {
                uint8_t* p = row + static_cast<ptrdiff_t>(x) * 4;
                InvertRGB(p[0], p[1], p[2], cr, cg, cb);
            }
            break;
        case TRSPixelFormat::rs48RGB: {
            auto* p = reinterpret_cast<TRGB48*>(row);
            for (int32_t x = x1; x < x2; ++x) {
                if (cr)
                    p[x].r = static_cast<uint16_t>(65535 - p[x].r);
                if (cg)
                    p[x].g = static_cast<uint16_t>(65535 - p[x].g);
                if (cb)
                    p[x].b = static_cast<uint16_t>(65535 - p[x].b);
            }
            break;
        }
        case TRSPixelFormat::rsCMYK: {
            rgb.resize(static_cast<size_t>(n) * 3);
            uint8_t* seg = row + static_cast<ptrdiff_t>(x1) * 4;
            CMYKRowToRGB(seg, rgb.data(), n, nullptr);
            for (int32_t i = 0; i < n; ++i)
                InvertRGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], cr, cg, cb);
            RGBRowToCMYK(rgb.data(), seg, n);
            break;
        }
        case TRSPixelFormat::rsCIELab: {
            auto* p = reinterpret_cast<TCIELab*>(row);
            for (int32_t x = x1; x < x2; ++x) {
                TRGB c;
                CIELabToRGB(c, p[x]);
                InvertRGB(c.b, c.g, c.r, cr, cg, cb);
                RGBToCIELab(p[x], c);
            }
            break;
        }
        default:
            return;
        }
        progress.Report((y - y1 + 1) * 100.0 / (y2 - y1));
    }
}

void FindOpaqueBounds(TRSBitmap& Bitmap, TRect& Rect) {
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    Rect = TRect(0, 0, W - 1, H - 1);
    if (Bitmap.IsEmpty()) {
        Rect = TRect(0, 0, -1, -1);
        return;
    }
    if (!Bitmap.HasAlphaChannel())
        return;
    TRSBitmap* a = Bitmap.AlphaChannelOpt();
    if (a == nullptr || a->Width() != W || a->Height() != H || a->BitCount() != 8)
        return;
    int32_t left = W, right = -1, top = -1, bottom = -1;
    for (int32_t y = 0; y < H; ++y) {
        const auto* row = static_cast<const uint8_t*>(a->GetScanLine(y));
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < W; ++x)
            if (row[x] != 0) {
                first = x;
                break;
            }
        if (first < 0)
            continue;
        for (int32_t x = W - 1; x >= first; --x)
            if (row[x] != 0) {
                last = x;
                break;
            }
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (right < 0) {
        Rect = TRect(0, 0, -1, -1);
        return;
    }
    Rect = TRect(left, top, right, bottom);
}

} // namespace rs
