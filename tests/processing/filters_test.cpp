// Neighbourhood filters of the processing component: convolution and the user filter (and
// its file), Gaussian and motion blur, rank filters, median, sharpening and Sobel edges.
// Exact tables on small images, band-count independence, and cross-checks with ImageMagick
// on a real photo (skipped when the tool is missing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "proc_test_util.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "rsconvolve.h"
#include "rsrank.h"
#include "rssettings.h"
#include "sysutils.h"

namespace rs {
namespace filters_test {

using test::Bytes;
using test::MakeImage;
using test::Px;
namespace fs = std::filesystem;

const test::TConversionInstalled kConv;

// Band count (and storage) for one run; the settings come back afterwards.
class TBands {
  public:
    explicit TBands(int32_t Bands, bool File = false) {
        TRSRastrumGlobalSettings* s = GetGlobalSettings();
        fThreads = s->ImageProcMaxThreads();
        fMinSize = s->ImageProcThreadsMinSize();
        fFileSize = s->DefMinFileSize();
        fCores = s->DefaultCoresCount();
        s->SetImageProcMaxThreads(Bands);
        s->SetImageProcThreadsMinSize(1);
        s->SetDefMinFileSize(File ? 1 : std::numeric_limits<int64_t>::max());
        s->SetDefaultCoresCount(std::max(Bands, 8));
    }
    ~TBands() {
        TRSRastrumGlobalSettings* s = GetGlobalSettings();
        s->SetImageProcMaxThreads(fThreads);
        s->SetImageProcThreadsMinSize(fMinSize);
        s->SetDefMinFileSize(fFileSize);
        s->SetDefaultCoresCount(fCores);
    }

