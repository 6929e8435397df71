// The view's mouse state machine driven by synthesised calls (and once through Qt's mouse
// events): selection gestures give the masks ImageMagick draws for the same shapes, the
// tie-breaks of the press, the auto-scroll timer, the tool dispatch and the tool registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "magick_mask.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsmask.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsviewtools_keys.h"
#include "rsxbitmaps.h"
#include "rsxuserinteractions.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace mouse_machine_test {

using enum TRSMouseInteractItems;
using enum TShiftStateItem;

const TShiftState kLeft{ssLeft};

// A tool that records what reaches it and claims what it is told to.
class TRecordingTool : public TRSUserInteraction {
  public:
    TRecordingTool(TRastrumView* View, std::string Name, std::vector<std::string>* Log)
        : TRSUserInteraction(View), fName(std::move(Name)), fLog(Log) {
        fCancelOnModeChange = true;
    }
    bool ClaimDown = false, ClaimMove = false, ClaimUp = false, Prepared = false;
    bool MouseDownExclusive(TMouseButton, TShiftState, int32_t, int32_t) override {
        Log("downX");
        return ClaimDown;
    }
    void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { Log("down"); }
    bool MouseMoveExclusive(TShiftState, int32_t, int32_t, bool Captured) override {
        Log(Captured ? "moveX+" : "moveX");
        return ClaimMove;
    }
    void MouseMove(TShiftState, int32_t, int32_t, bool) override { Log("move"); }
    bool MouseUpExclusive(TMouseButton, TShiftState, int32_t, int32_t) override {
        Log("upX");
        return ClaimUp;
    }
    void MouseUp(TMouseButton, TShiftState, int32_t, int32_t) override { Log("up"); }
    void Cancel() override {
        Log("cancel");
        Prepared = false;
    }
    void Reset() override { Prepared = false; }
    bool Enact() override { return Prepared; }
    void SetOwnChanges(bool V) { fOwnChanges = V; }
    using TRSUserInteraction::FireUserInteractionEvent;

  private:
    void Log(const std::string& What) {
        if (fLog)
            fLog->push_back(fName + ":" + What);
    }
    std::string fName;
    std::vector<std::string>* fLog;
};

// Registers recording tools for the given kinds while it lives.
struct TToolsRegistered {
    std::vector<std::string> Log;
    std::vector<TRSInteractionTool> Kinds;
    explicit TToolsRegistered(std::vector<TRSInteractionTool> K) : Kinds(std::move(K)) {
        for (TRSInteractionTool k : Kinds)
            RegisterUserInteraction(k, [this, k](TRastrumView* v) {
                return std::make_unique<TRecordingTool>(v, InteractionToolName(k), &Log);
            });
    }
    ~TToolsRegistered() {
        for (TRSInteractionTool k : Kinds)
            RegisterUserInteraction(k, nullptr);
    }
};

class Mouse : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        RegisterViewToolKinds(); // what the view knows of the tools, no factories
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    // A 200 x 160 client whose top-left W x H pixels are the image at zoom 100: client and
    // bitmap coordinates are the same.
    std::unique_ptr<TRastrumView> MakeView(int32_t W = 160, int32_t H = 120) {
        auto v = test::TopLeftView(200, 160);
        TRSDisplayOptions o = v->DisplayOptions();
        o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
        v->SetDisplayOptions(o);
        v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(clBlack);
        v->Update();
        EXPECT_EQ(v->OffsetX(), 0);
        EXPECT_EQ(v->OffsetY(), 0);
        EXPECT_EQ(v->Zoom(), 100);
        return v;
    }
    static void Drag(TRastrumView& v, TPoint From, TPoint To, TShiftState Mods = {}) {
        v.MouseDown(TMouseButton::mbLeft, Mods + kLeft, From.X, From.Y);
        v.MouseMove(Mods + kLeft, (From.X + To.X) / 2, (From.Y + To.Y) / 2);
        v.MouseMove(Mods + kLeft, To.X, To.Y);
        v.MouseUp(TMouseButton::mbLeft, Mods, To.X, To.Y);
    }
    static void Click(TRastrumView& v, TPoint P, TShiftState Mods = {}) {
        v.MouseDown(TMouseButton::mbLeft, Mods + kLeft, P.X, P.Y);
        v.MouseUp(TMouseButton::mbLeft, Mods, P.X, P.Y);
    }
    // The mask as 0/255 per pixel, row by row.
    static std::vector<uint8_t> Mask(TRastrumView& v) {
        TRSMask& m = *v.SelectionMask();
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < m.Height(); ++y)
            for (int32_t x = 0; x < m.Width(); ++x)
                out.push_back(m.GetPixel(x, y) ? 255 : 0);
        return out;
    }
    // ImageMagick's drawing of W x H, white on black without antialiasing (Draw: -draw
    // arguments), as 0/255 per pixel.
    std::vector<uint8_t> Magick(int32_t W, int32_t H, const std::vector<std::string>& Draw) {
        EXPECT_TRUE(test::ToolsInstalled({"convert"}));
        std::vector<std::string> args{"-fill", "white"};
        for (const std::string& d : Draw)
            args.insert(args.end(), {"-draw", d});
        std::vector<uint8_t> out =
            test::MagickMask(tmp.File("m" + std::to_string(++files) + ".ppm"), W, H, args, false);
        for (uint8_t& p : out)
            p = p > 127 ? 255 : 0;
        return out;
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
    int files = 0;
};

