#pragma once
// The image view's mouse (TRSViewMouse behind IRSViewMouseHost): the machine behind the
// window's press, move, release and double click, the interaction sets and their rules, the
// interaction tools it holds and asks in list order, the cursors, auto-scrolling and the
// pointer's last places. The view owns it and keeps each public name as a one-line forward
// (View->UserInteraction, View->SetCursor); the selection's gestures are run through the
// selection part and the image area is read from the viewport part, both of which the host
// hands over. The part repaints nothing itself: it asks the host for an update.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsinteracttypes.h"
#include "rsmouseinteract.h"
#include "rsselectiontypes.h"
#include "rsstackedittypes.h"
#include "uitypes.h"

namespace rs {

class TRSBitmap;
class TRSLayer;
class TRSUserInteraction;
class TRSViewSelection;
class TRSViewport;
enum class TRSCursorShape : uint8_t;
enum class TRSInteractionTool : uint8_t;

// What the mouse asks of the view that holds it.
class IRSViewMouseHost {
  public:
    virtual ~IRSViewMouseHost() = default;

    // ---- the parts it works through ----
    virtual TRSViewSelection& MouseSelection() = 0;
    virtual TRSViewport& MouseViewport() = 0;

    // ---- the window ----
    // The rulers take the event first (true: taken). PressPending: a press of the machine
    // waits for its release.
    virtual bool RulerMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual bool RulerMouseMove(TShiftState Shift, int32_t X, int32_t Y, bool PressPending) = 0;
    virtual bool RulerMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    // A press takes the keyboard focus when the window is shown.
    virtual void FocusOnPress() = 0;
    virtual int32_t ClientWidth() = 0;
    virtual int32_t ClientHeight() = 0;
    virtual void InvalidateClient() = 0;
    // Update of the view; SelectionChanged gives the selection as its reason.
    virtual void Update(bool SelectionChanged) = 0;
    virtual void SetAutoScrollTimer(bool On, int32_t Interval) = 0;
    // The view has a pop-up menu of its own (a right click does not zoom out then).
    virtual bool HasPopupMenu() = 0;
    // The view's move handler again (the auto-scroll step repeats the drag at the pointer).
    virtual void RepeatMouseMove(TShiftState Shift, int32_t X, int32_t Y) = 0;
    // The view's release handler for the pending left press at (X, Y) (a double click
    // completes its press first).
    virtual void CompletePress(int32_t X, int32_t Y) = 0;
    // The remembered pointer positions move by (-dx, -dy) (the view's own override runs).
    virtual void OffsetMousePositions(int32_t dx, int32_t dy) = 0;

    // ---- cursors and hints ----
    // OnSetCursor, which may change the cursor.
    virtual void CursorAsked(int32_t& Cursor) = 0;
    virtual void SetControlCursor(int32_t Cursor) = 0;
    virtual TRSCursorShape CurrentZoneCursor() = 0;
    virtual void SetCurrentZoneCursor(TRSCursorShape Shape, int32_t Width, int32_t Height) = 0;
    virtual TSize ZoneCursorSize() = 0;
    // The zone cursor follows the pointer.
    virtual void MoveZoneCursor(const TPoint& Pos) = 0;
    // A hover hint at the pointer (an empty text takes a shown one away).
    virtual void HoverHint(const std::string& Text, int32_t X, int32_t Y) = 0;
    virtual void PolygonRubberBand(bool Active, const TPoint& LastPoint, const TPoint& MousePos) = 0;

    // ---- zoom and scrolling ----
    // The client area less the rulers.
    virtual int32_t ImageAreaWidth() = 0;
    virtual int32_t ImageAreaHeight() = 0;
    virtual void SetViewXY(int32_t X, int32_t Y) = 0;
    virtual void MaxViewXY(int32_t& X, int32_t& Y) = 0;
    virtual bool HasScrollableExtent() = 0;
    // The coordinate tables made again after a scroll.
    virtual void BuildLuts() = 0;
    // OnZoomIn, which may change the zoom, then the zoom set (both axes, or each).
    virtual void ZoomTo(double Zoom, double ZoomX, double ZoomY, bool AspectRatio) = 0;
    // A zoom step about a client point.
    virtual void ZoomStep(bool In, int32_t X, int32_t Y) = 0;
    virtual int32_t XScr2Bmp(int32_t X) = 0;
    virtual int32_t YScr2Bmp(int32_t Y) = 0;
    virtual int32_t XBmp2Scr(int32_t X) = 0;
    virtual int32_t YBmp2Scr(int32_t Y) = 0;
    // The image (null while there is none valid), and a change of its black and white
    // points shown.
    virtual TRSBitmap* ValidImage() = 0;
    virtual void LevelsChanged() = 0;