  private:
    int32_t fThreads;
    int64_t fMinSize, fFileSize;
    int32_t fCores;
};

// A component working on B with undo in memory.
struct TProc {
    TComponent owner;
    TRastrumProc proc{&owner};
    explicit TProc(TRSBitmap& B) {
        proc.SetAttachedRSBitmap(&B);
        proc.SetUndoLocation(TRSLocation::rsMemory);
    }
    TRastrumProc* operator->() { return &proc; }
};

std::unique_ptr<TRSBitmap> Uniform(int32_t W, int32_t H, TRGB C) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b->SetPixels(x, y, C);
    return b;
}

using test::SetPx;

TRGB Rgb(int r, int g, int b) {
    TRGB c;
    c.r = static_cast<uint8_t>(r);
    c.g = static_cast<uint8_t>(g);
    c.b = static_cast<uint8_t>(b);
    return c;
}

bool EqRGB(TRGB a, TRGB b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// ---------------------------------------------------------------------------
// Tools for the cross-checks.

std::string ImageMagick() {
    for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
        if (fs::exists(p))
            return p;
    return "";
}

fs::path TempDir() {
    fs::path d = fs::temp_directory_path() / ("rs_filters_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

bool ReadPPM(const fs::path& Path, TRSBitmap& B) {
    std::ifstream f(Path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxv = 0;
    f >> magic >> w >> h >> maxv;
    f.get();
    if (magic != "P6" || w <= 0 || h <= 0 || maxv != 255)
        return false;
    B.Allocate(w, h, TRSPixelFormat::rs24RGB);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        if (!f.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size())))
            return false;
        for (int x = 0; x < w; ++x)
            SetPx(B, x, y, Rgb(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]));
    }
    return true;
}

bool Shell(const std::string& Cmd) {
    return std::system((Cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// The photo of the processing tests, decoded by ImageMagick (so both sides see the same
// pixels).
bool LoadPhoto(const std::string& IM, TRSBitmap& B, fs::path& PPM) {
    PPM = TempDir() / "photo.ppm";
    return Shell(IM + " '" RS_TEST_DATA "/processing/photo_testorig.jpg' ppm:'" + PPM.string() + "'") &&
           ReadPPM(PPM, B);
}

// PSNR over the channels of the pixels at least Margin from every edge.
double PSNR(TRSBitmap& A, TRSBitmap& B, int32_t Margin = 0) {
    double se = 0;
    int64_t n = 0;
    for (int32_t y = Margin; y < A.Height() - Margin; ++y)
        for (int32_t x = Margin; x < A.Width() - Margin; ++x) {
            const TRGB a = Px(A, x, y), b = Px(B, x, y);
            for (int d : {a.r - b.r, a.g - b.g, a.b - b.b})
                se += d * d;
            n += 3;
        }
    return se == 0 ? 999 : 10 * std::log10(255.0 * 255.0 * n / se);
}

// ---------------------------------------------------------------------------
// Convolution.

TEST(ProcConvolve, KernelTables) {
    // 1 x 1 kernels: identity, halving with halves to even, clamping.
    auto img = std::make_unique<TRSBitmap>();
    img->Allocate(256, 1, TRSPixelFormat::rs24RGB);
    for (int32_t x = 0; x < 256; ++x)
        SetPx(*img, x, 0,
              Rgb(static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x), static_cast<uint8_t>(x)));
    struct Case {
        double k, f;
    } cases[] = {{1, 1}, {1, 0.5}, {-1, 1}, {3, 1}, {1, -0.25}};
    for (const Case& c : cases) {
        TRSBitmap b;
        b.Assign(img.get());
        TProc p(b);
        p->Convolve({c.k}, 1, 1, c.f);
        for (int32_t x = 0; x < 256; ++x) {
            const TRGB in = Px(*img, x, 0), out = Px(b, x, 0);
            auto expect = [&](int v) {
                return static_cast<int>(std::clamp(std::nearbyint(c.f * c.k * v), 0.0, 255.0));
            };
            ASSERT_EQ(out.r, expect(in.r)) << c.k << " " << c.f << " x " << x;
            ASSERT_EQ(out.g, expect(in.g)) << c.k << " " << c.f << " x " << x;
        }
        if (c.f == 0.5) {
            EXPECT_EQ(Px(b, 3, 0).r, 2); // 1.5 -> 2
            EXPECT_EQ(Px(b, 5, 0).r, 2); // 2.5 -> 2
            EXPECT_EQ(Px(b, 7, 0).r, 4); // 3.5 -> 4
        }
    }
}

TEST(ProcConvolve, BoxCornersRepeatTheEdge) {
    // 4 x 3 image, a 3 x 3 box of ones with factor 1/9: the corner pixel counts four
    // times, its edge neighbours twice, the inner one once.
    auto b = Uniform(4, 3, Rgb(0, 0, 0));
    const uint8_t v[3][4] = {{9, 18, 27, 36}, {45, 54, 63, 72}, {81, 90, 99, 108}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            SetPx(*b, x, y, Rgb(v[y][x], 0, 255));
    TProc p(*b);
    p->Convolve(std::vector<double>(9, 1.0), 3, 3, 1.0 / 9);
    auto at = [&](int x, int y) { return v[std::clamp(y, 0, 2)][std::clamp(x, 0, 3)]; };
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            double s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    s += at(x + dx, y + dy);
            EXPECT_EQ(Px(*b, x, y).r, static_cast<int>(std::nearbyint(s / 9))) << x << "," << y;
            EXPECT_EQ(Px(*b, x, y).b, 255);
        }
    // Top-left: (4 * 9 + 2 * 18 + 2 * 45 + 54) / 9 = 24.
    EXPECT_EQ(Px(*b, 0, 0).r, 24);
}

TEST(ProcConvolve, OneBandEqualsEightAndFileRows) {
    auto src = MakeImage(301, 203, TRSPixelFormat::rs24RGB, 7);
    const std::vector<double> k = {0.5,  -1,  2,   0.25, 1.5,  -0.75, 1,   0.125,
                                   -0.3, 0.6, 0.2, 0.1,  -0.2, 0.7,   0.05};
    std::vector<uint8_t> ref;
    for (auto [bands, file] : {std::pair{1, false}, {8, false}, {3, false}, {1, true}}) {
        TBands env(bands, file);
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->Convolve(k, 5, 3, 0.37);
        if (ref.empty())
            ref = Bytes(b);
        else
            EXPECT_EQ(Bytes(b), ref) << bands << " bands, file " << file;
    }
    // And the few-rows case: more bands than rows.
    auto thin = MakeImage(5000, 2, TRSPixelFormat::rs24RGB, 9);
    std::vector<uint8_t> one;
    for (int32_t bands : {1, 8}) {
        TBands env(bands);
        TRSBitmap b;
        b.Assign(thin.get());
        TProc p(b);
        p->Convolve(std::vector<double>(9, 1.0), 3, 3, 1.0 / 9);
        if (one.empty())
            one = Bytes(b);
        else
            EXPECT_EQ(Bytes(b), one);
    }
}

TEST(ProcConvolve, MalformedKernelsAreRefusedFactorZeroStillRecords) {
    auto src = MakeImage(20, 10, TRSPixelFormat::rs24RGB, 3);
    struct Case {
        std::vector<double> k;
        int32_t w, h;
    } bad[] = {{std::vector<double>(8, 1.0), 3, 3},
               {std::vector<double>(4, 1.0), 2, 2},
               {std::vector<double>(6, 1.0), 2, 3},
               {{}, 0, 0},
               {std::vector<double>(9, 1.0), 9, -1}};
    for (const Case& c : bad) {
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->Convolve(c.k, c.w, c.h, 1);
        EXPECT_EQ(Bytes(b), Bytes(*src)) << c.w << "x" << c.h;
        EXPECT_EQ(p->UndoCount(), 0) << c.w << "x" << c.h;
    }
    TRSBitmap b;
    b.Assign(src.get());
    TProc p(b);
    p->Convolve(std::vector<double>(9, 1.0), 3, 3, 0);
    EXPECT_EQ(Bytes(b), Bytes(*src));
    EXPECT_EQ(p->UndoCount(), 1);
    EXPECT_EQ(p->UndoCaptions(0), "Convolve");
}

TEST(ProcConvolve, CallerKernelUntouchedAndUndoRestores) {
    auto src = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 11);
    TRSBitmap b;
    b.Assign(src.get());
    TProc p(b);
    const std::vector<double> k = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    const std::vector<double> kept = k;
    p->Convolve(k, 3, 3, 1);
    EXPECT_EQ(k, kept);
    EXPECT_NE(Bytes(b), Bytes(*src));
    p->Undo(false);
    EXPECT_EQ(Bytes(b), Bytes(*src));
}

// ---------------------------------------------------------------------------
// The 3 x 3 user filter, its file and the presets.

TEST(ProcUserFilter, AbsoluteSumDivisorAndFormats) {
    TGraphFilter edges{{{-1, -1, -1}, {-1, 8, -1}, {-1, -1, -1}}, 1};
    auto b = Uniform(7, 7, Rgb(200, 200, 200));
    SetPx(*b, 3, 3, Rgb(20, 200, 0));
    TProc p(*b);
    p->ApplyFilter(edges);
    // A uniform area becomes 0; the dark pixel's sum is negative and becomes bright.
    EXPECT_TRUE(EqRGB(Px(*b, 0, 0), Rgb(0, 0, 0)));
    EXPECT_TRUE(EqRGB(Px(*b, 3, 3), Rgb(255, 0, 255)));
    // Its neighbours: 200 * 8 - 7 * 200 - v: |200 - v|.
    EXPECT_TRUE(EqRGB(Px(*b, 2, 3), Rgb(180, 0, 200)));

    // Divisor 0 behaves as 1, and a sum truncates toward zero after the absolute value.
    for (int32_t div : {0, 1, 7}) {
        TGraphFilter f{{{0, 0, 0}, {0, 3, 0}, {0, 0, 0}}, div};
        auto u = Uniform(3, 3, Rgb(40, 50, 60));
        TProc q(*u);
        q->ApplyFilter(f);
        const int d = div == 0 ? 1 : div;
        EXPECT_TRUE(EqRGB(Px(*u, 1, 1), Rgb(static_cast<uint8_t>(std::min(120 / d, 255)),
                                            static_cast<uint8_t>(std::min(150 / d, 255)),
                                            static_cast<uint8_t>(std::min(180 / d, 255)))))
            << div;
    }

    // The grey form on rs8g matches the colour form on a grey image.
    auto g = MakeImage(33, 17, TRSPixelFormat::rs8g, 5);
    auto c = std::make_unique<TRSBitmap>();
    c->Allocate(33, 17, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 33; ++x) {
            const uint8_t v = static_cast<const uint8_t*>(g->GetScanLine(y))[x];
            SetPx(*c, x, y, Rgb(v, v, v));
        }
    const TGraphFilter emboss = GetPresetFilter(3);
    ApplyGraphFilter8(*g, emboss, 0, 0, 33, 17);
    ApplyGraphFilter24(*c, emboss, 0, 0, 33, 17);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 33; ++x)
            ASSERT_EQ(static_cast<const uint8_t*>(g->GetScanLine(y))[x], Px(*c, x, y).g) << x << "," << y;
    // Each routine ignores the other's format.
    auto before = Bytes(*g);
    ApplyGraphFilter24(*g, emboss, 0, 0, 33, 17);
    EXPECT_EQ(Bytes(*g), before);
}

TEST(ProcUserFilter, FileIsExactlyTheHeaderAndTheRecord) {
    const fs::path path = TempDir() / "user.flt";
    TGraphFilter f{{{1, -2, 3}, {-4, 70000, -6}, {7, -8, 9}}, -300};
    SaveGraphFilter(path.string(), f);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 43u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2], 3);
    // Little-endian Int32s, row-major, then the divisor.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + 11)),
              (std::vector<uint8_t>{1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 19, bytes.begin() + 23)),
              (std::vector<uint8_t>{0x70, 0x11, 0x01, 0x00}));
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 39, bytes.end())),
              (std::vector<uint8_t>{0xD4, 0xFE, 0xFF, 0xFF}));

    TGraphFilter g;
    EXPECT_TRUE(LoadGraphFilter(path.string(), g));
    EXPECT_EQ(std::memcmp(&g, &f, sizeof g), 0);

    // Short or wrong files leave the filter as it was.
    const TGraphFilter keep = GetPresetFilter(8);
    auto write = [&](std::vector<uint8_t> b) {
        std::ofstream o(path, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    std::vector<uint8_t> shortFile(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> wrongHead = bytes;
    wrongHead[2] = 2;
    for (const auto& content :
         {shortFile, wrongHead, std::vector<uint8_t>{1, 3, 3}, std::vector<uint8_t>{}}) {
        write(content);
        TGraphFilter h = keep;
        EXPECT_FALSE(LoadGraphFilter(path.string(), h)) << content.size();
        EXPECT_EQ(std::memcmp(&h, &keep, sizeof h), 0) << content.size();
    }
    // A longer file reads the first record.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0x55);
    write(longer);
    TGraphFilter h;
    EXPECT_TRUE(LoadGraphFilter(path.string(), h));
    EXPECT_EQ(std::memcmp(&h, &f, sizeof h), 0);

    EXPECT_THROW(LoadGraphFilter((TempDir() / "missing.flt").string(), h), EFOpenError);
    fs::remove(path);
}

TEST(ProcUserFilter, Presets) {
    ASSERT_EQ(PresetFilterCount(), 9);
    const char* names[] = {"None",        "Blur",        "Edges",      "Emboss",    "High Pass 1",
                           "High Pass 2", "High Pass 3", "Low Pass 1", "Low Pass 2"};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(GetPresetFilterName(i), names[i]);
    EXPECT_EQ(GetPresetFilter(0).Divisor, 0);
    EXPECT_EQ(GraphFilterToText(GetPresetFilter(1)), "1/91/91/91/91/91/91/91/91/9");
    EXPECT_EQ(GraphFilterToText(GetPresetFilter(6)), "1/1-2/11/1-2/15/1-2/11/1-2/11/1");
    EXPECT_THROW(GetPresetFilter(9), EListError);
    EXPECT_THROW(GetPresetFilter(-1), EListError);

    // "None" leaves the image as it was (divisor 0 taken as 1), with an undo entry.
    auto src = MakeImage(25, 14, TRSPixelFormat::rs24RGB, 2);
    TRSBitmap b;
    b.Assign(src.get());
    TProc p(b);
    p->ApplyFilterPreset(0);
    EXPECT_EQ(Bytes(b), Bytes(*src));
    EXPECT_EQ(p->UndoCount(), 1);
    EXPECT_EQ(p->UndoCaptions(0), "Filter");
    EXPECT_THROW(p->ApplyFilterPreset(9), EListError);
    // "Blur" agrees with the convolution of the same box (9 ones / 9, integer division
    // against rounding: never more than one apart).
    p->ApplyFilterPreset(1);
    TRSBitmap c;
    c.Assign(src.get());
    TProc q(c);
    q->Convolve(std::vector<double>(9, 1.0), 3, 3, 1.0 / 9);
    const auto x = Bytes(b), y = Bytes(c);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_LE(std::abs(x[i] - y[i]), 1) << i;
}

// ---------------------------------------------------------------------------
// Blur.

TEST(ProcBlur, AgainstImageMagickAndLimits) {
    auto src = MakeImage(30, 20, TRSPixelFormat::rs24RGB, 13);
    {
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->Blur(0);
        EXPECT_EQ(Bytes(b), Bytes(*src));
        EXPECT_EQ(p->UndoCaptions(0), "Blur");
    }
    {
        // One pixel wide, uniform: stays uniform.
        auto u = Uniform(1, 40, Rgb(77, 88, 99));
        const auto before = Bytes(*u);
        TProc p(*u);
        p->Blur(5);
        EXPECT_EQ(Bytes(*u), before);
    }
    const std::string im = ImageMagick();
    ASSERT_FALSE(im.empty()) << test::NotInstalled("ImageMagick's convert", "imagemagick");
    TRSBitmap photo;
    fs::path ppm;
    ASSERT_TRUE(LoadPhoto(im, photo, ppm));
    const fs::path out = TempDir() / "blur2.ppm";
    ASSERT_TRUE(Shell(im + " '" + ppm.string() + "' -gaussian-blur 0x2 ppm:'" + out.string() + "'"));
    TRSBitmap ref;
    ASSERT_TRUE(ReadPPM(out, ref));
    TProc p(photo);
    p->Blur(2);
    const double db = PSNR(photo, ref);
    std::printf("[ figure ] Gaussian blur sigma 2 vs ImageMagick: %.2f dB\n", db);
    EXPECT_GE(db, 40.0);
}

TEST(ProcBlur, MotionBlurDirectionTapsAndAlpha) {
    // A white dot on black: angle 0 takes pixels to the right, so the dot spreads to its
    // left; 90 takes the rows below, so it spreads upward. Radius 0 still uses 3 taps.
    struct Case {
        double angle;
        int32_t dx, dy; // direction the dot spreads to
    } cases[] = {{0, -1, 0}, {90, 0, -1}, {180, 1, 0}, {270, 0, 1}};
    for (const Case& c : cases) {
        auto b = Uniform(21, 21, Rgb(0, 0, 0));
        SetPx(*b, 10, 10, Rgb(255, 255, 255));
        TProc p(*b);
        p->MotionBlur(c.angle, 0, 1);
        std::set<std::pair<int, int>> lit;
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 21; ++x)
                if (Px(*b, x, y).r != 0)
                    lit.insert({x, y});
        const std::set<std::pair<int, int>> expect = {
            {10, 10}, {10 + c.dx, 10 + c.dy}, {10 + 2 * c.dx, 10 + 2 * c.dy}};
        EXPECT_EQ(lit, expect) << c.angle;
        EXPECT_GT(Px(*b, 10, 10).r, Px(*b, 10 + 2 * c.dx, 10 + 2 * c.dy).r) << c.angle;
    }
    // Sigma 0 does nothing; one row with a progress handler does not fail; the alpha
    // channel is blurred too.
    auto row = MakeImage(50, 1, TRSPixelFormat::rs24RGB, 4);
    test::FillPattern(*row->AlphaChannel(), 8);
    row->AlphaChannel()->SetFull(false);
    const auto before = Bytes(*row);
    TProc p(*row);
    std::vector<int32_t> seen;
    p->OnProgress = [&](TObject*, int32_t per) { seen.push_back(per); };
    p->MotionBlur(0, 3, 0);
    EXPECT_EQ(Bytes(*row), before);
    p->MotionBlur(0, 3, 2);
    EXPECT_NE(Bytes(*row), before);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    for (int32_t v : seen)
        EXPECT_LE(v, 100);
    // The alpha's last pixel is a mix of itself only (taps clamp at the right edge).
    const auto* a = static_cast<const uint8_t*>(row->AlphaChannel()->GetScanLine(0));
    EXPECT_EQ(a[49], before[before.size() - 1]);
}

// ---------------------------------------------------------------------------
// Rank filters.

TEST(ProcMorphology, SingleWhitePixel) {
    struct Case {
        void (TRastrumProc::*op)(int32_t);
        int32_t lit; // white pixels afterwards
        const char* caption;
    } cases[] = {{&TRastrumProc::Maximum, 9, "Maximum"},
                 {&TRastrumProc::Minimum, 0, "Minimum"},
                 {&TRastrumProc::Opening, 0, "Opening"},
                 {&TRastrumProc::Closing, 1, "Closing"}};
    for (TRSPixelFormat pf : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs1g}) {
        for (const Case& c : cases) {
            TRSBitmap b;
            b.Allocate(9, 7, pf);
            b.Fill(0.0);
            if (pf == TRSPixelFormat::rs1g)
                static_cast<uint8_t*>(b.GetScanLine(3))[0] |= 0x80 >> 4;
            else
                SetPx(b, 4, 3, Rgb(255, 255, 255));
            TProc p(b);
            (p.proc.*c.op)(1);
            int32_t lit = 0;
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 9; ++x) {
                    const bool on =
                        pf == TRSPixelFormat::rs1g
                            ? (static_cast<const uint8_t*>(b.GetScanLine(y))[x >> 3] >> (7 - (x & 7))) & 1
                            : Px(b, x, y).g == 255;
                    lit += on;
                    if (c.lit == 9) {
                        EXPECT_EQ(on, std::abs(x - 4) <= 1 && std::abs(y - 3) <= 1) << x << "," << y;
                    }
                }
            EXPECT_EQ(lit, c.lit) << c.caption << " " << static_cast<int>(pf);
            EXPECT_EQ(p->UndoCaptions(0), c.caption);
        }
    }
}

