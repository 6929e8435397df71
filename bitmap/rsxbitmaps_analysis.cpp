// Whole-image questions (blank, black, grey, hash) and the tone operations that bake the
// display adjustments of TRSBitmap into its pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "rsblend.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rspixelrows.h"
#include "rsresample.h"
#include "rsrotate.h"
#include "rsrowengine.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert_p.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace {

using enum TRSPixelFormat;

// Rewrites every row in place with f (row of samples of type T, sample count).
template <class T, class F> void TransformSamples(TRSBitmap& bmp, int64_t Samples, F&& f) {
    // The callback always returns true so that the walk goes on to the next row; the tests further
    // down use the same return value to give their answer.
    ForEachMappedRow(bmp, true, [&](void* p, int32_t) {
        f(static_cast<T*>(p), Samples);
        return true;
    });
}

// Widens lo .. hi to hold the first perRow samples of type T of every row (NaN ignored).
template <class T> void WidenRange(TRSBitmap& bmp, int64_t perRow, double& lo, double& hi) {
    // The callback may run for several rows at once, so each row first gathers its own l and h
    // without the lock. The shared lo and hi are touched only in one short locked step per row.
    std::mutex lock;
    ForEachMappedRow(bmp, false, [&](void* p, int32_t) {
        // The row starts with the inverted range, +infinity to -infinity. A row holding only NaN
        // keeps it, and merging it leaves lo and hi as they were.
        double l = std::numeric_limits<double>::infinity(), h = -l;
        const auto* s = static_cast<const T*>(p);
        for (int64_t i = 0; i < perRow; ++i) {
            const double v = s[i];
            // NaN is skipped explicitly because every comparison with it is false, so the result
            // of min and max would depend on the order of the arguments.
            if (std::isnan(v))
                continue;
            l = std::min(l, v);
            h = std::max(h, v);
        }
        std::lock_guard g(lock);
        lo = std::min(lo, l);
        hi = std::max(hi, h);
        return true;
    });
}

// The 64-bit argument lets callers add offsets or scale first and limit afterwards: 300 gives 255
// and -5 gives 0, where a plain cast would wrap.
inline uint8_t ClampByte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}
inline uint16_t ClampWord(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}
// A sample limited to the range of its type (integer samples only).
template <class T> inline T ClampSample(int64_t v) {
    // The sample size alone picks the limit, so T has to be an unsigned 8-bit or 16-bit type here.
    return sizeof(T) == 1 ? static_cast<T>(ClampByte(v)) : static_cast<T>(ClampWord(v));
}

// Bitmaps whose pixels the tone operations may change.
inline bool HasStoredPixels(const TRSBitmap& bmp) {
    // The tone operations use this to guard only the pixel work. Most of them still reset their
    // setting and call Changed() when it is false.
    return !bmp.IsEmpty() && !bmp.IsVirtual();
}

// The formats whose samples the display range (AutoCalcBWValues, StretchValues) applies to.
constexpr TRSFormatRule kRangeFormats[] = {{rs8g, rs8g}, {rs16g, rs16g}, {rs24RGB, rs24RGB}, {rs32f, rs32f}};
// The formats whose colour channels the tone operations change (contrast, offsets).
constexpr TRSFormatRule kToneFormats[] = {{rs24RGB, rs24RGB}, {rs32RGB, rs32RGB}, {rs48RGB, rs48RGB}};
// The sources MergeWithAlpha takes: 8-bit colour, its alpha in the separate channel or in the
// fourth byte.
constexpr TRSFormatRule kMergeSources[] = {{rs24RGB, rs24RGB}, {rs32RGB, rs32RGB}};

// Samples of the colour channels of a colour pixel: sample indices from the layout.
struct TColourSamples {
    // Step and At count samples, not bytes. Code that walks a T* uses them directly, while code on
    // a byte pointer has to multiply by sizeof(T), as IsGrayScale does.
    int32_t Step;  // samples per pixel
    int32_t At[3]; // red, green, blue
    explicit TColourSamples(const TRSPixelLayout& L) : Step(L.Channels), At{L.Red, L.Green, L.Blue} {}
};

} // namespace

// ---------------------------------------------------------------------------
// Tests

