// A text layer in a shown view, at zoom 100 and 250 and turned by 0, 30 and 90 degrees:
// the window's picture against golden PNGs, the composed back buffer equal to the window,
// and the text's ink where its box and angle put it. Again under a virtual X display.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "golden_png.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rssettings.h"
#include "rsxlayers_text.h"
#include "tbitmap_pixels.h"
#include "x_window_shot.h"
#include "xvfb_rerun.h"

namespace rs {
namespace text_layer_view_test {

using Px = test::InkRgb;
Px At(const TBitmap& B, int X, int Y) {
    return test::InkPixel(B, X, Y);
}
bool Ink(Px p) {
    return p.r < 100 && p.g < 100; // the dark blue of the text (the border is red)
}

class TextInView : public test::TCodecsStartedTest {
  protected:
    // A shown view of W x H over a light grey 130 x 120 image, the image at the client's
    // origin, with one text layer: "Größe 90°" in DejaVu Sans 16 pixels, dark blue, on a
    // pale yellow box with a red border 2 wide at (10, 10), 110 x 100.
    std::unique_ptr<TRastrumView> Shown(int32_t W, int32_t H) {
        GetGlobalSettings()->SetUseGDIPlus(true);
        auto v = TRastrumView::Create();
        v->SetBorderStyle(TBorderStyle::bsNone);
        v->SetScrollBars(TScrollStyle::ssNone);
        v->SetCenter(false);
        v->SetBackground(TColor(0x00FFFFFF));
        v->SetBounds(0, 0, W, H);
        v->RSBitmap()->Allocate(130, 120, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xE0E0E0));
        auto l = std::make_unique<TRSTextLayer>(v.get());
        TFont f;
        f.SetName("DejaVu Sans");
        f.SetHeight(-16);
        f.SetColor(TColor(0x00800000));
        l->SetFont(f);
        l->SetText("Gr\xC3\xB6\xC3\x9F"
                   "e 90\xC2\xB0");
        l->SetBorderColor(clRed);
        l->SetBorderWidth(2);
        l->SetFillColor(TColor(0x00C0FFFF));
        l->SetWordWrap(false);
        l->SetAlignment(TRSAlignment::rsjCenter);
        l->SetLayout(TRSLayout::rslCenter);
        l->SetBounds(10, 10, 110, 100);
        layer = l.get();
        v->LayersAdd(std::move(l));
        v->Show();
        v->Update();
        ProcessGuiEvents(30);
        return v;
    }
    static void Grab(TRastrumView& V, TBitmap& Shot) {
        V.Update();
        V.RepaintNow();
        ProcessGuiEvents(20);
        V.GrabClient(Shot);
        test::ExpectXShotEquals(V.WindowId(), Shot);
    }
    TRSTextLayer* layer = nullptr;
};

TEST_F(TextInView, ZoomsAndAnglesAgainstGoldens) {
    for (const int zoom : {100, 250}) {
        const int32_t W = 130 * zoom / 100, H = 120 * zoom / 100;
        auto v = Shown(W, H);
        v->SetZoom(zoom);
        const double z = zoom / 100.0;
        for (const int angle : {0, 30, 90}) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", angle " + std::to_string(angle));
            layer->SetRotate(angle);
            TBitmap shot;
            Grab(*v, shot);
            ASSERT_EQ(shot.Width(), W);
            ASSERT_EQ(shot.Height(), H);
            // The border on the box's left edge, the fill inside, the image outside.
            const Px border = At(shot, static_cast<int>(10 * z), static_cast<int>(60 * z));
            EXPECT_GT(border.r, 200);
            EXPECT_LT(border.g, 60);
            const Px fill = At(shot, static_cast<int>(15 * z), static_cast<int>(14 * z));
            EXPECT_EQ(fill.r, 255);
            EXPECT_EQ(fill.b, 192);
            const Px image = At(shot, static_cast<int>(125 * z), static_cast<int>(115 * z));
            EXPECT_EQ(image.r, 0xE0);
            // The ink of the text lies inside the box, wide for 0 degrees and tall for 90.
            const TRect ink = test::InkBox(shot, Ink);
            ASSERT_GT(ink.Right, 0);
            EXPECT_GE(ink.Left, 10 * z);
            EXPECT_LE(ink.Right, 120 * z);
            EXPECT_GE(ink.Top, 10 * z);
            EXPECT_LE(ink.Bottom, 110 * z);
            const int32_t inkW = ink.Right - ink.Left, inkH = ink.Bottom - ink.Top;
            if (angle == 0) {
                EXPECT_GT(inkW, 2 * inkH);
            }
            if (angle == 90) {
                EXPECT_GT(inkH, 2 * inkW);
            }
            // What the view composes is what the window shows.
            TRSBitmap composed = test::ComposeView(*v, W, H);
            int wrong = 0;
            for (int y = 0; y < H; ++y) {
                const auto* c = static_cast<const uint8_t*>(composed.GetScanLine(y));
                const uint8_t* s = shot.ScanLine(y);
                for (int i = 0; i < 3 * W; ++i)
                    wrong += c[i] != s[i];
            }
            EXPECT_EQ(wrong, 0);
            char name[64];
            std::snprintf(name, sizeof name, "view/text_layer_z%d_a%d.png", zoom, angle);
            test::ExpectMatchesGolden(shot, name, 24, 0.003);
        }
    }
}

// Turning the layer by 30 degrees as its grip does, in the three text rotate modes: the text
// alone (Rotate), the frame alone (BorderRotate) or both; each picture against its golden.
TEST_F(TextInView, RotateModesTurnTextFrameOrBoth) {
    struct TCase {
        TRSRotateMode Mode;
        const char* Name;
        double Rotate, BorderRotate, UIValue;
    } cases[] = {
        {TRSRotateMode::rsrmTextOnly, "textonly", 30, 0, 30},
        {TRSRotateMode::rsrmShapeOnly, "shapeonly", 0, 30, 30},
        {TRSRotateMode::rsrmBoth, "both", 30, 30, 30},
    };
    std::printf("text layer with a border turned 30 degrees by its grip:\n");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = Shown(130, 120);
        v->SetLayersTextRotateMode(c.Mode);
        layer->SetUIRotateChange(30, false);
        EXPECT_EQ(layer->Rotate(), c.Rotate);
        EXPECT_EQ(layer->BorderRotate(), c.BorderRotate);
        EXPECT_EQ(layer->GetUIRotateValue(false), c.UIValue);
        std::printf("  %-9s Rotate %g BorderRotate %g\n", c.Name, layer->Rotate(), layer->BorderRotate());
        TBitmap shot;
        Grab(*v, shot);
        // The frame's left edge at mid-height stays only when the frame does not turn.
        const Px border = At(shot, 10, 60);
        EXPECT_EQ(border.r > 200 && border.g < 60, c.BorderRotate == 0);
        test::ExpectMatchesGolden(shot, std::string("view/text_layer_rotatemode_") + c.Name + ".png", 24,
                                  0.003);
    }
    // Without a view the grip turns the text.
    TRSTextLayer alone(nullptr);
    alone.SetUIRotateChange(30, false);
    EXPECT_EQ(alone.Rotate(), 30);
    EXPECT_EQ(alone.BorderRotate(), 0);
}

// The same once more as a real X client on a virtual display.
TEST(TextInViewOnX, UnderAVirtualDisplay) {
    RS_REQUIRE_TOOLS("import");
    test::RerunUnderXvfb("TextInView.*", "RS_TEXTVIEW_CHILD_RUN", "-screen 0 1280x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

} // namespace text_layer_view_test
} // namespace rs