TEST(ProcMorphology, WholePixelsTiesAndEdges) {
    // Whole pixels move: only input colours appear.
    auto src = MakeImage(31, 23, TRSPixelFormat::rs24RGB, 21);
    std::set<uint32_t> colours;
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 31; ++x) {
            const TRGB c = Px(*src, x, y);
            colours.insert(c.r << 16 | c.g << 8 | c.b);
        }
    for (auto op : {&TRastrumProc::Maximum, &TRastrumProc::Closing}) {
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        (p.proc.*op)(2);
        for (int32_t y = 0; y < 23; ++y)
            for (int32_t x = 0; x < 31; ++x) {
                const TRGB c = Px(b, x, y);
                ASSERT_TRUE(colours.count(c.r << 16 | c.g << 8 | c.b)) << x << "," << y;
            }
    }
    // Equal greys: the first in the window's row-by-row scan wins; an all-black window keeps
    // the centre. Pure red (grey 53) and a blue of the same grey weight.
    auto b = Uniform(5, 5, Rgb(0, 0, 0));
    SetPx(*b, 1, 1, Rgb(255, 0, 0)); // grey 21 * 255 / 100 = 53
    SetPx(*b, 3, 3, Rgb(0, 0, 255)); // grey 8 * 255 / 100 = 20
    SetPx(*b, 3, 1, Rgb(0, 76, 0));  // grey 71 * 76 / 100 = 53: same as the red
    TProc p(*b);
    p->Maximum(1);
    EXPECT_TRUE(EqRGB(Px(*b, 2, 2), Rgb(255, 0, 0))); // red met before green
    EXPECT_TRUE(EqRGB(Px(*b, 2, 1), Rgb(255, 0, 0)));
    EXPECT_TRUE(EqRGB(Px(*b, 4, 4), Rgb(0, 0, 255)));
    // A negative window keeps everything.
    auto c = MakeImage(10, 10, TRSPixelFormat::rs24RGB, 3);
    const auto before = Bytes(*c);
    TProc q(*c);
    q->Minimum(-1);
    EXPECT_EQ(Bytes(*c), before);
    // Band count does not matter.
    std::vector<uint8_t> ref;
    for (int32_t bands : {1, 8}) {
        TBands env(bands);
        TRSBitmap d;
        d.Assign(src.get());
        TProc r(d);
        r->Opening(1);
        if (ref.empty())
            ref = Bytes(d);
        else
            EXPECT_EQ(Bytes(d), ref);
    }
}

