// Merging layers: the two-layer composite against ImageMagick's "over", the flattening of
// the whole stack (opaque or keeping transparency), merged copies in files that Pillow
// opens, and the layers a merge must leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsxlayers_merge.h"
#include "tool_runner.h"

namespace rs {
namespace layer_merge_test {

using namespace std::string_literals;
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

// Four RGBA layers with alpha gradients and opacity 0.7 over an opaque 640 x 480 picture,
// overlapping each other and the picture's edge (the last reaches out to 700 x 550), flattened
// through LayersSaveMergedTo (the rows in bands where threads run), against ImageMagick
// putting the same files over each other in turn on the union canvas.
TEST_F(LayerMerge, FlattenOfFourLayersAgainstImageMagickOver) {
    RS_REQUIRE_TOOLS("convert");
    struct TLayer {
        int32_t X, Y, W, H;
        const char *Colours, *Alpha;
    } layers[] = {{40, 30, 300, 200, "gradient:red-yellow", "gradient:white-gray30"},
                  {200, 120, 260, 240, "gradient:blue-lime", "gradient:gray10-white"},
                  {100, 250, 400, 150, "gradient:magenta-cyan", "gradient:gray70-gray50"},
                  {500, 400, 200, 150, "gradient:white-black", "gradient:white-gray5"}};
    const std::string bg = tmp.File("bg.png"), ref = tmp.File("ref.png");
    ASSERT_EQ(test::RunTool({"convert", "-size", "640x480", "-define", "gradient:direction=east",
                             "gradient:navy-orange", "PNG24:" + bg}),
              0);
    std::vector<std::string> compose{"convert",   "-size", "700x550",  "xc:none", bg,
                                     "-geometry", "+0+0",  "-compose", "over",    "-composite"};
    auto v = test::OffscreenView(300, 200);
    auto bgb = LoadPng(bg);
    v->RSBitmap()->Assign(bgb.get());
    v->Update();
    for (size_t i = 0; i < std::size(layers); ++i) {
        const TLayer& l = layers[i];
        const std::string size = std::to_string(l.W) + "x" + std::to_string(l.H);
        const std::string file = tmp.File("l" + std::to_string(i) + ".png");
        const std::string faded = tmp.File("f" + std::to_string(i) + ".png");
        ASSERT_EQ(test::RunTool({"convert", "-size", size, l.Colours, "(", "-size", size, l.Alpha, ")",
                                 "-alpha", "off", "-compose", "CopyOpacity", "-composite", "PNG32:" + file}),
                  0);
        ASSERT_EQ(
            test::RunTool({"convert", file, "-channel", "A", "-fx", "u*0.7", "+channel", "PNG32:" + faded}),
            0);
        for (const std::string& a :
             {faded, "-geometry"s, "+" + std::to_string(l.X) + "+" + std::to_string(l.Y), "-compose"s,
              "over"s, "-composite"s})
            compose.push_back(a);
        auto lb = LoadPng(file);
        v->LayersAdd(lb.get(), l.X, l.Y, true);
        v->GetLayer(v->LayersCount() - 1)->SetOpacity(0.7);
    }
    compose.push_back("PNG32:" + ref);
    ASSERT_EQ(test::RunTool(compose), 0);
    auto rb = LoadPng(ref);
    TRSBitmap out;
    ASSERT_TRUE(v->LayersSaveMergedTo(&out));
    ASSERT_EQ(out.Width(), 700);
    ASSERT_EQ(out.Height(), 550);
    int worstColour = 0, worstAlpha = 0;
    for (int32_t y = 0; y < 550; ++y) {
        const auto* o = static_cast<const uint8_t*>(out.GetScanLine(y));
        const auto* r = static_cast<const uint8_t*>(rb->GetScanLine(y));
        for (int32_t x = 0; x < 700; ++x) {
            const int32_t ao = AlphaAt(out, x, y), ar = AlphaAt(*rb, x, y);
            worstAlpha = std::max(worstAlpha, std::abs(ao - ar));
            if (ar >= 16) // colours of nearly clear pixels carry no weight
                for (int c = 0; c < 3; ++c)
                    worstColour = std::max(worstColour, std::abs(o[3 * x + c] - r[3 * x + c]));
        }
    }
    EXPECT_LE(worstColour, 1);
    EXPECT_LE(worstAlpha, 1);
    EXPECT_EQ(AlphaAt(out, 699, 0), 0); // the corner no layer covers stays clear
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

// A picture of random bytes (every alpha value when WithAlpha), the same for the same Seed.
std::unique_ptr<TRSBitmap> RandomPicture(int32_t W, int32_t H, uint32_t Seed, bool WithAlpha,
                                         TRSPixelFormat Format = TRSPixelFormat::rs24RGB) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, Format);
    uint32_t r = Seed;
    auto next = [&r] {
        r = r * 1664525u + 1013904223u;
        return static_cast<uint8_t>(r >> 24);
    };
    const int32_t bytes = Format == TRSPixelFormat::rs24RGB ? 3 * W : W;
    for (int32_t y = 0; y < H; ++y) {
        auto* p = static_cast<uint8_t*>(b->GetScanLine(y));
        for (int32_t i = 0; i < bytes; ++i)
            p[i] = next();
    }
    if (WithAlpha)
        for (int32_t y = 0; y < H; ++y) {
            auto* a = static_cast<uint8_t*>(b->AlphaChannel()->GetScanLine(y));
            for (int32_t x = 0; x < W; ++x)
                a[x] = next();
        }
    return b;
}

// The composite's vector loop and its plain loop give the same bytes, and so does a merge
// into the lower layer's own bitmap (in place where the box stays, the pixels moved out of
// the way where it grows), for every rule the composite has: lower alpha or none, weights
// that do not sum to 1, a hidden lower layer, a mask, a blend operation, cropping. Odd widths
// leave runs that end between the vector's groups.
TEST_F(LayerMerge, VectorLoopAndMergeInPlaceGiveThePlainBytes) {
    struct TCase {
        const char* Name;
        bool LowerAlpha;
        double LowerOpacity;
        bool LowerVisible;
        double UpperOpacity;
        int32_t UpperTransparency;
        bool Mask;
        TRSRenderOperation Op;
        int32_t UpperX, UpperY; // the upper layer (41 x 29) over the lower one (53 x 37)
        bool Crop;
    } cases[] = {
        {"opaque lower, upper inside", false, 1, true, 0.7, 255, false, TRSRenderOperation::rslNormal, 7, 5,
         false},
        {"lower with alpha, upper reaching out", true, 1, true, 0.7, 255, false,
         TRSRenderOperation::rslNormal, 30, 20, false},
        {"upper above and left", false, 1, true, 0.5, 255, false, TRSRenderOperation::rslNormal, -9, -4,
         false},
        {"half opaque lower", false, 0.5, true, 0.7, 200, false, TRSRenderOperation::rslNormal, 7, 5, false},
        {"hidden lower", true, 1, false, 0.7, 255, false, TRSRenderOperation::rslNormal, 7, 5, false},
        {"upper through a mask", true, 1, true, 1, 255, true, TRSRenderOperation::rslNormal, 7, 5, false},
        {"multiplied upper", false, 1, true, 0.7, 255, false, TRSRenderOperation::rslMul, 30, 20, false},
        {"cropped to the lower layer", true, 0.8, true, 0.7, 255, true, TRSRenderOperation::rslNormal, 30, 20,
         true},
    };
    struct TSimdBack {
        ~TSimdBack() { SetMergeSimdEnabled(true); }
    } back;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto layer = [](std::unique_ptr<TRSBitmap> B, int32_t X, int32_t Y) {
            auto l = std::make_unique<TRSImageLayer>(nullptr, B.release(), true);
            l->SetPosX(X);
            l->SetPosY(Y);
            return l;
        };
        auto lower = layer(RandomPicture(53, 37, 1, c.LowerAlpha), 0, 0);
        lower->SetOpacity(c.LowerOpacity);
        lower->SetVisible(c.LowerVisible);
        auto upper = layer(RandomPicture(41, 29, 2, true), c.UpperX, c.UpperY);
        upper->SetOpacity(c.UpperOpacity);
        upper->SetTransparency(c.UpperTransparency);
        upper->SetOperation(c.Op);
        std::unique_ptr<TRSImageLayer> mask;
        if (c.Mask)
            mask = layer(RandomPicture(30, 40, 3, false, TRSPixelFormat::rs8g), 12, -6);
        auto merge = [&](TRSLayer* Lower, TRSBitmap* Dest, bool Simd) {
            SetMergeSimdEnabled(Simd);
            int32_t x = 0, y = 0;
            MergeLayersToBitmap(Lower, upper.get(), mask.get(), Dest, TResampleFilter::rfNone, clWhite, true,
                                c.Crop, &x, &y);
            return std::to_string(x) + "," + std::to_string(y) + " " + test::PictureRows(*Dest);
        };
        TRSBitmap plain, vector;
        const std::string expect = merge(lower.get(), &plain, false);
        EXPECT_EQ(merge(lower.get(), &vector, true), expect);
        auto own = layer(RandomPicture(53, 37, 1, c.LowerAlpha), 0, 0);
        own->SetOpacity(c.LowerOpacity);
        own->SetVisible(c.LowerVisible);
        EXPECT_EQ(merge(own.get(), own->Bitmap(), true), expect);
    }
}

