// Bitmap sources, the format converter and the scaler of our imaging layer.
#include "rsimagingsource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "rsmath.h"
#include "rsmessages.h"
#include "rsquantizer.h"
#include "rsresample.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using PF = TRSPixelFormat;
using WPF = TRSWICPixelFormat;

// ---- palettes -------------------------------------------------------------------------

uint8_t LevelOf(int32_t i, int32_t n) {
    // n must be at least 2, since n - 1 is the divisor. With n = 4 the levels are 0, 85, 170 and
    // 255, so both ends of the range are hit exactly.
    return static_cast<uint8_t>(Round(static_cast<double>(i) * 255.0 / (n - 1)));
}

// A palette and the distance between its neighbouring levels (what an ordered dither spreads).
struct TPaletteSpec {
    // Position in this list is the pixel index that gets stored. Indices are single bytes, so a
    // palette holds at most 256 entries.
    std::vector<TRGB> Colors;
    // Measured in channel units of 0..255; the default is the gap between plain black and white.
    double Step = 255.0;
};

// Blue varies fastest and red slowest, so entry (r, g, b) has index (r x ng + g) x nb + b. Each
// count must be at least 2.
TPaletteSpec Cube(int32_t nr, int32_t ng, int32_t nb) {
    TPaletteSpec p;
    for (int32_t r = 0; r < nr; ++r)
        for (int32_t g = 0; g < ng; ++g)
            for (int32_t b = 0; b < nb; ++b)
                p.Colors.push_back(TRGB{LevelOf(b, nb), LevelOf(g, ng), LevelOf(r, nr)});
    // One step serves all three channels, so it is taken from the channel with the fewest levels,
    // which has the widest gaps. For 8 x 8 x 4 that is blue: 255 / 3 = 85.
    p.Step = 255.0 / (std::min({nr, ng, nb}) - 1);
    return p;
}

// Entries run from dark to light. Convert depends on this for rs1g: Greys(2) gives index 0 black
// and index 1 white, which become the bit values.
TPaletteSpec Greys(int32_t n) {
    TPaletteSpec p;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t v = LevelOf(i, n);
        p.Colors.push_back(TRGB{v, v, v});
    }
    p.Step = 255.0 / (n - 1);
    return p;
}

// A palette of the caller's or the quantiser's: its step as that of a cube of as many entries.
double StepOfFree(size_t n) {
    // 256 entries count as about 6.35 levels a channel, a step of about 47.7. The floor of 2
    // levels keeps a palette of one entry from dividing by zero and limits the step to 255.
    const double levels = std::max(2.0, std::cbrt(static_cast<double>(n)));
    return 255.0 / (levels - 1.0);
}

// ---- dither matrices ------------------------------------------------------------------

// Thresholds 0..Count-1 of an N x N cell, indexed [y][x].
struct TDitherMatrix {
    int32_t N = 0;
    int32_t Count = 1;
    std::vector<int32_t> T;
    // The modulo repeats the cell over the whole image, and also lets Bayer and DualSpiral read a
    // smaller matrix at coordinates beyond its side. Coordinates must not be negative.
    int32_t At(int32_t x, int32_t y) const { return T[static_cast<size_t>((y % N) * N + (x % N))]; }
};

// Starts from a single cell with threshold 0 and doubles the side until it reaches n, which has to
// be a power of two to be met exactly.
TDitherMatrix Bayer(int32_t n) {
    TDitherMatrix m{1, 1, {0}};
    while (m.N < n) {
        TDitherMatrix next{m.N * 2, m.Count * 4, std::vector<int32_t>(static_cast<size_t>(m.N * m.N * 4))};
        static constexpr int32_t kQuadrant[2][2] = {{0, 2}, {3, 1}};
        // Each quadrant repeats the smaller matrix times 4 plus its own offset 0..3, so every
        // threshold occurs once and neighbours lie far apart. The first doubling gives rows 0 2
        // and 3 1; the second gives a first row of 0 8 2 10.
        for (int32_t y = 0; y < next.N; ++y)
            for (int32_t x = 0; x < next.N; ++x)
                next.T[static_cast<size_t>(y * next.N + x)] = 4 * m.At(x, y) + kQuadrant[y / m.N][x / m.N];
        // Replaced only now, because the loops above still read the smaller matrix.
        m = std::move(next);
    }
    return m;
}