TEST(ProcMorphology, WindowClampsToTheRectangle) {
    // A selection rectangle: pixels outside it take no part and do not change.
    auto b = Uniform(10, 10, Rgb(0, 0, 0));
    SetPx(*b, 6, 5, Rgb(255, 255, 255)); // just outside the rectangle 2..5 x 2..5
    TRSBitmap copy;
    copy.Assign(b.get());
    TProc p(*b);
    p->SetSelected(true);
    p->SetSelectedRect(TRect{2, 2, 6, 6});
    p->Maximum(1);
    EXPECT_EQ(Bytes(*b), Bytes(copy));
}

// ---------------------------------------------------------------------------
// Median, Wallis-free: the median-driven filter.

TEST(ProcMedian, ResultAtItsOwnColumnBordersAndModes) {
    // A lone odd pixel in a uniform area: the median filter (threshold 0: every pixel takes
    // the window pixel nearest to the mean) removes it at its own place and changes nothing
    // else.
    const TRGB ground{100, 120, 140};
    auto b = Uniform(12, 9, ground);
    SetPx(*b, 5, 4, Rgb(250, 10, 30));
    TProc p(*b);
    p->MedianFilter(3, 3, 50, 50, 50, 0, TRSMedFilType::mfMedianFilter);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x)
            EXPECT_TRUE(EqRGB(Px(*b, x, y), ground)) << x << "," << y;
    EXPECT_EQ(p->UndoCaptions(0), "Median Filter");

    // 3 x 3 leaves the outer rows and columns as they were.
    auto src = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 31);
    TRSBitmap m;
    m.Assign(src.get());
    TProc q(m);
    q->MedianFilter(3, 3, 50, 50, 50, 60, TRSMedFilType::mfMedianFilter);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (x == 0 || y == 0 || x == 39 || y == 29) {
                ASSERT_TRUE(EqRGB(Px(m, x, y), Px(*src, x, y))) << x << "," << y;
            }
    EXPECT_NE(Bytes(m), Bytes(*src));

    // Edge extraction gives only black and white (white borders).
    TRSBitmap e;
    e.Assign(src.get());
    TProc r(e);
    r->MedianFilter(5, 5, 50, 60, 50, 40, TRSMedFilType::mfEdgeExtract);
    bool black = false;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const TRGB c = Px(e, x, y);
            ASSERT_TRUE(EqRGB(c, Rgb(0, 0, 0)) || EqRGB(c, Rgb(255, 255, 255))) << x << "," << y;
            black |= c.r == 0;
            if (x < 2 || y < 2 || x > 37 || y > 27) {
                ASSERT_EQ(c.r, 255);
            }
        }
    EXPECT_TRUE(black);

    // Parameters without a meaning are refused before anything changes: a one-pixel
    // window, and the sharpening multiplier that zeroes its divisor (109).
    struct Bad {
        int32_t wx, wy, mult;
        TRSMedFilType op;
    } bad[] = {{1, 1, 50, TRSMedFilType::mfEdgeExtract},
               {1, 1, 50, TRSMedFilType::mfMedianFilter},
               {3, 3, 109, TRSMedFilType::mfSharpen},
               {5, 5, 109, TRSMedFilType::mfSharpen},
               {0, 3, 50, TRSMedFilType::mfMedianFilter}};
    for (const Bad& c : bad) {
        TRSBitmap d;
        d.Assign(src.get());
        TProc s(d);
        s->MedianFilter(c.wx, c.wy, 50, 50, c.mult, 50, c.op);
        EXPECT_EQ(Bytes(d), Bytes(*src));
        EXPECT_EQ(s->UndoCount(), 0);
    }
    // Sharpen with a sane multiplier changes the image; band counts agree.
    std::vector<uint8_t> ref;
    for (int32_t bands : {1, 8}) {
        TBands env(bands);
        TRSBitmap d;
        d.Assign(src.get());
        TProc s(d);
        s->MedianFilter(5, 3, 50, 50, 100, 50, TRSMedFilType::mfSharpen);
        EXPECT_NE(Bytes(d), Bytes(*src));
        if (ref.empty())
            ref = Bytes(d);
        else
            EXPECT_EQ(Bytes(d), ref);
    }
}

