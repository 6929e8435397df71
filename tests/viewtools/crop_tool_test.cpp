// The crop box: dragging it out (normalised whatever the direction, nothing for a click),
// its grips, locks and limits as a table, turning with the Shift snap, and the crops it
// makes against ImageMagick and the processing component's own crops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "graphics.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsresources.h"
#include "rsutils_cursor.h"
#include "rsxbitmaps.h"
#include "rsxcroptool.h"
#include "rsxlayers_layer.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_view.h"
#include "xvfb_rerun.h"

namespace rs {
namespace crop_tool_test {

using E = TRSUserInteractionEvent;
using S = TRSCropToolInteractionState;
using O = TRSCropToolOption;

// A 320 x 240 picture with no symmetry: a colour ramp with a diagonal band.
void Paint(TRSBitmap& B) {
    B.Allocate(320, 240, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            static_cast<TRGB*>(B.GetScanLine(y))[x] =
                TRGB{static_cast<uint8_t>(x * 255 / 319), static_cast<uint8_t>(y * 255 / 239),
                     static_cast<uint8_t>(std::abs(x - y) < 20 ? 230 : 40)};
}

::testing::AssertionResult SameRGB(TRSBitmap& A, TRSBitmap& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return ::testing::AssertionFailure()
               << A.Width() << "x" << A.Height() << " against " << B.Width() << "x" << B.Height();
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x) {
            const TRGB a = A.GetPixels(x, y), b = B.GetPixels(x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b)
                return ::testing::AssertionFailure() << "first difference at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

class CropTool : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        v = test::ViewOverBackground(400, 300, 320, 240, 0);
        events.Attach(*v);
        Paint(*v->RSBitmap());
        v->Update();
        proc = &ProcOf(*v);
        v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miCropTool});
    }
    TRSCropToolInteraction& Tool() { return dynamic_cast<TRSCropToolInteraction&>(*v->CropTool()); }
    // A left drag through the view's mouse machine, with a step half-way.
    void Drag(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, TShiftState Mods = {}) {
        TShiftState held = Mods;
        held.Include(TShiftStateItem::ssLeft);
        v->MouseDown(TMouseButton::mbLeft, held, X0, Y0);
        v->MouseMove(held, (X0 + X1) / 2, (Y0 + Y1) / 2);
        v->MouseMove(held, X1, Y1);
        v->MouseUp(TMouseButton::mbLeft, Mods, X1, Y1);
    }
    void Key(TVirtualKey K) {
        v->KeyDown(K, {});
        v->KeyUp(K, {});
    }
    // A plasma picture (In) in the view and ImageMagick's 200 x 160 crop of it at (60, 40).
    void OpenPlasmaAndCrop(const std::string& In, const std::string& Want) {
        ASSERT_EQ(test::RunTool(
                      {"convert", "-seed", "5", "-size", "320x240", "plasma:red-blue", "-depth", "8", In}),
                  0);
        ASSERT_EQ(test::RunTool({"convert", In, "-crop", "200x160+60+40", "+repage", "-depth", "8", Want}),
                  0);
        ASSERT_TRUE(test::ReadPPM(In, *v->RSBitmap()));
        v->Update();
    }
    TDPoint Corner(int I) { return Tool().BitmapPolygon()[static_cast<size_t>(I)]; }
    static TPoint CentreOf(const TRect& R) { return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

    TRastrumProc* proc = nullptr;
};

TEST_F(CropTool, ABoxIsNormalisedWhateverTheDragDirection) {
    struct Case {
        TPoint From, To;
    };
    const Case cases[] = {
        {{60, 40}, {160, 120}}, {{160, 120}, {60, 40}}, {{160, 40}, {60, 120}}, {{60, 120}, {160, 40}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.From.X) + "," + std::to_string(c.From.Y));
        Tool().Cancel();
        Drag(c.From.X, c.From.Y, c.To.X, c.To.Y);
        EXPECT_EQ(Tool().State(), S::rsctisSELECTED);
        EXPECT_EQ(Corner(0).X, 60);
        EXPECT_EQ(Corner(0).Y, 40);
        EXPECT_EQ(Corner(2).X, 160);
        EXPECT_EQ(Corner(2).Y, 120);
        EXPECT_EQ(Corner(1).X, 160);
        EXPECT_EQ(Corner(3).Y, 120);
    }
    EXPECT_EQ(events.Count(E::rsiCropCreating), 8);
}

