// The vector view's modes as tool kinds: one registered kind per bit of the stored interaction
// set, the tool of the bit set switched on (and the others off), the object being entered
// left whole by the tool of the mode that was set when the view's own modes take over, tools
// made again for a view after their factories were taken back, and what each mode draws.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "offscreen_view.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsvect.h"
#include "rsxuserinteractions.h"
#include "vect_test_view.h"

namespace rs::test::mode_tools_test {

using enum TRSMouseInteractVtItem;
using VT = TRSMouseInteractVt;

class VectModeTools : public ::testing::Test {
  protected:
    TRSStaticUnitsScope Started;
};

// Every item keeps its stored bit, and the key of its tool follows from the bit.
struct TModeBit {
    TRSMouseInteractVtItem Item;
    int Bit;
};
constexpr TModeBit kModeBits[] = {
    {miArea, 0},
    {miLineLen, 1},
    {miPutLine, 2},
    {miPutBox, 3},
    {miPutEllipse, 4},
    {miPutBitmap, 5},
    {miPutText, 6},
    {miObjectSelect, 7},
    {miDragLen, 8},
    {miPutRuler, 9},
    {miPutPolyLine, 10},
    {miPutAngle, 11},
    {miPutMemo, 12},
    {miPutLineLabel, 13},
    {miEditPolyline, 14},
    {miUnStampMode, 15},
    {miPutExtendedObject, 16},
};

TEST_F(VectModeTools, EachBitHasAToolKindSwitchedOnWithIt) {
    auto v = vect::MakeView();
    auto image = TopLeftView<TRastrumView>(40, 40);
    for (const TModeBit& m : kModeBits) {
        SCOPED_TRACE(m.Bit);
        EXPECT_EQ(static_cast<int>(m.Item), m.Bit);
        const TRSInteractionTool Key = VectModeTool(m.Item);
        EXPECT_EQ(static_cast<int>(Key), kFirstVectModeTool + m.Bit);
        const TRSInteractionToolKind* K = FindInteractionToolKind(Key);
        ASSERT_NE(K, nullptr);
        EXPECT_FALSE(K->Name.empty());
        // The image view's own modes never switch a vector tool on, nor can it have one.
        EXPECT_TRUE(K->Items.Empty() && K->LayerItems.Empty() && !K->On);
        EXPECT_EQ(CreateUserInteraction(Key, image.get()), nullptr);

        v->SetMouseInteractVt(VT{m.Item});
        ASSERT_EQ(v->MouseInteractVt(), VT{m.Item});
        for (const TModeBit& o : kModeBits) {
            const TRSUserInteraction* T = v->FindUserInteraction(VectModeTool(o.Item));
            if (o.Item == m.Item) {
                ASSERT_NE(T, nullptr);
                EXPECT_TRUE(T->Enabled());
            } else {
                EXPECT_TRUE(T == nullptr || !T->Enabled()) << o.Bit;
            }
        }
    }
    // The unstamping modifier is on beside the mode it changes.
    v->SetMouseInteractVt(VT{miPutBox, miUnStampMode});
    EXPECT_TRUE(v->FindUserInteraction(VectModeTool(miPutBox))->Enabled());
    EXPECT_TRUE(v->FindUserInteraction(VectModeTool(miUnStampMode))->Enabled());
    // The view's own modes leave only the measuring items and the modifier.
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miZoom});
    EXPECT_FALSE(v->FindUserInteraction(VectModeTool(miPutBox))->Enabled());
    EXPECT_TRUE(v->FindUserInteraction(VectModeTool(miUnStampMode))->Enabled());
}

// An angle given one point, and the view's own modes set: the tool of the angle mode, which
// was set until then, leaves the angle whole (its missing points at the given one).
TEST_F(VectModeTools, TheViewsOwnModesEndAnAngleBeingEntered) {
    auto v = vect::MakeView();
    TRSVObjectStore& S = v->Objects();
    v->SetMouseInteractVt(VT{miPutAngle});
    vect::Click(*v, {60, 40});
    ASSERT_EQ(S.ObjectsCount(), 1);
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miZoom});
    EXPECT_EQ(v->Inserting(), TRSVObjectKind::rskNONE);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(S.GetObjAnglePoints(0, k), TPoint(60, 40)) << k;
    TRect R;
    S.GetObjRect(0, R);
    EXPECT_EQ(R, TRect(60, 40, 60, 40));
}