// ---------------------------------------------------------------------------------------
// Selection gestures

TEST_F(Mouse, RectangleDragsReplaceAddAndClickDeselects) {
    auto v = MakeView();
    v->SetMouseInteractGeneral({miSelect});
    int changes = 0;
    v->OnSelectionChange = [&](TObject*) { ++changes; };
    Drag(*v, {20, 30}, {80, 90});
    EXPECT_EQ(Mask(*v), Magick(160, 120, {"rectangle 20,30 79,89"}));
    EXPECT_EQ(changes, 1);

    // A second drag with Shift adds; during it only the new rectangle moves.
    v->MouseDown(TMouseButton::mbLeft, TShiftState{ssShift, ssLeft}, 100, 10);
    v->MouseMove(TShiftState{ssShift, ssLeft}, 120, 40);
    const std::vector<TPoint> during = v->PolySelection();
    v->MouseMove(TShiftState{ssShift, ssLeft}, 140, 50);
    const std::vector<TPoint> later = v->PolySelection();
    ASSERT_EQ(during.size(), later.size());
    ASSERT_GE(during.size(), 5u);
    EXPECT_TRUE(std::equal(during.begin(), during.begin() + 4, later.begin())); // the first stays
    EXPECT_NE(during, later);
    v->MouseUp(TMouseButton::mbLeft, TShiftState{ssShift}, 140, 50);
    EXPECT_EQ(Mask(*v), Magick(160, 120, {"rectangle 20,30 79,89", "rectangle 100,10 139,49"}));

    // A drag without Shift replaces both.
    Drag(*v, {10, 10}, {30, 20});
    EXPECT_EQ(Mask(*v), Magick(160, 120, {"rectangle 10,10 29,19"}));

    // A click without movement removes the selection.
    Click(*v, {50, 50});
    EXPECT_FALSE(v->Selected());
}