bool TRSBitmap::IsAllBlack() {
    if (IsEmpty())
        return true;
    // The test looks at stored bytes, not at displayed colours: in a palette image it is the
    // indices that must be 0, whatever colour entry 0 has.
    const int64_t used = pixdetail::UsedRowBytes(*this);
    return ForEachMappedRow(*this, false, [used](void* p, int32_t) {
        const auto* b = static_cast<const uint8_t*>(p);
        return std::all_of(b, b + used, [](uint8_t v) { return v == 0; });
    });
}

bool TRSBitmap::IsBlank() {
    if (IsEmpty())
        return true;
    // Blank means that every used byte equals the first byte of row 0. A 24-bit image filled with
    // (10, 10, 10) passes, one filled with (10, 20, 30) does not, because its bytes differ within
    // a pixel.
    const int64_t used = pixdetail::UsedRowBytes(*this);
    uint8_t first = 0;
    {
        // The inner block ends this row access before the walk below starts its own. If row 0
        // cannot be fetched, first stays 0.
        TRSRowAccess access(*this, kRowsRead);
        if (const void* p = GetRow(0))
            first = *static_cast<const uint8_t*>(p);
        FreeRow(0);
    }
    return ForEachMappedRow(*this, false, [&](void* p, int32_t) {
        const auto* b = static_cast<const uint8_t*>(p);
        return std::all_of(b, b + used, [first](uint8_t v) { return v == first; });
    });
}

bool TRSBitmap::IsGrayScale(int32_t Tolerance) {
    // Red and green are each compared with blue, not with each other, so they may lie up to twice
    // the tolerance apart: with Tolerance 2, r = 14, b = 12, g = 10 counts as grey.
    const auto grey = [Tolerance](int32_t r, int32_t g, int32_t b) {
        return std::abs(r - b) <= Tolerance && std::abs(b - g) <= Tolerance;
    };
    const TRSPixelLayout& L = PixelLayout(fPixelFormat);
    // For indexed images the palette decides and no pixel is read, so one coloured entry makes the
    // answer false even if no pixel uses it.
    if (L.Kind == TRSPixelKind::rspkIndexed)
        return std::all_of(fRGBPalette.begin(), fRGBPalette.end(),
                           [&](const TRGB& c) { return grey(c.r, c.g, c.b); });
    // Every kind other than indexed and colour is answered with true, without looking at the
    // samples.
    if (L.Kind != TRSPixelKind::rspkColour)
        return true;
    const TColourSamples cs(L);
    const int32_t w = fWidth;
    return WithSampleType(fPixelFormat, [&]<class T>(T) {
        return ForEachMappedRow(*this, false, [&](void* p, int32_t) {
            const auto* s = static_cast<const uint8_t*>(p);
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* px = s + static_cast<size_t>(x) * cs.Step * sizeof(T);
                // The tolerance applies to the samples in their own scale: a difference of 257 in
                // a 16-bit image corresponds to a difference of 1 in an 8-bit one.
                if (!grey(convdetail::Load<T>(px + cs.At[0] * sizeof(T)),
                          convdetail::Load<T>(px + cs.At[1] * sizeof(T)),
                          convdetail::Load<T>(px + cs.At[2] * sizeof(T))))
                    return false;
            }
            return true;
        });
    });
}

std::string TRSBitmap::GetHash(uint32_t AlgId) {
    TRSHashStream hash(AlgId, false);
    if (!IsEmpty()) {
        const int64_t used = pixdetail::UsedRowBytes(*this);
        // The digest takes the rows in order, bottom row first: one band.
        TRSRowJob job(0, fHeight, fWidth);
        // Serial keeps the rows in one sequence. The digest depends on the order of the writes, so
        // rows handled in parallel would give changing hashes for the same image.
        job.Reads(this).Serial();
        job.ForEachRow([&](int32_t u) {
            const int32_t y = fHeight - 1 - u;
            // A row that cannot be fetched adds nothing to the digest, and the loop goes on with
            // the next one.
            if (const void* p = GetRow(y))
                hash.Write(p, used);
            FreeRow(y);
        });
    }
    // The palette follows the rows, as blue, green, red per entry. Two images with equal indices
    // but different palettes therefore feed different data to the hash. This part also runs for an
    // empty bitmap.
    if (PixelLayout(fPixelFormat).Palette) {
        for (const TRGB& c : fRGBPalette) {
            const uint8_t entry[3] = {c.b, c.g, c.r};
            hash.Write(entry, 3);
        }
    }
    return hash.GetHash();
}

