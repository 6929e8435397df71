// The layers' glow, soft shadow and edge smoothing come from the processing library once it
// is started; painted through a view, each shows where it should and nowhere else, and
// nothing of them shows before the library is started.
#include <gtest/gtest.h>

#include "offscreen_view.h"
#include "rsproc_register.h"
#include "rsstreamrecords.h"
#include "rsxlayers.h"

namespace rs {
namespace layer_effects_test {

// A drawn kind that paints a red disc filling its box and smooths its edge in blue.
class TDiscLayer : public TRSLayer {
  public:
    explicit TDiscLayer(IRSLayerOwner* Owner) : TRSLayer(Owner) { fKind = TRSLayerKind::rslkShape; }
    void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool, bool, bool, uint8_t, bool) override {
        Dest.Allocate(Width, Height, TRSPixelFormat::rs24RGB);
        Dest.Fill(static_cast<double>(0x0000FF));
        TRSBitmap* a = Dest.AlphaChannel();
        const double cx = (Width - 1) / 2.0, cy = (Height - 1) / 2.0, r = std::min(Width, Height) / 2.0 - 1;
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x)
                a->SetPixels_rs8(x, y, (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r ? 255 : 0);
        a->SyncFull();
    }
    void CopyToBitmap(TRSBitmap& Dest, int32_t W, int32_t H, bool EnableAlpha, bool UseDisplayAR) override {
        DrawLayer(Dest, W, H, false, EnableAlpha, UseDisplayAR, 1, false);
    }
    TColor GetEdgeSmoothingColor() override { return 0xFF0000; } // blue
};

// A white 200 x 150 view with layer 1 at (40, 30): 60 x 60 red, opaque only over its
// square 20..39, so on screen over 60..79 x 50..69.
struct TSquareScene {
    std::unique_ptr<TRastrumView> View = test::OffscreenView(200, 150);
    TRSImageLayer* Layer = nullptr;
    TSquareScene() {
        View->SetCenter(false);
        View->RSBitmap()->Allocate(200, 150, TRSPixelFormat::rs24RGB);
        View->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
        auto l = std::make_unique<TRSImageLayer>(View.get(), 60, 60);
        l->Bitmap()->Fill(static_cast<double>(0x0000FF));
        l->Bitmap()->AlphaFill(0, false);
        l->Bitmap()->AlphaFillRect(20, 20, 39, 39, 255, false);
        l->SetPosX(40);
        l->SetPosY(30);
        Layer = l.get();
        View->LayersAdd(std::move(l));
        View->Update();
    }
    TRGB Paint(int32_t X, int32_t Y) {
        TRSBitmap out = test::ComposeView(*View, 200, 150);
        return out.GetPixels_rs24RGB(X, Y);
    }
    TRSBitmap Paint() { return test::ComposeView(*View, 200, 150); }
};

bool IsWhite(const TRGB& c) {
    return c.r == 255 && c.g == 255 && c.b == 255;
}
bool IsRed(const TRGB& c) {
    return c.r >= 254 && c.g <= 1 && c.b <= 1;
}

class LayerEffects : public test::TCodecsStartedTest {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        TCodecsStartedTest::SetUp();
    }
};

TEST_F(LayerEffects, SoftShadowFallsBesideTheOpaquePart) {
    TSquareScene s;
    s.Layer->SoftShadow().Enabled = true;
    s.Layer->SoftShadow().SetOffsetX(10);
    s.Layer->SoftShadow().SetOffsetY(10);
    s.Layer->SoftShadow().Radius = 2;
    const int32_t x = s.Layer->PosX(), y = s.Layer->PosY(), w = s.Layer->Width(), h = s.Layer->Height();
    TRSBitmap out = s.Paint();
    const TRGB shade = out.GetPixels_rs24RGB(85, 75); // beside and below the square, inside the shadow
    EXPECT_LT(shade.r, 200);
    EXPECT_EQ(shade.r, shade.g); // a black shadow greys, it does not tint
    EXPECT_EQ(shade.g, shade.b);
    EXPECT_TRUE(IsWhite(out.GetPixels_rs24RGB(52, 42))); // above and left: no shadow
    EXPECT_TRUE(IsRed(out.GetPixels_rs24RGB(70, 60)));   // the layer stays over its shadow
    // The layer's own box did not change.
    EXPECT_EQ(s.Layer->PosX(), x);
    EXPECT_EQ(s.Layer->PosY(), y);
    EXPECT_EQ(s.Layer->Width(), w);
    EXPECT_EQ(s.Layer->Height(), h);
    // Layer 0 never casts a shadow.
    s.View->GetLayer(0)->SoftShadow().Enabled = true;
    s.Layer->SoftShadow().Enabled = false;
    EXPECT_TRUE(IsWhite(s.Paint(85, 75)));
}

TEST_F(LayerEffects, InnerGlowTintsTheInsideEdges) {
    TSquareScene s;
    s.Layer->InnerGlow().Enabled = true;
    s.Layer->InnerGlow().Radius = 3;
    s.Layer->InnerGlow().ShadowColor = TRGB{255, 255, 255};
    TRSBitmap out = s.Paint();
    const TRGB edge = out.GetPixels_rs24RGB(60, 60); // left edge, inside the square
    EXPECT_GE(edge.r, 254);
    EXPECT_GT(edge.g, 40);
    EXPECT_EQ(edge.g, edge.b);
    EXPECT_TRUE(IsRed(out.GetPixels_rs24RGB(70, 60))); // the middle keeps its colour
    EXPECT_TRUE(IsWhite(out.GetPixels_rs24RGB(55, 60)));
    // The layer's own bitmap is not touched by painting.
    EXPECT_EQ(s.Layer->Bitmap()->GetPixels_rs24RGB(20, 30).g, 0);
}

TEST_F(LayerEffects, EdgeSmoothingOfDrawnKinds) {
    TSquareScene s;
    auto d = std::make_unique<TDiscLayer>(s.View.get());
    d->SetBounds(100, 40, 40, 40);
    s.View->LayersAdd(std::move(d));
    s.View->Update();
    TRSBitmap out = s.Paint();
    int tinted = 0;
    for (int32_t y = 40; y < 80; ++y)
        for (int32_t x = 100; x < 140; ++x) {
            const TRGB c = out.GetPixels_rs24RGB(x, y);
            tinted += c.b > 20 && c.r > 20 && c.g < c.b;
        }
    EXPECT_GT(tinted, 40); // a rim of blended blue inside the disc's edge
    EXPECT_TRUE(IsRed(out.GetPixels_rs24RGB(120, 60)));
}

// Before the processing library is started the effects are left out of painting.
TEST(LayerEffectsUnstarted, NothingShowsWithoutTheKernels) {
    SetLayerEffectHooks({});
    TSquareScene s;
    s.Layer->SoftShadow().Enabled = true;
    s.Layer->SoftShadow().SetOffsetX(10);
    s.Layer->SoftShadow().SetOffsetY(10);
    s.Layer->InnerGlow().Enabled = true;
    TRSBitmap out = s.Paint();
    EXPECT_TRUE(IsWhite(out.GetPixels_rs24RGB(85, 75)));
    EXPECT_TRUE(IsRed(out.GetPixels_rs24RGB(60, 60)));
}

} // namespace layer_effects_test
} // namespace rs