    // ---- the selection operations a descendant may extend, and the selection events ----
    virtual void EndSelect() = 0;
    virtual void Deselect() = 0;
    virtual void SaveSelection() = 0;
    virtual void RestoreSelection() = 0;
    virtual void SelectMagicWand(int32_t X, int32_t Y, TRSSelOp Op) = 0;
    virtual void SelectChromaKey(int32_t X, int32_t Y, TRSSelOp Op) = 0;
    virtual void BeforeSelectionChange() = 0;
    virtual void SelectionChanging() = 0;
    virtual void SelectionChange() = 0;
    // The pointer is over a selected pixel, and over a grip of the selection (rsNone: none).
    virtual void MouseInSelection() = 0;
    virtual void MouseInResizingGrip(TRSGrip Grip) = 0;

    // ---- layers ----
    virtual int32_t LayersCount() = 0;
    virtual int32_t CurrentLayerIndex() = 0;
    // The layer at Index (null outside the list); the current one (null while none is).
    virtual TRSLayer* Layer(int32_t Index) = 0;
    virtual TRSLayer* CurrentLayer() = 0;
    virtual TRSLayerOptions LayerOptions() = 0;
    virtual void ShowRotationGrip() = 0;
    // With -3 (every layer).
    virtual void LayersFixBorders() = 0;
    virtual void LayersFixRotations() = 0;
    virtual int32_t FindLayerAt(int32_t X, int32_t Y, bool SelectableOnly, bool Transparent) = 0;
    virtual TRSGrip FindLayerGrip(int32_t X, int32_t Y) = 0;
    virtual TRSGrip FindGripOfAnySelLayer(int32_t X, int32_t Y, int32_t& Layer, bool AllowRotate) = 0;
    virtual int32_t FindLayerLinkAt(int32_t X, int32_t Y, bool LiveOnly) = 0;
    virtual std::string FindLayerHintAt(int32_t X, int32_t Y) = 0;
    // Whether the layer's point under (X, Y) is one a double click must leave alone.
    virtual bool LayerPointAt(int32_t X, int32_t Y, int32_t Layer) = 0;
    virtual void PickLayer(int32_t Index) = 0;
    virtual void LayersSelectRange(const TRect& Rect) = 0;
    // The stack editor's press state: a press clears what the last drag moved; the rubber
    // band of layers; the pointer near the current layer's grips but off it (turning).
    virtual void LayerPressStarts() = 0;
    virtual bool LayerRubberBand() = 0;
    virtual void EndLayerRubberBand() = 0;
    virtual bool InRotationZone(int32_t X, int32_t Y) = 0;
    // The layer drags (the view's entry points of the machine).
    virtual void LayerMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual bool LayerMouseMove(TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual void LayerMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual int32_t LayersEditingLayer() = 0;
    virtual void LayersCancelEditor(bool SaveChanges) = 0;
    virtual void LayersActivateTextEditor(int32_t Layer) = 0;
    virtual bool LayersShowPropertiesDialog(int32_t Layer) = 0;
    // OnLayerNotify or OnLayerNotifyEx is assigned, and the notice to them.
    virtual bool LayerNotifyWanted() = 0;
    virtual void DoLayerNotify(int32_t Layer, TRSLayerEvent Event) = 0;
    // OnClickLink for the layer's URL: false when no handler is assigned.
    virtual bool ClickLink(int32_t Layer) = 0;

    // ---- tools ----
    // A new tool of the registered kind for this view (null when none is registered).
    virtual std::unique_ptr<TRSUserInteraction> MakeTool(TRSInteractionTool Tool) = 0;
    // The interaction sets once more through the view's setters (a descendant may extend
    // them): the general set first, or the layer set first with LayersFirst.
    virtual void SetInteractions(const TRSMouseInteract& General, const TRSMouseInteractLayers& Layers,
                                 bool LayersFirst) = 0;
};

class TRSViewMouse {
  public:
    explicit TRSViewMouse(IRSViewMouseHost& Host);
    ~TRSViewMouse();
    TRSViewMouse(const TRSViewMouse&) = delete;
    TRSViewMouse& operator=(const TRSViewMouse&) = delete;