// The median-driven filter written the plain way for one pixel away from the borders: the
// histogram counted afresh, the quantile levels as the first level whose cumulative count
// exceeds each target, the nearest-to-mean neighbour by a full scan.
TRGB MedianRef(TRSBitmap& B, int32_t x, int32_t y, int32_t WX, int32_t WY, int32_t Brightness,
               int32_t Contrast, int32_t Multiplier, int32_t Threshold, TRSMedFilType Op) {
    const int32_t N = WX * WY, hx = WX / 2, hy = WY / 2, q = N / 4;
    int32_t t25 = q, t50 = N / 2, t75 = q * 3;
    const double offset = (Brightness - 50) * 5.1;
    const int32_t T = static_cast<int32_t>(Threshold * 2.56);
    double G = 0, H = 0;
    if (Op == TRSMedFilType::mfMedianFilter) {
        const double k = (Threshold - 50) * 0.02;
        t25 = q - static_cast<int32_t>(k * q);
        t75 = static_cast<int32_t>(k * t25) + q * 3;
    } else if (Op == TRSMedFilType::mfSharpen) {
        const double J = (5.36 - 0.04 * Multiplier) * (N - 1);
        G = J + 1;
        H = 1 / (J + 1 - N);
    } else {
        G = N;
        H = Contrast * 0.5 / (N - 1);
    }
    int hist[256] = {};
    int64_t s[3] = {0, 0, 0};
    for (int32_t yy = y - hy; yy <= y + hy; ++yy)
        for (int32_t xx = x - hx; xx <= x + hx; ++xx) {
            const TRGB p = Px(B, xx, yy);
            ++hist[(p.r * 54 + p.g * 182 + p.b * 20) >> 8];
            if (yy != y || xx != x) {
                s[0] += p.r;
                s[1] += p.g;
                s[2] += p.b;
            }
        }
    auto level = [&](int32_t t) {
        int32_t cum = 0;
        for (int32_t l = 0; l < 256; ++l) {
            cum += hist[l];
            if (cum > t)
                return l;
        }
        return 255;
    };
    const int32_t p25 = level(t25), p50 = level(t50), p75 = level(t75);
    const TRGB c = Px(B, x, y);
    if (Op == TRSMedFilType::mfEdgeExtract) {
        const int32_t v = ClampByte(
            static_cast<int32_t>((c.g * static_cast<double>(N) - p50 * static_cast<double>(N)) * H + offset));
        return 255 - v < T ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
    }
    if (Op == TRSMedFilType::mfMedianFilter && T > 0 && std::abs(c.r - p50) < p75 - p25 &&
        std::abs(c.g - p50) < p75 - p25 && std::abs(c.b - p50) < p75 - p25)
        return c;
    int32_t m[3];
    for (int k = 0; k < 3; ++k)
        m[k] = ClampByte(static_cast<int32_t>(s[k] * (1.0 / (N - 1))));
    TRGB best{};
    int32_t bestD = 1 << 30;
    for (int32_t yy = y - hy; yy <= y + hy; ++yy)
        for (int32_t xx = x - hx; xx <= x + hx; ++xx) {
            if (yy == y && xx == x)
                continue;
            const TRGB p = Px(B, xx, yy);
            const int32_t d = std::abs(p.r - m[0]) + std::abs(p.g - m[1]) + std::abs(p.b - m[2]);
            if (d < bestD) {
                bestD = d;
                best = p;
            }
        }
    if (Op == TRSMedFilType::mfMedianFilter)
        return best;
    auto ch = [&](int cc, int mm) {
        return ClampByte(static_cast<int32_t>((cc * G - mm * static_cast<double>(N)) * H + offset));
    };
    return Rgb(ch(c.r, best.r), ch(c.g, best.g), ch(c.b, best.b));
}