// ---------------------------------------------------------------------------
// Display range and adjustments

void TRSBitmap::AutoCalcBWValues() {
    // Here nothing at all changes for an unsuitable bitmap: the black and white values stay as
    // they were.
    if (!HasStoredPixels(*this) || !FindFormatRule(kRangeFormats, fPixelFormat))
        return;
    // Starting from the inverted range lets the first real sample set both ends. If none turns up,
    // lo stays above hi, which the test below recognises.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    // All channels of a pixel are counted as plain samples, so a colour image gets one common
    // range and not one per channel.
    const int64_t samples = int64_t(fWidth) * PixelLayout(fPixelFormat).Channels;
    WithSampleType(fPixelFormat, [&]<class T>(T) {
        // The lambda is instantiated for every sample type, so bool has to compile too; the branch
        // leaves it without any work.
        if constexpr (!std::is_same_v<T, bool>)
            WidenRange<T>(*this, samples, lo, hi);
    });
    if (lo > hi)
        return; // nothing but NaN
    fBlackValue = lo;
    fWhiteValue = hi;
}

void TRSBitmap::StretchValues() {
    // Equal values mean that no range is set. This also makes a second call harmless, since the
    // first one leaves both values at 0.
    if (fWhiteValue - fBlackValue == 0)
        return;
    if (HasStoredPixels(*this) && FindFormatRule(kRangeFormats, fPixelFormat)) {
        // Integer formats: the range truncated to whole levels. d can be 0 although the
        // values differ (0.2 .. 0.7): every sample is then clamped to a and maps to 0.
        const int64_t a = Trunc(fBlackValue), b = Trunc(fWhiteValue), d = b - a;
        // Black may lie above white, which inverts the image. With a = 200 and b = 100, level 200
        // gives 0 / -100 and becomes 0, while level 100 gives -100 / -100 and becomes 255. The
        // clamp needs its bounds in ascending order, hence the separate lo and hi.
        const int64_t lo = std::min(a, b), hi = std::max(a, b);
        const double black = fBlackValue, white = fWhiteValue, range = white - black;
        const double flo = std::min(black, white), fhi = std::max(black, white);
        const int64_t samples = int64_t(fWidth) * PixelLayout(fPixelFormat).Channels;
        WithSampleType(fPixelFormat, [&]<class T>(T) {
            if constexpr (std::is_same_v<T, float>) {
                TransformSamples<float>(*this, samples, [&](float* p, int64_t n) {
                    for (int64_t i = 0; i < n; ++i) {
                        if (std::isnan(p[i]))
                            continue;
                        // Float samples are mapped to 0 .. 1, black to 0 and white to 1. The
                        // division is sound because range was tested against 0 at the top, and NaN
                        // samples keep their value.
                        const double v = std::clamp<double>(p[i], flo, fhi);
                        p[i] = static_cast<float>((v - black) / range);
                    }
                });
            } else if constexpr (!std::is_same_v<T, bool>) {
                // A table of every level: 256 or 65536 entries.
                constexpr int64_t kLevels = int64_t(1) << (8 * sizeof(T));
                const double top = static_cast<double>(kLevels - 1);
                // Each level is worked out once and the pixels only look it up. For 8-bit samples
                // with a = 50 and b = 150, level 100 gives 50 / 100 * 255 = 127.5, truncated to
                // 127; levels below 50 give 0 and those above 150 give 255.
                std::vector<T> lut(static_cast<size_t>(kLevels));
                for (int64_t v = 0; v < kLevels; ++v) {
                    const int64_t c = std::clamp(v, lo, hi);
                    lut[size_t(v)] = ClampSample<T>(d == 0 ? 0 : Trunc(double(c - a) / double(d) * top));
                }
                TransformSamples<T>(*this, samples, [&](T* p, int64_t n) {
                    for (int64_t i = 0; i < n; ++i)
                        p[i] = lut[p[i]];
                });
            }
        });
        SyncFull();
    }
    // The range is now part of the pixels, so it is cleared to keep it from being applied twice.
    // This also happens for formats whose pixels were left alone.
    fBlackValue = 0;
    fWhiteValue = 0;
    Changed();
}

