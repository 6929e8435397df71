// Whole-image questions (blank, black, grey, hash) and the tone operations that bake the
// display adjustments of TRSBitmap into its pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "rsblend.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsresample.h"
#include "rsrotate.h"
#include "rsstreams.h"
#include "rsthreadpool.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert_p.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace {

using enum TRSPixelFormat;

// Sets the access of file rows for the time of one operation. Memory storage is left
// untouched, so read-only questions stay free of writes and may run on several threads.
class FileAccess {
  public:
    FileAccess(TRSBitmap& bmp, bool write)
        : fScope(bmp, true, write, bmp.Location() == TRSLocation::rsFile && !bmp.IsVirtual()) {}

  private:
    pixdetail::AccessScope fScope;
};

// Calls f (row pointer, row index) for every row, top to bottom, each row mapped with
// GetRow and released with FreeRow; stops as soon as f returns false. Returns false when
// f stopped the walk. A row that cannot be mapped is skipped.
template <class F> bool ForEachRow(TRSBitmap& bmp, bool write, F&& f) {
    FileAccess access(bmp, write);
    const int32_t h = bmp.Height();
    for (int32_t y = 0; y < h; ++y) {
        void* p = bmp.GetRow(y);
        const bool go = p == nullptr || f(p, y);
        bmp.FreeRow(y);
        if (!go)
            return false;
    }
    return true;
}

// Row of pixel type T, for the typed loops.
template <class T, class F> bool ForEachPixelRow(TRSBitmap& bmp, bool write, F&& f) {
    const int32_t w = bmp.Width();
    return ForEachRow(bmp, write, [&](void* p, int32_t) { return f(static_cast<T*>(p), w); });
}

// Rewrites every row of pixel type T in place with f (row, width). Rows are independent,
// so memory storage runs in row bands on the thread pool; f must only read shared state.
template <class T, class F> void TransformRows(TRSBitmap& bmp, F&& f) {
    const int32_t bands = convdetail::ConversionBands(bmp, nullptr);
    if (bands <= 1) {
        ForEachPixelRow<T>(bmp, true, [&](T* p, int32_t w) {
            f(p, w);
            return true;
        });
        return;
    }
    const int32_t w = bmp.Width();
    RunInBands(bmp.Height(), bands, [&](int32_t, int32_t first, int32_t count) {
        for (int32_t y = first; y < first + count; ++y)
            f(static_cast<T*>(bmp.GetScanLine(y)), w);
    });
}

// Widens lo .. hi to hold the first perRow samples of type T of every row (NaN ignored).
template <class T> void WidenRange(TRSBitmap& bmp, int64_t perRow, double& lo, double& hi) {
    ForEachRow(bmp, false, [&](void* p, int32_t) {
        const auto* s = static_cast<const T*>(p);
        for (int64_t i = 0; i < perRow; ++i) {
            const double v = s[i];
            if (std::isnan(v))
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return true;
    });
}

inline uint8_t ClampByte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}
inline uint16_t ClampWord(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

// Bitmaps whose pixels the tone operations may change.
inline bool HasStoredPixels(const TRSBitmap& bmp) {
    return !bmp.IsEmpty() && !bmp.IsVirtual();
}

} // namespace

// ---------------------------------------------------------------------------
// Tests

bool TRSBitmap::IsAllBlack() {
    if (IsEmpty())
        return true;
    const int64_t used = pixdetail::UsedRowBytes(*this);
    return ForEachRow(*this, false, [used](void* p, int32_t) {
        const auto* b = static_cast<const uint8_t*>(p);
        return std::all_of(b, b + used, [](uint8_t v) { return v == 0; });
    });
}

bool TRSBitmap::IsBlank() {
    if (IsEmpty())
        return true;
    const int64_t used = pixdetail::UsedRowBytes(*this);
    bool haveFirst = false;
    uint8_t first = 0;
    return ForEachRow(*this, false, [&](void* p, int32_t) {
        const auto* b = static_cast<const uint8_t*>(p);
        if (!haveFirst) {
            first = b[0];
            haveFirst = true;
        }
        return std::all_of(b, b + used, [first](uint8_t v) { return v == first; });
    });
}

