// The fill tool: which fill a click makes with which modifiers, the layers it refuses, the
// picker's targets, and the colour fill of real images against ImageMagick's flood fill.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsvectorizedselection.h"
#include "rsviewtools_register.h"
#include "rsxbitmaps.h"
#include "rsxcursortool.h"
#include "rsxfilltool.h"
#include "rsxlayers_layer.h"
#include "rsxrotatetool.h"
#include "rsxtoolproc.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_view.h"

namespace rs {
namespace fill_tool_test {

using E = TRSUserInteractionEvent;

// One call of the fill hooks.
struct TFillCall {
    bool Alpha = false;
    TPoint Pt;
    int32_t Value = 0; // the alpha, or the colour as a TColor
    int32_t Tolerance = 0;
    bool MaxFilter = false;
};

// Replaces the fill hooks with recorders while it lives.
struct TRecordedFills {
    std::vector<TFillCall> Calls;
    TRSToolProcKernels Saved = ToolProcKernels();
    TRecordedFills() {
        TRSToolProcKernels k = Saved;
        k.CastColor = [this](TRastrumView&, int32_t X, int32_t Y, TRGB C, int32_t Tol, int32_t, bool Max) {
            Calls.push_back({false, {X, Y}, static_cast<int32_t>(RGBToColor(C)), Tol, Max});
        };
        k.CastAlpha = [this](TRastrumView&, int32_t X, int32_t Y, int32_t A, int32_t Tol, int32_t, bool Max,
                             TColor) {
            Calls.push_back({true, {X, Y}, A, Tol, Max});
        };
        SetToolProcKernels(k);
    }
    ~TRecordedFills() { SetToolProcKernels(Saved); }
};

class FillTool : public test::TToolViewTest {
  protected:
    TRSFillToolInteraction& Tool() { return dynamic_cast<TRSFillToolInteraction&>(*v->FillTool()); }
    void Choose(TRSMouseInteractItems Item) { v->SetMouseInteractGeneral(TRSMouseInteract{Item}); }
};

TEST_F(FillTool, ModifiersChooseTheFillTheToleranceAndTheMaximumFilter) {
    struct Case {
        TRSMouseInteractItems Mode;
        bool Shift, Alt;
        bool Alpha;
        int32_t Tolerance;
        bool MaxFilter;
    };
    using M = TRSMouseInteractItems;
    const Case cases[] = {
        {M::miColorFill, false, false, false, 15, false}, {M::miColorFill, true, false, false, 25, true},
        {M::miColorFill, false, true, true, 15, false},   {M::miColorFill, true, true, true, 25, true},
        {M::miAlphaFill, false, false, true, 15, false},  {M::miAlphaFill, false, true, false, 15, false},
        {M::miAlphaFill, true, false, true, 25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha mode " << (c.Mode == M::miAlphaFill) << " shift " << c.Shift
                                        << " alt " << c.Alt);
        TRecordedFills fills;
        events.Log.clear();
        Choose(c.Mode);
        Tool().SetTolerance(15);
        Tool().SetAlphaFillValue(77);
        Tool().SetColorFillValue(clRed);
        TShiftState mods;
        if (c.Shift)
            mods.Include(TShiftStateItem::ssShift);
        if (c.Alt)
            mods.Include(TShiftStateItem::ssAlt);
        test::ClickAt(*v, 30, 40, mods);
        ASSERT_EQ(fills.Calls.size(), 1u);
        const TFillCall& f = fills.Calls[0];
        EXPECT_EQ(f.Alpha, c.Alpha);
        EXPECT_EQ(f.Pt, (TPoint{30, 40}));
        EXPECT_EQ(f.Tolerance, c.Tolerance);
        EXPECT_EQ(f.MaxFilter, c.MaxFilter);
        EXPECT_EQ(f.Value, c.Alpha ? 77 : static_cast<int32_t>(clRed));
        ASSERT_EQ(events.Log.size(), 1u);
        EXPECT_EQ(events.Log[0].first, c.Alpha ? E::rsiAlphaFill : E::rsiColorFill);
        EXPECT_EQ(events.Log[0].second, c.Alpha ? 77 : static_cast<int32_t>(clRed));
    }
}

TEST_F(FillTool, TheFilledLayerBecomesCurrentAndClicksOutsideTheImageDoNothing) {
    TRecordedFills fills;
    test::AddLayerBoxes(*v, {TRect{100, 20, 140, 60}});
    v->SetLayersCurrent(0);
    Choose(TRSMouseInteractItems::miColorFill);
    // On the image layer at (110, 30): its bitmap point is (10, 10).
    test::ClickAt(*v, 110, 30);
    ASSERT_EQ(fills.Calls.size(), 1u);
    EXPECT_EQ(fills.Calls[0].Pt, (TPoint{10, 10}));
    EXPECT_EQ(v->LayersCurrent(), 1);
    // Beside the 160 x 120 image: no layer, no fill, no event.
    events.Log.clear();
    test::ClickAt(*v, 180, 140);
    EXPECT_EQ(fills.Calls.size(), 1u);
    EXPECT_TRUE(events.Log.empty());
}

TEST_F(FillTool, AShapeLayerIsRefusedByTheFillsAndPickedByThePicker) {
    TRecordedFills fills;
    v->RSBitmap()->Fill(ToColor(0x203040));
    v->LayersAdd(TRSShape::rssRectangle, TRect{20, 20, 80, 80}, clBlue, 2, clYellow);
    v->Update();
    for (TRSMouseInteractItems m : {TRSMouseInteractItems::miColorFill, TRSMouseInteractItems::miAlphaFill}) {
        Choose(m);
        test::ClickAt(*v, 50, 50);
    }
    EXPECT_TRUE(fills.Calls.empty());
    EXPECT_TRUE(events.Log.empty());
    Choose(TRSMouseInteractItems::miColorPicker);
    test::ClickAt(*v, 50, 50);
    EXPECT_EQ(events.Count(E::rsiColorPickerClick), 1);
    EXPECT_TRUE(fills.Calls.empty());
}

TEST_F(FillTool, TheLeftClickSetsEveryTargetTheRightClickOnlyTells) {
    // The left half of the image is one colour, the right half another; a second layer is
    // current so that its border and fill colours are targets.
    v->RSBitmap()->Fill(ToColor(0x112233));
    v->RSBitmap()->FillRect(80, 0, 160, 120, ToColor(0x445566));
    v->LayersAdd(TRSShape::rssRectangle, TRect{150, 110, 158, 118}, clBlue, 1, clYellow);
    v->SetLayersCurrent(1);
    v->Update();
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miSelect});
    Choose(TRSMouseInteractItems::miColorPicker);
    auto& rotate = dynamic_cast<TRSRotateToolInteraction&>(*v->RotateTool());
    Tool().SetColorSelectActions(
        {TRSColorSelectAction::rsccBackground, TRSColorSelectAction::rsccChromaKeyColor,
         TRSColorSelectAction::rsccBrushColor, TRSColorSelectAction::rsccFillColor,
         TRSColorSelectAction::rsccRotateBackground, TRSColorSelectAction::rsccLayerBorder,
         TRSColorSelectAction::rsccLayerFill});
    const TColor left = RGBToColor(v->RSBitmap()->GetPixels(10, 10));
    const TColor right = RGBToColor(v->RSBitmap()->GetPixels(100, 10));
    ASSERT_NE(left, right);