// Thresholds growing outward from the centre, by ring and then by angle.
TDitherMatrix Spiral(int32_t n) {
    struct TCell {
        double Ring, Angle;
        int32_t Index;
    };
    std::vector<TCell> cells;
    // For an even n the centre falls between cells: with n = 4 it is 1.5, giving an inner ring of
    // 4 cells at distance 0.5 and an outer ring of 12 at 1.5.
    const double c = (n - 1) / 2.0;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            cells.push_back(
                {std::max(std::abs(x - c), std::abs(y - c)), std::atan2(y - c, x - c), y * n + x});
    // The rank after sorting becomes the threshold. Angles start at -pi and y grows downward, so
    // for n = 4 the inner ring is numbered 0 top left, 1 top right, 2 bottom right, 3 bottom left.
    std::stable_sort(cells.begin(), cells.end(), [](const TCell& a, const TCell& b) {
        return a.Ring != b.Ring ? a.Ring < b.Ring : a.Angle < b.Angle;
    });
    TDitherMatrix m{n, n * n, std::vector<int32_t>(static_cast<size_t>(n * n))};
    for (size_t i = 0; i < cells.size(); ++i)
        m.T[static_cast<size_t>(cells[i].Index)] = static_cast<int32_t>(i);
    return m;
}

// Two spirals of half the size on the diagonal quadrants, taking turns with the other two.
TDitherMatrix DualSpiral(int32_t n) {
    const TDitherMatrix s = Spiral(n / 2);
    // Count is half the number of cells because each threshold occurs twice. For n = 4 the 16
    // cells hold 0..7, and At's wrapping supplies the 2 x 2 spiral to all four quadrants.
    TDitherMatrix m{n, 2 * s.Count, std::vector<int32_t>(static_cast<size_t>(n * n))};
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            // True in the top left and bottom right quadrants, which get the even thresholds; the
            // other two get the odd ones and so follow one step behind.
            const bool diagonal = (x < n / 2) == (y < n / 2);
            m.T[static_cast<size_t>(y * n + x)] = 2 * s.At(x, y) + (diagonal ? 0 : 1);
        }
    return m;
}

constexpr uint32_t kDitherNone = 0;
constexpr uint32_t kDitherErrorDiffusion = 8;

// The matrix of dither types 1..7.
bool MatrixOf(uint32_t DitherType, TDitherMatrix& M) {
    using TMaker = TDitherMatrix (*)(int32_t);
    struct TKind {
        TMaker Make;
        int32_t N;
    };
    // The position in this table plus 1 is the public dither type, so the order is part of the
    // interface: type 5 is entry 4, the 8 x 8 spiral.
    static const TKind kKinds[] = {{Bayer, 4},  {Bayer, 8},      {Bayer, 16},    {Spiral, 4},
                                   {Spiral, 8}, {DualSpiral, 4}, {DualSpiral, 8}};
    // Types 0 and 8 are refused here too, leaving M alone. MapToPalette uses the result to tell
    // ordered dithering from the other two ways.
    if (DitherType < 1 || DitherType > std::size(kKinds))
        return false;
    const TKind& k = kKinds[DitherType - 1];
    M = k.Make(k.N);
    return true;
}

bool KnownDither(uint32_t DitherType) {
    // The matrix is built only to learn whether the type exists, which keeps the accepted range
    // tied to the table in MatrixOf.
    TDitherMatrix unused;
    return DitherType == kDitherNone || DitherType == kDitherErrorDiffusion || MatrixOf(DitherType, unused);
}

// ---- nearest entry ----------------------------------------------------------------------

class TNearest {
  public:
    // The palette is held by reference and answers are cached, so it must outlive this object and
    // stay unchanged. Key 0 marks an empty slot.
    explicit TNearest(const std::vector<TRGB>& Palette) : fPalette(Palette) { fKey.fill(0); }

