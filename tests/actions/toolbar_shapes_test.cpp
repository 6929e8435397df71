// The view toolbar's shape list, and what a rebuild hides and re-lays out (offscreen): the
// shape list is a list of the 112 shapes that follows the current layer (enabled on a shape
// layer, showing its shape); a choice gives every selected shape layer the shape in one undo
// step unless the application's handler takes it; a rebuild hides the bar (or, with
// HideParent, its parent) meanwhile, and a rebuild that kept the bar shown lets the view lay
// itself out again.
//
// Under a virtual X display (Fusion style, the dialog font pinned to DejaVu Sans) with real X
// input: three shapes picked from the opened list, and a bar whose disabled buttons show the
// grey pictures against a golden PNG a developer looked at. The golden is made again by
//   RS_UPDATE_GOLDEN=1 build/test/tests/test_actions --gtest_filter='ToolbarShapesXRun.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "controls.h"
#include "forms.h"
#include "golden_png.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsxlayers_shape.h"
#include "rsxtoolbars.h"
#include "stdctrls.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "toolbar_controls_fixture.h"
#include "xvfb_rerun.h"

namespace rs::toolbar_controls_test::toolbar_shapes_test {

namespace {

using B = TRastrumViewButton;
constexpr const char* kShapesChildVar = "RS_TOOLBAR_SHAPES_X_CHILD";

// The view's layers merged, as bytes.
std::vector<uint8_t> Merged(TRastrumView& V) {
    TRSBitmap b;
    EXPECT_TRUE(V.LayersSaveMergedTo(&b));
    std::vector<uint8_t> r;
    for (int32_t y = 0; y < b.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
        r.insert(r.end(), row, row + b.RowLen());
    }
    return r;
}

template <class T> T* ControlOf(TCustomRastrumToolbar& Bar, int32_t ID) {
    for (size_t i = 0; i < Bar.Layout().size(); ++i)
        if (Bar.Layout()[i].ButtonID == ID)
            return dynamic_cast<T*>(Bar.LayoutControl(i));
    return nullptr;
}

} // namespace

class ToolbarShapes : public ToolbarControls {
  protected:
    // A view with a selected, current shape layer (an ellipse) on a grey picture; layer
    // changes by the user record undo.
    std::unique_ptr<TRastrumView> ShapeView(int32_t& Layer) {
        auto v = ImageView();
        TRSLayerOptions o = v->LayerOptions();
        o.Include(TRSLayerOption::loAutoUndoChangesByUser);
        v->SetLayerOptions(o);
        Layer = v->LayersAdd(TRSLayerKind::rslkShape, 40, 30, 160, 110);
        auto* s = dynamic_cast<TRSShapeLayer*>(v->GetLayer(Layer));
        EXPECT_NE(s, nullptr);
        s->SetShape(TRSShape::rssEllipse);
        s->SetFillColor(ToColor(0x2040C0));
        v->LayersDeselectAll();
        s->SetSelected(true);
        v->SetLayersCurrent(Layer);
        v->Update();
        ProcOf(*v).ClearAllUndo();
        return v;
    }
};

// Enabled on a shape layer and showing its shape; disabled on any other layer (the list is
// always there when AutoHideButtons is off).
TEST_F(ToolbarShapes, ShapeListFollowsTheCurrentLayer) {
    int32_t layer = 0;
    Window w(ShapeView(layer));
    w.Bar->SetAutoHideButtons(false);
    w.Bar->SetButtonMode(TRSViewMode::rsvLayerEditing);
    w.Bar->SetButtons({B::ivbLayersProps});
    w.Bar->RefreshButtons(true);
    auto* list = ControlOf<TComboBox>(*w.Bar, RSButtonID::ShapeCombo);
    ASSERT_NE(list, nullptr) << "the shape list is a list, not a button";
    EXPECT_EQ(list->ItemCount(), 112);
    EXPECT_EQ(list->Item(111), "111");
    EXPECT_TRUE(list->Enabled());
    EXPECT_EQ(list->ItemIndex(), static_cast<int32_t>(TRSShape::rssEllipse));
    dynamic_cast<TRSShapeLayer*>(w.View->GetLayer(layer))->SetShape(TRSShape::rssStar5);
    w.Bar->RefreshButtons(false);
    EXPECT_EQ(list->ItemIndex(), static_cast<int32_t>(TRSShape::rssStar5));
    // The background layer current: nothing to shape.
    w.View->SetLayersCurrent(0);
    w.Bar->RefreshButtons(false);
    list = ControlOf<TComboBox>(*w.Bar, RSButtonID::ShapeCombo);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->Enabled());
}

