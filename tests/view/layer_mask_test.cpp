// Layers painted through the mask layer above them: the view's composition against
// ImageMagick's (own alpha and mask combined by the lesser value, 0 outside the mask), the
// layer's bitmap left as it was, the cached mask and when Update drops it, and the masks
// that do not apply (empty, turned layer, a mask under a mask).
#include <gtest/gtest.h>

#include "bitmap_test_util.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace layer_mask_test {

std::unique_ptr<TRastrumView> OffscreenView(int32_t W, int32_t H) {
    auto v = test::OffscreenView(W, H);
    v->SetCenter(false);
    return v;
}

TRSBitmap Compose(TRastrumView& v, int32_t W, int32_t H) {
    return test::ComposeView(v, W, H);
}

int WorstDifference(TRSBitmap& A, TRSBitmap& B) {
    int worst = 0;
    for (int32_t y = 0; y < A.Height(); ++y) {
        const auto* a = static_cast<const uint8_t*>(A.GetScanLine(y));
        const auto* b = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t i = 0; i < A.Width() * 3; ++i)
            worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}

bool SamePixels(TRSBitmap& A, TRSBitmap& B) {
    return A.Width() == B.Width() && A.Height() == B.Height() && WorstDifference(A, B) == 0;
}

// A view over a flat grey 200 x 150 image with a red layer of 80 x 60 at (20, 30).
struct TRedOverGrey {
    std::unique_ptr<TRastrumView> View = OffscreenView(200, 150);
    TRSImageLayer* Red = nullptr;
    TRedOverGrey() {
        View->RSBitmap()->Allocate(200, 150, TRSPixelFormat::rs24RGB);
        View->RSBitmap()->Fill(static_cast<double>(0x808080));
        auto l = std::make_unique<TRSImageLayer>(View.get(), 80, 60);
        l->Bitmap()->Fill(static_cast<double>(0x0000FF));
        l->SetPosX(20);
        l->SetPosY(30);
        Red = l.get();
        View->LayersAdd(std::move(l));
    }
    // An 8-bit mask of W x H at (X, Y), white on its left half and black on its right half.
    TRSImageLayer* AddMask(int32_t X, int32_t Y, int32_t W, int32_t H) {
        auto b = std::make_unique<TRSBitmap>();
        b->Allocate(W, H, TRSPixelFormat::rs8g);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                b->SetPixels_rs8(x, y, x < W / 2 ? 255 : 0);
        auto m = std::make_unique<TRSImageLayer>(View.get(), b.release(), true);
        m->SetPosX(X);
        m->SetPosY(Y);
        m->SetIsMask(true);
        m->SetVisible(false);
        TRSImageLayer* r = m.get();
        View->LayersAdd(std::move(m));
        View->Update();
        return r;
    }
    TRGB At(TRSBitmap& Out, int32_t X, int32_t Y) { return Out.GetPixels_rs24RGB(X, Y); }
};

// The renderer scales by alpha / 256, so a fully kept red pixel over grey may read 254.
bool IsRed(const TRGB& c) {
    return c.r >= 254 && c.g <= 1 && c.b <= 1;
}
bool IsGrey(const TRGB& c) {
    return c.r == 128 && c.g == 128 && c.b == 128;
}

class LayerMask : public test::TCodecsStartedTest {};

