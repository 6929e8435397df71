// Orientation and fine skew of scanned pages: text pages drawn with the platform canvas,
// turned with our rotation, then measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graphics.h"
#include "proc_test_util.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsorient.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace orient_test {

using test::TTestView;

// A white W x H page of black text lines drawn by the canvas (DejaVu Sans, 16 pixels),
// with a margin of Margin pixels.
std::unique_ptr<TRSBitmap> TextPage(int32_t W = 700, int32_t H = 900, int32_t Margin = 60) {
    static const char* const kLines[] = {"Rastrum reads scanned pages and finds how far their lines lean.",
                                         "A page that came through the feeder at a slant is set upright",
                                         "by turning it back through the angle the profile search finds.",
                                         "Dense rows of letters alternate with the white gaps between them,",
                                         "and that swing is largest when the lines lie exactly level.",
                                         "Short line.",
                                         "The quick brown fox jumps over the lazy dog, again and again.",
                                         "Numbers too: 0123456789, prices, dates and page references."};
    TBitmap tb(W, H, TPixelFormat::pf24bit);
    TCanvas* c = tb.Canvas();
    c->Brush().SetColor(clWhite);
    c->FillRect(TRect{0, 0, W, H});
    c->Font().SetName("DejaVu Sans");
    c->Font().SetHeight(-16);
    c->Font().SetColor(clBlack);
    int i = 0;
    for (int32_t y = Margin; y < H - Margin - 20; y += 28, ++i)
        c->TextOut(Margin, y, kLines[i % 8]);
    return std::make_unique<TRSBitmap>(&tb);
}

std::vector<uint8_t> Bytes(TRSBitmap& B) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(B.GetScanLine(y));
        v.insert(v.end(), p, p + B.RowLen());
    }
    return v;
}

void Turn(TRSBitmap& B, double Angle, TColor Background = clWhite) {
    auto p = TRastrumProc::CreateFromBitmap(&B);
    p->Rotate(Angle, TRSAntialiasMode::rsrBilinear, Background);
}

void Convert(TRSBitmap& B, TRSPixelFormat F) {
    if (B.PixelFormat() == F)
        return;
    auto p = TRastrumProc::CreateFromBitmap(&B);
    ASSERT_TRUE(p->ConvertTo(F, false));
}

// ---- orientation ----

TEST(Orientation, TextLinesAcrossOrAlongTheRows) {
    for (const TRSPixelFormat f : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs1g, TRSPixelFormat::rs8g}) {
        auto page = TextPage();
        Convert(*page, f);
        auto p = TRastrumProc::CreateFromBitmap(page.get());
        int finished = 0;
        p->OnFinishWork = [&](TObject*) { ++finished; };
        EXPECT_EQ(p->CalcOrientation(), 0) << int(f);
        Turn(*page, 90);
        EXPECT_EQ(p->CalcOrientation(), 90) << int(f);
        Turn(*page, 90); // upside down: lines run across the rows again
        EXPECT_EQ(p->CalcOrientation(), 0) << int(f);
        EXPECT_EQ(finished, 3);
        EXPECT_EQ(page->PixelFormat(), f); // measured, never converted
    }
}

TEST(Orientation, IgnoresTheSelectionAndEmptyImages) {
    auto page = TextPage();
    auto p = TRastrumProc::CreateFromBitmap(page.get());
    Turn(*page, 90);
    // A thin strip along one turned line reads as horizontal on its own.
    ASSERT_EQ(TextOrientation(*page, 100, 0, 103, page->Height()), 0);
    ASSERT_EQ(TextOrientation(*page, 0, 0, page->Width(), page->Height()), 90);
    p->SetSelectedRect(TRect{100, 0, 103, page->Height()});
    p->SetSelected(true);
    EXPECT_EQ(p->CalcOrientation(), 90);

    TRSBitmap empty;
    auto pe = TRastrumProc::CreateFromBitmap(&empty);
    EXPECT_EQ(pe->CalcOrientation(), 0);
    // A flat image has no variation either way: ties read as horizontal.
    TRSBitmap flat;
    flat.Allocate(40, 30, TRSPixelFormat::rs24RGB);
    flat.Fill(static_cast<double>(0x808080));
    auto pf = TRastrumProc::CreateFromBitmap(&flat);
    EXPECT_EQ(pf->CalcOrientation(), 0);
}

