// The view's layer list: the current-layer rules, layer notices, names, and layers composed
// by the view against ImageMagick's own composition of the same files.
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
namespace layer_list_test {

// Builds small views without files and checks how the layer list picks a current layer, resolves
// names, routes notices and tracks identities, then paints composed views and inspects their
// pixels. The tests about list rules start from ViewWithLayers, where layer 0 is the view's own
// bitmap and counts towards Count: 3 adds "Layer 1" and "Layer 2", so a name's number equals its
// index, and 1 adds nothing. The painting tests set position, opacity or rotation first, call
// Update, and only then compose into a separate bitmap whose scan lines are read as three bytes
// per pixel, blue first.
std::unique_ptr<TRastrumView> ViewWithLayers(int Count) {
    auto v = TRastrumView::Create();
    v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
    for (int i = 1; i < Count; ++i) {
        auto l = std::make_unique<TRSImageLayer>(v.get(), 20, 20);
        l->SetName("Layer " + std::to_string(i));
        v->LayersAdd(std::move(l));
    }
    v->Update();
    return v;
}

TEST(LayerList, CurrentLayerRules) {
    struct TCase {
        bool Constrains;
        int32_t Ask;
        int32_t Current;
    } cases[] = {
        {true, 1, 0},  // not selectable: the nearest selectable below, here layer 0
        {true, 2, 2},  // selectable
        {false, 1, 1}, // without constraints any layer
        {true, 7, 0},  // outside the list: nothing changes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ask);
        // Each case needs a fresh view, because the out-of-range case expects the current layer to
        // still be 0, where a new list starts.
        auto v = ViewWithLayers(3);
        v->GetLayer(1)->SetSelectable(false);
        v->SetLayersSelectConstrains(c.Constrains);
        v->SetLayersCurrent(c.Ask);
        EXPECT_EQ(v->LayersCurrent(), c.Current);
        // GetRSBitmap follows the current layer, so with layer 2 current it is no longer layer 0's
        // bitmap.
        EXPECT_EQ(v->GetRSBitmap(), v->GetLayer(c.Current)->Bitmap());
    }
}

TEST(LayerList, BadIndexRaises) {
    auto v = TRastrumView::Create();
    // A new view already holds layer 0, which makes 1 the first index out of range.
    EXPECT_EQ(v->LayersCount(), 1);
    try {
        v->GetLayer(1);
        FAIL();
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Invalid layer index: 1");
    }
}

TEST(LayerList, NamesAndNotices) {
    auto v = ViewWithLayers(3);
    // With false the lookup ignores case and finds "Layer 2"; with true the lower-case spelling
    // matches nothing and gives -1.
    EXPECT_EQ(v->LayersNameToIndex("layer 2", false), 2);
    EXPECT_EQ(v->LayersNameToIndex("layer 2", true), -1);
    int plain = 0, ex = 0;
    v->OnLayerNotify = [&](TObject*, int32_t, TRSLayerEvent) { ++plain; };
    v->OnLayerNotifyEx = [&](TObject*, int32_t, TRSLayerEvent) { ++ex; };
    // Index -2 reaches only the extended handler, while -1 below reaches neither; the plain count
    // of 1 at the end comes from the notice for layer 1 alone.
    v->DoLayerNotify(-2, TRSLayerEvent::rslBeforeRemove);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(ex, 1);
    v->DoLayerNotify(-1, TRSLayerEvent::rslMouseOver);
    EXPECT_EQ(ex, 1);
    int changes = 0;
    // The comparison adds 1 only for source 3, so image changes from other sources do not disturb
    // the count.
    v->OnImageChangeEx = [&](TObject*, int32_t Source) { changes += Source == 3; };
    v->DoLayerNotify(1, TRSLayerEvent::rslMoved);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(changes, 1);
}

TEST(LayerList, IdentitiesFollowTheLayers) {
    auto v = ViewWithLayers(3);
    // The identity is taken before the move, since index 2 means another layer afterwards.
    const uint64_t id2 = v->LayerIdentity(2);
    v->LayersArrange(2, 1, false);
    EXPECT_EQ(v->LayerIndexOf(id2), 1);
}

// A 600 x 400 background and a half-opaque RGBA layer at (30, 20), composed by the view at
// zoom 100 and 200, against ImageMagick.
class LayerPaint : public test::TCodecsStartedTest {};

TEST_F(LayerPaint, HalfOpaqueLayerAgainstImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    const std::string bg = tmp.File("bg.png"), fg = tmp.File("fg.png");
    // The fixed seed makes the plasma picture the same on every run.
    ASSERT_EQ(test::RunTool(
                  {"convert", "-seed", "5", "-size", "600x400", "plasma:", "-alpha", "off", "PNG24:" + bg}),
              0);
    ASSERT_EQ(test::RunTool({"convert", "-size", "120x90", "gradient:red-blue", "(", "-size", "120x90",
                             "gradient:white-black", ")", "-alpha", "off", "-compose", "CopyOpacity",
                             "-composite", "PNG32:" + fg}),
              0);
    struct TCase {
        double Zoom;
        const char* Resize;
    } cases[] = {{100, nullptr}, {200, "200%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Zoom);
        const std::string want = tmp.File("want.ppm");
        // Halving the file's alpha inside the parentheses is ImageMagick's counterpart of
        // SetOpacity(0.5) below; +channel then lets the composition work on colour again.
        std::vector<std::string> args{"convert",  bg,          "(",         fg,          "-alpha", "set",
                                      "-channel", "A",         "-evaluate", "multiply",  "0.5",    "+channel",
                                      ")",        "-geometry", "+30+20",    "-composite"};
        // Point filtering repeats pixels without blending them. The enlarged reference is 1200 x
        // 800, of which only the top-left 600 x 400 is compared.
        if (c.Resize)
            args.insert(args.end(), {"-filter", "point", "-resize", c.Resize});
        args.insert(args.end(), {"-depth", "8", "PPM:" + want});
        ASSERT_EQ(test::RunTool(args), 0);
        TRSBitmap expected;
        ASSERT_TRUE(test::ReadPPM(want, expected));

        auto v = test::OffscreenView(600, 400);
        ASSERT_TRUE(v->IO().LoadFromFile(bg, false));
        auto fgBmp = std::make_unique<TRSBitmap>();
        TRastrumIO io;
        io.SetAttachedRSBitmap(fgBmp.get());
        ASSERT_TRUE(io.LoadFromFile(fg, false));
        ASSERT_TRUE(fgBmp->HasAlphaChannel());
        // release() leaves fgBmp null, so anything to be checked on the bitmap has to come before
        // this line.
        auto layer = std::make_unique<TRSImageLayer>(v.get(), fgBmp.release(), true);
        layer->SetPosX(30);
        layer->SetPosY(20);
        layer->SetOpacity(0.5);
        v->LayersAdd(std::move(layer));
        // Without centring and with the view at (0, 0), view and reference pixels share the same
        // coordinates.
        v->SetCenter(false);
        v->SetZoom(c.Zoom);
        v->SetViewXY(0, 0);
        v->Update();
        TRSBitmap out = test::ComposeView(*v, 600, 400);
        int worst = 0;
        for (int y = 0; y < 400; ++y) {
            const auto* a = static_cast<const uint8_t*>(out.GetScanLine(y));
            const auto* b = static_cast<const uint8_t*>(expected.GetScanLine(y));
            for (int i = 0; i < 600 * 3; ++i)
                worst = std::max(worst, std::abs(a[i] - b[i]));
        }
        // One step per channel is allowed for rounding differences between the two compositions.
        EXPECT_LE(worst, 1);
    }
}

} // namespace layer_list_test
} // namespace rs

