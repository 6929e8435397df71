// Copying pixels between a TRSBitmap and its neighbours: rectangles between two bitmaps
// (copied or merged, optionally inside an ellipse, with or without the alpha channel),
// selection masks, DIB sections, packed DIBs and the clipboard.
//
// Every rectangle is clipped against both bitmaps before a row is touched, so callers may
// pass rectangles that stick out of either image on any side.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "clipboard.h"
#include "rsdibhelpers.h"
#include "rsdibsection.h"
#include "rsgeometry.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_enc.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_p.h"
#include "rsxbitmaps_raw.h"

namespace rs {

namespace {

// A rectangle of a copy after clipping: w x h pixels from (sx, sy) of the source to (dx, dy)
// of the destination, all inside both.
struct CopyArea {
    // The zeros matter only until ClipCopy succeeds. When it returns false the fields may be half
    // filled, so the callers read them only after a true result.
    int32_t sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
};

// Clips one axis: the part before 0 on either side is skipped on both, the length is cut
// to what both sides still hold. False when nothing is left.
bool ClipAxis(int64_t s, int64_t d, int64_t len, int64_t srcSize, int64_t dstSize, int32_t& so, int32_t& dO,
              int32_t& lo) {
    // Moving the start to 0 shifts the other side by the same amount, so pixels stay paired. With
    // s = -3, d = 2 and len = 10 this gives s = 0, d = 5, len = 7. The 64-bit values keep the
    // negation and the sums from overflowing for extreme 32-bit arguments.
    if (s < 0) {
        d -= s;
        len += s;
        s = 0;
    }
    // Runs after the source step, because that step may already have raised d. A d that is still
    // negative moves s forward, which cannot make s negative again.
    if (d < 0) {
        s -= d;
        len += d;
        d = 0;
    }
    // A start beyond the end of either side makes its remainder zero or negative, so the test
    // below rejects it along with lengths used up by the two steps above.
    len = std::min({len, srcSize - s, dstSize - d});
    if (len <= 0)
        return false;
    so = static_cast<int32_t>(s);
    dO = static_cast<int32_t>(d);
    lo = static_cast<int32_t>(len);
    return true;
}

// Clips columns and rows independently through ClipAxis. If no column is left, the rows are not
// worked out at all and a.sy, a.dy and a.h keep their old values.
bool ClipCopy(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t SrcX, int32_t SrcY,
              int32_t DstX, int32_t DstY, int32_t RectWidth, int32_t RectHeight, CopyArea& a) {
    return ClipAxis(SrcX, DstX, RectWidth, srcW, dstW, a.sx, a.dx, a.w) &&
           ClipAxis(SrcY, DstY, RectHeight, srcH, dstH, a.sy, a.dy, a.h);
}

// Columns of row i (0..h-1) of a w x h rectangle that an elliptical copy covers: the chord
// of the inscribed ellipse, centred. The whole row without the ellipse.
void RowSpan(bool Elliptical, int32_t w, int32_t h, int32_t i, int32_t& off, int32_t& len) {
    if (!Elliptical) {
        off = 0;
        len = w;
        return;
    }
    // The result of EllipseRowHalfWidth is used as the full length of the chord, not as half of
    // it. The clamp keeps off from going negative and the span inside the row.
    len = std::clamp(EllipseRowHalfWidth(w, h, i), 0, w);
    // An odd remainder goes to the right: w = 10 and len = 7 give off = 1, leaving one column free
    // on the left and two on the right.
    off = (w - len) / 2;
}

// Row order of a copy inside one bitmap: bottom-up when the destination lies below the
// source, so no source row is overwritten before it is read.
struct RowOrder {
    // For a.h = 4 and a destination below the source, first = 3 and step = -1, so At(0..3) yields
    // 3, 2, 1, 0. Otherwise it yields 0, 1, 2, 3.
    int32_t first, step;
    // Equal rows (a.dy == a.sy) keep the top-down order. Overlap within a single row is not solved
    // here but by the row buffers of the copying methods.
    RowOrder(bool same, const CopyArea& a)
        : first(same && a.dy > a.sy ? a.h - 1 : 0), step(same && a.dy > a.sy ? -1 : 1) {}
    int32_t At(int32_t k) const { return first + k * step; }
};

// Merge result of source s into destination d, clamped to a byte. R is Round(MergePercent * s).
inline uint8_t MergeValue(TRSMergeMethod m, int32_t s, int32_t d, int64_t R) {
    // Starting from d means that a method value outside the cases leaves the destination pixel as
    // it was.
    int64_t v = d;
    switch (m) {
    case TRSMergeMethod::rsmmMax:
        // Maximum and minimum compare the plain source value; the merge factor, which is contained
        // only in R, has no effect on them.
        v = std::max(s, d);
        break;
    case TRSMergeMethod::rsmmMin:
        v = std::min(s, d);
        break;
    case TRSMergeMethod::rsmmAdd:
        // With a factor of 0.5, s = 200 and d = 100, R is 100 and the sum 200. With a factor of
        // 1.0 the sum is 300 and the final clamp makes it 255.
        v = R + d;
        break;
    case TRSMergeMethod::rsmmSubtract:
        v = d - R;
        break;
    case TRSMergeMethod::rsmmReplaceWithSrc:
        // A source value of 0 counts as "nothing here" and keeps d. This differs from a plain
        // copy, which would write the 0.
        v = s != 0 ? R : d;
        break;
    }
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

uint32_t RawClipboardFormat() {
    // Registering the same name again returns the same identifier, so copying and pasting agree on
    // the format without storing it.
    return RegisterClipboardFormat("RASTRUM RAW FORMAT");
}

// Copies the first n bytes of rows 0..rows-1 from Src to Dst, both addressed through their
// GetScanLine (bitmaps, masks, DIB sections); rows either side lacks are skipped.
template <class S, class D> void CopyRowBytes(S& Src, D& Dst, int32_t rows, int64_t n) {
    // The caller must limit n to the shorter of the two row lengths, since nothing here checks it
    // against either side.
    for (int32_t y = 0; y < rows; ++y) {
        const void* s = Src.GetScanLine(y);
        void* d = Dst.GetScanLine(y);
        if (s && d && n > 0)
            std::memcpy(d, s, static_cast<size_t>(n));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Rectangles between two bitmaps

void TRSBitmap::CopyRectTo(TRSBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                           int32_t RectWidth, int32_t RectHeight, bool CopyAlpha) {
    // A plain rectangular copy: the alpha channel, if requested, is replaced rather than merged.
    CopyToEx(Dest, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, CopyAlpha,
             TRSMergeMethod::rsmmReplaceWithSrc, false);
}

void TRSBitmap::CopyToEx(TRSBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                         int32_t RectWidth, int32_t RectHeight, bool CopyAlpha, TRSMergeMethod AlphaMerge,
                         bool EllipticalCopy) {
    // Leaves before Changed, so a call without a target or with an empty rectangle has no effect
    // on Dest.
    if (!Dest || RectWidth < 1 || RectHeight < 1)
        return;

    // The alpha channel goes first, as a separate 8-bit image with the same rectangle. The
    // fIsAlpha test and the false passed for CopyAlpha below keep the nested call from looking for
    // an alpha channel of an alpha channel.
    if (CopyAlpha && !fIsAlpha && fAlphaChannel) {
        // Has to be asked before AlphaChannel() is called, because afterwards a channel that was
        // there before could not be told from one obtained just now. A channel that was not there
        // before counts as full.
        const bool destHadAlpha = Dest->AlphaChannelOpt() != nullptr;
        if (TRSBitmap* da = Dest->AlphaChannel()) {
            const bool wasFull = destHadAlpha ? da->Full() : true;
            // Replacing goes through CopyToEx and not through MergeRectTo, whose replace method
            // skips source zeros: fully transparent source pixels would then not reach the
            // destination.
            if (AlphaMerge == TRSMergeMethod::rsmmReplaceWithSrc)
                fAlphaChannel->CopyToEx(da, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, false, AlphaMerge,
                                        EllipticalCopy);
            else
                fAlphaChannel->MergeRectTo(da, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, AlphaMerge, 1.0,
                                           EllipticalCopy);
            // The destination stays marked full only if it was full before and the source channel
            // is full too; one partly transparent side is enough to drop the mark.
            da->SetFull(wasFull && fAlphaChannel->Full());
        }
    }

    CopyArea a;
    const bool same = Dest == this;
    const TRSPixelFormat sf = fPixelFormat, df = Dest->fPixelFormat;
    // ClipCopy comes last, so it sees only bitmaps that have a size. If a condition fails no pixel
    // is copied, yet Dest->Changed() still runs at the end.
    if (!Dest->IsVirtual() && !Dest->IsEmpty() && !IsEmpty() &&
        ClipCopy(fWidth, fHeight, Dest->fWidth, Dest->fHeight, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight,
                 a)) {
        using enum TRSPixelFormat;
        // Source rows are read only; a copy inside one bitmap keeps its access as it is.
        TRSRowAccess readOnly(*this, true, false, !same && fLocation == TRSLocation::rsFile);
        const RowOrder order(same, a);
        std::vector<uint8_t> rowCopy; // the source row, for a copy inside one bitmap
        // Returns the row itself for two different bitmaps, or a private copy when source and
        // destination are the same one. The copy shares one buffer, so the pointer holds only
        // until the next call.
        auto sourceRow = [&](int32_t row) -> const uint8_t* {
            auto* p = static_cast<const uint8_t*>(GetScanLine(row));
            if (!same || !p)
                return p;
            rowCopy.assign(p, p + fRowLen);
            return rowCopy.data();
        };

        // With a render handler and a 24-bit target, the pixels come from the handler and not from
        // stored rows, whatever the source format. The handler gets source coordinates and the
        // address of the three target bytes.
        if (OnRenderVirtualPixel && df == rs24RGB) {
            for (int32_t k = 0; k < a.h; ++k) {
                const int32_t i = order.At(k);
                int32_t off, len;
                RowSpan(EllipticalCopy, a.w, a.h, i, off, len);
                auto* d = static_cast<uint8_t*>(Dest->GetScanLine(a.dy + i));
                if (!d)
                    continue;
                for (int32_t c = off; c < off + len; ++c)
                    OnRenderVirtualPixel(this, a.sx + c, a.sy + i, d + static_cast<int64_t>(a.dx + c) * 3);
            }
        } else if (sf == rs1g && (df == rs1g || df == rs24RGB)) {
            for (int32_t k = 0; k < a.h; ++k) {
                const int32_t i = order.At(k);
                int32_t off, len;
                RowSpan(EllipticalCopy, a.w, a.h, i, off, len);
                if (len <= 0)
                    continue;
                const uint8_t* s = sourceRow(a.sy + i);
                auto* d = static_cast<uint8_t*>(Dest->GetScanLine(a.dy + i));
                if (!s || !d)
                    continue;
                // Position of the first bit within the source row, counted in pixels. It need not
                // fall on a byte boundary.
                const int32_t sBit = a.sx + off;
                if (df == rs1g) {
                    // The fourth argument is the number of source bytes from the one holding the
                    // first bit to the row's end: with fRowLen = 8 and sBit = 19 that byte is
                    // number 2, so 6 remain.
                    CopyBits(d, s, a.dx + off, static_cast<int32_t>(fRowLen - sBit / 8), len, sBit);
                } else {
                    uint8_t* p = d + static_cast<int64_t>(a.dx + off) * 3;
                    for (int32_t c = 0; c < len; ++c, p += 3) {
                        // A set bit is white. Equal values in all three bytes make the channel
                        // order irrelevant.
                        const uint8_t v = GetBit(s, sBit + c) ? 255 : 0;
                        p[0] = p[1] = p[2] = v;
                    }
                }
            }
        } else if (sf == df && fBitCount >= 8) {
            const int64_t px = fBitCount / 8;
            for (int32_t k = 0; k < a.h; ++k) {
                const int32_t i = order.At(k);
                int32_t off, len;
                RowSpan(EllipticalCopy, a.w, a.h, i, off, len);
                if (len <= 0)
                    continue;
                const uint8_t* s = nullptr;
                // A virtual source has its segment fetched for exactly the wanted columns, so the
                // pointer already stands at the first one. Adding the column offset, as for a
                // stored row, would shift the image.
                if (IsVirtual()) {
                    s = static_cast<const uint8_t*>(GetSegment(a.sy + i, a.sx + off, len));
                } else {
                    s = sourceRow(a.sy + i);
                    if (s)
                        s += (a.sx + off) * px;
                }
                auto* d = static_cast<uint8_t*>(Dest->GetScanLine(a.dy + i));
                if (!s || !d)
                    continue;
                std::memmove(d + (a.dx + off) * px, s, static_cast<size_t>(len * px));
            }
        }
    }
    // Reported even when clipping left nothing or the formats did not match.
    Dest->Changed();
}

void TRSBitmap::MergeRectTo(TRSBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                            int32_t RectWidth, int32_t RectHeight, TRSMergeMethod MergeMethod,
                            double MergePercent, bool EllipticalMerge) {
    if (!Dest)
        return;
    // Merging needs grey levels on both sides; one side in another format is enough to take this
    // path, which leaves Dest's own pixels alone.
    if (fPixelFormat != TRSPixelFormat::rs8g || Dest->fPixelFormat != TRSPixelFormat::rs8g) {
        // No merge for other formats: the source goes to Dest's alpha channel as CopyToEx
        // takes it for that pair of formats.
        if (TRSBitmap* da = Dest->AlphaChannel())
            CopyToEx(da, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, false,
                     TRSMergeMethod::rsmmReplaceWithSrc, EllipticalMerge);
        return;
    }
    CopyArea a;
    const bool same = Dest == this;
    if (RectWidth >= 1 && RectHeight >= 1 && !Dest->IsVirtual() && !IsEmpty() && !Dest->IsEmpty() &&
        ClipCopy(fWidth, fHeight, Dest->fWidth, Dest->fHeight, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight,
                 a)) {
        // Round(MergePercent * s) for every source value; a factor that is not finite
        // counts as 0, huge ones saturate (the results are clamped to a byte anyway).
        int64_t R[256];
        // MergePercent is a factor, not a number out of 100: 0.5 turns s = 200 into R = 100. The
        // limit of 1e6 keeps the largest product at 255 million, well within the table's range.
        const double f = std::isfinite(MergePercent) ? std::clamp(MergePercent, -1e6, 1e6) : 0.0;
        for (int s = 0; s < 256; ++s)
            R[s] = Round(f * s);
        // Both corners are inclusive, hence the - 1. The ellipse spans the clipped area, and
        // columns and rows are tested relative to its corner.
        const TRect ellipse(0, 0, a.w - 1, a.h - 1);

        TRSRowAccess readOnly(*this, true, false, !same && fLocation == TRSLocation::rsFile);
        const RowOrder order(same, a);
        std::vector<uint8_t> rowCopy;
        for (int32_t k = 0; k < a.h; ++k) {
            const int32_t i = order.At(k);
            auto* sp = static_cast<const uint8_t*>(GetScanLine(a.sy + i));
            if (!sp)
                continue;
            // Without the copy, a merge shifted to the right within one row would read its own
            // results: with a shift of 1, d[0] is also s[1], so the added value would run on along
            // the row.
            if (same) {
                rowCopy.assign(sp, sp + fRowLen);
                sp = rowCopy.data();
            }
            auto* dp = static_cast<uint8_t*>(Dest->GetScanLine(a.dy + i));
            if (!dp)
                continue;
            const uint8_t* s = sp + a.sx;
            uint8_t* d = dp + a.dx;
            for (int32_t c = 0; c < a.w; ++c) {
                // Pixels outside the ellipse are skipped one by one, and i rather than k is tested
                // because the rows may run bottom-up.
                if (EllipticalMerge && !PointInEllipse(c, i, ellipse))
                    continue;
                d[c] = MergeValue(MergeMethod, s[c], d[c], R[s[c]]);
            }
        }
    }
    Dest->Changed();
}

void TRSBitmap::MergeAlphaRectTo(TRSBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                                 int32_t RectWidth, int32_t RectHeight, TRSMergeMethod MergeMethod,
                                 double MergePercent) {
    if (!Dest)
        return;
    // Works on the two alpha channels only; the colour pixels of both bitmaps stay as they are.
    // The rectangle is clipped later, in MergeRectTo.
    TRSBitmap* sa = AlphaChannel();
    TRSBitmap* da = Dest->AlphaChannel();
    if (sa && da)
        sa->MergeRectTo(da, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight, MergeMethod, MergePercent, false);
    Dest->Changed();
}

// ---------------------------------------------------------------------------
// Selection masks

void TRSBitmap::CopyFromTRSMask(TRSMask* Source) {
    // No mask is treated as everything selected, using the same level 255 that a set mask bit gets
    // below.
    if (!Source) {
        Fill(255.0);
        return;
    }
    const bool oneBit = Source->BitsPerPixel() == 1;
    const int32_t w = Source->Width(), h = Source->Height();
    if (oneBit && fIsAlpha) {
        // An alpha channel stays rs8g: a selected pixel is fully opaque.
        if (Allocate(w, h, TRSPixelFormat::rs8g)) {
            for (int32_t y = 0; y < h; ++y) {
                auto* s = static_cast<const uint8_t*>(Source->GetScanLine(y));
                auto* d = static_cast<uint8_t*>(GetScanLine(y));
                if (!s || !d)
                    continue;
                for (int32_t x = 0; x < w; ++x)
                    d[x] = GetBit(s, x) ? 255 : 0;
            }
        }
    } else if (Allocate(w, h, oneBit ? TRSPixelFormat::rs1g : TRSPixelFormat::rs8g)) {
        // The rows of mask and bitmap may be padded to different lengths, so only the bytes that
        // both have are copied.
        CopyRowBytes(*Source, *this, h, std::min<int64_t>(fRowLen, Source->Rowlen()));
    }
    // The mask is not searched for unselected pixels, so the bitmap is never claimed to be full
    // after this, even if every pixel happens to be selected.
    fFull = false;
    Changed();
}

void TRSBitmap::CopyToTRSMask(TRSMask* Dest) {
    if (!Dest)
        return;
    using enum TRSPixelFormat;
    // For the other formats the mask is left entirely as it was, including its size.
    if (fPixelFormat != rs1g && fPixelFormat != rs8g && fPixelFormat != rs24RGB)
        return;
    TRSRowAccess readOnly(*this, true, false);
    // A 1-bit image gives a 1-bit mask, while grey and colour images give one byte per pixel.
    Dest->AllocateBits(fWidth, fHeight, fPixelFormat == rs1g ? 1 : 8, true);
    if (fPixelFormat == rs24RGB) {
        // The weights are read once, before the rows, and count in hundredths. With weights of 30,
        // 59 and 11, for example, the pixel (200, 100, 50) gives 12450 / 100 = 124, the fraction
        // being cut off. The clamp covers weights that add up to more than 100.
        const auto* st = GetGlobalSettings();
        const int32_t cr = st->RedToGrayCoef(), cg = st->GreenToGrayCoef(), cb = st->BlueToGrayCoef();
        for (int32_t y = 0; y < fHeight; ++y) {
            auto* s = static_cast<const TRGB*>(GetSegment(y, 0, fWidth));
            auto* d = static_cast<uint8_t*>(Dest->GetScanLine(y));
            if (!s || !d)
                continue;
            for (int32_t x = 0; x < fWidth; ++x)
                d[x] =
                    static_cast<uint8_t>(std::clamp((s[x].r * cr + s[x].g * cg + s[x].b * cb) / 100, 0, 255));
        }
    } else {
        CopyRowBytes(*this, *Dest, fHeight, std::min<int64_t>(fRowLen, Dest->Rowlen()));
        // The samples were taken over unchanged, so the source's full mark holds for the mask as
        // well.
        Dest->SetFull(fFull);
    }
    // The box follows the pixels, so the mask is not taken for empty.
    Dest->SyncRect();
}

// ---------------------------------------------------------------------------
// DIB sections and packed DIBs

void TRSBitmap::CopyFromTDibBitmap(TRSDibbitmap* Source) {
    if (Source) {
        using enum TRSPixelFormat;
        // rsNull stands for a bit depth without a matching format. Such a section, for example one
        // with 16 bits, leaves size and pixels untouched.
        TRSPixelFormat pf = rsNull;
        switch (Source->BitCount()) {
        case 1:
            pf = rs1g;
            break;
        case 8:
            pf = rs8g;
            break;
        case 24:
            pf = rs24RGB;
            break;
        case 32:
            pf = rs32RGB;
            break;
        default:
            break;
        }
        // The bitmap takes over the size and format of the section, so its former image is lost.
        // The format must be settled first, because the row length used below follows from it.
        if (pf != rsNull && Allocate(Source->Width(), Source->Height(), pf)) {
            CopyRowBytes(*Source, *this, fHeight, std::min<int64_t>(fRowLen, Source->RowLen()));
            fFull = false;
        }
    }
    Changed();
}

void TRSBitmap::MergeFromTDibBitmap(TRSDibbitmap* Source, int32_t x, int32_t y) {
    if (Source && !IsEmpty() && !IsVirtual()) {
        const int32_t bits = Source->BitCount();
        // Only equal layouts are accepted, since the rows are copied as raw bits or bytes without
        // any conversion.
        const bool ok = (bits == 1 && fPixelFormat == TRSPixelFormat::rs1g) ||
                        (bits == 24 && fPixelFormat == TRSPixelFormat::rs24RGB);
        CopyArea a;
        // The whole section is placed with its corner at (x, y), which may lie outside the bitmap.
        // With x = -5 the first five columns are dropped: a.sx = 5, a.dx = 0, and the width
        // shrinks by 5.
        if (ok && ClipCopy(Source->Width(), Source->Height(), fWidth, fHeight, 0, 0, x, y, Source->Width(),
                           Source->Height(), a)) {
            for (int32_t i = 0; i < a.h; ++i) {
                auto* s = static_cast<const uint8_t*>(Source->GetScanLine(a.sy + i));
                auto* d = static_cast<uint8_t*>(GetScanLine(a.dy + i));
                if (!s || !d)
                    continue;
                // Bits need CopyBits because a.dx and a.sx may sit at different positions within
                // their bytes; 24-bit pixels start on whole bytes and can be copied in one piece.
                if (bits == 1)
                    CopyBits(d, s, a.dx, Source->RowLen() - a.sx / 8, a.w, a.sx);
                else
                    std::memcpy(d + static_cast<int64_t>(a.dx) * 3, s + static_cast<int64_t>(a.sx) * 3,
                                static_cast<size_t>(a.w) * 3);
            }
        }
    }
    Changed();
}

void TRSBitmap::CopyToTDibBitmap(TRSDibbitmap* Dest, int32_t source_x, int32_t source_y, int32_t sourceWidth,
                                 int32_t sourceHeight) {
    if (!Dest || IsEmpty())
        return;
    const int32_t bits = Dest->BitCount();
    const bool ok = (bits == 1 && fPixelFormat == TRSPixelFormat::rs1g) ||
                    (bits == 24 && fPixelFormat == TRSPixelFormat::rs24RGB);
    CopyArea a;
    // The target corner is (0, 0), but a negative source_x still moves it: -4 gives a.dx = 4, and
    // the first four columns of Dest keep their content.
    if (!ok || !ClipCopy(fWidth, fHeight, Dest->Width(), Dest->Height(), source_x, source_y, 0, 0,
                         sourceWidth, sourceHeight, a))
        return;
    TRSRowAccess readOnly(*this, true, false);
    for (int32_t i = 0; i < a.h; ++i) {
        auto* s = static_cast<const uint8_t*>(GetScanLine(a.sy + i));
        auto* d = static_cast<uint8_t*>(Dest->GetScanLine(a.dy + i));
        if (!s || !d)
            continue;
        if (bits == 1)
            CopyBits(d, s, a.dx, static_cast<int32_t>(fRowLen - a.sx / 8), a.w, a.sx);
        else
            std::memcpy(d + static_cast<int64_t>(a.dx) * 3, s + static_cast<int64_t>(a.sx) * 3,
                        static_cast<size_t>(a.w) * 3);
    }
}

uint16_t TRSBitmap::CopyFromDIB(const void* DIB, size_t DIBSize) {
    // The bitmap itself is the target of the conversion. The result is passed on to the caller;
    // PasteFromClipboard takes 0 from the same function as failure.
    const uint16_t bits = CopyDIBToBitmap(DIB, DIBSize, this);
    Changed();
    return bits;
}

uint16_t TRSBitmap::CopyFromDIB(const void* BitmapInfo, size_t InfoSize, const void* Pixels,
                                size_t PixelsSize) {
    // Same as above for a header and pixels that lie in separate memory blocks, each with its own
    // size.
    const uint16_t bits = CopyDIBToBitmap(BitmapInfo, InfoSize, this, Pixels, PixelsSize);
    Changed();
    return bits;
}

std::vector<uint8_t> TRSBitmap::CreateDIB() {
    return CreateDIB(0, 0, 0, 0);
}

std::vector<uint8_t> TRSBitmap::CreateDIB(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const auto* s = GetGlobalSettings();
    // The resolution written to the DIB comes from the settings here, whereas CopyToClipboard lets
    // its caller choose it.
    return CopyBitmaptoDIBEx(this, x1, y1, x2, y2, s->DefaultDPIX(), s->DefaultDPIY());
}

// ---------------------------------------------------------------------------
// Clipboard

bool TRSBitmap::CopyToClipboard(bool IncludeRastrumFormat, bool /*IncludePNGFormat*/, int32_t DpiX,
                                int32_t DpiY) {
    // Images narrower or lower than two pixels are refused before the clipboard is touched, so its
    // present content survives.
    if (IsEmpty() || fWidth < 2 || fHeight < 2)
        return false;
    // Everything is prepared before the clipboard is opened, so it is held only briefly.
    TRSPackedDIB dib = CopyBitmaptoDIBEx(this, 0, 0, 0, 0, DpiX, DpiY);
    // The DIB is mandatory: without it the method gives up while the old clipboard content is
    // still there.
    if (dib.empty())
        return false;
    std::vector<uint8_t> raw;
    if (IncludeRastrumFormat) {
        const int64_t size = CalcRAWSize(*this);
        raw.resize(static_cast<size_t>(size));
        // The raw format is an extra. If writing it fails, the buffer is emptied and the copy goes
        // on with the DIB alone.
        if (!SaveRAWToBufferOrStream(*this, raw.data(), size, nullptr, false))
            raw.clear();
    }
    if (!OpenClipboardRetry())
        return false;
    TClipboard& board = Clipboard();
    // Created only after the clipboard was opened, so that each return below releases it again.
    TClipboardCloser closer(board);
    // Must precede both SetData calls, as it would otherwise remove what they had just stored.
    board.Clear();
    if (!board.SetData(CF_DIB, std::move(dib)))
        return false;
    // The outcome of this call is ignored, because the DIB is already in place and decides the
    // result.
    if (!raw.empty())
        board.SetData(RawClipboardFormat(), std::move(raw));
    return true;
}

bool TRSBitmap::PasteFromClipboard() {
    if (!OpenClipboardRetry())
        return false;
    TClipboard& board = Clipboard();
    // Both formats are fetched in one go, so the fallback to the DIB needs no second opening of
    // the clipboard.
    std::vector<uint8_t> raw, dib;
    {
        // The inner block ends the closer's life before any decoding starts, so other programs are
        // not kept waiting while a large image is loaded.
        TClipboardCloser closer(board);
        board.GetData(RawClipboardFormat(), raw);
        board.GetData(CF_DIB, dib);
    }
    // The raw format has priority. The DIB is tried only when raw data is absent or cannot be
    // loaded.
    bool done = !raw.empty() &&
                LoadRAWFromBufferOrStream(*this, raw.data(), static_cast<int64_t>(raw.size()), nullptr);
    if (!done && !dib.empty())
        done = CopyDIBToBitmap(dib.data(), dib.size(), this) != 0;
    // Unlike the CopyFromDIB methods, this reports a change only when an image was actually
    // loaded.
    if (done)
        Changed();
    return done;
}

} // namespace rs