void TRSBitmap::FixContrast() {
    if (HasStoredPixels(*this) && fContrast != 0 && FindFormatRule(kToneFormats, fPixelFormat)) {
        // The factor grows linearly for positive contrast and falls with the square root for
        // negative contrast: 10 gives 2.0, -25 gives 0.5, and -100 gives 0, which turns every
        // channel into the middle level.
        const double f = fContrast < 0 ? 1.0 - std::sqrt(-double(fContrast)) / 10.0 : fContrast / 10.0 + 1.0;
        // The 8-bit table uses f in 16.16 fixed point around the centre 128. With contrast -25, A
        // is 32768, so level 200 becomes 72 / 2 + 128 = 164 and level 0 becomes -64 + 128 = 64.
        const int64_t A = Trunc(f * 65536.0);
        uint8_t lut[256];
        for (int c = 0; c < 256; ++c)
            lut[c] = ClampByte(A * (c - 128) / 65536 + 128);
        const TColourSamples cs(PixelLayout(fPixelFormat));
        const int32_t w = fWidth;
        WithSampleType(fPixelFormat, [&]<class T>(T) {
            if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
                // Only the three samples named by cs.At are rewritten; a fourth sample of the
                // pixel is stepped over and keeps its value.
                TransformSamples<T>(*this, int64_t(w) * cs.Step, [&](T* p, int64_t) {
                    for (int32_t x = 0; x < w; ++x, p += cs.Step)
                        for (int32_t k : cs.At) {
                            // 8-bit samples go through the table, while 16-bit samples are
                            // computed one by one around 32768: with f = 2, sample 40000 becomes
                            // 7232 * 2 + 32768 = 47232.
                            if constexpr (sizeof(T) == 1)
                                p[k] = lut[p[k]];
                            else
                                p[k] = ClampWord(Trunc(f * (int32_t(p[k]) - 32768) + 32768));
                        }
                });
            }
        });
        SyncFull();
    }
    // Clearing the contrast keeps a second call from applying it to the pixels again.
    fContrast = 0;
    Changed();
}

void TRSBitmap::FixChannelOffset() {
    const int64_t dr = fChannelOffset[0], dg = fChannelOffset[1], db = fChannelOffset[2];
    if (HasStoredPixels(*this) && (dr != 0 || dg != 0 || db != 0) &&
        FindFormatRule(kToneFormats, fPixelFormat)) {
        const TColourSamples cs(PixelLayout(fPixelFormat));
        // The order red, green, blue has to match TColourSamples::At, because the loop below uses
        // one index for both arrays.
        const int64_t delta[3] = {dr, dg, db};
        const int32_t w = fWidth;
        WithSampleType(fPixelFormat, [&]<class T>(T) {
            if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
                TransformSamples<T>(*this, int64_t(w) * cs.Step, [&](T* p, int64_t) {
                    // The offset is added in the units of the sample type and then limited: in an
                    // 8-bit channel 250 + 10 gives 255 and 5 - 10 gives 0. Levels cut off at the
                    // ends cannot be recovered by an opposite offset.
                    for (int32_t x = 0; x < w; ++x, p += cs.Step)
                        for (int c = 0; c < 3; ++c)
                            p[cs.At[c]] = ClampSample<T>(p[cs.At[c]] + delta[c]);
                });
            }
        });
        SyncFull();
    }
    std::fill(std::begin(fChannelOffset), std::end(fChannelOffset), 0);
    Changed();
}

void TRSBitmap::Normalize() {
    if (PixelLayout(fPixelFormat).Kind == TRSPixelKind::rspkFloat && HasStoredPixels(*this)) {
        double m = std::numeric_limits<double>::infinity();
        double M = -std::numeric_limits<double>::infinity();
        WidenRange<float>(*this, fWidth, m, M);
        // With values from -1 to 3 the range is 4, and 1 becomes (1 + 1) / 4 = 0.5. The test below
        // also leaves alone a constant image, which would divide by 0, one that already spans 0 to
        // 1, and one holding only NaN, whose range is -infinity.
        const double range = M - m;
        // range is NaN or infinite when a value is infinite: no finite rescale exists.
        if (std::isfinite(range) && range != 0 && (m != 0 || M != 1)) {
            TransformSamples<float>(*this, fWidth, [&](float* p, int64_t n) {
                for (int64_t x = 0; x < n; ++x)
                    if (!std::isnan(p[x]))
                        p[x] = static_cast<float>((p[x] - m) / range);
            });
            SyncFull();
        }
    }
    Changed();
}

