// Merging layers: the two-layer composite against ImageMagick's "over", the flattening of
// the whole stack (opaque or keeping transparency), merged copies in files that Pillow
// opens, and the layers a merge must leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsxlayers_merge.h"
#include "tool_runner.h"

namespace rs {
namespace layer_merge_test {

using test::StackRecords;

class LayerMerge : public test::TLayerStackTest {
  protected:
    static std::unique_ptr<TRSBitmap> LoadPng(const std::string& File) {
        auto b = std::make_unique<TRSBitmap>();
        TRastrumIO io;
        io.SetAttachedRSBitmap(b.get());
        EXPECT_TRUE(io.LoadFromFile(File, 0)) << File;
        return b;
    }
    static int32_t AlphaAt(TRSBitmap& B, int32_t x, int32_t y) {
        if (!B.HasAlphaChannel())
            return 255;
        return static_cast<const uint8_t*>(B.AlphaChannel()->GetScanLine(y))[x];
    }
};

// Lower 120 x 90 at (0, 0), upper 100 x 80 at +60+40 with opacity 0.7, both with gradient
// alpha; the union canvas is 160 x 120.
TEST_F(LayerMerge, TwoRgbaLayersAgainstImageMagickOver) {
    RS_REQUIRE_TOOLS("convert");
    const std::string lower = tmp.File("lower.png"), upper = tmp.File("upper.png"), ref = tmp.File("ref.png"),
                      up07 = tmp.File("up07.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "120x90", "gradient:red-yellow", "(", "-size", "120x90",
                             "gradient:white-gray40", ")", "-alpha", "off", "-compose", "CopyOpacity",
                             "-composite", "PNG32:" + lower}),
              0);
    ASSERT_EQ(test::RunTool({"convert", "-size", "100x80", "-define", "gradient:direction=east",
                             "gradient:blue-lime", "(", "-size", "100x80", "-define",
                             "gradient:direction=east", "gradient:gray90-gray20", ")", "-alpha", "off",
                             "-compose", "CopyOpacity", "-composite", "PNG32:" + upper}),
              0);
    // The upper layer's opacity is its alpha times 0.7 for ImageMagick.
    ASSERT_EQ(test::RunTool({"convert", upper, "-channel", "A", "-fx", "u*0.7", "+channel", "PNG32:" + up07}),
              0);
    ASSERT_EQ(test::RunTool({"convert", "-size", "160x120", "xc:none", lower, "-geometry", "+0+0", "-compose",
                             "over", "-composite", up07, "-geometry", "+60+40", "-compose", "over",
                             "-composite", "PNG32:" + ref}),
              0);

