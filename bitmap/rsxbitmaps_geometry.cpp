// TRSBitmap geometry: canvas resize with alignment, flip, rotation, resampling, crop and
// region moves. The pixel algorithms of flipping, rotating, resampling and finding the
// opaque bounds live in rsbitmapflip, rsrotate and rsresample; this file decides which of
// them runs and makes the alpha channel follow.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "rsbitmapflip.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsresample.h"
#include "rsrotate.h"
#include "rsxbitmaps.h"
#include "uitypes.h"

namespace rs {

namespace {

// Changes the size and layout of an image while keeping its alpha channel, a bitmap of its own, in
// the same geometry. Resizing shifts content: what survives a shrink first moves to the top-left
// corner, then the size changes, then after growth the content moves to its aligned place and the
// new area is filled. Rotating and cropping prepare the new alpha pixels in a separate bitmap and
// copy them in once the image has changed. MoveRegion is the step shared by the alignment helpers;
// it and Crop take rectangles with inclusive right and bottom edges.
bool FitsInt32(int64_t V) {
    return V >= 0 && V <= std::numeric_limits<int32_t>::max();
}

// Where the old image lands along one side of Old pixels in a canvas of New pixels.
int32_t PlacedAt(int32_t Old, int32_t New, int Align /* 0 start, 1 centre, 2 end */) {
    // The result is an offset into the new canvas: zero or positive when growing, zero or negative
    // when shrinking. Old 7 and New 10 give 1 for centre and 3 for end; Old 10 and New 7 give -1
    // and -3. Halves round toward zero, so an odd leftover pixel falls on the far side.
    if (Align == 0)
        return 0;
    if (New >= Old)
        return Align == 1 ? (New - Old) / 2 : New - Old;
    return Align == 1 ? -((Old - New) / 2) : -(Old - New);
}

// Before the canvas shrinks: moves the part that stays to the top-left corner.
void AlignBeforeShrink(TRSBitmap& B, int32_t NewWidth, int32_t NewHeight, double Background, TRSHAlign HAlign,
                       TRSVAlign VAlign) {
    const int32_t W = B.Width(), H = B.Height();
    // Negating the placement gives the first column that survives. From 10 to 7 columns with end
    // alignment x is 3, so columns 3 to 9 move to 0 to 6 and the later cut at the right edge drops
    // only unwanted ones.
    const int32_t x = NewWidth < W ? -PlacedAt(W, NewWidth, static_cast<int>(HAlign)) : 0;
    if (x > 0)
        B.MoveRegion(x, 0, x + NewWidth - 1, H - 1, 0, 0, Background, true);
    // Columns have already been shifted, so the row move covers the full old width and handles the
    // two axes independently.
    const int32_t y = NewHeight < H ? -PlacedAt(H, NewHeight, static_cast<int>(VAlign)) : 0;
    if (y > 0)
        B.MoveRegion(0, y, W - 1, y + NewHeight - 1, 0, 0, Background, true);
}

// After the canvas grew from OldWidth x OldHeight: fills the new columns and rows and moves
// the old image to its place.
void AlignAfterGrow(TRSBitmap& B, int32_t OldWidth, int32_t OldHeight, double Background, TRSHAlign HAlign,
                    TRSVAlign VAlign) {
    const int32_t W = B.Width(), H = B.Height();
    // A side that became zero leaves nothing to fill or align.
    if (W <= 0 || H <= 0)
        return;
    if (OldWidth < W) {
        // The new columns are painted over the full new height before the move, because MoveRegion
        // with FillSource only repaints the area the old image vacates.
        B.FillRect(OldWidth, 0, W - 1, H - 1, Background);
        const int32_t x = PlacedAt(OldWidth, W, static_cast<int>(HAlign));
        if (x > 0)
            B.MoveRegion(0, 0, OldWidth - 1, OldHeight - 1, x, 0, Background, true);
    }
    if (OldHeight < H) {
        // The row step runs second and spans the whole new width, so the side columns filled above
        // travel down with the image. It also covers the corner where new rows meet new columns.
        B.FillRect(0, OldHeight, W - 1, H - 1, Background);
        const int32_t y = PlacedAt(OldHeight, H, static_cast<int>(VAlign));
        if (y > 0)
            B.MoveRegion(0, 0, W - 1, OldHeight - 1, 0, y, Background, true);
    }
}

// Fills of formats with a fourth byte (rs32RGB) keep that byte of each pixel. Outside the
// columns X0..X1 - 1 and rows Y0..Y1 - 1 it becomes V, so uncovered pixels carry nothing of
// what was there before.
void SetFourthByteOutside(TRSBitmap& B, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint8_t V) {
    const TRSPixelLayout& L = PixelLayout(B.PixelFormat());
    // Formats without a fourth alpha byte need nothing here; their transparency, if they have one,
    // is kept in the separate channel.
    if (L.Alpha != TRSAlphaRule::rsarFourthByte || B.IsEmpty())
        return;
    const int32_t W = B.Width();
    const size_t step = static_cast<size_t>(L.BytesPerPixel);
    for (int32_t y = 0; y < B.Height(); ++y) {
        if (auto* row = static_cast<uint8_t*>(B.GetRow(y))) {
            // The kept rectangle is half-open, so equal bounds such as 0, 0, 0, 0 keep no pixel
            // and V is written everywhere.
            const bool rowInside = y >= Y0 && y < Y1;
            for (int32_t x = 0; x < W; ++x)
                if (!rowInside || x < X0 || x >= X1)
                    row[step * static_cast<size_t>(x) + 3] = V;
        }
        B.FreeRow(y);
    }
}

bool IsRightAngle(double Angle) {
    // Negative multiples and multiples beyond a full turn count too: -90 and 450 pass, 45 and 90.5
    // do not.
    return Angle == std::trunc(Angle) && std::fmod(Angle, 90.0) == 0;
}

} // namespace

void TRSBitmap::Resize(int32_t NewWidth, int32_t NewHeight, double BackgroundValue, int32_t FillAlpha,
                       TRSHAlign HorizAlign, TRSVAlign VertAlign) {
    if (NewWidth < 0 || NewHeight < 0)
        return;
    // A virtual bitmap has only its dimensions updated; no pixels are moved or filled.
    if (IsVirtual()) {
        SetWidth(NewWidth);
        SetHeight(NewHeight);
        return;
    }
    if (NewWidth == Width() && NewHeight == Height())
        return;
    // This must precede SetWidth and SetHeight, which would otherwise cut off the right and bottom
    // parts that an end or centre alignment wants to keep. The alpha channel gets the same shift,
    // with FillAlpha as its background.
    AlignBeforeShrink(*this, NewWidth, NewHeight, BackgroundValue, HorizAlign, VertAlign);
    if (TRSBitmap* a = AlphaChannelOpt())
        AlignBeforeShrink(*a, NewWidth, NewHeight, FillAlpha, HorizAlign, VertAlign);
    // The old size is kept because the filling and the fourth-byte step below need to know where
    // the previous image ended.
    const int32_t oldW = Width(), oldH = Height();
    SetWidth(NewWidth);
    SetHeight(NewHeight);
    AlignAfterGrow(*this, oldW, oldH, BackgroundValue, HorizAlign, VertAlign);
    if (TRSBitmap* a = AlphaChannelOpt())
        AlignAfterGrow(*a, oldW, oldH, FillAlpha, HorizAlign, VertAlign);
    // Recomputes where the old image now lies. When a side shrinks, its offset is zero or negative
    // and the old extent still reaches the new edge, so no position along that side counts as
    // outside.
    const int32_t x0 = PlacedAt(oldW, NewWidth, static_cast<int>(HorizAlign));
    const int32_t y0 = PlacedAt(oldH, NewHeight, static_cast<int>(VertAlign));
    SetFourthByteOutside(*this, x0, y0, x0 + oldW, y0 + oldH,
                         static_cast<uint8_t>(std::clamp(FillAlpha, 0, 255)));
}

void TRSBitmap::Resize(int32_t AddLeft, int32_t AddTop, int32_t AddRight, int32_t AddBottom,
                       double BackgroundValue, int32_t FillAlpha) {
    const int64_t W = Width(), H = Height();
    // Some of the old image must survive the left and top change for the in-place path. The values
    // are widened before negation because the lowest 32-bit integer has no positive counterpart.
    if (-static_cast<int64_t>(AddLeft) < W && -static_cast<int64_t>(AddTop) < H) {
        // Left and top are changed first, with the content held against the right and bottom
        // edges. At 100 columns, AddLeft -20 and AddRight 10 first keep columns 20 to 99 as an
        // 80-wide image, then widen it to 90 with the content held at the left.
        if (AddLeft != 0 || AddTop != 0) {
            const int64_t nw = W + AddLeft, nh = H + AddTop;
            if (!FitsInt32(nw) || !FitsInt32(nh))
                return;
            Resize(static_cast<int32_t>(nw), static_cast<int32_t>(nh), BackgroundValue, FillAlpha,
                   TRSHAlign::rshRight, TRSVAlign::rsvBottom);
        }
        if (AddRight != 0 || AddBottom != 0) {
            // Starts from the current size, which the left and top step may already have changed.
            const int64_t nw = static_cast<int64_t>(Width()) + AddRight,
                          nh = static_cast<int64_t>(Height()) + AddBottom;
            if (!FitsInt32(nw) || !FitsInt32(nh))
                return;
            Resize(static_cast<int32_t>(nw), static_cast<int32_t>(nh), BackgroundValue, FillAlpha,
                   TRSHAlign::rshLeft, TRSVAlign::rsvTop);
        }
        return;
    }
    // The removal takes the whole image: what remains is a new image of the background.
    const int64_t nw = std::max<int64_t>(0, W + AddLeft + AddRight);
    const int64_t nh = std::max<int64_t>(0, H + AddTop + AddBottom);
    if (!FitsInt32(nw) || !FitsInt32(nh))
        return;
    // Format and alpha presence are read before Clear, since both are needed to build the
    // replacement image.
    const TRSPixelFormat fmt = PixelFormat();
    const bool hadAlpha = AlphaChannelOpt() != nullptr;
    Clear();
    // Without a pixel area or a format there is nothing to allocate, so only the size is recorded.
    if (nw == 0 || nh == 0 || fmt == TRSPixelFormat::rsNull || IsVirtual()) {
        SetWidth(static_cast<int32_t>(nw));
        SetHeight(static_cast<int32_t>(nh));
        return;
    }
    if (!Allocate(static_cast<int32_t>(nw), static_cast<int32_t>(nh), fmt))
        return;
    Fill(BackgroundValue);
    // Allocate dropped the alpha channel; the new image gets one of FillAlpha.
    if (hadAlpha)
        if (TRSBitmap* a = AlphaChannel())
            a->Fill(static_cast<double>(FillAlpha));
}

void TRSBitmap::Flip(TFlipDir Dir) {
    if (Dir == TFlipDir::fdNone)
        return;
    FlipBitmap(*this, Dir); // fires Changed when something was mirrored
}

void TRSBitmap::Rotate(double Angle, TRSAntialiasMode AntiAliasMode, TColor BackgroundColor) {
    RotateEx(Angle, AntiAliasMode, BackgroundColor, OnProgress, this);
}

void TRSBitmap::Rotate(double Angle, bool AntiAlias, TRSAntialiasMode AntialiasMode, TColor BackgroundColor) {
    // With AntiAlias false the mode becomes rsrNone, which sends RotateEx to RotateGeneral for
    // rs24RGB as well.
    RotateEx(Angle, AntiAlias ? AntialiasMode : TRSAntialiasMode::rsrNone, BackgroundColor, OnProgress, this);
}

void TRSBitmap::RotateEx(double Angle, TRSAntialiasMode AntialiasMode, TColor BackgroundColor,
                         const TRSProgressEvent& OnProgress, TObject* Sender) {
    if (Angle == 0 || !std::isfinite(Angle) || IsEmpty() || IsVirtual())
        return;
    // The alpha channel turns as a copy with transparent corners.
    std::unique_ptr<TRSBitmap> alpha;
    // The copy is taken before the image turns, so it holds the unrotated alpha pixels whatever
    // the rotation does to the attached channel.
    if (TRSBitmap* a = AlphaChannelOpt()) {
        alpha = std::make_unique<TRSBitmap>();
        alpha->AssignImage(a);
    }
    const TRSPixelFormat fmt = PixelFormat();
    if (AntialiasMode != TRSAntialiasMode::rsrNone &&
        (fmt == TRSPixelFormat::rs24RGB || fmt == TRSPixelFormat::rs1g)) {
        // Interpolation is used only for rs24RGB at an oblique angle in a mode other than rsrFast.
        // A right angle maps pixels onto pixels, so 90 degrees takes the direct routine even in a
        // high-quality mode.
        if (fmt == TRSPixelFormat::rs24RGB && !IsRightAngle(Angle) &&
            AntialiasMode != TRSAntialiasMode::rsrFast) {
            RotateAntialiased(*this, BackgroundColor, AntialiasMode, Sender, OnProgress, Angle);
            if (alpha)
                RotateAlphaAntialiased(*alpha, 0, AntialiasMode, Angle);
        } else {
            RotateBitmap24(*this, true, Sender, OnProgress, ColorToTRGB(BackgroundColor), Angle);
            if (alpha) {
                if (fmt == TRSPixelFormat::rs24RGB)
                    RotateQuick(*alpha, true, 0, nullptr, nullptr, Angle);
                else
                    RotateBytesRightAngle(*alpha, 0, Angle);
            }
        }
    } else {
        // Takes rsrNone and the formats that are neither rs24RGB nor rs1g. Only the image's
        // rotation gets the progress handler, so the alpha pass does not report a second time.
        RotateGeneral(*this, static_cast<double>(BackgroundColor), Sender, OnProgress, Angle);
        if (alpha)
            RotateGeneral(*alpha, 0, nullptr, nullptr, Angle);
    }
    if (alpha) {
        // The channel is fetched again instead of reusing the earlier pointer, as the rotation may
        // have replaced it. Without a channel now, the turned copy is simply discarded.
        if (TRSBitmap* a = AlphaChannelOpt()) {
            a->AssignImage(alpha.get());
            a->SyncFull();
        }
    }
    Changed();
}

void TRSBitmap::Resample(int32_t NewWidth, int32_t NewHeight, TResampleFilter FilterType,
                         bool MaintainAspectRatio, bool ShrinkOnly) {
    if (IsEmpty() || (NewWidth == Width() && NewHeight == Height()))
        return;
    int32_t w = NewWidth, h = NewHeight;
    // Adjusts w and h in place, so the ShrinkOnly test below judges the final size and not the
    // requested one.
    ResampleTargetSize(w, h, Width(), Height(), MaintainAspectRatio);
    // ShrinkOnly demands that both sides get smaller: 100 x 80 to 50 x 40 is resampled, 100 x 80
    // to 50 x 80 is not.
    if (!ShrinkOnly || (w < Width() && h < Height()))
        ResampleBitmapInPlace(*this, FilterType, w, h, this, OnProgress);
    Changed();
}

void TRSBitmap::Resample(double ScaleBy, TResampleFilter FilterType) {
    if (IsEmpty() || ScaleBy == 0 || !std::isfinite(ScaleBy))
        return;
    // Rounds in 64 bits and checks the range before narrowing: 100000 columns scaled by 30000 give
    // 3000000000, which exceeds the 32-bit limit, and the call returns with the image unchanged.
    const int64_t w = Round(ScaleBy * Width()), h = Round(ScaleBy * Height());
    if (w > std::numeric_limits<int32_t>::max() || h > std::numeric_limits<int32_t>::max() ||
        w < std::numeric_limits<int32_t>::min() || h < std::numeric_limits<int32_t>::min())
        return;
    Resample(static_cast<int32_t>(w), static_cast<int32_t>(h), FilterType, false, false);
}

void TRSBitmap::Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor FillColor) {
    if (IsEmpty() || IsVirtual())
        return;
    const int32_t W = Width(), H = Height();
    if ((x1 == 0 && y1 == 0 && x2 == W - 1 && y2 == H - 1) || x2 < x1 || y2 < y1)
        return;
    // Both ends are inclusive, hence the + 1. The rectangle may extend beyond the image, and the
    // difference of two 32-bit coordinates may need more than 32 bits.
    const int64_t nw = static_cast<int64_t>(x2) - x1 + 1, nh = static_cast<int64_t>(y2) - y1 + 1;
    if (!FitsInt32(nw) || !FitsInt32(nh))
        return;
    const auto w = static_cast<int32_t>(nw), h = static_cast<int32_t>(nh);
    // A negative start reads from column 0 but writes further in. With x1 = -10 and x2 = 49 the
    // result is 60 wide, sx is 0 and dx is 10, so ten columns of fill precede the image.
    const int32_t sx = std::max(x1, 0), sy = std::max(y1, 0);
    const auto dx = static_cast<int32_t>(std::max<int64_t>(-static_cast<int64_t>(x1), 0));
    const auto dy = static_cast<int32_t>(std::max<int64_t>(-static_cast<int64_t>(y1), 0));
    // A failed allocation leaves the image as it is.
    TRSBitmap cropped;
    if (!cropped.Allocate(w, h, PixelFormat()))
        return;
    // With clNone the area outside the old image is not painted, which suits CropAlpha, whose
    // bounds come from the image itself.
    if (FillColor != clNone) {
        cropped.Fill(static_cast<double>(FillColor));
        // Opaque outside, as the alpha channel is.
        SetFourthByteOutside(cropped, 0, 0, 0, 0, 255);
    }
    // Must follow the fill and the fourth-byte step, which write to every pixel of the new bitmap.
    CopyRectTo(&cropped, sx, sy, dx, dy, w, h, false);
    if (PixelLayout(PixelFormat()).Palette)
        CopyPaletteTo(&cropped);
    std::unique_ptr<TRSBitmap> alpha;
    if (TRSBitmap* a = AlphaChannelOpt()) {
        // The cropped channel is built while the image is still intact, so a failure here returns
        // without having changed anything.
        alpha = CreateAsAlphaChannel(w, h, Location());
        if (!alpha || alpha->Width() != w)
            return;
        a->CopyRectTo(alpha.get(), sx, sy, dx, dy, w, h, false);
    }
    AssignImage(&cropped);
    if (alpha) {
        if (TRSBitmap* a = AlphaChannelOpt()) {
            a->AssignImage(alpha.get());
            a->SyncFull();
        }
    }
}

