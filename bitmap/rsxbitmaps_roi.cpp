// Regions of interest: a bitmap or a drawing canvas cut from a rectangle of a TRSBitmap that
// writes itself back into that bitmap when it is destroyed.
//
// A region in the parent's own format is copied back as a whole. A region in another
// format (an rs24RGB drawing region of a grey, 16-bit or palette image, for example) is
// compared with the parent's rectangle converted the same way, and only the pixels that
// differ are converted back and written: a drawing through a region thus costs the
// untouched pixels nothing of their precision, and an rs8p parent keeps its palette (new
// colours take the nearest entry).
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "rsgdiplus.h"
#include "rsquantizer.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace {

using enum TRSPixelFormat;

bool FitsSide(int64_t v) {
    return v > 0 && v <= std::numeric_limits<int32_t>::max();
}

// Pixel x of a row: its bytes (rs1g: the bit) are equal in a and b.
bool SamePixel(const uint8_t* a, const uint8_t* b, int32_t x, int32_t BitCount) {
    if (BitCount == 1)
        return ((a[x >> 3] ^ b[x >> 3]) & (0x80 >> (x & 7))) == 0;
    const size_t n = static_cast<size_t>(BitCount / 8);
    return std::memcmp(a + static_cast<size_t>(x) * n, b + static_cast<size_t>(x) * n, n) == 0;
}

void CopyPixel(const uint8_t* Src, int32_t sx, uint8_t* Dst, int32_t dx, int32_t BitCount) {
    if (BitCount == 1) {
        const uint8_t bit = 0x80 >> (dx & 7);
        if (Src[sx >> 3] & (0x80 >> (sx & 7)))
            Dst[dx >> 3] |= bit;
        else
            Dst[dx >> 3] &= static_cast<uint8_t>(~bit);
        return;
    }
    const size_t n = static_cast<size_t>(BitCount / 8);
    std::memcpy(Dst + static_cast<size_t>(dx) * n, Src + static_cast<size_t>(sx) * n, n);
}

// Region into the palette of an rs8p Parent: every colour becomes the parent palette's
// equal or nearest entry. Region ends rs8p with the parent's palette.
bool MapToParentPalette(TRSBitmap& Region, TRSBitmap& Parent) {
    if (Region.PixelFormat() != rs24RGB && !ConvertPixelFormat(Region, rs24RGB))
        return false;
    const int32_t n = Parent.PaletteLength();
    if (n <= 0)
        return false;
    std::vector<TRGB> palette(Parent.PaletteBuffer(), Parent.PaletteBuffer() + n);
    const TRSQuantizer map(&Parent, palette, std::min(n, 256));
    TRSBitmap indexed;
    indexed.SetLocation(Region.Location());
    if (!indexed.Allocate(Region.Width(), Region.Height(), rs8p))
        return false;
    Parent.CopyPaletteTo(&indexed);
    {
        TRSRowAccess readOnly(Region, true, false);
        TRSRowAccess writeOnly(indexed, false, true);
        for (int32_t y = 0; y < Region.Height(); ++y) {
            const auto* s = static_cast<const TRGB*>(Region.GetRow(y));
            auto* d = static_cast<uint8_t*>(indexed.GetRow(y));
            if (s && d)
                map.GetRGBIndexes(s, d, Region.Width());
            indexed.FreeRow(y);
            Region.FreeRow(y);
        }
    }
    // The alpha channel stays with the region.
    std::unique_ptr<TRSBitmap> alpha = Region.DetachAlphaChannel(false);
    indexed.SwitchTo(&Region);
    if (alpha)
        Region.ReplaceAlphaChannel(std::move(alpha));
    return true;
}