namespace rs {
namespace layer_list_test {

// Painting a turned layer leaves its position and size as they were (the rotated paint
// changes them only for its duration).
TEST(LayerList, TurnedLayerKeepsItsGeometryThroughPainting) {
    auto v = ViewWithLayers(1);
    v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
    auto l = std::make_unique<TRSImageLayer>(v.get(), 40, 30);
    // The low byte of the colour is red, so 0x0000FF is pure red and ends up in byte 2 of a pixel.
    l->Bitmap()->Fill(static_cast<double>(0x0000FF));
    l->SetPosX(20);
    l->SetPosY(15);
    l->SetRotate(30);
    const int32_t idx = v->LayersAdd(std::move(l));
    // The options are a copy, so the added item takes effect only through SetDisplayOptions.
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetBounds(0, 0, 100, 80);
    v->Update();
    // The move above emptied l, so the layer is fetched again by the index LayersAdd returned.
    TRSLayer* layer = v->GetLayer(idx);
    // Read after Update and just before painting, so a difference later can only come from
    // PaintToEx.
    const int32_t x = layer->PosX(), y = layer->PosY(), w = layer->Width(), h = layer->Height();
    TRSBitmap out;
    out.Allocate(100, 80, TRSPixelFormat::rs24RGB);
    out.SetLocation(TRSLocation::rsTBitmap);
    v->PaintToEx(out, nullptr, true, false);
    EXPECT_EQ(layer->PosX(), x);
    EXPECT_EQ(layer->PosY(), y);
    EXPECT_EQ(layer->Width(), w);
    EXPECT_EQ(layer->Height(), h);
    // The turned rectangle covers the layer's centre, not its top-left corner.
    int red = 0;
    for (int yy = 0; yy < 80; ++yy) {
        const auto* p = static_cast<const uint8_t*>(out.GetScanLine(yy));
        for (int xx = 0; xx < 100; ++xx)
            red += p[3 * xx + 2] == 255 && p[3 * xx] == 0;
    }
    // The unturned layer has 1200 pixels; requiring more than 1080 leaves room for edge pixels
    // blended with white, which the strict test for red does not count.
    EXPECT_GT(red, 40 * 30 * 9 / 10);
    // The centre is (20 + 40 / 2, 15 + 30 / 2) = (40, 30), which turning about the centre leaves
    // in place.
    const auto* centre = static_cast<const uint8_t*>(out.GetScanLine(30)) + 3 * 40;
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(centre[0], 0);
}

} // namespace layer_list_test
} // namespace rs
