#pragma once
// The image view's mouse (TRSViewMouse): the parts of the mouse machine behind the window's
// press, move and release (which the view overrides and runs through here), the
// interaction tools it holds and asks in list order, the cursors, auto-scrolling and the
// pointer's last places. A public base of TRastrumView, so the view keeps each name
// (View->UserInteraction, View->SetCursor) while this header holds them; the definitions
// live in rastrumview_mouse.cpp and rastrumview_mouse_events.cpp and reach the view through
// View().
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics_types.h"
#include "rastrumview_records.h"
#include "rsinteracttypes.h"
#include "rsmouseinteract.h"
#include "rsstackedittypes.h"
#include "rsviewpart.h"
#include "rsxuserinteractions.h"
#include "uitypes.h"

namespace rs {

class TObject;
class TRastrumView;
class TRSBitmap;

class TRSViewMouse : public TRSViewPart<TRSViewMouse>, protected TRSViewMouseRecord {
  public:
    // Zooms to the selection's box and removes the selection (nothing without one of at
    // least 2 x 2 pixels); AspectRatio keeps one zoom for both axes.
    void ZoomSelection(bool AspectRatio);
    // Back to the sets remembered before the colour picker was chosen.
    void RestorePrevMouseInteractions();
    // The sets a state stream or a caller may give, less the modes whose tools are missing.
    TRSMouseInteract AvailableMouseInteract(const TRSMouseInteract& Value) const;
    TRSMouseInteractLayers AvailableMouseInteractLayers(const TRSMouseInteractLayers& Value) const;
    bool ForceALTkey() const { return fShiftKeyLock.Contains(TRSShiftLockItem::rsssAlt_MaintainAR); }
    void SetForceALTkey(bool Value);
    bool EnableShiftKey() const { return fEnableShiftKey; }
    void SetEnableShiftKey(bool Value) { fEnableShiftKey = Value; }
    // Subtracts (dx, dy) from the remembered pointer positions (the view origin moved).
    virtual void OffsetMousePositions(int32_t dx, int32_t dy);
    // The client point of the last press and the last move.
    TPoint MouseDownPos() const { return TPoint{fMouseDownX, fMouseDownY}; }
    TPoint LastMouseMovePos() const { return TPoint{fLastMouseMoveX, fLastMouseMoveY}; }
    // Starts the auto-scroll timer when the pointer lies outside the image area (a drag step
    // calls it); the timer scrolls, moves the remembered points with the origin and repeats
    // the drag step at the pointer, and stops by itself.
    void MouseAutoScroll();
    // One step of the auto-scroll timer (the timer calls it; tests may too).
    void MouseAutoScrollStep();

    // Cursors: the base cursor (Cursor), a temporary one (SetTempCursor), the base back.
    int32_t Cursor() const { return fLCursor; }
    void SetCursor(int32_t Value);
    int32_t CurrentCursor() const { return fCursor; }
    void SetTempCursor(int32_t Value, bool bOnMouseDown);
    void RestoreCursor();
    bool IsCursorCustom() const;
    bool AutoCursors() const { return fAutoCursors; }
    void SetAutoCursors(bool Value) { fAutoCursors = Value; }
    std::function<void(TObject* Sender, int32_t& Cursor)> OnSetCursor;

