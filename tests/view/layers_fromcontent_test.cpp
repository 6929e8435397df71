// Layers made from content (selection, its outlines, a file, an edge, a text, the alpha
// channel), sizes and turns baked into image layers, and the background fitted to the layers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "file_util.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsmask.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace layers_fromcontent_test {

constexpr TRGB kWhite{255, 255, 255};
constexpr TRGB kRed{.b = 0, .g = 0, .r = 255};
constexpr TRGB kBlue{.b = 255, .g = 0, .r = 0};
constexpr TRGB kGreen{.b = 0, .g = 200, .r = 0};

class FromContent : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    // A view over a W x H white image, selections in bitmap pixels.
    std::unique_ptr<TRastrumView> View(int32_t W, int32_t H) {
        auto v = test::OffscreenView(200, 160);
        v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(clWhite));
        v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
        v->Update();
        return v;
    }
    // An image layer of W x H in Fill at (X, Y); its index.
    static int32_t AddImage(TRastrumView& V, int32_t X, int32_t Y, int32_t W, int32_t H, TRGB Fill) {
        auto l = std::make_unique<TRSImageLayer>(&V, W, H);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                l->Bitmap()->SetPixels(x, y, Fill);
        l->SetPosX(X);
        l->SetPosY(Y);
        return V.LayersAdd(std::move(l));
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
};

TEST_F(FromContent, SelectionIslandsBecomePolylineLayersUnlessTooSmall) {
    struct Case {
        std::vector<TRect> islands; // bitmap rectangles, right and bottom exclusive
        std::vector<TRect> layers;  // the polyline layers expected (PosX, PosY, Width, Height)
    };
    const Case cases[] = {
        {{{10, 10, 30, 20}, {50, 40, 70, 60}, {80, 5, 82, 7}}, {{10, 10, 19, 9}, {50, 40, 19, 19}}},
        {{{80, 5, 82, 7}, {5, 60, 7, 62}}, {}},
    };
    for (const Case& c : cases) {
        auto v = View(100, 80);
        v->GetLayer(0)->SetPosX(3); // the outlines are placed on the current layer's pixels
        v->GetLayer(0)->SetPosY(2);
        for (size_t i = 0; i < c.islands.size(); ++i) {
            const TRect& r = c.islands[i];
            v->Select(r.Left, r.Top, r.Right, r.Bottom, i == 0 ? TRSSelOp::rsspReplace : TRSSelOp::rsspAdd);
        }
        ASSERT_TRUE(v->Selected());
        const int32_t last = v->LayersCreatePolylineFromSelection(-1, true);
        EXPECT_FALSE(v->Selected());
        ASSERT_EQ(v->LayersCount(), 1 + static_cast<int32_t>(c.layers.size()));
        EXPECT_EQ(last, c.layers.empty() ? -1 : v->LayersCount() - 1);
        for (size_t i = 0; i < c.layers.size(); ++i) {
            SCOPED_TRACE(i);
            TRSLayer* l = v->GetLayer(static_cast<int32_t>(i) + 1);
            ASSERT_EQ(l->Kind(), TRSLayerKind::rslkPolyline);
            const TRect& e = c.layers[i];
            // Outlines run through the border pixels' corners: within a pixel of the island.
            EXPECT_NEAR(l->PosX(), e.Left + 3, 1);
            EXPECT_NEAR(l->PosY(), e.Top + 2, 1);
            EXPECT_NEAR(l->Width(), e.Right, 1);
            EXPECT_NEAR(l->Height(), e.Bottom, 1);
            EXPECT_GE(static_cast<TRSPolylineLayer*>(l)->PointCount(), 4);
        }
    }
}

