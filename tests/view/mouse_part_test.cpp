// The image view's mouse (TRSViewMouse) alone, over a fake holder with a real selection part
// and viewport: a press, drag and release in a layer mode drives the holder's layer drag; a
// rectangle drawn in a selection mode lands in the selection part (replacing, adding with
// Shift, subtracting with Ctrl) and is told once at the release; a drag past the image area
// scrolls and keeps the rectangle's anchor on its bitmap pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake_viewport_host.h"
#include "rsmask.h"
#include "rsselectionmodel.h"
#include "rsviewmouse.h"
#include "rsviewport.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxuserinteractions.h"

namespace rs {
namespace mouse_part_test {

using enum TShiftStateItem;

// A client area of 200 x 150 without rulers.
// A 200 x 150 area without scroll bars.
struct TMouseViewportHost final : TFakeViewportHost {
    TMouseViewportHost() {
        Area = Control = TSize{200, 150};
        Bars = false;
    }
};

// The conversions both fakes share: the image at the viewport's zoom from the client's
// top-left corner, scrolled by the viewport's origin.
struct TConvert {
    TRSViewport& Port;
    int32_t XScr2Bmp(int32_t X) const {
        return (X + Port.ViewX()) * 100 / static_cast<int32_t>(Port.ZoomX());
    }
    int32_t YScr2Bmp(int32_t Y) const {
        return (Y + Port.ViewY()) * 100 / static_cast<int32_t>(Port.ZoomY());
    }
    int32_t XBmp2Scr(int32_t X) const { return X * static_cast<int32_t>(Port.ZoomX()) / 100 - Port.ViewX(); }
    int32_t YBmp2Scr(int32_t Y) const { return Y * static_cast<int32_t>(Port.ZoomY()) / 100 - Port.ViewY(); }
};

class TFakeSelectionHost final : public IRSViewSelectionHost {
  public:
    TFakeSelectionHost(TRSBitmap& Image, TConvert Convert) : fImage(Image), fConvert(Convert) {}
    TRSViewSelection* Part = nullptr;

    void WaitForImageReady() override {}
    TRSBitmap* ImageBitmap() override { return &fImage; }
    bool ImageValid() override { return true; }
    bool AlphaEnabled() override { return true; }
    TColor Background() override { return clWhite; }
    int32_t DpiX() override { return 96; }
    int32_t DpiY() override { return 96; }
    TPoint CurrentLayerPos() override { return TPoint{0, 0}; }
    const TRSDrawingInfo* CurrentLayerDrawing() override { return nullptr; }
    bool IsNavigator() override { return false; }
    int32_t XScr2Bmp(int32_t X) override { return fConvert.XScr2Bmp(X); }
    int32_t YScr2Bmp(int32_t Y) override { return fConvert.YScr2Bmp(Y); }
    int32_t XBmp2Scr(int32_t X) override { return fConvert.XBmp2Scr(X); }
    int32_t YBmp2Scr(int32_t Y) override { return fConvert.YBmp2Scr(Y); }
    double ZoomX() override { return fConvert.Port.ZoomX(); }
    double ZoomY() override { return fConvert.Port.ZoomY(); }
    int32_t ClientWidth() override { return 200; }
    int32_t ClientHeight() override { return 150; }
    bool Visible() override { return false; }
    bool HasParentWindow() override { return false; }
    bool CanPaint() override { return false; }
    bool PaintLocked() override { return false; }
    void LockPaint() override {}
    void UnlockPaint() override {}
    void LockUpdate() override {}
    void UnlockUpdate() override {}
    void UnlockUpdateEx() override {}
    void InvalidateClient() override {}
    void InvalidateClientRect(const TRect&) override {}
    void BackBufferChanged() override {}
    void Update(bool) override {}
    void ImageChange(int32_t) override {}
    void RequestToolbarRefresh() override {}
    void OutlineDrawnAt(const TRect&) override {}
    int32_t SettleTicks() override { return 2; }
    bool ViewSettling() override { return false; }
    void ViewSettleTick() override {}
    bool ToolsNeedBackBufferUpdate() override { return false; }
    void EndSelect() override { Part->EndSelect(); }
    void Deselect() override { Part->Deselect(); }
    void DrawSelectionGrid(TBitmap&, int32_t, int32_t, int32_t, int32_t) override {}
    void DrawPolygon(int32_t, int32_t, int32_t, int32_t) override {}
    TRSBitmap* PeerBitmap(TObject*) override { return nullptr; }
    void PeerCopied(TObject*) override {}