TEST_F(Mouse, OneClickDeselectByOptionAndMode) {
    struct TCase {
        const char* Name;
        TRSMouseInteractItems Mode;
        bool Disable;
        bool KeptAfterClick;
    };
    const TCase cases[] = {
        {"rectangle", miSelect, false, false},     {"rectangle, option off", miSelect, true, true},
        {"ellipse", miSelectCircle, false, false}, {"ellipse, option off", miSelectCircle, true, true},
        {"lasso", miSelectLasso, false, false},    {"lasso, option off", miSelectLasso, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = MakeView();
        TRSSelectionOptions o = v->SelectionOptions();
        if (c.Disable)
            o.Include(TRSSelectionOption::rssoDisableOneClickDeselect);
        v->SetSelectionOptions(o);
        v->SetMouseInteractGeneral({c.Mode});
        v->MouseDown(TMouseButton::mbLeft, kLeft, 20, 20);
        v->MouseMove(kLeft, 60, 20);
        v->MouseMove(kLeft, 60, 60);
        v->MouseUp(TMouseButton::mbLeft, {}, 60, 60);
        ASSERT_TRUE(v->Selected());
        Click(*v, {100, 100});
        EXPECT_EQ(v->Selected(), c.KeptAfterClick);
    }
}

TEST_F(Mouse, RightPressWhileLeftIsHeldIsIgnored) {
    auto v = MakeView();
    v->SetMouseInteractGeneral({miZoom, miSelect});
    v->MouseDown(TMouseButton::mbLeft, kLeft, 20, 30);
    v->MouseMove(kLeft, 50, 60);
    // The right button at a standing point would zoom out as a click of its own.
    v->MouseDown(TMouseButton::mbRight, TShiftState{ssLeft, ssRight}, 50, 60);
    v->MouseUp(TMouseButton::mbRight, kLeft, 50, 60);
    v->MouseMove(kLeft, 80, 90);
    v->MouseUp(TMouseButton::mbLeft, {}, 80, 90);
    EXPECT_EQ(v->Zoom(), 100);
    EXPECT_EQ(Mask(*v), Magick(160, 120, {"rectangle 20,30 79,89"}));
}

TEST_F(Mouse, LassoAndClickPolygonHoldThePointsSent) {
    const std::vector<TPoint> pts{{20, 20}, {120, 30}, {100, 100}, {30, 80}};
    std::string drawn = "polygon";
    for (const TPoint& p : pts)
        drawn += " " + std::to_string(p.X) + "," + std::to_string(p.Y);
    {
        SCOPED_TRACE("lasso");
        auto v = MakeView();
        v->SetMouseInteractGeneral({miSelectLasso});
        v->MouseDown(TMouseButton::mbLeft, kLeft, pts[0].X, pts[0].Y);
        for (size_t i = 1; i < pts.size(); ++i)
            v->MouseMove(kLeft, pts[i].X, pts[i].Y);
        v->MouseUp(TMouseButton::mbLeft, {}, pts.back().X, pts.back().Y);
        EXPECT_EQ(v->PolySelection(), pts);
        EXPECT_TRUE(v->Selected());
    }
    {
        SCOPED_TRACE("clicks and a double click");
        auto v = MakeView();
        v->SetMouseInteractGeneral({miSelectPolygon});
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            Click(*v, pts[i]);
        // The window system's double click: a press, a release, the press of the double
        // click and the double-click message, the last release.
        const TPoint last = pts.back();
        Click(*v, last);
        v->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft, ssDouble}, last.X, last.Y);
        v->DoubleClickMessage(last, {});
        v->MouseUp(TMouseButton::mbLeft, {}, last.X, last.Y);
        EXPECT_EQ(v->PolySelection(), pts);
        // Polygon and mask agree with ImageMagick's polygon of the points, edges aside:
        // every pixel well inside is selected, every pixel well outside is not.
        const std::vector<uint8_t> mask = Mask(*v), ref = Magick(160, 120, {drawn});
        int differ = 0;
        for (size_t i = 0; i < mask.size(); ++i)
            differ += mask[i] != ref[i];
        EXPECT_LT(differ, 400) << "an outline of about 360 pixels may differ";
        EXPECT_NE(v->SelectionMask()->GetPixel(70, 60), 0);
        EXPECT_EQ(v->SelectionMask()->GetPixel(150, 110), 0);
        // The next click starts a new polygon.
        Click(*v, {5, 5});
        EXPECT_EQ(v->PolySelection(), (std::vector<TPoint>{{5, 5}}));
    }
}

