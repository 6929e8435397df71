// Selections, colour fills and flood fills of the processing component.
#include <algorithm>

#include "rastrumproc.h"
#include "rsmagicwand.h"
#include "rsmask.h"
#include "rsmessages.h"
#include "rspixelrows.h"
#include "rsprocpixel_p.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The grey level of a colour with the settings' weights, limited to 255 (weights summing
// above 100 must not wrap).
uint8_t ClampedGrey(TRGB c) {
    // The weights are percentages, hence the division by 100. With weights of 50 each, white gives
    // 38250 / 100 = 382, which is limited to 255; a bare cast would have kept 126.
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    const int32_t g = (c.r * w.r + c.g * w.g + c.b * w.b) / 100;
    return static_cast<uint8_t>(std::clamp(g, 0, 255));
}

} // namespace

// Check fetches the mask and Rule paints with it, so the pointer lives outside both lambdas and is
// captured by reference. Rule dereferences it without a test of its own and depends on Check
// having accepted it.
void TRastrumProc::ClearSel(bool ClearAlpha, uint8_t Alpha) {
    TRSMask* mask = nullptr;
    TRSProcRequest r(TRSProcOperation::ClearSel);
    r.Check = [&](const TRSProcFrame& F) {
        std::vector<TPoint> poly;
        int32_t x1, y1, x2, y2;
        // The box and the polygon come along with the mask but are not used: the mask alone
        // decides which pixels are cleared.
        GetReSel(x1, y1, x2, y2, poly, mask);
        return mask != nullptr && !mask->IsEmpty() && !F.Bitmap->IsEmpty(); // else nothing selected
    };
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& W = *F.Bitmap;
        FillMaskedArea(W, *mask, static_cast<double>(Background()));
        // An image without an alpha channel is not given one here; ClearAlpha then has no effect
        // and only the colours change.
        if (ClearAlpha && W.HasAlphaChannel()) {
            TRSBitmap* a = W.AlphaChannel();
            FillMaskedArea(*a, *mask, Alpha);
            a->SyncFull();
        }
        return true;
    };
    RunRecorded(r);
}

// With TransparencyOnly the image keeps its size and colours and the mask becomes its alpha
// channel. Otherwise the image is replaced by a new bitmap of the size of the mask's box.
void TRastrumProc::CropSel(bool TransparencyOnly) {
    TRSMask* mask = nullptr;
    TRSProcRequest r(TRSProcOperation::CropSel);
    r.Check = [&](const TRSProcFrame& F) {
        std::vector<TPoint> poly;
        int32_t x1, y1, x2, y2;
        return GetReSel(x1, y1, x2, y2, poly, mask) && mask != nullptr && !mask->IsEmpty() &&
               !F.Bitmap->IsEmpty();
    };
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& W = *F.Bitmap;
        if (TransparencyOnly) {
            TRSBitmap* a = W.AlphaChannel();
            a->CopyFromTRSMask(mask);
            a->SetFull(false);
            a->SyncFull();
        } else {
            TRSBitmap box;
            // Storage settings are handed over before Allocate, so that they already apply when
            // the pixels are allocated. A file-based image gets a file-based box; every other
            // location becomes memory.
            box.SetMinFileSize(W.MinFileSize());
            box.SetLocation(W.Location() == TRSLocation::rsFile ? TRSLocation::rsFile
                                                                : TRSLocation::rsMemory);
            // X2 and Y2 belong to the box, hence the + 1: a mask from column 10 to column 19 is 10
            // pixels wide.
            if (box.Allocate(mask->X2() - mask->X1() + 1, mask->Y2() - mask->Y1() + 1, W.PixelFormat())) {
                // The palette goes first, so that pixel values copied from the image mean the same
                // colours in the box.
                W.CopyPaletteTo(&box);
                box.Fill(static_cast<double>(Background()));
                box.AlphaChannel(); // unselected pixels become transparent
                mask->CopyRSBitmap(&box, &W, true, false, true);
                W.AssignEx(&box, false);
                W.HasAlphaChannel(true);
            }
        }
        // The selection is dropped only after the last use of the mask, which came from GetReSel
        // and is not owned here. After a crop its old coordinates would no longer fit the smaller
        // image.
        if (fView != nullptr)
            fView->Deselect();
        return true;
    };
    RunRecorded(r);
}

