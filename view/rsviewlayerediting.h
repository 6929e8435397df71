#pragma once
// Editing the image view's layers by hand (TRSViewLayerEditing): moving, turning and sizing
// every layer at once, the layer keys, the painters of the layers' boxes, grips and point
// handles, and the layer list's drawing settings. A part the view holds in a unique_ptr; the
// view keeps each public name (View->LayersRepositionAll, View->DrawLayerBox) as a one-line
// forward (rastrumview_layeredit.cpp), where the names are described. The definitions live
// in rsviewlayerediting.cpp.
//
// The drags themselves (move, resize by a grip, rotation, the rotation centre), the grips'
// places and snapping are the view's stack editor's (layers/rsstackeditor.h), which the part
// is handed with the mouse part and the layer operations. The part reads the layers and the
// update from the shared context and asks its host (IRSViewLayerEditingHost) for the modifier
// rules of the selection modes, the view's settings and events, and what a descendant of the
// view may extend (the update, the image's change, properties set by name).
#include <cstdint>
#include <string>

#include "graphics_types.h"
#include "rsitemstack.h"
#include "rslayerowner.h"
#include "rsstackedittypes.h"
#include "rsviewframetypes.h"
#include "rsviewtypes.h"
#include "uitypes.h"

namespace rs {

class TCanvas;
class TRSStackEditor;
class TRSViewContext;
class TRSViewLayerOps;
class TRSViewMouse;
class TStrings;
class TRSBitmap;
class TRSLayer;

// What the layer editing asks of the view: its settings and events, the tools, and what a
// descendant of the view may extend.
class IRSViewLayerEditingHost {
  public:
    virtual ~IRSViewLayerEditingHost() = default;
    // A selection mode is set, and the keys held add to or subtract from the selection.
    virtual bool SelectionModeSet() = 0;
    virtual bool MouseAdding(const TShiftState& Shift) = 0;
    virtual bool MouseSubtracting(const TShiftState& Shift) = 0;
    // A press of the mouse machine is under way (the button held).
    virtual bool PressPending() = 0;
    // The view's layer options.
    virtual TRSLayerOptions EditLayerOptions() = 0;
    // The reason of the next update.
    virtual void EditSetReason(TRSUpdateReason Reason) = 0;
    // A clipboard command of the view's content kernels run on the view.
    virtual void EditClipboard(int32_t Command) = 0;
    // The view's events: whether a grip is drawn by the application, drawing one grip (Grip 9:
    // the rotation handle), the box drawn by the application (false: none is), a new place or
    // size of a layer, which the event may change.
    virtual bool EditHasGripEvent() = 0;
    virtual void EditGripEvent(TRSBitmap& Bitmap, int32_t Index, int32_t Grip, const TRect& Rect) = 0;
    virtual bool EditBoxEvent(TCanvas& Canvas, int32_t Index) = 0;
    virtual void EditMoveSizeEvent(int32_t Index, TRSLayerEvent Event, int32_t& PosX, int32_t& PosY,
                                   int32_t& Width, int32_t& Height) = 0;
    // The view's own, which a descendant may extend.
    virtual void EditUpdate() = 0;
    virtual void EditImageChange(int32_t ChangeSource) = 0;
    virtual void EditLayerNotify(int32_t Index, TRSLayerEvent Event) = 0;
    virtual void EditSetProperties(int32_t Index, TStrings* Props, const std::string& PropName,
                                   const std::string& Value, bool SaveUndo, const std::string& UndoMsg) = 0;
    virtual bool EditPropertiesDialog(int32_t Index) = 0;
    virtual void EditActivateTextEditor(int32_t Index) = 0;
};

class TRSViewLayerEditing {
  public:
    TRSViewLayerEditing(TRSViewContext& Context, IRSViewLayerEditingHost& Host, TRSStackEditor& Editor,
                        TRSViewMouse& Mouse, TRSViewLayerOps& Ops);
    ~TRSViewLayerEditing();
    TRSViewLayerEditing(const TRSViewLayerEditing&) = delete;
    TRSViewLayerEditing& operator=(const TRSViewLayerEditing&) = delete;