// A click makes no box: the corners of the last box (or zeros) would otherwise be cropped to.
TEST_F(CropTool, AClickClearsTheBoxAndEnactCropsNothing) {
    const auto before = test::Snapshot(*v->RSBitmap());
    test::ClickAt(*v, 80, 70);
    EXPECT_EQ(Tool().State(), S::rsctisUNSELECTED);
    Key(vkReturn);
    EXPECT_FALSE(Tool().Enact());
    EXPECT_EQ(test::Snapshot(*v->RSBitmap()), before);
    EXPECT_EQ(events.Count(E::rsiCropEnacted), 0);
    EXPECT_EQ(proc->UndoCount(), 0);
    // Esc with nothing prepared tells nothing either; with a box it tells once.
    Key(vkEscape);
    EXPECT_EQ(events.Count(E::rsiCropCanceled), 0);
    Drag(10, 10, 50, 50);
    Key(vkEscape);
    EXPECT_EQ(Tool().State(), S::rsctisUNSELECTED);
    EXPECT_EQ(events.Count(E::rsiCropCanceled), 1);
}

TEST_F(CropTool, EnterCropsExactlyAsImageMagick) {
    RS_REQUIRE_TOOLS("convert");
    test::TempDir dir;
    const std::string in = dir.File("in.ppm"), want = dir.File("want.ppm");
    ASSERT_NO_FATAL_FAILURE(OpenPlasmaAndCrop(in, want));
    // The box holds the pixels under both corners: a drag to (259, 199) is 200 x 160.
    Drag(60, 40, 259, 199);
    Key(vkReturn);
    TRSBitmap expected;
    ASSERT_TRUE(test::ReadPPM(want, expected));
    EXPECT_TRUE(SameRGB(*v->RSBitmap(), expected));
    EXPECT_FALSE(v->RSBitmap()->HasAlphaChannel());
    EXPECT_EQ(proc->UndoCount(), 1);
    EXPECT_EQ(Tool().State(), S::rsctisUNSELECTED);
    EXPECT_EQ(events.Count(E::rsiCropEnacted), 1);
}

// The same crop by real pointer and key input through an X server: xdotool drags the box on
// the shown view (the screenshot shows its outline where the drag went) and presses Enter;
// the saved file equals ImageMagick's crop.
TEST(CropToolX, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    test::RerunUnderXvfb("CropToolXChild.*", "RS_CROP_TOOL_X_CHILD", "-screen 0 1280x1024x24");
}

RS_XVFB_CHILD_TEST_F(CropTool, ADragAndEnterCropAsImageMagick, "RS_CROP_TOOL_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "convert");
    test::TempDir dir;
    const std::string in = dir.File("in.ppm"), want = dir.File("want.ppm"), got = dir.File("got.ppm");
    ASSERT_NO_FATAL_FAILURE(OpenPlasmaAndCrop(in, want));
    v->Show();
    v->SetFocus();
    ProcessGuiEvents(300);
    ASSERT_NE(v->WindowId(), 0u);
    const std::string win = std::to_string(v->WindowId());
    const auto xdo = [](std::vector<std::string> Args) { test::Xdo(std::move(Args), 80); };
    xdo({"windowfocus", "--sync", win});
    xdo({"mousemove", "--window", win, "60", "40"});
    xdo({"mousedown", "1"});
    xdo({"mousemove", "--window", win, "160", "120"});
    xdo({"mousemove", "--window", win, "259", "199"});
    xdo({"mouseup", "1"});
    ASSERT_EQ(Tool().State(), S::rsctisSELECTED);
    // The screenshot: the box's outline runs along the dragged edges, the picture is
    // untouched well inside and outside it.
    TBitmap shot(0, 0);
    v->GrabClient(shot);
    auto differs = [&](int32_t X, int32_t Y) {
        const test::InkRgb p = test::InkPixel(shot, X, Y);
        const TRGB i = v->RSBitmap()->GetPixels(X, Y);
        return p.r != i.r || p.g != i.g || p.b != i.b;
    };
    int edge = 0;
    for (int32_t x = 80; x < 240; x += 10)
        edge += differs(x, 40) || differs(x, 199);
    EXPECT_GE(edge, 8); // a dashed outline still marks most of them
    EXPECT_FALSE(differs(10, 10));
    xdo({"key", "--window", win, "Return"});
    EXPECT_EQ(events.Count(E::rsiCropEnacted), 1);
    v->IO().SaveToFile(got, 0);
    TRSBitmap saved, expected;
    ASSERT_TRUE(test::ReadPPM(got, saved));
    ASSERT_TRUE(test::ReadPPM(want, expected));
    EXPECT_TRUE(SameRGB(saved, expected));
}