// ---------------------------------------------------------------------------
// Compositing

namespace {

// The source of a resampled merge: Bitmap resampled to Width x Height with Filter, its
// alpha channel alike. The fourth bytes of an rs32RGB source are its alpha: a filter that
// works through rs24RGB drops them, so they are then resampled apart into the copy's alpha
// channel, which the merge reads for an rs24RGB source.
std::unique_ptr<TRSBitmap> ResampledMergeSource(TRSBitmap& Bitmap, int32_t Width, int32_t Height,
                                                TResampleFilter Filter) {
    auto tmp = std::make_unique<TRSBitmap>();
    tmp->SetMinFileSize(Bitmap.MinFileSize());
    // The copy starts in the source's format, but resampling may leave it in another one, so the
    // format is looked at again afterwards.
    if (!tmp->Allocate(Width, Height, Bitmap.PixelFormat()))
        throw EOutOfMemory(SMergedResampleOutOfMemory());
    ResampleBitmap(Bitmap, *tmp, Filter);
    const auto fourthByte = [](const TRSBitmap& B) {
        return PixelLayout(B.PixelFormat()).Alpha == TRSAlphaRule::rsarFourthByte;
    };
    // Nothing more is needed if the source has no alpha in its fourth bytes, or if the resampled
    // copy still carries them.
    if (!fourthByte(Bitmap) || fourthByte(*tmp))
        return tmp;
    TRSBitmap fourth;
    if (!fourth.Allocate(Bitmap.Width(), Bitmap.Height(), rs8g))
        throw EOutOfMemory(SMergedResampleOutOfMemory());
    {
        // The inner block ends the read access to the source once its fourth bytes have been
        // gathered, before the resampling below.
        TRSRowAccess readOnly(Bitmap, kRowsRead);
        for (int32_t y = 0; y < Bitmap.Height(); ++y) {
            const auto* s = static_cast<const uint8_t*>(Bitmap.GetRow(y));
            auto* d = static_cast<uint8_t*>(fourth.GetRow(y));
            if (s && d)
                for (int32_t x = 0; x < Bitmap.Width(); ++x)
                    d[x] = s[4 * x + 3];
            fourth.FreeRow(y);
            Bitmap.FreeRow(y);
        }
    }
    std::unique_ptr<TRSBitmap> alpha = TRSBitmap::CreateAsAlphaChannel(Width, Height, tmp->Location());
    if (!alpha || alpha->IsEmpty())
        throw EOutOfMemory(SMergedResampleOutOfMemory());
    ResampleBitmap(fourth, *alpha, Filter);
    alpha->SyncFull();
    // Ownership of the alpha image passes to tmp, so the caller keeps just one object alive for
    // both.
    tmp->ReplaceAlphaChannel(std::move(alpha));
    return tmp;
}

} // namespace

