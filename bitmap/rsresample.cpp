// The resampling engine: target size, dispatcher, nearest-neighbour stretch and the choice
// between the fast passes and the kernel resampler.
#include "rsresample.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "rsmath.h"
#include "rsmessages.h"
#include "rsresample_p.h"
#include "rsresamplefast.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rsutils.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {

namespace {

using PF = TRSPixelFormat;
using RF = TResampleFilter;

// Saturates instead of wrapping. A proportional side can outgrow 32 bits: a 3000 x 1 source asked
// for height 2000000 gives a width of 6000000000, which becomes 2147483647.
int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// How the filter is carried out once formats are settled.
enum class TWay : uint8_t { Nearest, FastLinear, ProjectBW, ProjectWB, Area, Kernel };

// Kernel and Support count only when the work ends in KernelResample. The FastLinear and Area ways
// leave them at the triangle defaults, and ResampleFiltered relies on that when it drops from
// those ways to the kernel pass.
struct TPlan {
    TWay Way = TWay::Kernel;
    TResampleKernel Kernel = TriangleFilter;
    double Support = 1.0;
};

// The plan of a filter. rfBilinear and rfBicubic are settled by the callers before.
TPlan PlanOf(RF Filter) {
    TPlan p;
    const int f = static_cast<int>(Filter);
    // The table is indexed by the filter's ordinal minus 1, so the filters from rfTriangle to
    // rfLinear must stay contiguous and in the table's order. Way keeps its default, Kernel.
    if (f >= static_cast<int>(RF::rfTriangle) && f <= static_cast<int>(RF::rfLinear)) {
        p.Kernel = ResampleFilterTable[f - 1].Kernel;
        p.Support = ResampleFilterTable[f - 1].Support;
        return p;
    }
    switch (Filter) {
    case RF::rfNone:
    case RF::rfWICNearestNeighbor:
        p.Way = TWay::Nearest;
        break;
    case RF::rfFastLinear:
    case RF::rfBilinear: // only reached when the settings name it as the fallback
        p.Way = TWay::FastLinear;
        break;
    case RF::rfBicubic:
    case RF::rfWICCubic:
        p.Kernel = CatmullRomFilter;
        p.Support = 2.0;
        break;
    case RF::rfProjectBW:
        p.Way = TWay::ProjectBW;
        break;
    case RF::rfProjectWB:
        p.Way = TWay::ProjectWB;
        break;
    case RF::rfWICLinear:
        p.Kernel = TriangleFilter;
        p.Support = 1.0;
        break;
    case RF::rfWICFant:
        p.Way = TWay::Area;
        break;
    // A filter value that no case names also ends up here, so PlanOf always returns a usable plan.
    case RF::rfWICCubicHQ:
    default:
        p.Kernel = Lanczos3Filter;
        p.Support = 3.0;
        break;
    }
    return p;
}

// Dst rectangle to compute: nullptr or (0, 0, -1, -1) is all of it.
TRect UpdateRectOf(const TRect* Rect, int32_t W, int32_t H) {
    // Left = Top = 0 with Right = Bottom = -1 is a marker, not an empty rectangle, so it has to be
    // caught before the clipping below.
    if (!Rect || (Rect->Left == 0 && Rect->Top == 0 && Rect->Right == -1 && Rect->Bottom == -1))
        return TRect(0, 0, W - 1, H - 1);
    // Both corners are inclusive, hence W - 1 and H - 1. On a 100 x 50 target, (-5, 10, 200, 20)
    // becomes (0, 10, 99, 20). A rectangle wholly outside comes out with Right < Left or Bottom <
    // Top.
    return TRect(std::max(0, Rect->Left), std::max(0, Rect->Top), std::min(W - 1, Rect->Right),
                 std::min(H - 1, Rect->Bottom));
}

bool IsEmptyBitmap(TRSBaseBitmap* B) {
    return !B || B->Width() <= 0 || B->Height() <= 0;
}

// Copies N pixels of B bytes each, target pixel x coming from source pixel Map[x]. Map holds pixel
// indices, not byte offsets, so one map serves every pixel size.
template <int B> void GatherPixels(const uint8_t* S, uint8_t* D, const int32_t* Map, int32_t N) {
    for (int32_t x = 0; x < N; ++x)
        std::memcpy(D + static_cast<ptrdiff_t>(x) * B, S + static_cast<ptrdiff_t>(Map[x]) * B, B);
}

} // namespace