// A subtracting lasso carves out of a selection that exists in the mask alone (here a
// colour selection) instead of dropping it.
TEST_F(Mouse, SubtractingLassoKeepsWhatOnlyTheMaskHolds) {
    auto v = MakeView();
    for (int32_t y = 0; y < 120; ++y)
        std::fill_n(static_cast<uint8_t*>(v->RSBitmap()->GetScanLine(y)), 100 * 3, uint8_t{255});
    v->Update();
    v->SelectColors(TRGB{255, 255, 255});
    ASSERT_NE(v->SelectionMask()->GetPixel(50, 50), 0);
    ASSERT_EQ(v->PolySelCount(), 0); // the mask alone holds it
    v->SetMouseInteractGeneral({miSelectLasso});
    const std::vector<TPoint> tri{{10, 10}, {60, 10}, {10, 60}};
    v->MouseDown(TMouseButton::mbLeft, TShiftState{ssCtrl, ssLeft}, tri[0].X, tri[0].Y);
    v->MouseMove(TShiftState{ssCtrl, ssLeft}, tri[1].X, tri[1].Y);
    v->MouseMove(TShiftState{ssCtrl, ssLeft}, tri[2].X, tri[2].Y);
    v->MouseUp(TMouseButton::mbLeft, TShiftState{ssCtrl}, tri[2].X, tri[2].Y);
    EXPECT_TRUE(v->Selected());
    EXPECT_EQ(v->SelectionMask()->GetPixel(15, 15), 0);  // carved
    EXPECT_NE(v->SelectionMask()->GetPixel(80, 80), 0);  // kept
    EXPECT_EQ(v->SelectionMask()->GetPixel(120, 80), 0); // never selected
}

TEST_F(Mouse, ZoomRectangleZoomsToItAndKeepsTheSelection) {
    auto v = MakeView();
    v->Select(0, 0, 10, 10);
    v->SetMouseInteractGeneral({miSelectZoom});
    Drag(*v, {40, 30}, {120, 90});
    // 80 x 60 pixels into a 200 x 160 client: zoom 250 keeps the aspect ratio.
    EXPECT_DOUBLE_EQ(v->Zoom(), 250);
    // Centred: 40 x 2.5 - (200 - 200) / 2 and 30 x 2.5 - (160 - 150) / 2.
    EXPECT_EQ(v->ViewX(), 100);
    EXPECT_EQ(v->ViewY(), 70);
    EXPECT_TRUE(v->Selected());
    EXPECT_NE(v->SelectionMask()->GetPixel(5, 5), 0);
    EXPECT_EQ(v->SelectionMask()->GetPixel(50, 50), 0);
}

TEST_F(Mouse, ClicksZoomInAndOutAtThePoint) {
    auto v = MakeView();
    v->SetMouseInteractGeneral({miZoom});
    Click(*v, {50, 50});
    EXPECT_GT(v->Zoom(), 100);
    const double in = v->Zoom();
    v->MouseDown(TMouseButton::mbRight, TShiftState{ssRight}, 50, 50);
    v->MouseUp(TMouseButton::mbRight, {}, 50, 50);
    EXPECT_LT(v->Zoom(), in);
    // Moved between press and release: no click.
    const double z = v->Zoom();
    v->MouseDown(TMouseButton::mbLeft, kLeft, 50, 50);
    v->MouseUp(TMouseButton::mbLeft, {}, 51, 50);
    EXPECT_EQ(v->Zoom(), z);
}

TEST_F(Mouse, ScrollDragMovesTheOriginByTheRate) {
    auto v = MakeView(800, 600);
    v->SetMouseInteractGeneral({miScroll});
    v->SetViewXY(100, 100);
    v->SetMouseScrollRate(2);
    Drag(*v, {100, 100}, {90, 80});
    EXPECT_EQ(v->ViewX(), 120);
    EXPECT_EQ(v->ViewY(), 140);
}

// The auto-scroll is a timer: it scrolls while the pointer stays outside during a drag and
// stops by itself once the button is up, even when released outside.
TEST_F(Mouse, AutoScrollStopsWhenTheButtonIsUp) {
    auto v = MakeView(800, 600);
    v->SetMouseInteractGeneral({miSelect});
    v->MouseDown(TMouseButton::mbLeft, kLeft, 100, 80);
    v->MouseMove(kLeft, 230, 120); // 31 pixels right of the client
    EXPECT_TRUE(v->MouseMoveScrolling());
    const int32_t first = v->ViewX();
    EXPECT_GT(first, 0);
    v->MouseAutoScrollStep();
    EXPECT_GT(v->ViewX(), first);
    // The rectangle's anchor stays on the image pixel pressed while the image scrolls.
    EXPECT_EQ(v->SelX1(), 100);
    EXPECT_EQ(v->SelY1(), 80);
    v->MouseUp(TMouseButton::mbLeft, {}, 230, 120);
    EXPECT_FALSE(v->MouseMoveScrolling());
    EXPECT_FALSE(v->WindowTimerActive(32));
    const int32_t after = v->ViewX();
    v->MouseAutoScrollStep();
    EXPECT_EQ(v->ViewX(), after);
    // Back inside before the release: the timer stops at its next step.
    v->MouseDown(TMouseButton::mbLeft, kLeft, 100, 80);
    v->MouseMove(kLeft, 100, 170);
    EXPECT_TRUE(v->MouseMoveScrolling());
    v->MouseMove(kLeft, 100, 100);
    v->MouseAutoScrollStep();
    EXPECT_FALSE(v->MouseMoveScrolling());
    v->MouseUp(TMouseButton::mbLeft, {}, 100, 100);
}

