// The render workers: per source pixel format, read the source pixels of the box through
// the column and row tables, turn them into 24-bit colour, apply the display adjustments,
// combine them with the destination and write the rs24RGB destination.
//
// One row loop serves every format: a row is fetched into a TRGB buffer (raw colour,
// adjusted colour and, where the adjustments mask counts, which pixels it selects), then
// combined into the destination row (copy, BlendPixel by the render operation, or the
// 8-bit weight), and the colour map is applied. The common cases (rs24RGB plain copy or
// nearest-neighbour scale, rs8g grey) have direct loops. Rows are split into bands on the
// thread pool; with SolidBackground a band never starts on a row that repeats the row
// above, so the result does not depend on the band count.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "rsblend.h"
#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rspixelrows.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_render_p.h"
#include "rsxicc.h"

namespace rs {

namespace {

using enum TRSPixelFormat;

inline int32_t ClampInt(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The contrast factor k of Contrast c.
double ContrastFactor(int32_t c) {
    if (c >= 0)
        return c / 10.0 + 1.0;
    return 1.0 - std::sqrt(-static_cast<double>(c)) / 10.0;
}

// How a source format renders. One row per format, filled by name.
enum class TRenderPath : uint8_t {
    None,    // nothing to draw (rsNull)
    Generic, // the shared row loop: pivot row, adjustments, combination
    Copy24,  // rs24RGB: a direct copy when nothing adjusts or blends
    Grey8,   // rs8g: a direct grey copy when nothing stretches, blends or maps
    CMYK,    // through the CMYK conversion (the image's profile when asked), no adjustments
};
enum class TRenderStretch : uint8_t {
    None,
    Levels,            // BlackValue .. WhiteValue truncated to whole levels
    Float,             // BlackValue .. WhiteValue as they are (rs32f)
    LevelsUnlessBlend, // Levels, but not while blending
};
enum class TRenderLut : uint8_t { None, Colour, Grey };
struct TRenderRule {
    TRSPixelFormat Format = TRSPixelFormat::rsNull;
    TRenderPath Path = TRenderPath::None;
    bool BlendPixel = false; // combined by the render operation (colour formats)
    bool RowRepeat = false;  // a row may repeat the row above (SolidBackground)
    TRenderStretch Stretch = TRenderStretch::None;
    bool Mask = false;                 // the adjustments mask limits the adjustments
    TRenderLut Lut = TRenderLut::None; // 8-bit channel tables of the adjustments
    bool VirtualEvent = false;         // virtual rows come pixel by pixel from OnRenderVirtualPixel
    bool Serial = false;               // one band (one profile transform per render)
};

constexpr std::array<TRenderRule, TRSPixelFormatCount> MakeRenderRules() {
    using P = TRenderPath;
    using St = TRenderStretch;
    std::array<TRenderRule, TRSPixelFormatCount> t{};
    auto set = [&t](const TRenderRule& R) { t[static_cast<size_t>(R.Format)] = R; };
    set({.Format = rsNull});
    set({.Format = rs1g, .Path = P::Generic, .RowRepeat = true});
    set({.Format = rs8p, .Path = P::Generic});
    set({.Format = rs8g, .Path = P::Grey8, .Stretch = St::Levels, .Mask = true, .Lut = TRenderLut::Grey});
    set({.Format = rs16g, .Path = P::Generic, .Stretch = St::Levels, .Mask = true});
    set({.Format = rs24RGB,
         .Path = P::Copy24,
         .BlendPixel = true,
         .RowRepeat = true,
         .Stretch = St::Levels,
         .Mask = true,
         .Lut = TRenderLut::Colour,
         .VirtualEvent = true});
    set({.Format = rs32f, .Path = P::Generic, .Stretch = St::Float, .Mask = true});
    set({.Format = rsCMYK, .Path = P::CMYK, .Serial = true});
    set({.Format = rs48RGB,
         .Path = P::Generic,
         .BlendPixel = true,
         .Stretch = St::LevelsUnlessBlend,
         .Mask = true});
    set({.Format = rsCIELab, .Path = P::Generic});
    set({.Format = rs32RGB,
         .Path = P::Generic,
         .BlendPixel = true,
         .RowRepeat = true,
         .Lut = TRenderLut::Colour});
    return t;
}
constexpr std::array<TRenderRule, TRSPixelFormatCount> kRenderRules = MakeRenderRules();
constexpr bool RenderRuleRowsFilled() {
    for (size_t i = 0; i < kRenderRules.size(); ++i)
        if (static_cast<size_t>(kRenderRules[i].Format) != i)
            return false;
    return true;
}
static_assert(RenderRuleRowsFilled(), "every format needs its render rule");

const TRenderRule& RenderRule(TRSPixelFormat F) {
    const auto i = static_cast<size_t>(F);
    return i < kRenderRules.size() ? kRenderRules[i] : kRenderRules[0];
}

// Mixes Count pixels of Src into Dst, pixel i by weight W[i] as MixByWeight does channel
// by channel. D + floor((T - D) * W / 256) is (D * (256 - W) + T * W) >> 8, which stays
// within 16 bits, so with the weights spread over the channels (W3) the row is one plain
// loop over bytes that the compiler turns into vector code.
void MixRowByWeights(const TRGB* Src, TRGB* Dst, const uint8_t* W, int32_t Count, std::vector<uint8_t>& W3) {
    static_assert(sizeof(TRGB) == 3);
    const size_t bytes = static_cast<size_t>(Count) * 3;
    W3.resize(bytes);
    uint8_t* __restrict w3 = W3.data();
    for (int32_t i = 0; i < Count; ++i)
        w3[3 * i] = w3[3 * i + 1] = w3[3 * i + 2] = W[i];
    const uint8_t* __restrict t = reinterpret_cast<const uint8_t*>(Src);
    uint8_t* __restrict d = reinterpret_cast<uint8_t*>(Dst);
    for (size_t k = 0; k < bytes; ++k) {
        const uint16_t w = w3[k];
        d[k] = static_cast<uint8_t>(static_cast<uint16_t>(static_cast<uint16_t>(d[k] * (256 - w)) +
                                                          static_cast<uint16_t>(t[k] * w)) >>
                                    8);
    }
}

class TRenderWorker {
  public:
    explicit TRenderWorker(const TRSRenderJob& Job);
    // Renders destination rows Y0..Y1 (inclusive, inside the box).
    void Rows(int32_t Y0, int32_t Y1);
    // True when a row may be copied from the row above (SolidBackground and this format
    // repeats rows).
    bool RowRepeat() const { return fRowRepeat; }

  private:
    // Gather holds the box's source pixels of the row (a buffer of the calling band).
    void FetchRow(const uint8_t* SrcRow, int32_t s, TRGB* Raw, TRGB* Adj, uint8_t* Inside,
                  std::vector<uint8_t>& Gather);
    void FetchVirtualRow(int32_t s, TRGB* Raw);
    // Offsets, contrast (and for stored rs24RGB the black/white stretch) of 8-bit channels.
    void AdjustRow(const TRGB* Raw, TRGB* Adj) const;
    uint8_t Grey16(uint16_t v) const;
    uint8_t Grey32f(float v) const;
    uint8_t Adjust48(uint16_t v, int32_t Ch) const;

    const TRSRenderJob& J;
    TRSBitmap& S;
    TRSBitmap& D;
    TRSPixelFormat fFormat;
    const TRenderRule& fRule;
    const TRSPixelLayout& fLayout;
    TRSRowContext fCtx;
    int32_t fCount;           // box width
    bool fAdjusting = false;  // offsets, contrast, operation, stretch or map (BlendPixel formats)
    bool fBlendPixel = false; // the format combines by the render operation
    bool fRowRepeat = false;
    bool fStretch = false; // black/white stretch applies
    bool fVirtualEvent = false;
    // The column table maps the box onto consecutive source columns (1:1 in x): rows are
    // then read as blocks from fFirstColumn on.
    bool fColumnsInRun = false;
    int32_t fFirstColumn = 0;
    TRSMask* fMask = nullptr; // the adjustments mask when it selects something
    TRSBitmap* fAlpha = nullptr;
    uint8_t fWeight[256] = {};
    uint8_t fLut[3][256] = {}; // 8-bit channel adjustment, red, green, blue
    int32_t fOff[3] = {0, 0, 0};
    double fK = 1.0;
    int32_t fBlack = 0, fWhite = 0, fRange = 0;
    double fBlackF = 0, fWhiteF = 0, fRangeF = 0;
    const TRGB* fMap = nullptr;
    int32_t fMapSize = 0;
    int32_t fRc = 0, fGc = 0, fBc = 0;
    bool fProfile = false;
    TRSICC* fSrcProfile = nullptr;
};

TRenderWorker::TRenderWorker(const TRSRenderJob& Job)
    : J(Job), S(*Job.Src), D(*Job.Dest), fFormat(Job.Src->PixelFormat()), fRule(RenderRule(fFormat)),
      fLayout(PixelLayout(fFormat)), fCount(Job.Right - Job.Left + 1) {
    fFirstColumn = J.XTab ? J.XTab[0] : J.Left - J.xDst + J.xSrc;
    fColumnsInRun = true;
    for (int32_t i = 0; J.XTab && fColumnsInRun && i < fCount; ++i)
        fColumnsInRun = J.XTab[i] == fFirstColumn + i;
    fCtx.Palette = S.PaletteBuffer();
    fCtx.PaletteLen = fCtx.Palette ? S.PaletteLength() : 0;
    const bool normal = J.RenderOperation == TRSRenderOperation::rslNormal;
    const bool offsets = S.EnableChannelOffset();
    for (int ch = 0; ch < 3; ++ch)
        fOff[ch] = offsets ? S.GetChannelOffset(ch) : 0;
    fK = ContrastFactor(S.Contrast());
    const int32_t A = ClampInt(Trunc(fK * 65536.0));
    fBlack = ClampInt(Trunc(S.BlackValue()));
    fWhite = ClampInt(Trunc(S.WhiteValue()));
    fRange = ClampInt(static_cast<int64_t>(fWhite) - fBlack);
    fBlackF = S.BlackValue();
    fWhiteF = S.WhiteValue();
    fRangeF = fWhiteF - fBlackF;
    if (!S.ColorMap().empty()) {
        fMap = S.ColorMap().data();
        fMapSize = static_cast<int32_t>(S.ColorMap().size());
        TRSRastrumGlobalSettings* st = GetGlobalSettings();
        fRc = st->RedToGrayCoef();
        fGc = st->GreenToGrayCoef();
        fBc = st->BlueToGrayCoef();
    }
    TRSMask* mask = S.AdjustmentsMaskOpt();
    if (mask && !mask->IsEmpty())
        fMask = mask;
    if (J.UseAlpha)
        fAlpha = S.AlphaChannelOpt();
    for (int32_t a = 0; a < 256; ++a) {
        const int64_t w = Trunc(std::min(J.Transparency, a) * J.Opacity);
        fWeight[a] = static_cast<uint8_t>(std::clamp<int64_t>(w, 0, 255));
    }
    const bool adjust8 = offsets || S.Contrast() != 0 || !normal || fMap != nullptr;
    fBlendPixel = fRule.BlendPixel;
    fRowRepeat = fRule.RowRepeat;
    if (!fRule.Mask)
        fMask = nullptr;
    switch (fRule.Stretch) {
    case TRenderStretch::None:
        break;
    case TRenderStretch::Levels:
        fStretch = fRange != 0;
        break;
    case TRenderStretch::Float:
        fStretch = fRangeF != 0.0;
        break;
    case TRenderStretch::LevelsUnlessBlend:
        fStretch = fRange != 0 && !J.Blend;
        break;
    }
    if (fBlendPixel)
        fAdjusting = adjust8 || fStretch;
    if (fRule.VirtualEvent && S.IsVirtual()) {
        // Rendered on demand: no stored pixels to stretch or to mask.
        fVirtualEvent = S.OnRenderVirtualPixel && S.VirtualBitmapProvider() == nullptr;
        fMask = nullptr;
        fStretch = false;
        fAdjusting = adjust8;
    }
    if (fRowRepeat)
        fRowRepeat = J.SolidBackground && J.YTab != nullptr;
    if (fRule.Lut == TRenderLut::Colour) {
        for (int ch = 0; ch < 3; ++ch)
            for (int32_t v = 0; v < 256; ++v) {
                const int64_t c = (static_cast<int64_t>(v) + fOff[ch] - 128) * A / 65536 + 128;
                int32_t r = ClampByte(ClampInt(c));
                if (fStretch) {
                    const int32_t cl = ClampInteger(r, fBlack, fWhite);
                    r = ClampByte(ClampInt(Trunc((static_cast<double>(cl) - fBlack) / fRange * 255.0)));
                }
                fLut[ch][v] = static_cast<uint8_t>(r);
            }
    } else if (fRule.Lut == TRenderLut::Grey) {
        for (int32_t v = 0; v < 256; ++v) {
            int32_t r = v;
            if (fStretch) {
                const int32_t cl = ClampInteger(v, fBlack, fWhite);
                r = ClampByte(ClampInt(Trunc((static_cast<double>(cl) - fBlack) / fRange * 255.0)));
            }
            fLut[0][v] = static_cast<uint8_t>(r);
        }
    }
    if (fRule.Path == TRenderPath::CMYK && GetGlobalSettings()->ApplyColorProfileOnRendering() &&
        S.ColorProfile()->IsValid()) {
        fSrcProfile = S.ColorProfile();
        fProfile = fSrcProfile->InitTransform(S.RenderColorProfile(),
                                              static_cast<int32_t>(TRSCMSColorSpace::rscmsCMYK),
                                              static_cast<int32_t>(TRSCMSColorSpace::rscmsBGR), 0, 0);
    }
}

uint8_t TRenderWorker::Grey16(uint16_t v) const {
    if (!fStretch)
        return static_cast<uint8_t>(v >> 8);
    const int32_t cl = ClampInteger(static_cast<int32_t>(v), fBlack, fWhite);
    return ClampByte(ClampInt(Trunc((static_cast<double>(cl) - fBlack) / fRange * 255.0)));
}

uint8_t TRenderWorker::Grey32f(float f) const {
    const double v = f;
    if (std::isnan(v))
        return 0;
    if (!fStretch) {
        if (v < 0)
            return 0;
        if (v > 1)
            return 255;
        return static_cast<uint8_t>(Trunc(v * 255.0));
    }
    const double cl = ClampDouble(v, fBlackF, fWhiteF);
    return ClampByte(ClampInt(Trunc((cl - fBlackF) / fRangeF * 255.0)));
}

uint8_t TRenderWorker::Adjust48(uint16_t v16, int32_t Ch) const {
    int64_t v = v16;
    if (fStretch) {
        const int32_t cl = ClampInteger(static_cast<int32_t>(v16), fBlack, fWhite);
        v = Trunc((static_cast<double>(cl) - fBlack) / fRange * 65535.0);
    }
    const int64_t x = Trunc(static_cast<double>(v + fOff[Ch] - 32768) * fK + 32768.0);
    return ClampByte(ClampInt(FloorDiv(x, 256)));
}

inline int32_t MapIndex(const TRGB& p, int32_t Rc, int32_t Gc, int32_t Bc, int32_t Size) {
    const int64_t g =
        (static_cast<int64_t>(p.r) * Rc + static_cast<int64_t>(p.g) * Gc + static_cast<int64_t>(p.b) * Bc) /
        100;
    return static_cast<int32_t>(std::clamp<int64_t>(g, 0, Size - 1));
}

void TRenderWorker::FetchVirtualRow(int32_t s, TRGB* Raw) {
    for (int32_t i = 0; i < fCount; ++i) {
        const int32_t c = J.XTab ? J.XTab[i] : J.Left + i - J.xDst + J.xSrc;
        TRGB p;
        S.OnRenderVirtualPixel(&S, c, s, &p);
        Raw[i] = p;
    }
}

// Raw: the source colour of each box pixel (for the grey formats already adjusted where the
// mask selects). Adj and Inside: only for the formats that combine by the render operation,
// when the adjusting path is taken.
void TRenderWorker::FetchRow(const uint8_t* SrcRow, int32_t s, TRGB* Raw, TRGB* Adj, uint8_t* Inside,
                             std::vector<uint8_t>& Gather) {
    const int32_t n = fCount;
    const int32_t* xt = J.XTab;
    const int32_t x0 = J.Left - J.xDst + J.xSrc;
    auto col = [&](int32_t i) { return xt ? xt[i] : x0 + i; };
    auto inside = [&](int32_t c) { return fMask == nullptr || fMask->IsPointInside(c, s); };
    // The box's pixels gathered in order, then into colour by the format's pivot row.
    const int32_t bpp = fLayout.BytesPerPixel;
    auto* raw = reinterpret_cast<uint8_t*>(Raw);
    if (bpp == 0) { // 1-bit pixels: gathered into a bit row
        Gather.assign(static_cast<size_t>((n + 7) / 8), 0);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = col(i);
            if (SrcRow[c >> 3] & (0x80 >> (c & 7)))
                Gather[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        }
        PixelRows(fFormat).ToPivot(Gather.data(), raw, n, s, fCtx);
    } else {
        const bool pivotItself =
            fLayout.Kind == TRSPixelKind::rspkColour && bpp == 3 && fLayout.BytesPerSample == 1;
        uint8_t* g = raw;
        if (!pivotItself) {
            Gather.resize(static_cast<size_t>(n) * bpp);
            g = Gather.data();
        }
        if (fColumnsInRun) {
            std::memcpy(g, SrcRow + static_cast<ptrdiff_t>(fFirstColumn) * bpp, static_cast<size_t>(n) * bpp);
        } else {
            // The pixel size as a constant, so each copy is a move of its own and not a call.
            auto gatherAs = [&]<int B>() {
                for (int32_t i = 0; i < n; ++i)
                    std::memcpy(g + static_cast<ptrdiff_t>(i) * B, SrcRow + static_cast<ptrdiff_t>(xt[i]) * B,
                                B);
            };
            switch (bpp) {
            case 1:
                gatherAs.template operator()<1>();
                break;
            case 3:
                gatherAs.template operator()<3>();
                break;
            case 4:
                gatherAs.template operator()<4>();
                break;
            default:
                for (int32_t i = 0; i < n; ++i)
                    std::memcpy(g + static_cast<ptrdiff_t>(i) * bpp,
                                SrcRow + static_cast<ptrdiff_t>(xt[i]) * bpp, static_cast<size_t>(bpp));
                break;
            }
        }
        if (!pivotItself)
            PixelRows(fFormat).ToPivot(g, raw, n, s, fCtx);
    }
    // Stretched grey levels where the mask selects (outside it the plain levels stay).
    if (fStretch && !fBlendPixel) {
        WithSampleType(fFormat, [&]<class T>(T) {
            if constexpr (!std::is_same_v<T, bool>) {
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t c = col(i);
                    if (!inside(c))
                        continue;
                    T v;
                    std::memcpy(&v, SrcRow + static_cast<ptrdiff_t>(c) * sizeof(T), sizeof(T));
                    uint8_t g;
                    if constexpr (std::is_same_v<T, uint8_t>)
                        g = fLut[0][v];
                    else if constexpr (std::is_same_v<T, uint16_t>)
                        g = Grey16(v);
                    else
                        g = Grey32f(v);
                    Raw[i] = TRGB{g, g, g};
                }
            }
        });
    }
    if (fBlendPixel && fAdjusting) {
        if (fLayout.BytesPerSample == 2) {
            // 16-bit colour adjusts its words, not the 8-bit colour.
            const uint8_t* g = Gather.data();
            for (int32_t i = 0; i < n; ++i, g += bpp) {
                uint16_t w[3];
                std::memcpy(w, g, 6);
                Adj[i] = TRGB{Adjust48(w[fLayout.Blue], 2), Adjust48(w[fLayout.Green], 1),
                              Adjust48(w[fLayout.Red], 0)};
            }
        } else {
            AdjustRow(Raw, Adj);
        }
        if (fMask)
            for (int32_t i = 0; i < n; ++i)
                Inside[i] = inside(col(i)) ? 1 : 0;
    }
}

void TRenderWorker::AdjustRow(const TRGB* Raw, TRGB* Adj) const {
    for (int32_t i = 0; i < fCount; ++i)
        Adj[i] = TRGB{fLut[2][Raw[i].b], fLut[1][Raw[i].g], fLut[0][Raw[i].r]};
}

void TRenderWorker::Rows(int32_t Y0, int32_t Y1) {
    const int32_t n = fCount;
    if (n <= 0 || Y1 < Y0)
        return;
    if (fRule.Path == TRenderPath::None)
        return;
    if (fLayout.Palette && S.PaletteLength() == 0)
        return;
    // A repeated row copies the box's part of the row above (not the whole row: pixels
    // outside the box, and outside an update rectangle, are never written).
    const size_t boxBytes = static_cast<size_t>(n) * sizeof(TRGB);
    std::vector<TRGB> raw(static_cast<size_t>(n)), adj;
    std::vector<uint8_t> in, wts;
    std::vector<TRGB> prevRow;
    std::vector<uint32_t> cmyk;
    std::vector<int32_t> cmykW;
    std::vector<uint8_t> gather, wts3;
    if (fBlendPixel && fAdjusting)
        adj.resize(static_cast<size_t>(n));
    if (fMask)
        in.resize(static_cast<size_t>(n));
    if (J.Blend)
        wts.resize(static_cast<size_t>(n));
    if (fRowRepeat)
        prevRow.resize(static_cast<size_t>(n));
    const bool cmykPath = fRule.Path == TRenderPath::CMYK;
    if (cmykPath) {
        cmyk.resize(static_cast<size_t>(n));
        if (J.Blend)
            cmykW.resize(static_cast<size_t>(n));
    }
    const TRSBlendRowProc rowProc = GetBlendRowProc(J.RenderOperation);
    const TRSBlendRowWeightedProc rowWProc = GetBlendRowWeightedProc(J.RenderOperation);
    const int32_t x0 = J.Left - J.xDst + J.xSrc;
    const int32_t aW = fAlpha ? fAlpha->Width() : 0, aH = fAlpha ? fAlpha->Height() : 0;
    int64_t prevS = INT64_MIN;

    for (int32_t y = Y0; y <= Y1; ++y) {
        const int32_t s = J.YTab ? J.YTab[y - J.Top] : y - J.yDst + J.ySrc;
        uint8_t* drow = static_cast<uint8_t*>(D.GetScanLine(y));
        if (!drow)
            continue;
        if (fRowRepeat && s == prevS) {
            std::memcpy(reinterpret_cast<TRGB*>(drow) + J.Left, prevRow.data(), boxBytes);
            continue;
        }
        prevS = s;
        TRGB* dst = reinterpret_cast<TRGB*>(drow) + J.Left;
        const uint8_t* srow = nullptr;
        if (!fVirtualEvent) {
            srow = static_cast<const uint8_t*>(S.GetScanLine(s));
            if (!srow)
                continue;
        }
        // Weights of the blending worker.
        if (J.Blend) {
            const uint8_t* arow =
                (fAlpha && s < aH) ? static_cast<const uint8_t*>(fAlpha->GetScanLine(s)) : nullptr;
            // Plain locals: the byte stores below could otherwise alias the table, the
            // weights and the job, and every pixel would load them again.
            const int32_t* __restrict xt = J.XTab;
            const uint8_t* __restrict weight = fWeight;
            uint8_t* __restrict w = wts.data();
            if (!arow) {
                std::memset(w, weight[255], static_cast<size_t>(n));
            } else if (!fColumnsInRun) {
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t c = xt[i];
                    w[i] = weight[c < aW ? arow[c] : 255];
                }
            } else {
                const int32_t c0 = fFirstColumn;
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t c = c0 + i;
                    w[i] = weight[c < aW ? arow[c] : 255];
                }
            }
        }
        if (cmykPath) {
            const uint32_t* p = reinterpret_cast<const uint32_t*>(srow);
            for (int32_t i = 0; i < n; ++i)
                cmyk[i] = p[J.XTab ? J.XTab[i] : x0 + i];
            const int32_t* w = nullptr;
            if (J.Blend) {
                for (int32_t i = 0; i < n; ++i)
                    cmykW[i] = static_cast<int32_t>(wts[i]) << 10;
                w = cmykW.data();
            }
            if (fProfile)
                CMYKRowToRGBByProfile(cmyk.data(), dst, n, fSrcProfile, w);
            else
                CMYKRowToRGB(cmyk.data(), dst, n, w);
        } else if (fRule.Path == TRenderPath::Copy24 && !fAdjusting && !fVirtualEvent && !J.Blend) {
            // Plain copy: a block move 1:1, else through the column table.
            const TRGB* sp = reinterpret_cast<const TRGB*>(srow);
            if (!J.XTab)
                std::memmove(dst, sp + x0, static_cast<size_t>(n) * sizeof(TRGB));
            else
                for (int32_t i = 0; i < n; ++i)
                    dst[i] = sp[J.XTab[i]];
        } else if (fRule.Path == TRenderPath::Grey8 && !fStretch && !J.Blend && !fMap) {
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t v = srow[J.XTab ? J.XTab[i] : x0 + i];
                dst[i] = TRGB{v, v, v};
            }
        } else {
            if (fVirtualEvent) {
                FetchVirtualRow(s, raw.data());
                if (fAdjusting)
                    AdjustRow(raw.data(), adj.data());
            } else {
                FetchRow(srow, s, raw.data(), adj.data(), in.data(), gather);
            }
            if (fBlendPixel && fAdjusting) {
                if (!J.Blend) {
                    if (!fMask) {
                        rowProc(adj.data(), dst, n, y);
                    } else {
                        for (int32_t i = 0; i < n; ++i) {
                            if (in[i])
                                BlendPixel(&adj[i], &dst[i], J.RenderOperation, y);
                            else
                                dst[i] = raw[i];
                        }
                    }
                } else if (!fMask) {
                    rowWProc(adj.data(), dst, wts.data(), n, y);
                } else {
                    for (int32_t i = 0; i < n; ++i) {
                        const uint8_t w = wts[i];
                        if (w == 0)
                            continue;
                        TRGB t = raw[i];
                        if (in[i]) {
                            t = dst[i];
                            BlendPixel(&adj[i], &t, J.RenderOperation, y);
                        }
                        dst[i] = TRGB{MixByWeight(dst[i].b, t.b, w), MixByWeight(dst[i].g, t.g, w),
                                      MixByWeight(dst[i].r, t.r, w)};
                    }
                }
            } else if (!J.Blend) {
                std::memcpy(dst, raw.data(), static_cast<size_t>(n) * sizeof(TRGB));
            } else {
                MixRowByWeights(raw.data(), dst, wts.data(), n, wts3);
            }
        }
        // The colour map replaces every finished pixel by the entry of its grey level (the
        // CMYK workers have no adjustments). Pixels the weight left untouched stay.
        if (fMap && !cmykPath) {
            for (int32_t i = 0; i < n; ++i) {
                if (J.Blend && wts[i] == 0)
                    continue;
                dst[i] = fMap[MapIndex(dst[i], fRc, fGc, fBc, fMapSize)];
            }
        }
        if (fRowRepeat)
            std::memcpy(prevRow.data(), dst, boxBytes);
    }
}

} // namespace