// ---- target size ----------------------------------------------------------------------------

void ResampleTargetSize(int32_t& TargetWidth, int32_t& TargetHeight, int32_t SrcWidth, int32_t SrcHeight,
                        bool MaintainAspect) {
    // Two "proportional" sides have nothing to be proportional to: left as they are.
    if (TargetWidth == -1 && TargetHeight == -1)
        return;
    // Decided from the sides as requested, before they are overwritten below: a side of 0, -1 or
    // another negative value switches the aspect fit off.
    const bool aspect = MaintainAspect && TargetWidth >= 1 && TargetHeight >= 1;
    // A side as asked: 0 stands for the source side, a negative one for its magnitude.
    const auto side = [](int32_t Asked, int32_t Src) -> int64_t {
        // Widened to 64 bits before the sign is turned, because the lowest int32_t has no positive
        // counterpart in 32 bits.
        return Asked == 0 ? Src : (Asked < 0 ? -int64_t(Asked) : Asked);
    };
    // A -1 side is proportional to the other one (the height as asked, the width as found).
    const int64_t refH = side(TargetHeight, SrcHeight);
    // With a 400 x 300 source, (-1, 150) gives w = 150 * 400 / 300 = 200. Division truncates, so a
    // very flat or narrow image could reach 0; the max keeps it at 1. The product of two 32-bit
    // magnitudes fits in 64 bits.
    const int64_t w =
        std::max<int64_t>(1, TargetWidth == -1 ? (SrcHeight > 0 ? refH * SrcWidth / SrcHeight : 1)
                                               : side(TargetWidth, SrcWidth));
    // Needs w from the step above: (200, -1) on a 400 x 300 source gives h = 200 * 300 / 400 =
    // 150. At most one side is -1 here, so the two formulas never feed each other.
    const int64_t h = std::max<int64_t>(1, TargetHeight == -1 ? (SrcWidth > 0 ? w * SrcHeight / SrcWidth : 1)
                                                              : side(TargetHeight, SrcHeight));
    TargetWidth = std::max(1, ClampToInt32(w));
    TargetHeight = std::max(1, ClampToInt32(h));
    if (aspect && SrcWidth > 0 && SrcHeight > 0) {
        TSize s;
        // The settled sides now serve as the box to fit into, and the fitted size replaces them.
        // The max calls after it keep a very long, thin image from losing a side.
        CalcFitImageSize(SrcWidth, SrcHeight, TargetWidth, TargetHeight, true, false, s);
        TargetWidth = std::max(1, s.cx);
        TargetHeight = std::max(1, s.cy);
    }
}

// ---- single pixel -------------------------------------------------------------------------------

