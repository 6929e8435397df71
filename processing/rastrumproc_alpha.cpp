// Alpha fills, transparent colours, chroma key and feathered edges of the processing
// component.
#include <algorithm>
#include <cmath>

#include "rastrumproc.h"
#include "rschromakey.h"
#include "rscolorconv.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsprocpixel_p.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Runs Apply on the frame's rectangle of its bitmap: directly when it is the whole bitmap,
// else on a copy of the rectangle whose pixels and alpha go back afterwards.
template <class Fn> bool OnRect(TRSProcFrame& F, Fn&& Apply) {
    // Lets an operation that knows no rectangle, such as TRSBitmap::SetTransparentColors, work on
    // part of a bitmap.
    TRSBitmap& B = *F.Bitmap;
    if (F.x1 == 0 && F.y1 == 0 && F.x2 == B.Width() && F.y2 == B.Height())
        return Apply(B);
    // The frame's x2 and y2 are exclusive while TRect takes the last pixel, hence the - 1: x1 = 10
    // and x2 = 20 give columns 10 to 19, a part 10 pixels wide.
    TRSBitmap part(&B, TRect{F.x1, F.y1, F.x2 - 1, F.y2 - 1});
    // On failure just the copy has been changed; B keeps its pixels because the copy back is
    // skipped.
    if (!Apply(part))
        return false;
    part.CopyRectTo(&B, 0, 0, F.x1, F.y1, part.Width(), part.Height(), true);
    return true;
}

} // namespace