// A view made after the tools' factories were taken back (as the tool tests do when they end)
// registers them again, and its modes work.
TEST_F(VectModeTools, AViewRegistersTheToolsItNeeds) {
    for (const TModeBit& m : kModeBits)
        RegisterUserInteraction(VectModeTool(m.Item), nullptr);
    auto v = vect::MakeView();
    v->SetMouseInteractVt(VT{miPutBox});
    vect::Drag(*v, {10, 20}, {50, 60});
    ASSERT_EQ(v->Objects().ObjectsCount(), 1);
    TRect R;
    v->Objects().GetObjRect(0, R);
    EXPECT_EQ(R, TRect(10, 20, 50, 60));
}

// With the unstamping modifier a click places nothing, but a click of the selecting mode is
// still its own: on one of two selected objects it leaves that one selected alone.
TEST_F(VectModeTools, TheUnstampingModifierLeavesSelectingClicksAlone) {
    auto v = vect::MakeView();
    TRSVObjectStore& S = v->Objects();
    v->SetMouseInteractVt(VT{miPutBox, miUnStampMode});
    vect::Click(*v, {100, 100});
    EXPECT_EQ(S.ObjectsCount(), 0);
    const int32_t a = S.AddNewObject(TRSVObjectKind::rskBOX, {20, 20, 60, 60}, 0, false);
    const int32_t b = S.AddNewObject(TRSVObjectKind::rskBOX, {100, 20, 140, 60}, 0, false);
    S.AddSelObject(a);
    S.AddSelObject(b);
    v->SetMouseInteractVt(VT{miObjectSelect, miUnStampMode});
    vect::Click(*v, {20, 28}); // on its edge, away from its grips
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{a}));
}

// The measure hint asks the mode: the area of the selection in square units, its length.
TEST_F(VectModeTools, TheMeasuresGiveTheHintTheirValue) {
    auto v = vect::MakeView();
    v->Select(10, 10, 20, 20);
    const std::string Unit = GetGlobalSettings()->MeasureUnits()[0];
    std::string Text;
    v->SetMouseInteractVt(VT{miArea});
    EXPECT_DOUBLE_EQ(v->MeasureHintValue(&Text), 100);
    EXPECT_EQ(Text, "100.00 " + Unit + "\xC2\xB2");
    v->SetMouseInteractVt(VT{miLineLen});
    EXPECT_DOUBLE_EQ(v->MeasureHintValue(&Text), 40);
    EXPECT_EQ(Text, "40.00 " + Unit);
}

// What each mode draws over the image while it works, after the selection's grips: the range
// being selected, the rubber line of a polyline's next segment, the box of an ellipse being
// placed, and the points of the polyline edited.
TEST_F(VectModeTools, EachModeDrawsWhatItIsDoingOverTheImage) {
    struct Case {
        const char* Name;
        TRSMouseInteractVtItem Item;
        std::function<void(TRastrumVect&)> Act;
        TPoint Probe;
        bool Red; // else dark
    };
    const Case Cases[] = {
        {"range",
         miObjectSelect,
         [](TRastrumVect& v) {
             vect::Press(v, {250, 20});
             v.MouseMove(TShiftState{TShiftStateItem::ssLeft}, 290, 60);
         },
         {250, 40},
         false},
        {"next segment",
         miPutPolyLine,
         [](TRastrumVect& v) {
             vect::Click(v, {20, 150});
             v.MouseMove({}, 100, 150);
         },
         {60, 150},
         false},
        {"ellipse",
         miPutEllipse,
         [](TRastrumVect& v) {
             vect::Press(v, {100, 50});
             v.MouseMove(TShiftState{TShiftStateItem::ssLeft}, 200, 150);
         },
         {100, 100},
         false},
        {"polyline points",
         miEditPolyline,
         [](TRastrumVect& v) {
             TRSVObjectStore& S = v.Objects();
             const int32_t h = S.AddNewObject(TRSVObjectKind::rskPOLYLINE, {0, 0, 0, 0}, 0, false);
             S.SetObjPolylinePoints(h, {{20, 20}, {100, 20}, {100, 80}});
             S.AddSelObject(h);
         },
         {100, 20},
         true},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        auto v = vect::MakeView();
        v->SetMouseInteractVt(VT{c.Item});
        c.Act(*v);
        TRSBitmap Shot;
        Shot.Allocate(300, 200, TRSPixelFormat::rs24RGB);
        v->PaintToEx(Shot, nullptr, true, true);
        v->PaintToEx(Shot, nullptr, true, true);
        const TRGB P = Shot.GetPixels_rs24RGB(c.Probe.X, c.Probe.Y);
        if (c.Red) {
            EXPECT_GT(P.r, 200);
            EXPECT_LT(P.g, 80);
        } else {
            EXPECT_LT(P.g, 100);
        }
    }
}

} // namespace rs::test::mode_tools_test