void FillFromSinglePixel(TRSBaseBitmap* Src, TRSBaseBitmap* Dst) {
    // Anything that is not a TRSBitmap gives a null pointer here, and the function then returns
    // without touching Dst.
    auto* s = dynamic_cast<TRSBitmap*>(Src);
    auto* d = dynamic_cast<TRSBitmap*>(Dst);
    if (!s || !d || s == d || IsEmptyBitmap(s) || IsEmptyBitmap(d))
        return;
    const int32_t w = d->Width(), h = d->Height();
    // Equal formats copy the raw bytes of the pixel, so no sample has to pass through a TRGB and
    // palette indices stay indices.
    if (s->PixelFormat() == d->PixelFormat()) {
        const TRSPixelLayout& L = PixelLayout(s->PixelFormat());
        // The bytes copied below are palette indices, which mean the same colour in Dst only if it
        // has Src's palette.
        if (L.Palette)
            s->CopyPaletteTo(d);
        TRSRowAccess ga(*d, kRowsWrite);
        // Pixel 0 is the top bit of the first byte. Whole bytes are filled, so the padding bits
        // after the last pixel take the same value: a set pixel and w = 10 write two bytes of
        // 0xFF.
        if (L.Sample == TRSSampleType::rsstBit) {
            const bool set = (static_cast<uint8_t*>(s->GetScanLine(0))[0] & 0x80) != 0;
            const size_t n = static_cast<size_t>((w + 7) / 8);
            for (int32_t y = 0; y < h; ++y)
                std::memset(d->GetScanLine(y), set ? 0xFF : 0x00, n);
            d->SetFull(set);
            return;
        }
        const int32_t bpp = L.BytesPerPixel;
        if (bpp <= 0)
            return;
        // Holds pixels of up to 8 bytes; a wider format would need a larger buffer here.
        uint8_t px[8] = {};
        std::memcpy(px, s->GetScanLine(0), static_cast<size_t>(bpp));
        // One target row is built pixel by pixel and then copied to each line, as all rows are
        // identical.
        std::vector<uint8_t> row(static_cast<size_t>(w) * bpp);
        for (int32_t x = 0; x < w; ++x)
            std::memcpy(row.data() + static_cast<size_t>(x) * bpp, px, static_cast<size_t>(bpp));
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(d->GetScanLine(y), row.data(), row.size());
        return;
    }
    // Different formats: through the colour of the pixel.
    const TRGB c = s->GetPixels(0, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            d->SetPixels(x, y, c);
}

// ---- nearest neighbour ------------------------------------------------------------------------

void StretchNearest(TRSBaseBitmap* Src, TRSBaseBitmap* Dst, TObject* Sender,
                    const TRSProgressEvent& OnProgress) {
    if (IsEmptyBitmap(Src) || IsEmptyBitmap(Dst) || Src == Dst)
        return;
    const int32_t sw = Src->Width(), sh = Src->Height(), dw = Dst->Width(), dh = Dst->Height();
    const PF f = Src->PixelFormat();
    // The stretch moves raw pixels without converting them, so both sides must share a format. The
    // sizes were read above, before this allocation replaces Dst's storage.
    if (Dst->PixelFormat() != f) {
        auto* d = dynamic_cast<TRSBitmap*>(Dst);
        if (!d || !d->Allocate(dw, dh, f))
            return;
    }
    const int32_t bits = PixelLayout(f).BitsPerPixel;
    if (bits <= 0)
        return;
    if (PixelLayout(f).Palette)
        Src->CopyPaletteTo(Dst);
    // The source column of each target column is worked out once and reused for all rows. From 10
    // to 4 columns the ratio is 2.5 and the map is 0, 2, 5, 7; from 2 to 5 it is 0.4 and the map
    // is 0, 0, 0, 1, 1. The min keeps a rounded product inside the source.
    std::vector<int32_t> map(dw);
    const double rx = double(sw) / double(dw);
    for (int32_t x = 0; x < dw; ++x)
        map[x] = static_cast<int32_t>(std::min<int64_t>(sw - 1, Trunc(x * rx)));
    const double ry = double(sh) / double(dh);
    // Bytes of a row that hold pixels, rounded up: 10 pixels take 2 bytes at 1 bit and 30 bytes at
    // 24 bits. The product is formed in 64 bits so that a wide row cannot overflow.
    const size_t used = static_cast<size_t>((int64_t(dw) * bits + 7) / 8);
    std::vector<uint8_t> row(used + 8, 0);
    TRSRowAccess gs(*Src, kRowsRead);
    TRSRowAccess gd(*Dst, kRowsWrite);
    // Remembers which source row the buffer holds; -1 matches no real row, so the first pass
    // always fills it. When enlarging, repeated rows skip the gathering: from 2 to 4 rows the
    // source rows are 0, 0, 1, 1 and only two are gathered.
    int32_t prevSy = -1;
    TResampleProgress progress(&OnProgress, Sender, dh);
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = static_cast<int32_t>(std::min<int64_t>(sh - 1, Trunc(y * ry)));
        if (sy != prevSy) {
            const uint8_t* s = static_cast<const uint8_t*>(Src->GetScanLine(sy));
            if (!s)
                return;
            switch (bits) {
            case 1:
                // The loop below only sets bits, so those left from the previous source row must
                // be cleared first.
                std::fill(row.begin(), row.end(), 0);
                // Pixels are stored from the top bit down: source column 10 is in byte 1 at shift
                // 7 - 2 = 5, and target column 3 is written with 0x80 >> 3 = 0x10.
                for (int32_t x = 0; x < dw; ++x)
                    if ((s[map[x] >> 3] >> (7 - (map[x] & 7))) & 1)
                        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                break;
            case 8:
                GatherPixels<1>(s, row.data(), map.data(), dw);
                break;
            case 16:
                GatherPixels<2>(s, row.data(), map.data(), dw);
                break;
            case 24:
                GatherPixels<3>(s, row.data(), map.data(), dw);
                break;
            case 32:
                GatherPixels<4>(s, row.data(), map.data(), dw);
                break;
            case 48:
                GatherPixels<6>(s, row.data(), map.data(), dw);
                break;
            // A depth without a case ends the stretch on the first row, before any pixel of Dst is
            // written.
            default:
                return;
            }
            prevSy = sy;
        }
        uint8_t* d = static_cast<uint8_t*>(Dst->GetScanLine(y));
        if (!d)
            return;
        if (bits == 1 && (dw & 7)) {
            // Keep the padding bits of the last byte as they were.
            std::memcpy(d, row.data(), used - 1);
            // With dw = 10 the last byte holds two pixels: keep is 0xFF >> 2 = 0x3F, so the upper
            // two bits come from the new row and the lower six stay as Dst had them.
            const uint8_t keep = static_cast<uint8_t>(0xFF >> (dw & 7));
            d[used - 1] = static_cast<uint8_t>((d[used - 1] & keep) | (row[used - 1] & ~keep));
        } else {
            std::memcpy(d, row.data(), used);
        }
        progress.Step(y);
    }
}