TEST_F(FromContent, SelectionBecomesAnImageLayerAtTheSourceLayersScale) {
    struct Case {
        bool select;
        int32_t displayW; // the source layer's displayed width (its bitmap is 40 wide)
        int32_t posX, posY, width, height;
    };
    const Case cases[] = {
        {true, 80, 8 * 2 + 10, 4 * 2 + 5, 10 * 2, 10 * 2},
        {false, 80, 10, 5, 80, 80},
        // A displayed width far beyond the bitmap: the scaled position needs more than 32 bits
        // in its products (8 x 1,000,000,000 and 10 x 1,000,000,000).
        {true, 1000000000, 8 * 25000000 + 10, 4 * 25000000 + 5, 10 * 25000000, 10 * 25000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayW);
        auto v = View(60, 60);
        const int32_t src = AddImage(*v, 10, 5, 40, 40, kRed);
        v->GetLayer(src)->Bitmap()->SetPixels(8, 4, kBlue);
        v->GetLayer(src)->SetWidth(c.displayW);
        v->GetLayer(src)->SetHeight(c.displayW);
        v->SetLayersCurrent(src);
        if (c.select)
            v->Select(8, 4, 18, 14);
        const int32_t idx = v->LayersCreateFromSelection(-1);
        ASSERT_EQ(idx, 2);
        TRSLayer* l = v->GetLayer(idx);
        EXPECT_EQ(l->Kind(), TRSLayerKind::rslkImage);
        EXPECT_EQ(l->PosX(), c.posX);
        EXPECT_EQ(l->PosY(), c.posY);
        EXPECT_EQ(l->Width(), c.width);
        EXPECT_EQ(l->Height(), c.height);
        EXPECT_EQ(l->Bitmap()->GetPixels(0, 0), c.select ? kBlue : kRed);
        EXPECT_FALSE(v->Selected());
    }
}

TEST_F(FromContent, TextLayerAtAngleZeroIsTransparentAroundItsInk) {
    auto v = View(200, 100);
    v->RSBitmap()->Fill(static_cast<double>(ToColor(0x0000FF))); // red underneath
    v->Update();
    const int32_t idx =
        v->LayersCreateFromText("Hello", "DejaVu Sans", 24, clBlack, {}, false, 0, 0, 0, true);
    ASSERT_EQ(idx, 1);
    EXPECT_EQ(v->LayersCurrent(), 1);
    TRSLayer* l = v->GetLayer(idx);
    TRSBitmap* b = l->Bitmap();
    ASSERT_TRUE(b->HasAlphaChannel());
    // Cropped to the ink: wider than high, ink on every border, clear pixels in between.
    EXPECT_GT(b->Width(), b->Height());
    EXPECT_LT(b->Height(), 30);
    int32_t clear = 0, solid = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x) {
            const uint8_t a = b->GetAlpha(x, y);
            clear += a == 0;
            solid += a == 255;
        }
    EXPECT_GT(clear, b->Width() * b->Height() / 3);
    EXPECT_GT(solid, 20);
    // Composed over the red image, the clear pixels show red and the ink black.
    l->SetPosX(20);
    l->SetPosY(30);
    v->SetZoom(100);
    v->SetImageHorizAlignment(TRSHAlign::rshLeft);
    v->SetImageVertAlignment(TRSVAlign::rsvTop);
    TRSBitmap shown = test::ComposeView(*v, 200, 160);
    int32_t red = 0, black = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x) {
            const TRGB p = shown.GetPixels(20 + x, 30 + y);
            const uint8_t a = b->GetAlpha(x, y);
            if (a == 0) {
                red += p == kRed;
                EXPECT_EQ(p, kRed) << x << "," << y;
            } else if (a == 255) {
                black += p.r < 40 && p.g < 40 && p.b < 40;
            }
        }
    EXPECT_EQ(red, clear);
    EXPECT_EQ(black, solid);
}

TEST_F(FromContent, TurnedTextLayerStandsUpright) {
    auto v = View(100, 100);
    const TColor background = v->Background();
    const int32_t idx =
        v->LayersCreateFromText("Upright", "DejaVu Sans", 20, clBlack, {}, false, 0, 0, 90, true);
    TRSBitmap* b = v->GetLayer(idx)->Bitmap();
    EXPECT_GT(b->Height(), b->Width() * 2);
    // The white it was drawn on is transparent, the ink is not.
    EXPECT_EQ(b->GetAlpha(0, 0) + b->GetAlpha(b->Width() - 1, 0), 0);
    int32_t ink = 0;
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x)
            ink += b->GetAlpha(x, y) == 255 && b->GetPixels(x, y) == TRGB{};
    EXPECT_GT(ink, 20);
    EXPECT_EQ(v->Background(), background); // the view's background is its own again
}

