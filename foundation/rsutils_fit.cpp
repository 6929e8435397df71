/*
 * Computes placements and zoom values as plain arithmetic, with no state kept between calls.
 * CalcFitImageRect does the fitting: it picks the binding axis, takes a scale from FitScale and
 * then positions the result. CalcFitImageRectInRect, FitImageBounds and CalcFitImageSize only
 * convert arguments and results around it, so a change to it reaches them too. The aspect
 * adjustment and the zoom steps stand apart from it. Rectangle edges are summed in 64 bits and
 * narrowed last by SatInt32.
 */
#include "rsutils_fit.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace rs {

namespace {

int32_t SatInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Scale of an image fitted along one axis: Src/Dst are the binding axis, OtherSrc/OtherDst
// the other one. With a crop allowance the image may overflow the box along the binding
// axis, but never along the other.
double FitScale(double Src, double Dst, double OtherSrc, double OtherDst, int32_t CropPercent) {
    if (CropPercent <= 0)
        return Dst / Src;
    // The box has to hold the part that is not cropped. With Src 200, Dst 100 and 20 per cent, s
    // is 100 / 160 = 0.625, so 125 pixels result and 25 of them, a fifth, fall outside. At 100 per
    // cent the divisor would be zero, hence the fixed scale.
    double s;
    if (CropPercent >= 100)
        s = 1000.0;
    else
        s = Dst / ((100.0 - CropPercent) * Src / 100.0);
    if (Round(OtherSrc * s) > OtherDst)
        s = OtherDst / OtherSrc;
    return s;
}

} // namespace

TRect CalcFitImageRect(int32_t SrcW, int32_t SrcH, int32_t DstW, int32_t DstH, int32_t DstX, int32_t DstY,
                       bool AllowEnlarge, bool AllowShrink, bool CenterH, bool CenterV, int32_t CropPercent,
                       bool Fill) {
    if (SrcW <= 0 || SrcH <= 0 || DstW <= 0 || DstH <= 0)
        return TRect(DstX, DstY, DstX, DstY);

    const double sw = SrcW, sh = SrcH, dw = DstW, dh = DstH;
    // 400 x 200 in 100 x 100 gives 4 > 2, so the width binds: s is 0.25 and the result 100 x 50.
    // With Fill the height binds, s is 0.5 and the result 200 x 100.
    bool widthBound = sw / dw > sh / dh;
    if (Fill)
        widthBound = !widthBound;

    int64_t w = SrcW, h = SrcH;
    if (widthBound) {
        const bool fit = SrcW > DstW ? AllowShrink : AllowEnlarge;
        if (fit) {
            const double s = FitScale(sw, dw, sh, dh, CropPercent);
            h = Round(sh * s);
            w = Round(s * sw);
        }
    } else {
        const bool fit = SrcH > DstH ? AllowShrink : AllowEnlarge;
        if (fit) {
            const double s = FitScale(sh, dh, sw, dw, CropPercent);
            w = Round(sw * s);
            h = Round(s * sh);
        }
    }

    // An image larger than the box gives a negative half difference, which Trunc moves towards
    // zero: box 100 and width 125 give -12.5, so left moves by -12.
    int64_t left = DstX, top = DstY;
    if (CenterH)
        left += Trunc(dw / 2.0 - static_cast<double>(w) / 2.0);
    if (CenterV)
        top += Trunc(dh / 2.0 - static_cast<double>(h) / 2.0);
    return TRect(SatInt32(left), SatInt32(top), SatInt32(left + w), SatInt32(top + h));
}

TRect CalcFitImageRectInRect(int32_t SrcW, int32_t SrcH, const TRect& Dest, bool AllowEnlarge,
                             bool AllowShrink, bool CenterH, bool CenterV, int32_t CropPercent, bool Fill) {
    const int32_t dw = SatInt32(static_cast<int64_t>(Dest.Right) - Dest.Left);
    const int32_t dh = SatInt32(static_cast<int64_t>(Dest.Bottom) - Dest.Top);
    return CalcFitImageRect(SrcW, SrcH, dw, dh, Dest.Left, Dest.Top, AllowEnlarge, AllowShrink, CenterH,
                            CenterV, CropPercent, Fill);
}

void FitImageBounds(int32_t SrcW, int32_t SrcH, int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height,
                    bool AllowEnlarge, bool AllowShrink, bool CenterH, bool CenterV, int32_t CropPercent,
                    bool Fill) {
    const TRect box(Left, Top, SatInt32(static_cast<int64_t>(Left) + Width),
                    SatInt32(static_cast<int64_t>(Top) + Height));
    const TRect r = CalcFitImageRectInRect(SrcW, SrcH, box, AllowEnlarge, AllowShrink, CenterH, CenterV,
                                           CropPercent, Fill);
    Left = r.Left;
    Top = r.Top;
    Width = SatInt32(static_cast<int64_t>(r.Right) - r.Left);
    Height = SatInt32(static_cast<int64_t>(r.Bottom) - r.Top);
}