// ---- filtered ----------------------------------------------------------------------------------

void ResampleFiltered(TRSBaseBitmap* Src, TRSBaseBitmap* Dst, TRSBaseBitmap* SrcAlpha, const TRect* Rect,
                      TObject* Sender, const TRSProgressEvent& OnProgress, TResampleFilter Filter) {
    if (IsEmptyBitmap(Src) || IsEmptyBitmap(Dst) || Src == Dst)
        return;
    // A single pixel has no neighbours to interpolate, so it becomes a plain fill whatever the
    // filter. Dst then keeps its own format, unlike on the rs24RGB route below.
    if (Src->Width() == 1 && Src->Height() == 1) {
        FillFromSinglePixel(Src, Dst);
        return;
    }
    auto* sb = dynamic_cast<TRSBitmap*>(Src);
    auto* db = dynamic_cast<TRSBitmap*>(Dst);
    auto* alpha = dynamic_cast<TRSBitmap*>(SrcAlpha);
    // An alpha bitmap of another size or format does not stop the call; the colours are then
    // resampled without it.
    if (alpha && (alpha->Width() != Src->Width() || alpha->Height() != Src->Height() ||
                  alpha->PixelFormat() != PF::rs8g))
        alpha = nullptr;
    const PF sf = Src->PixelFormat(), df = Dst->PixelFormat();
    // The area passes take TRSBitmap references. As same includes both casts, area8 and area16
    // guarantee that sb and db can be dereferenced.
    const bool same = sf == df && sb && db;
    const bool area8 = same && FindFormatRule(kArea8Formats, sf);
    const bool area16 = same && FindFormatRule(kArea16Formats, sf);

    // These two filters must be settled before PlanOf is asked. Where no area pass fits the
    // formats, the settings supply the filter, and everything below sees that one instead.
    if (Filter == RF::rfBilinear || Filter == RF::rfBicubic) {
        const bool bicubic = Filter == RF::rfBicubic;
        if (area8) {
            ResampleAreaInterpolated8(*sb, *db, alpha, Sender, OnProgress, bicubic);
            return;
        }
        if (area16) {
            ResampleAreaInterpolated16(*sb, *db, bicubic, Sender, OnProgress);
            return;
        }
        Filter = GetGlobalSettings()->DefaultResampleFilter();
        // A fallback that names a fast pass again would have no way to go.
        if (Filter == RF::rfBilinear || Filter == RF::rfBicubic)
            Filter = RF::rfFastLinear;
    }
    const TPlan plan = PlanOf(Filter);
    // With equal formats the raw stretch is enough and keeps full sample depth. With different
    // formats, nearest goes on to the rs24RGB route further down.
    if (plan.Way == TWay::Nearest && sf == df) {
        StretchNearest(Src, Dst, Sender, OnProgress);
        return;
    }
    if (plan.Way == TWay::Area && area8) {
        ResampleAreaInterpolated8(*sb, *db, alpha, Sender, OnProgress, false);
        return;
    }
    if (plan.Way == TWay::Area && area16) {
        ResampleAreaInterpolated16(*sb, *db, false, Sender, OnProgress);
        return;
    }
    // The projections are left out because their result is black and white, not grey; they
    // continue to the rs24RGB route.
    if (sf == PF::rs8g && df == PF::rs8g && plan.Way != TWay::ProjectBW && plan.Way != TWay::ProjectWB) {
        if (sb && db) {
            // Takes Filter rather than the plan, since the one-channel form makes its own plan.
            // Filter is no longer rfBilinear or rfBicubic at this point, so the form's alpha-aware
            // branch is not entered from here.
            ResampleGrayBitmap(*sb, *db, Filter, Rect);
        } else if (plan.Way == TWay::Kernel) {
            KernelResample(Src, Dst, TKernelFormat::Gray8, plan.Kernel, plan.Support,
                           UpdateRectOf(Rect, Dst->Width(), Dst->Height()), nullptr, nullptr);
        }
        return;
    }
    if (sf == PF::rs16g && df == PF::rs16g && plan.Way != TWay::ProjectBW && plan.Way != TWay::ProjectWB) {
        if (sb && db)
            ResampleGray16Bitmap(*sb, *db, Filter);
        return;
    }

    // Everything else works on rs24RGB.
    TRSBitmap converted;
    // Points either at Src or at the converted copy. That copy is declared at function level so
    // that it outlives every use of this pointer, down to the final KernelResample.
    TRSBaseBitmap* src24 = Src;
    if (sf != PF::rs24RGB) {
        if (!sb || !db)
            return;
        if (!converted.Allocate(Src->Width(), Src->Height(), PF::rs24RGB))
            throw EOutOfMemory(SResampleOutOfMemory());
        CopyAndConvertFormat(converted, *sb);
        src24 = &converted;
    }
    const bool toBW = plan.Way == TWay::ProjectBW || plan.Way == TWay::ProjectWB;
    // The projections are exempt, as their target is not an rs24RGB image. Allocating changes
    // Dst's format but not the df read earlier, so code from here on must ask Dst itself.
    if (!toBW && Dst->PixelFormat() != PF::rs24RGB) {
        if (!db || !db->Allocate(Dst->Width(), Dst->Height(), PF::rs24RGB))
            return;
    }
    // Null only when Src is an rs24RGB bitmap that is not a TRSBitmap, because the converted copy
    // always is one.
    auto* s24 = dynamic_cast<TRSBitmap*>(src24);
    switch (plan.Way) {
    case TWay::Nearest:
        StretchNearest(src24, Dst, Sender, OnProgress);
        return;
    case TWay::FastLinear:
        if (s24 && db) {
            ResampleFastLinear24(*s24, *db, Sender, Rect, OnProgress);
            return;
        }
        break; // not TRSBitmaps: the triangle kernel below
    case TWay::ProjectBW:
    case TWay::ProjectWB:
        if (s24 && db)
            ProjectRGBToBW(*s24, *db, plan.Way == TWay::ProjectWB, Sender, OnProgress);
        return;
    case TWay::Area:
        if (s24 && db) {
            ResampleAreaInterpolated8(*s24, *db, alpha, Sender, OnProgress, false);
            return;
        }
        // Without TRSBitmaps the area average is replaced by the plan's defaults, the triangle
        // kernel with support 1.
        break;
    case TWay::Kernel:
        break;
    }
    // The event goes over as a pointer, null when no handler is set. Rect is clipped against Dst
    // here, so the kernel pass gets coordinates inside it.
    KernelResample(src24, Dst, TKernelFormat::RGB24, plan.Kernel, plan.Support,
                   UpdateRectOf(Rect, Dst->Width(), Dst->Height()), Sender,
                   OnProgress ? &OnProgress : nullptr);
}