TEST_F(FromContent, FixRotationsBakesAQuarterTurnKeepingWhatIsShown) {
    auto v = View(120, 120);
    v->SetZoom(100);
    v->SetImageHorizAlignment(TRSHAlign::rshLeft);
    v->SetImageVertAlignment(TRSVAlign::rsvTop);
    const int32_t idx = AddImage(*v, 30, 40, 40, 20, kRed);
    TRSLayer* l = v->GetLayer(idx);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 20; x < 40; ++x)
            l->Bitmap()->SetPixels(x, y, x < 30 ? kBlue : kGreen);
    l->SetRotate(90);
    v->Update();
    const TRSBitmap before = test::ComposeView(*v, 200, 160);
    v->LayersFixRotations(-3);
    EXPECT_EQ(l->Rotate(), 0);
    EXPECT_EQ(l->Width(), 20);
    EXPECT_EQ(l->Height(), 40);
    EXPECT_EQ(l->Bitmap()->Width(), 20);
    EXPECT_EQ(l->Bitmap()->Height(), 40);
    v->Update();
    TRSBitmap after = test::ComposeView(*v, 200, 160);
    TRSBitmap& b = const_cast<TRSBitmap&>(before);
    int32_t differ = 0, coloured = 0;
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            differ += !(b.GetPixels(x, y) == after.GetPixels(x, y));
            coloured += !(after.GetPixels(x, y) == kWhite) && x < 120 && y < 120;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(coloured, 800);
}

TEST_F(FromContent, FixSizesResamplesToTheShownSize) {
    auto v = View(60, 60);
    const int32_t idx = AddImage(*v, 0, 0, 20, 10, kBlue);
    TRSLayer* l = v->GetLayer(idx);
    l->SetWidth(40);
    l->SetHeight(30);
    v->LayersFixSizes(idx);
    EXPECT_TRUE(l->IsOriginalSize());
    EXPECT_EQ(l->Bitmap()->Width(), 40);
    EXPECT_EQ(l->Bitmap()->Height(), 30);
    EXPECT_EQ(l->Width(), 40);
    EXPECT_EQ(v->LayersCurrent(), 0); // the current layer is what it was
}

TEST_F(FromContent, CropBackgroundNeverEnlargesOrNeverCuts) {
    struct Case {
        int32_t fillAlpha;
        bool reduce, enlarge;
        int32_t width, height; // the background afterwards
        TPoint left, right;    // the two layers afterwards
        TPoint oldOrigin;      // where the background's old pixel (0, 0) went
    };
    const Case cases[] = {
        // Never enlarges: the layer sticking out to the left stays out; the top row of the
        // background above both layers is cut.
        {0, true, false, 100, 70, {-20, 0}, {90, 60}, {0, -10}},
        // Never cuts: the background grows to the left, right and bottom by opaque margins.
        {255, false, true, 140, 90, {0, 10}, {110, 70}, {20, 0}},
        // Both: the background is exactly the layers' box.
        {255, true, true, 140, 80, {0, 0}, {110, 60}, {20, -10}},
        // Neither: nothing.
        {255, false, false, 100, 80, {-20, 10}, {90, 70}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reduce << c.enlarge);
        auto v = View(100, 80);
        v->SetBackground(ToColor(0x00FF00)); // green margins
        v->RSBitmap()->AlphaFill(255, false);
        v->RSBitmap()->SetPixels(0, 0, kBlue);
        const int32_t a = AddImage(*v, -20, 10, 40, 30, kRed);
        const int32_t b = AddImage(*v, 90, 70, 30, 20, kRed);
        v->LayersCropBackground(false, c.fillAlpha, c.reduce, c.enlarge);
        TRSLayer* l0 = v->GetLayer(0);
        EXPECT_EQ(l0->PosX(), 0);
        EXPECT_EQ(l0->PosY(), 0);
        EXPECT_EQ(l0->Width(), c.width);
        EXPECT_EQ(l0->Height(), c.height);
        EXPECT_EQ(l0->Bitmap()->Width(), c.width);
        EXPECT_EQ(v->GetLayer(a)->PosX(), c.left.X);
        EXPECT_EQ(v->GetLayer(a)->PosY(), c.left.Y);
        EXPECT_EQ(v->GetLayer(b)->PosX(), c.right.X);
        EXPECT_EQ(v->GetLayer(b)->PosY(), c.right.Y);
        TRSBitmap* bg = l0->Bitmap();
        if (c.oldOrigin.X >= 0 && c.oldOrigin.Y >= 0) {
            EXPECT_EQ(bg->GetPixels(c.oldOrigin.X, c.oldOrigin.Y), kBlue);
        }
        if (c.enlarge) {
            // A new margin pixel: the view's background colour, alpha as asked.
            EXPECT_EQ(bg->GetPixels(bg->Width() - 1, bg->Height() - 1), (TRGB{.b = 0, .g = 255, .r = 0}));
            EXPECT_EQ(bg->GetAlpha(bg->Width() - 1, bg->Height() - 1), c.fillAlpha);
        }
    }
}