// Turned by a drag outside the box with Shift: a 27 degree turn snaps to 30, and the crop is
// the processing component's turned crop of that rectangle, which shows what ImageMagick
// shows after turning the picture the other way about the box's centre.
TEST_F(CropTool, AShiftSnappedTurnCropsTheTurnedBox) {
    RS_REQUIRE_TOOLS("convert");
    test::TempDir dir;
    const std::string in = dir.File("in.ppm"), want = dir.File("want.ppm");
    ASSERT_EQ(test::RunTool({"convert", "-size", "320x240", "gradient:yellow-blue", "-fill", "red", "-draw",
                             "circle 160,120 160,170", "-depth", "8", in}),
              0);
    ASSERT_TRUE(test::ReadPPM(in, *v->RSBitmap()));
    v->Update();
    Drag(60, 40, 259, 199);
    // Turning is measured about the middle of the top side (159.5, 40).
    const double a0 = -60 * 3.14159265358979 / 180, a1 = a0 - 27 * 3.14159265358979 / 180;
    const int32_t r = 100;
    const TPoint p0{RoundToInt32(159.5 + r * std::cos(a0)), RoundToInt32(40 + r * std::sin(a0))};
    const TPoint p1{RoundToInt32(159.5 + r * std::cos(a1)), RoundToInt32(40 + r * std::sin(a1))};
    ASSERT_EQ(Tool().HitTest(p0.X, p0.Y), S::rsctisROTATE);
    TShiftState shift{TShiftStateItem::ssShift};
    Drag(p0.X, p0.Y, p1.X, p1.Y, shift);
    EXPECT_EQ(Tool().Rotation(), 30);
    EXPECT_EQ(events.Log.back().first, E::rsiCropRotating);

    TRSBitmap original;
    original.AssignEx(v->RSBitmap(), true);
    Key(vkReturn);
    TRSBitmap expected;
    expected.AssignEx(&original, true);
    TRastrumProc::CreateFromBitmap(&expected)->Crop(TRect{60, 40, 259, 199}, 30, TRSAntialiasMode::rsrFast);
    EXPECT_TRUE(SameRGB(*v->RSBitmap(), expected));

    // ImageMagick turns clockwise for positive angles.
    ASSERT_EQ(test::RunTool({"convert", in, "-virtual-pixel", "white", "-distort", "SRT", "159.5,119.5 1 30",
                             "-crop", "200x160+60+40", "+repage", "-depth", "8", want}),
              0);
    TRSBitmap magick;
    ASSERT_TRUE(test::ReadPPM(want, magick));
    EXPECT_LE(std::abs(magick.Width() - v->RSBitmap()->Width()), 1);
    EXPECT_LE(std::abs(magick.Height() - v->RSBitmap()->Height()), 1);
    double diff = 0;
    int64_t n = 0;
    for (int32_t y = 4; y < std::min(magick.Height(), v->RSBitmap()->Height()) - 4; ++y)
        for (int32_t x = 4; x < std::min(magick.Width(), v->RSBitmap()->Width()) - 4; ++x) {
            const TRGB a = magick.GetPixels(x, y), b = v->RSBitmap()->GetPixels(x, y);
            diff += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            ++n;
        }
    RecordProperty("MeanChannelDifference", std::to_string(diff / n / 3));
    EXPECT_LT(diff / n / 3, 6.0) << "mean difference per channel";
}

TEST_F(CropTool, APerspectiveBoxCropsItsQuadrilateral) {
    Tool().SetMode(TRSCropToolInteractionMode::rsctmPERSPECTIVE);
    Drag(60, 40, 259, 199);
    const TPoint tr = CentreOf(Tool().GripRect(S::rsctisTOP_RIGHT_SIZE));
    EXPECT_EQ(Tool().HitTest(tr.X, tr.Y), S::rsctisTOP_RIGHT_SIZE);
    Drag(tr.X, tr.Y, 280, 20);
    const TRSDPointArray q = Tool().RotatedBitmapPolygon();
    EXPECT_EQ(q[1].X, 280);
    EXPECT_EQ(q[1].Y, 20);
    EXPECT_EQ(q[0].X, 60);
    EXPECT_EQ(q[2].Y, 199);
    TRSBitmap expected;
    expected.AssignEx(v->RSBitmap(), true);
    TRastrumProc::CreateFromBitmap(&expected)->Crop(std::array<TDPoint, 4>{q[0], q[1], q[2], q[3]});
    ASSERT_TRUE(Tool().Enact());
    EXPECT_TRUE(SameRGB(*v->RSBitmap(), expected));
}