// ---- one-channel forms -------------------------------------------------------------------------

namespace {

// What the one-channel forms share: nothing unless Src and Dst are distinct, not empty and
// both of Format; a 1 x 1 source fills Dst; bilinear and bicubic go to Area(bicubic, true)
// and the fast filters to Fast(); of the other plans nearest goes to StretchNearest, the
// area way to Area(false, false) and the rest through the kernel engine (Rect of Dst).
template <class TArea, class TFast>
void ResampleOneChannel(TRSBitmap& Src, TRSBitmap& Dst, PF Format, TKernelFormat Kernel,
                        TResampleFilter Filter, const TRect* Rect, TArea Area, TFast Fast) {
    if (&Src == &Dst || Src.IsEmpty() || Dst.IsEmpty() || Src.PixelFormat() != Format ||
        Dst.PixelFormat() != Format)
        return;
    if (Src.Width() == 1 && Src.Height() == 1) {
        FillFromSinglePixel(&Src, &Dst);
        return;
    }
    switch (Filter) {
    case RF::rfBilinear:
    case RF::rfBicubic:
        // The second argument tells the caller's lambda that the source's alpha channel may be
        // used; the area plan further down passes false.
        Area(Filter == RF::rfBicubic, true);
        return;
    // Both projections are treated as fast linear, so a mask resampled along with a projected
    // image keeps its grey levels and its format.
    case RF::rfFastLinear:
    case RF::rfProjectBW:
    case RF::rfProjectWB:
        Fast();
        return;
    default:
        break;
    }
    const TPlan plan = PlanOf(Filter);
    switch (plan.Way) {
    case TWay::Nearest:
        StretchNearest(&Src, &Dst);
        return;
    case TWay::Area:
        Area(false, false);
        return;
    default:
        // Only kernel plans arrive here, since the filters that plan as FastLinear or a projection
        // have returned from the first switch.
        KernelResample(&Src, &Dst, Kernel, plan.Kernel, plan.Support,
                       UpdateRectOf(Rect, Dst.Width(), Dst.Height()), nullptr, nullptr);
        return;
    }
}

} // namespace