// A plasma background, a layer with a gradient alpha of its own at (30, 20), and a grey
// gradient mask at (60, 40) that covers only part of the layer and reaches past it. The
// expectation is built by ImageMagick: the mask placed on a black canvas, cut to the
// layer's box, combined with the layer's alpha by the darker value, then composed over the
// background; at zoom 200 the same, enlarged by pixel replication.
TEST_F(LayerMask, MaskedLayerAgainstImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    const std::string bg = tmp.File("bg.png"), fg = tmp.File("fg.png"), mask = tmp.File("mask.png");
    const std::string fgm = tmp.File("fgm.png");
    ASSERT_EQ(test::RunTool(
                  {"convert", "-seed", "7", "-size", "300x200", "plasma:", "-alpha", "off", "PNG24:" + bg}),
              0);
    ASSERT_EQ(test::RunTool({"convert", "-size", "120x90", "gradient:yellow-blue", "(", "-size", "90x120",
                             "gradient:white-gray30", "-rotate", "90", ")", "-alpha", "off", "-compose",
                             "CopyOpacity", "-composite", "PNG32:" + fg}),
              0);
    ASSERT_EQ(test::RunTool({"convert", "-size", "130x70", "gradient:white-black", "-depth", "8", "-type",
                             "Grayscale", "PNG:" + mask}),
              0);
    // The layer's alpha, darkened by the mask cut to the layer's box.
    ASSERT_EQ(test::RunTool({"convert",
                             "(",
                             "-size",
                             "300x200",
                             "xc:black",
                             mask,
                             "-geometry",
                             "+60+40",
                             "-composite",
                             "-crop",
                             "120x90+30+20",
                             "+repage",
                             ")",
                             "(",
                             fg,
                             "-alpha",
                             "extract",
                             ")",
                             "-compose",
                             "Darken",
                             "-composite",
                             "-depth",
                             "8",
                             "PNG:" + tmp.File("ma.png")}),
              0);
    ASSERT_EQ(test::RunTool({"convert", fg, "-alpha", "off", tmp.File("ma.png"), "-compose", "CopyOpacity",
                             "-composite", "PNG32:" + fgm}),
              0);
    struct TCase {
        double Zoom;
        const char* Resize;
    } cases[] = {{100, nullptr}, {200, "200%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Zoom);
        const std::string want = tmp.File("want.ppm");
        std::vector<std::string> args{"convert", bg,         fgm,    "-geometry",
                                      "+30+20",  "-compose", "Over", "-composite"};
        if (c.Resize)
            args.insert(args.end(),
                        {"-filter", "point", "-resize", c.Resize, "-crop", "300x200+0+0", "+repage"});
        args.insert(args.end(), {"-depth", "8", "PPM:" + want});
        ASSERT_EQ(test::RunTool(args), 0);
        TRSBitmap expected;
        ASSERT_TRUE(test::ReadPPM(want, expected));

        auto v = OffscreenView(300, 200);
        ASSERT_TRUE(v->IO().LoadFromFile(bg, false));
        auto load = [](const std::string& Path) {
            auto b = std::make_unique<TRSBitmap>();
            TRastrumIO io;
            io.SetAttachedRSBitmap(b.get());
            EXPECT_TRUE(io.LoadFromFile(Path, false));
            return b;
        };
        auto layer = std::make_unique<TRSImageLayer>(v.get(), load(fg).release(), true);
        layer->SetPosX(30);
        layer->SetPosY(20);
        v->LayersAdd(std::move(layer));
        auto m = std::make_unique<TRSImageLayer>(v.get(), load(mask).release(), true);
        m->SetPosX(60);
        m->SetPosY(40);
        m->SetIsMask(true);
        m->SetVisible(false);
        v->LayersAdd(std::move(m));
        v->SetZoom(c.Zoom);
        v->SetViewXY(0, 0);
        v->Update();
        TRSBitmap out = Compose(*v, 300, 200);
        EXPECT_LE(WorstDifference(out, expected), 1);
    }
}

// Painting through a mask leaves the layer's bitmap as it was: no alpha channel when it had
// none, its modified flag, and no change event.
TEST_F(LayerMask, LayerBitmapUnchangedByPainting) {
    TRedOverGrey s;
    s.Red->Bitmap()->SetModified(false);
    int changes = 0;
    s.Red->Bitmap()->OnChanged = [&](TObject*) { ++changes; };
    s.AddMask(20, 30, 80, 60);
    TRSBitmap out = Compose(*s.View, 200, 150);
    EXPECT_TRUE(IsRed(s.At(out, 25, 35)));  // under the white half
    EXPECT_TRUE(IsGrey(s.At(out, 95, 85))); // under the black half
    EXPECT_FALSE(s.Red->Bitmap()->HasAlphaChannel());
    EXPECT_FALSE(s.Red->Bitmap()->Modified());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(s.Red->ForceLayerCaching());
    ASSERT_TRUE(s.Red->RS_CachedLayerMask);
    EXPECT_EQ(s.Red->RS_CachedLayerMask->Width(), 80);
}

// The applied mask is kept and reused until Update drops it; SetUpdate_MaskCache limits the
// drop to one layer.
TEST_F(LayerMask, CachedMaskLivesUntilUpdate) {
    TRedOverGrey s;
    TRSImageLayer* m = s.AddMask(20, 30, 80, 60);
    TRSBitmap first = Compose(*s.View, 200, 150);
    m->Bitmap()->Fill(0.0); // hides the whole layer, once the cache is dropped
    TRSBitmap cached = Compose(*s.View, 200, 150);
    EXPECT_TRUE(SamePixels(first, cached));
    s.View->SetUpdate_MaskCache(5); // another layer's cache only
    s.View->Update();
    TRSBitmap still = Compose(*s.View, 200, 150);
    EXPECT_TRUE(SamePixels(first, still));
    s.View->Update();
    TRSBitmap after = Compose(*s.View, 200, 150);
    EXPECT_TRUE(IsGrey(s.At(after, 25, 35)));
}

// Masks that do not apply: an empty mask layer (no division by its zero width, the layer is
// drawn whole), a turned layer, and a mask layer under another mask.
TEST_F(LayerMask, MasksThatDoNotApply) {
    {
        TRedOverGrey s;
        auto m = std::make_unique<TRSImageLayer>(s.View.get(), 0, 0);
        m->Bitmap()->Allocate(0, 0, TRSPixelFormat::rs8g);
        m->SetIsMask(true);
        m->SetVisible(false);
        s.View->LayersAdd(std::move(m));
        s.View->Update();
        EXPECT_EQ(s.Red->PaintingMask(), nullptr);
        TRSBitmap out = Compose(*s.View, 200, 150);
        EXPECT_TRUE(IsRed(s.At(out, 95, 85)));
    }
    {
        TRedOverGrey s;
        s.AddMask(20, 30, 80, 60);
        s.Red->SetRotate(90);
        EXPECT_EQ(s.Red->PaintingMask(), nullptr);
        s.Red->SetRotate(0);
        EXPECT_NE(s.Red->PaintingMask(), nullptr);
        s.Red->SetIsMask(true); // a mask is never masked itself
        EXPECT_EQ(s.Red->PaintingMask(), nullptr);
    }
}

// The mask only reaches as far as its own drawing: the parts of the layer outside it are
// hidden; a mask drawn at twice its bitmap's size takes every mask pixel twice.
TEST_F(LayerMask, MaskPositionAndScale) {
    TRedOverGrey s;
    TRSImageLayer* m = s.AddMask(40, 30, 20, 60); // white over x 40..49, black over 50..59
    TRSBitmap out = Compose(*s.View, 200, 150);
    EXPECT_TRUE(IsGrey(s.At(out, 30, 50)));
    EXPECT_TRUE(IsRed(s.At(out, 40, 50)));
    EXPECT_TRUE(IsRed(s.At(out, 49, 50)));
    EXPECT_TRUE(IsGrey(s.At(out, 50, 50)));
    EXPECT_TRUE(IsGrey(s.At(out, 70, 50)));
    m->SetWidth(40); // now white over about 40..58, black over 60..79
    s.View->Update();
    out = Compose(*s.View, 200, 150);
    EXPECT_TRUE(IsRed(s.At(out, 45, 50)));
    EXPECT_TRUE(IsRed(s.At(out, 58, 50)));
    EXPECT_TRUE(IsGrey(s.At(out, 60, 50)));
    EXPECT_TRUE(IsGrey(s.At(out, 85, 50)));
}

} // namespace layer_mask_test
} // namespace rs