// Through Qt's events: the same gesture as direct calls, with the buttons in Shift.
TEST_F(Mouse, QtEventsReachTheMachine) {
    auto v = MakeView();
    v->Show();
    ProcessGuiEvents(20);
    v->SetMouseInteractGeneral({miSelect});
    std::vector<std::string> seen;
    v->OnMouseDown = [&](TObject*, TMouseButton B, TShiftState S, int32_t X, int32_t Y) {
        seen.push_back("down " + std::to_string(static_cast<int>(B)) + " " +
                       std::to_string(S.Contains(ssLeft)) + " " + std::to_string(X) + "," +
                       std::to_string(Y));
    };
    v->OnMouseMove = [&](TObject*, TShiftState S, int32_t X, int32_t Y) {
        seen.push_back("move " + std::to_string(S.Contains(ssLeft)) + " " + std::to_string(X) + "," +
                       std::to_string(Y));
    };
    v->OnMouseUp = [&](TObject*, TMouseButton B, TShiftState S, int32_t X, int32_t Y) {
        seen.push_back("up " + std::to_string(static_cast<int>(B)) + " " +
                       std::to_string(S.Contains(ssLeft)) + " " + std::to_string(X) + "," +
                       std::to_string(Y));
    };
    v->SendMouseDown(TMouseButton::mbLeft, {20, 30});
    EXPECT_TRUE(v->MouseCapture());
    v->SendMouseMove({50, 60}, kLeft);
    v->SendMouseMove({80, 90}, kLeft);
    v->SendMouseUp(TMouseButton::mbLeft, {80, 90}, kLeft);
    EXPECT_FALSE(v->MouseCapture());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"down 0 1 20,30", "move 1 50,60", "move 1 80,90", "up 0 0 80,90"}));
    EXPECT_EQ(Mask(*v), Magick(160, 120, {"rectangle 20,30 79,89"}));
}

// ---------------------------------------------------------------------------------------
// Tools and the registry

TEST_F(Mouse, ModesWithoutTheirToolAreRefused) {
    auto v = MakeView();
    v->SetMouseInteractGeneral({miSelect});
    struct TCase {
        TRSMouseInteract G;
        TRSMouseInteractLayers L;
    };
    using enum TRSMouseInteractLayerItems;
    const TCase refused[] = {
        {{miCropTool}, {}},        {{miBrushTool}, {}},        {{miCloneTool}, {}},
        {{miRotateTool}, {}},      {{miColorFill}, {}},        {{miAlphaFill}, {}},
        {{miColorPicker}, {}},     {{miRetouchTool}, {}},      {{miMeasureLength}, {}},
        {{miMeasureRect}, {}},     {{miMeasureEllipse}, {}},   {{miMeasurePath}, {}},
        {{miMeasureAngle}, {}},    {{}, {mlCreateTextLayers}}, {{}, {mlClickCreateLineLayers}},
        {{}, {mlEditLayerPoints}},
    };
    for (const TCase& c : refused) {
        if (!c.G.Empty())
            EXPECT_THROW(v->SetMouseInteractGeneral(c.G), ERSException);
        else
            EXPECT_THROW(v->SetMouseInteractLayers(c.L), ERSException);
        EXPECT_TRUE(v->MouseInteractGeneral() == TRSMouseInteract{miSelect});
        EXPECT_TRUE(v->MouseInteractLayers().Empty());
    }
    try {
        v->SetMouseInteractGeneral({miBrushTool});
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "This interaction is not available: the brush tool is missing");
    }
    // The view's own modes need no tool.
    v->SetMouseInteractGeneral({miZoom, miScroll});
    v->SetMouseInteractLayers({mlMoveLayers, mlResizeLayers, mlRotateLayers});
    EXPECT_TRUE(v->UserInteractions().empty());
}