TEST_F(FromContent, CropBackgroundUndoesToTheEarlierStackAndRecordsNothingWhenNothingChanges) {
    auto v = View(100, 80);
    TRSLayerOptions o = v->LayerOptions();
    o.Include(TRSLayerOption::loAutoUndoChangesByCode);
    v->SetLayerOptions(o);
    auto& proc = dynamic_cast<TRastrumProc&>(v->Proc());
    proc.SetAutoUndo(true);
    // No layer but the background: nothing to fit, and no entry (an earlier one stays the
    // newest, also with a limit of one entry).
    proc.SetUndoLimit(1);
    v->LayersCropBackground(false, 255, true, true);
    EXPECT_EQ(proc.UndoCount(), 0);
    const int32_t a = AddImage(*v, -20, 10, 40, 30, kRed);
    v->LayersCropBackground(false, 255, false, false);
    EXPECT_EQ(proc.UndoCount(), 0);
    v->LayersCropBackground(false, 255, true, true);
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Crop Background to Selection");
    EXPECT_EQ(v->GetLayer(0)->Width(), 40); // exactly the layer's box
    proc.Undo(false);
    EXPECT_EQ(v->GetLayer(0)->Width(), 100);
    EXPECT_EQ(v->GetLayer(0)->Bitmap()->Width(), 100);
    EXPECT_EQ(v->GetLayer(a)->PosX(), -20);
    EXPECT_EQ(v->GetLayer(a)->PosY(), 10);
}