// A choice gives every selected shape layer the shape in one undo step (the application's
// handler may take the choice instead); a layer with a locked aspect ratio gets the shape's.
TEST_F(ToolbarShapes, AChoiceShapesTheSelectedShapeLayersInOneUndoStep) {
    int32_t layer = 0;
    Window w(ShapeView(layer));
    const int32_t other = w.View->LayersAdd(TRSLayerKind::rslkShape, 220, 40, 100, 100);
    w.View->GetLayer(other)->SetSelected(true);
    w.View->SetLayersCurrent(layer);
    w.Bar->SetButtonMode(TRSViewMode::rsvLayerEditing);
    w.Bar->SetButtons({B::ivbLayersProps});
    w.Bar->RefreshButtons(true);
    auto* list = ControlOf<TComboBox>(*w.Bar, RSButtonID::ShapeCombo);
    ASSERT_NE(list, nullptr);
    TRastrumProc& proc = ProcOf(*w.View);
    const int32_t entries = proc.UndoCount();
    const std::vector<uint8_t> before = Merged(*w.View);
    list->Select(static_cast<int32_t>(TRSShape::rssTriangle));
    for (int32_t i : {layer, other})
        EXPECT_EQ(dynamic_cast<TRSShapeLayer*>(w.View->GetLayer(i))->Shape(), TRSShape::rssTriangle) << i;
    EXPECT_EQ(proc.UndoCount(), entries + 1);
    const std::vector<uint8_t> after = Merged(*w.View);
    EXPECT_NE(after, before) << "the merged picture did not change";
    // One Undo takes the choice back, for both layers, byte for byte.
    proc.Undo(true);
    w.View->Update();
    EXPECT_TRUE(Merged(*w.View) == before);
    proc.Redo(false);
    w.View->Update();
    EXPECT_TRUE(Merged(*w.View) == after);
    // Handled by the application: nothing else happens.
    GetGlobalSettings()->OnToolbarButtonExecute = [](TObject*, int32_t ID, bool& Handled) {
        Handled = ID == RSButtonID::ShapeCombo;
    };
    const int32_t handledBefore = proc.UndoCount();
    list->Select(static_cast<int32_t>(TRSShape::rssStar5));
    EXPECT_EQ(dynamic_cast<TRSShapeLayer*>(w.View->GetLayer(layer))->Shape(), TRSShape::rssTriangle);
    EXPECT_EQ(proc.UndoCount(), handledBefore);
}

// A view that notes why each of its updates ran.
class TReasonView : public TRastrumView {
  public:
    using TRastrumView::TRastrumView;
    void Update() override {
        Reasons.push_back(UpdateReason());
        TRastrumView::Update();
    }
    std::vector<TRSUpdateReason> Reasons;
};

