// Text orientation and fine skew from density profiles.
#include "rsorient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rsadjust.h"
#include "rscolour2.h"
#include "rsprocpixel_p.h"
#include "rsresample.h"
#include "rsrotate.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {

using namespace procpixel;

namespace {

// The format of the colour work copies: reduced pages, and pictures of other formats measured
// as colour. The antialiased rotation turns them; 1-bit copies turn through their own rule.
constexpr auto kColourWork = TRSPixelFormat::rs24RGB;
const TRSPixelFormatSet& ColourWork() {
    static const TRSPixelFormatSet s{kColourWork};
    return s;
}

// Largest reduced work copy, in pixels.
constexpr int64_t kMaxWorkPixels = int64_t(1) << 22;

// A copy of the rectangle in the bitmap's own format (no alpha channel).
bool OrientCopyOfRect(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSBitmap& Out) {
    if (!Out.Allocate(x2 - x1, y2 - y1, Bitmap.PixelFormat()))
        return false;
    if (LayoutOf(Bitmap).Palette)
        Bitmap.CopyPaletteTo(&Out);
    Bitmap.CopyRectTo(&Out, x1, y1, 0, 0, x2 - x1, y2 - y1, false);
    return true;
}

// The row profile's variation, truncated (the score of one angle).
int64_t RowScore(TRSBitmap& B) {
    std::vector<int32_t> rows, cols;
    if (!DensityProfiles(B, 0, 0, B.Width(), B.Height(), rows, cols, kOrientProfileNorm, kOrientProfileNorm))
        return 0;
    return Trunc(ProfileVariation(rows));
}

} // namespace

double ProfileVariation(const std::vector<int32_t>& Profile) {
    double v = 0;
    for (size_t i = 1; i < Profile.size(); ++i) {
        const double d = double(Profile[i]) - double(Profile[i - 1]);
        v += d * d;
    }
    return v;
}

int32_t TextOrientation(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (Bitmap.IsEmpty() || !ClipHalfOpenRect(Bitmap, x1, y1, x2, y2))
        return 0;
    TRSBitmap* src = &Bitmap;
    TRSBitmap copy;
    if (!InFormats(Bitmap, DensityProfileFormats())) {
        // Grey scans and other formats are measured on colour rows of the same picture.
        if (!OrientCopyOfRect(Bitmap, x1, y1, x2, y2, copy) || !ConvertInto(copy, ColourWork()))
            return 0;
        src = &copy;
        x2 -= x1;
        y2 -= y1;
        x1 = y1 = 0;
    }
    std::vector<int32_t> rows, cols;
    if (!DensityProfiles(*src, x1, y1, x2, y2, rows, cols, kOrientProfileNorm, kOrientProfileNorm))
        return 0;
    return ProfileVariation(rows) >= ProfileVariation(cols) ? 0 : 90;
}

bool SkewSearchValid(const TRSSkewSearch& S) {
    if (!std::isfinite(S.StartingAngle) || !std::isfinite(S.Resolution) || !(S.Resolution > 0))
        return false;
    // Offsets below Range / 2 on both sides: about Range / Resolution tries.
    return S.Range <= 0 || double(S.Range) / S.Resolution <= kMaxSkewAngles;
}

bool MakeSkewWorkCopy(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool MaxQuality,
                      TRSBitmap& Work) {
    if (Bitmap.IsEmpty() || !ClipHalfOpenRect(Bitmap, x1, y1, x2, y2))
        return false;
    if (MaxQuality)
        return OrientCopyOfRect(Bitmap, x1, y1, x2, y2, Work);
    const int32_t w = x2 - x1, h = y2 - y1;
    double dw = std::max(w / 8, 256);
    double dh = std::max(1.0, std::trunc(double(h) / w * dw));
    const auto limit = double(kMaxWorkPixels);
    if (dw * dh > limit) {
        const double f = std::sqrt(limit / (dw * dh));
        dw = std::max(1.0, std::trunc(dw * f));
        dh = std::max(1.0, std::trunc(dh * f));
        if (dw * dh > limit) { // one side reached 1 pixel: the other takes the rest
            if (dw > dh)
                dw = std::trunc(limit / dh);
            else
                dh = std::trunc(limit / dw);
        }
    }
    TRSBitmap part;
    TRSBitmap* src = &Bitmap;
    if (x1 > 0 || y1 > 0 || x2 < Bitmap.Width() || y2 < Bitmap.Height()) {
        if (!OrientCopyOfRect(Bitmap, x1, y1, x2, y2, part))
            return false;
        src = &part;
    }
    if (!Work.Allocate(static_cast<int32_t>(dw), static_cast<int32_t>(dh), kColourWork))
        return false;
    // 1-bit pages through the 1-bit resampler, the others through the filtered one.
    ResampleBitmap(*src, Work, GetGlobalSettings()->DefaultResampleFilter());
    Work.RemoveAlphaChannel(false, 0);
    return !Work.IsEmpty() && ConvertInto(Work, ColourWork());
}

TColor SkewBackground(TRSBitmap& Work) {
    int32_t r = 0, g = 0, b = 0;
    AverageRGB(Work, r, g, b);
    return RGB(ClampByte(r), ClampByte(g), ClampByte(b));
}

int64_t SkewScore(TRSBitmap& Work, double Angle, TColor Background) {
    if (Angle == 0)
        return RowScore(Work);
    TRSBitmap turned;
    if (InFormats(Work, ColourWork())) {
        RotateAntialiasedTo(Work, turned, Background, nullptr, nullptr, TRSAntialiasMode::rsrBilinear, Angle);
    } else {
        turned.Assign(&Work);
        turned.RotateEx(Angle, TRSAntialiasMode::rsrBilinear, Background, nullptr, nullptr);
    }
    return RowScore(turned);
}

double FineSkewAngle(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     const TRSSkewSearch& S, const TRSRowProgress& Progress, bool* Aborted) {
    if (Aborted != nullptr)
        *Aborted = false;
    if (!SkewSearchValid(S))
        return S.StartingAngle;
    const double half = S.Range * 0.5;
    if (!(half > 0)) // no offset lies below a half range of 0
        return S.StartingAngle;
    TRSBitmap work;
    if (!MakeSkewWorkCopy(Bitmap, x1, y1, x2, y2, S.MaxQuality, work))
        return S.StartingAngle;
    const TColor bg = SkewBackground(work);
    int64_t best = 0;
    double bestOffset = 0;
    // Offsets are k x Resolution (no summed rounding error): the sweep below 0 first.
    for (int sweep = 0; sweep < 2; ++sweep) {
        const double sign = sweep == 0 ? -1.0 : 1.0;
        for (int64_t k = sweep; k * S.Resolution < half; ++k) {
            const double a = sign * double(k) * S.Resolution;
            const double done = sweep == 0 ? std::fabs(a) : std::fabs(a) + half;
            if (Progress && !Progress(static_cast<int32_t>(Trunc(done / S.Range * 100)))) {
                if (Aborted != nullptr)
                    *Aborted = true;
                return S.StartingAngle;
            }
            const int64_t score = SkewScore(work, S.StartingAngle + a, bg);
            if (score > best) {
                best = score;
                bestOffset = a;
            }
        }
    }
    return S.StartingAngle + bestOffset;
}

} // namespace rs
