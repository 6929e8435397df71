// Rendering: the geometry of drawing a rectangle of a bitmap into a rectangle of an rs24RGB
// bitmap (clipping against both bitmaps, the box of destination pixels, the coordinate
// tables), the convenience forms built on it, StretchRectTo, and the accessors of the
// display adjustments. The pixel work is done by the workers (rsxbitmaps_render_workers.cpp).
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "rsmask.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsresample.h"
#include "rsresamplefast.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_render_p.h"

namespace rs {

// ---- display adjustments ----

void TRSBitmap::SetChannelOffset(int32_t idx, int32_t value) {
    if (idx >= 0 && idx < 4)
        fChannelOffset[idx] = value;
    fEnableChannelOffset =
        fChannelOffset[0] != 0 || fChannelOffset[1] != 0 || fChannelOffset[2] != 0 || fChannelOffset[3] != 0;
    Changed();
}

TRSMask* TRSBitmap::AdjustmentsMask() {
    if (!fAdjustmentsMask)
        fAdjustmentsMask.reset(new TRSMask());
    return fAdjustmentsMask.get();
}

namespace {

constexpr int32_t kUnscaledStep = 16384;

inline int32_t ClampTo32(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}
inline int32_t Sat32(int64_t v) {
    return ClampTo32(v, INT32_MIN, INT32_MAX);
}

// Trunc (dSrc / dDst * 16384).
inline int32_t FixedStep(int32_t dSrc, int32_t dDst) {
    return Sat32(Trunc(static_cast<double>(dSrc) / dDst * kUnscaledStep));
}

// The rectangles of a render after clipping.
struct TRenderRects {
    int32_t xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc;
};

// Clips the destination rectangle against the destination (DW x DH) and the source
// rectangle against the source (SW x SH), moving the other rectangle in step by the ratio
// of the sizes. False when nothing is left.
bool ClipRender(TRenderRects& r, int32_t DW, int32_t DH, int32_t SW, int32_t SH) {
    if (r.dxDst <= 0 || r.dyDst <= 0 || r.dxSrc <= 0 || r.dySrc <= 0)
        return false;
    if (SW <= 0 || SH <= 0 || DW <= 0 || DH <= 0)
        return false;
    if (r.yDst > DH - 1 || r.xDst > DW - 1)
        return false;
    const double ry = static_cast<double>(r.dySrc) / r.dyDst;
    const double rx = static_cast<double>(r.dxSrc) / r.dxDst;
    // 64-bit working copies: the sums below must not overflow.
    int64_t xD = r.xDst, yD = r.yDst, dxD = r.dxDst, dyD = r.dyDst;
    int64_t xS = r.xSrc, yS = r.ySrc, dxS = r.dxSrc, dyS = r.dySrc;
    // Rows first, then columns, in each step; Divide: the other side moves by d / ratio.
    auto clipStart = [](int64_t& aPos, int64_t& aSize, int64_t& bPos, int64_t& bSize, double ratio,
                        bool Divide) {
        if (aPos >= 0)
            return;
        const int64_t d = -aPos;
        aPos = 0;
        aSize -= d;
        const int64_t t = Round(Divide ? d / ratio : d * ratio);
        bPos += t;
        bSize -= t;
    };
    auto clipEnd = [](int64_t aPos, int64_t& aSize, int64_t& bSize, int64_t limit, double ratio,
                      bool Divide) {
        if (aPos + aSize <= limit)
            return;
        const int64_t d = aPos + aSize - limit;
        aSize = limit - aPos;
        bSize -= Trunc(Divide ? d / ratio : d * ratio);
    };
    clipStart(yD, dyD, yS, dyS, ry, false);
    clipStart(xD, dxD, xS, dxS, rx, false);
    clipEnd(yD, dyD, dyS, DH, ry, false);
    clipEnd(xD, dxD, dxS, DW, rx, false);
    clipStart(yS, dyS, yD, dyD, ry, true);
    clipStart(xS, dxS, xD, dxD, rx, true);
    clipEnd(yS, dyS, dyD, SH, ry, true);
    clipEnd(xS, dxS, dxD, SW, rx, true);
    r.xDst = ClampTo32(xD, 0, DW - 1);
    r.yDst = ClampTo32(yD, 0, DH - 1);
    r.dxDst = ClampTo32(dxD, 0, DW);
    r.dyDst = ClampTo32(dyD, 0, DH);
    r.xSrc = ClampTo32(xS, 0, SW - 1);
    r.ySrc = ClampTo32(yS, 0, SH - 1);
    r.dxSrc = ClampTo32(dxS, 0, SW);
    r.dySrc = ClampTo32(dyS, 0, SH);
    return r.dxDst > 0 && r.dyDst > 0 && r.dxSrc > 0 && r.dySrc > 0;
}

// A table of Count entries for destination positions First .. First + Count - 1:
// Clamp (Trunc ((p - Origin) * Ratio + SrcOrigin), 0, Limit).
std::vector<int32_t> BuildTable(int32_t First, int32_t Count, int32_t Origin, double Ratio, int32_t SrcOrigin,
                                int32_t Limit) {
    std::vector<int32_t> t(static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i) {
        const int64_t p = static_cast<int64_t>(First) + i - Origin;
        t[i] = ClampTo32(Trunc(p * Ratio + SrcOrigin), 0, Limit);
    }
    return t;
}

bool ProjectingFilter(TResampleFilter f) {
    return f == TResampleFilter::rfProjectBW || f == TResampleFilter::rfProjectWB;
}

// The inclusive rectangle R of a virtual bitmap (pixels asked from its provider or pixel
// event row by row), clipped to it; byte-sized pixel formats only (empty otherwise). Its
// alpha channel, when it has one, comes along.
TRSBitmap CopyVirtualRect(TRSBitmap& Src, const TRect& R) {
    TRSBitmap out;
    const int32_t l = std::max(R.Left, 0), t = std::max(R.Top, 0);
    const int32_t r = std::min(R.Right, Src.Width() - 1), b = std::min(R.Bottom, Src.Height() - 1);
    const int32_t bpp = Src.BitCount();
    if (l > r || t > b || bpp < 8 || bpp % 8 != 0)
        return out;
    if (!out.Allocate(r - l + 1, b - t + 1, Src.PixelFormat()))
        return out;
    Src.CopyPaletteTo(&out);
    const size_t pix = static_cast<size_t>(bpp / 8);
    const bool event = Src.OnRenderVirtualPixel && Src.VirtualBitmapProvider() == nullptr;
    for (int32_t y = t; y <= b; ++y) {
        uint8_t* d = static_cast<uint8_t*>(out.GetScanLine(y - t));
        if (event) {
            for (int32_t x = l; x <= r; ++x)
                Src.OnRenderVirtualPixel(&Src, x, y, d + pix * (x - l));
            continue;
        }
        const uint8_t* p = static_cast<const uint8_t*>(Src.GetScanLine(y));
        if (p)
            std::memcpy(d, p + pix * l, pix * (r - l + 1));
    }
    TRSBitmap* a = Src.AlphaChannelOpt();
    if (a && !a->IsEmpty()) {
        TRSBitmap alpha(a, TRect(l, t, r, b));
        if (!alpha.IsEmpty()) {
            TRSBitmap* oa = out.AlphaChannel();
            for (int32_t y = 0; oa && y < alpha.Height() && y < oa->Height(); ++y)
                std::memcpy(oa->GetScanLine(y), alpha.GetScanLine(y),
                            static_cast<size_t>(std::min(alpha.Width(), oa->Width())));
            if (oa)
                oa->SetFull(a->Full());
        }
    }
    return out;
}

// The filtered render's result bitmaps, kept for the next renders of the same sizes on this
// thread: a view repaints at one size (its picture and each layer at theirs), and a new
// bitmap's pages are cleared one by one when first written (about a tenth of a filtered
// frame). At most kKeptResults results of up to kKeptResultBytes each, the oldest goes first.
constexpr size_t kKeptResults = 4;
constexpr int64_t kKeptResultBytes = int64_t(32) << 20;
thread_local std::vector<std::unique_ptr<TRSBitmap>> tKeptResults;

// An rs24RGB bitmap of W x H in memory: a kept one of that size (its pixels are whatever the
// last render left; a render writes the part it draws), else a new one.
std::unique_ptr<TRSBitmap> TakeResult(int32_t W, int32_t H) {
    for (auto it = tKeptResults.begin(); it != tKeptResults.end(); ++it) {
        TRSBitmap& k = **it;
        if (k.Width() == W && k.Height() == H && k.PixelFormat() == TRSPixelFormat::rs24RGB &&
            k.Location() == TRSLocation::rsMemory) {
            std::unique_ptr<TRSBitmap> r = std::move(*it);
            tKeptResults.erase(it);
            return r;
        }
    }
    auto r = std::make_unique<TRSBitmap>();
    if (!r->Allocate(W, H, TRSPixelFormat::rs24RGB))
        throw EOutOfMemory(SOutOfMemory());
    return r;
}

void KeepResult(std::unique_ptr<TRSBitmap> R) {
    if (!R || R->PixelFormat() != TRSPixelFormat::rs24RGB || R->ImageSize() > kKeptResultBytes)
        return;
    if (tKeptResults.size() >= kKeptResults)
        tKeptResults.erase(tKeptResults.begin());
    tKeptResults.push_back(std::move(R));
}

// ResampleSourceRect's fast linear case for a stored rs24RGB source (and its rs8g alpha
// channel) and a Part inside it, of more than one pixel: the same pixels as resampling a
// copy of Part. Nullptr in every other case.
std::unique_ptr<TRSBitmap> FastLinearSourceRect(TRSBitmap& Src, const TRect& Part, int32_t dxDst,
                                                int32_t dyDst, TResampleFilter Filter, const TRect* Rect,
                                                bool WithAlpha) {
    if (Filter != TResampleFilter::rfFastLinear || Src.PixelFormat() != TRSPixelFormat::rs24RGB ||
        Src.IsVirtual() || Part.Left < 0 || Part.Top < 0 || Part.Right >= Src.Width() ||
        Part.Bottom >= Src.Height() || (Part.Left == Part.Right && Part.Top == Part.Bottom))
        return nullptr;
    TRSBitmap* sa = Src.AlphaChannelOpt();
    const bool alpha = WithAlpha && sa && !sa->IsEmpty();
    if (alpha && (sa->PixelFormat() != TRSPixelFormat::rs8g || sa->Width() != Src.Width() ||
                  sa->Height() != Src.Height()))
        return nullptr;
    std::unique_ptr<TRSBitmap> res = TakeResult(dxDst, dyDst);
    if (!ResampleFastLinearPart(Src, Part, *res, Rect))
        return nullptr;
    if (alpha) {
        TRSBitmap* ra = res->AlphaChannel();
        if (ra) {
            ResampleFastLinearPart(*sa, Part, *ra, Rect);
            ra->SetFull(sa->Full());
        }
    } else if (res->AlphaChannelOpt()) {
        res->ReplaceAlphaChannel(nullptr);
    }
    return res;
}

// The source rectangle (x, y, dx, dy) resampled to dxDst x dyDst with Filter, alpha channel
// included when WithAlpha; Rect limits the part of the result that must be right (nullptr:
// all). Nullptr when the rectangle holds no source pixel.
std::unique_ptr<TRSBitmap> ResampleSourceRect(TRSBitmap& Src, int32_t x, int32_t y, int32_t dx, int32_t dy,
                                              int32_t dxDst, int32_t dyDst, TResampleFilter Filter,
                                              const TRect* Rect, bool WithAlpha, bool Force24) {
    const TRect part(x, y, Sat32(static_cast<int64_t>(x) + dx - 1), Sat32(static_cast<int64_t>(y) + dy - 1));
    // The fast linear filter reads the rectangle where it is (a view's every filtered
    // frame would otherwise copy the whole picture first).
    if (auto res = FastLinearSourceRect(Src, part, dxDst, dyDst, Filter, Rect, WithAlpha))
        return res;
    // A copy of the rectangle stands in for a view of it; it is kept inside the source.
    TRSBitmap clip = Src.IsVirtual() ? CopyVirtualRect(Src, part) : TRSBitmap(&Src, part);
    if (clip.IsEmpty())
        return nullptr;
    auto res = std::make_unique<TRSBitmap>();
    if (Src.PixelFormat() == TRSPixelFormat::rs1g) {
        const TRSPixelFormat pf = ProjectingFilter(Filter) ? TRSPixelFormat::rs1g : TRSPixelFormat::rs24RGB;
        if (!res->Allocate(dxDst, dyDst, pf))
            throw EOutOfMemory(SOutOfMemory());
        ResampleBWBitmap(clip, *res, Filter);
    } else {
        const TRSPixelFormat pf = Force24 ? TRSPixelFormat::rs24RGB : clip.PixelFormat();
        if (!res->Allocate(dxDst, dyDst, pf))
            throw EOutOfMemory(SOutOfMemory());
        ResampleFiltered(&clip, res.get(), nullptr, Rect, nullptr, nullptr, Filter);
    }
    TRSBitmap* ca = clip.AlphaChannelOpt();
    if (WithAlpha && ca && !ca->IsEmpty()) {
        TRSBitmap* ra = res->AlphaChannel();
        if (ra) {
            ResampleGrayBitmap(*ca, *ra, Filter, Rect);
            ra->SetFull(ca->Full());
        }
    }
    return res;
}

} // namespace

// ---- RenderToTRSBitmap ----

void TRSBitmap::RenderToTRSBitmap(TRSBitmap* Dest, TRSRenderTable* XLUT, TRSRenderTable* YLUT,
                                  const TRect* UpdRect, int32_t xDst, int32_t yDst, int32_t dxDst,
                                  int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                                  bool EnableAlpha, bool SolidBackground, int32_t Transparency,
                                  TResampleFilter Filter, bool FreeTables, TRSRenderOperation RenderOperation,
                                  double Opacity) {
    if (!Dest)
        return;
    if (dxDst == 0 || dyDst == 0 || dxSrc == 0 || dySrc == 0)
        return;
    if (Dest->PixelFormat() != TRSPixelFormat::rs24RGB)
        throw ERSException(SDestMustBe24());
    if (Dest == this) {
        // Drawing a bitmap onto itself: read from a copy, so no row is read after it was
        // written.
        TRSBitmap copy(this); // the adjustments mask comes with the copy
        copy.RenderToTRSBitmap(Dest, XLUT, YLUT, UpdRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc,
                               EnableAlpha, SolidBackground, Transparency, Filter, FreeTables,
                               RenderOperation, Opacity);
        return;
    }
    TRSRowAccess access(*this, kRowsRead);

    const int32_t DW = Dest->Width(), DH = Dest->Height();
    const int32_t SW = Width(), SH = Height();
    TRenderRects r{xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc};
    if (!ClipRender(r, DW, DH, SW, SH))
        return;
    const double rx = static_cast<double>(r.dxSrc) / r.dxDst;
    const double ry = static_cast<double>(r.dySrc) / r.dyDst;

    if (Filter != TResampleFilter::rfNone && (r.dxSrc != r.dxDst || r.dySrc != r.dyDst)) {
        // Filtered: resample into a bitmap of the destination size and draw that 1:1.
        if (r.dxDst <= r.dxSrc && PixelFormat() == TRSPixelFormat::rs1g &&
            !(EnableAlpha && HasAlphaChannel(false)) && !ProjectingFilter(Filter)) {
            TRSBitmap grey;
            if (!grey.Allocate(r.dxDst, r.dyDst, TRSPixelFormat::rs24RGB))
                throw EOutOfMemory(SOutOfMemory());
            ShrinkBWToGray(*this, r.xSrc, r.ySrc, r.xSrc + r.dxSrc - 1, r.ySrc + r.dySrc - 1, grey);
            grey.RenderToTRSBitmap(Dest, nullptr, nullptr, UpdRect, r.xDst, r.yDst, r.dxDst, r.dyDst, 0, 0,
                                   r.dxDst, r.dyDst, EnableAlpha, SolidBackground, Transparency,
                                   TResampleFilter::rfNone, true, RenderOperation, Opacity);
            return;
        }
        // The whole clipped source rectangle is resampled: without the update rectangle the
        // box always spans the clipped destination rectangle, so there is nothing to narrow
        // (cutting the source at the source column of the box's last pixel would drop up to
        // one cell of source pixels at the right and bottom and change the scale).
        const int32_t dxS = r.dxSrc, dyS = r.dySrc;
        TRect rect(0, 0, -1, -1);
        if (UpdRect)
            rect = TRect(Sat32(static_cast<int64_t>(UpdRect->Left) - r.xDst),
                         Sat32(static_cast<int64_t>(UpdRect->Top) - r.yDst),
                         Sat32(static_cast<int64_t>(UpdRect->Right) - r.xDst),
                         Sat32(static_cast<int64_t>(UpdRect->Bottom) - r.yDst));
        const bool withAlpha = EnableAlpha && HasAlphaChannel(false);
        std::unique_ptr<TRSBitmap> res = ResampleSourceRect(*this, r.xSrc, r.ySrc, dxS, dyS, r.dxDst, r.dyDst,
                                                            Filter, &rect, withAlpha, false);
        if (!res)
            return;
        // A kept result brings no adjustments of an earlier render.
        res->AssignDisplayFrom(TRSBitmap(), true);
        // The display adjustments travel with the pixels; the mask is moved and scaled
        // with them, and when nothing of it is left the adjustments are dropped.
        bool keep = true;
        TRSMask* mask = AdjustmentsMaskOpt();
        if (mask && !mask->IsEmpty()) {
            TRSMask moved;
            moved.Assign(mask);
            int32_t ox = -r.xSrc, oy = -r.ySrc;
            moved.TranslateBitmap(ox, oy, true);
            moved.Resize(dxS, dyS);
            std::unique_ptr<TRSMask> scaled = moved.CreateResampledMask(r.dxDst, r.dyDst);
            if (!scaled || scaled->IsEmpty())
                keep = false;
            else
                res->AdjustmentsMask()->Assign(scaled.get());
        }
        if (keep) {
            for (int32_t i = 0; i < 4; ++i)
                res->fChannelOffset[i] = fChannelOffset[i];
            res->fEnableChannelOffset = fEnableChannelOffset;
            res->fContrast = fContrast;
            res->fWhiteValue = fWhiteValue;
            res->fBlackValue = fBlackValue;
            res->fColorMap = fColorMap;
        }
        res->RenderToTRSBitmap(Dest, nullptr, nullptr, UpdRect, r.xDst, r.yDst, r.dxDst, r.dyDst, 0, 0,
                               r.dxDst, r.dyDst, EnableAlpha, SolidBackground, Transparency,
                               TResampleFilter::rfNone, true, RenderOperation, Opacity);
        KeepResult(std::move(res));
        return;
    }

    // The box: the clipped destination rectangle, narrowed by the update rectangle.
    const int32_t stepX = FixedStep(r.dxSrc, r.dxDst), stepY = FixedStep(r.dySrc, r.dyDst);
    const int32_t x2 = std::min(r.xDst + r.dxDst - 1, DW - 1);
    const int32_t y2 = std::min(r.yDst + r.dyDst - 1, DH - 1);
    int32_t left = r.xDst, top = r.yDst, right = x2, bottom = y2;
    if (UpdRect) {
        left = std::max(left, UpdRect->Left);
        top = std::max(top, UpdRect->Top);
        right = std::min(right, UpdRect->Right);
        bottom = std::min(bottom, UpdRect->Bottom);
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, DW - 1);
    bottom = std::min(bottom, DH - 1);
    // A caller's table covers the destination from xDst (yDst) on and may end early or
    // point past the source: the box ends where the table stops holding source pixels.
    const bool ownX = !(XLUT && !XLUT->empty()), ownY = !(YLUT && !YLUT->empty());
    if (!ownY) {
        bottom =
            std::min<int64_t>(bottom, static_cast<int64_t>(yDst) + static_cast<int64_t>(YLUT->size()) - 1);
        while (bottom >= top && (*YLUT)[static_cast<size_t>(bottom - yDst)] >= SH)
            --bottom;
        if (top < yDst)
            top = yDst;
    }
    if (!ownX) {
        right = std::min<int64_t>(right, static_cast<int64_t>(xDst) + static_cast<int64_t>(XLUT->size()) - 1);
        while (right >= left && (*XLUT)[static_cast<size_t>(right - xDst)] >= SW)
            --right;
        if (left < xDst)
            left = xDst;
    }
    if (left > right || top > bottom)
        return;

    TRSBitmap* alpha = AlphaChannelOpt();
    const bool useAlpha = EnableAlpha && HasAlphaChannel(false) && alpha && !alpha->Full();
    const bool plain = stepX == kUnscaledStep && stepY == kUnscaledStep &&
                       PixelFormat() == TRSPixelFormat::rs24RGB && !IsVirtual() && Transparency >= 255 &&
                       Opacity >= 1.0 && !useAlpha && !EnableChannelOffset() && Contrast() == 0 &&
                       RenderOperation == TRSRenderOperation::rslNormal && BlackValue() == 0 &&
                       WhiteValue() == 0 && ColorMap().empty() && ownX && ownY &&
                       // the 1:1 block move stays inside the source
                       static_cast<int64_t>(right) - r.xDst + r.xSrc < SW &&
                       static_cast<int64_t>(bottom) - r.yDst + r.ySrc < SH;

    std::vector<int32_t> xt, yt;
    if (!plain) {
        if (ownX)
            xt = BuildTable(left, right - left + 1, r.xDst, rx, r.xSrc, SW - 1);
        else
            for (int32_t x = left; x <= right; ++x)
                xt.push_back(std::clamp((*XLUT)[static_cast<size_t>(x - xDst)], 0, SW - 1));
        if (ownY)
            yt = BuildTable(top, bottom - top + 1, r.yDst, ry, r.ySrc, SH - 1);
        else
            for (int32_t y = top; y <= bottom; ++y)
                yt.push_back(std::clamp((*YLUT)[static_cast<size_t>(y - yDst)], 0, SH - 1));
    }

    TRSRenderJob job;
    job.Src = this;
    job.Dest = Dest;
    job.XTab = xt.empty() ? nullptr : xt.data();
    job.YTab = yt.empty() ? nullptr : yt.data();
    job.xSrc = r.xSrc;
    job.ySrc = r.ySrc;
    job.xDst = r.xDst;
    job.yDst = r.yDst;
    job.Left = left;
    job.Top = top;
    job.Right = right;
    job.Bottom = bottom;
    job.StepX = stepX;
    job.StepY = stepY;
    job.SolidBackground = SolidBackground;
    job.RenderOperation = RenderOperation;
    job.Blend = Transparency < 255 || Opacity < 1.0 || useAlpha;
    job.Transparency = Transparency;
    job.Opacity = Opacity;
    job.UseAlpha = useAlpha;

    std::exception_ptr failure;
    try {
        RunRenderWorker(job);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!FreeTables) {
        if (ownX && XLUT && !xt.empty())
            *XLUT = std::move(xt);
        if (ownY && YLUT && !yt.empty())
            *YLUT = std::move(yt);
    }
    Dest->Changed();
    // A failure while drawing leaves the rows drawn so far, and is not kept from the caller.
    if (failure)
        std::rethrow_exception(failure);
}

void TRSBitmap::RenderToTRSBitmapEx(TRSBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                                    int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                                    bool bEnableAlpha, int32_t Transparency, TResampleFilter Filter,
                                    TRSRenderOperation RenderOperation, double Opacity) {
    RenderToTRSBitmap(Dest, nullptr, nullptr, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc,
                      bEnableAlpha, false, Transparency, Filter, true, RenderOperation, Opacity);
}

void TRSBitmap::DrawToTRSBitmap(TRSBitmap* Dest, int32_t XDest, int32_t YDest) {
    RenderToTRSBitmapEx(Dest, XDest, YDest, Width(), Height(), 0, 0, Width(), Height(), true, 255,
                        TResampleFilter::rfNone, TRSRenderOperation::rslNormal, 1.0);
}

void TRSBitmap::DrawToTRSBitmap(TRSBitmap* Dest, int32_t XDest, int32_t YDest, const TRSRectangle& SrcRect) {
    if (SrcRect.width == 0 || SrcRect.height == 0)
        return;
    const int32_t w = std::min(SrcRect.width, Width()), h = std::min(SrcRect.height, Height());
    RenderToTRSBitmapEx(Dest, XDest, YDest, w, h, SrcRect.x, SrcRect.y, w, h, true, 255,
                        TResampleFilter::rfNone, TRSRenderOperation::rslNormal, 1.0);
}

void TRSBitmap::DrawToTRSBitmap(TRSBitmap* Dest, const TRSRectangle& DestRect, const TRSRectangle& SrcRect,
                                TResampleFilter Filter) {
    if (DestRect.width == 0 || DestRect.height == 0 || SrcRect.width == 0 || SrcRect.height == 0)
        return;
    const int32_t w = Sat32(std::min<int64_t>(SrcRect.width, static_cast<int64_t>(Width()) - SrcRect.x));
    const int32_t h = Sat32(std::min<int64_t>(SrcRect.height, static_cast<int64_t>(Height()) - SrcRect.y));
    RenderToTRSBitmapEx(Dest, DestRect.x, DestRect.y, DestRect.width, DestRect.height, SrcRect.x, SrcRect.y,
                        w, h, true, 255, Filter, TRSRenderOperation::rslNormal, 1.0);
}

// ---- StretchRectTo ----

void TRSBitmap::StretchRectTo(TRSBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                              int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                              TResampleFilter Filter, int32_t Transparency, double Opacity) {
    if (!Dest)
        return;
    if (Dest->PixelFormat() != TRSPixelFormat::rs24RGB)
        throw ERSException(SDestMustBe24());
    if (dxDst <= 0 || dyDst <= 0 || dxSrc <= 0 || dySrc <= 0)
        return;
    if (Dest == this) {
        TRSBitmap copy(this);
        copy.StretchRectTo(Dest, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, Filter, Transparency,
                           Opacity);
        return;
    }
    if (Filter != TResampleFilter::rfNone && (dxSrc != dxDst || dySrc != dyDst)) {
        if (dxDst <= dxSrc && PixelFormat() == TRSPixelFormat::rs1g && !HasAlphaChannel(false)) {
            TRSBitmap grey;
            if (!grey.Allocate(dxDst, dyDst, TRSPixelFormat::rs24RGB))
                throw EOutOfMemory(SOutOfMemory());
            ShrinkBWToGray(*this, xSrc, ySrc, Sat32(static_cast<int64_t>(xSrc) + dxSrc - 1),
                           Sat32(static_cast<int64_t>(ySrc) + dySrc - 1), grey);
            grey.StretchRectTo(Dest, xDst, yDst, dxDst, dyDst, 0, 0, dxDst, dyDst, TResampleFilter::rfNone,
                               Transparency, Opacity);
            return;
        }
        std::unique_ptr<TRSBitmap> res =
            ResampleSourceRect(*this, xSrc, ySrc, dxSrc, dySrc, dxDst, dyDst, Filter, nullptr, true, true);
        if (res)
            res->StretchRectTo(Dest, xDst, yDst, dxDst, dyDst, 0, 0, dxDst, dyDst, TResampleFilter::rfNone,
                               Transparency, Opacity);
        return;
    }
    const int32_t SW = Width(), SH = Height();
    const int32_t DW = Dest->Width(), DH = Dest->Height();
    // The box: the destination rectangle limited to Dest.
    const int32_t left = std::max(xDst, 0), top = std::max(yDst, 0);
    const int32_t right = Sat32(std::min<int64_t>(static_cast<int64_t>(xDst) + dxDst - 1, DW - 1));
    const int32_t bottom = Sat32(std::min<int64_t>(static_cast<int64_t>(yDst) + dyDst - 1, DH - 1));
    if (left > right || top > bottom || SW <= 0 || SH <= 0)
        return;

    TRSRowAccess access(*this, kRowsRead);
    const int32_t stepX = FixedStep(dxSrc, dxDst), stepY = FixedStep(dySrc, dyDst);
    TRSBitmap* srcAlpha = AlphaChannelOpt();
    const bool useAlpha = srcAlpha && !srcAlpha->IsEmpty() && !srcAlpha->Full();
    // Source positions: ((p - origin) * step) shr 14 + origin of the source, kept inside
    // the source whatever rectangle the caller gave.
    std::vector<int32_t> xt(static_cast<size_t>(right - left + 1)), yt(static_cast<size_t>(bottom - top + 1));
    for (int32_t x = left; x <= right; ++x)
        xt[x - left] = ClampTo32(((static_cast<int64_t>(x) - xDst) * stepX >> 14) + xSrc, 0, SW - 1);
    for (int32_t y = top; y <= bottom; ++y)
        yt[y - top] = ClampTo32(((static_cast<int64_t>(y) - yDst) * stepY >> 14) + ySrc, 0, SH - 1);

    std::exception_ptr failure;
    try {
        // Destination alpha.
        TRSBitmap* dA = Dest->AlphaChannel();
        const int32_t dAW = dA ? dA->Width() : 0, dAH = dA ? dA->Height() : 0;
        uint8_t wl[256];
        for (int32_t a = 0; a < 256; ++a)
            wl[a] =
                static_cast<uint8_t>(std::clamp<int64_t>(Trunc(std::min(Transparency, a) * Opacity), 0, 255));
        const uint8_t constW = static_cast<uint8_t>(
            std::clamp<int64_t>(Trunc(static_cast<double>(Transparency) * Opacity), 0, 255));
        bool below255 = false;
        if (dA) {
            const int32_t aW = useAlpha ? srcAlpha->Width() : 0, aH = useAlpha ? srcAlpha->Height() : 0;
            for (int32_t y = top; y <= std::min(bottom, dAH - 1); ++y) {
                const int32_t s = yt[y - top];
                std::vector<uint8_t> srcRow;
                if (useAlpha && s < aH) {
                    const uint8_t* p = static_cast<const uint8_t*>(srcAlpha->GetScanLine(s));
                    if (p)
                        srcRow.assign(p, p + aW);
                }
                uint8_t* d = static_cast<uint8_t*>(dA->GetScanLine(y));
                if (!d)
                    continue;
                for (int32_t x = left; x <= std::min(right, dAW - 1); ++x) {
                    uint8_t v = constW;
                    if (useAlpha) {
                        const int32_t c = xt[x - left];
                        v = wl[c < static_cast<int32_t>(srcRow.size()) ? srcRow[c] : 255];
                    }
                    d[x] = v;
                    below255 = below255 || v != 255;
                }
            }
            if (below255)
                dA->SetFull(false);
        }
        // Colour.
        const TRSPixelFormat pf = PixelFormat();
        if (pf == TRSPixelFormat::rs24RGB || pf == TRSPixelFormat::rs1g) {
            std::vector<uint8_t> srcRow(static_cast<size_t>(RowLen64()));
            for (int32_t y = top; y <= bottom; ++y) {
                const uint8_t* p = static_cast<const uint8_t*>(GetScanLine(yt[y - top]));
                if (!p)
                    continue;
                std::memcpy(srcRow.data(), p, srcRow.size());
                TRGB* d = static_cast<TRGB*>(Dest->GetScanLine(y));
                if (!d)
                    continue;
                if (pf == TRSPixelFormat::rs24RGB) {
                    const TRGB* sp = reinterpret_cast<const TRGB*>(srcRow.data());
                    for (int32_t x = left; x <= right; ++x)
                        d[x] = sp[xt[x - left]];
                } else {
                    for (int32_t x = left; x <= right; ++x) {
                        const int32_t c = xt[x - left];
                        const uint8_t v = (srcRow[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
                        d[x] = TRGB{v, v, v};
                    }
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    Dest->Changed();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace rs