// Flattening into the bitmap of one of the layers gives the picture a new bitmap gets: the
// merge does not make its pixels where it still reads a layer.
TEST_F(LayerMerge, FlattenIntoALayersOwnBitmap) {
    auto bg = RandomPicture(60, 50, 4, false);
    auto stack = [&bg] {
        auto v = test::OffscreenView(300, 200);
        v->RSBitmap()->Assign(bg.get());
        v->Update();
        for (int32_t i = 0; i < 3; ++i) {
            auto b = RandomPicture(30, 20, 5 + static_cast<uint32_t>(i), true);
            v->LayersAdd(b.get(), 10 * i, 8 * i, true);
            v->GetLayer(v->LayersCount() - 1)->SetOpacity(0.7);
        }
        return v;
    };
    const std::string expect = test::MergedPixels(*stack());
    for (int32_t target : {0, 1, 3}) {
        SCOPED_TRACE(target);
        auto v = stack();
        TRSBitmap* dest = v->GetLayer(target)->Bitmap();
        ASSERT_TRUE(v->LayersSaveMergedTo(dest));
        EXPECT_EQ(test::PictureRows(*dest), expect);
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

// Two mask layers joined: the union of their boxes, the larger value where they overlap,
// 0 where neither lies, whichever of them lies left or above.
TEST_F(LayerMerge, MaskLayersJoinIntoTheUnion) {
    struct TCase {
        TRect Self, Other; // boxes (bitmap sizes at positions)
        TRect Union;
    } cases[] = {
        {{0, 0, 40, 20}, {30, 10, 50, 40}, {0, 0, 50, 40}},
        {{30, 10, 50, 40}, {0, 0, 40, 20}, {0, 0, 50, 40}},
        {{-10, 5, 10, 15}, {20, -5, 30, 0}, {-10, -5, 30, 15}},
        {{0, 0, 10, 10}, {2, 2, 5, 5}, {0, 0, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Union.Right);
        auto mk = [](const TRect& R, uint32_t Grey) {
            auto l = std::make_unique<TRSImageLayer>(
                nullptr, test::SolidBitmap(R.Right - R.Left, R.Bottom - R.Top, Grey * 0x010101).release(),
                true);
            l->SetIsMask(true);
            l->SetPosX(R.Left);
            l->SetPosY(R.Top);
            return l;
        };
        auto self = mk(c.Self, 100), other = mk(c.Other, 200);
        MergeLayerMasks(*self, *other);
        EXPECT_EQ(self->PosX(), c.Union.Left);
        EXPECT_EQ(self->PosY(), c.Union.Top);
        EXPECT_EQ(self->Width(), c.Union.Right - c.Union.Left);
        EXPECT_EQ(self->Height(), c.Union.Bottom - c.Union.Top);
        TRSBitmap* b = self->Bitmap();
        ASSERT_EQ(b->Width(), c.Union.Right - c.Union.Left);
        ASSERT_EQ(b->PixelFormat(), TRSPixelFormat::rs8g);
        for (int32_t y = c.Union.Top; y < c.Union.Bottom; ++y)
            for (int32_t x = c.Union.Left; x < c.Union.Right; ++x) {
                const auto in = [x, y](const TRect& R) {
                    return x >= R.Left && x < R.Right && y >= R.Top && y < R.Bottom;
                };
                const int expect = in(c.Other) ? 200 : in(c.Self) ? 100 : 0;
                const int got =
                    static_cast<const uint8_t*>(b->GetScanLine(y - c.Union.Top))[x - c.Union.Left];
                ASSERT_EQ(got, expect) << x << "," << y;
            }
    }
    // A mask without pixels leaves the other as it was.
    TRSImageLayer empty(nullptr, nullptr, false);
    empty.Bitmap()->FreeImage(true);
    ASSERT_TRUE(empty.Bitmap()->IsEmpty());
    auto self = std::make_unique<TRSImageLayer>(nullptr, test::SolidBitmap(5, 5, 0x808080).release(), true);
    self->SetPosX(3);
    MergeLayerMasks(*self, empty);
    EXPECT_EQ(self->PosX(), 3);
    EXPECT_EQ(self->Width(), 5);
}

// Merging two layers that both have masks: the upper layer goes in whole and its mask joins
// the lower one's, in the pair form and the list form alike.
TEST_F(LayerMerge, MergingMaskedLayersJoinsTheMasks) {
    for (bool pairForm : {true, false}) {
        SCOPED_TRACE(pairForm);
        auto v = test::OffscreenView(300, 200);
        v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
        auto addImage = [&](int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Color, bool Mask) {
            auto b = test::SolidBitmap(W, H, Color);
            const int32_t i = v->LayersAdd(b.get(), X, Y, true);
            v->GetLayer(i)->SetIsMask(Mask);
        };
        addImage(0, 0, 40, 40, 0x0000FF, false);   // 1: red
        addImage(0, 0, 40, 20, 0xFFFFFF, true);    // 2: its mask, the top half
        addImage(50, 30, 40, 40, 0xFF0000, false); // 3: blue
        addImage(60, 40, 20, 20, 0xC8C8C8, true);  // 4: its mask (200)
        if (pairForm)
            v->LayersMerge(1, 3, true);
        else
            v->LayersMerge(std::vector<int32_t>{1, 3});
        ASSERT_EQ(v->LayersCount(), 3);
        TRSLayer& merged = *v->GetLayer(1);
        TRSLayer& mask = *v->GetLayer(2);
        EXPECT_FALSE(merged.IsMask());
        ASSERT_TRUE(mask.IsMask());
        EXPECT_EQ(mask.PosX(), 0);
        EXPECT_EQ(mask.PosY(), 0);
        EXPECT_EQ(mask.Width(), 80);
        EXPECT_EQ(mask.Height(), 60);
        TRSBitmap* mb = mask.Bitmap();
        auto grey = [mb](int32_t x, int32_t y) { return static_cast<const uint8_t*>(mb->GetScanLine(y))[x]; };
        EXPECT_EQ(grey(5, 5), 255);
        EXPECT_EQ(grey(65, 45), 200);
        EXPECT_EQ(grey(30, 50), 0);
        // The blue layer is in the merged pixels also outside its own mask.
        TRSBitmap* b = merged.Bitmap();
        const int32_t x = 55 - merged.PosX(), y = 35 - merged.PosY();
        EXPECT_EQ(b->GetPixels_rs24RGB(x, y).b, 255);
        EXPECT_EQ(AlphaAt(*b, x, y), 255);
    }
}

// The merged copy draws a layer's border as the layer does: a frame of the pen's width.
TEST_F(LayerMerge, BorderOfAnImageLayer) {
    struct TCase {
        int32_t Width;
        TColor Color;
        int32_t Frame; // pixels of border at the left and top edges
    } cases[] = {{0, clRed, 0}, {3, clNone, 0}, {2, clRed, 2}, {3, clRed, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Width);
        auto v = test::OffscreenView(300, 200);
        v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
        auto b = test::SolidBitmap(30, 20, 0xFF0000);
        v->LayersAdd(b.get(), 10, 10, true);
        v->GetLayer(1)->SetBorderWidth(c.Width);
        v->GetLayer(1)->SetBorderColor(c.Color);
        TRSBitmap out;
        v->LayersMergeTo(0, 1, &out);
        for (int32_t i = 0; i < 5; ++i) {
            const TRGB p = out.GetPixels_rs24RGB(10 + i, 20);
            const TRGB q = out.GetPixels_rs24RGB(25, 10 + i);
            const bool frame = i < c.Frame;
            EXPECT_EQ(p.r, frame ? 255 : 0) << i;
            EXPECT_EQ(p.b, frame ? 0 : 255) << i;
            EXPECT_EQ(q.r, frame ? 255 : 0) << i;
        }
        // The layer itself keeps its pixels.
        EXPECT_EQ(v->GetLayer(1)->Bitmap()->GetPixels_rs24RGB(0, 0).b, 255);
    }
}

// A navigator shows the view's image: every merge that replaces it links the navigator
// again, with its options, to the new image.
TEST_F(LayerMerge, NavigatorFollowsTheMergedImage) {
    struct TCase {
        const char* Name;
        std::function<void(TRastrumView&)> Merge;
    } cases[] = {
        {"pair", [](TRastrumView& v) { v.LayersMerge(0, 1, true); }},
        {"list",
         [](TRastrumView& v) {
             v.LayersMerge(std::vector<int32_t>{0, 1, 2});
         }},
        {"all opaque", [](TRastrumView& v) { v.LayersMergeAll(false); }},
        {"all with alpha", [](TRastrumView& v) { v.LayersMergeAll(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = test::OffscreenView(300, 200);
        auto nav = test::OffscreenView(100, 80);
        v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        auto b = test::SolidBitmap(30, 20, 0x0000FF);
        v->LayersAdd(b.get(), 10, 10, true);
        v->LayersAdd(b.get(), 120, 10, true);
        v->SetNavigator(nav.get(), TRSNavigatorOptions{TRSNavigatorOptionsItem::rsnoMouseWheelZoom});
        c.Merge(*v);
        EXPECT_EQ(v->Navigator(), nav.get());
        EXPECT_EQ(nav->ExternalBitmap(), v->RSBitmap());
        EXPECT_EQ(v->RSBitmap(), v->GetLayer(0)->Bitmap());
        EXPECT_TRUE(nav->NavigatorOptions().Contains(TRSNavigatorOptionsItem::rsnoMouseWheelZoom));
        v->SetNavigator(nullptr, {});
    }
}

// Drawing all layers at 100 %: the layers rectangle's top-left corner lands at (0, 0), the
// destination sized to the rectangle or, without adjusting, kept at its own size.
TEST_F(LayerMerge, DrawToPutsTheLayersCornerAtTheOrigin) {
    struct TCase {
        bool Adjust;
        int32_t W, H;       // the destination before
        int32_t OutW, OutH; // and after
    } cases[] = {{true, 7, 7, 110, 80}, {false, 50, 50, 50, 50}, {false, 200, 100, 200, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.W);
        auto v = test::OffscreenView(300, 200);
        v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
        auto b = test::SolidBitmap(30, 20, 0x0000FF); // red, reaching 10 px left of layer 0
        v->LayersAdd(b.get(), -10, 5, true);
        const auto before = StackRecords(*v);
        TRSBitmap out;
        out.Allocate(c.W, c.H, TRSPixelFormat::rs24RGB);
        out.Fill(static_cast<double>(0xFF0000));
        v->LayersDrawTo(&out, c.Adjust);
        ASSERT_EQ(out.Width(), c.OutW);
        ASSERT_EQ(out.Height(), c.OutH);
        const TRGB red = out.GetPixels_rs24RGB(0, 10), white = out.GetPixels_rs24RGB(35, 40);
        EXPECT_EQ(red.r, 255);
        EXPECT_EQ(red.b, 0);
        EXPECT_EQ(white.r, 255);
        EXPECT_EQ(white.b, 255);
        EXPECT_EQ(out.GetPixels_rs24RGB(15, 0).g, 255); // layer 0 above the red layer
        EXPECT_TRUE(test::SameStack(StackRecords(*v), before));
    }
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
