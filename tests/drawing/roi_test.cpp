// Regions of interest: bitmaps cut from a rectangle of a parent that write themselves back
// when freed (copied, converted back pixel by pixel, or alpha-composited), and drawing
// canvases over them that draw in the parent's coordinates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "gdiplus.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {
namespace roi_test {

using enum TRSPixelFormat;
using test::MakeBitmap;
using test::PixelAt;
using test::Snapshot;

// Every test starts and ends with the drawing back end in its usual state: it starts, it
// is on, and the executable rule keeps it loaded.
void UsualBackEnd() {
    GPSetStartupFailure(TGPStatus::Ok);
    SetGDIPlusRunsAsLibrary(false);
    GetGlobalSettings()->SetUseGDIPlus(true);
}

class ROITest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InstallPixelFormatConversion(); }
    void SetUp() override { UsualBackEnd(); }
    void TearDown() override { UsualBackEnd(); }
};

// Pixel (x, y) of an rs24RGB image holds (b x, g y, r 100 + x + y).
void MakeCoded24(TRSBitmap& b, int32_t w, int32_t h, bool file = false) {
    MakeBitmap(b, w, h, rs24RGB, file);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixels_rs24RGB(x, y, TRGB{uint8_t(x), uint8_t(y), uint8_t(100 + x + y)});
}

// The pixels of After that differ from Before, as "x,y" strings; both the same size.
std::vector<std::pair<int32_t, int32_t>> ChangedPixels(TRSBitmap& b,
                                                       const std::vector<std::vector<uint8_t>>& Before) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            if (PixelAt(b, x, y) != Before[static_cast<size_t>(y) * b.Width() + x])
                out.emplace_back(x, y);
    return out;
}

bool Inside(std::pair<int32_t, int32_t> p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return p.first >= x1 && p.first <= x2 && p.second >= y1 && p.second <= y2;
}

// ---------------------------------------------------------------------------
// Region bitmaps

TEST_F(ROITest, CopyRegionGoesBackIntoItsRectangle) {
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "file" : "memory");
        TRSBitmap parent;
        MakeCoded24(parent, 12, 9, file);
        parent.SetAlpha(3, 2, 100);
        const auto before = Snapshot(parent);
        {
            // Corners given the wrong way round are ordered.
            std::unique_ptr<TRSBitmap> roi = parent.CreateROIBitmap(TRect(6, 4, 2, 1), rsNull, false);
            ASSERT_EQ(roi->Width(), 5);
            ASSERT_EQ(roi->Height(), 4);
            EXPECT_EQ(roi->PixelFormat(), rs24RGB);
            EXPECT_EQ(roi->ROIOriginalBitmap(), &parent);
            EXPECT_EQ(roi->ROIOriginalRect(), TRect(2, 1, 6, 4));
            EXPECT_EQ(roi->GetPixels_rs24RGB(1, 1), (TRGB{3, 2, 105}));
            EXPECT_EQ(roi->GetAlpha(1, 1), 100);
            roi->SetPixels_rs24RGB(0, 0, TRGB{1, 1, 1});
            roi->SetPixels_rs24RGB(4, 3, TRGB{2, 2, 2});
            roi->SetAlpha(4, 3, 7);
            EXPECT_EQ(Snapshot(parent), before); // nothing goes back before the region is freed
        }
        const auto changed = ChangedPixels(parent, before);
        EXPECT_EQ(changed, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {6, 4}}));
        EXPECT_EQ(parent.GetPixels_rs24RGB(2, 1), (TRGB{1, 1, 1}));
        EXPECT_EQ(parent.GetPixels_rs24RGB(6, 4), (TRGB{2, 2, 2}));
        EXPECT_EQ(parent.GetAlpha(6, 4), 7);
        EXPECT_EQ(parent.GetAlpha(3, 2), 100);
    }
}