// A rebuild hides the bar meanwhile, or with HideParent its parent, and shows it again; a
// rebuild that keeps the bar shown (its buttons follow the layer kind) lets the view lay
// itself out again.
TEST_F(ToolbarShapes, RebuildHidesTheBarOrItsParentAndTheViewLaysOutAgain) {
    auto made = test::OffscreenView<TReasonView>(320, 200);
    TReasonView* view = made.get();
    view->RSBitmap()->Allocate(320, 200, TRSPixelFormat::rs24RGB);
    const int32_t layer = view->LayersAdd(TRSLayerKind::rslkShape, 20, 20, 80, 60);
    view->SetLayersCurrent(layer);
    view->Update();
    Window w(std::move(made));
    TPanel panel(w.Form.get());
    panel.SetParent(w.Form.get());
    panel.SetBounds(0, 200, 600, 40);
    w.Bar->SetParent(&panel);
    panel.Show();
    w.Bar->Show();
    ProcessGuiEvents(50);
    ASSERT_TRUE(panel.Visible());
    ASSERT_TRUE(w.Bar->Visible());
    bool barShown = true, panelShown = true;
    w.Bar->OnAddButton = [&](TObject*, int32_t, int32_t, bool&) {
        barShown = barShown && w.Bar->Visible();
        panelShown = panelShown && panel.Visible();
    };
    struct TCase {
        bool HideParent;
        TRastrumViewButtons Buttons;
        bool BarShownMeanwhile, PanelShownMeanwhile;
    } cases[] = {
        {false, {B::ivbImageZoom}, false, true},
        {true, {B::ivbImageZoom}, false, false}, // the bar is inside the hidden parent
        {false, {B::ivbLayersProps}, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.HideParent);
        w.Bar->SetHideParent(c.HideParent);
        w.Bar->SetButtons(c.Buttons);
        view->Reasons.clear();
        barShown = panelShown = true;
        w.Bar->UpdateButtons();
        EXPECT_EQ(barShown, c.BarShownMeanwhile);
        EXPECT_EQ(panelShown, c.PanelShownMeanwhile);
        EXPECT_TRUE(w.Bar->Visible());
        EXPECT_TRUE(panel.Visible());
        // Only the rebuild that kept the bar shown asks the view for a new layout.
        const bool laidOut = std::find(view->Reasons.begin(), view->Reasons.end(),
                                       TRSUpdateReason::rsurScrolled) != view->Reasons.end();
        EXPECT_EQ(laidOut, c.Buttons.Contains(B::ivbLayersProps));
    }
    w.Bar->SetParent(w.Form.get());
}

TEST(ToolbarShapesXRun, ShapeListAndGreyPicturesUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import");
    test::RerunUnderXvfb("ToolbarShapesXChild.*", kShapesChildVar, "-screen 0 1600x900x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}, {"QT_SCALE_FACTOR", "1"}});
}

// A person opens the shape list with a click, moves to a shape with the arrow keys and takes
// it with Return, three times: each pick reshapes the selected layer and changes the merged
// picture, and each Undo gives back the picture before its pick byte for byte.
RS_XVFB_CHILD_TEST_F(ToolbarShapes, ThreePicksByRealInputEachUndoneByteForByte, kShapesChildVar) {
    RS_REQUIRE_TOOLS("xdotool");
    int32_t layer = 0;
    Window w(ShapeView(layer));
    w.Form->SetBounds(10, 10, 900, 300);
    w.Bar->SetButtonMode(TRSViewMode::rsvLayerEditing);
    w.Bar->SetButtons({B::ivbLayersProps});
    w.Bar->RefreshButtons(true);
    w.Bar->Show();
    ProcessGuiEvents(300);
    w.Bar->SetBounds(0, 0, std::max(200, w.Bar->PreferredWidth()), w.Bar->Height());
    w.View->SetBounds(0, w.Bar->Height(), 400, 240);
    Application().SetMainForm(w.Form.get());
    struct Reset {
        ~Reset() { Application().SetMainForm(nullptr); }
    } reset;
    ProcessGuiEvents(400);
    w.Bar->RefreshButtons(false);
    auto* list = ControlOf<TComboBox>(*w.Bar, RSButtonID::ShapeCombo);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Enabled());
    auto* shape = dynamic_cast<TRSShapeLayer*>(w.View->GetLayer(layer));
    ASSERT_NE(shape, nullptr);
    TRastrumProc& proc = ProcOf(*w.View);
    const auto settled = [](const std::function<bool()>& Done) {
        for (int i = 0; i < 30 && !Done(); ++i)
            ProcessGuiEvents(100);
        return Done();
    };
    std::vector<std::vector<uint8_t>> pictures{Merged(*w.View)};
    std::vector<int32_t> shapes{static_cast<int32_t>(shape->Shape())};
    for (const int32_t target :
         {static_cast<int32_t>(TRSShape::rssTriangle), static_cast<int32_t>(TRSShape::rssHexagon),
          static_cast<int32_t>(TRSShape::rssRectangle)}) {
        SCOPED_TRACE(target);
        const int32_t from = list->ItemIndex();
        ASSERT_EQ(from, shapes.back()) << "the list shows the layer's shape";
        const int32_t undo = proc.UndoCount();
        const TPoint p = list->ClientToScreen(TPoint{list->Width() / 2, list->Height() / 2});
        test::Xdo({"mousemove", std::to_string(p.X), std::to_string(p.Y)}, 200);
        test::Xdo({"click", "1"}, 500);
        ASSERT_TRUE(settled([&] { return list->DroppedDown(); })) << "the list did not open";
        test::Xdo({"key", "--delay", "40", "--repeat", std::to_string(std::abs(target - from)),
                   target > from ? "Down" : "Up"},
                  300);
        test::Xdo({"key", "Return"}, 400);
        ASSERT_TRUE(settled([&] { return static_cast<int32_t>(shape->Shape()) == target; }))
            << "the pick did not reach the layer: " << static_cast<int32_t>(shape->Shape());
        EXPECT_FALSE(list->DroppedDown());
        EXPECT_EQ(proc.UndoCount(), undo + 1) << "one undo step per pick";
        pictures.push_back(Merged(*w.View));
        shapes.push_back(target);
        EXPECT_NE(pictures.back(), pictures[pictures.size() - 2]) << "the merged picture did not change";
    }
    for (size_t k = pictures.size() - 1; k > 0; --k) {
        SCOPED_TRACE(k);
        proc.Undo(true);
        w.View->Update();
        EXPECT_EQ(static_cast<int32_t>(shape->Shape()), shapes[k - 1]);
        EXPECT_TRUE(Merged(*w.View) == pictures[k - 1]) << "Undo did not give the picture back byte for byte";
    }
}