// Writes Region (another format than Parent's) back at (Left, Top): only the pixels that
// differ from the parent's rectangle converted to the region's format (all of them for an
// rs8p region, whose palette is its own), converted to the parent's format.
void WriteBackConverted(TRSBitmap& Region, TRSBitmap& Parent, int32_t Left, int32_t Top) {
    const int32_t w = Region.Width(), h = Region.Height();
    const TRSPixelFormat rf = Region.PixelFormat(), pf = Parent.PixelFormat();

    // The pixels the caller changed.
    std::vector<uint8_t> changed(static_cast<size_t>(w) * h, 1);
    if (!PixelLayout(rf).Palette) {
        TRSBitmap before;
        before.SetMinFileSize(Region.MinFileSize());
        before.SetDefaultDitherMethod(Region.DefaultDitherMethod());
        if (before.Allocate(w, h, pf)) {
            Parent.CopyPaletteTo(&before);
            Parent.CopyRectTo(&before, Left, Top, 0, 0, w, h, false);
            if (ConvertPixelFormat(before, rf) && before.PixelFormat() == rf) {
                TRSRowAccess a(Region, true, false), b(before, true, false);
                const int32_t bits = Region.BitCount();
                for (int32_t y = 0; y < h; ++y) {
                    const auto* r = static_cast<const uint8_t*>(Region.GetRow(y));
                    const auto* o = static_cast<const uint8_t*>(before.GetRow(y));
                    if (r && o)
                        for (int32_t x = 0; x < w; ++x)
                            changed[static_cast<size_t>(y) * w + x] = !SamePixel(r, o, x, bits);
                    before.FreeRow(y);
                    Region.FreeRow(y);
                }
            }
        }
    }

    // The region in the parent's format.
    if (Region.Location() == TRSLocation::rsTBitmap)
        Region.SetLocation(TRSLocation::rsMemory);
    const bool converted =
        PixelLayout(pf).Palette ? MapToParentPalette(Region, Parent) : ConvertPixelFormat(Region, pf);
    if (!converted || Region.PixelFormat() != pf || Region.Width() != w || Region.Height() != h)
        return;

    // Only the part inside the parent.
    const int32_t x0 = std::max(0, -Left), y0 = std::max(0, -Top);
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(w, int64_t{Parent.Width()} - Left));
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(h, int64_t{Parent.Height()} - Top));
    const int32_t bits = Parent.BitCount();
    bool wrote = false;
    {
        TRSRowAccess a(Region, true, false);
        for (int32_t y = y0; y < y1; ++y) {
            const uint8_t* flags = changed.data() + static_cast<size_t>(y) * w;
            bool any = false;
            for (int32_t x = x0; x < x1 && !any; ++x)
                any = flags[x] != 0;
            if (!any)
                continue;
            const auto* s = static_cast<const uint8_t*>(Region.GetRow(y));
            auto* d = static_cast<uint8_t*>(Parent.GetRow(Top + y));
            if (s && d) {
                for (int32_t x = x0; x < x1; ++x)
                    if (flags[x])
                        CopyPixel(s, x, d, Left + x, bits);
                wrote = true;
            }
            Parent.FreeRow(Top + y);
            Region.FreeRow(y);
        }
    }
    if (wrote)
        Parent.SetFull(false);

    // The alpha channel is not converted: it goes back whole.
    if (TRSBitmap* alpha = Region.AlphaChannelOpt()) {
        if (TRSBitmap* dest = Parent.AlphaChannel()) {
            const bool full = dest->Full() && alpha->Full();
            alpha->CopyRectTo(dest, 0, 0, Left, Top, w, h, false);
            dest->SetFull(full);
        }
    }
    Parent.Changed();
}

} // namespace

std::unique_ptr<TRSBitmap> TRSBitmap::CreateROIBitmap(const TRect& Rect, TRSPixelFormat ROIPixelFormat,
                                                      bool PerformAlphaCompositing) {
    int32_t x1 = Rect.Left, y1 = Rect.Top, x2 = Rect.Right, y2 = Rect.Bottom;
    OrderCorners(x1, y1, x2, y2);
    auto roi = std::make_unique<TRSBitmap>();
    roi->SetMinFileSize(fMinFileSize);
    const int64_t w = int64_t{x2} - x1 + 1, h = int64_t{y2} - y1 + 1;
    if (FitsSide(w) && FitsSide(h)) {
        const auto iw = static_cast<int32_t>(w), ih = static_cast<int32_t>(h);
        if (PerformAlphaCompositing) {
            // Allocation zero-fills: transparent black.
            roi->Allocate(iw, ih, rs32RGB);
        } else if (!IsEmpty() && roi->Allocate(iw, ih, PixelFormat())) {
            roi->SetDefaultDitherMethod(fDefaultDitherMethod);
            CopyPaletteTo(roi.get());
            CopyRectTo(roi.get(), x1, y1, 0, 0, iw, ih, true);
            if (ROIPixelFormat != rsNull && ROIPixelFormat != roi->PixelFormat())
                ConvertPixelFormat(*roi, ROIPixelFormat);
        }
    }
    roi->fROIOriginalBitmap = this;
    roi->fROIOriginalRect = TRect(x1, y1, x2, y2);
    roi->fROIAlphaCompositing = PerformAlphaCompositing;
    roi->fModified = false;
    return roi;
}

void TRSBitmap::CommitROI() noexcept {
    TRSBitmap* parent = fROIOriginalBitmap;
    fROIOriginalBitmap = nullptr;
    if (!parent || IsEmpty() || IsVirtual() || parent->IsEmpty() || parent->IsVirtual())
        return;
    const int32_t left = fROIOriginalRect.Left, top = fROIOriginalRect.Top;
    try {
        if (fROIAlphaCompositing && PixelLayout(PixelFormat()).Alpha == TRSAlphaRule::rsarFourthByte) {
            // The fourth bytes are the alpha of the drawing.
            const bool hadAlpha = parent->HasAlphaChannel(false);
            parent->MergeWithAlpha(this, left, top, -1, -1, 255, TResampleFilter::rfNone,
                                   TRSRenderOperation::rslNormal, false, 0, 0, 1.0);
            if (!hadAlpha)
                parent->RemoveAlphaChannel(false, clBlack);
        } else if (PixelFormat() == parent->PixelFormat()) {
            CopyRectTo(parent, 0, 0, left, top, Width(), Height(), true);
        } else {
            WriteBackConverted(*this, *parent, left, top);
        }
    } catch (...) {
        // Runs from the destructor: a region that cannot be written back is dropped.
    }
}

} // namespace rs