void CalcFitImageSize(int32_t SrcW, int32_t SrcH, int32_t DstW, int32_t DstH, bool AllowEnlarge, bool Fill,
                      TSize& Size) {
    const TRect r = CalcFitImageRect(SrcW, SrcH, DstW, DstH, 0, 0, AllowEnlarge, true, false, false, 0, Fill);
    Size.cx = r.Right - r.Left;
    Size.cy = r.Bottom - r.Top;
}

TRect AdjustRectToAspectRatio(const TRect& Rect, int32_t MaxW, int32_t MaxH, int32_t TargetW, int32_t TargetH,
                              uint8_t Mode) {
    if (TargetW <= 0 || TargetH <= 0)
        return Rect;

    // Only the corner is moved to 0; the size still comes from the unclamped Rect. Left -10 and
    // Right 90 give l 0 and a width of 100, a shift rather than a cut.
    int64_t l = std::max<int32_t>(0, Rect.Left);
    int64_t t = std::max<int32_t>(0, Rect.Top);
    const int64_t w = std::min<int64_t>(MaxW, static_cast<int64_t>(Rect.Right) - Rect.Left);
    const int64_t h = std::min<int64_t>(MaxH, static_cast<int64_t>(Rect.Bottom) - Rect.Top);
    const double tw = TargetW, th = TargetH;
    const double rw = static_cast<double>(w) / tw; // relative width
    const double rh = static_cast<double>(h) / th; // relative height
    int64_t nw, nh;

    if (Mode == 1) {
        // A 200 x 100 rectangle at (50, 50) with target 1 : 1 has rw 200 and rh 100. nw becomes
        // 100, and nw - w is negative, so l moves right to 100.
        if (rw > rh) {
            // Relatively wider than the target: the width shrinks.
            nw = Round(static_cast<double>(h) * tw / th);
            nh = h;
            l -= (nw - w) / 2;
            l = std::max<int64_t>(l, 0);
            if (nw > MaxW) {
                nw = MaxW;
                nh = Round(static_cast<double>(MaxW) * th / tw);
                t -= (nh - h) / 2;
            }
        } else {
            nh = Round(static_cast<double>(w) * th / tw);
            nw = w;
            t -= (nh - h) / 2;
            t = std::max<int64_t>(t, 0);
            if (nh > MaxH) {
                nh = MaxH;
                nw = Round(static_cast<double>(MaxH) * tw / th);
                l -= (nw - w) / 2;
            }
        }
        // A Rect reaching past the right or bottom edge is slid back whole, not cut, which keeps
        // the aspect ratio.
        if (l + nw > MaxW)
            l = MaxW - nw;
        if (t + nh > MaxH)
            t = MaxH - nh;
    } else {
        // The same 200 x 100 rectangle takes the else branch here: nh becomes 200 and t moves up
        // from 50 to 0. An odd difference leaves its extra pixel on the right or bottom.
        if (rw < rh) {
            // Relatively narrower than the target: the width grows.
            nw = Round(static_cast<double>(h) * tw / th);
            nh = h;
            l -= (nw - w) / 2;
        } else {
            nh = Round(static_cast<double>(w) * th / tw);
            nw = w;
            t -= (nh - h) / 2;
        }
    }
    return TRect(SatInt32(l), SatInt32(t), SatInt32(l + nw), SatInt32(t + nh));
}

// The negated comparison also catches NaN, for which < is false, and the bound keeps the
// conversions to int64_t in range.
double NextZoomValue(bool ZoomIn, double Current, double Limit) {
    // NaN, infinities and absurd zooms have no next step.
    if (!(std::fabs(Current) < 1e15))
        return Current;

    double next;
    if (ZoomIn) {
        if (Current < 150) {
            next = ZoomSteps[std::size(ZoomSteps) - 1];
            for (int32_t z : ZoomSteps)
                if (z > Current) {
                    next = z;
                    break;
                }
        } else if (Current < 500) {
            next = static_cast<double>((Trunc(Current) / 100) * 100 + 100);
        } else {
            next = static_cast<double>((Trunc(Current) / 250) * 250 + 250);
        }
    } else {
        if (Current <= 200) {
            next = 1;
            for (int32_t z : ZoomSteps)
                if (z < Current)
                    next = z;
        } else {
            // The largest multiple strictly below Current, also for fractional zooms.
            const int64_t below = static_cast<int64_t>(std::ceil(Current)) - 1;
            // 500 still steps by 100: below is 499, giving 400. From 600, 599 / 250 is 2, giving
            // 500.
            const int64_t step = Current <= 500 ? 100 : 250;
            next = static_cast<double>((below / step) * step);
        }
    }

    // Comparing whole parts keeps a step from being spent on a fraction of a per cent: at 87.1
    // with Limit 87.3, zooming in goes to 100, not 87.3. From 75 the same Limit does stop the step
    // at 87.3.
    if (Limit > 0 && Limit != Current && Trunc(Limit) != Trunc(Current)) {
        const double lo = static_cast<double>(Trunc(std::min(Current, next)));
        const double hi = static_cast<double>(Trunc(std::max(Current, next)));
        if (Limit > lo && Limit < hi)
            return Limit;
    }
    return next;
}

} // namespace rs