TEST_F(Mouse, ToolsFollowTheSetsAndThePickerReturns) {
    TToolsRegistered reg({rsitBrush, rsitFill});
    auto v = MakeView();
    v->SetMouseInteractGeneral({miSelect});
    v->Select(10, 10, 50, 50);
    v->SetMouseInteractGeneral({miSelect, miBrushTool});
    EXPECT_TRUE(v->MouseInteractGeneral() == TRSMouseInteract{miBrushTool});
    ASSERT_NE(v->FindUserInteraction(rsitBrush), nullptr);
    EXPECT_TRUE(v->BrushTool()->Enabled());
    EXPECT_TRUE(v->IsAnyCursorToolEnabled());
    EXPECT_FALSE(v->Selected()); // a tool removes the selection

    v->SetMouseInteractGeneral({miColorPicker});
    EXPECT_FALSE(v->BrushTool()->Enabled());
    EXPECT_TRUE(v->FillTool()->Enabled());
    EXPECT_EQ(v->FillTool()->Setup().FillMode, TRSFillToolMode::rsftmColorPicker);
    v->RestorePrevMouseInteractions();
    EXPECT_TRUE(v->MouseInteractGeneral() == TRSMouseInteract{miBrushTool});
    EXPECT_TRUE(v->BrushTool()->Enabled());
    EXPECT_FALSE(v->FillTool()->Enabled());
    v->SetMouseInteractGeneral({miAlphaFill});
    EXPECT_EQ(v->FillTool()->Setup().FillMode, TRSFillToolMode::rsftmAlphaFill);
    // One of each tool, in creation order.
    ASSERT_EQ(v->UserInteractions().size(), 2u);
    EXPECT_EQ(v->UserInteractions()[0].get(), v->BrushTool());
    // Mode changes cancelled the enabled tool that cancels on them.
    EXPECT_NE(std::find(reg.Log.begin(), reg.Log.end(), "brush tool:cancel"), reg.Log.end());
}

// A tool the view has never heard of, registered here with a key of its own: the view
// switches it on with the modes its kind names and writes the setup its kind asks for.
TEST_F(Mouse, AToolRegisteredOutsideTheViewFollowsItsKind) {
    const TRSInteractionTool key{kFirstFreeToolKey + 1};
    std::vector<std::string> log;
    TRSInteractionToolKind kind;
    kind.Tool = key;
    kind.Name = "black point tool";
    kind.On = [](const TRSMouseModes& M) { return M.General.Contains(miAdjustBlackWhite); };
    kind.Setup = [](const TRSMouseModes& M, TRSToolSetup& S) { S.Ruler = M.General.Contains(miSmoothZoom); };
    RegisterInteractionToolKind(kind);
    RegisterUserInteraction(key, [&log](TRastrumView* v) {
        return std::make_unique<TRecordingTool>(v, "black point tool", &log);
    });
    auto v = MakeView();
    v->SetMouseInteractGeneral({miAdjustBlackWhite});
    TRSUserInteraction* t = v->FindUserInteraction(key);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Enabled());
    EXPECT_FALSE(t->Setup().Ruler);
    v->SetMouseInteractGeneral({miAdjustBlackWhite, miSmoothZoom});
    EXPECT_TRUE(t->Setup().Ruler);
    v->SetMouseInteractGeneral({miSelect});
    EXPECT_FALSE(t->Enabled());
    EXPECT_EQ(v->UserInteractions().size(), 1u);
    // Without its factory the kind's modes are the view's own again: nothing is refused.
    UnregisterInteractionToolKind(key);
    EXPECT_FALSE(UserInteractionRegistered(key));
    auto w = MakeView();
    w->SetMouseInteractGeneral({miAdjustBlackWhite});
    EXPECT_TRUE(w->UserInteractions().empty());
}