void TRSBitmap::MergeWithAlpha(TRSBitmap* Bitmap, int32_t DstX, int32_t DstY, int32_t DstWidth,
                               int32_t DstHeight, int32_t Transparency, TResampleFilter ResampleFilter,
                               TRSRenderOperation Operation, bool Resample, int32_t SrcX, int32_t SrcY,
                               double Opacity) {
    if (!Bitmap)
        return;
    // A destination size of -1 stands for the size of the source, separately for width and height.
    if (DstWidth == -1)
        DstWidth = Bitmap->Width();
    if (DstHeight == -1)
        DstHeight = Bitmap->Height();

    // Merging a bitmap onto itself reads from a copy; so does a resampled merge.
    std::unique_ptr<TRSBitmap> selfCopy;
    const TRSPixelFormat given = Bitmap->PixelFormat();
    // These conditions repeat the refusals further down, so that no costly resampling is done for
    // a merge that will not happen. Equal sizes need no resampling either.
    if (Resample && DstWidth > 0 && DstHeight > 0 && !IsEmpty() && !fIsAlpha && !Bitmap->IsEmpty() &&
        FindFormatRule(kMergeSources, given) &&
        (DstWidth != Bitmap->Width() || DstHeight != Bitmap->Height())) {
        // The whole source is resampled, and from here on SrcX and SrcY count in pixels of the
        // resampled copy. selfCopy owns that copy until the method ends, so Bitmap stays valid.
        selfCopy = ResampledMergeSource(*Bitmap, DstWidth, DstHeight, ResampleFilter);
        Bitmap = selfCopy.get();
    } else if (Bitmap == this) {
        selfCopy = std::make_unique<TRSBitmap>(this);
        Bitmap = selfCopy.get();
    }
    TRSBitmap& src = *Bitmap;
    const TRSPixelFormat spf = src.PixelFormat();
    // A refused merge leaves the pixels alone but still calls Changed().
    if (IsEmpty() || src.IsEmpty() || fIsAlpha || !FindFormatRule(kMergeSources, spf)) {
        Changed();
        return;
    }

    // Clipping: the far edges come from the position as given.
    const int64_t xEnd = std::min<int64_t>(fWidth, int64_t(DstX) + DstWidth);
    // The sum is formed in 64 bits, because a large position plus a large size would overflow 32
    // bits.
    const int64_t yEnd = std::min<int64_t>(fHeight, int64_t(DstY) + DstHeight);
    int64_t skipX = 0, skipY = 0;
    // The part left of the bitmap is cut off and skipped in the source as well. With DstX = -10,
    // SrcX = 0 and a width of 50, destination columns 0 .. 39 read source columns 10 .. 49. xEnd
    // was taken before DstX is set to 0, otherwise the area would grow by 10.
    if (DstX < 0) {
        skipX = -int64_t(DstX);
        DstX = 0;
    }
    if (DstY < 0) {
        skipY = -int64_t(DstY);
        DstY = 0;
    }
    // Source column of destination column x is x + dx (rows: y + dy); keep it inside src.
    const int64_t dx = int64_t(SrcX) + skipX - DstX, dy = int64_t(SrcY) + skipY - DstY;
    // A negative SrcX moves the start: with SrcX = -5 and DstX = 0, dx is -5 and the first column
    // is 5, which reads source column 0. If nothing overlaps, x0 is not below x1 and the loop does
    // not run.
    const int64_t x0 = std::max<int64_t>(DstX, -dx), x1 = std::min<int64_t>(xEnd, src.Width() - dx);
    const int64_t y0 = std::max<int64_t>(DstY, -dy), y1 = std::min<int64_t>(yEnd, src.Height() - dy);

    TRSBitmap* dstAlpha = AlphaChannel();
    const TRSPixelLayout& sl = PixelLayout(spf);
    const bool fourthByte = sl.Alpha == TRSAlphaRule::rsarFourthByte;
    const int64_t step = sl.BytesPerPixel;
    // The source alpha comes from the fourth byte if the format has one, else from the separate
    // channel; without either, the pixel counts as opaque (255).
    TRSBitmap* srcAlpha = fourthByte ? nullptr : src.AlphaChannelOpt();
    // Transparency is an upper limit on the source alpha, not a factor: with 128, an alpha of 200
    // becomes 128 and one of 100 stays 100. Opacity then scales the result.
    const double limit = std::clamp(Transparency, 0, 255);
    const double opacity = std::clamp(Opacity, 0.0, 1.0);
    // Rows of rs24RGB are changed directly; every other destination format goes through GetPixels
    // and SetPixels for each pixel.
    const bool inPlace = fPixelFormat == rs24RGB;
    TRSRowAccess access(*this, kRowsReadWrite);

    for (int64_t y = y0; y < y1; ++y) {
        const int32_t sy = int32_t(y + dy), row = int32_t(y);
        const auto* srow = static_cast<const uint8_t*>(src.GetScanLine(sy));
        const auto* sa = srcAlpha ? static_cast<const uint8_t*>(srcAlpha->GetScanLine(sy)) : nullptr;
        auto* da = static_cast<uint8_t*>(dstAlpha->GetScanLine(row));
        auto* drow = inPlace ? static_cast<TRGB*>(GetScanLine(row)) : nullptr;
        // A row with a missing part is skipped whole, so colour and alpha are never updated one
        // without the other.
        if (!srow || !da || (inPlace && !drow))
            continue;
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t sx = x + dx;
            const uint8_t* q = srow + sx * step;
            const TRGB s{q[0], q[1], q[2]};
            const uint8_t salpha = fourthByte ? q[3] : sa ? sa[sx] : 255;
            const TRGB d = inPlace ? drow[x] : GetPixels(int32_t(x), row);
            const double ad = da[x] / 255.0;
            const double as = std::min<double>(salpha, limit) / 255.0 * opacity;
            // The source covers with f, the destination shows through with g, and h is the new
            // alpha. With as = 0.5 and ad = 0.5, g is 0.25 and h is 0.75; a blended 200 over 100
            // gives (100 + 25) / 0.75, about 167, and the stored alpha is 191.
            const double f = as, g = (1.0 - as) * ad, h = f + g;
            TRGB blended = d;
            // The operation works on a copy of the destination colour, because the mix below still
            // needs the original d.
            BlendPixel(s, blended, Operation, row);
            TRGB out = blended;
            // Where both sides are fully transparent h is 0 and the weighted mean cannot be
            // formed; the blended colour is then stored with alpha 0.
            if (h != 0) {
                const auto mix = [&](uint8_t b, uint8_t v) { return ClampByte(Round((b * f + v * g) / h)); };
                out = TRGB{mix(blended.b, d.b), mix(blended.g, d.g), mix(blended.r, d.r)};
            }
            if (inPlace)
                drow[x] = out;
            else
                SetPixels(int32_t(x), row, out);
            da[x] = ClampByte(Round(h * 255.0));
        }
    }
    dstAlpha->SyncFull();
    SyncFull();
    Changed();
}