TEST_F(FromContent, FileLayerOrNothing) {
    RS_REQUIRE_TOOLS("convert");
    const std::string png = tmp.File("layer.png");
    ASSERT_EQ(test::RunTool({test::FindTool("convert"), "-size", "30x20", "xc:#0000FF", png}), 0);
    auto v = View(60, 60);
    AddImage(*v, 0, 0, 10, 10, kRed);
    const int32_t idx = v->LayersCreateFromFile(png, 1);
    ASSERT_EQ(idx, 1);
    EXPECT_EQ(v->LayersCount(), 3);
    TRSLayer* l = v->GetLayer(1);
    EXPECT_EQ(l->Width(), 30);
    EXPECT_EQ(l->Height(), 20);
    EXPECT_EQ(l->Bitmap()->GetPixels(5, 5), kBlue);
    EXPECT_EQ(v->GetLayer(2)->Bitmap()->Width(), 10); // the old layer moved up one
    // A file that does not load, or no name at all: -1 and no layer left behind.
    const std::string junk = tmp.File("junk.png");
    test::WriteAll(junk, std::string("\x89PNG\r\n\x1a\nnot really", 18));
    for (const std::string& name : {tmp.File("missing.png"), junk, std::string()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(v->LayersCreateFromFile(name, -1), -1);
        EXPECT_EQ(v->LayersCount(), 3);
    }
}

// Every layer made from content records the insertion entry of its kind (when the view
// records changes made by code), and undoing it gives back the exact earlier stack.
TEST_F(FromContent, MadeLayersRecordTheirInsertionAndUndo) {
    RS_REQUIRE_TOOLS("convert");
    const std::string png = tmp.File("undo.png");
    ASSERT_EQ(test::RunTool({test::FindTool("convert"), "-size", "12x8", "xc:#00FF00", png}), 0);
    struct TCase {
        const char* Name;
        std::function<int32_t(TRastrumView&)> Make;
        int32_t Entries;
        const char* Caption; // of the newest entry
    } cases[] = {
        {"selection",
         [](TRastrumView& v) {
             v.Select(5, 5, 20, 15, TRSSelOp::rsspReplace);
             return v.LayersCreateFromSelection(-1);
         },
         1, "New Image Layer"},
        {"two outlines",
         [](TRastrumView& v) {
             v.Select(5, 5, 20, 15, TRSSelOp::rsspReplace);
             v.Select(30, 20, 40, 30, TRSSelOp::rsspAdd);
             return v.LayersCreatePolylineFromSelection(-1, true);
         },
         2, "New Polyline Layer"},
        {"file", [&png](TRastrumView& v) { return v.LayersCreateFromFile(png, 1); }, 1, "New Image Layer"},
        {"text",
         [](TRastrumView& v) {
             return v.LayersCreateFromText("Undo", "DejaVu Sans", 14, clBlack, {}, false, 0, 0, 0, true);
         },
         1, "New Image Layer"},
        {"alpha", [](TRastrumView& v) { return v.LayersCreateFromAlpha(); }, 1, "New Image Layer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = View(60, 40);
        AddImage(*v, 2, 3, 10, 10, kRed);
        v->SetLayersCurrent(0);
        auto o = v->LayerOptions();
        o.Include(TRSLayerOption::loAutoUndoChangesByCode);
        v->SetLayerOptions(o);
        auto& proc = dynamic_cast<TRastrumProc&>(v->Proc());
        proc.SetUndoLimit(20);
        proc.ClearAllUndo();
        v->RSBitmap()->AlphaFill(255, false); // copying a selection out gives it one
        const auto before = test::StackRecords(*v);
        const int32_t count = v->LayersCount();
        ASSERT_GE(c.Make(*v), 1);
        EXPECT_EQ(v->LayersCount(), count + c.Entries);
        ASSERT_EQ(proc.UndoCount(), c.Entries);
        EXPECT_EQ(proc.UndoCaptions(0), c.Caption);
        for (int32_t k = 0; k < c.Entries; ++k)
            proc.Undo(true);
        EXPECT_TRUE(test::SameStack(test::StackRecords(*v), before));
    }
    // Without the option nothing is recorded.
    auto v = View(60, 40);
    auto& proc = dynamic_cast<TRastrumProc&>(v->Proc());
    proc.ClearAllUndo();
    v->LayersCreateFromAlpha();
    EXPECT_EQ(proc.UndoCount(), 0);
}

TEST_F(FromContent, EdgeBecomesAClosedPolylineAroundTheRegion) {
    auto v = View(100, 80);
    for (int32_t y = 20; y < 40; ++y)
        for (int32_t x = 30; x < 60; ++x)
            v->RSBitmap()->SetPixels(x, y, kBlue);
    const int32_t idx = v->LayersCreateFromEdge(40, 30, 10, false, -1);
    ASSERT_EQ(idx, 1);
    TRSLayer* l = v->GetLayer(idx);
    EXPECT_EQ(l->Kind(), TRSLayerKind::rslkPolyline);
    EXPECT_NEAR(l->PosX(), 30, 1);
    EXPECT_NEAR(l->PosY(), 20, 1);
    EXPECT_NEAR(l->Width(), 30, 1);
    EXPECT_NEAR(l->Height(), 20, 1);
    EXPECT_EQ(v->LayersCreateFromEdge(-5, 30, 10, false, -1), -1); // outside the image
    EXPECT_EQ(v->LayersCount(), 2);
}

TEST_F(FromContent, AlphaLayersNeedAnImageLayer) {
    auto v = View(40, 30);
    v->RSBitmap()->AlphaFill(255, false);
    v->RSBitmap()->AlphaChannel()->SetPixels(3, 4, TRGB{77, 77, 77});
    const int32_t grey = v->LayersCreateFromAlpha();
    ASSERT_EQ(grey, 1);
    EXPECT_EQ(v->GetLayer(grey)->Bitmap()->GetPixels(3, 4), (TRGB{77, 77, 77}));
    EXPECT_EQ(v->GetLayer(grey)->Bitmap()->GetPixels(0, 0), (TRGB{255, 255, 255}));
    // The grey layer becomes the alpha channel of a smaller layer (cut to its size).
    const int32_t target = AddImage(*v, 0, 0, 10, 10, kRed);
    v->SetLayersCurrent(grey);
    v->LayersCopyToAlpha(target);
    TRSBitmap* alpha = v->GetLayer(target)->Bitmap()->AlphaChannel();
    EXPECT_EQ(alpha->Width(), 10);
    EXPECT_EQ(v->GetLayer(target)->Bitmap()->GetAlpha(3, 4), 77);
    // Another kind as the current layer.
    v->LayersAddKind(TRSLayerKind::rslkShape);
    v->GetLayer(v->LayersCount() - 1)->SetSelectable(true);
    v->SetLayersSelectConstrains(false);
    v->SetLayersCurrent(v->LayersCount() - 1);
    for (int step = 0; step < 2; ++step) {
        try {
            if (step == 0)
                v->LayersCreateFromAlpha();
            else
                v->LayersCopyToAlpha(target);
            ADD_FAILURE() << "no exception";
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Method only supported for image layers");
        }
    }
}

} // namespace layers_fromcontent_test
} // namespace rs