TEST_F(Mouse, AddingALayerCancelsTheToolsThatCancelOnModeChanges) {
    TToolsRegistered reg({rsitBrush});
    auto v = MakeView();
    v->SetMouseInteractGeneral({miBrushTool});
    ASSERT_TRUE(v->BrushTool()->Enabled());
    struct Add {
        const char* Name;
        std::function<int32_t(TRastrumView&)> Call;
    };
    const Add adds[] = {
        {"kind",
         [](TRastrumView& w) {
             return w.LayersAdd(TRSLayerKind::rslkShape, TRect{10, 10, 40, 30});
         }},
        {"bitmap size", [](TRastrumView& w) { return w.LayersAdd(20, 10, TRSPixelFormat::rs24RGB, 5, 5); }},
        {"line",
         [](TRastrumView& w) {
             return w.LayersAdd(TPoint{1, 1}, TPoint{30, 20}, clRed, 2);
         }},
    };
    for (const Add& a : adds) {
        SCOPED_TRACE(a.Name);
        reg.Log.clear();
        const int32_t n = v->LayersCount();
        EXPECT_EQ(a.Call(*v), n);
        EXPECT_EQ(reg.Log, std::vector<std::string>{"brush tool:cancel"});
    }
}

TEST_F(Mouse, DispatchToEnabledToolsInOrder) {
    TToolsRegistered reg({rsitBrush, rsitFill});
    auto v = MakeView();
    auto* brush = static_cast<TRecordingTool*>(v->BrushTool());
    auto* fill = static_cast<TRecordingTool*>(v->FillTool());
    v->SetMouseInteractGeneral({miZoom, miSelect});
    brush->SetEnabled(true);
    fill->SetEnabled(true);
    reg.Log.clear();
    Drag(*v, {20, 30}, {80, 90});
    EXPECT_EQ(reg.Log, (std::vector<std::string>{
                           "brush tool:downX", "fill tool:downX", "brush tool:down", "fill tool:down",
                           "brush tool:moveX+", "fill tool:moveX+", "brush tool:move", "fill tool:move",
                           "brush tool:moveX+", "fill tool:moveX+", "brush tool:move", "fill tool:move",
                           "brush tool:upX", "fill tool:upX", "brush tool:up", "fill tool:up"}));
    EXPECT_TRUE(v->Selected());

    // A claimed press skips the later tools and the view's modes; the plain slots still run.
    v->Deselect();
    brush->ClaimDown = brush->ClaimMove = brush->ClaimUp = true;
    reg.Log.clear();
    Drag(*v, {20, 30}, {80, 90});
    EXPECT_FALSE(v->Selected());
    EXPECT_EQ(reg.Log.front(), "brush tool:downX");
    EXPECT_EQ(std::count(reg.Log.begin(), reg.Log.end(), "fill tool:downX"), 0);
    EXPECT_EQ(std::count(reg.Log.begin(), reg.Log.end(), "fill tool:down"), 1);
    EXPECT_EQ(std::count(reg.Log.begin(), reg.Log.end(), "fill tool:up"), 1);

    // A disabled tool gets nothing, even when it would claim.
    brush->SetEnabled(false);
    reg.Log.clear();
    Drag(*v, {20, 30}, {80, 90});
    EXPECT_TRUE(v->Selected());
    for (const std::string& e : reg.Log)
        EXPECT_EQ(e.rfind("brush", 0), std::string::npos) << e;

    // Enact, the image change and the tool events.
    fill->Prepared = true;
    EXPECT_TRUE(v->EnactCurrentTool());
    fill->SetOwnChanges(true);
    v->ImageChange(2);
    EXPECT_TRUE(fill->Prepared);
    fill->SetOwnChanges(false);
    v->ImageChange(2);
    EXPECT_FALSE(fill->Prepared);
    fill->FireUserInteractionEvent(TRSUserInteractionEvent::rsiColorFill, 7); // no handler: dropped
    std::vector<int32_t> events;
    v->OnUserInteraction = [&](TObject* Sender, TRSUserInteractionEvent E, int32_t Info) {
        EXPECT_EQ(Sender, v.get());
        events.push_back(static_cast<int32_t>(E) * 1000 + Info);
    };
    fill->FireUserInteractionEvent(TRSUserInteractionEvent::rsiColorFill, 7);
    EXPECT_EQ(events, std::vector<int32_t>{36007});
}

} // namespace mouse_machine_test
} // namespace rs