// Cropping the image while other layers lie over it keeps them over the same pixels.
TEST_F(CropTool, CroppingLayerZeroKeepsTheOtherLayersInPlace) {
    for (TPoint p : {TPoint{100, 80}, TPoint{30, 150}})
        v->LayersAddEx(TRSLayerKind::rslkShape, p.X, p.Y, 40, 30, nullptr, false, false, true, false);
    v->SetLayersCurrent(0);
    Drag(60, 40, 259, 199);
    ASSERT_TRUE(Tool().Enact());
    EXPECT_EQ(v->RSBitmap()->Width(), 200);
    EXPECT_EQ(v->GetLayer(0)->PosX(), 0);
    EXPECT_EQ(v->GetLayer(1)->PosX(), 40);
    EXPECT_EQ(v->GetLayer(1)->PosY(), 40);
    EXPECT_EQ(v->GetLayer(2)->PosX(), -30);
    EXPECT_EQ(v->GetLayer(2)->PosY(), 110);
}

// Grips, locks and limits, each from a 100 x 80 box at (60, 40) - (160, 120).
TEST_F(CropTool, GripsLocksAndLimits) {
    struct Case {
        const char* Name;
        double Ratio;
        int32_t LockW;
        double Zoom;
        TRSCropToolOptions Extra;
        S Grip;            // dragged grip (rsctisMOVING: the inside)
        TPoint By;         // how far
        double L, T, R, B; // the box after, in bitmap pixels (NaN: not checked)
    };
    const double nan = std::nan("");
    const TRSCropToolOptions none;
    const Case cases[] = {
        // The ratio 2 with the top side dragged up 20: 2:1 about the same horizontal centre.
        {"ratio top",
         2,
         0,
         100,
         {O::rscoSideGripsRespectLocks},
         S::rsctisTOP_SIZE,
         {0, -20},
         nan,
         nan,
         nan,
         120},
        {"corner free", -1, 0, 100, none, S::rsctisBOTTOM_RIGHT_SIZE, {30, 10}, 60, 40, 190, 130},
        {"left side", -1, 0, 100, none, S::rsctisLEFT_SIZE, {-20, 33}, 40, 40, 160, 120},
        {"move", -1, 0, 100, none, S::rsctisMOVING, {15, -5}, 75, 35, 175, 115},
        // Moved far right inside the layer: it stops at the last column.
        {"limited move", -1, 0, 100, {O::rscoLimitToBounds}, S::rsctisMOVING, {400, 0}, 219, 40, 319, 120},
        {"limited corner",
         -1,
         0,
         100,
         {O::rscoLimitToBounds},
         S::rsctisBOTTOM_RIGHT_SIZE,
         {400, 400},
         60,
         40,
         319,
         239},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Tool().Cancel();
        TRSCropToolOptions o{O::rscoAllowResizing, O::rscoAllowRotating, O::rscoAllowMoving};
        for (int i = 0; i < 8; ++i)
            if (c.Extra.Contains(static_cast<O>(i)))
                o.Include(static_cast<O>(i));
        Tool().SetOptions(o);
        Tool().SetLockAspectRatio(c.Ratio);
        Tool().SetLockWidth(c.LockW);
        Tool().SetBitmapPolygon(TRect{60, 40, 160, 120});
        TPoint from = c.Grip == S::rsctisMOVING ? TPoint{100, 80} : CentreOf(Tool().GripRect(c.Grip));
        ASSERT_EQ(Tool().HitTest(from.X, from.Y), c.Grip);
        Drag(from.X, from.Y, from.X + c.By.X, from.Y + c.By.Y);
        const double l = Corner(0).X, t = Corner(0).Y, r = Corner(2).X, b = Corner(2).Y;
        if (c.Ratio > 0) {
            EXPECT_NEAR((r - l) / (b - t), c.Ratio, 1e-9);
            EXPECT_NEAR((l + r) / 2, 110, 1e-9);
        }
        if (!std::isnan(c.L)) {
            EXPECT_NEAR(l, c.L, 1e-9);
            EXPECT_NEAR(t, c.T, 1e-9);
            EXPECT_NEAR(r, c.R, 1e-9);
        }
        EXPECT_NEAR(b, c.B, 1e-9);
    }
}