  private:
    TRSBitmap& fImage;
    TConvert fConvert;
};

// The holder: no layers of its own, a layer drag that moves one item by the pointer's
// steps, and counts of what the mouse asked for.
class TFakeMouseHost final : public IRSViewMouseHost {
  public:
    TFakeMouseHost(TRSViewSelection& Sel, TRSViewport& Port, TConvert Convert, TRSBitmap& Image)
        : fSel(Sel), fPort(Port), fConvert(Convert), fImage(Image) {}
    TRSViewMouse* Part = nullptr;
    // The order each call of SetInteractions asked for (true: the layer set first).
    std::vector<bool> SetOrders;

    // The item the layer drag moves, and the drag's last pointer.
    TPoint ItemPos{10, 10};
    bool Dragging = false;
    TPoint DragFrom{0, 0};
    int32_t LayerDowns = 0, LayerUps = 0;
    int32_t EndSelects = 0, Changings = 0, Changes = 0, SelectionUpdates = 0;
    bool TimerOn = false;
    int32_t TimerStarts = 0;

    TRSViewSelection& MouseSelection() override { return fSel; }
    TRSViewport& MouseViewport() override { return fPort; }
    bool RulerMouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { return false; }
    bool RulerMouseMove(TShiftState, int32_t, int32_t, bool) override { return false; }
    bool RulerMouseUp(TMouseButton, TShiftState, int32_t, int32_t) override { return false; }
    void FocusOnPress() override {}
    int32_t ClientWidth() override { return 200; }
    int32_t ClientHeight() override { return 150; }
    void InvalidateClient() override {}
    void Update(bool SelectionChanged) override { SelectionUpdates += SelectionChanged ? 1 : 0; }
    void SetAutoScrollTimer(bool On, int32_t) override {
        TimerStarts += On && !TimerOn ? 1 : 0;
        TimerOn = On;
    }
    bool HasPopupMenu() override { return false; }
    // As the view does: the window's move handler is the part's.
    void RepeatMouseMove(TShiftState Shift, int32_t X, int32_t Y) override { Part->MouseMove(Shift, X, Y); }
    void CompletePress(int32_t X, int32_t Y) override {
        Part->MouseUp(TMouseButton::mbLeft, TShiftState{}, X, Y);
    }
    void OffsetMousePositions(int32_t dx, int32_t dy) override { Part->OffsetMousePositions(dx, dy); }
    void CursorAsked(int32_t&) override {}
    void SetControlCursor(int32_t) override {}
    TRSCursorShape CurrentZoneCursor() override { return TRSCursorShape::rscsDefault; }
    void SetCurrentZoneCursor(TRSCursorShape, int32_t, int32_t) override {}
    TSize ZoneCursorSize() override { return TSize{50, 50}; }
    void MoveZoneCursor(const TPoint&) override {}
    void HoverHint(const std::string&, int32_t, int32_t) override {}
    void PolygonRubberBand(bool, const TPoint&, const TPoint&) override {}
    int32_t ImageAreaWidth() override { return 200; }
    int32_t ImageAreaHeight() override { return 150; }
    void SetViewXY(int32_t X, int32_t Y) override {
        int32_t mx = 0, my = 0;
        fPort.MaxOrigin(mx, my);
        fPort.SetOrigin(std::clamp(X, 0, mx), std::clamp(Y, 0, my));
    }
    void MaxViewXY(int32_t& X, int32_t& Y) override { fPort.MaxOrigin(X, Y); }
    bool HasScrollableExtent() override { return true; }
    void BuildLuts() override {}
    void ZoomTo(double, double, double, bool) override {}
    void ZoomStep(bool, int32_t, int32_t) override {}
    int32_t XScr2Bmp(int32_t X) override { return fConvert.XScr2Bmp(X); }
    int32_t YScr2Bmp(int32_t Y) override { return fConvert.YScr2Bmp(Y); }
    int32_t XBmp2Scr(int32_t X) override { return fConvert.XBmp2Scr(X); }
    int32_t YBmp2Scr(int32_t Y) override { return fConvert.YBmp2Scr(Y); }
    TRSBitmap* ValidImage() override { return &fImage; }
    void LevelsChanged() override {}
    void EndSelect() override {
        ++EndSelects;
        fSel.EndSelect();
    }
    void Deselect() override { fSel.Deselect(); }
    void SaveSelection() override { fSel.SaveSelection(); }
    void RestoreSelection() override { fSel.RestoreSelection(true, TRSRSOptions::rsrsMoveToAdapt); }
    void SelectMagicWand(int32_t X, int32_t Y, TRSSelOp Op) override { fSel.SelectMagicWand(X, Y, Op); }
    void SelectChromaKey(int32_t X, int32_t Y, TRSSelOp Op) override { fSel.SelectChromaKey(X, Y, Op); }
    void BeforeSelectionChange() override {}
    void SelectionChanging() override { ++Changings; }
    void SelectionChange() override { ++Changes; }
    void MouseInSelection() override {}
    void MouseInResizingGrip(TRSGrip) override {}
    int32_t LayersCount() override { return 1; }
    int32_t CurrentLayerIndex() override { return -1; }
    TRSLayer* Layer(int32_t) override { return nullptr; }
    TRSLayer* CurrentLayer() override { return nullptr; }
    TRSLayerOptions LayerOptions() override { return DefaultLayerOptions(); }
    void ShowRotationGrip() override {}
    void LayersFixBorders() override {}
    void LayersFixRotations() override {}
    int32_t FindLayerAt(int32_t, int32_t, bool, bool) override { return -1; }
    TRSGrip FindLayerGrip(int32_t, int32_t) override { return TRSGrip::rsNone; }
    TRSGrip FindGripOfAnySelLayer(int32_t, int32_t, int32_t&, bool) override { return TRSGrip::rsNone; }
    int32_t FindLayerLinkAt(int32_t, int32_t, bool) override { return -1; }
    std::string FindLayerHintAt(int32_t, int32_t) override { return {}; }
    bool LayerPointAt(int32_t, int32_t, int32_t) override { return false; }
    void LayerPressStarts() override {}
    bool LayerRubberBand() override { return false; }
    void EndLayerRubberBand() override {}
    bool InRotationZone(int32_t, int32_t) override { return false; }
    void PickLayer(int32_t) override {}
    void LayersSelectRange(const TRect&) override {}
    void LayerMouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
        ++LayerDowns;
        Dragging = true;
        DragFrom = TPoint{X, Y};
    }
    bool LayerMouseMove(TShiftState, int32_t X, int32_t Y) override {
        if (!Dragging)
            return false;
        ItemPos = TPoint{ItemPos.X + X - DragFrom.X, ItemPos.Y + Y - DragFrom.Y};
        DragFrom = TPoint{X, Y};
        return true;
    }
    void LayerMouseUp(TMouseButton, TShiftState, int32_t, int32_t) override {
        ++LayerUps;
        Dragging = false;
    }
    int32_t LayersEditingLayer() override { return -1; }
    void LayersCancelEditor(bool) override {}
    void LayersActivateTextEditor(int32_t) override {}
    bool LayersShowPropertiesDialog(int32_t) override { return false; }
    bool LayerNotifyWanted() override { return false; }
    void DoLayerNotify(int32_t, TRSLayerEvent) override {}
    bool ClickLink(int32_t) override { return false; }
    std::unique_ptr<TRSUserInteraction> MakeTool(TRSInteractionTool) override { return nullptr; }
    void SetInteractions(const TRSMouseInteract& General, const TRSMouseInteractLayers& Layers,
                         bool LayersFirst) override {
        SetOrders.push_back(LayersFirst);
        if (LayersFirst)
            Part->SetLayers(Layers);
        Part->SetGeneral(General);
        if (!LayersFirst)
            Part->SetLayers(Layers);
    }