namespace rs {
namespace layer_mask_test {

// A 100 x 80 grey image at the top left of a 200 x 150 view, with a red layer of 40 x 30 at
// (80, 60) that reaches past the image's right and bottom edges.
struct TOverhang {
    std::unique_ptr<TRastrumView> View = OffscreenView(200, 150);
    TRSImageLayer* Red = nullptr;
    TOverhang() {
        View->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        View->RSBitmap()->Fill(static_cast<double>(0x808080));
        auto l = std::make_unique<TRSImageLayer>(View.get(), 40, 30);
        l->Bitmap()->Fill(static_cast<double>(0x0000FF));
        l->SetPosX(80);
        l->SetPosY(60);
        Red = l.get();
        View->LayersAdd(std::move(l));
        View->Update();
    }
    TRSBitmap Paint(TRSSoftCropMode Mode, int32_t Value = 60) {
        View->SetSoftCrop(Mode);
        View->SetSoftCropValue(Value);
        return Compose(*View, 200, 150);
    }
};

int Channel(const TRGB& c, int i) {
    return i == 0 ? c.r : i == 1 ? c.g : c.b;
}

// The layer's parts beyond the image show at most SoftCropValue opaque; a place equal to the
// image's width or height still counts as inside.
TEST_F(LayerMask, SoftCropAlphaBlend) {
    TOverhang s;
    TRSBitmap full = s.Paint(TRSSoftCropMode::rssfNone);
    s.Red->SetVisible(false);
    TRSBitmap bare = s.Paint(TRSSoftCropMode::rssfNone);
    s.Red->SetVisible(true);
    TRSBitmap out = s.Paint(TRSSoftCropMode::rssfAlphaBlend, 60);
    struct TCase {
        int32_t X, Y;
        bool Outside;
    } cases[] = {{90, 70, false}, {99, 79, false}, {100, 70, false}, {101, 70, true},
                 {110, 70, true}, {90, 85, true},  {115, 85, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << ", " << c.Y);
        const TRGB f = full.GetPixels_rs24RGB(c.X, c.Y), b = bare.GetPixels_rs24RGB(c.X, c.Y);
        const TRGB o = out.GetPixels_rs24RGB(c.X, c.Y);
        for (int i = 0; i < 3; ++i) {
            const int want =
                c.Outside ? Channel(b, i) + (Channel(f, i) - Channel(b, i)) * 60 / 256 : Channel(f, i);
            EXPECT_NEAR(Channel(o, i), want, 1) << i;
        }
    }
    EXPECT_FALSE(s.Red->Bitmap()->HasAlphaChannel());
    // Layer 0 is never cropped.
    EXPECT_EQ(s.View->GetLayer(0)->RS_CachedLayerMask, nullptr);
}

// Grid and brightening outside the image's drawn rectangle (0, 0)-(100, 80).
TEST_F(LayerMask, SoftCropGridAndAdd) {
    TOverhang s;
    s.Red->SetVisible(false);
    TRSBitmap plain = s.Paint(TRSSoftCropMode::rssfNone);
    TRSBitmap grid = s.Paint(TRSSoftCropMode::rssfGrid);
    TRSBitmap add = s.Paint(TRSSoftCropMode::rssfAdd, 60);
    const TRGB bg = plain.GetPixels_rs24RGB(150, 100);
    auto same = [](const TRGB& a, const TRGB& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    auto grey = [](const TRGB& c) { return c.r == 128 && c.g == 128 && c.b == 128; };
    EXPECT_TRUE(grey(grid.GetPixels_rs24RGB(150, 100)));
    EXPECT_TRUE(same(grid.GetPixels_rs24RGB(151, 100), bg));
    EXPECT_TRUE(
        same(grid.GetPixels_rs24RGB(100, 40), plain.GetPixels_rs24RGB(100, 40))); // right edge: inside
    EXPECT_TRUE(grey(grid.GetPixels_rs24RGB(101, 41)));
    EXPECT_TRUE(same(grid.GetPixels_rs24RGB(50, 40), plain.GetPixels_rs24RGB(50, 40)));
    const TRGB a = add.GetPixels_rs24RGB(150, 100);
    EXPECT_EQ(a.r, std::min(255, bg.r + 60));
    EXPECT_EQ(a.g, std::min(255, bg.g + 60));
    EXPECT_EQ(a.b, std::min(255, bg.b + 60));
    const TRGB edge = add.GetPixels_rs24RGB(100, 40); // right edge: outside
    EXPECT_EQ(edge.r, std::min(255, plain.GetPixels_rs24RGB(100, 40).r + 60));
    EXPECT_TRUE(same(add.GetPixels_rs24RGB(99, 79), plain.GetPixels_rs24RGB(99, 79)));
}

} // namespace layer_mask_test
} // namespace rs

namespace rs {
namespace layer_mask_test {

// A drawn kind: a flat blue drawing of whatever size it is asked for, counting its drawings.
class TFlatLayer : public TRSLayer {
  public:
    explicit TFlatLayer(IRSLayerOwner* Owner) : TRSLayer(Owner) { fKind = TRSLayerKind::rslkShape; }
    void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool, bool, bool, uint8_t, bool) override {
        ++Drawn;
        Dest.Allocate(Width, Height, TRSPixelFormat::rs24RGB);
        Dest.Fill(static_cast<double>(0xFF0000));
    }
    void CopyToBitmap(TRSBitmap& Dest, int32_t W, int32_t H, bool EnableAlpha, bool UseDisplayAR) override {
        DrawLayer(Dest, W, H, false, EnableAlpha, UseDisplayAR, 1, false);
    }
    TRSBitmap* Cache() { return fCachedLayerBitmap.get(); }
    int Drawn = 0;
};

// A drawn kind is masked through its cache at its own size, also when the view zooms (its
// drawing is then enlarged, the mask with it), and keeps no mask once the pass is over.
TEST_F(LayerMask, DrawnKindMaskedAtZoom) {
    TRedOverGrey s;
    auto f = std::make_unique<TFlatLayer>(s.View.get());
    f->SetBounds(20, 30, 80, 60);
    TFlatLayer* flat = f.get();
    s.View->LayersAdd(std::move(f));
    s.AddMask(20, 30, 80, 60); // masks the flat layer: white over 20..59, black over 60..99
    s.View->SetZoom(200);
    s.View->SetViewXY(0, 0);
    s.View->Update();
    TRSBitmap out = Compose(*s.View, 200, 150);
    auto blue = [](const TRGB& c) { return c.b >= 254 && c.r <= 1 && c.g <= 1; };
    EXPECT_TRUE(blue(out.GetPixels_rs24RGB(60, 80)));   // bitmap (30, 40): under white
    EXPECT_TRUE(blue(out.GetPixels_rs24RGB(118, 80)));  // bitmap (59, 40)
    EXPECT_TRUE(IsRed(out.GetPixels_rs24RGB(122, 80))); // bitmap (61, 40): the red layer below shows
    EXPECT_GE(flat->Drawn, 1);
    EXPECT_FALSE(flat->ForceLayerCaching());
    // The cache the pass drew at the layer's size has its own (no) alpha channel back.
    ASSERT_NE(flat->Cache(), nullptr);
    EXPECT_EQ(flat->Cache()->Width(), 80);
    EXPECT_FALSE(flat->Cache()->HasAlphaChannel());
}

} // namespace layer_mask_test
} // namespace rs

namespace rs {
namespace layer_mask_test {

// A colour mask counts by its grey value, and its own alpha channel plays no part.
TEST_F(LayerMask, ColourMaskIsReadAsGrey) {
    TRedOverGrey s;
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(80, 60, TRSPixelFormat::rs24RGB);
    b->Fill(static_cast<double>(0xFFFFFF));
    b->FillRect(40, 0, 79, 59, static_cast<double>(0x000000));
    b->AlphaFill(0, false); // fully transparent: ignored
    auto m = std::make_unique<TRSImageLayer>(s.View.get(), b.release(), true);
    m->SetPosX(20);
    m->SetPosY(30);
    m->SetIsMask(true);
    m->SetVisible(false);
    TRSImageLayer* mask = m.get();
    s.View->LayersAdd(std::move(m));
    s.View->Update();
    TRSBitmap out = Compose(*s.View, 200, 150);
    EXPECT_TRUE(IsRed(s.At(out, 30, 50)));
    EXPECT_TRUE(IsGrey(s.At(out, 80, 50)));
    // The mask layer itself is left as it was.
    EXPECT_EQ(mask->Bitmap()->PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_TRUE(mask->Bitmap()->HasAlphaChannel());
}

} // namespace layer_mask_test
} // namespace rs