void TRSBitmap::Crop(const TRect& Rect, TColor FillColor) {
    // Right and Bottom are taken as the last column and row, not one past them: 0, 0, 9, 9 gives
    // 10 x 10.
    Crop(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, FillColor);
}

bool TRSBitmap::CropAlpha() {
    TRect r;
    FindOpaqueBounds(*this, r);
    // A negative right or bottom edge is how the search reports that no opaque pixel exists; the
    // image then stays as it is.
    if (r.Right < 0 || r.Bottom < 0)
        return false;
    Crop(r.Left, r.Top, r.Right, r.Bottom, clNone);
    // True says that bounds were found, not that the size changed: when they span the whole image,
    // Crop returns at once.
    return true;
}

void TRSBitmap::MoveRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t DstX, int32_t DstY,
                           double BackgroundValue, bool FillSource) {
    if (IsEmpty() || IsVirtual() || x2 < x1 || y2 < y1)
        return;
    // Only the part of the region inside the image moves, to where it would have gone.
    const int32_t cx1 = std::max(x1, 0), cy1 = std::max(y1, 0);
    const int32_t cx2 = std::min(x2, Width() - 1), cy2 = std::min(y2, Height() - 1);
    if (cx2 < cx1 || cy2 < cy1)
        return;
    // Clipping the source shifts the target by the same amount. A region from x1 = -5 with DstX 10
    // starts at column 0 after clipping and lands at 15.
    const int64_t tx = static_cast<int64_t>(DstX) + (cx1 - static_cast<int64_t>(x1));
    const int64_t ty = static_cast<int64_t>(DstY) + (cy1 - static_cast<int64_t>(y1));
    const int32_t w = cx2 - cx1 + 1, h = cy2 - cy1 + 1;
    // Tests whether any part reaches the image. If not, the copy is skipped but the source can
    // still be filled, as for a region moved out of view.
    const bool lands = tx < Width() && ty < Height() && tx + w > 0 && ty + h > 0;
    TRSBitmap region;
    if (lands) {
        // The region goes through a temporary bitmap, so source and target may overlap. It is
        // allocated before anything is painted, so a failure leaves the image untouched.
        if (!region.Allocate(w, h, PixelFormat()))
            return;
        CopyRectTo(&region, cx1, cy1, 0, 0, w, h, false);
    }
    // Filling comes before pasting; the other way round it would wipe the moved pixels wherever
    // target and source overlap.
    if (FillSource)
        FillRect(cx1, cy1, cx2, cy2, BackgroundValue);
    if (lands)
        region.CopyRectTo(this, 0, 0, static_cast<int32_t>(tx), static_cast<int32_t>(ty), w, h, false);
}

} // namespace rs