    // ---- settings ----
    TRSShiftLock ShiftKeyLock;
    // Alt held for good while the lock holds rsssAlt_MaintainAR (sizing keeps the aspect).
    void SetForceAlt(bool Value);
    bool EnableShiftKey = true;
    bool KeyboardShortcuts = true;
    bool AutoCursors = false;
    double MouseScrollRate = 1.0;

    // ---- the interaction sets ----
    const TRSMouseInteract& General() const { return fMsInteractGeneral; }
    const TRSMouseInteractLayers& Layers() const { return fMsInteractLayers; }
    // The sets after the view's setters' own rules (the PDF viewer keeps only its modes).
    // Raises ERSException for a mode whose tool is not registered, changing nothing.
    void SetGeneral(const TRSMouseInteract& Value);
    void SetLayers(const TRSMouseInteractLayers& Value);
    void RestorePrevMouseInteractions();
    // The modes named as older forms stored them (ReadOldMouseInteractName; unknown names
    // are skipped) through the view's setters, the layer set first: the mode rules of a
    // layer set would take zoom and scroll away again. Nothing when no name is known.
    void LoadOldInteractions(const std::vector<std::string>& Names);
    TRSMouseInteract AvailableMouseInteract(const TRSMouseInteract& Value) const;
    TRSMouseInteractLayers AvailableMouseInteractLayers(const TRSMouseInteractLayers& Value) const;
    // The view's own selection modes are set.
    bool SelectionModeSet() const;
    bool MouseAdding(const TShiftState& Shift) const;
    bool MouseSubtracting(const TShiftState& Shift) const;
    bool MouseConstraining(const TShiftState& Shift) const;

    // ---- the machine ----
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void DoubleClick(int32_t X, int32_t Y, bool ShiftHeld);
    void ZoomSelection(bool AspectRatio);
    void OffsetMousePositions(int32_t dx, int32_t dy);
    // A press of the machine's own waits for its release.
    bool PressPending() const { return fMousePressPending; }
    TPoint MouseDownPos() const { return TPoint{fMouseDownX, fMouseDownY}; }
    TPoint LastMouseMovePos() const { return TPoint{fLastMouseMoveX, fLastMouseMoveY}; }
    bool MouseMoveScrolling() const { return fMouseMoveScrolling; }
    void MouseAutoScroll();
    void MouseAutoScrollStep();
    static constexpr int32_t kAutoScrollTimerId = 32;
    static constexpr int32_t kAutoScrollInterval = 50;

    // ---- cursors ----
    int32_t Cursor() const { return fLCursor; }
    void SetCursor(int32_t Value);
    int32_t CurrentCursor() const { return fCursor; }
    void SetTempCursor(int32_t Value, bool bOnMouseDown);
    void RestoreCursor();
    bool IsCursorCustom() const;

    // ---- tools ----
    const std::vector<std::unique_ptr<TRSUserInteraction>>& Tools() const { return fUserInteractions; }
    TRSUserInteraction* FindUserInteraction(TRSInteractionTool Tool) const;
    TRSUserInteraction* UserInteraction(TRSInteractionTool Tool);
    TRSUserInteraction* ToolOfItem(TRSMouseInteractItems Item);
    bool IsAnyCursorToolEnabled() const;
    TRSUserInteraction* EnabledPdfViewer() const;
    void CancelTools();
    bool EnactCurrentTool();
    void ToolsPaintBackBuffer(TRSBitmap& BackBuffer);
    void ToolsPaintRect(const TRect& UpdateRect);
    bool ToolsPaintRectExclusive(const TRect& UpdateRect);
    bool ToolsExtentExclusive(int32_t& Width, int32_t& Height);
    void ToolsViewScrolled(bool Down);
    bool AnyToolEnabled();
    bool ToolsNeedBackBufferUpdate();
    bool ToolsNeedLayerBox(int32_t idx);
    bool ToolsBusyWithPoint();
    void ToolsImageChanged();
    void ToolsVirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown);
    bool ToolsCharInput(uint32_t CharCode);
    // Fn (tool) for every enabled tool in list order until it answers true.
    template <class F> void ForEachEnabledTool(F&& Fn) {
        // A tool may add tools (the list grows) while it is called: walk by index.
        for (size_t i = 0; i < fUserInteractions.size(); ++i)
            if (ToolEnabled(i))
                if (Fn(*fUserInteractions[i]))
                    return;
    }
    // Frees the tools now (the view goes): a tool freed reads an empty list and no mapper.
    void FreeTools();
    // The tool that maps the layers' coordinates onto a layout of its own, or null.
    TRSUserInteraction* LayerMapper = nullptr;

