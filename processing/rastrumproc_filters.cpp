// Neighbourhood filters of the processing component: convolution and the user filter,
// Gaussian and motion blur, rank filters, median, sharpening and Sobel edges.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "rastrumproc.h"
#include "rsblur.h"
#include "rsconvolve.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rspixelrows.h"
#include "rsprocpixel_p.h"
#include "rsrank.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// Runs Fn on a bitmap holding exactly the frame's rectangle: the frame's bitmap when the
// rectangle covers it, else a copy of the rectangle that goes back afterwards.
template <class Fn> bool OnFilterRect(TRSProcFrame& F, Fn&& fn) {
    // Fn may treat the bitmap it gets as the whole image, so filters built on this need no
    // rectangle arithmetic. When Fn returns false for a copied rectangle, the copy is dropped and
    // the frame's bitmap keeps its pixels. On the direct path Fn works on the frame's bitmap
    // itself, so it has to keep unfinished results out of it.
    TRSBitmap& B = *F.Bitmap;
    // x2 and y2 are exclusive: a 640 x 480 image is covered by 0, 0, 640, 480, and the width of
    // the rectangle is x2 - x1.
    if (F.x1 == 0 && F.y1 == 0 && F.x2 == B.Width() && F.y2 == B.Height())
        return fn(B);
    TRSBitmap part;
    // An image kept in a file gets its copy in a file too; the location is chosen before Allocate
    // creates the storage.
    if (B.Location() == TRSLocation::rsFile)
        part.SetLocation(TRSLocation::rsFile);
    if (!part.Allocate(F.x2 - F.x1, F.y2 - F.y1, B.PixelFormat()))
        return false;
    // Pixel values of an indexed image mean the same colours only under the same palette, so it
    // goes along with them.
    B.CopyPaletteTo(&part);
    B.CopyRectTo(&part, F.x1, F.y1, 0, 0, F.x2 - F.x1, F.y2 - F.y1, false);
    if (!fn(part))
        return false;
    part.CopyRectTo(&B, 0, 0, F.x1, F.y1, F.x2 - F.x1, F.y2 - F.y1, false);
    return true;
}

// Only 24-bit pixels count as 3 bytes and every other format as 1, so a caller must not bring in a
// format with another pixel size.
int32_t BytesPerPixel(TRSPixelFormat F) {
    return F == TRSPixelFormat::rs24RGB ? 3 : 1;
}

// ---- motion blur ----

// Tap weights: three sub-samples of a half Gaussian of deviation Sigma taps, normalised.
std::vector<double> MotionKernel(int32_t Radius, int32_t Sigma) {
    // At least three taps, so Radius 0 still blurs. With Radius 0 and Sigma 1 the sums of the
    // three taps are about 2.747, 1.267 and 0.230, which normalise to 0.647, 0.299 and 0.054.
    // Sigma must not be 0, as it is a divisor below; MotionBlur returns before calling with a
    // value under 1.
    const int32_t n = std::max(2 * Radius + 1, 3);
    std::vector<double> w(static_cast<size_t>(n));
    const double s = Sigma;
    double sum = 0;
    for (int32_t j = 0; j < n; ++j) {
        double v = 0;
        for (int32_t k = 0; k < 3; ++k) {
            // Distance in thirds of a tap: tap 2 samples 6, 7 and 8. The 18 in the exponent is 2 x
            // 3 x 3, which turns the thirds back into taps, so Sigma is measured in taps.
            const double d = 3.0 * j + k;
            v += std::exp(-(d * d) / (18 * s * s)) / (std::sqrt(2 * std::numbers::pi) * s);
        }
        w[static_cast<size_t>(j)] = v;
        sum += v;
    }
    // Dividing by the sum keeps the brightness; a sum near zero leaves the weights as they are
    // instead of dividing by it.
    for (double& v : w)
        v = std::abs(sum) > 1e-6 ? v / sum : v;
    return w;
}

