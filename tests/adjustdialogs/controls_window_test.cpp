// The colour controls as widgets on a window (offscreen, Fusion, DejaVu Sans): real presses,
// drags and releases through Qt reach each control, and the window the user sees matches a
// golden picture.
#include <gtest/gtest.h>

#include <string>

#include "formhost.h"
#include "golden_png.h"
#include "graphics.h"
#include "histogrambox.h"
#include "hsvbox.h"
#include "qt_input.h"
#include "rscolorcurve.h"
#include "rsgradientbar.h"

namespace rs::controls_window_test {

TEST(ColourControlsWindow, MouseReachesEveryControlAndTheWindowMatchesItsGolden) {
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetSize(8);
    TFormHost host;
    host.Caption = "Colour controls";
    host.Font = &font;
    host.ClientWidth = 700;
    host.ClientHeight = 300;

    THSVBox hsv;
    TRSGradientBar bar;
    THistogramBox histogram;
    TRSColorCurve curve;
    histogram.Font().Assign(font);
    histogram.SetMouseInteract(THistogramMouseInteract::mhSelectRange);
    TRSHistogram h(256);
    for (uint32_t i = 0; i < 256; ++i)
        h[i].Gray = 50 + (i < 128 ? i : 255 - i) * 4;
    histogram.UpdateFromHistogram(h);

    struct TPlaced {
        TRSPaintedBox* Box;
        const char* Name;
        TRect Bounds;
    };
    const TPlaced placed[] = {{&hsv, "hsv", TRect{8, 8, 113, 113}},
                              {&bar, "gradient", TRect{120, 8, 160, 288}},
                              {&histogram, "histogram", TRect{170, 8, 426, 113}},
                              {&curve, "curve", TRect{430, 8, 702 - 8, 280}}};
    for (const TPlaced& p : placed) {
        p.Box->Control().Name = p.Name;
        p.Box->SetBounds(p.Bounds);
        p.Box->OnInvalidate = [&host, p] {
            if (host.Showing())
                host.Sync(p.Box->Control());
        };
        host.Controls.push_back(&p.Box->Control());
    }

    int hsvChanges = 0, barChanges = 0, selections = 0;
    hsv.OnChange = [&](TObject*) { ++hsvChanges; };
    bar.OnChange = [&](TObject*) { ++barChanges; };
    histogram.OnSelectionChanged = [&](TObject*) { ++selections; };

    TBitmap seen;
    TFormHost::SetAutomation([&](TFormHost& Host) {
        // The hue bar dragged from the middle to the top: hue 359.
        test::QtPress("hsv", TMouseButton::mbLeft, TPoint{95, 52});
        test::QtMove("hsv", TPoint{95, 0});
        test::QtRelease("hsv", TMouseButton::mbLeft, TPoint{95, 0});
        // Then the square's upper right part.
        test::QtClick("hsv", TMouseButton::mbLeft, TPoint{60, 20});
        // The gradient grip to the middle.
        test::QtClick("gradient", TMouseButton::mbLeft, TPoint{20, 140});
        // A range on the histogram.
        test::QtPress("histogram", TMouseButton::mbLeft, TPoint{150, 50});
        test::QtMove("histogram", TPoint{200, 50});
        test::QtRelease("histogram", TMouseButton::mbLeft, TPoint{200, 50});
        // A point added to the curve and dragged up.
        test::QtPress("curve", TMouseButton::mbLeft, TPoint{curve.ValueToX(64), curve.ValueToY(64)});
        test::QtMove("curve", TPoint{curve.ValueToX(64), curve.ValueToY(120)});
        test::QtRelease("curve", TMouseButton::mbLeft, TPoint{curve.ValueToX(64), curve.ValueToY(120)});
        // Out of the curve: its cursor cross goes.
        curve.MouseLeave();
        Host.UserWait([] { return false; }, 50);
        Host.Grab(seen);
        Host.Close(TModalResult::mrOk);
    });
    EXPECT_EQ(host.ShowModal(), TModalResult::mrOk);
    TFormHost::SetAutomation(nullptr);

    EXPECT_EQ(hsv.Hue(), 359);
    EXPECT_GE(hsvChanges, 3);
    EXPECT_EQ(hsv.Sat(), Round(60.0 / 79 * 99));
    EXPECT_EQ(bar.ColorIndex(), static_cast<int32_t>(140.0 / 279 * 255));
    EXPECT_EQ(barChanges, 1);
    EXPECT_EQ(selections, 1);
    EXPECT_LT(histogram.MinSelected(), histogram.MaxSelected());
    ASSERT_EQ(curve.GetCurvePointCount(TRSCurveChannel::rsccRGB), 3);
    EXPECT_EQ(curve.GetCurvePoint(TRSCurveChannel::rsccRGB, 1), (TPoint{64, 120}));
    EXPECT_EQ(curve.Lut(TRSCurveChannel::rsccRGB)[64], 120);
    ASSERT_FALSE(seen.Empty());
    test::ExpectMatchesGolden(seen, "adjustdialogs/controls_window.png");
}

} // namespace rs::controls_window_test