    test::ClickAt(*v, 10, 10);
    EXPECT_EQ(v->Background(), left);
    EXPECT_EQ(v->ChromaKeyOptions().KeyColor(), left);
    EXPECT_EQ(Tool().ColorFillValue(), left);
    EXPECT_EQ(rotate.BackgroundColor(), left);
    EXPECT_EQ(dynamic_cast<TRSCursorToolInteraction&>(*v->BrushTool()).BrushColor(), left);
    EXPECT_EQ(v->GetLayer(1)->BorderColor(), left);
    EXPECT_EQ(v->GetLayer(1)->FillColor(), left);
    ASSERT_EQ(events.Count(E::rsiColorPickerClick), 1);
    EXPECT_EQ(events.Log.back().second, static_cast<int32_t>(left));

    test::ClickAt(*v, 100, 10, {}, TMouseButton::mbRight);
    EXPECT_EQ(events.Count(E::rsiColorPickerClick), 2);
    EXPECT_EQ(events.Log.back().second, static_cast<int32_t>(right));
    EXPECT_EQ(v->Background(), left);
    EXPECT_EQ(Tool().ColorFillValue(), left);
    EXPECT_EQ(v->GetLayer(1)->FillColor(), left);

    // With ResetAfterColorSelect a pick returns to the modes before the picker.
    Tool().SetResetAfterColorSelect(true);
    test::ClickAt(*v, 10, 10);
    EXPECT_EQ(v->MouseInteractGeneral(), TRSMouseInteract{TRSMouseInteractItems::miSelect});
}