TEST(Orientation, ProfileVariationSumsSquaredSteps) {
    EXPECT_EQ(ProfileVariation({}), 0.0);
    EXPECT_EQ(ProfileVariation({7}), 0.0);
    EXPECT_EQ(ProfileVariation({0, 1000, 0, 1000}), 3e6);
    EXPECT_EQ(ProfileVariation({5, 2, 2, 6}), 9.0 + 0.0 + 16.0);
}

// ---- fine skew ----

// A page turned by 3 degrees counter-clockwise reads -3: turning it by the result puts it
// back. Straight pages read 0.
TEST(SkewFine, TextPageTurnedThreeDegrees) {
    const struct {
        TRSPixelFormat f;
        bool maxQuality;
        double resolution;
        double tol;
    } cases[] = {{TRSPixelFormat::rs24RGB, false, 0.1, 0.5},
                 {TRSPixelFormat::rs24RGB, false, 0.25, 0.5},
                 {TRSPixelFormat::rs1g, false, 0.1, 0.5},
                 {TRSPixelFormat::rs24RGB, true, 0.5, 0.3},
                 {TRSPixelFormat::rs1g, true, 0.5, 0.3}};
    for (const auto& c : cases) {
        auto straight = TextPage();
        auto turned = TextPage();
        Turn(*turned, 3.0);
        Convert(*straight, c.f);
        Convert(*turned, c.f);
        const auto before = Bytes(*turned);
        auto p0 = TRastrumProc::CreateFromBitmap(straight.get());
        auto p1 = TRastrumProc::CreateFromBitmap(turned.get());
        const double a0 = p0->SkewDetectionFine(0, c.resolution, 10, c.maxQuality);
        const double a1 = p1->SkewDetectionFine(0, c.resolution, 10, c.maxQuality);
        std::printf("skew figure: format %d maxQuality %d resolution %.2f: straight %.2f, turned 3 -> %.2f\n",
                    int(c.f), c.maxQuality, c.resolution, a0, a1);
        // Exactly level: the corners a turn uncovers must not pay a bonus to every turn.
        EXPECT_NEAR(a0, 0.0, 0.05) << int(c.f) << " " << c.maxQuality << " " << c.resolution;
        EXPECT_NEAR(a1, -3.0, c.tol) << int(c.f) << " " << c.maxQuality << " " << c.resolution;
        EXPECT_EQ(Bytes(*turned), before); // the page itself is never changed
    }
    // A search around a starting angle: offsets are added to it.
    auto turned = TextPage();
    Turn(*turned, 3.0);
    auto p = TRastrumProc::CreateFromBitmap(turned.get());
    EXPECT_NEAR(p->SkewDetectionFine(-2.0, 0.1, 4, false), -3.0, 0.5);
    // Clockwise turns read positive.
    auto back = TextPage();
    Turn(*back, -2.0);
    auto pb = TRastrumProc::CreateFromBitmap(back.get());
    EXPECT_NEAR(pb->SkewDetectionFine(0, 0.1, 10, false), 2.0, 0.5);
}

// A binary PPM (P6, maxval 255) as rs24RGB; nullptr when it is not one.
std::unique_ptr<TRSBitmap> ReadP6(const std::string& Path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(Path.c_str(), "rb"), std::fclose);
    int w = 0, h = 0, mx = 0;
    if (!f || std::fscanf(f.get(), "P6 %d %d %d", &w, &h, &mx) != 3 || mx != 255 || w <= 0 || h <= 0 ||
        w > 10000 || h > 10000)
        return nullptr;
    std::fgetc(f.get());
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(w, h, TRSPixelFormat::rs24RGB);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        if (std::fread(row.data(), 1, row.size(), f.get()) != row.size())
            return nullptr;
        auto* p = static_cast<uint8_t*>(b->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) { // R, G, B in the file; B, G, R in the row
            p[x * 3] = row[x * 3 + 2];
            p[x * 3 + 1] = row[x * 3 + 1];
            p[x * 3 + 2] = row[x * 3];
        }
    }
    return b;
}