bool TRSBitmap::IsGrayScale(int32_t Tolerance) {
    const auto grey = [Tolerance](int32_t r, int32_t g, int32_t b) {
        return std::abs(r - b) <= Tolerance && std::abs(b - g) <= Tolerance;
    };
    const auto rows = [&]<class T>(T*) {
        return ForEachPixelRow<const T>(*this, false, [&](const T* p, int32_t w) {
            for (int32_t x = 0; x < w; ++x)
                if (!grey(p[x].r, p[x].g, p[x].b))
                    return false;
            return true;
        });
    };
    switch (fPixelFormat) {
    case rs8p:
        return std::all_of(fRGBPalette.begin(), fRGBPalette.end(),
                           [&](const TRGB& c) { return grey(c.r, c.g, c.b); });
    case rs24RGB:
        return rows(static_cast<TRGB*>(nullptr));
    case rs32RGB:
        return rows(static_cast<TRGBA*>(nullptr));
    case rs48RGB:
        return rows(static_cast<TRGB48*>(nullptr));
    default:
        return true;
    }
}

std::string TRSBitmap::GetHash(uint32_t AlgId) {
    TRSHashStream hash(AlgId, false);
    if (!IsEmpty()) {
        const int64_t used = pixdetail::UsedRowBytes(*this);
        FileAccess access(*this, false);
        for (int32_t y = fHeight - 1; y >= 0; --y) {
            const void* p = GetRow(y);
            if (p)
                hash.Write(p, used);
            FreeRow(y);
        }
    }
    if (fPixelFormat == rs8p) {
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
    if (!HasStoredPixels(*this))
        return;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    switch (fPixelFormat) {
    case rs8g:
        WidenRange<uint8_t>(*this, fWidth, lo, hi);
        break;
    case rs24RGB:
        WidenRange<uint8_t>(*this, int64_t(fWidth) * 3, lo, hi);
        break;
    case rs16g:
        WidenRange<uint16_t>(*this, fWidth, lo, hi);
        break;
    case rs32f:
        WidenRange<float>(*this, fWidth, lo, hi);
        break;
    default:
        return;
    }
    if (lo > hi)
        return; // nothing but NaN
    fBlackValue = lo;
    fWhiteValue = hi;
}

void TRSBitmap::StretchValues() {
    if (fWhiteValue - fBlackValue == 0)
        return;
    if (HasStoredPixels(*this)) {
        // Integer formats: the range truncated to whole levels. d can be 0 although the
        // values differ (0.2 .. 0.7): every sample is then clamped to a and maps to 0.
        const int64_t a = Trunc(fBlackValue), b = Trunc(fWhiteValue), d = b - a;
        const int64_t lo = std::min(a, b), hi = std::max(a, b);
        const auto level = [&](int64_t v, double top) -> int64_t {
            v = std::clamp(v, lo, hi);
            return d == 0 ? 0 : Trunc(double(v - a) / double(d) * top);
        };
        switch (fPixelFormat) {
        case rs8g:
        case rs24RGB: {
            uint8_t lut[256];
            for (int v = 0; v < 256; ++v)
                lut[v] = ClampByte(level(v, 255.0));
            const int64_t count = int64_t(fWidth) * (fPixelFormat == rs8g ? 1 : 3);
            TransformRows<uint8_t>(*this, [&](uint8_t* px, int32_t) {
                for (int64_t i = 0; i < count; ++i)
                    px[i] = lut[px[i]];
            });
            break;
        }
        case rs16g: {
            std::vector<uint16_t> lut(65536);
            for (int v = 0; v < 65536; ++v)
                lut[size_t(v)] = ClampWord(level(v, 65535.0));
            TransformRows<uint16_t>(*this, [&](uint16_t* p, int32_t w) {
                for (int32_t x = 0; x < w; ++x)
                    p[x] = lut[p[x]];
                return true;
            });
            break;
        }
        case rs32f: {
            const double black = fBlackValue, white = fWhiteValue, range = white - black;
            const double flo = std::min(black, white), fhi = std::max(black, white);
            TransformRows<float>(*this, [&](float* p, int32_t w) {
                for (int32_t x = 0; x < w; ++x) {
                    if (std::isnan(p[x]))
                        continue;
                    const double v = std::clamp<double>(p[x], flo, fhi);
                    p[x] = static_cast<float>((v - black) / range);
                }
                return true;
            });
            break;
        }
        default:
            break;
        }
        SyncFull();
    }
    fBlackValue = 0;
    fWhiteValue = 0;
    Changed();
}

void TRSBitmap::FixContrast() {
    if (HasStoredPixels(*this) && fContrast != 0) {
        const double f = fContrast < 0 ? 1.0 - std::sqrt(-double(fContrast)) / 10.0 : fContrast / 10.0 + 1.0;
        const int64_t A = Trunc(f * 65536.0);
        uint8_t lut[256];
        for (int c = 0; c < 256; ++c)
            lut[c] = ClampByte(A * (c - 128) / 65536 + 128);
        switch (fPixelFormat) {
        case rs24RGB:
            TransformRows<TRGB>(*this, [&](TRGB* p, int32_t w) {
                for (int32_t x = 0; x < w; ++x)
                    p[x] = TRGB{lut[p[x].b], lut[p[x].g], lut[p[x].r]};
                return true;
            });
            break;
        case rs32RGB:
            TransformRows<TRGBA>(*this, [&](TRGBA* p, int32_t w) {
                for (int32_t x = 0; x < w; ++x)
                    p[x] = TRGBA{lut[p[x].b], lut[p[x].g], lut[p[x].r], p[x].a};
                return true;
            });
            break;
        case rs48RGB: {
            const auto word = [f](uint16_t v) { return ClampWord(Trunc(f * (int32_t(v) - 32768) + 32768)); };
            TransformRows<TRGB48>(*this, [&](TRGB48* p, int32_t w) {
                for (int32_t x = 0; x < w; ++x) {
                    p[x].r = word(p[x].r);
                    p[x].g = word(p[x].g);
                    p[x].b = word(p[x].b);
                }
                return true;
            });
            break;
        }
        default:
            break;
        }
        SyncFull();
    }
    fContrast = 0;
    Changed();
}

void TRSBitmap::FixChannelOffset() {
    const int64_t dr = fChannelOffset[0], dg = fChannelOffset[1], db = fChannelOffset[2];
    if (HasStoredPixels(*this) && (dr != 0 || dg != 0 || db != 0)) {
        const auto bytes = [&]<class T>(T*) {
            TransformRows<T>(*this, [&](T* p, int32_t w) {
                for (int32_t x = 0; x < w; ++x) {
                    p[x].r = ClampByte(p[x].r + dr);
                    p[x].g = ClampByte(p[x].g + dg);
                    p[x].b = ClampByte(p[x].b + db);
                }
                return true;
            });
        };
        switch (fPixelFormat) {
        case rs24RGB:
            bytes(static_cast<TRGB*>(nullptr));
            break;
        case rs32RGB:
            bytes(static_cast<TRGBA*>(nullptr));
            break;
        case rs48RGB:
            TransformRows<TRGB48>(*this, [&](TRGB48* p, int32_t w) {
                for (int32_t x = 0; x < w; ++x) {
                    p[x].r = ClampWord(p[x].r + dr);
                    p[x].g = ClampWord(p[x].g + dg);
                    p[x].b = ClampWord(p[x].b + db);
                }
                return true;
            });
            break;
        default:
            break;
        }
        SyncFull();
    }
    std::fill(std::begin(fChannelOffset), std::end(fChannelOffset), 0);
    Changed();
}

void TRSBitmap::Normalize() {
    if (fPixelFormat == rs32f && HasStoredPixels(*this)) {
        double m = std::numeric_limits<double>::infinity();
        double M = -std::numeric_limits<double>::infinity();
        WidenRange<float>(*this, fWidth, m, M);
        const double range = M - m;
        // range is NaN or infinite when a value is infinite: no finite rescale exists.
        if (std::isfinite(range) && range != 0 && (m != 0 || M != 1)) {
            TransformRows<float>(*this, [&](float* p, int32_t w) {
                for (int32_t x = 0; x < w; ++x)
                    if (!std::isnan(p[x]))
                        p[x] = static_cast<float>((p[x] - m) / range);
                return true;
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
    if (!tmp->Allocate(Width, Height, Bitmap.PixelFormat()))
        throw EOutOfMemory("Not enough memory to resample the merged bitmap");
    ResampleBitmap(Bitmap, *tmp, Filter);
    if (Bitmap.PixelFormat() != rs32RGB || tmp->PixelFormat() == rs32RGB)
        return tmp;
    TRSBitmap fourth;
    if (!fourth.Allocate(Bitmap.Width(), Bitmap.Height(), rs8g))
        throw EOutOfMemory("Not enough memory to resample the merged bitmap");
    {
        pixdetail::AccessScope readOnly(Bitmap, true, false);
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
        throw EOutOfMemory("Not enough memory to resample the merged bitmap");
    ResampleBitmap(fourth, *alpha, Filter);
    alpha->SyncFull();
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
    if (DstWidth == -1)
        DstWidth = Bitmap->Width();
    if (DstHeight == -1)
        DstHeight = Bitmap->Height();

    // Merging a bitmap onto itself reads from a copy; so does a resampled merge.
    std::unique_ptr<TRSBitmap> selfCopy;
    const TRSPixelFormat given = Bitmap->PixelFormat();
    if (Resample && DstWidth > 0 && DstHeight > 0 && !IsEmpty() && !fIsAlpha && !Bitmap->IsEmpty() &&
        (given == rs24RGB || given == rs32RGB) && (DstWidth != Bitmap->Width() || DstHeight != Bitmap->Height())) {
        selfCopy = ResampledMergeSource(*Bitmap, DstWidth, DstHeight, ResampleFilter);
        Bitmap = selfCopy.get();
    } else if (Bitmap == this) {
        selfCopy = std::make_unique<TRSBitmap>(this);
        Bitmap = selfCopy.get();
    }
    TRSBitmap& src = *Bitmap;
    const TRSPixelFormat spf = src.PixelFormat();
    if (IsEmpty() || src.IsEmpty() || fIsAlpha || (spf != rs24RGB && spf != rs32RGB)) {
        Changed();
        return;
    }

    // Clipping: the far edges come from the position as given.
    const int64_t xEnd = std::min<int64_t>(fWidth, int64_t(DstX) + DstWidth);
    const int64_t yEnd = std::min<int64_t>(fHeight, int64_t(DstY) + DstHeight);
    int64_t skipX = 0, skipY = 0;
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
    const int64_t x0 = std::max<int64_t>(DstX, -dx), x1 = std::min<int64_t>(xEnd, src.Width() - dx);
    const int64_t y0 = std::max<int64_t>(DstY, -dy), y1 = std::min<int64_t>(yEnd, src.Height() - dy);

    TRSBitmap* dstAlpha = AlphaChannel();
    TRSBitmap* srcAlpha = spf == rs24RGB ? src.AlphaChannelOpt() : nullptr;
    const double limit = std::clamp(Transparency, 0, 255);
    const double opacity = std::clamp(Opacity, 0.0, 1.0);
    const bool inPlace = fPixelFormat == rs24RGB;
    FileAccess access(*this, true);

    for (int64_t y = y0; y < y1; ++y) {
        const int32_t sy = int32_t(y + dy), row = int32_t(y);
        const auto* srow = static_cast<const uint8_t*>(src.GetScanLine(sy));
        const auto* sa = srcAlpha ? static_cast<const uint8_t*>(srcAlpha->GetScanLine(sy)) : nullptr;
        auto* da = static_cast<uint8_t*>(dstAlpha->GetScanLine(row));
        auto* drow = inPlace ? static_cast<TRGB*>(GetScanLine(row)) : nullptr;
        if (!srow || !da || (inPlace && !drow))
            continue;
        for (int64_t x = x0; x < x1; ++x) {
            const int64_t sx = x + dx;
            TRGB s;
            uint8_t salpha;
            if (spf == rs24RGB) {
                std::memcpy(&s, srow + sx * 3, 3);
                salpha = sa ? sa[sx] : 255;
            } else {
                const uint8_t* q = srow + sx * 4;
                s = TRGB{q[0], q[1], q[2]};
                salpha = q[3];
            }
            const TRGB d = inPlace ? drow[x] : GetPixels(int32_t(x), row);
            const double ad = da[x] / 255.0;
            const double as = std::min<double>(salpha, limit) / 255.0 * opacity;
            const double f = as, g = (1.0 - as) * ad, h = f + g;
            TRGB blended = d;
            BlendPixel(s, blended, Operation, row);
            TRGB out = blended;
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
    const int64_t w = int64_t(SourceMask->X2()) - SourceMask->X1() + 1;
    const int64_t h = int64_t(SourceMask->Y2()) - SourceMask->Y1() + 1;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return;
    if (!Dest->Allocate(int32_t(w), int32_t(h), fPixelFormat))
        return;
    Dest->Fill(static_cast<double>(Background));
    SourceMask->CopyRSBitmap(Dest, this, true, false, true);
}

void TRSBitmap::CopyWithMask1(TRSBitmap* Dest, TRSMask* SourceMask) {
    if (!Dest || !SourceMask || SourceMask->IsEmpty() || Dest == this)
        return;
    Dest->AssignRect(this, TRect(SourceMask->X1(), SourceMask->Y1(), SourceMask->X2(), SourceMask->Y2()),
                     false);
    SourceMask->CopyRSBitmap(Dest, this, true, false, true);
}

void TRSBitmap::CopyWithMask2(TRSBitmap* Dest, TRSMask* DestMask) {
    if (!Dest || !DestMask || DestMask->IsEmpty() || Dest == this)
        return;
    DestMask->CopyRSBitmap(Dest, this, false, true, false);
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
    NegativeBitmap(*this, 0, 0, fWidth, fHeight, Ch, this, OnProgress);
    Changed();
}

} // namespace rs