TEST_F(FillTool, HoverTellsTheColourOncePerPosition) {
    v->RSBitmap()->Fill(ToColor(0x0A0B0C));
    v->SetAutoCursors(true);
    Choose(TRSMouseInteractItems::miColorPicker);
    v->MouseMove({}, 5, 5);
    v->MouseMove({}, 5, 5);
    v->MouseMove({}, 5, 5);
    ASSERT_EQ(events.Count(E::rsiColorPickerHover), 1);
    EXPECT_EQ(events.Log[0].second, static_cast<int32_t>(ToColor(0x0A0B0C)));
    EXPECT_EQ(v->CurrentCursor(), 1806);
    v->MouseMove({}, 6, 5);
    EXPECT_EQ(events.Count(E::rsiColorPickerHover), 2);
    // Outside the image the view's own cursor comes back.
    v->MouseMove({}, 190, 150);
    EXPECT_EQ(events.Count(E::rsiColorPickerHover), 2);
    EXPECT_EQ(v->CurrentCursor(), v->Cursor());
    // Switched off and on, the tool has seen no position yet: the same point counts again.
    v->MouseMove({}, 7, 5);
    EXPECT_EQ(events.Count(E::rsiColorPickerHover), 3);
    Choose(TRSMouseInteractItems::miSelect);
    EXPECT_EQ(Tool().LastPos(), (TPoint{-1, -1}));
    Choose(TRSMouseInteractItems::miColorFill);
    v->MouseMove({}, 7, 5);
    EXPECT_EQ(v->CurrentCursor(), 1799);
    EXPECT_EQ(events.Count(E::rsiColorPickerHover), 3);
}

// The plain colour fill of real pictures against ImageMagick's flood fill. The tool's
// tolerance is the largest difference of any one of red, green and blue; ImageMagick's fuzz
// is the root mean square of the three differences. So the two agree where the colour varies
// along one line of colours: a grey ramp (all three channels change alike, fuzz =
// (T + 1/2) / 255) and a ramp of red alone (fuzz = (T + 1/2) / (255 * sqrt 3)), the half
// keeping integer differences away from the boundary.
TEST_F(FillTool, ColourFillMatchesImageMagicksFloodFill) {
    RS_REQUIRE_TOOLS("convert");
    test::TempDir tmp;
    struct Case {
        const char* Name;
        std::vector<std::string> Make; // convert arguments of the 160 x 120 picture
        double FuzzScale;              // fuzz per unit of tolerance, relative to 255
        TPoint Seed;
        int32_t Tolerance;
    };
    const std::vector<std::string> grey = {"-size",     "160x120", "gradient:white-black", "-fill",
                                           "gray(40%)", "-draw",   "circle 100,60 100,85", "-fill",
                                           "white",     "-draw",   "line 0,70 159,70"};
    const std::vector<std::string> red = {"-size",   "120x160", "gradient:red-black",
                                          "-rotate", "90",      "-fill",
                                          "black",   "-draw",   "rectangle 30,10 34,110"};
    const double s3 = std::sqrt(3.0);
    const Case cases[] = {
        {"grey T0", grey, 1, {20, 30}, 0},     {"grey T12", grey, 1, {20, 30}, 12},
        {"grey T40", grey, 1, {120, 100}, 40}, {"grey circle T5", grey, 1, {100, 60}, 5},
        {"red T9", red, s3, {60, 60}, 9},      {"red T30", red, s3, {10, 60}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string in = tmp.File("in.ppm"), want = tmp.File("want.ppm");
        std::vector<std::string> make = {"convert"};
        make.insert(make.end(), c.Make.begin(), c.Make.end());
        make.insert(make.end(), {"-depth", "8", "-type", "TrueColor", in});
        ASSERT_EQ(test::RunTool(make), 0);
        char fuzz[32];
        std::snprintf(fuzz, sizeof fuzz, "%.6f%%", (c.Tolerance + 0.5) / (255.0 * c.FuzzScale) * 100.0);
        ASSERT_EQ(test::RunTool(
                      {"convert", in, "-fill", "red", "-fuzz", fuzz, "-draw",
                       "color " + std::to_string(c.Seed.X) + "," + std::to_string(c.Seed.Y) + " floodfill",
                       "-depth", "8", want}),
                  0);
        TRSBitmap expected;
        ASSERT_TRUE(test::ReadPPM(want, expected));
        ASSERT_TRUE(test::ReadPPM(in, *v->RSBitmap()));
        ASSERT_EQ(v->RSBitmap()->Width(), 160);
        v->Update();
        Choose(TRSMouseInteractItems::miColorFill);
        Tool().SetColorFillValue(clRed);
        Tool().SetTolerance(c.Tolerance);
        test::ClickAt(*v, c.Seed.X, c.Seed.Y);
        int wrong = 0, filled = 0;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                const TRGB a = v->RSBitmap()->GetPixels(x, y), b = expected.GetPixels(x, y);
                wrong += a.r != b.r || a.g != b.g || a.b != b.b;
                filled += b.r == 255 && b.g == 0 && b.b == 0;
            }
        EXPECT_EQ(wrong, 0) << filled << " pixels filled by ImageMagick";
        EXPECT_GT(filled, 0);
    }
}

} // namespace fill_tool_test
} // namespace rs