// Blurs Src into Dst (same size and byte format, 1 or 3 bytes a pixel) along the taps.
bool MotionBlurInto(TRSBitmap& Src, TRSBitmap& Dst, const std::vector<double>& K, double Angle,
                    const TRSRowProgress& Progress) {
    // Src and Dst must be different bitmaps: a row is still read as a neighbour of other rows
    // after its own result has been written.
    const int32_t W = Src.Width(), H = Src.Height(), bpp = BytesPerPixel(Src.PixelFormat());
    const double th = Angle * std::numbers::pi / 180;
    const auto n = static_cast<int32_t>(K.size());
    std::vector<int32_t> ox(static_cast<size_t>(n)), oy(static_cast<size_t>(n));
    double wsum = 0;
    for (int32_t j = 0; j < n; ++j) {
        // Tap j lies j pixels from the centre in the direction of the angle, rounded to whole
        // pixels. The taps run to one side only: at 0 degrees tap 3 reads the pixel three columns
        // to the right, at 90 degrees the one three rows below.
        ox[static_cast<size_t>(j)] = static_cast<int32_t>(Round(j * std::cos(th)));
        oy[static_cast<size_t>(j)] = static_cast<int32_t>(Round(j * std::sin(th)));
        wsum += K[static_cast<size_t>(j)];
    }
    // Every tap is used (positions are clamped), so the divisor is the same for all pixels.
    const double div = std::abs(wsum) <= 1e-6 ? 1.0 : wsum;
    TRSRowJob job(0, H, W * n);
    job.Reads(&Src).Writes(&Dst);
    if (Progress)
        job.Progress(Progress);
    // The accumulators are created inside the band, so threads share only the source, the offsets
    // and the weights, and write separate rows of Dst.
    job.Run([&](TRSRowBand& B) {
        std::vector<const uint8_t*> rows(static_cast<size_t>(n));
        std::vector<double> acc(static_cast<size_t>(W) * bpp);
        for (int32_t y = B.First; y < B.First + B.Count; ++y) {
            std::fill(acc.begin(), acc.end(), 0.0);
            for (int32_t j = 0; j < n; ++j) {
                // Taps outside the image repeat its nearest edge row or column: with H = 100, row
                // 98 and an offset of 5, row 99 is read.
                const auto* s = static_cast<const uint8_t*>(Src.GetScanLine(std::clamp(y + oy[j], 0, H - 1)));
                const double wj = K[static_cast<size_t>(j)];
                const int32_t dx = ox[static_cast<size_t>(j)];
                for (int32_t x = 0; x < W; ++x) {
                    const uint8_t* p = s + static_cast<size_t>(std::clamp(x + dx, 0, W - 1)) * bpp;
                    for (int32_t c = 0; c < bpp; ++c)
                        acc[static_cast<size_t>(x) * bpp + c] += wj * p[c];
                }
            }
            auto* d = static_cast<uint8_t*>(Dst.GetScanLine(y));
            // The limits are tested before the cast, since a double outside the byte range cannot
            // be converted safely to uint8_t. The fraction is cut off: 99.8 becomes 99.
            for (size_t i = 0; i < acc.size(); ++i) {
                const double v = acc[i] / div;
                d[i] = v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<uint8_t>(v));
            }
            // A false Done ends this band early; the function then reports the stop through its
            // result, and the caller discards Dst.
            if (!B.Done())
                return;
        }
    });
    return !job.Stopped();
}

// ---- median ----

struct TMedianParams {
    // Settings shared read-only by the rows: the window size, its pixel count N and its half
    // sizes, the cumulative counts sought by the three quantiles, the gain terms of sharpening and
    // edge extraction, and the threshold T. MedianFilter fills them in its Check.
    int32_t WX, WY, N, hx, hy;
    int32_t t25, t50, t75;
    double Offset, G, Hf;
    int32_t T;
    TRSMedFilType Op;
};

// The weights add up to 256, so the shift by 8 maps white to 255 and the result is a valid index
// into the 256 histogram levels. Bytes are in blue, green, red order.
inline int32_t Lum(const uint8_t* p) {
    return (p[2] * 54 + p[1] * 182 + p[0] * 20) >> 8;
}

// A level that follows the first level whose cumulative count exceeds Target while the
// histogram changes one pixel at a time.
struct TQuantile {
    // Below is the number of window pixels darker than Level. Moved keeps it true when a pixel
    // enters or leaves, and must be called for each histogram change; Fit then moves Level to the
    // right place.
    int32_t Target = 0, Level = 0, Below = 0;
    void Moved(int32_t V, int32_t Delta) {
        if (V < Level)
            Below += Delta;
    }
    void Fit(const int32_t* Hist) {
        // After both loops Below <= Target < Below + Hist[Level], unless Level has reached an end
        // of the range. For nine pixels, five at level 10 and four at 200, Target 4 gives 10 and
        // Target 6 gives 200. Starting from the previous level makes the walk short when
        // neighbouring windows are alike.
        while (Level > 0 && Below > Target) {
            --Level;
            Below -= Hist[Level];
        }
        while (Level < 255 && Below + Hist[Level] <= Target) {
            Below += Hist[Level];
            ++Level;
        }
    }
};