void TRastrumProc::AlphaFill(uint8_t Value) {
    TRSProcRequest r(TRSProcOperation::AlphaFill);
    r.Rule = [Value](TRSProcFrame& F) {
        // AlphaFillRect takes inclusive corners, so the frame's exclusive ends are lowered by one.
        F.Bitmap->AlphaFillRect(F.x1, F.y1, F.x2 - 1, F.y2 - 1, Value, false);
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::AlphaFill(uint8_t StartValue, uint8_t EndValue, TRSGradientDir Direction) {
    TRSProcRequest r(TRSProcOperation::AlphaGradientFill);
    r.Rule = [=](TRSProcFrame& F) {
        F.Bitmap->AlphaFillRect(F.x1, F.y1, F.x2 - 1, F.y2 - 1, StartValue, EndValue, Direction);
        return true;
    };
    RunProcessing(r);
}

// Goes through OnRect, so colours in the range outside the frame's rectangle keep their alpha.
void TRastrumProc::SetTransparentColors(TRGB MinColor, TRGB MaxColor, int32_t Alpha) {
    TRSProcRequest r(TRSProcOperation::SetTransparentColors);
    r.Rule = [=](TRSProcFrame& F) {
        return OnRect(F, [&](TRSBitmap& B) {
            B.SetTransparentColors(MinColor, MaxColor, Alpha);
            return true;
        });
    };
    RunProcessing(r);
}

void TRastrumProc::SetTransparentColors(TColor MinColor, TColor MaxColor, int32_t Alpha) {
    SetTransparentColors(ColorToTRGB(MinColor), ColorToTRGB(MaxColor), Alpha);
}

// Spans a range from Color lowered by Tolerance to Color raised by it, then uses the range version
// above.
void TRastrumProc::SetTransparentColors(TRGB Color, int32_t Tolerance, int32_t Alpha) {
    SetTransparentColors(OffsetRGB(-Tolerance, Color), OffsetRGB(Tolerance, Color), Alpha);
}

namespace {

// The settings of one keying run. Key, Tolerance and Saturation feed the key test; HueReduction
// concerns the pixels that are not keyed, and 0 or less leaves those alone.
struct TChromaKey {
    TRGB Key;
    double Tolerance;
    int32_t Saturation;
    int32_t HueReduction;
};

// Keys the frame's rectangle in place. Rows are read as TRGB, so B has to be a 24-bit bitmap.
// Nothing is returned: the callers ask F.Aborted() afterwards.
void KeyBitmap(TRSBitmap& B, const TChromaKey& K, TRSProcFrame& F) {
    const TRSChromaKeyTest test(K.Key, K.Tolerance, K.Saturation);
    const int32_t kh = test.KeyHue();
    // These start values are the strongest setting and serve each HueReduction above 4. Take a
    // pixel with saturation 80 and l = 0.5: settings 1 to 4 leave 80, 75, 60 and 40, and this one
    // leaves 20. A high exponent keeps the effect close to the key's hue.
    int32_t expo = 2, factor = 3;
    switch (K.HueReduction) {
    case 1:
        expo = 8, factor = 1;
        break;
    case 2:
        expo = 4, factor = 1;
        break;
    case 3:
        expo = 2, factor = 1;
        break;
    case 4:
        expo = 2, factor = 2;
        break;
    default:
        break;
    }
    TRSBitmap* alpha = B.AlphaChannel();
    for (int32_t y = F.y1; y < F.y2; ++y) {
        auto* row = static_cast<TRGB*>(B.GetScanLine(y));
        auto* a = static_cast<uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = F.x1; x < F.x2; ++x) {
            int32_t h, s, v;
            if (test.Keyed(row[x], h, s, v)) {
                // A keyed pixel becomes fully transparent and also white, so that no key colour
                // stays behind under the transparent area.
                a[x] = 0;
                row[x] = TRGB{255, 255, 255};
            } else if (K.HueReduction > 0) {
                // The weight is 1 at the key's hue and falls evenly to 0 at a difference of 180; a
                // difference of 90 gives 0.5. Pixels with no weight left are not touched.
                const double l = std::min(1.0, 1.0 - std::abs(h - kh) / 180.0);
                if (l > 0) {
                    const int32_t s2 = s - static_cast<int32_t>(std::trunc(std::pow(l, expo) * s * factor));
                    HSVToRGB(row[x], h, s2, v);
                    // A pixel whose saturation was recalculated is also made opaque. With
                    // HueReduction at 0 this branch is not entered, and pixels that are not keyed
                    // keep the alpha they had.
                    a[x] = 255;
                }
            }
        }
        if (!F.RowDone(y))
            return;
    }
    // The alpha rows were written directly through their scan lines, so the bitmap's full mark is
    // cleared by hand.
    alpha->SetFull(false);
}

// The key of the most uniform of nine sample rectangles (3 x 3 cells, each sampled on at most
// 15 x 15 points): the smallest hue range wins, the first on ties.
TRGB GuessChromaKeyGrid(TRSBitmap& B, double* Tolerance) {
    // Whole-number thirds: up to two columns and rows at the right and bottom belong to no cell.
    const int32_t cw = B.Width() / 3, ch = B.Height() / 3;
    const int32_t sw = MulDiv(cw, 66, 100), sh = MulDiv(ch, 66, 100);
    // An image less than 3 pixels wide or high has empty cells. It gets the zero colour and the
    // fixed tolerance, which also avoids a division by zero below.
    if (sw <= 0 || sh <= 0) {
        if (Tolerance != nullptr)
            *Tolerance = 210.0;
        return TRGB{};
    }
    // Where the sample starts inside its cell: 10 percent in for the first, centred for the
    // middle, ending 10 percent before the edge for the last. For a cell of 100 and a sample of 66
    // the starts are 10, 17 and 24, which keeps the outer samples off the image border.
    auto off = [](int32_t c, int32_t s, int32_t k) {
        return k == 0 ? MulDiv(c, 10, 100) : (k == 1 ? (c - s) / 2 : c - MulDiv(c, 10, 100) - s);
    };
    // Larger than any hue range can be, so the first rectangle is taken in any case.
    int32_t bestRange = 1 << 30, bestX = 0, bestY = 0;
    TRGB best{};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            const int32_t x0 = cw * j + off(cw, sw, j), y0 = ch * i + off(ch, sh, i);
            const int32_t nx = std::min(15, sw), ny = std::min(15, sh);
            int64_t sr = 0, sg = 0, sb = 0;
            // Start values outside the hue scale; the first sampled pixel replaces both.
            int32_t hmin = 360, hmax = -1;
            for (int32_t v = 0; v < ny; ++v)
                for (int32_t u = 0; u < nx; ++u) {
                    // Multiplying before dividing spreads the points evenly: 66 pixels on 15
                    // points give offsets 0, 4, 8, 13 and so on up to 61. Samples narrower than 15
                    // pixels are read at each pixel.
                    const TRGB c = B.GetPixels(x0 + u * sw / nx, y0 + v * sh / ny);
                    sr += c.r;
                    sg += c.g;
                    sb += c.b;
                    int32_t h, s, val;
                    RGBToHSV(h, s, val, c);
                    hmin = std::min(hmin, h);
                    hmax = std::max(hmax, h);
                }
            const int32_t n = nx * ny;
            if (hmax - hmin < bestRange) {
                bestRange = hmax - hmin;
                // TRGB starts with blue, so the blue mean comes first. The sums are 64-bit and n
                // is at least 1 here.
                best = TRGB{static_cast<uint8_t>(sb / n), static_cast<uint8_t>(sg / n),
                            static_cast<uint8_t>(sr / n)};
                bestX = x0;
                bestY = y0;
            }
        }
    if (Tolerance != nullptr) {
        // The tolerance is three times the largest distance from the chosen colour, measured over
        // all pixels of the winning rectangle and not just its sample points. This costs far more
        // reads than the search, so it is done on request.
        double d = 0;
        for (int32_t y = bestY; y < bestY + sh; ++y)
            for (int32_t x = bestX; x < bestX + sw; ++x)
                d = std::max(d, ChromaDistance(best, B.GetPixels(x, y)));
        *Tolerance = 3 * d;
    }
    return best;
}

} // namespace