// A bar with a picture hue has a grey list: on a view without a picture the buttons that need
// one are disabled and show their grey pictures; Open, which needs none, shows its colours.
RS_XVFB_CHILD_TEST_F(ToolbarShapes, DisabledButtonsShowTheGreyPictures, kShapesChildVar) {
    RS_REQUIRE_TOOLS("import");
    test::TempDir dir;
    auto form = std::make_unique<TForm>();
    form->SetBounds(10, 10, 600, 200);
    auto view = test::OffscreenView<TRastrumView>(320, 120);
    ASSERT_TRUE(view->IsEmpty(false));
    auto bar = std::make_unique<TRastrumViewToolbar>(form.get());
    bar->SetImageHue(30);
    bar->SetButtonMode(TRSViewMode::rsvEditing);
    bar->SetButtons({B::ivbImageOpen, B::ivbImageSave, B::ivbImageZoom});
    bar->SetAttachedRastrumView(view.get());
    bar->SetParent(form.get());
    view->SetParent(form.get());
    form->Show();
    ProcessGuiEvents(300);
    const int32_t width = std::max(160, bar->PreferredWidth());
    bar->SetBounds(0, 0, width, bar->Height());
    view->SetBounds(0, bar->Height(), width, 120);
    Application().SetMainForm(form.get());
    struct Reset {
        ~Reset() { Application().SetMainForm(nullptr); }
    } reset;
    ProcessGuiEvents(400);
    bar->RefreshButtons(false);
    ActionDispatcher::Instance().UpdateAll();
    test::Xdo({"mousemove", "1590", "890"}, 300);
    ProcessGuiEvents(300);
    int32_t enabled = 0, disabled = 0;
    for (size_t i = 0; i < bar->Layout().size(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(bar->LayoutControl(i)))
            (b->Enabled() ? enabled : disabled) += 1;
    EXPECT_GE(enabled, 1) << "Open needs no picture";
    EXPECT_GE(disabled, 3) << "Save and the zoom buttons need a picture";
    const TPoint o = bar->ClientToScreen(TPoint{0, 0});
    const TPoint f = form->ClientToScreen(TPoint{0, 0});
    const std::string png = dir.File("bar.png");
    ASSERT_EQ(test::RunTool({"import", "-window", std::to_string(form->WindowId()), "-crop",
                             std::to_string(bar->Width()) + "x" + std::to_string(bar->Height()) + "+" +
                                 std::to_string(o.X - f.X) + "+" + std::to_string(o.Y - f.Y),
                             "+repage", "-depth", "8", png}),
              0);
    test::ExpectFileMatchesGolden(png, "../actions/data/golden/toolbar_disabled_grey.png");
    bar.reset();
    view.reset();
}

} // namespace rs::toolbar_controls_test::toolbar_shapes_test