// Rect reaches the fast linear and the kernel pass; the area and nearest passes and the
// single-pixel fill compute the whole of Dst. Src's own alpha channel is used for rfBilinear and
// rfBicubic alone.
void ResampleGrayBitmap(TRSBitmap& Src, TRSBitmap& Dst, TResampleFilter Filter, const TRect* Rect) {
    ResampleOneChannel(
        Src, Dst, PF::rs8g, TKernelFormat::Gray8, Filter, Rect,
        [&](bool Bicubic, bool WithAlpha) {
            ResampleAreaInterpolated8(Src, Dst, WithAlpha ? Src.AlphaChannelOpt() : nullptr, nullptr, nullptr,
                                      Bicubic);
        },
        [&] { ResampleFastLinear8(Src, Dst, Rect); });
}

// Has no rectangle and ignores the alpha flag, because the 16-bit area pass is given no alpha
// bitmap.
void ResampleGray16Bitmap(TRSBitmap& Src, TRSBitmap& Dst, TResampleFilter Filter) {
    ResampleOneChannel(
        Src, Dst, PF::rs16g, TKernelFormat::Gray16, Filter, nullptr,
        [&](bool Bicubic, bool) { ResampleAreaInterpolated16(Src, Dst, Bicubic); },
        [&] { ResampleFastLinear16(Src, Dst); });
}

void ResampleBWBitmap(TRSBitmap& Src, TRSBitmap& Dst, TResampleFilter Filter, TObject* Sender,
                      const TRSProgressEvent& OnProgress) {
    if (&Src == &Dst || Src.IsEmpty() || Dst.IsEmpty() || Src.PixelFormat() != PF::rs1g)
        return;
    // Must come before the allocation below, which would turn the target into rs24RGB although a
    // projection writes rs1g.
    if (Filter == RF::rfProjectBW || Filter == RF::rfProjectWB) {
        ProjectBWBitmap(Src, Dst, Filter == RF::rfProjectWB, Sender, OnProgress);
        return;
    }
    const int32_t dw = Dst.Width(), dh = Dst.Height();
    if (Dst.PixelFormat() != PF::rs24RGB && !Dst.Allocate(dw, dh, PF::rs24RGB))
        return;
    const TPlan plan = PlanOf(Filter);
    // Bilinear and bicubic are tested by name because PlanOf would give them a fast linear and a
    // Catmull-Rom plan. Here all four filters share one pass from bits to grey.
    if (Filter == RF::rfFastLinear || Filter == RF::rfBilinear || Filter == RF::rfBicubic ||
        plan.Way == TWay::Area) {
        ResampleBWToGray(Src, Dst, Sender, OnProgress);
        return;
    }
    if (plan.Way == TWay::Nearest) {
        // The stretch needs equal formats and would re-allocate an rs24RGB Dst as rs1g. It
        // therefore runs into a 1-bit bitmap of the target size, which is then converted into Dst.
        TRSBitmap bits;
        if (!bits.Allocate(dw, dh, PF::rs1g))
            throw EOutOfMemory(SResampleOutOfMemory());
        StretchNearest(&Src, &bits, Sender, OnProgress);
        CopyAndConvertFormat(Dst, bits);
        return;
    }
    KernelResample(&Src, &Dst, TKernelFormat::BW1, plan.Kernel, plan.Support, TRect(0, 0, dw - 1, dh - 1),
                   Sender, OnProgress ? &OnProgress : nullptr);
}