// Writes Value at keyed pixels, or at the pixels that are not keyed when SubjectMode is set. Other
// mask pixels are left as they are, so the mask's earlier content stays and several keys can be
// gathered in one mask.
void BuildChromaKeyMask(TRSBitmap& Bitmap, TRSMask& Mask, TRGB KeyColor, double Tolerance, int32_t Saturation,
                        bool SubjectMode, int32_t Value) {
    const TRSChromaKeyTest test(KeyColor, Tolerance, Saturation);
    // 8-bit colour rows are read in place (where red, green and blue lie comes from the
    // layout); other formats through the bitmap's pixel access.
    const bool direct = procpixel::IsRGB8(Bitmap);
    const TRSPixelLayout& lay = procpixel::LayoutOf(Bitmap);
    // The overlap from the top-left corner bounds the loops, so differing sizes cannot lead
    // outside either one.
    const int32_t w = std::min(Bitmap.Width(), Mask.Width()), h = std::min(Bitmap.Height(), Mask.Height());
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = direct ? static_cast<const uint8_t*>(Bitmap.GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            TRGB c;
            if (direct) {
                const uint8_t* p = row + static_cast<size_t>(x) * lay.BytesPerPixel;
                c.r = p[lay.Red];
                c.g = p[lay.Green];
                c.b = p[lay.Blue];
            } else {
                c = Bitmap.GetPixels(x, y);
            }
            int32_t hue, sat, val;
            const bool keyed = test.Keyed(c, hue, sat, val);
            // True for keyed pixels in normal mode and for pixels that are not keyed in subject
            // mode.
            if (keyed != SubjectMode)
                Mask.SetPixel(x, y, Value);
        }
    }
}

TRGB DetectChromaKeyColor(TRSBitmap& Bitmap) {
    if (Bitmap.IsEmpty())
        return TRGB{};
    return GuessChromaKeyGrid(Bitmap, nullptr);
}

