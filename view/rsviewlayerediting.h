#pragma once
// Editing the image view's layers by hand (TRSViewLayerEditing): the stack editor the view
// holds (drags, grips, snapping, hints), moving, turning and sizing every layer at once,
// the layer keys, and the painters of the layers' boxes, grips and point handles. A public
// base of TRastrumView, so the view keeps each name (View->LayerSnapPos,
// View->GetLayerGripRects) while this header holds them; the definitions live in
// rastrumview_layerdrag.cpp, rastrumview_layerkeys.cpp and rastrumview_grips.cpp and reach
// the view through View().
//
// With mlMoveLayers, mlResizeLayers or mlRotateLayers in MouseInteractLayers a press
// starts at most one drag (move, resize by a grip, rotation, or the rotation centre),
// captured moves step it and the release ends it (LayerMouseDown, LayerMouseMove and
// LayerMouseUp of the mouse machine; X, Y client coordinates). A drag records one undo
// entry, at the first step that changes a layer: a click records none. The view holds
// the editor and answers what it asks (rastrumview_stackhost.cpp).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics_types.h"
#include "rsstackedittypes.h"
#include "rsviewpart.h"
#include "uitypes.h"

namespace rs {

class IRSStackEditorHost;
class TCanvas;
class TObject;
class TRastrumView;
class TRSBitmap;
class TRSStackEditor;

// When a polyline layer made point by point closes: never, when it ends near its first
// point, always.
enum class TRSPolylineClosingMode : uint8_t { rscmNever, rscmOnNearFinish, rscmAlways };

class TRSViewLayerEditing : public TRSViewPart<TRSViewLayerEditing> {
  public:
    TRSStackEditor& StackEditor();
    int32_t MovingLayer() const;
    int32_t RotatingLayer() const;
    TRSGrip LayerResizing() const;
    void RS_SetMovingLayer(int32_t idx);
    // Moves the unlocked layers (SelectedOnly: the selected ones) by MoveX, MoveY, or with
    // Sizing changes their sizes by them. The special values $7FFFFFF4 (left/top),
    // $7FFFFFF5 (centre) and $7FFFFFF6 (right/bottom) align each layer to layer 0, or with
    // MaintainRelativePos the layers' bounding rectangle as one.
    void LayersRepositionAll(int32_t MoveX, int32_t MoveY, bool SelectedOnly, bool Sizing,
                             bool MaintainRelativePos);
    // Adds Value degrees to the rotation of the unlocked (selected) layers; bFixRotations
    // bakes the rotations in.
    void LayersRotateAll(double Value, bool bSelectedOnly, bool bFixRotations);
    // Multiplies the sizes of the unlocked (selected) layers (at least 1 pixel), keeping each
    // centre or, with ScalePosition, scaling the positions too; bFixSizes bakes them in.
    void LayersSizeAll(double HorzSizing, double VertSizing, bool bSelectedOnly, bool bFixSizes,
                       bool ScalePosition);
    TRSLayersResizeAspectRatio LayersResizeAspectRatio() const;
    void SetLayersResizeAspectRatio(TRSLayersResizeAspectRatio V);
    void SetAutoFixRotationBorders(bool Value);
    // While Alt is held with mlRotateLayers: the alternate rotation value is shown and dragged.
    bool RotatingLayerAlternate() const;
    // The last hint of a layer drag or key edit: its operation code (119 move, 120 resize,
    // 121 rotate, 800 a ruler layer's hint), text and minimum text.
    int32_t LayerEditHintOp() const;
    const std::string& LayerEditHintText() const;
    const std::string& LayerEditHintMinText() const;
    // May change every new position and size of a drag or a reposition before it applies.
    std::function<void(TObject* Sender, int32_t Layer, TRSLayerEvent Event, int32_t& PosX, int32_t& PosY,
                       int32_t& Width, int32_t& Height)>
        OnLayerMoveSize;
    // Polyline layers made point by point: when they close, and how many points an arc
    // bent out of one of their points gets (0: points are not bent).
    TRSPolylineClosingMode LayersAutoClosePolylines() const { return fLayersAutoClosePolylines; }
    void SetLayersAutoClosePolylines(TRSPolylineClosingMode V) { fLayersAutoClosePolylines = V; }
    int32_t LayersCurvePoints() const { return fLayersCurvePoints; }
    void SetLayersCurvePoints(int32_t V) { fLayersCurvePoints = V; }