    // Channels must be within 0..255, otherwise their bits run into each other in the key;
    // MapToPalette clamps before calling.
    uint8_t Of(int32_t r, int32_t g, int32_t b) {
        // Bit 24 is set in every real key, so black (0, 0, 0) gives 0x1000000 and cannot be
        // mistaken for an empty slot.
        const uint32_t key = 0x1000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
                             static_cast<uint32_t>(b);
        // The product wraps at 32 bits and its top 12 bits choose one of 4096 slots. The shift and
        // kSlots belong together: a larger table needs a smaller shift.
        const size_t slot = (key * 2654435761u) >> 20 & (kSlots - 1);
        if (fKey[slot] == key)
            return fIndex[slot];
        int64_t best = INT64_MAX;
        uint8_t bestIndex = 0;
        for (size_t i = 0; i < fPalette.size(); ++i) {
            const int64_t dr = r - fPalette[i].r, dg = g - fPalette[i].g, db = b - fPalette[i].b;
            const int64_t d = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the lowest index among equally near entries.
            if (d < best) {
                best = d;
                bestIndex = static_cast<uint8_t>(i);
            }
        }
        // A slot holds one colour. Another colour falling on the same slot overwrites it, which
        // costs a new search later but never gives a wrong index.
        fKey[slot] = key;
        fIndex[slot] = bestIndex;
        return bestIndex;
    }

  private:
    static constexpr size_t kSlots = 4096;
    const std::vector<TRGB>& fPalette;
    std::array<uint32_t, kSlots> fKey;
    std::array<uint8_t, kSlots> fIndex{};
};

// Progress of a row loop: Trunc(row x 100 / height), reported when it changes.
class TRowProgress {
  public:
    // The event is kept by reference and has to outlive this object.
    TRowProgress(const TRSProgressEvent& Event, TObject* Sender, int32_t Height)
        : fEvent(Event), fSender(Sender), fHeight(Height) {}
    void Row(int32_t y) {
        if (!fEvent)
            return;
        // The product is formed in 64 bits so tall images do not overflow. Rows stop at Height -
        // 1, so this path ends below 100: row 199 of 200 reports 99.
        const int32_t per = static_cast<int32_t>(static_cast<int64_t>(y) * 100 / fHeight);
        if (per != fLast) {
            fLast = per;
            fEvent(fSender, per);
        }
    }

  private:
    const TRSProgressEvent& fEvent;
    TObject* fSender;
    int32_t fHeight;
    // Starts at a value no row yields, so the first row reports 0.
    int32_t fLast = -1;
};