    auto v = test::OffscreenView(300, 200);
    auto lb = LoadPng(lower), ub = LoadPng(upper), rb = LoadPng(ref);
    v->LayersAdd(lb.get(), 0, 0, true);
    v->LayersAdd(ub.get(), 60, 40, true);
    v->GetLayer(2)->SetOpacity(0.7);
    const auto before = StackRecords(*v);
    TRSBitmap out;
    v->LayersMergeTo(1, 2, &out);
    EXPECT_TRUE(test::SameStack(StackRecords(*v), before)); // the list keeps both, unchanged
    ASSERT_EQ(out.Width(), 160);
    ASSERT_EQ(out.Height(), 120);
    ASSERT_TRUE(out.HasAlphaChannel());
    int worstColour = 0, worstAlpha = 0;
    for (int32_t y = 0; y < 120; ++y) {
        const auto* o = static_cast<const uint8_t*>(out.GetScanLine(y));
        const auto* r = static_cast<const uint8_t*>(rb->GetScanLine(y));
        for (int32_t x = 0; x < 160; ++x) {
            const int32_t ao = AlphaAt(out, x, y), ar = AlphaAt(*rb, x, y);
            worstAlpha = std::max(worstAlpha, std::abs(ao - ar));
            if (ar >= 16) // colours of nearly clear pixels carry no weight
                for (int c = 0; c < 3; ++c)
                    worstColour = std::max(worstColour, std::abs(o[3 * x + c] - r[3 * x + c]));
        }
    }
    EXPECT_LE(worstColour, 1);
    EXPECT_LE(worstAlpha, 1);
}

TEST_F(LayerMerge, MergeRules) {
    struct TCase {
        const char* Name;
        bool Hidden;
        int32_t Transparency;
        int32_t ExpectAlpha; // at the overlap
        int32_t ExpectRed;   // at the overlap (lower red 0, upper red 255)
        int32_t ExpectWidth; // the result's width
        bool Cropped;        // upper Cropped over the background
    } cases[] = {
        {"hidden upper", true, 255, 255, 0, 60, false},
        {"half transparent upper", false, 128, 255, 128, 60, false},
        {"opaque upper", false, 255, 255, 255, 60, false},
        {"cropped to the background", false, 255, 255, 255, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = test::OffscreenView(300, 200);
        v->RSBitmap()->Allocate(50, 40, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xFF0000)); // blue
        auto ub = test::SolidBitmap(30, 20, 0x0000FF);      // red
        v->LayersAdd(ub.get(), 30, 10, true);
        TRSLayer* up = v->GetLayer(1);
        up->SetVisible(!c.Hidden);
        up->SetTransparency(c.Transparency);
        up->SetCropped(c.Cropped);
        TRSBitmap out;
        v->LayersMergeTo(0, 1, &out);
        EXPECT_EQ(out.Width(), c.ExpectWidth);
        const auto* px = static_cast<const uint8_t*>(out.GetScanLine(15)) + 3 * 35;
        EXPECT_EQ(AlphaAt(out, 35, 15), c.ExpectAlpha);
        EXPECT_EQ(px[2], c.ExpectRed);
        if (c.Cropped) {
            EXPECT_FALSE(out.HasAlphaChannel()); // opaque everywhere
        }
    }
}

// A soft shadow grows the merge's copy, never moves the layer itself.
TEST_F(LayerMerge, SoftShadowLeavesTheLayerInPlace) {
    auto v = test::OffscreenView(300, 200);
    v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
    auto ub = test::SolidBitmap(30, 20, 0x0000FF);
    v->LayersAdd(ub.get(), 30, 10, true);
    v->GetLayer(1)->SoftShadow().Enabled = true;
    TRSBitmap out;
    v->LayersMergeTo(0, 1, &out);
    v->LayersMergeTo(0, 1, &out);
    EXPECT_EQ(v->GetLayer(1)->PosX(), 30);
    EXPECT_EQ(v->GetLayer(1)->PosY(), 10);
    EXPECT_EQ(v->GetLayer(1)->Kind(), TRSLayerKind::rslkImage);
}

TEST_F(LayerMerge, MergeAllLeftOfTheBackground) {
    RS_REQUIRE_PYTHON("PIL.Image");
    std::string python;
    ASSERT_TRUE(test::FoundPython("PIL.Image", python));
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        auto v = test::OffscreenView(300, 200);
        v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0x00FF00));
        auto ub = test::SolidBitmap(40, 30, 0x0000FF);
        v->LayersAdd(ub.get(), -25, 60, true);
        v->LayersAdd(TRSLayerKind::rslkShape, 50, 10, 30, 30);
        const std::string png = tmp.File(alpha ? "a.png" : "o.png");
        ASSERT_TRUE(v->LayersSaveMergedTo(png));
        v->LayersMergeAll(alpha);
        ASSERT_EQ(v->LayersCount(), 1);
        EXPECT_EQ(v->GetLayer(0)->PosX(), -25);
        EXPECT_EQ(v->GetLayer(0)->PosY(), 0);
        TRSBitmap* b = v->GetLayer(0)->Bitmap();
        EXPECT_EQ(b->Width(), 125);
        EXPECT_EQ(b->Height(), 90);
        EXPECT_EQ(b->HasAlphaChannel(), alpha); // uncovered corners stay clear only with alpha
        ASSERT_EQ(test::RunTool({python, "-c",
                                 "import sys; from PIL import Image\n"
                                 "im = Image.open(sys.argv[1]); im.load()\n"
                                 "assert im.size == (125, 90), im.size\n"
                                 "assert im.mode == 'RGBA', im.mode\n"
                                 "assert im.getpixel((0, 0))[3] == 0\n",
                                 png}),
                  0);
    }
}

TEST_F(LayerMerge, UndoOfMerges) {
    struct TCase {
        const char* Name;
        std::function<void(TRastrumView&)> Step;
    } cases[] = {
        {"pair", [](TRastrumView& v) { v.LayersMerge(1, 2, true); }},
        {"list",
         [](TRastrumView& v) {
             v.LayersMerge(std::vector<int32_t>{0, 2});
         }},
        {"all with alpha", [](TRastrumView& v) { v.LayersMergeAll(true); }},
        {"all opaque", [](TRastrumView& v) { v.LayersMergeAll(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = test::OffscreenView(300, 200);
        auto& proc = ProcOf(*v);
        TRSLayerOptions o = v->LayerOptions();
        o.Include(TRSLayerOption::loAutoUndoChangesByCode);
        v->SetLayerOptions(o);
        v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        auto ub = test::SolidBitmap(40, 30, 0x0000FF);
        v->LayersAdd(ub.get(), -25, 60, true);
        v->LayersAdd(TRSLayerKind::rslkShape, 50, 10, 30, 30);
        v->SetLayersCurrent(1);
        proc.ClearAllUndo();
        const auto before = StackRecords(*v);
        TRSBitmap mergedBefore;
        v->LayersSaveMergedTo(&mergedBefore);
        c.Step(*v);
        EXPECT_EQ(proc.UndoCount(), 1);
        EXPECT_FALSE(test::SameStack(StackRecords(*v), before));
        proc.Undo(true);
        EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
        TRSBitmap mergedAfter;
        v->LayersSaveMergedTo(&mergedAfter);
        ASSERT_EQ(mergedAfter.Width(), mergedBefore.Width());
        for (int32_t y = 0; y < mergedAfter.Height(); ++y)
            EXPECT_EQ(0, std::memcmp(mergedAfter.GetScanLine(y), mergedBefore.GetScanLine(y),
                                     static_cast<size_t>(3 * mergedAfter.Width())));
    }
}

} // namespace layer_merge_test
} // namespace rs