// ---------------------------------------------------------------------------
// Masked copies

void TRSBitmap::CopyWithMask1(TRSBitmap* Dest, TRSMask* SourceMask, TColor Background) {
    if (!Dest || !SourceMask || SourceMask->IsEmpty())
        return;
    // The mask bounds are inclusive, hence the + 1: X1 = 10 and X2 = 19 make 10 columns. The
    // 64-bit sum cannot overflow and is checked against the 32-bit range before the allocation.
    const int64_t w = int64_t(SourceMask->X2()) - SourceMask->X1() + 1;
    const int64_t h = int64_t(SourceMask->Y2()) - SourceMask->Y1() + 1;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return;
    if (!Dest->Allocate(int32_t(w), int32_t(h), fPixelFormat))
        return;
    // The fill has to come before the masked copy, since it would otherwise wipe out the copied
    // pixels.
    Dest->Fill(static_cast<double>(Background));
    SourceMask->CopyRSBitmap(Dest, this, true, false, true);
}

void TRSBitmap::CopyWithMask1(TRSBitmap* Dest, TRSMask* SourceMask) {
    if (!Dest || !SourceMask || SourceMask->IsEmpty() || Dest == this)
        return;
    // Unlike the overload with a background, this one first gives Dest the contents of the mask's
    // bounding rectangle and then copies through the mask.
    Dest->AssignRect(this, TRect(SourceMask->X1(), SourceMask->Y1(), SourceMask->X2(), SourceMask->Y2()),
                     false);
    SourceMask->CopyRSBitmap(Dest, this, true, false, true);
}

void TRSBitmap::CopyWithMask2(TRSBitmap* Dest, TRSMask* DestMask) {
    if (!Dest || !DestMask || DestMask->IsEmpty() || Dest == this)
        return;
    DestMask->CopyRSBitmap(Dest, this, false, true, false);
    // Alpha is copied through the same mask as the colours, and only if this bitmap has an alpha
    // channel; otherwise the one of Dest is not touched.
    if (TRSBitmap* alpha = AlphaChannelOpt()) {
        TRSBitmap* destAlpha = Dest->AlphaChannel();
        if (!destAlpha)
            return;
        DestMask->CopyRSBitmap(destAlpha, alpha, false, true, false);
        destAlpha->SetFull(false);
    }
}

// ---------------------------------------------------------------------------
// Negative

void TRSBitmap::Negative() {
    Negative(TRSChannels{});
}

void TRSBitmap::Negative(TRSChannels Ch) {
    // The rectangle covers the whole bitmap, which is changed in place, and Changed() follows once
    // the work is done.
    NegativeBitmap(*this, 0, 0, fWidth, fHeight, Ch, this, OnProgress);
    Changed();
}

} // namespace rs