// The direction against another program: ImageMagick turns clockwise for a positive
// angle, which is our negative one, so turning its result by what we read straightens it.
TEST(SkewFine, PageTurnedByImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    test::TempDir dir;
    auto page = TextPage();
    const std::string in = dir.File("page.ppm"), out = dir.File("turned.ppm");
    ASSERT_TRUE(test::WritePPM(*page, in));
    for (const double angle : {3.0, -1.5}) {
        char arg[32];
        std::snprintf(arg, sizeof arg, "%.2f", angle);
        ASSERT_EQ(test::RunTool(
                      {"convert", in, "-background", "white", "-rotate", arg, "-depth", "8", "ppm:" + out}),
                  0);
        auto turned = ReadP6(out);
        ASSERT_TRUE(turned);
        auto p = TRastrumProc::CreateFromBitmap(turned.get());
        const double a = p->SkewDetectionFine(0, 0.1, 10, false);
        std::printf("skew figure: ImageMagick -rotate %s reads %.2f\n", arg, a);
        EXPECT_NEAR(a, angle, 0.5) << arg;
        // Turned back by the result, the page reads level.
        Turn(*turned, a);
        EXPECT_NEAR(p->SkewDetectionFine(0, 0.1, 10, false), 0.0, 0.15) << arg;
    }
}

// A real scan: a faxed manual page (libtiff's picture set, 1728 x 1082, 1 bit) that leans
// by about half a degree. At full resolution, turning it by 3 more degrees reads 3 less and
// turning it by the reading makes it level; the reduced copy (256 columns) agrees within
// its own precision. Its lines run across the rows until a quarter turn.
TEST(SkewFine, FaxedPage) {
    RegisterCodecsUnits();
    TRSStaticUnitsScope started;
    TRSBitmap page;
    {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&page);
        ASSERT_TRUE(io.LoadFromFile(std::string(RS_TEST_DATA) + "/tiff/read/tiff/libtiffpic/fax2d.tif", 0));
    }
    ASSERT_EQ(page.PixelFormat(), TRSPixelFormat::rs1g);
    ASSERT_EQ(page.Width(), 1728);
    auto p = TRastrumProc::CreateFromBitmap(&page);
    EXPECT_EQ(p->CalcOrientation(), 0);
    const double own = p->SkewDetectionFine(0, 0.05, 2, true);
    const double ownReduced = p->SkewDetectionFine(0, 0.1, 10, false);
    EXPECT_NEAR(own, -0.45, 0.15);
    EXPECT_NEAR(ownReduced, own, 0.5);
    TRSBitmap turned;
    turned.Assign(&page);
    Turn(turned, 3.0);
    auto pt = TRastrumProc::CreateFromBitmap(&turned);
    const double more = pt->SkewDetectionFine(own - 3.0, 0.05, 1, true);
    const double moreReduced = pt->SkewDetectionFine(0, 0.1, 10, false);
    std::printf("skew figure: faxed page reads %.2f (reduced %.2f), turned 3 more %.2f (reduced %.2f)\n", own,
                ownReduced, more, moreReduced);
    EXPECT_NEAR(more, own - 3.0, 0.1);
    EXPECT_NEAR(moreReduced, own - 3.0, 0.5);
    Turn(page, own);
    EXPECT_NEAR(p->SkewDetectionFine(0, 0.05, 1, true), 0.0, 0.1);
    Turn(page, -90.0);
    EXPECT_EQ(p->CalcOrientation(), 90);
}

// The offsets tried: with range 10 and resolution 1, 0, -1 .. -4, then 1 .. 4 (never +-5).
TEST(SkewFine, TriesOffsetsBelowHalfTheRange) {
    auto page = TextPage();
    Turn(*page, 5.0);
    auto p = TRastrumProc::CreateFromBitmap(page.get());
    std::vector<int32_t> seen;
    p->OnProgress = [&](TObject*, int32_t Per) { seen.push_back(Per); };
    const double a = p->SkewDetectionFine(0, 1, 10, false);
    EXPECT_EQ(a, -4.0); // -5 would straighten it, but lies on the edge of the range
    // First sweep |a| / 10 x 100, second (|a| + 5) / 10 x 100, then the finish.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 10, 20, 30, 40, 60, 70, 80, 90, 100}));

    // Range 0 tries nothing.
    seen.clear();
    EXPECT_EQ(p->SkewDetectionFine(1.5, 1, 0, false), 1.5);
    EXPECT_EQ(seen, (std::vector<int32_t>{100}));
    // A negative range tries nothing either.
    EXPECT_EQ(p->SkewDetectionFine(1.5, 1, -10, false), 1.5);
}