TEST(ProcMedian, SlidingWindowMatchesThePlainDefinition) {
    auto src = MakeImage(34, 17, TRSPixelFormat::rs24RGB, 81);
    // Smooth it a little so that the quantile test keeps some pixels and not others.
    {
        TProc p(*src);
        p->Blur(1);
    }
    struct Case {
        int32_t wx, wy, bright, contrast, mult, thr;
        TRSMedFilType op;
    } cases[] = {{3, 3, 50, 50, 50, 50, TRSMedFilType::mfMedianFilter},
                 {5, 5, 50, 50, 50, 30, TRSMedFilType::mfMedianFilter},
                 {5, 3, 50, 50, 50, 0, TRSMedFilType::mfMedianFilter},
                 {3, 5, 60, 50, 100, 50, TRSMedFilType::mfSharpen},
                 {5, 5, 40, 80, 50, 30, TRSMedFilType::mfEdgeExtract}};
    for (const Case& c : cases) {
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->MedianFilter(c.wx, c.wy, c.bright, c.contrast, c.mult, c.thr, c.op);
        for (int32_t y = c.wy / 2; y < 17 - c.wy / 2; ++y)
            for (int32_t x = c.wx / 2; x < 34 - c.wx / 2; ++x)
                ASSERT_TRUE(EqRGB(Px(b, x, y), MedianRef(*src, x, y, c.wx, c.wy, c.bright, c.contrast, c.mult,
                                                         c.thr, c.op)))
                    << c.wx << "x" << c.wy << " mode " << static_cast<int>(c.op) << " at " << x << "," << y;
    }
}

// ---------------------------------------------------------------------------
// Sharpening and edges.

// The local-mean sharpening written the plain way: the window clipped to the bitmap,
// without the own row and column.
TRGB SharpenRef(TRSBitmap& B, int32_t x, int32_t y, int32_t N, double I) {
    const int32_t h = N / 2;
    int64_t s[3] = {0, 0, 0};
    int32_t rows = 0, cols = 0;
    for (int32_t yy = std::max(0, y - h); yy <= std::min(B.Height() - 1, y + h); ++yy)
        if (yy != y)
            ++rows;
    for (int32_t xx = std::max(0, x - h); xx <= std::min(B.Width() - 1, x + h); ++xx)
        if (xx != x)
            ++cols;
    for (int32_t yy = std::max(0, y - h); yy <= std::min(B.Height() - 1, y + h); ++yy)
        for (int32_t xx = std::max(0, x - h); xx <= std::min(B.Width() - 1, x + h); ++xx) {
            if (yy == y || xx == x)
                continue;
            const TRGB c = Px(B, xx, yy);
            s[0] += c.r;
            s[1] += c.g;
            s[2] += c.b;
        }
    const TRGB c = Px(B, x, y);
    const int v[3] = {c.r, c.g, c.b};
    uint8_t o[3];
    for (int k = 0; k < 3; ++k) {
        const int64_t mean = rows * cols > 0 ? s[k] / (rows * cols) : 0;
        o[k] = ClampByte(
            static_cast<int32_t>(std::clamp(v[k] + (v[k] - static_cast<double>(mean)) * I / 10, -1e6, 1e6)));
    }
    return Rgb(o[0], o[1], o[2]);
}