// A rectangle reaching past the left and top edges: the region keeps the rectangle's size
// (its pixel (x, y) is the parent's (Left + x, Top + y)) and only the part inside goes back.
TEST_F(ROITest, RegionOverTheEdgeWritesOnlyInside) {
    TRSBitmap parent;
    MakeCoded24(parent, 6, 5);
    const auto before = Snapshot(parent);
    {
        auto roi = parent.CreateROIBitmap(TRect(-3, -2, 1, 1), rsNull, false);
        ASSERT_EQ(roi->Width(), 5);
        ASSERT_EQ(roi->Height(), 4);
        EXPECT_EQ(roi->GetPixels_rs24RGB(0, 0), TRGB{});            // outside the parent
        EXPECT_EQ(roi->GetPixels_rs24RGB(4, 3), (TRGB{1, 1, 102})); // parent (1, 1)
        roi->Fill(TRGBA{9, 9, 9, 255});
    }
    for (auto p : ChangedPixels(parent, before))
        EXPECT_TRUE(Inside(p, 0, 0, 1, 1)) << p.first << "," << p.second;
    EXPECT_EQ(ChangedPixels(parent, before).size(), 4u);
    EXPECT_EQ(parent.GetPixels_rs24RGB(1, 1), (TRGB{9, 9, 9}));
    // A rectangle wholly outside writes nothing.
    {
        auto roi = parent.CreateROIBitmap(TRect(10, 10, 12, 12), rsNull, false);
        roi->Fill(TRGBA{1, 1, 1, 255});
    }
    EXPECT_EQ(ChangedPixels(parent, before).size(), 4u);
}

// A region converted to another format goes back converted; only pixels the caller changed
// are written, so the others keep every bit of their original precision.
TEST_F(ROITest, ConvertedRegionWritesBackOnlyChangedPixels) {
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "file" : "memory");
        TRSBitmap parent;
        MakeBitmap(parent, 5, 3, rs16g, file);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                parent.SetPixels_rs16g(x, y, static_cast<uint16_t>(1000 * x + 37 * y + 5));
        const auto before = Snapshot(parent);
        {
            auto roi = parent.CreateROIBitmap(TRect(1, 0, 3, 2), rs24RGB, false);
            ASSERT_EQ(roi->PixelFormat(), rs24RGB);
            roi->SetPixels_rs24RGB(1, 1, TRGB{200, 200, 200});
        }
        EXPECT_EQ(ChangedPixels(parent, before), (std::vector<std::pair<int32_t, int32_t>>{{2, 1}}));
        EXPECT_EQ(parent.GetPixels_rs16g(2, 1) >> 8, 200);
        EXPECT_EQ(parent.PixelFormat(), rs16g);
    }
}

// An rs8p parent keeps its palette: new colours take the nearest entry.
TEST_F(ROITest, PaletteParentKeepsItsPalette) {
    TRSBitmap parent(4, 2, rs8p);
    const TRGB pal[4] = {{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}};
    for (int32_t i = 0; i < 4; ++i)
        parent.SetPalette(i, pal[i]);
    for (int32_t x = 0; x < 4; ++x) {
        parent.SetPixels_rs8(x, 0, static_cast<uint8_t>(x));
        parent.SetPixels_rs8(x, 1, static_cast<uint8_t>(3 - x));
    }
    const auto before = Snapshot(parent);
    {
        auto roi = parent.CreateROIBitmap(TRect(0, 0, 3, 1), rs24RGB, false);
        EXPECT_EQ(roi->GetPixels_rs24RGB(1, 0), (TRGB{0, 0, 255}));
        roi->SetPixels_rs24RGB(0, 0, TRGB{10, 240, 5});  // nearest: entry 2 (green)
        roi->SetPixels_rs24RGB(0, 1, TRGB{200, 10, 10}); // was white; nearest: entry 0 (black)
    }
    EXPECT_EQ(parent.GetPixels_rs8(0, 0), 2);
    EXPECT_EQ(parent.GetPixels_rs8(0, 1), 0);
    const auto changed = ChangedPixels(parent, before);
    EXPECT_EQ(changed, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}}));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(parent.GetPalette(i), pal[i]);
}

