// Pixel encryption, the pencil sketch and small pixel effects (mosaic, random pixels, marks)
// as operations of the processing component.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "random.h"
#include "rsmask.h"

#include "rastrumproc.h"
#include "rseffects.h"
#include "rsmath.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Image rows, then alpha rows, as one progress count; the per-block key stream starts
// afresh for the alpha channel.
bool CipherImage(TRSProcFrame& F, const TRSPasskey& Key, TRSEncryptionAlgorithm Algorithm, bool Decrypt) {
    TRSBitmap& B = *F.Bitmap;
    // Only rseaTEA2 asks for the per-block mode; other values run without it.
    const bool perBlock = Algorithm == TRSEncryptionAlgorithm::rseaTEA2;
    TRSBitmap* alpha = B.HasAlphaChannel() ? B.AlphaChannel() : nullptr;
    // Image and alpha share one count: 100 image rows with alpha make a total of 200, and the
    // alpha pass starts at 100, so the progress does not fall back.
    const int64_t total = static_cast<int64_t>(B.Height()) + (alpha ? alpha->Height() : 0);
    bool goOn = true;
    CipherBitmap(B, Key, perBlock, Decrypt, F.Progress(total));
    // An abort during the image pass skips the alpha pass and the opacity test and makes the
    // result false.
    goOn = !F.Aborted();
    if (goOn && alpha) {
        CipherBitmap(*alpha, Key, perBlock, Decrypt, F.Progress(total, B.Height()));
        goOn = !F.Aborted();
    }
    if (goOn && alpha) {
        // Scrambled alpha is no longer fully opaque (and restored alpha may be again).
        bool full = true;
        // The scan ends after the first row that holds a value other than 255.
        for (int32_t y = 0; y < alpha->Height() && full; ++y) {
            const auto* row = static_cast<const uint8_t*>(alpha->GetScanLine(y));
            full = std::all_of(row, row + alpha->Width(), [](uint8_t v) { return v == 255; });
        }
        alpha->SetFull(full);
    }
    return goOn;
}

} // namespace

// Common end of the Encrypt and Decrypt overloads. Decryption has to be given the same key and
// algorithm as encryption; Decrypt selects both the recorded operation and the direction of the
// cipher.
static void RunCipher(TRastrumProc& P, const TRSPasskey& Key, TRSEncryptionAlgorithm Algorithm,
                      bool Decrypt) {
    TRSProcRequest r(Decrypt ? TRSProcOperation::Decrypt : TRSProcOperation::Encrypt);
    r.Rule = [&](TRSProcFrame& F) { return CipherImage(F, Key, Algorithm, Decrypt); };
    P.RunProcessing(r);
}

void TRastrumProc::Encrypt(const std::vector<uint8_t>& Passkey, TRSEncryptionAlgorithm Algorithm) {
    // A short key would be read past its end: refused, nothing changes.
    if (Passkey.size() < 16)
        return;
    TRSPasskey k;
    // Only the first 16 bytes count: the last four of a 20-byte key have no effect. Decrypt cuts
    // its key the same way, so the two stay a matching pair.
    std::copy_n(Passkey.begin(), 16, k.begin());
    RunCipher(*this, k, Algorithm, false);
}

void TRastrumProc::Encrypt(const std::string& Passkey, TRSEncryptionAlgorithm Algorithm) {
    // No length test is needed in this overload, since PasskeyFromString turns the text into a
    // TRSPasskey of fixed size.
    RunCipher(*this, PasskeyFromString(Passkey), Algorithm, false);
}

void TRastrumProc::Decrypt(const std::vector<uint8_t>& Passkey, TRSEncryptionAlgorithm Algorithm) {
    if (Passkey.size() < 16)
        return;
    TRSPasskey k;
    std::copy_n(Passkey.begin(), 16, k.begin());
    RunCipher(*this, k, Algorithm, true);
}

void TRastrumProc::Decrypt(const std::string& Passkey, TRSEncryptionAlgorithm Algorithm) {
    RunCipher(*this, PasskeyFromString(Passkey), Algorithm, true);
}

void TRastrumProc::PencilSketch(bool GrayScale, int32_t LevelSteps, int32_t MaxTextures,
                                int32_t EdgeBlurAmount, double EdgeAmount, double LineThickness,
                                double DarkeningFactor, double LineAlpha, double LineDensity,
                                double Lightness, bool AntialiasedLines) {
    const TRSPencilSketchParams p{.GrayScale = GrayScale,
                                  .LevelSteps = LevelSteps,
                                  .MaxTextures = MaxTextures,
                                  .EdgeBlurAmount = EdgeBlurAmount,
                                  .EdgeAmount = EdgeAmount,
                                  .LineThickness = LineThickness,
                                  .DarkeningFactor = DarkeningFactor,
                                  .LineAlpha = LineAlpha,
                                  .LineDensity = LineDensity,
                                  .Lightness = Lightness,
                                  .AntialiasedLines = AntialiasedLines};
    TRSProcRequest r(TRSProcOperation::PencilSketch);
    // Nothing to draw on a work bitmap narrower or lower than 2 pixels.
    r.Check = [&](const TRSProcFrame& F) {
        // The size test comes first, so PencilSketchAcceptable is asked only about bitmaps of at
        // least 2 x 2 pixels.
        return F.WorkWidth >= 2 && F.WorkHeight >= 2 && PencilSketchAcceptable(p, F.WorkWidth, F.WorkHeight);
    };
    r.Rule = [&](TRSProcFrame& F) {
        TRSPencilSketch sketch(*F.Bitmap, p, F.Progress());
        return sketch.Run();
    };
    RunProcessing(r);
}

} // namespace rs

