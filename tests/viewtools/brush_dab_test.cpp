// The dab engine: how strokes are cut into dabs, how dabs overlap, the small and first dabs,
// translucent image tips, and each tip kind against a golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "brush_fixture.h"
#include "golden_png.h"

namespace brush_dab_test {

using namespace rs;
using namespace rs::test;

// A brush tool that records where its dabs land (layer pixels, top left) and can smudge.
class TRecordingBrush : public TRSBrushToolInteraction {
  public:
    using TRSBrushToolInteraction::TRSBrushToolInteraction;
    // One entry per DrawDab call, the press included. The overlay's position is added at the time
    // of the call, so entries stay comparable in layer pixels even if the overlay moves during a
    // stroke. With size 10 a dab centred at x = 20 is recorded as 15.
    std::vector<TPoint> Dabs;
    bool Smudge = false;

  protected:
    // The base method still paints the dab after it is recorded, so the overlay holds the same
    // result as with the plain tool.
    void DrawDab(int32_t X, int32_t Y, int32_t W, int32_t H) override {
        Dabs.push_back(TPoint{CurrentOverlayPos().X + X, CurrentOverlayPos().Y + Y});
        TRSBrushToolInteraction::DrawDab(X, Y, W, H);
    }
    bool SmudgeDabs() const override { return Smudge; }
};

// Each test builds its own picture with OpenMade, paints over it with the inherited fBrush or a
// local TRecordingBrush, then reads the overlay during the stroke or the bitmap after it.
class BrushDabs : public TBrushViewTest {
  protected:
    // A view over a W x H picture ImageMagick made from Spec ("xc:white", "gradient:red-blue").
    void OpenMade(int W, int H, const std::string& Spec) {
        RS_REQUIRE_TOOLS("convert");
        // The counter gives each picture its own file, in0.png, in1.png and so on, since some
        // tests open several in a loop.
        const std::string f = tmp.File("in" + std::to_string(fMade++) + ".png");
        // PNG24 keeps ImageMagick from writing a plain white picture as a grey or palette PNG.
        Magick(
            {"-size", std::to_string(W) + "x" + std::to_string(H), Spec, "-type", "TrueColor", "PNG24:" + f});
        OpenView(f);
    }
    // Reads the view's bitmap, not the overlay, so tests check a finished stroke with it after
    // EndPainting.
    TRGB Pixel(int X, int Y) { return fView->GetRSBitmap()->GetPixels(X, Y); }
    int fMade = 0;
};

TEST_F(BrushDabs, StepCutsAMoveIntoDabs) {
    OpenMade(240, 100, "xc:white");
    struct Case {
        const char* Name;
        int32_t Step;
        // The pointer's path after the press at (20, 50), one AddToPainting per point.
        std::vector<int32_t> Xs;
        // Counts only what the last AddToPainting adds. From 20 to 120 without a grid that is 101
        // dabs, as the start pixel is painted again; with a grid of 8 the whole jump adds a single
        // dab.
        size_t DabsOfLastMove;
    };
    // Forty moves of one pixel each, to show that a grid brush also adds one dab for the final
    // small move.
    std::vector<int32_t> slow;
    for (int32_t x = 21; x <= 60; ++x)
        slow.push_back(x);
    const Case cases[] = {
        {"every pixel", 0, {120}, 101},
        {"step 1 as 0", 1, {120}, 101},
        {"grid of 8", 8, {120}, 1},
        {"grid of 8, slow", 8, slow, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingBrush b(fView.get());
        b.SetBrushStep(c.Step);
        b.SetBrushSize(10);
        b.StartPainting(20, 50);
        ASSERT_EQ(b.Dabs.size(), 1u);
        size_t before = 0;
        for (int32_t x : c.Xs) {
            before = b.Dabs.size();
            b.AddToPainting(x, 50);
        }
        EXPECT_EQ(b.Dabs.size() - before, c.DabsOfLastMove);
        if (c.Step >= 2)
            for (const TPoint& p : b.Dabs) {
                // Adding the step before the second modulo keeps the remainder positive for dabs
                // left of or above the layer: -4 % 8 is -4, then 4 % 8 is 4, the expected half
                // step.
                EXPECT_EQ(((p.X % c.Step) + c.Step) % c.Step, c.Step / 2) << p.X;
                EXPECT_EQ(((p.Y % c.Step) + c.Step) % c.Step, c.Step / 2) << p.Y;
            }
        if (c.Step == 0) {
            // Both ends included, one pixel apart.
            EXPECT_EQ(b.Dabs[1].X, 15);
            EXPECT_EQ(b.Dabs.back().X, 115);
        }
        // The picture is opened once before the loop, so each case cancels its stroke before the
        // next brush starts on it.
        b.Cancel();
    }
}

TEST_F(BrushDabs, NegativeStepPaintsOnlyAfterTheDistance) {
    OpenMade(200, 100, "xc:white");
    TRecordingBrush b(fView.get());
    b.SetBrushStep(-20);
    b.SetBrushSize(10);
    b.StartPainting(20, 50);
    // A set, so dabs repeated at one place count once; only a new x position makes it grow.
    std::set<int32_t> places;
    auto placesNow = [&] {
        places.clear();
        for (const TPoint& p : b.Dabs)
            places.insert(p.X);
        return places.size();
    };
    // A slow drag of up to 20 pixels paints nothing new.
    for (int32_t x = 21; x <= 40; ++x)
        b.AddToPainting(x, 50);
    EXPECT_EQ(placesNow(), 1u);
    EXPECT_EQ(*places.begin(), 15);
    // One more pixel releases the target; the next move paints at the pointer.
    b.AddToPainting(41, 50);
    EXPECT_EQ(placesNow(), 1u);
    b.AddToPainting(42, 50);
    EXPECT_GT(placesNow(), 1u);
    // The largest x is the newest place: the pointer at 42 less half the size of 10.
    EXPECT_EQ(*places.rbegin(), 37);
    b.Cancel();
}

TEST_F(BrushDabs, AStrokeCrossingItselfDoesNotDarken) {
    for (bool aa : {true, false}) {
        SCOPED_TRACE(aa ? "antialiased" : "aliased");
        OpenMade(100, 100, "xc:white");
        fBrush->SetAntiAlias(aa);
        fBrush->SetBrushSize(12);
        fBrush->SetTransparency(128);
        fBrush->StartPainting(10, 50);
        fBrush->AddToPainting(90, 50);
        fBrush->AddToPainting(50, 10);
        fBrush->AddToPainting(50, 90);
        fBrush->EndPainting();
        // One sample on each leg: (25, 50) on the first, (50, 50) where the first and third cross,
        // (70, 30) on the diagonal. Half transparent black over white gives about 127; blending
        // the crossing twice would give about 63.
        const TRGB once = Pixel(25, 50), crossed = Pixel(50, 50), back = Pixel(70, 30);
        EXPECT_EQ(crossed, once);
        EXPECT_EQ(back, once);
        EXPECT_NEAR(once.r, 127, 2);
    }
}

TEST_F(BrushDabs, SizeOneTexturedAndSprayDabsArePlainPixels) {
    for (TRSBrushFill fill : {TRSBrushFill::rsbfTextured, TRSBrushFill::rsbfCenteredTexture,
                              TRSBrushFill::rsbfSpray, TRSBrushFill::rsbfTexturedSpray}) {
        SCOPED_TRACE(static_cast<int>(fill));
        OpenMade(20, 20, "xc:white");
        fBrush->SetBrushFill(fill);
        fBrush->SetBrushSize(1);
        fBrush->SetRandomSeed(7);
        fBrush->StartPainting(10, 10);
        fBrush->AddToPainting(12, 10);
        fBrush->EndPainting();
        // The stroke from 10 to 12 must fill exactly three pixels. The columns on both sides and
        // the row above must stay white, so a tip wider than one pixel fails.
        for (int x = 8; x <= 14; ++x)
            EXPECT_EQ(Pixel(x, 10), (x >= 10 && x <= 12 ? TRGB{0, 0, 0} : TRGB{255, 255, 255})) << x;
        EXPECT_EQ(Pixel(11, 9), (TRGB{255, 255, 255}));
    }
}

TEST_F(BrushDabs, TheFirstSmudgeDabCopiesUnchanged) {
    // The gradient runs from top to bottom, so pixels copied from a wrong row would show as a
    // different colour.
    OpenMade(60, 40, "gradient:red-blue");
    TRecordingBrush b(fView.get());
    b.Smudge = true;
    b.SetBrushSize(14);
    b.StartPainting(30, 20);
    const TRSBitmap* ov = b.CurrentOverlay();
    ASSERT_NE(ov, nullptr);
    TRSBitmap copy(const_cast<TRSBitmap*>(ov));
    int checked = 0;
    for (int y = 0; y < copy.Height(); ++y)
        for (int x = 0; x < copy.Width(); ++x) {
            // Pixels the tip does not cover have no alpha, and their colour says nothing about the
            // copy.
            if (copy.GetAlpha(x, y) == 0)
                continue;
            EXPECT_EQ(copy.GetPixels(x, y), Pixel(b.CurrentOverlayPos().X + x, b.CurrentOverlayPos().Y + y));
            ++checked;
        }
    // Keeps the test from passing on an empty overlay. A circle 14 pixels wide covers about 154
    // pixels.
    EXPECT_GT(checked, 100);
    // A second dab further on carries the first place's colour along.
    b.AddToPainting(44, 20);
    b.Cancel();
}

TEST_F(BrushDabs, ATranslucentImageTipIsUniform) {
    OpenMade(80, 80, "xc:white");
    // A 20 x 10 tip with its own alpha ramp and colours.
    TRSBitmap* img = fBrush->BrushImage();
    ASSERT_NE(img, nullptr);
    img->Allocate(20, 10, TRSPixelFormat::rs24RGB);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            img->SetPixels(x, y, TRGB{static_cast<uint8_t>(x * 10), 0, static_cast<uint8_t>(y * 20)});
            // The ramp runs from 0 to 228 across the tip, so any influence on the overlay's alpha
            // would show as unequal columns.
            img->SetAlpha(x, y, static_cast<uint8_t>(x * 12));
        }
    fBrush->SetBrushFill(TRSBrushFill::rsbfImage);
    fBrush->PenEffects().SetOpacityEnabled(TRSEnabled::enTrue);
    // Pen pressure 400 gives an opacity below 1.
    fBrush->PointerEvent(TRSPointerEventType::rspeDown, TMouseButton::mbLeft, TShiftState{}, 40, 40, 400);
    const double o = fBrush->CurrentOpacity();
    // At full opacity the translucent case would not be exercised at all.
    ASSERT_LT(o, 1.0);
    const TRSBitmap* ov = fBrush->CurrentOverlay();
    ASSERT_NE(ov, nullptr);
    TRSBitmap copy(const_cast<TRSBitmap*>(ov));
    ASSERT_EQ(copy.Width(), 20);
    ASSERT_EQ(copy.Height(), 10);
    // The opacity alone decides the alpha: 0.4 would give 102 in all 200 pixels.
    const uint8_t want = RoundToByte(o * 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(copy.GetAlpha(x, y), want) << x << "," << y;
    fBrush->Cancel();
}

TEST_F(BrushDabs, EachTipKindMatchesItsGolden) {
    struct Case {
        const char* Name;
        TRSBrushFill Fill;
        TRSCursorShape Shape;
        double Rotate;
    };
    const Case cases[] = {
        {"round", TRSBrushFill::rsbfSolid, TRSCursorShape::rscsCircle, 0},
        {"rectangle", TRSBrushFill::rsbfSolid, TRSCursorShape::rscsRectangle, 30},
        {"rounded", TRSBrushFill::rsbfSolid, TRSCursorShape::rscsRoundRect, 0},
        {"spray", TRSBrushFill::rsbfSpray, TRSCursorShape::rscsCircle, 0},
        {"texture", TRSBrushFill::rsbfTextured, TRSCursorShape::rscsCircle, 0},
        {"gradient", TRSBrushFill::rsbfGradient, TRSCursorShape::rscsRectangle, 0},
        {"image", TRSBrushFill::rsbfImage, TRSCursorShape::rscsDefault, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new white picture for each case, so strokes do not pile up.
        OpenMade(120, 60, "xc:white");
        fBrush->SetBrushFill(c.Fill);
        fBrush->SetBrushShape(c.Shape);
        fBrush->SetBrushRotate(c.Rotate);
        fBrush->SetBrushSize(24);
        fBrush->SetBrushColor(ToColor(0x802010));
        fBrush->SetBrushColor2(ToColor(0x20C0F0));
        // The fixed seed makes the spray's random dots the same in each run, which a golden
        // picture needs.
        fBrush->SetRandomSeed(1234);
        if (c.Fill == TRSBrushFill::rsbfImage) {
            TRSBitmap* img = fBrush->BrushImage();
            img->Allocate(16, 16, TRSPixelFormat::rs24RGB);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    img->SetPixels(x, y, ((x / 4 + y / 4) % 2) ? TRGB{200, 60, 0} : TRGB{0, 160, 240});
            // The tip is 16 pixels wide, so a grid of 20 keeps neighbouring dabs apart and the
            // checks of the image readable.
            fBrush->SetBrushStep(20);
        }
        fBrush->StartPainting(20, 20);
        // Integer division lowers the path by one pixel for every four across, ending at (100,
        // 40).
        for (int x = 22; x <= 100; x += 2)
            fBrush->AddToPainting(x, 20 + (x - 20) / 4);
        fBrush->EndPainting();
        const std::string out = tmp.File(std::string(c.Name) + ".png");
        fView->IO().SaveToFile(out, -1);
        // The case name forms both file names, "round" giving viewtools/tip_round.png, so renaming
        // a case means renaming its golden.
        ExpectFileMatchesGolden(out, std::string("viewtools/tip_") + c.Name + ".png", 8, 0.0);
    }
}

} // namespace brush_dab_test