void RunRenderWorker(const TRSRenderJob& Job) {
    if (!Job.Src || !Job.Dest || Job.Right < Job.Left || Job.Bottom < Job.Top)
        return;
    TRenderWorker worker(Job);
    const int32_t rows = Job.Bottom - Job.Top + 1;
    TRSRowJob job(0, rows, Job.Right - Job.Left + 1);
    job.Uses(Job.Src).Uses(Job.Dest).Uses(Job.UseAlpha ? Job.Src->AlphaChannelOpt() : nullptr);
    job.Serial(RenderRule(Job.Src->PixelFormat()).Serial);
    if (job.Bands() <= 1) {
        worker.Rows(Job.Top, Job.Bottom);
        return;
    }
    // A band starts on a row whose source row differs from the row above, so the rows that
    // repeat their predecessor are drawn by the band that drew it.
    const bool repeat = worker.RowRepeat();
    auto bandStart = [&](int32_t r) {
        if (!repeat)
            return r;
        while (r > 0 && r < rows && Job.YTab[r] == Job.YTab[r - 1])
            ++r;
        return r;
    };
    job.Run([&](TRSRowBand& band) {
        const int32_t a = bandStart(band.First);
        const int32_t b = band.First + band.Count >= rows ? rows : bandStart(band.First + band.Count);
        if (a < b)
            worker.Rows(Job.Top + a, Job.Top + b - 1);
    });
}

} // namespace rs