TEST_F(ROITest, AlphaCompositingRegion) {
    struct Case {
        const char* what;
        uint8_t alpha;       // region pixel (1, 1): colour (10, 20, 30) at this alpha
        bool parentHasAlpha; // parent alpha 255 everywhere, except 0 at (3, 2)
        TRGB want;           // parent pixel (3, 2) afterwards (region (1, 1))
    };
    const Case cases[] = {
        {"left all zero", 0, false, TRGB{200, 100, 50}},
        {"opaque pixel replaces", 255, false, TRGB{10, 20, 30}},
        {"half transparent blends", 128, false, TRGB{105, 60, 40}},
        {"onto a transparent parent pixel", 128, true, TRGB{10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRSBitmap parent(6, 5, rs24RGB);
        parent.Fill(static_cast<double>(0x00C86432)); // b 200, g 100, r 50; no alpha channel
        if (c.parentHasAlpha)
            parent.SetAlpha(3, 2, 0);
        ASSERT_EQ(parent.HasAlphaChannel(), c.parentHasAlpha);
        {
            auto roi = parent.CreateROIBitmap(TRect(2, 1, 4, 3), rs24RGB, true);
            ASSERT_EQ(roi->PixelFormat(), rs32RGB);
            ASSERT_EQ(roi->Width(), 3);
            EXPECT_EQ(roi->GetPixels_rs32RGB(1, 1), (TRGBA{0, 0, 0, 0}));
            if (c.alpha)
                roi->SetPixels_rs32RGB(1, 1, TRGBA{10, 20, 30, c.alpha});
        }
        EXPECT_EQ(parent.GetPixels_rs24RGB(3, 2), c.want);
        EXPECT_EQ(parent.GetPixels_rs24RGB(2, 1), (TRGB{200, 100, 50}));
        EXPECT_EQ(parent.HasAlphaChannel(), c.parentHasAlpha);
        if (c.parentHasAlpha) {
            EXPECT_EQ(parent.GetAlpha(3, 2), 128);
            EXPECT_EQ(parent.GetAlpha(2, 1), 255);
        }
    }
}

// An rs32RGB parent's copy region goes back whole whatever its fourth bytes hold: only the
// alpha-compositing kind reads them as alpha.
TEST_F(ROITest, RGBAParentCopyRegionIsCopied) {
    TRSBitmap parent(3, 3, rs32RGB);
    {
        auto roi = parent.CreateROIBitmap(TRect(0, 0, 2, 2), rsNull, false);
        ASSERT_EQ(roi->PixelFormat(), rs32RGB);
        roi->SetPixels_rs32RGB(1, 1, TRGBA{5, 6, 7, 0});
    }
    EXPECT_EQ(parent.GetPixels_rs32RGB(1, 1), (TRGBA{5, 6, 7, 0}));
}

// A region moved into another bitmap object goes back once, from its new owner.
TEST_F(ROITest, MovedRegionCommitsFromItsNewOwner) {
    TRSBitmap parent(4, 4, rs24RGB);
    auto roi = parent.CreateROIBitmap(TRect(0, 0, 1, 1), rsNull, false);
    roi->Fill(TRGBA{1, 2, 3, 255});
    auto moved = std::make_unique<TRSBitmap>(std::move(*roi));
    EXPECT_EQ(moved->ROIOriginalBitmap(), &parent);
    EXPECT_EQ(roi->ROIOriginalBitmap(), nullptr);
    roi.reset();
    EXPECT_EQ(parent.GetPixels_rs24RGB(0, 0), TRGB{});
    moved.reset();
    EXPECT_EQ(parent.GetPixels_rs24RGB(1, 1), (TRGB{1, 2, 3}));
    EXPECT_EQ(parent.GetPixels_rs24RGB(2, 2), TRGB{});
}

// ---------------------------------------------------------------------------
// Region canvases

struct CanvasCase {
    bool gdiPlus, antiAlias;
    TRSPixelFormat parentFormat;
};

std::string CanvasCaseName(const ::testing::TestParamInfo<CanvasCase>& i) {
    return std::string(i.param.gdiPlus ? "Back_end" : "Canvas") + (i.param.antiAlias ? "_AA_" : "_") +
           test::FormatName(i.param.parentFormat);
}

class ROICanvasTest : public ROITest, public ::testing::WithParamInterface<CanvasCase> {};

// The line through (20, 20) .. (40, 40) in parent coordinates on a canvas of the region
// (10, 10, 50, 50) changes only pixels inside it; a line past the rectangle is clipped to it.
TEST_P(ROICanvasTest, LinesChangeOnlyTheRectangle) {
    const CanvasCase c = GetParam();
    for (bool longLine : {false, true}) {
        SCOPED_TRACE(longLine ? "line across the whole image" : "line inside");
        TRSBitmap parent(64, 64, c.parentFormat);
        parent.Fill(static_cast<double>(clWhite));
        const auto before = Snapshot(parent);
        {
            std::unique_ptr<TRSCanvas> canvas =
                parent.CreateROICanvas(TRect(10, 10, 50, 50), c.antiAlias, c.gdiPlus, false);
            ASSERT_NE(canvas, nullptr);
            EXPECT_EQ(canvas->UsesGDIPlus(), c.gdiPlus);
            canvas->Pen().SetColor(clBlack);
            canvas->Pen().SetWidth(1);
            if (longLine) {
                canvas->MoveTo(0, 0);
                canvas->LineTo(63, 63);
            } else {
                canvas->MoveTo(20, 20);
                canvas->LineTo(40, 40);
            }
            EXPECT_EQ(Snapshot(parent), before); // drawn into the region only
        }
        const auto changed = ChangedPixels(parent, before);
        for (auto p : changed)
            ASSERT_TRUE(Inside(p, 10, 10, 50, 50)) << p.first << "," << p.second;
        EXPECT_NE(PixelAt(parent, 30, 30), before[30 * 64 + 30]);
        EXPECT_NE(PixelAt(parent, 25, 25), before[25 * 64 + 25]);
        if (longLine) {
            EXPECT_NE(PixelAt(parent, 11, 11), before[11 * 64 + 11]);
            EXPECT_NE(PixelAt(parent, 49, 49), before[49 * 64 + 49]);
        } else {
            EXPECT_EQ(PixelAt(parent, 45, 45), before[45 * 64 + 45]);
        }
    }
}

// Source-copy drawing onto a transparent region: only what was drawn reaches the parent,
// which keeps having no alpha channel.
TEST_P(ROICanvasTest, AlphaCompositingCanvasBringsBackOnlyTheDrawing) {
    const CanvasCase c = GetParam();
    TRSBitmap parent(40, 30, c.parentFormat);
    parent.Fill(static_cast<double>(clWhite));
    const auto before = Snapshot(parent);
    {
        auto canvas = parent.CreateROICanvas(TRect(5, 5, 34, 24), c.antiAlias, c.gdiPlus, true);
        canvas->Brush().SetColor(clBlack);
        canvas->FillRect(TRect(10, 8, 20, 12)); // parent pixels 10..19 x 8..11
    }
    const auto changed = ChangedPixels(parent, before);
    EXPECT_EQ(changed.size(), 40u);
    for (auto p : changed)
        ASSERT_TRUE(Inside(p, 10, 8, 19, 11)) << p.first << "," << p.second;
    EXPECT_EQ(parent.GetPixels(15, 10), TRGB{});
    EXPECT_FALSE(parent.HasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(Paths, ROICanvasTest,
                         ::testing::Values(CanvasCase{true, true, rs24RGB}, CanvasCase{true, false, rs24RGB},
                                           CanvasCase{false, false, rs24RGB}, CanvasCase{true, true, rs8g},
                                           CanvasCase{false, false, rs8g}),
                         CanvasCaseName);

TEST_F(ROITest, WholeImageCanvasUsesParentCoordinates) {
    TRSBitmap parent(8, 6, rs24RGB);
    {
        auto canvas = parent.CreateROICanvas(false, true, false);
        canvas->Brush().SetColor(clWhite);
        canvas->FillRect(TRect(6, 4, 8, 6));
    }
    EXPECT_EQ(parent.GetPixels_rs24RGB(7, 5), (TRGB{255, 255, 255}));
    EXPECT_EQ(parent.GetPixels_rs24RGB(5, 3), TRGB{});
}

// A canvas that cannot be made leaves the parent as it was and nothing allocated.
TEST_F(ROITest, CanvasCreationErrorLeavesTheParentAlone) {
    UnloadGDIPlus(true);
    GPSetStartupFailure(TGPStatus::GenericError);
    TRSBitmap parent;
    MakeCoded24(parent, 10, 10);
    const auto before = Snapshot(parent);
    EXPECT_THROW(parent.CreateROICanvas(TRect(1, 1, 5, 5), true, true, false), ERSException);
    GPSetStartupFailure(TGPStatus::Ok);
    UnloadGDIPlus(true);
    EXPECT_EQ(Snapshot(parent), before);
    EXPECT_FALSE(parent.HasAlphaChannel());
}

} // namespace roi_test
} // namespace rs