  private:
    TRSViewSelection& fSel;
    TRSViewport& fPort;
    TConvert fConvert;
    TRSBitmap& fImage;
};

// A 40 x 30 image at Zoom percent, placed at the client's top-left corner, and the mouse
// over it.
struct TFixture {
    explicit TFixture(double Zoom = 200) {
        Image.Allocate(40, 30, TRSPixelFormat::rs24RGB);
        Port.HorizAlignment = TRSHAlign::rshLeft;
        Port.VertAlignment = TRSVAlign::rsvTop;
        Port.SetLayersRect(TRSRectangle{0, 0, 40, 30});
        Port.SetZoom(Zoom, Zoom);
        Port.Place();
        SelHost.Part = &Sel;
        Host.Part = &Mouse;
        Sel.Model().Mask().AllocateBits(40, 30, Sel.Model().MaskDepth(), true);
    }
    TRSBitmap Image;
    TMouseViewportHost PortHost;
    TRSViewport Port{PortHost};
    TFakeSelectionHost SelHost{Image, TConvert{Port}};
    TRSViewSelection Sel{SelHost};
    TFakeMouseHost Host{Sel, Port, TConvert{Port}, Image};
    TRSViewMouse Mouse{Host};

    void Drag(TShiftState Shift, TPoint From, TPoint To) {
        Mouse.MouseDown(TMouseButton::mbLeft, Shift, From.X, From.Y);
        Mouse.MouseMove(Shift, (From.X + To.X) / 2, (From.Y + To.Y) / 2);
        Mouse.MouseMove(Shift, To.X, To.Y);
        Mouse.MouseUp(TMouseButton::mbLeft, Shift, To.X, To.Y);
    }
};

TEST(MousePart, PressDragReleaseMovesTheLayerThroughTheHoldersDrag) {
    TFixture f;
    f.Mouse.SetLayers(TRSMouseInteractLayers{TRSMouseInteractLayerItems::mlMoveLayers});
    ASSERT_TRUE(f.Mouse.Layers().Contains(TRSMouseInteractLayerItems::mlMoveLayers));

    f.Mouse.MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft}, 20, 20);
    EXPECT_TRUE(f.Mouse.PressPending());
    EXPECT_EQ(f.Mouse.MouseDownPos(), TPoint(20, 20));
    f.Mouse.MouseMove(TShiftState{ssLeft}, 25, 22);
    f.Mouse.MouseMove(TShiftState{ssLeft}, 32, 27);
    EXPECT_EQ(f.Mouse.LastMouseMovePos(), TPoint(32, 27));
    f.Mouse.MouseUp(TMouseButton::mbLeft, TShiftState{}, 32, 27);

    EXPECT_EQ(f.Host.ItemPos, TPoint(22, 17)); // moved by (12, 7)
    EXPECT_EQ(f.Host.LayerDowns, 1);
    EXPECT_EQ(f.Host.LayerUps, 1);
    EXPECT_FALSE(f.Mouse.PressPending());
    // A move without a press is hovering: the item stays.
    f.Mouse.MouseMove(TShiftState{}, 60, 60);
    EXPECT_EQ(f.Host.ItemPos, TPoint(22, 17));

    // The right button drags layers only with rssoRightButtonSelectLayers.
    f.Mouse.MouseDown(TMouseButton::mbRight, TShiftState{ssRight}, 20, 20);
    f.Mouse.MouseUp(TMouseButton::mbRight, TShiftState{}, 20, 20);
    EXPECT_EQ(f.Host.LayerDowns, 1);
    f.Sel.SetOptions(f.Sel.Options() + TRSSelectionOptions{TRSSelectionOption::rssoRightButtonSelectLayers});
    f.Mouse.MouseDown(TMouseButton::mbRight, TShiftState{ssRight}, 20, 20);
    EXPECT_EQ(f.Host.LayerDowns, 2);
    f.Mouse.MouseUp(TMouseButton::mbRight, TShiftState{}, 20, 20);
    EXPECT_FALSE(f.Mouse.PressPending());
}