TEST(ProcSharpen, LocalMeanMatchesThePlainDefinition) {
    auto src = MakeImage(37, 26, TRSPixelFormat::rs24RGB, 41);
    struct Case {
        int32_t intensity, neighbourhood;
    } cases[] = {{0, 3}, {10, 1}, {7, 3}, {25, 4}, {15, 7}, {-5, 5}};
    for (const Case& c : cases) {
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->Sharpen(c.intensity, c.neighbourhood);
        for (int32_t y = 0; y < 26; ++y)
            for (int32_t x = 0; x < 37; ++x)
                ASSERT_TRUE(EqRGB(Px(b, x, y), SharpenRef(*src, x, y, c.neighbourhood, c.intensity)))
                    << c.intensity << "/" << c.neighbourhood << " at " << x << "," << y;
        if (c.intensity == 0) {
            EXPECT_EQ(Bytes(b), Bytes(*src));
        }
    }
    // rs32RGB: the fourth byte stays.
    auto q = MakeImage(9, 8, TRSPixelFormat::rs32RGB, 43);
    const auto before = Bytes(*q);
    TProc p(*q);
    p->Sharpen(20, 3);
    const auto after = Bytes(*q);
    for (size_t i = 3; i < after.size(); i += 4)
        ASSERT_EQ(after[i], before[i]);
    EXPECT_NE(after, before);
}

TEST(ProcSharpen, UnsharpMaskThresholdAndImageMagick) {
    auto src = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 51);
    TRSBitmap blurred;
    blurred.Assign(src.get());
    {
        TProc p(blurred);
        p->Blur(1.5);
    }
    TRSBitmap b;
    b.Assign(src.get());
    TProc p(b);
    p->UnsharpMask(1.5, 0.8, 1.0);
    EXPECT_EQ(p->UndoCaptions(0), "Unsharpen");
    const auto s = Bytes(*src), o = Bytes(b), bl = Bytes(blurred);
    int changed = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const int d = s[i] - bl[i];
        if (std::abs(d) < 128)
            ASSERT_EQ(o[i], s[i]) << i;
        else {
            ASSERT_EQ(o[i], ClampByte(static_cast<int32_t>(std::nearbyint(s[i] + d * 0.8)))) << i;
            ++changed;
        }
    }
    EXPECT_GT(changed, 0);

    const std::string im = ImageMagick();
    ASSERT_FALSE(im.empty()) << test::NotInstalled("ImageMagick's convert", "imagemagick");
    TRSBitmap photo;
    fs::path ppm;
    ASSERT_TRUE(LoadPhoto(im, photo, ppm));
    const fs::path out = TempDir() / "unsharp.ppm";
    ASSERT_TRUE(Shell(im + " '" + ppm.string() + "' -unsharp 0x2+1.0+0 ppm:'" + out.string() + "'"));
    TRSBitmap ref;
    ASSERT_TRUE(ReadPPM(out, ref));
    TProc q(photo);
    q->UnsharpMask(2, 1.0, 0);
    const double db = PSNR(photo, ref);
    std::printf("[ figure ] unsharp mask 2/1.0/0 vs ImageMagick -unsharp 0x2+1.0+0: %.2f dB\n", db);
    EXPECT_GE(db, 35.0);
}

TEST(ProcEdges, SobelTablesAndPlainDefinition) {
    // Vertical steps: a step of s gives s at the two columns beside it (|Gx| = 4 s).
    for (int step : {0, 40, 100, 255}) {
        auto b = Uniform(8, 6, Rgb(0, 0, 0));
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 4; x < 8; ++x)
                SetPx(
                    *b, x, y,
                    Rgb(static_cast<uint8_t>(step), static_cast<uint8_t>(step), static_cast<uint8_t>(step)));
        TProc p(*b);
        p->EdgeDetect_Sobel();
        ASSERT_EQ(b->PixelFormat(), TRSPixelFormat::rs8g);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const uint8_t v = static_cast<const uint8_t*>(b->GetScanLine(y))[x];
                const bool border = x == 0 || y == 0 || x == 7 || y == 5;
                const int expect = !border && (x == 3 || x == 4) ? step : 0;
                ASSERT_EQ(v, expect) << step << " at " << x << "," << y;
            }
        EXPECT_EQ(p->UndoCaptions(0), "Edge Detection");
    }
    // A diagonal-rich random grey image against the plain formula, limited to 255.
    auto g = MakeImage(23, 19, TRSPixelFormat::rs8g, 61);
    for (int32_t y = 0; y < 19; ++y) // a diagonal step on the left saturates the magnitude
        for (int32_t x = 0; x < 10; ++x)
            static_cast<uint8_t*>(g->GetScanLine(y))[x] = x + y < 12 ? 0 : 255;
    TRSBitmap s;
    s.Assign(g.get());
    TProc p(s);
    p->EdgeDetect_Sobel();
    auto at = [&](int x, int y) {
        return static_cast<int>(static_cast<const uint8_t*>(g->GetScanLine(y))[x]);
    };
    int saturated = 0;
    for (int32_t y = 1; y < 18; ++y)
        for (int32_t x = 1; x < 22; ++x) {
            const int gx = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                           2 * at(x - 1, y) - at(x - 1, y + 1);
            const int gy = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                           2 * at(x, y - 1) - at(x + 1, y - 1);
            const int v = std::min(255, static_cast<int>(std::sqrt(gx * gx + gy * gy) / 4));
            saturated += v == 255;
            ASSERT_EQ(static_cast<const uint8_t*>(s.GetScanLine(y))[x], v) << x << "," << y;
        }
    EXPECT_GT(saturated, 0);
    // Undo gives the grey image back in its format.
    p->Undo(false);
    EXPECT_EQ(Bytes(s), Bytes(*g));
}

// ---------------------------------------------------------------------------
// Symmetric nearest neighbour and de-interlacing.