// A page without lines scores 0 at every angle, whatever its colour: the corners a turn
// uncovers take the page's own colour, so they add no edges of their own.
TEST(SkewFine, BlankPagesReturnTheStartingAngle) {
    const struct {
        TRSPixelFormat f;
        double fill;
        bool maxQuality;
    } cases[] = {{TRSPixelFormat::rs24RGB, double(0xFFFFFF), false},
                 {TRSPixelFormat::rs24RGB, double(0x000000), false},
                 {TRSPixelFormat::rs24RGB, double(0x6080A0), false},
                 {TRSPixelFormat::rs1g, 1.0, false},
                 {TRSPixelFormat::rs1g, 1.0, true},
                 {TRSPixelFormat::rs1g, 0.0, true}};
    for (const auto& c : cases) {
        TRSBitmap b;
        b.Allocate(300, 400, c.f);
        if (c.f == TRSPixelFormat::rs1g) {
            for (int32_t y = 0; y < b.Height(); ++y)
                std::memset(b.GetScanLine(y), c.fill != 0 ? 0xFF : 0x00, static_cast<size_t>(b.RowLen()));
        } else {
            b.Fill(c.fill);
        }
        auto p = TRastrumProc::CreateFromBitmap(&b);
        EXPECT_EQ(p->SkewDetectionFine(2.0, 0.5, 10, c.maxQuality), 2.0) << int(c.f) << " " << c.fill;
    }
}

// Arguments that cannot give an answer are refused before the frame: the image is not even
// converted. Tiny images give 0.
TEST(SkewFine, RefusedSearchesChangeNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double start, resolution;
        int32_t range;
    } refused[] = {{1.0, 0.0, 10}, {1.0, -0.5, 10}, {1.0, nan, 10}, {1.0, inf, 10}, {1.0, 1e-6, 10}};
    auto page = TextPage(200, 200, 20);
    Convert(*page, TRSPixelFormat::rs8g);
    auto p = TRastrumProc::CreateFromBitmap(page.get());
    int finished = 0;
    p->OnFinishWork = [&](TObject*) { ++finished; };
    for (const auto& r : refused) {
        EXPECT_EQ(p->SkewDetectionFine(r.start, r.resolution, r.range, false), r.start) << r.resolution;
        EXPECT_EQ(page->PixelFormat(), TRSPixelFormat::rs8g);
    }
    EXPECT_TRUE(std::isnan(p->SkewDetectionFine(nan, 1, 10, false)));
    EXPECT_EQ(page->PixelFormat(), TRSPixelFormat::rs8g);
    EXPECT_EQ(finished, 0);
    // A valid search goes through the frame, which converts the grey image to colour.
    p->SkewDetectionFine(0, 1, 4, false);
    EXPECT_EQ(page->PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(finished, 1);
    // Without conversion the frame refuses a grey image: the starting angle comes back.
    auto grey = TextPage(200, 200, 20);
    Convert(*grey, TRSPixelFormat::rs8g);
    auto pg = TRastrumProc::CreateFromBitmap(grey.get());
    pg->SetAutoConvertFormat(false);
    EXPECT_EQ(pg->SkewDetectionFine(0.75, 1, 4, false), 0.75);

    for (const auto& [w, h] : {std::pair{1, 50}, std::pair{50, 1}}) {
        TRSBitmap tiny;
        tiny.Allocate(w, h, TRSPixelFormat::rs24RGB);
        auto pt = TRastrumProc::CreateFromBitmap(&tiny);
        EXPECT_EQ(pt->SkewDetectionFine(0.75, 1, 4, false), 0.0) << w << "x" << h;
    }
}

TEST(SkewFine, AbortGivesTheStartingAngle) {
    auto page = TextPage(300, 300, 20);
    Turn(*page, 3.0);
    auto p = TRastrumProc::CreateFromBitmap(page.get());
    int calls = 0, finished = 0;
    p->OnProgress = [&](TObject*, int32_t) {
        if (++calls == 3)
            p->SetAborting(true);
    };
    p->OnFinishWork = [&](TObject*) { ++finished; };
    EXPECT_EQ(p->SkewDetectionFine(0.5, 0.5, 10, false), 0.5);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(finished, 0);
    // The next search starts afresh.
    p->OnProgress = nullptr;
    EXPECT_NEAR(p->SkewDetectionFine(0.5, 0.5, 10, false), -3.0, 0.5);
    EXPECT_EQ(finished, 1);
}

