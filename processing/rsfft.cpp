// The Fourier transform of images: radix-2 transforms of rows and columns of a square.
#include "rsfft.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "rsmask.h"
#include "rsmath.h"
#include "rspixelrows.h"
#include "rsprocpixel_p.h"
#include "rsresample.h"
#include "rsrowengine.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Square sides above this are not attempted (three planes would need many gigabytes).
constexpr int32_t kMaxFFTN = 16384;

} // namespace

// Makes an independent copy of the transform: planes, offsets, sizes, type and progress handler
// are copied, while the cosine, sine and bit reversal tables are rebuilt from FFTN, which alone
// determines them.
void TRSFtImage::Assign(const TRSFtImage& Source) {
    // Assigning an object to itself has nothing to do, and returning here also spares the table
    // rebuild.
    if (&Source == this)
        return;
    FFTN = Source.FFTN;
    InitTables(FFTN);
    fOX = Source.fOX;
    fOY = Source.fOY;
    fOrigBitmapWidth = Source.fOrigBitmapWidth;
    fOrigBitmapHeight = Source.fOrigBitmapHeight;
    OnProgress = Source.OnProgress;
    fImageType = Source.fImageType;
    fftr = Source.fftr;
    fftg = Source.fftg;
    fftb = Source.fftb;
    fftgray = Source.fftgray;
    // The divisors have to travel with the planes, because BuildBitmap multiplies by them to get
    // back to byte values.
    std::copy(std::begin(Source.fNorm), std::end(Source.fNorm), std::begin(fNorm));
}

void TRSFtImage::CalcSuitableSourceSize(int32_t OrigWidth, int32_t OrigHeight, int32_t& NewWidth,
                                        int32_t& NewHeight) {
    // An empty size is passed through with negatives raised to 0; this also keeps the divisions
    // below from dividing by zero.
    if (OrigWidth <= 0 || OrigHeight <= 0) {
        NewWidth = std::max(OrigWidth, 0);
        NewHeight = std::max(OrigHeight, 0);
        return;
    }
    if (OrigHeight < OrigWidth) {
        // The longer side leads and the other follows in proportion, truncated: 3000 x 2000 gives
        // 1000 x 666. The floor of 128 can also enlarge a small picture, as 90 x 60 becomes 128 x
        // 85. The product is formed in 64 bits so that large sides do not overflow.
        NewWidth = std::max(OrigWidth / 3, 128);
        NewHeight = static_cast<int32_t>(static_cast<int64_t>(NewWidth) * OrigHeight / OrigWidth);
    } else {
        NewHeight = std::max(OrigHeight / 3, 128);
        NewWidth = static_cast<int32_t>(static_cast<int64_t>(NewHeight) * OrigWidth / OrigHeight);
    }
}

void TRSFtImage::CalcFFTImageSize(int32_t ImageWidth, int32_t ImageHeight, int32_t& FFTImageWidthHeight) {
    const int32_t m = std::max({ImageWidth, ImageHeight, 1});
    int64_t n = 1;
    // Doubling runs in 64 bits because the step past 2^30 would not fit an int32_t. A 600 x 400
    // picture stops at 1024.
    while (n < m)
        n *= 2;
    // The result is capped at 2^30, the largest power of two an int32_t holds, so for sides above
    // that it is smaller than the image. BuildFT refuses such sizes anyway.
    FFTImageWidthHeight = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX / 2 + 1));
}

// Prepares what Transform1D looks up for side N, and must run again whenever FFTN changes. The
// loop leaves nn as the base 2 logarithm of N, which is the number of bits in an index; N is
// expected to be a power of two.
void TRSFtImage::InitTables(int32_t N) {
    nn = 0;
    while ((1 << nn) < N)
        ++nn;
    // Half a turn of angles is enough, since the butterflies use k * step, which stays below N /
    // 2. For N = 8 the entries stand for 0, 45, 90 and 135 degrees. The minimum of one entry keeps
    // the tables non-empty for N of 0 or 1.
    fCos.assign(std::max(N / 2, 1), 1.0);
    fSin.assign(std::max(N / 2, 1), 0.0);
    for (int32_t i = 0; i < N / 2; ++i) {
        const double a = 2.0 * M_PI * i / N;
        fCos[i] = std::cos(a);
        fSin[i] = std::sin(a);
    }
    fBitRev.assign(std::max(N, 1), 0);
    // Mirrors the nn bits of each index: with N = 8, index 1 (001) maps to 4 (100) and 3 (011)
    // maps to 6 (110).
    for (int32_t i = 0; i < N; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < nn; ++b)
            if (i & (1 << b))
                r |= 1 << (nn - 1 - b);
        fBitRev[i] = r;
    }
}

