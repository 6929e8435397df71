// What the window shows follows every selection change by itself when the selection is
// drawn into the composed image: with rssoMarkOuter the outside is dimmed, with rssoFilled
// the inside is inverted, after shapes, adding, moving, inverting, grip drags, polygons,
// restoring, the magic wand, feathering and deselecting, each checked in the grabbed window
// without any repaint asked for by the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"

namespace rs {
namespace selection_repaint_test {

constexpr uint8_t kGrey = 100, kDark = 30;
constexpr int32_t kAlpha = 128;

// The image: grey 100 with a dark square (10, 10)-(29, 29) for the magic wand.
uint8_t ImageAt(int32_t x, int32_t y) {
    return x >= 10 && x < 30 && y >= 10 && y < 30 ? kDark : kGrey;
}

// A level dimmed with white at kAlpha, as the outer marking mixes it.
uint8_t Dimmed(uint8_t v) {
    const double a = kAlpha / 255.0;
    return static_cast<uint8_t>(v * (1.0 - a) + 255 * a);
}

enum class TMode { MarkOuter, Filled };

struct TStep {
    std::string Name;
    std::function<void(TRastrumView&)> Do;
    std::vector<TPoint> Inside, Outside; // bitmap = client pixels, away from the outline
    bool Weighted = false;               // an 8-bit mask: the fill draws nothing
};

class SelectionRepaint : public ::testing::TestWithParam<TMode> {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
};

TEST_P(SelectionRepaint, EveryChangeShowsWithoutBeingAsked) {
    const TMode mode = GetParam();
    auto v = test::TopLeftView(160, 120);
    TRSBitmap& bmp = *v->RSBitmap();
    bmp.Allocate(80, 50, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 50; ++y) {
        auto* row = static_cast<uint8_t*>(bmp.GetScanLine(y));
        for (int32_t x = 0; x < 80; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = ImageAt(x, y);
    }
    v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    TRSSelectionOptions o = v->SelectionOptions();
    o.Include(mode == TMode::MarkOuter ? TRSSelectionOption::rssoMarkOuter : TRSSelectionOption::rssoFilled);
    v->SetSelectionOptions(o);
    v->SetMarkOuterColor(clWhite);
    v->SetMarkOuterAlpha(kAlpha);
    v->SetDelayTimer(1000000); // no timer step paints in between
    v->Update();
    v->Show();
    ProcessGuiEvents(30);
    v->Update();
    ProcessGuiEvents(30);

    const std::vector<TStep> steps{
        {"rectangle", [](TRastrumView& V) { V.Select(40, 5, 70, 25); }, {{50, 15}}, {{50, 40}, {20, 40}}},
        {"added rectangle",
         [](TRastrumView& V) { V.Select(40, 30, 70, 45, TRSSelOp::rsspAdd); },
         {{50, 15}, {50, 40}},
         {{20, 40}}},
        {"moved", [](TRastrumView& V) { V.MoveSelection(-5, 0); }, {{37, 15}, {37, 40}}, {{67, 15}}},
        {"inverted", [](TRastrumView& V) { V.InvertSelection(); }, {{67, 15}, {5, 5}}, {{37, 15}}},
        {"deselected", [](TRastrumView& V) { V.Deselect(); }, {}, {}},
        {"ellipse", [](TRastrumView& V) { V.SelectEllipse(55, 25, 30, 30); }, {{55, 25}}, {{5, 5}, {75, 45}}},
        {"grip drag",
         [](TRastrumView& V) {
             V.Select(40, 5, 60, 25);
             V.BeginSelectionGripDrag(TRSGrip::rsBottomRight);
             V.SelectionGripResize(TRSGrip::rsBottomRight, 75, 45, true, false);
             V.EndSelectionGripDrag();
         },
         {{70, 40}, {45, 10}},
         {{20, 40}}},
        {"polygon",
         [](TRastrumView& V) {
             V.AddSelBreak();
             for (const TPoint& p : {TPoint(2, 35), TPoint(30, 35), TPoint(30, 49), TPoint(2, 49)})
                 V.AddSelPoint(p.X, p.Y);
             V.EndSelect();
         },
         {{15, 42}, {70, 40}},
         {{20, 5}}},
        {"restored",
         [](TRastrumView& V) {
             V.SaveSelection();
             V.Deselect();
             ASSERT_TRUE(V.RestoreSelection());
         },
         {{15, 42}, {70, 40}},
         {{20, 5}}},
        {"magic wand",
         [](TRastrumView& V) { V.SelectMagicWand(15, 15); },
         {{15, 15}, {25, 25}},
         {{50, 15}, {5, 5}}},
        {"feathered",
         [](TRastrumView& V) { V.MakeSelectionFeather(1); },
         {{15, 15}},
         {{50, 15}, {5, 45}},
         true},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Name);
        s.Do(*v);
        ProcessGuiEvents(30);
        TBitmap g;
        v->GrabClient(g);
        auto at = [&](const TPoint& p) { return g.ScanLine(p.Y)[3 * p.X]; };
        auto shown = [&](const TPoint& p, bool Selected) {
            const uint8_t px = ImageAt(p.X, p.Y);
            if (mode == TMode::MarkOuter)
                return Selected ? px : Dimmed(px);
            return Selected && !s.Weighted ? static_cast<uint8_t>(255 - px) : px;
        };
        for (const TPoint& p : s.Inside)
            EXPECT_EQ(at(p), shown(p, true)) << "inside at " << p.X << "," << p.Y;
        for (const TPoint& p : s.Outside)
            EXPECT_EQ(at(p), shown(p, false)) << "outside at " << p.X << "," << p.Y;
        if (s.Inside.empty()) { // nothing selected: the image as it is
            for (const TPoint& p : {TPoint(37, 15), TPoint(67, 15), TPoint(5, 5)})
                EXPECT_EQ(at(p), ImageAt(p.X, p.Y)) << "at " << p.X << "," << p.Y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SelectionRepaint, ::testing::Values(TMode::MarkOuter, TMode::Filled),
                         [](const ::testing::TestParamInfo<TMode>& I) {
                             return I.param == TMode::MarkOuter ? std::string("MarkOuter")
                                                                : std::string("Filled");
                         });

} // namespace selection_repaint_test
} // namespace rs