// Filters one row of 24-bit pixels into Dst. The caller must make sure that the window fits
// vertically around y and that the row is at least WX pixels wide, as neither is checked here. Src
// is only read, so rows can be filtered in parallel.
void MedianRow(const TMedianParams& P, TRSBitmap& Src, int32_t y, uint8_t* Dst) {
    const int32_t W = Src.Width();
    std::vector<const uint8_t*> rows(static_cast<size_t>(P.WY));
    for (int32_t i = 0; i < P.WY; ++i)
        rows[static_cast<size_t>(i)] = static_cast<const uint8_t*>(Src.GetScanLine(y - P.hy + i));
    const uint8_t* own = rows[static_cast<size_t>(P.hy)];
    const bool edge = P.Op == TRSMedFilType::mfEdgeExtract;
    // Columns whose window would leave the image are not filtered: they keep their colour, or turn
    // white, the value for no edge, in edge extraction.
    auto border = [&](int32_t x) {
        if (edge)
            std::fill_n(Dst + x * 3, 3, uint8_t{255});
        else
            std::copy_n(own + x * 3, 3, Dst + x * 3);
    };
    for (int32_t x = 0; x < P.hx; ++x)
        border(x);
    for (int32_t x = W - P.hx; x < W; ++x)
        border(x);
    std::array<int32_t, 256> hist{};
    // The quantiles are needed by edge extraction and by smoothing with a threshold only.
    const bool levels = edge || (P.Op == TRSMedFilType::mfMedianFilter && P.T > 0);
    // Channel sums of the window, slid along with the histogram.
    int64_t sum[3] = {0, 0, 0};
    // Adds (d = 1) or removes (d = -1) one window column. The channel sums are always kept, while
    // the histogram and the quantiles are updated only when they are used, which saves work per
    // pixel.
    auto count = [&](int32_t col, int32_t d, TQuantile* q) {
        for (int32_t i = 0; i < P.WY; ++i) {
            const uint8_t* p = rows[static_cast<size_t>(i)] + col * 3;
            sum[0] += d * p[0];
            sum[1] += d * p[1];
            sum[2] += d * p[2];
            if (!levels)
                continue;
            const int32_t v = Lum(p);
            hist[static_cast<size_t>(v)] += d;
            for (int32_t k = 0; k < 3; ++k)
                q[k].Moved(v, d);
        }
    };
    TQuantile q[3];
    q[0].Target = P.t25;
    q[1].Target = P.t50;
    q[2].Target = P.t75;
    for (int32_t c = 0; c < P.WX; ++c)
        count(c, 1, q);
    // The centre is left out of the mean, hence N - 1; N is at least 2 here because MedianFilter
    // refuses smaller windows.
    const double inv = 1.0 / (P.N - 1);
    for (int32_t x = P.hx; x < W - P.hx; ++x) {
        // Moving one pixel right drops the column that left the window and adds the one that
        // entered: with hx = 1, going to x = 2 removes column 0 and adds column 3. The first
        // position was counted in full before the loop.
        if (x > P.hx) {
            count(x - P.hx - 1, -1, q);
            count(x + P.hx, 1, q);
        }
        if (levels)
            for (auto& k : q)
                k.Fit(hist.data());
        const int32_t p25 = q[0].Level, p50 = q[1].Level, p75 = q[2].Level;
        const uint8_t* c = own + x * 3;
        uint8_t* d = Dst + x * 3;
        // The green value is compared with the median luminance, and the scaled difference is cut
        // into black or white. With a 3 x 3 window, Contrast 50, Brightness 50 and Threshold 50,
        // Hf is 3.125 and T is 128: green 102 over median 100 gives 56, and 255 - 56 is not below
        // 128, so the pixel is white. Green 120 saturates at 255 and gives black.
        if (edge) {
            const double v0 =
                (c[1] * static_cast<double>(P.N) - p50 * static_cast<double>(P.N)) * P.Hf + P.Offset;
            const int32_t v = ClampByte(static_cast<int32_t>(std::clamp(v0, -1e9, 1e9)));
            const uint8_t o = 255 - v < P.T ? 0 : 255;
            std::fill_n(d, 3, o);
            continue;
        }
        // A pixel whose three channels all lie closer to the median than the distance between the
        // outer quantiles is taken as ordinary for its surroundings and kept. Only outliers go on
        // to be replaced, which preserves detail.
        if (P.Op == TRSMedFilType::mfMedianFilter && P.T > 0) {
            const int32_t spread = p75 - p25;
            if (std::abs(c[0] - p50) < spread && std::abs(c[1] - p50) < spread &&
                std::abs(c[2] - p50) < spread) {
                std::copy_n(c, 3, d);
                continue;
            }
        }
        // The window pixel (not the centre) nearest to the mean of the others.
        int32_t mean[3];
        // Subtracting the centre from the sum leaves the other pixels: a sum of 900 with centre
        // 100 in a window of nine gives 100.
        for (int32_t k = 0; k < 3; ++k)
            mean[k] = ClampByte(static_cast<int32_t>((sum[k] - c[k]) * inv));
        const uint8_t* best = nullptr;
        int32_t bestD = 1 << 30;
        // The result is a colour that really occurs in the window, not the mean itself, so no
        // mixed colours arise at edges. Of equally near pixels the first from the top left wins,
        // because the comparison is strict. The largest possible distance is 765, so the starting
        // value is beaten at once and best is never null.
        for (int32_t i = 0; i < P.WY; ++i)
            for (int32_t j = x - P.hx; j <= x + P.hx; ++j) {
                if (i == P.hy && j == x)
                    continue;
                const uint8_t* p = rows[static_cast<size_t>(i)] + j * 3;
                const int32_t dd =
                    std::abs(p[0] - mean[0]) + std::abs(p[1] - mean[1]) + std::abs(p[2] - mean[2]);
                if (dd < bestD) {
                    bestD = dd;
                    best = p;
                }
            }
        if (P.Op == TRSMedFilType::mfSharpen) {
            for (int32_t k = 0; k < 3; ++k) {
                // G - N is the inverse of Hf, so a pixel equal to its neighbour keeps its value
                // apart from Offset. With N = 9 and Multiplier 84, G is 17 and Hf is 1/8: centre
                // 100 against 90 gives (1700 - 810) / 8 = 111.
                const double v = (c[k] * P.G - best[k] * static_cast<double>(P.N)) * P.Hf + P.Offset;
                d[k] = ClampByte(static_cast<int32_t>(std::clamp(v, -1e9, 1e9)));
            }
        } else {
            std::copy_n(best, 3, d);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------

void TRastrumProc::Convolve(const std::vector<double>& Kernel, int32_t KernelWidth, int32_t KernelHeight,
                            double Factor) {
    const std::vector<double> k = Kernel; // the caller's array is never changed
    TRSProcRequest r(TRSProcOperation::Convolve);
    // A kernel that does not hold W x H values, or has even or empty sizes, is refused before
    // anything changes.
    r.Check = [&](const TRSProcFrame&) {
        // Odd sizes give the kernel a centre element. The product is taken in 64 bits so that huge
        // sizes cannot wrap round to the length of the array.
        return KernelWidth > 0 && KernelHeight > 0 && KernelWidth % 2 == 1 && KernelHeight % 2 == 1 &&
               static_cast<int64_t>(KernelWidth) * KernelHeight == static_cast<int64_t>(k.size()) &&
               std::isfinite(Factor);
    };
    r.Rule = [&](TRSProcFrame& F) {
        if (Factor == 0)
            return true; // nothing changes, the frame still records and finishes
        return ConvolveBitmap(*F.Bitmap, k, KernelWidth, KernelHeight, Factor, F.x1, F.y1, F.x2, F.y2,
                              F.Progress());
    };
    RunProcessing(r);
}

void TRastrumProc::ApplyFilter(const TGraphFilter& Filter) {
    const TGraphFilter f = Filter;
    TRSProcRequest r(TRSProcOperation::ApplyFilter);
    r.Rule = [&](TRSProcFrame& F) {
        // The user filter cannot be aborted: progress only.
        ApplyGraphFilter24(*F.Bitmap, f, F.x1, F.y1, F.x2, F.y2, F.Progress().Reports());
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::ApplyFilterPreset(int32_t Filter) {
    // Goes through ApplyFilter, so there is a single frame and a single undo step.
    ApplyFilter(GetPresetFilter(Filter));
}

void TRastrumProc::Blur(double Radius) {
    TRSProcRequest r(TRSProcOperation::Blur);
    r.Rule = [&](TRSProcFrame& F) {
        // A selection is blurred as an image of its own, so the pixels around it are not part of
        // what BlurBitmap sees.
        return OnFilterRect(F, [&](TRSBitmap& B) {
            BlurBitmap(B, this, F.Progress(100).Percent(), Radius);
            return true;
        });
    };
    RunProcessing(r);
}

void TRastrumProc::MotionBlur(double Angle, int32_t Radius, int32_t Sigma) {
    TRSProcRequest r(TRSProcOperation::MotionBlur);
    r.Rule = [&](TRSProcFrame& F) {
        // Without a positive deviation there is no kernel; the call succeeds and leaves the pixels
        // alone.
        if (Sigma < 1)
            return true;
        const std::vector<double> K = MotionKernel(std::max(Radius, 0), Sigma);
        return OnFilterRect(F, [&](TRSBitmap& B) {
            TRSBitmap dst;
            if (B.Location() == TRSLocation::rsFile)
                dst.SetLocation(TRSLocation::rsFile);
            if (!dst.Allocate(B.Width(), B.Height(), B.PixelFormat()))
                return false;
            // Progress row x 100 / (height - 1); a one-row image reports 100 at once.
            const int32_t last = std::max(1, B.Height() - 1);
            if (!MotionBlurInto(B, dst, K, Angle, F.Progress(last, -1)))
                return false;
            // The result is copied back only after all rows are done, so a stopped blur leaves B
            // as it was.
            dst.CopyRectTo(&B, 0, 0, 0, 0, B.Width(), B.Height(), false);
            // The alpha channel is blurred along the same taps so that transparency follows the
            // colours. It runs without progress, and if its buffer cannot be allocated the old
            // alpha stays while the colour result is kept.
            if (TRSBitmap* a = B.AlphaChannelOpt()) {
                TRSBitmap ad;
                if (ad.Allocate(a->Width(), a->Height(), TRSPixelFormat::rs8g) &&
                    MotionBlurInto(*a, ad, K, Angle, {}))
                    ad.CopyRectTo(a, 0, 0, 0, 0, a->Width(), a->Height(), false);
            }
            return true;
        });
    };
    RunProcessing(r);
}

namespace {

// The four public methods differ only in the operation and in Code, which selects the filter
// inside MorphologyFilter; the numbers they pass must stay in step with that routine.
void RunMorphology(TRastrumProc& P, TRSProcOperation Op, int32_t Code, int32_t WindowSize) {
    TRSProcRequest r(Op);
    r.Rule = [&](TRSProcFrame& F) {
        return MorphologyFilter(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, WindowSize, Code, F.Progress());
    };
    P.RunProcessing(r);
}

} // namespace

void TRastrumProc::Maximum(int32_t WindowSize) {
    RunMorphology(*this, TRSProcOperation::Maximum, 0, WindowSize);
}
void TRastrumProc::Minimum(int32_t WindowSize) {
    RunMorphology(*this, TRSProcOperation::Minimum, 1, WindowSize);
}
void TRastrumProc::Opening(int32_t WindowSize) {
    RunMorphology(*this, TRSProcOperation::Opening, 2, WindowSize);
}
void TRastrumProc::Closing(int32_t WindowSize) {
    RunMorphology(*this, TRSProcOperation::Closing, 3, WindowSize);
}

void TRastrumProc::Sharpen(int32_t Intensity, int32_t Neighbourhood) {
    TRSProcRequest r(TRSProcOperation::Sharpen);
    r.Rule = [&](TRSProcFrame& F) {
        // SharpenBitmap takes the neighbourhood before the intensity, the reverse of this method's
        // parameters. Both are integers, so the compiler would not notice a swap.
        return SharpenBitmap(*F.Bitmap, F.x1, F.y1, F.x2, F.y2, Neighbourhood, Intensity, F.Progress());
    };
    RunProcessing(r);
}

void TRastrumProc::UnsharpMask(double Radius, double Amount, double Threshold) {
    TRSProcRequest r(TRSProcOperation::UnsharpMask);
    r.Rule = [&](TRSProcFrame& F) {
        return OnFilterRect(F, [&](TRSBitmap& B) {
            // The blur is made on a full copy first; the difference between the original and that
            // copy is the detail which is then amplified.
            TRSBitmap blurred;
            blurred.Assign(&B);
            BlurBitmap(blurred, this, F.Progress(100).Percent(), Radius);
            const double limit = Threshold * 255;
            const int32_t n = B.Width() * 3;
            TRSRowJob job(0, B.Height(), B.Width());
            job.Updates(&B).Reads(&blurred);
            job.ForEachRow([&](int32_t y) {
                auto* v = static_cast<uint8_t*>(B.GetScanLine(y));
                const auto* b = static_cast<const uint8_t*>(blurred.GetScanLine(y));
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t d = v[i] - b[i];
                    // Threshold is a fraction of the full range, compared with twice the
                    // difference: 0.1 gives a limit of 25.5, so a difference of 12 is left alone
                    // and one of 13 is sharpened. With Amount 1, value 100 over a blurred 87
                    // becomes 113.
                    if (2.0 * std::abs(d) >= limit) {
                        v[i] = RoundToByte(v[i] + d * Amount);
                    }
                }
            });
            return true;
        });
    };
    RunProcessing(r);
}

void TRastrumProc::EdgeDetect_Sobel() {
    TRSProcRequest r(TRSProcOperation::EdgeDetect_Sobel);
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        const int32_t W = B.Width(), H = B.Height();
        // The grey copy, made on the band threads (every byte is written: no zeroing first).
        const std::unique_ptr<uint8_t[]> g(new uint8_t[static_cast<size_t>(W) * H]);
        const TRSPixelRows& pr = PixelRows(B.PixelFormat());
        const TRSRowContext ctx = TRSRowContext::Of(B);
        {
            // The grey copy has to be complete before B is reallocated below, because that
            // replaces the pixels it is made from; the block ends this job first.
            TRSRowJob grey(0, H, W);
            grey.Reads(&B);
            grey.ForEachRow([&](int32_t y) {
                pr.ToGrey(static_cast<const uint8_t*>(B.GetScanLine(y)), g.get() + static_cast<size_t>(y) * W,
                          W, y, ctx);
            });
        }
        // The output is grey in either case; a bitmap of the rsTBitmap location gets it as three
        // equal bytes, others as one byte per pixel.
        const bool rgb = B.Location() == TRSLocation::rsTBitmap;
        if (!B.Allocate(W, H, rgb ? TRSPixelFormat::rs24RGB : TRSPixelFormat::rs8g))
            return false;
        const int32_t bpp = rgb ? 3 : 1;
        TRSRowJob job(0, H, W);
        job.Writes(&B);
        job.Progress(F.Progress(H));
        job.ForEachRow([&](int32_t y) {
            auto* d = static_cast<uint8_t*>(B.GetScanLine(y));
            // The operator needs a neighbour on every side. Outer rows, and all rows of an image
            // narrower than three pixels, become 0, which also keeps the reads of rows y - 1 and y
            // + 1 inside the grey copy.
            if (y == 0 || y == H - 1 || W < 3) {
                std::fill_n(d, static_cast<size_t>(W) * bpp, uint8_t{0});
                return;
            }
            // The first and last columns are 0; the loop below writes every other one.
            std::fill_n(d, bpp, uint8_t{0});
            std::fill_n(d + static_cast<size_t>(W - 1) * bpp, bpp, uint8_t{0});
            const uint8_t* a = g.get() + static_cast<size_t>(y - 1) * W;
            const uint8_t* m = a + W;
            const uint8_t* b = m + W;
            for (int32_t x = 1; x < W - 1; ++x) {
                const int32_t gx = a[x + 1] + 2 * m[x + 1] + b[x + 1] - a[x - 1] - 2 * m[x - 1] - b[x - 1];
                const int32_t gy = b[x - 1] + 2 * b[x] + b[x + 1] - a[x - 1] - 2 * a[x] - a[x + 1];
                // The weights of each side add up to 4, so dividing by 4 returns to grey levels: a
                // vertical step from 0 to 40 gives gx = 160, gy = 0 and the value 40. Diagonal
                // edges can exceed 255 and are cut.
                const auto v = static_cast<int32_t>(std::sqrt(static_cast<double>(gx * gx + gy * gy)) / 4);
                std::fill_n(d + static_cast<size_t>(x) * bpp, bpp, static_cast<uint8_t>(std::min(v, 255)));
            }
        });
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::MedianFilter(int32_t WindowX, int32_t WindowY, int32_t Brightness, int32_t Contrast,
                                int32_t Multiplier, int32_t Threshold, TRSMedFilType MedianOp) {
    TMedianParams P{};
    P.WX = WindowX;
    P.WY = WindowY;
    P.Op = MedianOp;
    TRSProcRequest r(TRSProcOperation::MedianFilter);
    // Besides validating, the Check computes the settings in P that the Rule uses, so it has to
    // run first. P is captured by reference and lives until RunProcessing returns.
    r.Check = [&](const TRSProcFrame&) {
        // A window of one pixel has no neighbours to take the mean of, and a multiplier
        // that zeroes the sharpening divisor would give an infinite gain: both refused.
        if (WindowX < 1 || WindowY < 1 || WindowX > 255 || WindowY > 255)
            return false;
        P.N = WindowX * WindowY;
        if (P.N < 2)
            return false;
        P.hx = WindowX / 2;
        P.hy = WindowY / 2;
        const int32_t q = P.N / 4;
        P.t25 = q;
        P.t50 = P.N / 2;
        P.t75 = q * 3;
        // Brightness 50 is neutral, 0 gives -255 and 100 gives 255. Threshold 50 becomes T = 128.
        P.Offset = (Brightness - 50) * 5.1;
        P.T = static_cast<int32_t>(Threshold * 2.56);
        switch (MedianOp) {
        case TRSMedFilType::mfMedianFilter: {
            // Threshold 50 gives k = 0 and the plain quartiles. Higher values lower the first
            // target and so widen the spread: with N = 9, q is 2, and Threshold 100 gives targets
            // 0 and 6 instead of 2 and 6. The second line uses the t25 just changed, so their
            // order matters.
            const double k = (Threshold - 50) * 0.02;
            P.t25 = q - static_cast<int32_t>(k * q);
            P.t75 = static_cast<int32_t>(k * P.t25) + q * 3;
            break;
        }
        case TRSMedFilType::mfSharpen: {
            const double J = (5.36 - 0.04 * Multiplier) * (P.N - 1);
            P.G = J + 1;
            // The divisor reaches zero at Multiplier 109, where the factor 5.36 - 4.36 is 1 and J
            // equals N - 1.
            const double den = J + 1 - P.N;
            if (std::abs(den) < 1e-9)
                return false;
            P.Hf = 1 / den;
            break;
        }
        case TRSMedFilType::mfEdgeExtract:
            P.G = P.N;
            P.Hf = Contrast * 0.5 / (P.N - 1);
            break;
        default:
            return false;
        }
        return true;
    };
    r.Rule = [&](TRSProcFrame& F) {
        return OnFilterRect(F, [&](TRSBitmap& B) {
            const int32_t W = B.Width(), H = B.Height();
            TRSBitmap out;
            if (B.Location() == TRSLocation::rsFile)
                out.SetLocation(TRSLocation::rsFile);
            if (!out.Allocate(W, H, TRSPixelFormat::rs24RGB))
                return false;
            const bool edge = MedianOp == TRSMedFilType::mfEdgeExtract;
            TRSRowJob job(0, H, W * P.N);
            job.Reads(&B).Writes(&out);
            job.Progress(F.Progress(H));
            job.ForEachRow([&](int32_t y) {
                auto* d = static_cast<uint8_t*>(out.GetScanLine(y));
                // Rows too close to the top or bottom for a full window, or narrower than the
                // window, skip MedianRow, whose preconditions they would break. They get the same
                // treatment as its side columns.
                if (y < P.hy || y >= H - P.hy || W < P.WX) {
                    if (edge)
                        std::fill_n(d, static_cast<size_t>(W) * 3, uint8_t{255});
                    else
                        std::copy_n(static_cast<const uint8_t*>(B.GetScanLine(y)), static_cast<size_t>(W) * 3,
                                    d);
                    return;
                }
                MedianRow(P, B, y, d);
            });
            if (job.Stopped())
                return false;
            out.CopyRectTo(&B, 0, 0, 0, 0, W, H, false);
            return true;
        });
    };
    RunProcessing(r);
}

void TRastrumProc::SymmetricNearestNeighbour(int32_t Radius) {
    TRSProcRequest r(TRSProcOperation::SymmetricNearestNeighbour);
    // The upper limit bounds the padded copy, which grows by 2 x Radius in both directions. Radius
    // 0 is allowed and returns the image unchanged.
    r.Check = [&](const TRSProcFrame&) { return Radius >= 0 && Radius <= 1000; };
    r.Rule = [&](TRSProcFrame& F) {
        return OnFilterRect(F, [&](TRSBitmap& B) {
            const int32_t W = B.Width(), H = B.Height(), R = Radius;
            const int32_t PW = W + 2 * R;
            // The padded copy: the image in the middle of a black frame, so the pairs are
            // read without bounds checks.
            std::vector<TRGB> pad(static_cast<size_t>(PW) * (H + 2 * R));
            for (int32_t y = 0; y < H; ++y) {
                const auto* s = static_cast<const uint8_t*>(B.GetScanLine(y));
                std::memcpy(pad.data() + static_cast<size_t>(y + R) * PW + R, s, static_cast<size_t>(W) * 3);
            }
            // Number of pairs per pixel: the upper left quadrant including the centre, so 9 for
            // Radius 2. The centre is paired with itself and always counts once.
            const int64_t div = static_cast<int64_t>(R + 1) * (R + 1);
            auto dist = [](const TRGB& a, const TRGB& b) {
                // Colour distance whose red and blue weights depend on the mean red: for dark red
                // the factors are about 2 for red and 3 for blue, for bright red the reverse, with
                // green fixed at 4. Only comparisons are made with it, so no root is needed.
                const int32_t rm = (a.r + b.r) / 2;
                const int32_t dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
                return ((dr * dr * (rm + 512)) >> 8) + 4 * dg * dg + (((767 - rm) * db * db) >> 8);
            };
            TRSRowJob job(0, H, W * static_cast<int32_t>(std::min<int64_t>(div, 1 << 20)));
            job.Updates(&B);
            // Progress on the calling thread only (a handler may touch the interface).
            job.Progress(F.Progress(H));
            job.ForEachRow([&](int32_t y) {
                auto* d = static_cast<uint8_t*>(B.GetScanLine(y));
                for (int32_t x = 0; x < W; ++x) {
                    const auto c = static_cast<ptrdiff_t>(y + R) * PW + x + R;
                    const TRGB C = pad[static_cast<size_t>(c)];
                    int64_t sr = 0, sg = 0, sb = 0;
                    for (int32_t i = -R; i <= 0; ++i)
                        for (int32_t j = -R; j <= 0; ++j) {
                            // c + o and c - o are mirror images through the centre. The one closer
                            // in colour to the centre enters the average, so pixels from across an
                            // edge are mostly left out; on a tie the mirrored one, b, is taken.
                            const ptrdiff_t o = static_cast<ptrdiff_t>(i) * PW + j;
                            const TRGB& a = pad[static_cast<size_t>(c + o)];
                            const TRGB& b = pad[static_cast<size_t>(c - o)];
                            const TRGB& t = dist(a, C) < dist(b, C) ? a : b;
                            sr += t.r;
                            sg += t.g;
                            sb += t.b;
                        }
                    // Writing in place is possible because all reads come from the padded copy.
                    // The averages are cut to whole levels and stored in blue, green, red order.
                    d[x * 3] = static_cast<uint8_t>(sb / div);
                    d[x * 3 + 1] = static_cast<uint8_t>(sg / div);
                    d[x * 3 + 2] = static_cast<uint8_t>(sr / div);
                }
            });
            return !job.Stopped();
        });
    };
    RunProcessing(r);
}

namespace {

// Whether the rows of B differ from their partners below by more than 5 grey levels on
// average (B measured in the first of Formats when it is in none of them).
bool Interlaced(TRSBitmap& B, const TRSPixelFormatSet& Formats) {
    TRSBitmap copy;
    TRSBitmap* src = &B;
    // The measurement converts a copy, because a check must not alter the image. If the conversion
    // fails, the answer is no.
    if (!procpixel::InFormats(B, Formats)) {
        copy.Assign(&B);
        if (!procpixel::ConvertInto(copy, Formats))
            return false;
        src = &copy;
    }
    const int32_t W = src->Width(), H = src->Height();
    const TRSPixelLayout& L = procpixel::LayoutOf(*src);
    const int32_t st = L.BytesPerPixel;
    const TRSGreyWeights gw = TRSGreyWeights::FromSettings();
    auto grey = [&](const uint8_t* p) {
        return (gw.r * p[L.Red] + gw.g * p[L.Green] + gw.b * p[L.Blue]) / 100;
    };
    int64_t sum = 0;
    // Rows are compared in pairs 0-1, 2-3 and so on; an image of two rows or fewer yields no pair
    // and counts as not interlaced.
    for (int32_t i = 0; i < H - 2; i += 2) {
        const auto* a = static_cast<const uint8_t*>(src->GetScanLine(i));
        const auto* b = static_cast<const uint8_t*>(src->GetScanLine(i + 1));
        for (int32_t x = 0; x < W; ++x)
            sum += std::abs(grey(a + x * st) - grey(b + x * st));
    }
    // The sum is divided by all W x H pixels although only one row in two adds to it. With 100
    // rows there are 49 pairs, so a difference of 10 in every pair gives 4.9 and one of 11 gives
    // 5.39, which passes.
    return static_cast<double>(sum) / (static_cast<double>(W) * H) > 5;
}

} // namespace

void TRastrumProc::Deinterlace(TRSDeinterlaceMode Mode) {
    TRSProcRequest r(TRSProcOperation::Deinterlace);
    // The merge changes only an interlaced image: another is refused (nothing changes and no
    // undo entry is made), and an interlaced one is discarded under one entry.
    if (Mode == TRSDeinterlaceMode::rsdIntelliMerge)
        r.Check = [&](const TRSProcFrame&) { return Interlaced(*fRSBitmap, r.Allowed); };
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        const int32_t H = B.Height();
        const size_t rowBytes = static_cast<size_t>(B.Width()) * procpixel::LayoutOf(B).BytesPerPixel;
        // Works upwards from the last row, copying each row over the one above it: with six rows,
        // 5 goes to 4 and 3 to 2, while rows 0 and 1 stay. Source and target rows never overlap,
        // as memcpy requires.
        for (int32_t row = H - 1; row > 1; row -= 2) {
            std::memcpy(B.GetScanLine(row - 1), B.GetScanLine(row), rowBytes);
            F.UnitsDone(H - row, H);
        }
        return true;
    };
    RunProcessing(r);
}

} // namespace rs