// X(k) = (1 / sqrt N) sum x(n) e^(direction 2 pi i n k / N); direction -1 forward, +1 inverse.
// N = 1 is the identity.
void TRSFtImage::Transform1D(float* re, float* im, int32_t direction) const {
    // Works in place: the input is put into bit-reversed order, then merged by butterflies into
    // ever longer transforms. Both arrays must hold FFTN floats, and the tables must have been
    // built for that same FFTN.
    const int32_t N = FFTN;
    if (N <= 1)
        return;
    for (int32_t i = 0; i < N; ++i) {
        const int32_t j = fBitRev[i];
        // Bit reversal is its own inverse, so each pair is swapped from its lower index alone;
        // swapping from both ends would restore the old order.
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    const double d = direction == 1 ? 1.0 : -1.0;
    // Each stage joins pairs of transforms of length half into one of length len. The tables cover
    // the full size N, so shorter stages stride through them: for N = 8, step is 4, 2 and then 1.
    for (int32_t len = 2; len <= N; len *= 2) {
        const int32_t half = len / 2;
        const int32_t step = N / len;
        for (int32_t start = 0; start < N; start += len) {
            for (int32_t k = 0; k < half; ++k) {
                // The direction changes just the sign of the sine, which turns the factor into its
                // complex conjugate.
                const double c = fCos[k * step], s = d * fSin[k * step];
                float* ar = re + start + k;
                float* ai = im + start + k;
                float* br = ar + half;
                float* bi = ai + half;
                const double hr = *br * c - *bi * s;
                const double hi = *br * s + *bi * c;
                // The first element is saved before it is overwritten, because both the sum and
                // the difference need its old value.
                const double xr = *ar, xi = *ai;
                *ar = static_cast<float>(xr + hr);
                *ai = static_cast<float>(xi + hi);
                *br = static_cast<float>(xr - hr);
                *bi = static_cast<float>(xi - hi);
            }
        }
    }
    // Applying 1 / sqrt(N) in both directions makes a forward and an inverse pass cancel: for N =
    // 4 the factor is 0.5 each time, together the 1 / 4 that the round trip needs.
    const float scalef = static_cast<float>(1.0 / std::sqrt(static_cast<double>(N)));
    for (int32_t i = 0; i < N; ++i) {
        re[i] *= scalef;
        im[i] *= scalef;
    }
}

// Rows, then columns, each a row-engine job (the transforms of different rows or columns
// share only the read-only tables). Progress is reported on the calling thread after each
// block of columns.
void TRSFtImage::Transform2D(TPlane& p, int32_t direction, int32_t channel, int32_t total) {
    const int32_t N = FFTN;
    const size_t rowLen = static_cast<size_t>(N) * 2;
    TRSRowJob(0, N, N).ForEachRow([&](int32_t y) {
        float* row = p.data() + rowLen * y;
        Transform1D(row, row + N, direction);
    });
    // Percent per column, counted over all the planes of the operation. With N = 1024 and three
    // planes, the first plane ends at 1023 * 100 / 3072, reported as 33, and the last at 99.
    const double per1 = 100.0 / (static_cast<double>(N) * std::max(total, 1));
    // A block of at least N / 16 columns limits the progress calls to 16 per plane; the minimum of
    // 64 keeps small transforms from being cut into tiny jobs.
    const int32_t block = std::max(64, N / 16);
    for (int32_t x0 = 0; x0 < N; x0 += block) {
        const int32_t cols = std::min(block, N - x0);
        // The columns of the block; the bands' size is that of the whole plane.
        TRSRowJob(x0, cols, N).Area(static_cast<int64_t>(N) * N).Run([&](TRSRowBand& Band) {
            // Eight neighbouring columns at a time: each row access then reads a run of
            // adjacent floats instead of one float per cache line.
            constexpr int32_t G = 8;
            // The buffer belongs to one band, so bands running at once do not share it. Each
            // column is stored as N real parts followed by N imaginary parts, the layout of a
            // plane row, so Transform1D handles both alike.
            std::vector<float> buf(rowLen * G);
            const int32_t end = Band.First + Band.Count;
            for (int32_t xs = Band.First; xs < end; xs += G) {
                // The last group of a band may hold fewer than eight columns; reading further
                // would touch columns that belong to another band.
                const int32_t g = std::min(G, end - xs);
                for (int32_t y = 0; y < N; ++y) {
                    const float* re = p.data() + rowLen * y + xs;
                    const float* im = re + N;
                    for (int32_t j = 0; j < g; ++j) {
                        buf[rowLen * j + y] = re[j];
                        buf[rowLen * j + N + y] = im[j];
                    }
                }
                for (int32_t j = 0; j < g; ++j)
                    Transform1D(buf.data() + rowLen * j, buf.data() + rowLen * j + N, direction);
                for (int32_t y = 0; y < N; ++y) {
                    float* re = p.data() + rowLen * y + xs;
                    float* im = re + N;
                    for (int32_t j = 0; j < g; ++j) {
                        re[j] = buf[rowLen * j + y];
                        im[j] = buf[rowLen * j + N + y];
                    }
                }
            }
        });
        if (OnProgress)
            OnProgress(this, static_cast<int32_t>((x0 + cols - 1) * per1 + per1 * channel * N));
    }
}

// channel: 0 red, 1 green, 2 blue, 3 grey.
void TRSFtImage::TransformChannel(TRSBitmap& Square, int32_t channel, int32_t total) {
    const int32_t N = FFTN;
    TPlane& p = channel == 0 ? fftr : channel == 1 ? fftg : channel == 2 ? fftb : fftgray;
    // The pixels are real numbers, so the imaginary half of each row stays at the zeros set here.
    p.assign(static_cast<size_t>(N) * N * 2, 0.0f);
    const size_t rowLen = static_cast<size_t>(N) * 2;
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    float mx = 0;
    for (int32_t y = 0; y < N; ++y) {
        const auto* s = static_cast<const uint8_t*>(Square.GetScanLine(y));
        float* row = p.data() + rowLen * y;
        for (int32_t x = 0; x < N; ++x) {
            const uint8_t* px = s + static_cast<size_t>(x) * 3; // b, g, r
            int32_t v;
            // Grey weights count as hundredths: weights of 30, 59 and 11 turn red 100, green 200,
            // blue 50 into 15350 / 100 = 153. For a colour, 2 - channel turns the red, green, blue
            // numbering into the blue, green, red byte order.
            if (channel == 3)
                v = (px[2] * w.r + px[1] * w.g + px[0] * w.b) / 100;
            else
                v = px[2 - channel];
            row[x] = static_cast<float>(v);
            mx = std::max(mx, row[x]);
        }
    }
    // Divide by the largest value; then (-1)^(x + y) puts the zero frequency at the centre.
    const float norm = std::max(mx, 1.0f);
    // Kept per channel for BuildBitmap. The divisor is at least 1, so an all-black plane is not
    // divided by zero.
    fNorm[channel] = norm;
    for (int32_t y = 0; y < N; ++y) {
        float* row = p.data() + rowLen * y;
        for (int32_t x = 0; x < N; ++x) {
            row[x] /= norm;
            // Flipping the sign of every other sample shifts the spectrum by N / 2 along both
            // axes, which saves moving the quadrants afterwards.
            if ((x + y) & 1)
                row[x] = -row[x];
        }
    }
    // Grey is the sole plane of its transform, so it counts as plane 0 for progress; passing 3
    // would start the percentage at 300.
    Transform2D(p, -1, channel == 3 ? 0 : channel, total);
}

// Drops the previous result before anything can fail, so an early return leaves no planes and the
// type rsitUnknown, which BuildBitmap and GetFTImage check. The picture is then centred in a black
// square and transformed plane by plane.
void TRSFtImage::BuildFT(TRSBitmap& Bitmap, TRSFtImageType ImageType) {
    fftr.clear();
    fftg.clear();
    fftb.clear();
    fftgray.clear();
    fImageType = TRSFtImageType::rsitUnknown;
    if (Bitmap.IsEmpty() || ImageType == TRSFtImageType::rsitUnknown)
        return;
    TRSBitmap conv;
    TRSBitmap* src = &Bitmap;
    const TRSPixelFormatSet& formats = procpixel::OpFormats(TRSProcOperation::FTCreateImage);
    // A picture in another format is converted in the local conv, and src points to whichever
    // bitmap is to be read.
    if (!procpixel::InFormats(Bitmap, formats)) {
        conv.Assign(&Bitmap);
        if (!procpixel::ConvertInto(conv, formats))
            return;
        src = &conv;
    }
    int32_t N = 0;
    CalcFFTImageSize(src->Width(), src->Height(), N);
    // At the limit of 16384 one plane takes 16384 * 16384 * 2 floats, or 2 GiB, and an RGB
    // transform three times that.
    if (N > kMaxFFTN)
        return;
    try {
        FFTN = N;
        InitTables(N);
        fOrigBitmapWidth = src->Width();
        fOrigBitmapHeight = src->Height();
        // The margins are halved with truncation: 600 x 400 in a square of 1024 gives offsets 212
        // and 312. BuildBitmap uses the same offsets to cut the picture out again.
        fOX = (N - src->Width()) / 2;
        fOY = (N - src->Height()) / 2;
        TRSBitmap square;
        if (!square.Allocate(N, N, TRSPixelFormat::rs24RGB))
            return;
        square.Fill(0.0);
        const size_t n = static_cast<size_t>(src->Width()) * 3;
        for (int32_t y = 0; y < src->Height(); ++y)
            std::copy_n(static_cast<const uint8_t*>(src->GetScanLine(y)), n,
                        static_cast<uint8_t*>(square.GetScanLine(y + fOY)) + static_cast<size_t>(fOX) * 3);
        if (ImageType == TRSFtImageType::rsitRGB) {
            for (int32_t c = 0; c < 3; ++c)
                TransformChannel(square, c, 3);
        } else {
            TransformChannel(square, 3, 1);
        }
        // Set last, so the object does not count as filled until all its planes are complete.
        fImageType = ImageType;
    } catch (const std::bad_alloc&) {
        // Memory may run out after some planes are done; a partial set is discarded so that the
        // edits and GetComplexImage do not work on it.
        fftr.clear();
        fftg.clear();
        fftb.clear();
        fftgray.clear();
        fImageType = TRSFtImageType::rsitUnknown;
    }
}

// The planes present, as pointers into this object, so edits through them change the stored
// spectrum. This lets the filters treat RGB and grey alike.
std::vector<TRSFtImage::TPlane*> TRSFtImage::Planes() {
    std::vector<TPlane*> v;
    for (TPlane* p : {&fftr, &fftg, &fftb, &fftgray})
        if (!p->empty())
            v.push_back(p);
    return v;
}

// Runs the inverse transform and cuts the source rectangle out of the square. With no transform
// present, Bitmap is left untouched.
void TRSFtImage::BuildBitmap(TRSBitmap& Bitmap) {
    if (fImageType == TRSFtImageType::rsitUnknown || FFTN <= 0)
        return;
    std::unique_ptr<TRSBitmap> alpha;
    // The alpha channel is taken off before the bitmap is allocated anew and put back below,
    // stretched to the new size.
    if (Bitmap.HasAlphaChannel())
        alpha = Bitmap.DetachAlphaChannel(false);
    if (!Bitmap.Allocate(fOrigBitmapWidth, fOrigBitmapHeight, TRSPixelFormat::rs24RGB))
        return;
    if (alpha) {
        auto a = std::make_unique<TRSBitmap>();
        a->Allocate(fOrigBitmapWidth, fOrigBitmapHeight, TRSPixelFormat::rs8g);
        StretchNearest(alpha.get(), a.get());
        Bitmap.ReplaceAlphaChannel(std::move(a));
    }
    const int32_t N = FFTN;
    const size_t rowLen = static_cast<size_t>(N) * 2;
    const bool rgb = fImageType == TRSFtImageType::rsitRGB;
    const int32_t nplanes = rgb ? 3 : 1;
    for (int32_t c = 0; c < nplanes; ++c) {
        // c counts the passes for progress and the byte position, while ch selects the plane and
        // its divisor; for grey they are 0 and 3.
        const int32_t ch = rgb ? c : 3;
        // A copy on purpose: Transform2D works in place, and the stored spectrum must survive so
        // that it can be edited further and inverted again.
        TPlane p = ch == 0 ? fftr : ch == 1 ? fftg : ch == 2 ? fftb : fftgray;
        if (p.empty())
            continue;
        Transform2D(p, 1, c, nplanes);
        // Undo the centring sign and the division by the largest value.
        const float norm = fNorm[ch];
        for (int32_t y = 0; y < fOrigBitmapHeight; ++y) {
            // Just the real half of the row is read. An edit that treats mirrored frequencies
            // differently leaves an imaginary part too, and that is dropped.
            const float* row = p.data() + rowLen * (y + fOY);
            auto* d = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
            for (int32_t x = 0; x < fOrigBitmapWidth; ++x) {
                const int32_t sx = x + fOX;
                float v = row[sx] * norm;
                // The parity must come from the position in the square, as in TransformChannel.
                // Using x + y of the picture would invert every sign whenever fOX + fOY is odd.
                if ((sx + y + fOY) & 1)
                    v = -v;
                const uint8_t b = RoundToByte(v);
                if (rgb)
                    d[static_cast<size_t>(x) * 3 + 2 - c] = b;
                else
                    d[x * 3] = d[x * 3 + 1] = d[x * 3 + 2] = b;
            }
        }
    }
}

// Scales each plane by its own lowest and highest logarithm, so brightness cannot be compared
// between the colours of the picture. The planes themselves are not changed.
void TRSFtImage::GetFTImage(TRSBitmap& Bitmap) {
    if (fImageType == TRSFtImageType::rsitUnknown || FFTN <= 0)
        return;
    const int32_t N = FFTN;
    if (!Bitmap.Allocate(N, N, TRSPixelFormat::rs24RGB))
        return;
    const size_t rowLen = static_cast<size_t>(N) * 2;
    const bool rgb = fImageType == TRSFtImageType::rsitRGB;
    // The logarithms are held until the whole plane is scanned, since its range must be known
    // before a pixel can be scaled.
    std::vector<float> v(static_cast<size_t>(N) * N);
    for (int32_t c = 0; c < (rgb ? 3 : 1); ++c) {
        const TPlane& p = rgb ? (c == 0 ? fftr : c == 1 ? fftg : fftb) : fftgray;
        float lo = 1e20f, hi = -1e20f;
        for (int32_t y = 0; y < N; ++y)
            for (int32_t x = 0; x < N; ++x) {
                const float re = p[rowLen * y + x], im = p[rowLen * y + N + x];
                const float m = std::sqrt(re * re + im * im);
                // A zero coefficient, such as one removed by a filter, has no logarithm and is
                // entered as 0; minus infinity would ruin the range.
                const float l = m > 0 ? std::log(std::sqrt(m)) : 0.0f;
                v[static_cast<size_t>(y) * N + x] = l;
                lo = std::min(lo, l);
                hi = std::max(hi, l);
            }
        if (lo > -0.00001f && lo < 0.00001f)
            lo = 0;
        // In double, with a hair of slack, so the greatest value maps to 255 and not 254.
        const double scale = hi != lo ? 255.0 / (static_cast<double>(hi) - lo) : 0.0;
        for (int32_t y = 0; y < N; ++y) {
            auto* d = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
            for (int32_t x = 0; x < N; ++x) {
                // With lo = -2 and hi = 3 the scale is 51, so 3 gives 255 and 0.5 gives 127.5,
                // stored as 127. A plane of equal values has scale 0 and comes out black.
                const double s = scale * (static_cast<double>(v[static_cast<size_t>(y) * N + x]) - lo) + 1e-6;
                const uint8_t b = ClampByte(static_cast<int32_t>(std::clamp(s, -1.0, 256.0)));
                if (rgb)
                    d[static_cast<size_t>(x) * 3 + 2 - c] = b;
                else
                    d[x * 3] = d[x * 3 + 1] = d[x * 3 + 2] = b;
            }
        }
    }
}

// The pointers lead into the stored planes, so writing through them edits the spectrum. They must
// not be kept across BuildFT or Assign, which refill the planes. A position outside the square
// gives all null pointers.
TRSComplexColor TRSFtImage::GetComplexImage(int32_t x, int32_t y) {
    TRSComplexColor r;
    if (x < 0 || y < 0 || x >= FFTN || y >= FFTN)
        return r;
    // The imaginary part lies FFTN floats after the real one in the same row: for FFTN = 1024,
    // position (5, 2) is at 4101 and 5125.
    const size_t re = static_cast<size_t>(y) * FFTN * 2 + x, im = re + FFTN;
    if (!fftr.empty()) {
        r.real_Red = &fftr[re];
        r.imag_Red = &fftr[im];
    }
    if (!fftg.empty()) {
        r.real_Green = &fftg[re];
        r.imag_Green = &fftg[im];
    }
    if (!fftb.empty()) {
        r.real_Blue = &fftb[re];
        r.imag_Blue = &fftb[im];
    }
    if (!fftgray.empty()) {
        r.real_gray = &fftgray[re];
        r.imag_gray = &fftgray[im];
    }
    return r;
}

// Stores any given value, not just zero, in every listed plane. It does not check the position, so
// callers must keep x and y within 0..FFTN - 1.
void TRSFtImage::SetZero(const std::vector<TPlane*>& Ps, int32_t x, int32_t y, float vreal, float vimag) {
    const size_t re = static_cast<size_t>(y) * FFTN * 2 + x, im = re + FFTN;
    for (TPlane* p : Ps) {
        (*p)[re] = vreal;
        (*p)[im] = vimag;
    }
}

// The centre FFTN / 2 is where TransformChannel puts the zero frequency. Radius 0 removes that one
// coefficient, the plane's average; a negative radius removes nothing.
void TRSFtImage::HiPass(int32_t radius) {
    const std::vector<TPlane*> ps = Planes();
    const int32_t c = FFTN / 2;
    for (int32_t y = 0; y < FFTN; ++y)
        for (int32_t x = 0; x < FFTN; ++x) {
            const int32_t d =
                static_cast<int32_t>(std::sqrt(double(y - c) * (y - c) + double(x - c) * (x - c)));
            // Truncation widens the disc slightly: an offset of (3, 1) is 3.16 away, counts as 3
            // and is cleared at radius 3.
            if (d <= radius)
                SetZero(ps, x, y, 0, 0);
        }
}

// The complement of HiPass: for the same radius, each coefficient is cleared by exactly one of the
// two. The farthest one is the corner (0, 0), at 724 for FFTN = 1024, so a radius from there on
// changes nothing.
void TRSFtImage::LoPass(int32_t radius) {
    const std::vector<TPlane*> ps = Planes();
    const int32_t c = FFTN / 2;
    for (int32_t y = 0; y < FFTN; ++y)
        for (int32_t x = 0; x < FFTN; ++x) {
            const int32_t d =
                static_cast<int32_t>(std::sqrt(double(y - c) * (y - c) + double(x - c) * (x - c)));
            if (d > radius)
                SetZero(ps, x, y, 0, 0);
        }
}

void TRSFtImage::ClearZone(int32_t x1, int32_t y1, int32_t x2, int32_t y2, float vreal, float vimag) {
    const std::vector<TPlane*> ps = Planes();
    // The limits keep SetZero inside the planes: with FFTN = 256, (-10, 250)-(20, 300) becomes (0,
    // 250)-(20, 255). A rectangle with swapped corners, or one wholly outside, leaves the loops
    // empty.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, FFTN - 1);
    y2 = std::min(y2, FFTN - 1);
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x)
            SetZero(ps, x, y, vreal, vimag);
}

void TRSFtImage::ClearZone(TRSMask& mask, float vreal, float vimag) {
    const std::vector<TPlane*> ps = Planes();
    // Mask positions are taken directly as coefficient positions, without offset or scaling. The
    // box is cut to both the square and the mask's own size, so neither GetPixel nor SetZero is
    // asked for a position outside them.
    const int32_t x1 = std::max(mask.X1(), 0), y1 = std::max(mask.Y1(), 0);
    const int32_t x2 = std::min({mask.X2(), FFTN - 1, mask.Width() - 1});
    const int32_t y2 = std::min({mask.Y2(), FFTN - 1, mask.Height() - 1});
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x)
            if (mask.GetPixel(x, y) > 0)
                SetZero(ps, x, y, vreal, vimag);
}

} // namespace rs