namespace rs {

// Mosaic: each block of a x a pixels is replaced by its average colour. Amount is the block size
// as a fraction of the mean of the bitmap's width and height.
void TRastrumProc::Pixelize(double Amount) {
    if (!(Amount > 0) || !std::isfinite(Amount))
        return;
    TRSProcRequest r(TRSProcOperation::Pixelize);
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        // For a 100 x 45 bitmap and Amount 0.25 this is 0.25 * 145 / 2 = 18.125, rounded up to 19.
        // The clamp keeps the block at 1 pixel or more, so the divisions by a below are valid.
        const double sizeD = std::ceil(Amount * (static_cast<double>(B.Width()) + B.Height()) / 2);
        const int32_t a = static_cast<int32_t>(std::clamp(sizeD, 1.0, 1e9));
        const int32_t rw = F.x2 - F.x1, rh = F.y2 - F.y1;
        if (rw <= 0 || rh <= 0)
            return true;
        // Rounded up so that a partial block at the right edge gets its own slot: 100 pixels in
        // blocks of 19 need 6, the last one 5 pixels wide.
        const int32_t bx = (rw + a - 1) / a;
        // An empty mask is treated like no mask, so the whole region is painted.
        TRSMask* mask = F.Mask != nullptr && !F.Mask->IsEmpty() ? F.Mask : nullptr;
        // Four running values per block: red, green, blue and the pixel count. One band's worth is
        // enough because it is cleared for each band.
        std::vector<int64_t> sums(static_cast<size_t>(bx) * 4);
        // One band of block rows at a time: gather, then paint.
        for (int32_t by = F.y1; by < F.y2; by += a) {
            const int32_t ey = std::min(F.y2, by + a);
            std::fill(sums.begin(), sums.end(), 0);
            // The whole band is summed before any of it is painted; otherwise averages would take
            // in pixels already replaced. The mask is not consulted here, so unselected pixels
            // still count towards their block's colour.
            for (int32_t y = by; y < ey; ++y) {
                const auto* row = static_cast<const TRGB*>(B.GetScanLine(y));
                for (int32_t x = F.x1; x < F.x2; ++x) {
                    int64_t* s = &sums[static_cast<size_t>((x - F.x1) / a) * 4];
                    s[0] += row[x].r;
                    s[1] += row[x].g;
                    s[2] += row[x].b;
                    ++s[3];
                }
            }
            for (int32_t y = by; y < ey; ++y) {
                auto* row = static_cast<TRGB*>(B.GetScanLine(y));
                for (int32_t x = F.x1; x < F.x2; ++x) {
                    // The mask is addressed in image coordinates, hence the added origin.
                    if (mask != nullptr && mask->GetPixel(x + F.OriginX, y + F.OriginY) == 0)
                        continue;
                    const int64_t* s = &sums[static_cast<size_t>((x - F.x1) / a) * 4];
                    // TRGB is initialised blue first, so the sums go in reverse order. The count
                    // cannot be zero, because the pixel being painted was itself counted.
                    row[x] = TRGB{static_cast<uint8_t>(s[2] / s[3]), static_cast<uint8_t>(s[1] / s[3]),
                                  static_cast<uint8_t>(s[0] / s[3])};
                }
                if (!F.RowDone(y))
                    return false;
            }
        }
        return true;
    };
    RunProcessing(r);
}