    // The tools, in creation order (rsxuserinteractions.h). The getters make the tool on
    // first use from its registered factory (nullptr when none is registered).
    const std::vector<std::unique_ptr<TRSUserInteraction>>& UserInteractions() const {
        return fUserInteractions;
    }
    TRSUserInteraction* FindUserInteraction(TRSInteractionTool Tool) const;
    TRSUserInteraction* UserInteraction(TRSInteractionTool Tool);
    // The tool registered for a general mode (made when missing); null when none is.
    TRSUserInteraction* ToolOfItem(TRSMouseInteractItems Item);
    TRSUserInteraction* CropTool() { return ToolOfItem(TRSMouseInteractItems::miCropTool); }
    TRSUserInteraction* BrushTool() { return ToolOfItem(TRSMouseInteractItems::miBrushTool); }
    TRSUserInteraction* RetouchTool() { return ToolOfItem(TRSMouseInteractItems::miRetouchTool); }
    TRSUserInteraction* CloneTool() { return ToolOfItem(TRSMouseInteractItems::miCloneTool); }
    TRSUserInteraction* RotateTool() { return ToolOfItem(TRSMouseInteractItems::miRotateTool); }
    TRSUserInteraction* FillTool() { return ToolOfItem(TRSMouseInteractItems::miColorFill); }
    bool IsAnyCursorToolEnabled() const;
    bool IsPdfViewerEnabled() const;
    // The enabled tool of the PDF viewer's kind (the one showing a document), or null.
    TRSUserInteraction* EnabledPdfViewer() const;
    // Cancel of every enabled tool that cancels on a mode change.
    void CancelTools();
    // Enact of every enabled tool; true when any did something.
    bool EnactCurrentTool();
    // The dispatch to the enabled tools in list order, for the paint pipeline, the keys and
    // the change notification.
    void ToolsPaintBackBuffer(TRSBitmap& BackBuffer);
    void ToolsPaintRect(const TRect& UpdateRect);
    bool ToolsPaintRectExclusive(const TRect& UpdateRect);
    bool ToolsExtentExclusive(int32_t& Width, int32_t& Height);
    void ToolsViewScrolled(bool Down);
    // True when any tool is enabled: it may draw on the front buffer.
    bool AnyToolEnabled();
    bool ToolsNeedBackBufferUpdate();
    bool ToolsNeedLayerBox(int32_t idx);
    void ToolsImageChanged();
    void ToolsVirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown);
    bool ToolsCharInput(uint32_t CharCode);
    TRSUserInteractionNotify OnUserInteraction;
    // The retouch tool's own filter (its custom mode): Bitmap is the stroke's overlay, changed
    // in place. Sender is the view.
    std::function<void(TObject* Sender, TRSBitmap& Bitmap)> OnCustomRetouch;
    // The tool that lays out content of its own and maps the layers' coordinates onto it (the
    // PDF viewer's continuous layout: x and y are counted on the current page), or null. The
    // tool sets itself while enabled and clears itself; the view asks it through MapLayerCoord.
    void SetLayerMapper(TRSUserInteraction* Tool) { fLayerMapper = Tool; }
    TRSUserInteraction* LayerMapper() const { return fLayerMapper; }

  protected:
    TRSViewMouse();
    ~TRSViewMouse();

    // Declared before the tools, so that a tool freed with them still reads it.
    TRSUserInteraction* fLayerMapper = nullptr;
    std::vector<std::unique_ptr<TRSUserInteraction>> fUserInteractions;
    std::vector<TRSInteractionTool> fUserInteractionKinds;
    // Fn (tool) for every enabled tool in list order until it answers true.
    template <class F> void ForEachEnabledTool(F&& Fn);
    static constexpr int32_t kAutoScrollTimerId = 32;
    static constexpr int32_t kAutoScrollInterval = 50;
    // Applies the mode rules after a setter and switches tools, cursors and the selection.
    void ApplyMouseInteract(const TRSMouseInteract& G, const TRSMouseInteractLayers& L, bool GeneralChange);
    // Raises for a mode whose tool is not registered.
    void CheckMouseInteractAvailable(const TRSMouseInteract& G, const TRSMouseInteractLayers& L) const;
    // The parts of the machine.
    void MouseDownModes(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, int32_t px, int32_t py,
                        bool SelectionAllowed, bool NoNewSelection);
    bool MouseMoveCaptured(TShiftState Shift, int32_t X, int32_t Y, int32_t cx, int32_t cy);
    void MouseMoveHover(TShiftState Shift, int32_t X, int32_t Y, int32_t cx, int32_t cy);
    // The grip a hovering pointer is over in the layer modes (GripLayer: whose grip).
    TRSGrip HoverLayerGrip(int32_t X, int32_t Y, int32_t& GripLayer);
    // A layer's hint, or a link's, under the hovering pointer.
    void MouseMoveHints(int32_t X, int32_t Y);
    // The hand-point cursor over a live link; the interaction-hint operation of hover hints.
    static constexpr int32_t kHandPointCursor = -21;
    static constexpr int32_t kHoverHintOp = 801;
    bool MouseUpModes(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void MouseUpEnd(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // Ends a click polygon selection (Shift state of the event).
    void EndPolySelection(TShiftState Shift, bool RemoveLast);
    // Tracks the rectangle or ellipse being drawn to the client point.
    void TrackRectangle(TShiftState Shift, int32_t x, int32_t y);
    void TrackEllipse(TShiftState Shift, int32_t x, int32_t y);
    // Adding, subtracting, constraining by keys and the held-key lock.
    bool MouseAdding(const TShiftState& Shift) const;
    bool MouseSubtracting(const TShiftState& Shift) const;
    bool MouseConstraining(const TShiftState& Shift) const;
    // The point clamped to the current layer's client box, and to the image area.
    TPoint ClampToLayerBox(int32_t X, int32_t Y);
    // The mask is kept (adding or subtracting) or emptied before the polygons are rasterised.
    void FinishPolygonShape(TShiftState Shift);
    // A client point joins the polygon being drawn.
    void AddMouseSelPoint(int32_t x, int32_t y);
    // The view's own modes may start a selection at the press.
    bool SelectionModeSet() const;
};

} // namespace rs