    // ---- the layer list's drawing settings (the view's LayersFastDrawing, ...) ----
    TRSFastDrawing FastDrawing = TRSFastDrawing::rsfDelayed;
    // Layers are drawn fast now: always (rsfFast), never (rsfNormal), or (rsfDelayed) while
    // the full-quality repaint is pending or a layer is moved or resized with the button held,
    // except in a measuring mode.
    bool FastDrawingActive();
    // Selecting a layer that is not selectable is refused (LayersSelectConstrains).
    bool SelectConstrains = true;
    bool Cropped = false;
    TRSRotateMode TextRotateMode = TRSRotateMode::rsrmTextOnly;
    // Polyline layers made point by point: when they close, and how many points an arc bent
    // out of one of their points gets (0: points are not bent).
    TRSPolylineClosingMode AutoClosePolylines = TRSPolylineClosingMode::rscmOnNearFinish;
    int32_t CurvePoints = 30;
    // Boxes of all layers, not only of the selected ones; setting it repaints.
    bool DrawBox() const { return fDrawBox; }
    void SetDrawBox(bool Value);
    // A new value clears every layer's drawing cache, except -1 (no caching).
    int32_t Caching() const { return fCaching; }
    void SetCaching(int32_t Value);
    // Turned layers are drawn with the rotation filter on the screen too; setting it updates.
    bool RotationUseFilterOnPreview() const { return fRotationUseFilterOnPreview; }
    void SetRotationUseFilterOnPreview(bool Value);

    // ---- moving, turning and sizing many layers ----
    void LayersRepositionAll(int32_t MoveX, int32_t MoveY, bool SelectedOnly, bool Sizing,
                             bool MaintainRelativePos);
    void LayersRotateAll(double Value, bool bSelectedOnly, bool bFixRotations);
    void LayersSizeAll(double HorzSizing, double VertSizing, bool bSelectedOnly, bool bFixSizes,
                       bool ScalePosition);
    void SetAutoFixRotationBorders(bool Value);

    // ---- keys ----
    void LayersProcessKeyDown(TVirtualKey& Key, const TShiftState& Shift, bool AllowDelete, bool AllowArrange,
                              bool AllowTextChanges);
    void LayersKeyDown(TVirtualKey& Key, const TShiftState& Shift);
    void LayersKeyUp(TVirtualKey& Key, const TShiftState& Shift);

    // ---- point handles and painters ----
    void FindLayerPointAt(int32_t X, int32_t Y, int32_t LayerIndex, int32_t& FoundIndex, int32_t& LayerPoint,
                          bool CheckIntraLines, int32_t& LayerPointBeforeLine, bool CheckInsideLayer);
    void DrawLayerGrips(TRSBitmap& Bitmap, int32_t Index);
    void DrawLayerRotateGrip(TRSBitmap& Bitmap, int32_t Index);
    void DrawLayerRotationCenter(TRSBitmap& Bitmap, int32_t Index);
    void DrawLayerBox(TCanvas& Canvas, int32_t Index);
    void DrawLayerOuter(TRSBitmap& Bitmap, int32_t Index);
    void DrawLayerPoints(TCanvas& ACanvas, int32_t idx);
    void SetLayersBoxStyle(TPenStyle PenStyle, TPenMode PenMode, int32_t PenWidth, TColor PenColor);
    void SetLayersGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                            int32_t GripSize, TRSGripShape Shape);
    // The boxes, grips and rotation centres of the layers over the composed picture.
    void PaintLayerGadgets(TRSBitmap& ABitmap);

  private:
    // Whether the user's edits and the code's changes record undo (the layer options).
    bool UndoByUser();
    bool UndoByCode();

    TRSViewContext& fCtx;
    IRSViewLayerEditingHost& fHost;
    TRSStackEditor& fEditor;
    TRSViewMouse& fMouse;
    TRSViewLayerOps& fOps;
    TRSItemStack<TRSLayer>& fLayers;
    bool fDrawBox = false;
    int32_t fCaching = 0;
    bool fRotationUseFilterOnPreview = false;
    struct TLayersBoxPen {
        TPenStyle Style = TPenStyle::psDot;
        TPenMode Mode = TPenMode::pmNot;
        int32_t Width = 1;
        TColor Color = clBlack;
    } fLayersBoxPen;
};

} // namespace rs