// Check turns the image point into the work bitmap's coordinates (sx, sy) and refuses the call
// when ToWork fails. Rule then finds the region around that point and paints it in a second pass.
void TRastrumProc::CastColor(int32_t BmpX, int32_t BmpY, TRGB NewColor, int32_t Tolerance, int32_t SampleSize,
                             bool MaxFilter) {
    TRSProcRequest r(TRSProcOperation::CastColor);
    int32_t sx = 0, sy = 0;
    r.Check = [&](const TRSProcFrame& F) { return F.ToWork(BmpX, BmpY, sx, sy); };
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        // The region is complete before the first pixel is painted, so the new colour cannot
        // influence which pixels match.
        const TRSRegion reg = FloodFillRegion(B, sx, sy, Tolerance, SampleSize, F.Progress().GoOn());
        // A stopped search may leave a partial region, so the abort is tested before the region is
        // used.
        if (F.Aborted())
            return false;
        if (reg.Empty())
            return true;
        // MaxFilter widens the painted area by one pixel on each side, and Covers gets the same
        // flag. Region limits are inclusive while F.x2 and F.y2 are exclusive: with F.x2 = 100 and
        // MaxX = 99 the widened 100 is brought back to 99.
        const int32_t g = MaxFilter ? 1 : 0;
        const int32_t ya = std::max(F.y1, reg.MinY() - g), yb = std::min(F.y2 - 1, reg.MaxY() + g);
        const int32_t xa = std::max(F.x1, reg.MinX() - g), xb = std::min(F.x2 - 1, reg.MaxX() + g);
        const bool rgba = procpixel::LayoutOf(B).Alpha == TRSAlphaRule::rsarFourthByte;
        for (int32_t y = ya; y <= yb; ++y) {
            auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
            for (int32_t x = xa; x <= xb; ++x) {
                if (!reg.Covers(x, y, MaxFilter))
                    continue;
                // Four-byte pixels also get alpha 255, so the painted area is opaque; the other
                // branch steps three bytes per pixel.
                if (rgba) {
                    uint8_t* p = row + static_cast<size_t>(x) * 4;
                    p[0] = NewColor.b;
                    p[1] = NewColor.g;
                    p[2] = NewColor.r;
                    p[3] = 255;
                } else {
                    uint8_t* p = row + static_cast<size_t>(x) * 3;
                    p[0] = NewColor.b;
                    p[1] = NewColor.g;
                    p[2] = NewColor.r;
                }
            }
            // Progress counts from the first painted row: with ya = 10 and yb = 19 the first
            // report is 1 of 10.
            if (!F.UnitsDone(y - ya + 1, yb - ya + 1))
                return false;
        }
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::CastColor(int32_t BmpX, int32_t BmpY, TColor NewColor, int32_t Tolerance,
                             int32_t SampleSize, bool MaxFilter) {
    CastColor(BmpX, BmpY, ColorToTRGB(NewColor), Tolerance, SampleSize, MaxFilter);
}

// Works like CastColor but writes the alpha channel, and the colours too unless ColorFill is
// clNone. NewAlpha is stored as one byte, so callers should pass 0 to 255.
void TRastrumProc::CastAlpha(int32_t BmpX, int32_t BmpY, int32_t NewAlpha, int32_t Tolerance,
                             int32_t SampleSize, bool MaxFilter, TColor ColorFill) {
    TRSProcRequest r(TRSProcOperation::CastAlpha);
    int32_t sx = 0, sy = 0;
    r.Check = [&](const TRSProcFrame& F) { return F.ToWork(BmpX, BmpY, sx, sy); };
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        // Colour rows are written below as TRGB, so the format matters only when a colour is asked
        // for. The test stands before the search, so nothing has been written when it throws.
        if (ColorFill != clNone && !ProcOp(TRSProcOperation::CastAlpha).Formats.Contains(B.PixelFormat()))
            throw ERSException(SPixelFormatMustBe24());
        const TRSRegion reg = FloodFillRegion(B, sx, sy, Tolerance, SampleSize, F.Progress().GoOn());
        if (F.Aborted())
            return false;
        TRSBitmap* alpha = B.AlphaChannel();
        if (reg.Empty() || alpha == nullptr)
            return true;
        const TRGB fill = ColorToTRGB(ColorFill);
        const int32_t g = MaxFilter ? 1 : 0;
        const int32_t ya = std::max(F.y1, reg.MinY() - g), yb = std::min(F.y2 - 1, reg.MaxY() + g);
        const int32_t xa = std::max(F.x1, reg.MinX() - g), xb = std::min(F.x2 - 1, reg.MaxX() + g);
        for (int32_t y = ya; y <= yb; ++y) {
            auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
            for (int32_t x = xa; x <= xb; ++x)
                if (reg.Covers(x, y, MaxFilter))
                    a[x] = static_cast<uint8_t>(NewAlpha);
            if (ColorFill != clNone) {
                auto* row = static_cast<TRGB*>(B.GetScanLine(y));
                for (int32_t x = xa; x <= xb; ++x)
                    if (reg.Covers(x, y, MaxFilter))
                        row[x] = fill;
            }
            if (!F.UnitsDone(y - ya + 1, yb - ya + 1))
                return false;
        }
        alpha->SyncFull();
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::Fill(TRGB FillColor) {
    TRSProcRequest r(TRSProcOperation::Fill);
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        const TRSPixelFormat pf = B.PixelFormat();
        // FillRect takes one number whatever the format: the colour value by default, 0 or 255 for
        // rs1g and the weighted grey level for rs8g.
        double value = static_cast<double>(RGBToColor(FillColor));
        if (pf == TRSPixelFormat::rs1g)
            value = FillColor.r != 0 ? 255.0 : 0.0;
        else if (pf == TRSPixelFormat::rs8g)
            value = ClampedGrey(FillColor);
        // Filling row by row lets the frame report progress and stop between rows. FillRect
        // includes both corners, so the exclusive F.x2 is lowered by one and y is passed twice.
        for (int32_t y = F.y1; y < F.y2; ++y) {
            B.FillRect(F.x1, y, F.x2 - 1, y, value);
            if (!F.RowDone(y))
                return false;
        }
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::Fill(TColor FillColor) {
    Fill(ColorToTRGB(FillColor));
}

void TRastrumProc::GradientFill(TColor StartColor, TColor EndColor, TRSGradientDir Direction) {
    TRSProcRequest r(TRSProcOperation::GradientFill);
    r.Rule = [&](TRSProcFrame& F) {
        // The corners are inclusive here as well. The gradient is drawn in one call, without
        // progress steps.
        F.Bitmap->GradientFillRect(F.x1, F.y1, F.x2 - 1, F.y2 - 1, static_cast<double>(StartColor),
                                   static_cast<double>(EndColor), Direction);
        return true;
    };
    RunProcessing(r);
}

} // namespace rs