// ---- dispatcher ----------------------------------------------------------------------------------

void ResampleBitmap(TRSBitmap& Src, TRSBitmap& Dst, TResampleFilter Filter, TObject* Sender,
                    const TRSProgressEvent& OnProgress) {
    if (&Src == &Dst || Src.IsEmpty() || Dst.IsEmpty())
        return;
    if (Src.Width() == Dst.Width() && Src.Height() == Dst.Height()) {
        Dst.AssignEx(&Src, false);
        return;
    }
    // The target size is kept in locals because Dst may be re-allocated below and the alpha
    // channel needs the same size afterwards.
    const int32_t dw = Dst.Width(), dh = Dst.Height();
    // Tested before the rs1g case, so an unfiltered stretch of a 1-bit image stays 1-bit instead
    // of becoming rs24RGB.
    if (Filter == RF::rfNone) {
        StretchNearest(&Src, &Dst, Sender, OnProgress);
    } else if (Src.PixelFormat() == PF::rs1g) {
        const PF want = (Filter == RF::rfProjectBW || Filter == RF::rfProjectWB) ? PF::rs1g : PF::rs24RGB;
        if (Dst.PixelFormat() != want && !Dst.Allocate(dw, dh, want))
            return;
        ResampleBWBitmap(Src, Dst, Filter, Sender, OnProgress);
    } else {
        // The alpha channel is passed along only as input for the colour pass; its own resized
        // version is made below.
        ResampleFiltered(&Src, &Dst, Src.AlphaChannelOpt(), nullptr, Sender, OnProgress, Filter);
    }
    TRSBitmap* srcAlpha = Src.AlphaChannelOpt();
    if (srcAlpha && !srcAlpha->IsEmpty()) {
        std::unique_ptr<TRSBitmap> a = TRSBitmap::CreateAsAlphaChannel(dw, dh, Dst.Location());
        if (!a || a->IsEmpty())
            throw EOutOfMemory(SResampleAlphaOutOfMemory());
        // ResampleGrayBitmap does nothing unless both sides are rs8g, so an alpha channel of
        // another format takes the stretch, which can adapt the new bitmap's format to it.
        if (Filter == RF::rfNone || srcAlpha->PixelFormat() != PF::rs8g)
            StretchNearest(srcAlpha, a.get());
        else
            ResampleGrayBitmap(*srcAlpha, *a, Filter);
        a->SetFull(srcAlpha->Full());
        Dst.ReplaceAlphaChannel(std::move(a));
    } else if (Dst.AlphaChannelOpt()) {
        // Dst is the resampled Src: an alpha channel it had before does not belong to it.
        Dst.ReplaceAlphaChannel(nullptr);
    }
}

void ResampleBitmapInPlace(TRSBitmap& Bitmap, TResampleFilter Filter, int32_t NewWidth, int32_t NewHeight,
                           TObject* Sender, const TRSProgressEvent& OnProgress) {
    if (Bitmap.IsEmpty() || NewWidth < 1 || NewHeight < 1)
        return;
    if (NewWidth == Bitmap.Width() && NewHeight == Bitmap.Height())
        return;
    // All work happens in tmp, and Bitmap is not replaced until SwitchTo, so an exception on the
    // way leaves its pixels as they were.
    TRSBitmap tmp;
    tmp.SetMinFileSize(Bitmap.MinFileSize());
    tmp.SetLocation(Bitmap.Location() == TRSLocation::rsTBitmap ? TRSLocation::rsMemory : Bitmap.Location());
    // The image keeps its row order and, when it is an alpha channel, stays one.
    tmp.SetOrigin(Bitmap.Origin());
    // Read before the switch and set again after it, because tmp was not created as an alpha
    // channel.
    const bool isAlpha = Bitmap.IsAlpha();
    if (!tmp.Allocate(NewWidth, NewHeight, Bitmap.PixelFormat()))
        throw EOutOfMemory(SResampleOutOfMemory());
    ResampleBitmap(Bitmap, tmp, Filter, Sender, OnProgress);
    // Bitmap takes over the format tmp has ended in, which can differ from the one allocated: an
    // rs1g image resampled with rfTriangle comes back as rs24RGB.
    tmp.SwitchTo(&Bitmap);
    Bitmap.SetIsAlpha(isAlpha);
}

} // namespace rs