  private:
    bool ToolEnabled(size_t Index) const;
    void ApplyMouseInteract(const TRSMouseInteract& G, const TRSMouseInteractLayers& L, bool GeneralChange);
    void CheckMouseInteractAvailable(const TRSMouseInteract& G, const TRSMouseInteractLayers& L) const;
    void MouseDownModes(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, int32_t px, int32_t py,
                        bool SelectionAllowed, bool NoNewSelection);
    bool MouseMoveCaptured(TShiftState Shift, int32_t X, int32_t Y, int32_t cx, int32_t cy);
    void MouseMoveHover(TShiftState Shift, int32_t X, int32_t Y, int32_t cx, int32_t cy);
    // The grip a hovering pointer is over in the layer modes (GripLayer: whose grip).
    TRSGrip HoverLayerGrip(int32_t X, int32_t Y, int32_t& GripLayer);
    // A layer's hint, or a link's, under the hovering pointer.
    void MouseMoveHints(int32_t X, int32_t Y);
    // The hand-point cursor over a live link.
    static constexpr int32_t kHandPointCursor = -21;
    bool MouseUpModes(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void MouseUpEnd(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // Ends a click polygon selection (Shift state of the event).
    void EndPolySelection(TShiftState Shift, bool RemoveLast);
    // Tracks the rectangle or ellipse being drawn to the client point.
    void TrackRectangle(TShiftState Shift, int32_t x, int32_t y);
    void TrackEllipse(TShiftState Shift, int32_t x, int32_t y);
    // The point clamped to the current layer's client box, and to the image area.
    TPoint ClampToLayerBox(int32_t X, int32_t Y);
    // The mask is kept (adding or subtracting) or emptied before the polygons are rasterised.
    void FinishPolygonShape(TShiftState Shift);
    // A client point joins the polygon being drawn.
    void AddMouseSelPoint(int32_t x, int32_t y);

    IRSViewMouseHost& fHost;
    TRSMouseInteract fMsInteractGeneral;
    TRSMouseInteractLayers fMsInteractLayers;
    TRSMouseInteract fPrevMsInteractGeneral;
    TRSMouseInteractLayers fPrevMsInteractLayers;
    // The press: its client point, the point clamped to the image area (HS0) and to the
    // current layer (HS1), the origin at the press.
    int32_t fMouseDownX = 0, fMouseDownY = 0;
    int32_t fHSX0 = 0, fHSY0 = 0, fHSX1 = 0, fHSY1 = 0, fHSVX1 = 0, fHSVY1 = 0;
    int32_t fMMoveX = 0, fMMoveY = 0, fPredX = 0, fPredY = 0, fPredLX = 0, fPredLY = 0;
    int32_t fLastMouseMoveX = 0, fLastMouseMoveY = 0;
    TShiftState fLastMouseMoveShift;
    int32_t fLCursor = 1785, fCursor = 1785, fWasScreenCursor = -1;
    // A press of the machine's own waits for its release (a release without one is only
    // passed to the tools).
    bool fMousePressPending = false;
    TMouseButton fMousePressButton = TMouseButton::mbLeft;
    bool fMouseMoveScrolling = false;
    // The image's black and white points at the press (the levels drag starts from them).
    double fBaseBlackValue = 0, fBaseWhiteValue = 0;
    // Declared before the tools, so that a tool freed with them still reads LayerMapper.
    std::vector<std::unique_ptr<TRSUserInteraction>> fUserInteractions;
    std::vector<TRSInteractionTool> fUserInteractionKinds;
};

} // namespace rs