// Indices of every pixel of Rgb (an rs24RGB bitmap) into Palette by the dither type.
void MapToPalette(TRSBitmap& Rgb, const TPaletteSpec& Palette, uint32_t DitherType, std::vector<uint8_t>& Out,
                  TRowProgress& Progress) {
    const int32_t w = Rgb.Width(), h = Rgb.Height();
    Out.assign(static_cast<size_t>(w) * h, 0);
    TNearest nearest(Palette.Colors);
    TDitherMatrix m;
    // False for no dithering as well as for error diffusion, which is why the row loop tests for
    // error diffusion first.
    const bool ordered = MatrixOf(DitherType, m);
    std::vector<float> err, nextErr;
    if (DitherType == kDitherErrorDiffusion) {
        // One spare column on each side takes the error pushed past the row's ends, so the inner
        // loop needs no edge tests. Nothing reads those columns, so that error is dropped.
        err.assign(static_cast<size_t>(w + 2) * 3, 0.0f);
        nextErr.assign(err.size(), 0.0f);
    }
    for (int32_t y = 0; y < h; ++y) {
        Progress.Row(y);
        const auto* row = static_cast<const TRGB*>(Rgb.GetScanLine(y));
        uint8_t* out = Out.data() + static_cast<size_t>(y) * w;
        if (DitherType == kDitherErrorDiffusion) {
            // Serpentine: even rows left to right, odd rows back; err holds the row's
            // carried error at column + 1.
            const bool forward = (y & 1) == 0;
            const int32_t dir = forward ? 1 : -1;
            // After the swap this buffer still holds the carried error of the row just finished,
            // and must be emptied before the next row's shares are added.
            std::fill(nextErr.begin(), nextErr.end(), 0.0f);
            for (int32_t i = 0; i < w; ++i) {
                const int32_t x = forward ? i : w - 1 - i;
                const size_t e = static_cast<size_t>(x + 1) * 3;
                // Kept unclamped: the difference below is taken from this value, so error that
                // pushes a channel outside 0..255 is still passed on.
                const float want[3] = {row[x].r + err[e], row[x].g + err[e + 1], row[x].b + err[e + 2]};
                int32_t v[3];
                // Only the lookup value is rounded and clamped, as the cache key in TNearest
                // requires.
                for (int c = 0; c < 3; ++c)
                    v[c] = std::clamp(static_cast<int32_t>(Round(want[c])), 0, 255);
                const uint8_t k = nearest.Of(v[0], v[1], v[2]);
                out[x] = k;
                const TRGB got = Palette.Colors[k];
                const float diff[3] = {want[0] - got.r, want[1] - got.g, want[2] - got.b};
                for (int c = 0; c < 3; ++c) {
                    // The shares 7, 3, 5 and 1 sixteenths add up to the whole error, and dir
                    // mirrors them on odd rows. Grey 100 mapped to black leaves 100: 43.75 goes to
                    // the next pixel, and below it 18.75 behind, 31.25 straight down and 6.25
                    // ahead.
                    err[static_cast<size_t>(x + 1 + dir) * 3 + c] += diff[c] * 7.0f / 16.0f;
                    nextErr[static_cast<size_t>(x + 1 - dir) * 3 + c] += diff[c] * 3.0f / 16.0f;
                    nextErr[e + c] += diff[c] * 5.0f / 16.0f;
                    nextErr[static_cast<size_t>(x + 1 + dir) * 3 + c] += diff[c] * 1.0f / 16.0f;
                }
            }
            // What was gathered for the row below becomes its incoming error.
            std::swap(err, nextErr);
        } else if (ordered) {
            for (int32_t x = 0; x < w; ++x) {
                // Adding 0.5 centres the thresholds, so the offsets balance around zero. With 16
                // thresholds and a step of 255 they run from about -119.5 to +119.5: grey 100
                // turns black at threshold 0 and white at threshold 15.
                const double d = ((m.At(x, y) + 0.5) / m.Count - 0.5) * Palette.Step;
                const auto at = [d](uint8_t v) {
                    return std::clamp(static_cast<int32_t>(Round(v + d)), 0, 255);
                };
                out[x] = nearest.Of(at(row[x].r), at(row[x].g), at(row[x].b));
            }
        } else {
            for (int32_t x = 0; x < w; ++x)
                out[x] = nearest.Of(row[x].r, row[x].g, row[x].b);
        }
    }
}

// A working rs24RGB copy of Source without its alpha (the caller's bitmap stays as it is).
void Rgb24Copy(TRSBitmap& Source, TRSBitmap& Rgb) {
    // MapToPalette and the quantiser work on this copy; the former reads its scan lines as TRGB,
    // so every source format has to pass through here first.
    Rgb.Assign(&Source);
    Rgb.RemoveAlphaChannel(false, 0);
    Rgb.SetPixelFormat(PF::rs24RGB);
}