// A selection restricts the search to its box: the own rectangle (measured in place) and a
// view's mask (measured on a copy of its box).
TEST(SkewFine, SelectionRestrictsTheSearch) {
    auto left = TextPage(500, 600, 40);
    auto right = TextPage(500, 600, 40);
    Turn(*left, 3.0);
    Turn(*right, -2.0);
    const int32_t W = left->Width() + right->Width();
    const int32_t H = std::max(left->Height(), right->Height());
    TTestView view(W, H);
    TRSBitmap& img = *view.GetRSBitmap();
    img.Fill(static_cast<double>(0xFFFFFF));
    left->CopyRectTo(&img, 0, 0, 0, 0, left->Width(), left->Height(), false);
    right->CopyRectTo(&img, 0, 0, left->Width(), 0, right->Width(), right->Height(), false);

    auto own = TRastrumProc::CreateFromBitmap(&img);
    own->SetSelectedRect(TRect{0, 0, left->Width(), H});
    own->SetSelected(true);
    EXPECT_NEAR(own->SkewDetectionFine(0, 0.1, 10, false), -3.0, 0.5);
    own->SetSelectedRect(TRect{left->Width(), 0, W, H});
    EXPECT_NEAR(own->SkewDetectionFine(0, 0.1, 10, false), 2.0, 0.5);

    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    view.Mask().SetRectangle(left->Width(), 0, W - 1, H - 1, 1);
    view.Select(true);
    EXPECT_NEAR(proc.SkewDetectionFine(0, 0.1, 10, false), 2.0, 0.5);
    view.Deselect();
    view.Mask().SetRectangle(0, 0, left->Width() - 1, H - 1, 1);
    view.Select(true);
    EXPECT_NEAR(proc.SkewDetectionFine(0, 0.1, 10, false), -3.0, 0.5);
}

// The reduced copy: about 256 columns in rs24RGB, never an enormous one for a thin strip.
TEST(SkewFine, WorkCopySizes) {
    const struct {
        int32_t w, h;
        TRSPixelFormat f;
        int32_t ww, wh;
    } cases[] = {{700, 900, TRSPixelFormat::rs24RGB, 256, 329},
                 {4000, 1000, TRSPixelFormat::rs1g, 500, 125},
                 {100, 10, TRSPixelFormat::rs24RGB, 256, 25},
                 {1000, 2, TRSPixelFormat::rs24RGB, 256, 1},
                 // 5 million columns would be too many: the row keeps 2^22.
                 {40000000, 1, TRSPixelFormat::rs1g, 1 << 22, 1}};
    for (const auto& c : cases) {
        TRSBitmap b, work;
        b.Allocate(c.w, c.h, c.f);
        ASSERT_TRUE(MakeSkewWorkCopy(b, 0, 0, c.w, c.h, false, work)) << c.w << "x" << c.h;
        EXPECT_EQ(work.Width(), c.ww) << c.w << "x" << c.h;
        EXPECT_EQ(work.Height(), c.wh) << c.w << "x" << c.h;
        EXPECT_EQ(work.PixelFormat(), TRSPixelFormat::rs24RGB);
    }
    // A 2-pixel-wide strip a million rows high would ask for 128 million rows at 256
    // columns: the copy stays within 4 megapixels.
    TRSBitmap strip, work;
    ASSERT_TRUE(strip.Allocate(2, 1000000, TRSPixelFormat::rs1g));
    ASSERT_TRUE(MakeSkewWorkCopy(strip, 0, 0, 2, 1000000, false, work));
    EXPECT_LE(int64_t(work.Width()) * work.Height(), int64_t(1) << 22);
    EXPECT_GE(work.Width(), 1);
    // With maxQuality the copy is exact, in the page's own format.
    TRSBitmap page, exact;
    page.Allocate(30, 20, TRSPixelFormat::rs1g);
    test::FillPattern(page, 5);
    ASSERT_TRUE(MakeSkewWorkCopy(page, 3, 4, 23, 14, true, exact));
    EXPECT_EQ(exact.Width(), 20);
    EXPECT_EQ(exact.Height(), 10);
    EXPECT_EQ(exact.PixelFormat(), TRSPixelFormat::rs1g);
}

} // namespace orient_test
} // namespace rs