    // --- keyboard editing of layers (rastrumview_layerkeys.cpp) ---
    // Runs the command of the shortcut table (global settings) bound to Key with Shift, if
    // any, on the current layer; Key becomes 0 only for the delete command. Nothing without
    // loKeyboardShortcuts or a current layer.
    void LayersProcessKeyDown(TVirtualKey& Key, const TShiftState& Shift, bool AllowDelete, bool AllowArrange,
                              bool AllowTextChanges);
    // The view's part of a key press and release: the selection cursors while modifier keys
    // are down, the Alt rule of layer rotation, then (key down) LayersProcessKeyDown.
    void LayersKeyDown(TVirtualKey& Key, const TShiftState& Shift);
    void LayersKeyUp(TVirtualKey& Key, const TShiftState& Shift);

    // --- layer grips (the stack editor's), point handles and snapping (rastrumview_grips.cpp) ---
    // The ten grip rectangles of a layer in client coordinates, in grip order (rsTopLeft ..
    // rsRotate); an empty rotation handle has Left and Right -1.
    void GetLayerGripRects(int32_t Index, std::array<TRect, 10>& Rects);
    // The grip of the current layer under a client point.
    TRSGrip FindLayerGrip(int32_t X, int32_t Y);
    TRSGrip FindGripOfAnySelLayer(int32_t x, int32_t y, int32_t& LayerIndex, bool InclPointLayers);
    // The distance from the point to the centre of the nearest size grip.
    double NearestLayerGrip(int32_t Index, int32_t X, int32_t Y, TRSGrip& Grip);
    // The point (LayerPoint) or segment (LayerPointBeforeLine) of a line, polyline or angle
    // layer under a client point; LayerIndex -2 the current layer, -3 the topmost that has one.
    void FindLayerPointAt(int32_t X, int32_t Y, int32_t LayerIndex, int32_t& FoundIndex, int32_t& LayerPoint,
                          bool CheckIntraLines, int32_t& LayerPointBeforeLine, bool CheckInsideLayer);
    bool IsPointOverLayer(int32_t X, int32_t Y, int32_t Tolerance, int32_t Index);
    // The painters of boxes, grips and point handles (the paint pipeline calls them).
    void DrawLayerGrips(TRSBitmap& Bitmap, int32_t Index);
    void DrawLayerRotateGrip(TRSBitmap& Bitmap, int32_t Index);
    void DrawLayerRotationCenter(TRSBitmap& Bitmap, int32_t Index);
    void DrawLayerBox(TCanvas& Canvas, int32_t Index);
    // Dims what lies outside the layer's box with a grey checker (24-bit bitmaps).
    void DrawLayerOuter(TRSBitmap& Bitmap, int32_t Index);
    void DrawLayerPoints(TCanvas& ACanvas, int32_t idx);
    void SetLayersBoxStyle(TPenStyle PenStyle, TPenMode PenMode, int32_t PenWidth, TColor PenColor);
    void SetLayersGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                            int32_t GripSize, TRSGripShape Shape);
    void SetLayersGripStyle(const TRSGripStyle& Style);
    const TRSGripStyle& GetLayersGripStyle() const;
    // Pos rounded, snapped with loSnapToPos to the grid of step LayersSnapDist (above 5)
    // whose origin is layer 0's border width.
    int32_t LayerSnapPos(double Pos);
    // A client point passed through LayerSnapPos in bitmap pixels (with loSnapToPos).
    void LayerSnapPointer(int32_t& X, int32_t& Y);
    void SetLayersDrawBox(bool Value);
    std::function<void(TObject* Sender, TRSBitmap& ABitmap, int32_t LayerIndex, int32_t Grip,
                       const TRect& Rect)>
        OnDrawLayerGrip;
    std::function<void(TObject* Sender, TCanvas& ACanvas, int32_t LayerIndex)> OnDrawLayerBox;

  protected:
    TRSViewLayerEditing();
    ~TRSViewLayerEditing();

    // The holder side of the stack editor (the view makes it), and the editor.
    std::unique_ptr<IRSStackEditorHost> fStackHost;
    std::unique_ptr<TRSStackEditor> fStackEditor;
    TRSPolylineClosingMode fLayersAutoClosePolylines = TRSPolylineClosingMode::rscmOnNearFinish;
    int32_t fLayersCurvePoints = 30;

    struct TLayersBoxPen {
        TPenStyle Style = TPenStyle::psDot;
        TPenMode Mode = TPenMode::pmNot;
        int32_t Width = 1;
        TColor Color = clBlack;
    } fLayersBoxPen;
    // MouseInteractLayers empty and MouseInteractGeneral at most zoom and scroll.
    bool PureViewingMode() const;
    // The boxes, grips and rotation centres of the layers over the composed picture.
    void PaintLayerGadgets(TRSBitmap& ABitmap);
};

} // namespace rs