bool HasLayout(PF Format) {
    // Has to agree with RSPixelFormatToWIC. A format listed here but not there would make
    // GetPixelFormat raise instead of returning a status.
    switch (Format) {
    case PF::rs1g:
    case PF::rs8p:
    case PF::rs8g:
    case PF::rs16g:
    case PF::rs24RGB:
    case PF::rsCMYK:
    case PF::rs48RGB:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- pixel formats ----------------------------------------------------------------------

TRSPixelFormat WICPixelFormatToRS(TRSWICPixelFormat Format, bool& Alpha) {
    // The mapping does not reverse exactly. wpf32bppBGRA becomes rs24RGB with Alpha set, and both
    // one-bit layouts become rs1g, which goes back as wpfBlackWhite.
    Alpha = Format == WPF::wpf32bppBGRA || Format == WPF::wpf32bppRGBA;
    switch (Format) {
    case WPF::wpf1bppIndexed:
    case WPF::wpfBlackWhite:
        return PF::rs1g;
    case WPF::wpf8bppIndexed:
        return PF::rs8p;
    case WPF::wpf8bppGray:
        return PF::rs8g;
    case WPF::wpf16bppGray:
        return PF::rs16g;
    case WPF::wpf24bppBGR:
    case WPF::wpf32bppBGRA:
        return PF::rs24RGB;
    case WPF::wpf32bppRGBA:
        return PF::rs32RGB;
    case WPF::wpf48bppRGB:
        return PF::rs48RGB;
    case WPF::wpf32bppCMYK:
        return PF::rsCMYK;
    default:
        return PF::rsNull;
    }
}

TRSWICPixelFormat RSPixelFormatToWIC(TRSPixelFormat Format) {
    switch (Format) {
    case PF::rs1g:
        return WPF::wpfBlackWhite;
    case PF::rs8p:
        return WPF::wpf8bppIndexed;
    case PF::rs8g:
        return WPF::wpf8bppGray;
    case PF::rs16g:
        return WPF::wpf16bppGray;
    case PF::rs24RGB:
        return WPF::wpf24bppBGR;
    case PF::rsCMYK:
        return WPF::wpf32bppCMYK;
    case PF::rs48RGB:
        return WPF::wpf48bppRGB;
    default:
        // Convert calls this function just for this exception, to reject a target format.
        throw ERSException(SUnsupportedPixelFormat());
    }
}

// ---- the bitmap source -------------------------------------------------------------------

TRSWICBitmapWrapper::TRSWICBitmapWrapper(TRSBaseBitmap* Bitmap, TRSBaseBitmap* Alpha)
    : m_bitmap(Bitmap), m_alpha(Alpha) {}

void TRSWICBitmapWrapper::GetSize(uint32_t& Width, uint32_t& Height) const {
    Width = static_cast<uint32_t>(std::max(0, m_bitmap->Width()));
    Height = static_cast<uint32_t>(std::max(0, m_bitmap->Height()));
}

uint32_t TRSWICBitmapWrapper::GetPixelFormat(TRSWICPixelFormat& Format) const {
    const PF f = m_bitmap->PixelFormat();
    // Alpha changes the layout for rs24RGB alone; any other format is presented as if no alpha
    // bitmap had been given.
    if (f == PF::rs24RGB && m_alpha) {
        Format = WPF::wpf32bppBGRA;
        return kWICSuccess;
    }
    if (!HasLayout(f)) {
        Format = WPF::wpfUnknown;
        return kWICNotImplemented;
    }
    Format = RSPixelFormatToWIC(f);
    return kWICSuccess;
}

void TRSWICBitmapWrapper::GetResolution(double& DpiX, double& DpiY) const {
    DpiX = GetGlobalSettings()->DefaultDPIX();
    DpiY = GetGlobalSettings()->DefaultDPIY();
}

uint32_t TRSWICBitmapWrapper::CopyPalette(std::vector<TRGB>& Palette) const {
    if (m_bitmap->PixelFormat() != PF::rs8p)
        return kWICPaletteUnavailable;
    // Keeps the loop within the entries the bitmap has, whatever its used count says.
    const int32_t n = std::clamp(m_bitmap->PaletteUsed(), 0, m_bitmap->PaletteLength());
    Palette.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        Palette[static_cast<size_t>(i)] = m_bitmap->GetPalette(i);
    return kWICSuccess;
}

uint32_t TRSWICBitmapWrapper::CopyPixels(const TRect* Rect, uint32_t Stride, uint32_t BufferSize,
                                         uint8_t* Buffer) const {
    TRSWICPixelFormat layout;
    if (GetPixelFormat(layout) != kWICSuccess)
        return kWICNotImplemented;
    // Sizes are 64-bit so that the products of stride, rows and bits below cannot overflow.
    const int64_t w = m_bitmap->Width(), h = m_bitmap->Height();
    const TRect r = Rect ? *Rect : TRect(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (r.Left < 0 || r.Top < 0 || r.Right > w || r.Bottom > h || r.Right < r.Left || r.Bottom < r.Top)
        return kWICInvalidArgument;
    const int64_t cols = r.Right - r.Left, rows = r.Bottom - r.Top;
    const bool withAlpha = layout == WPF::wpf32bppBGRA;
    const int64_t bits = withAlpha ? 32 : m_bitmap->BitCount();
    // Rounded up to whole bytes: 10 one-bit pixels need 2.
    const int64_t rowBytes = (cols * bits + 7) / 8;
    // An empty rectangle succeeds before the buffer is looked at, so a null buffer is accepted for
    // it.
    if (rows == 0 || cols == 0)
        return kWICSuccess;
    // The last row needs only its own bytes, not a full stride: 3 rows of 10 bytes at stride 16
    // need 42 bytes, not 48.
    if (!Buffer || Stride < rowBytes || static_cast<int64_t>(Stride) * (rows - 1) + rowBytes > BufferSize)
        return kWICInvalidArgument;
    // The alpha bitmap need only reach the rectangle's right and bottom edges, with 8 bits a
    // pixel. Checked before the loop so that a refusal writes nothing.
    if (withAlpha &&
        (!m_alpha || m_alpha->Width() < r.Right || m_alpha->Height() < r.Bottom || m_alpha->BitCount() != 8))
        return kWICInvalidArgument;
    for (int64_t y = 0; y < rows; ++y) {
        const auto* src = static_cast<const uint8_t*>(m_bitmap->GetScanLine(static_cast<int32_t>(r.Top + y)));
        uint8_t* dst = Buffer + y * Stride;
        if (bits == 1) {
            // Bits are only ever switched on below, so the row must start at zero; this also
            // clears the unused bits of its last byte.
            std::memset(dst, 0, static_cast<size_t>(rowBytes));
            for (int64_t x = 0; x < cols; ++x) {
                const int64_t sx = r.Left + x;
                // The leftmost pixel is the highest bit. With Left = 3, the first pixel is read
                // through mask 0x10 and written through 0x80, so rectangles need not start on a
                // byte.
                if (src[sx >> 3] & (0x80 >> (sx & 7)))
                    dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        } else if (withAlpha) {
            const auto* a =
                static_cast<const uint8_t*>(m_alpha->GetScanLine(static_cast<int32_t>(r.Top + y)));
            for (int64_t x = 0; x < cols; ++x) {
                std::memcpy(dst + 4 * x, src + 3 * (r.Left + x), 3);
                dst[4 * x + 3] = a[r.Left + x];
            }
        } else {
            // The layouts that get here use whole bytes a pixel, so the offset divides exactly.
            std::memcpy(dst, src + r.Left * bits / 8, static_cast<size_t>(rowBytes));
            if (layout == WPF::wpf32bppCMYK)
                for (int64_t i = 0; i < rowBytes; ++i)
                    dst[i] = static_cast<uint8_t>(~dst[i]);
        }
    }
    return kWICSuccess;
}

// ---- the format converter ----------------------------------------------------------------

void TRSWICFormatConverter::SetPalette(std::span<const TRGB> Palette) {
    // Entries past the 256th are dropped, because a pixel index is one byte.
    m_palette.assign(Palette.begin(),
                     Palette.begin() + static_cast<ptrdiff_t>(std::min<size_t>(Palette.size(), 256)));
}

namespace {

// The palette of a palette type (type 1 quantises Source); false for an unknown type or
// type 0 without a palette.
bool PaletteSpecFor(uint32_t PaletteType, const std::vector<TRGB>& Custom, TRSBitmap& Source,
                    TPaletteSpec& Spec) {
    switch (PaletteType) {
    case 0:
        if (Custom.empty())
            return false;
        Spec.Colors = Custom;
        Spec.Step = StepOfFree(Custom.size());
        return true;
    case 1: {
        TRSBitmap rgb;
        Rgb24Copy(Source, rgb);
        std::vector<TRGB> map(256);
        TRSQuantizer q(&rgb, map, 256);
        // The map is handed over with room for 256 and cut to the colours found. At least one
        // entry stays, so the palette is never empty when pixels are mapped.
        map.resize(static_cast<size_t>(std::clamp(q.FoundColors(), 1, 256)));
        Spec.Colors = std::move(map);
        Spec.Step = StepOfFree(Spec.Colors.size());
        return true;
    }
    default:
        break;
    }
    // The fixed palettes, from type 2 on: grey ramps (levels in the first column only) and
    // level cubes of red, green and blue levels.
    struct TFixed {
        bool Grey;
        int32_t R, G, B;
    };
    // The type is the position plus 2, so new entries belong at the end, and kLastPaletteType has
    // to move with them. Type 8 is entry 6: 6 x 7 x 6 = 252 colours.
    static constexpr TFixed kFixed[] = {{true, 2, 0, 0},  {false, 2, 2, 2}, {false, 3, 3, 3},
                                        {false, 4, 4, 4}, {false, 5, 5, 5}, {false, 6, 6, 6},
                                        {false, 6, 7, 6}, {false, 8, 8, 4}, {true, 4, 0, 0},
                                        {true, 16, 0, 0}, {true, 256, 0, 0}};
    // Testing for less than 2 first keeps the unsigned subtraction from wrapping.
    if (PaletteType < 2 || PaletteType - 2 >= std::size(kFixed))
        return false;
    const TFixed& f = kFixed[PaletteType - 2];
    Spec = f.Grey ? Greys(f.R) : Cube(f.R, f.G, f.B);
    return true;
}

constexpr uint32_t kLastPaletteType = 12; // 2 + the fixed palettes - 1

} // namespace

bool TRSWICFormatConverter::PaletteFor(TRSBitmap& Source, std::vector<TRGB>& Palette) const {
    TPaletteSpec spec;
    // Type 1 copies and quantises the image on every call. On failure Palette keeps its contents.
    if (!PaletteSpecFor(m_paletteType, m_palette, Source, spec))
        return false;
    Palette = std::move(spec.Colors);
    return true;
}

bool TRSWICFormatConverter::Convert(TRSBitmap& Source, TRSBitmap& Dest, TRSPixelFormat DestPixelFormat,
                                    bool CheckParametersOnly, const TRSProgressEvent& OnProgressFunction,
                                    TObject* OnProgressSender) {
    // Comes before any other check, so an unsupported target raises even for an empty source or a
    // parameter check.
    RSPixelFormatToWIC(DestPixelFormat); // raises for a target without a layout
    TRSWICBitmapWrapper source(&Source, Source.AlphaChannelOpt());
    TRSWICPixelFormat layout;
    if (Source.IsEmpty() || source.GetPixelFormat(layout) != kWICSuccess || !KnownDither(m_ditherType))
        return false;
    const bool toPalette = DestPixelFormat == PF::rs8p;
    const bool toBW = DestPixelFormat == PF::rs1g;
    // Repeats the palette conditions without building a palette, so that CheckParametersOnly gets
    // its answer without quantising the image.
    if (toPalette && (m_paletteType > kLastPaletteType || (m_paletteType == 0 && m_palette.empty())))
        return false;
    if (CheckParametersOnly)
        return true;

    // The result is built here and swapped into Dest at the very end, so every earlier return of
    // false leaves Dest alone.
    TRSBitmap out;
    if (toPalette || toBW) {
        // This black and white pair is what rs1g uses, whatever the palette type; only rs8p
        // replaces it.
        TPaletteSpec palette = Greys(2);
        if (toPalette && !PaletteSpecFor(m_paletteType, m_palette, Source, palette))
            return false;
        TRSBitmap rgb;
        Rgb24Copy(Source, rgb);
        TRowProgress progress(OnProgressFunction, OnProgressSender, rgb.Height());
        std::vector<uint8_t> indexes;
        MapToPalette(rgb, palette, m_ditherType, indexes, progress);
        const int32_t w = rgb.Width(), h = rgb.Height();
        if (!out.Allocate(w, h, DestPixelFormat))
            return false;
        for (int32_t y = 0; y < h; ++y) {
            auto* d = static_cast<uint8_t*>(out.GetScanLine(y));
            const uint8_t* s = indexes.data() + static_cast<size_t>(y) * w;
            if (toBW) {
                // Clears the whole row, padding included, because the loop only sets bits for
                // white pixels (index 1).
                std::memset(d, 0, static_cast<size_t>(out.RowLen()));
                for (int32_t x = 0; x < w; ++x)
                    if (s[x])
                        d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                std::memcpy(d, s, static_cast<size_t>(w));
            }
        }
        if (toPalette) {
            for (size_t i = 0; i < palette.Colors.size(); ++i)
                out.SetPalette(static_cast<int32_t>(i), palette.Colors[i]);
            // Records how many entries are real, which is the count CopyPalette later hands out.
            out.SetPaletteUsed(static_cast<int32_t>(palette.Colors.size()));
        }
    } else {
        // The library's own conversion, on a copy.
        out.Assign(&Source);
        out.RemoveAlphaChannel(false, 0);
        out.SetPixelFormat(DestPixelFormat);
        // This path has no row loop of ours, so it reports once, on completion.
        if (OnProgressFunction)
            OnProgressFunction(OnProgressSender, 100);
    }
    Dest.Swap(&out);
    return true;
}

// ---- the scaler --------------------------------------------------------------------------

uint32_t WICScalerMode(TResampleFilter Filter) {
    // These numbers index kFilters in TRSWICBitmapScaler::Resample; both lists must keep the same
    // order.
    switch (Filter) {
    case TResampleFilter::rfWICLinear:
        return 1;
    case TResampleFilter::rfWICCubic:
        return 2;
    case TResampleFilter::rfWICFant:
        return 3;
    case TResampleFilter::rfWICCubicHQ:
        return 4;
    default:
        return 0;
    }
}

bool TRSWICBitmapScaler::Resample(TRSBitmap& Source, TRSBitmap* SourceAlpha, TRSBitmap& Dest,
                                  TRSBitmap* DestAlpha, int32_t Width, int32_t Height, uint32_t Mode,
                                  const TRSProgressEvent& OnProgressFunction, TObject* OnProgressSender) {
    static constexpr TResampleFilter kFilters[] = {TResampleFilter::rfWICNearestNeighbor,
                                                   TResampleFilter::rfWICLinear, TResampleFilter::rfWICCubic,
                                                   TResampleFilter::rfWICFant, TResampleFilter::rfWICCubicHQ};
    // The mode check also guards the index into kFilters.
    if (Source.IsEmpty() || Width < 1 || Height < 1 || Mode >= std::size(kFilters))
        return false;
    if (SourceAlpha && (SourceAlpha->Width() != Source.Width() || SourceAlpha->Height() != Source.Height()))
        return false;
    TRSBitmap work;
    work.Assign(&Source);
    // Alpha that Source carries itself is ignored; only SourceAlpha takes part, attached to the
    // copy just below.
    work.RemoveAlphaChannel(false, 0);
    if (SourceAlpha) {
        TRSBitmap* a = work.AlphaChannel();
        a->Assign(SourceAlpha);
        a->SetPixelFormat(PF::rs8g);
    }
    TRSBitmap out;
    if (!out.Allocate(Width, Height, work.PixelFormat()))
        return false;
    // Pixels of an rs8p bitmap mean nothing without their colours, so the new bitmap gets the
    // palette before resampling.
    if (work.PixelFormat() == PF::rs8p)
        work.CopyPaletteTo(&out);
    // Asked for so that the output has a channel to receive the resized alpha.
    if (SourceAlpha)
        out.AlphaChannel();
    ResampleBitmap(work, out, kFilters[Mode], OnProgressSender, OnProgressFunction);
    // Taken off before the swap, so the pixels reach Dest without an alpha channel and DestAlpha
    // alone decides where the alpha goes.
    std::unique_ptr<TRSBitmap> alpha = out.DetachAlphaChannel(false);
    // Has to be settled before the swap, which may carry Dest's old channel off into out.
    // Afterwards DestAlpha could point at a channel that goes away with out, so the target is
    // fetched from Dest again.
    const bool alphaIsDests = DestAlpha && DestAlpha == Dest.AlphaChannelOpt();
    Dest.Swap(&out);
    if (DestAlpha) {
        TRSBitmap* target = alphaIsDests ? Dest.AlphaChannel() : DestAlpha;
        if (alpha) {
            target->Assign(alpha.get());
            target->SetPixelFormat(PF::rs8g);
        } else if (target->Allocate(Width, Height, PF::rs8g)) {
            for (int32_t y = 0; y < Height; ++y)
                std::memset(target->GetScanLine(y), 255, static_cast<size_t>(Width));
        }
    }
    return true;
}

bool WICResample(TRSBitmap& Source, TRSBitmap& Dest, TRSBitmap* SourceAlpha, TObject* OnProgressSender,
                 const TRSProgressEvent& OnProgressFunction, TResampleFilter Filter) {
    TRSWICBitmapScaler scaler;
    // Dest's size is read here and passed by value, so replacing Dest inside Resample does not
    // disturb it. A Dest without a size makes the call return false.
    return scaler.Resample(Source, SourceAlpha, Dest, nullptr, Dest.Width(), Dest.Height(),
                           WICScalerMode(Filter), OnProgressFunction, OnProgressSender);
}

} // namespace rs