// Fills the region with normally distributed noise. Both arguments are on a scale where 1.0 is
// full brightness: with mean 0.5 and stdDev 0.1, a sample one deviation above the mean is 0.6 and
// becomes 0.6 * 255 = 153.
void TRastrumProc::Random(double mean, double stdDev) {
    if (!std::isfinite(mean) || !std::isfinite(stdDev))
        return;
    TRSProcRequest r(TRSProcOperation::Random);
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        // Polar method on the class library's uniform generator.
        auto sample = [&] {
            double u, v, s;
            do {
                u = 2 * RandomFloat() - 1;
                v = 2 * RandomFloat() - 1;
                // Points outside the unit circle are drawn again to keep the distribution right,
                // and s = 0 is rejected because its logarithm and the division by s would fail.
                s = u * u + v * v;
            } while (s >= 1 || s == 0);
            return mean + stdDev * (u * std::sqrt(-2 * std::log(s) / s));
        };
        auto toByte = [](double v) { return RoundToByte(v * 255); };
        const TRSPixelFormat pf = B.PixelFormat();
        for (int32_t y = F.y1; y < F.y2; ++y) {
            auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
            for (int32_t x = F.x1; x < F.x2; ++x) {
                if (pf == TRSPixelFormat::rs1g) {
                    // The leftmost pixel is the highest bit: x = 10 lies in byte 1 under mask
                    // 0x20. The neighbouring bits are kept, so a region may begin or end inside a
                    // byte.
                    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
                    if (sample() <= 0.5)
                        row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~bit);
                    else
                        row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | bit);
                } else if (pf == TRSPixelFormat::rs8g) {
                    row[x] = toByte(sample());
                } else {
                    // Every format other than rs1g and rs8g is treated as TRGB here, so a new
                    // format allowed for this operation needs its own branch.
                    TRGB& p = reinterpret_cast<TRGB*>(row)[x];
                    // Each channel draws its own sample, so the noise is coloured rather than
                    // grey.
                    p.r = toByte(sample());
                    p.g = toByte(sample());
                    p.b = toByte(sample());
                }
            }
            if (!F.RowDone(y))
                return false;
        }
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::PaintMark(int32_t Frequency, TRGB Color) {
    TRSProcRequest r(TRSProcOperation::PaintMark);
    r.Check = [&](const TRSProcFrame&) { return Frequency >= 0; };
    r.Rule = [&](TRSProcFrame& F) {
        // Frequency is the gap between marks: 0 paints every pixel, 3 paints columns and rows 0,
        // 4, 8 and so on, counted from the region's corner. The sum is 64-bit so that INT32_MAX
        // does not overflow.
        const int64_t p = static_cast<int64_t>(Frequency) + 1;
        for (int32_t y = F.y1; y < F.y2; ++y) {
            auto* row = static_cast<TRGB*>(F.Bitmap->GetScanLine(y));
            for (int32_t x = F.x1; x < F.x2; ++x)
                if ((y - F.y1) % p == 0 && (x - F.x1) % p == 0)
                    row[x] = Color;
            if (!F.RowDone(y))
                return false;
        }
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::RoundImage(int32_t RoundWidth, int32_t RoundHeight) {
    TRSProcRequest r(TRSProcOperation::RoundImage);
    r.Check = [&](const TRSProcFrame& F) {
        return RoundWidth > 0 && RoundHeight > 0 && F.WorkWidth > 0 && F.WorkHeight > 0;
    };
    r.Rule = [&](TRSProcFrame& F) {
        RoundImageBitmap(*F.Bitmap, RoundWidth, RoundHeight);
        return true;
    };
    RunProcessing(r);
}

} // namespace rs

namespace rs {

void TRastrumProc::Reflection(int32_t minAlpha, int32_t maxAlpha, int32_t percentage) {
    TRSProcRequest r(TRSProcOperation::Reflection);
    // Leaves room for an image of twice the height within int32.
    r.Check = [](const TRSProcFrame& F) { return F.WorkHeight <= INT32_MAX / 2; };
    r.Rule = [&](TRSProcFrame& F) {
        // Read before the worker starts, so the progress total is the height the bitmap had on
        // entry.
        const int64_t h = F.Bitmap->Height();
        return ReflectionBitmap(*F.Bitmap, minAlpha, maxAlpha, percentage, F.Progress(h));
    };
    RunProcessing(r);
}

// Paints directly on the attached bitmap instead of going through a request and RunProcessing, and
// then has just the touched area of the view redrawn. Bitmaps other than rs24RGB are refused.
void TRastrumProc::PaintPenMarker(int32_t x, int32_t y, int32_t Width, TColor Color, TColor BackgroundColor,
                                  int32_t Tolerance) {
    if (!GetWorkBitmap(TRSPixelFormatSet{TRSPixelFormat::rs24RGB}, false))
        return;
    if (!PaintPenMarkerBitmap(*AttachedRSBitmap(), x, y, Width, ColorToTRGB(Color),
                              ColorToTRGB(BackgroundColor), Tolerance))
        return;
    // Without an attached view the pixels are still painted; only the redraw is left out.
    if (IRSProcView* view = AttachedRastrum()) {
        // One pixel more than half the width makes up for the integer division: Width 5 gives 3,
        // and Width 10 at x = 50 updates 44 to 56.
        const int64_t half = Width / 2 + 1;
        auto at = [](int64_t v) {
            // The edges are computed in 64 bits and clamped, so a position near the int32 limits
            // cannot wrap to the other side.
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        view->UpdateImageRect(TRect{at(x - half), at(y - half), at(x + half), at(y + half)});
    }
}

} // namespace rs