TEST(MousePart, RectangleDrawnInASelectionModeLandsInTheSelection) {
    struct TCase {
        const char* Name;
        TShiftState Shift;
        // Pixels of the 40 x 30 bitmap expected selected and not selected afterwards.
        TPoint In1, In2, Out;
    };
    // A first rectangle over bitmap (5, 3) .. (14, 19) at 200 %, then a second one drawn from
    // outside it (a press inside would move it), client (40, 44) to (16, 16): bitmap (8, 8)
    // .. (20, 22), over a part of the first.
    const TCase cases[] = {
        {"replace", TShiftState{}, TPoint{12, 12}, TPoint{18, 20}, TPoint{6, 4}},
        {"add with Shift", TShiftState{ssShift}, TPoint{6, 4}, TPoint{18, 20}, TPoint{35, 4}},
        {"subtract with Ctrl", TShiftState{ssCtrl}, TPoint{6, 4}, TPoint{6, 18}, TPoint{12, 12}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f;
        // The machine works in client pixels; the holder's own base comes back after each event.
        f.Sel.SelectionBase = TRSSelectionBase::rssbBitmap;
        f.Mouse.SetGeneral(TRSMouseInteract{TRSMouseInteractItems::miSelect});
        f.Drag(TShiftState{}, TPoint{10, 6}, TPoint{30, 40});
        ASSERT_TRUE(f.Sel.Model().Selected());
        EXPECT_EQ(f.Sel.SelX1(), 5);
        EXPECT_EQ(f.Sel.SelY1(), 3);
        EXPECT_EQ(f.Sel.SelX2(), 14);
        EXPECT_EQ(f.Sel.SelY2(), 19);
        EXPECT_EQ(f.Host.Changes, 1); // told once, at the release
        EXPECT_GE(f.Host.Changings, 2);
        EXPECT_EQ(f.Host.EndSelects, 1);
        EXPECT_FALSE(f.Sel.RectSelecting);

        f.Drag(c.Shift, TPoint{40, 44}, TPoint{16, 16});
        TRSMask& m = f.Sel.Model().Mask();
        EXPECT_TRUE(m.IsPointInside(c.In1.X, c.In1.Y));
        EXPECT_TRUE(m.IsPointInside(c.In2.X, c.In2.Y));
        EXPECT_FALSE(m.IsPointInside(c.Out.X, c.Out.Y));
        EXPECT_EQ(f.Host.Changes, 2);
        EXPECT_EQ(f.Sel.SelectionBase, TRSSelectionBase::rssbBitmap);
    }
}

TEST(MousePart, DragPastTheImageAreaScrollsAndKeepsTheAnchor) {
    // At 800 % the 40 x 30 image is 320 x 240 client pixels: the 200 x 150 area scrolls.
    TFixture f(800);
    f.Mouse.SetGeneral(TRSMouseInteract{TRSMouseInteractItems::miSelect});
    f.Mouse.MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft}, 20, 20); // bitmap (2, 2)
    f.Mouse.MouseMove(TShiftState{ssLeft}, 120, 100);
    EXPECT_FALSE(f.Host.TimerOn);
    // Past the right edge by 30: the timer runs and the first step scrolls at once.
    f.Mouse.MouseMove(TShiftState{ssLeft}, 230, 100);
    EXPECT_TRUE(f.Host.TimerOn);
    EXPECT_TRUE(f.Mouse.MouseMoveScrolling());
    EXPECT_EQ(f.Port.ViewX(), 31);
    // Another step of the timer scrolls further; the anchor stays on bitmap pixel (2, 2).
    f.Mouse.MouseAutoScrollStep();
    EXPECT_EQ(f.Port.ViewX(), 62);
    EXPECT_EQ(f.Sel.SelX1(), 2);
    EXPECT_EQ(f.Sel.SelY1(), 2);
    f.Mouse.MouseUp(TMouseButton::mbLeft, TShiftState{}, 230, 100);
    EXPECT_FALSE(f.Host.TimerOn);
    EXPECT_FALSE(f.Mouse.MouseMoveScrolling());
    EXPECT_EQ(f.Host.TimerStarts, 1);
    ASSERT_TRUE(f.Sel.Model().Selected());
    EXPECT_EQ(f.Sel.SelX1(), 2);
}