TEST_F(CropTool, LockedWidthHoldsInClientPixelsAtAnyZoom) {
    v->SetZoom(200);
    Tool().SetLockWidth(100);
    Drag(20, 20, 90, 150);
    TRSDPointArray s = Tool().ScreenPolygon();
    EXPECT_EQ(s[1].X - s[0].X, 200);
    EXPECT_NEAR(Corner(2).X - Corner(0).X, 100, 1e-9);
    // As a minimum a wider box stays as dragged, a narrower one grows to it.
    Tool().Cancel();
    Tool().SetOptions(Tool().Options() + TRSCropToolOptions{O::rscoSizeLocksAreMinimums});
    Drag(20, 20, 320, 150);
    s = Tool().ScreenPolygon();
    EXPECT_EQ(s[1].X - s[0].X, 300);
    Tool().Cancel();
    Drag(20, 20, 60, 150);
    s = Tool().ScreenPolygon();
    EXPECT_EQ(s[1].X - s[0].X, 200);
}

TEST_F(CropTool, HitTestsFollowTheOptions) {
    Tool().SetBitmapPolygon(TRect{60, 40, 160, 120});
    const TPoint tl = CentreOf(Tool().GripRect(S::rsctisTOP_LEFT_SIZE));
    struct Case {
        TRSCropToolOptions Options;
        TPoint At;
        S Want;
    };
    const TRSCropToolOptions all{O::rscoAllowResizing, O::rscoAllowRotating, O::rscoAllowMoving};
    const Case cases[] = {
        {all, tl, S::rsctisTOP_LEFT_SIZE},
        {all, {110, 80}, S::rsctisMOVING},
        {all, {300, 200}, S::rsctisROTATE},
        // A grip without resizing is nothing, even where it lies inside the box.
        {{O::rscoAllowRotating, O::rscoAllowMoving}, {tl.X + 2, tl.Y + 2}, S::rsctisUNSELECTED},
        {{O::rscoAllowResizing, O::rscoAllowRotating}, {110, 80}, S::rsctisUNSELECTED},
        {all + TRSCropToolOptions{O::rscoRotationGrip}, {300, 200}, S::rsctisUNSELECTED},
        {all + TRSCropToolOptions{O::rscoRotationGrip}, CentreOf(Tool().GripRect(S::rsctisROTATE)),
         S::rsctisROTATE},
    };
    for (const Case& c : cases) {
        Tool().SetOptions(c.Options);
        EXPECT_EQ(Tool().HitTest(c.At.X, c.At.Y), c.Want) << c.At.X << "," << c.At.Y;
    }
    // With the rotation grip, a press outside starts a new box.
    Tool().SetOptions(all + TRSCropToolOptions{O::rscoRotationGrip});
    Drag(200, 150, 250, 200);
    EXPECT_EQ(Corner(0).X, 200);
    EXPECT_EQ(Tool().Rotation(), 0);
}

TEST_F(CropTool, HoverCursorsTurnWithTheBox) {
    // The sizing cursor is made from the built-in picture at any angle.
    for (double a : {0.0, 30.0, -45.0, 90.0})
        EXPECT_TRUE(CreateRotatedCursor(RS_RES_CURSOR_SIZE, a)) << a;
    v->SetAutoCursors(true);
    Tool().SetBitmapPolygon(TRect{60, 40, 160, 120});
    const struct {
        S Grip;
        double Angle;
    } grips[] = {{S::rsctisTOP_LEFT_SIZE, -45},
                 {S::rsctisTOP_SIZE, 0},
                 {S::rsctisRIGHT_SIZE, 90},
                 {S::rsctisBOTTOM_LEFT_SIZE, 45}};
    for (const auto& g : grips) {
        const TPoint p = CentreOf(Tool().GripRect(g.Grip));
        v->MouseMove({}, p.X, p.Y);
        EXPECT_EQ(v->CurrentCursor(), 1815);
        EXPECT_EQ(Tool().SizingCursorAngle(), g.Angle);
    }
    v->MouseMove({}, 110, 80);
    EXPECT_EQ(v->CurrentCursor(), 1790);
    v->MouseMove({}, 10, 10);
    EXPECT_EQ(v->CurrentCursor(), 1814);
    v->MouseMove({}, 300, 200);
    EXPECT_EQ(v->CurrentCursor(), 1813);
}

} // namespace crop_tool_test
} // namespace rs