// With a selection the key is the mean of the selected sample points; without one the grid search
// runs over the whole bitmap. The colour is zero when nothing could be sampled.
TRGB TRastrumProc::GuessChromaKeyColor(double* Tolerance) {
    // Set first, so that each early way out leaves the caller a defined tolerance.
    if (Tolerance != nullptr)
        *Tolerance = 210.0;
    CheckActiveLayerBitmap();
    if (fView != nullptr && fView->Selected()) {
        TRGB key{};
        TRSAnalysisRequest r(TRSProcOperation::GuessChromaKeyColor);
        r.Body = [&](TRSProcFrame& F) {
            // The selected pixels of the analysed box, sampled on at most 15 x 15 points.
            TRSBitmap& B = *F.Bitmap;
            const int32_t w = F.x2 - F.x1, h = F.y2 - F.y1;
            const int32_t nx = std::min(15, w), ny = std::min(15, h);
            int64_t sr = 0, sg = 0, sb = 0, n = 0;
            auto selected = [&](int32_t x, int32_t y) {
                // No mask, or an empty one, means that the whole box is selected. The mask is in
                // image coordinates while x and y belong to the frame's bitmap, so the frame's
                // origin is added before the lookup.
                return F.Mask == nullptr || F.Mask->IsEmpty() ||
                       F.Mask->GetPixel(x + F.OriginX, y + F.OriginY) != 0;
            };
            for (int32_t v = 0; v < ny; ++v)
                for (int32_t u = 0; u < nx; ++u) {
                    const int32_t x = F.x1 + u * w / nx, y = F.y1 + v * h / ny;
                    if (!selected(x, y))
                        continue;
                    const TRGB c = B.GetPixels(x, y);
                    sr += c.r;
                    sg += c.g;
                    sb += c.b;
                    ++n;
                }
            // A thin or scattered selection can miss all sample points. Then n is 0, the key stays
            // zero and the tolerance keeps its preset.
            if (n > 0)
                key = TRGB{static_cast<uint8_t>(sb / n), static_cast<uint8_t>(sg / n),
                           static_cast<uint8_t>(sr / n)};
            if (Tolerance != nullptr && n > 0) {
                // The same rule as in the grid search, three times the largest distance, here over
                // all selected pixels of the box.
                double d = 0;
                for (int32_t y = F.y1; y < F.y2; ++y)
                    for (int32_t x = F.x1; x < F.x2; ++x)
                        if (selected(x, y))
                            d = std::max(d, ChromaDistance(key, B.GetPixels(x, y)));
                *Tolerance = 3 * d;
            }
            return true;
        };
        RunAnalysis(r);
        return key;
    }
    if (fRSBitmap->IsEmpty())
        return TRGB{};
    return GuessChromaKeyGrid(*fRSBitmap, Tolerance);
}

void TRastrumProc::RemoveChromaKey(int32_t KeyPixelX, int32_t KeyPixelY, double Tolerance, int32_t Saturation,
                                   int32_t FeatherEdges, int32_t HueReduction) {
    TRSProcRequest r(TRSProcOperation::RemoveChromaKey);
    // Filled by the check and read by the rule, so the check has to run first.
    int32_t kx = 0, ky = 0;
    // The key pixel is given in image coordinates; one outside the work bitmap is refused.
    // (-1, -1) asks for the key to be guessed from the work bitmap.
    const bool guess = KeyPixelX == -1 && KeyPixelY == -1;
    r.Check = [&](const TRSProcFrame& F) { return guess || F.ToWork(KeyPixelX, KeyPixelY, kx, ky); };
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        // The key colour is copied out before KeyBitmap starts, because keying turns that very
        // pixel white.
        const TRGB key = guess ? GuessChromaKeyGrid(B, nullptr) : B.GetPixels(kx, ky);
        const TChromaKey K{key, Tolerance, Saturation, HueReduction};
        KeyBitmap(B, K, F);
        // An aborted run fails here, before the feathering works on half-finished alpha.
        if (F.Aborted())
            return false;
        if (FeatherEdges > 0)
            B.FeatherAlphaEdges(FeatherEdges, false);
        return true;
    };
    RunProcessing(r);
}

// The same run with a given colour. No pixel is looked up, so there is nothing for a check to
// refuse.
void TRastrumProc::RemoveChromaKey(TRGB KeyColorRGB, double Tolerance, int32_t Saturation,
                                   int32_t FeatherEdges, int32_t HueReduction) {
    TRSProcRequest r(TRSProcOperation::RemoveChromaKey);
    r.Rule = [&](TRSProcFrame& F) {
        KeyBitmap(*F.Bitmap, TChromaKey{KeyColorRGB, Tolerance, Saturation, HueReduction}, F);
        if (F.Aborted())
            return false;
        if (FeatherEdges > 0)
            F.Bitmap->FeatherAlphaEdges(FeatherEdges, false);
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::FeatherAlphaEdges(int32_t FeatherDepth) {
    // Comes first because the next line uses fRSBitmap without a null test.
    CheckActiveLayerBitmap();
    if (!fRSBitmap->HasAlphaChannel())
        return; // nothing to feather: nothing changes, no undo entry
    TRSProcRequest r(TRSProcOperation::FeatherAlphaEdges);
    // The feathering is given the whole bitmap; the frame's rectangle is not used.
    r.Rule = [FeatherDepth](TRSProcFrame& F) {
        F.Bitmap->FeatherAlphaEdges(FeatherDepth, false);
        return true;
    };
    RunProcessing(r);
}

} // namespace rs