TEST(MousePart, OldFormsNamesReachTheHoldersSettersLayersFirst) {
    using enum TRSMouseInteractItems;
    using enum TRSMouseInteractLayerItems;
    struct TCase {
        const char* Name;
        std::vector<std::string> Names;
        std::vector<bool> Orders; // what the holder was asked
        TRSMouseInteract General;
        TRSMouseInteractLayers Layers;
    };
    const TCase cases[] = {
        {"both sets", {"miSelect", "miMoveLayers", "miNoSuchMode"}, {true}, {miSelect}, {mlMoveLayers}},
        {"layers only", {"miMoveLayers"}, {true}, {}, {mlMoveLayers}},
        {"nothing known", {"miNoSuchMode"}, {}, {}, {}},
        {"no names", {}, {}, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFixture f;
        f.Mouse.LoadOldInteractions(c.Names);
        EXPECT_EQ(f.Host.SetOrders, c.Orders);
        EXPECT_EQ(f.Mouse.General(), c.General);
        EXPECT_EQ(f.Mouse.Layers(), c.Layers);
    }
    // Going back to the previous sets keeps the general set first.
    TFixture f;
    f.Mouse.SetGeneral(TRSMouseInteract{miSelect});
    f.Mouse.RestorePrevMouseInteractions();
    EXPECT_EQ(f.Host.SetOrders, std::vector<bool>{false});
}

} // namespace mouse_part_test
} // namespace rs