// The plain definition: pairs (x + j, y + i) and (x - j, y - i) for i, j in -R..0, black
// outside the image, the nearer by the redmean distance (the second on ties).
TRGB SnnRef(TRSBitmap& B, int32_t x, int32_t y, int32_t R) {
    auto at = [&](int32_t xx, int32_t yy) {
        return xx < 0 || yy < 0 || xx >= B.Width() || yy >= B.Height() ? Rgb(0, 0, 0) : Px(B, xx, yy);
    };
    auto dist = [](TRGB a, TRGB b) {
        const int rm = (a.r + b.r) / 2;
        return (((a.r - b.r) * (a.r - b.r) * (rm + 512)) >> 8) + 4 * (a.g - b.g) * (a.g - b.g) +
               (((767 - rm) * (a.b - b.b) * (a.b - b.b)) >> 8);
    };
    const TRGB c = at(x, y);
    int64_t s[3] = {0, 0, 0};
    for (int32_t i = -R; i <= 0; ++i)
        for (int32_t j = -R; j <= 0; ++j) {
            const TRGB a = at(x + j, y + i), b = at(x - j, y - i);
            const TRGB t = dist(a, c) < dist(b, c) ? a : b;
            s[0] += t.r;
            s[1] += t.g;
            s[2] += t.b;
        }
    const int64_t d = static_cast<int64_t>(R + 1) * (R + 1);
    return Rgb(static_cast<int>(s[0] / d), static_cast<int>(s[1] / d), static_cast<int>(s[2] / d));
}

TEST(ProcSNN, PlainDefinitionBandsAndProgressThread) {
    auto src = MakeImage(29, 21, TRSPixelFormat::rs24RGB, 71);
    for (int32_t R : {0, 1, 3}) {
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->SymmetricNearestNeighbour(R);
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 29; ++x)
                ASSERT_TRUE(EqRGB(Px(b, x, y), SnnRef(*src, x, y, R))) << R << " at " << x << "," << y;
        if (R == 0) {
            EXPECT_EQ(Bytes(b), Bytes(*src));
        }
    }
    // 1,002 rows in four bands: every row filtered once, as with one band; progress only
    // reaches the handler on the calling thread.
    auto tall = MakeImage(7, 1002, TRSPixelFormat::rs24RGB, 73);
    std::vector<uint8_t> ref;
    for (int32_t bands : {1, 4}) {
        TBands env(bands);
        TRSBitmap b;
        b.Assign(tall.get());
        TProc p(b);
        const auto caller = std::this_thread::get_id();
        bool otherThread = false;
        p->OnProgress = [&](TObject*, int32_t) { otherThread |= std::this_thread::get_id() != caller; };
        p->SymmetricNearestNeighbour(2);
        EXPECT_FALSE(otherThread);
        if (ref.empty())
            ref = Bytes(b);
        else
            EXPECT_EQ(Bytes(b), ref);
    }
    // A negative radius is refused.
    TRSBitmap b;
    b.Assign(src.get());
    TProc p(b);
    p->SymmetricNearestNeighbour(-1);
    EXPECT_EQ(p->UndoCount(), 0);
}

TEST(ProcDeinterlace, DiscardRowsAndIntelliMerge) {
    // Rows copied down over the row above them, from the bottom, while the row is above 1.
    struct Case {
        int32_t h;
        std::vector<int> rows; // source row of each row afterwards
    } cases[] = {{5, {0, 2, 2, 4, 4}}, {6, {0, 1, 3, 3, 5, 5}}, {2, {0, 1}}, {1, {0}}};
    for (const Case& c : cases) {
        auto b = std::make_unique<TRSBitmap>();
        b->Allocate(3, c.h, TRSPixelFormat::rs24RGB);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < 3; ++x)
                SetPx(*b, x, y, Rgb(y * 10, x, 7));
        TProc p(*b);
        p->Deinterlace(TRSDeinterlaceMode::rsdDiscard);
        for (int32_t y = 0; y < c.h; ++y)
            EXPECT_EQ(Px(*b, 1, y).r, c.rows[static_cast<size_t>(y)] * 10) << c.h << " row " << y;
        if (c.h >= 2) { // the undo unit keeps no image below 2 x 2
            EXPECT_EQ(p->UndoCaptions(0), "Deinterlace") << c.h;
        }
    }
    // Alternating dark and bright rows are interlaced: discarded under one entry. A smooth
    // image is left alone and records nothing.
    auto stripes = std::make_unique<TRSBitmap>();
    stripes->Allocate(10, 8, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x)
            SetPx(*stripes, x, y, y % 2 ? Rgb(200, 200, 200) : Rgb(20, 20, 20));
    {
        TProc p(*stripes);
        p->SetUndoLimit(5);
        p->Deinterlace(TRSDeinterlaceMode::rsdIntelliMerge);
        EXPECT_EQ(p->UndoCount(), 1);
        EXPECT_EQ(p->UndoCaptions(0), "Deinterlace");
        for (int32_t y = 1; y < 7; y += 2)
            EXPECT_TRUE(EqRGB(Px(*stripes, 0, y), Px(*stripes, 0, y + 1))) << y;
    }
    // A grey interlaced image is measured as colour and discarded under one entry too.
    auto greyStripes = std::make_unique<TRSBitmap>();
    greyStripes->Allocate(10, 8, TRSPixelFormat::rs8g);
    for (int32_t y = 0; y < 8; ++y)
        std::memset(greyStripes->GetScanLine(y), y % 2 ? 210 : 15, 10);
    {
        TProc p(*greyStripes);
        p->SetUndoLimit(5);
        p->Deinterlace(TRSDeinterlaceMode::rsdIntelliMerge);
        EXPECT_EQ(p->UndoCount(), 1);
        for (int32_t y = 1; y < 7; y += 2)
            EXPECT_TRUE(EqRGB(Px(*greyStripes, 0, y), Px(*greyStripes, 0, y + 1))) << y;
        EXPECT_FALSE(EqRGB(Px(*greyStripes, 0, 0), Px(*greyStripes, 0, 1)));
    }
    auto smooth = std::make_unique<TRSBitmap>();
    smooth->Allocate(10, 8, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x)
            SetPx(*smooth, x, y, Rgb(100 + y, 100 + x, 90));
    const auto before = Bytes(*smooth);
    TProc p(*smooth);
    p->SetUndoLimit(5);
    p->Deinterlace(TRSDeinterlaceMode::rsdIntelliMerge);
    EXPECT_EQ(Bytes(*smooth), before);
    EXPECT_EQ(p->UndoCount(), 0);
}

} // namespace filters_test
} // namespace rs
