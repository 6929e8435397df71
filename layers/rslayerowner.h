#pragma once
// What a layer needs of the view that owns it: IRSLayerOwner. The image view (view/, a
// floor above this one) implements it; a layer holds a non-owning pointer to it (nullptr
// for a free layer, and then every operation that needs a view does nothing or returns 0,
// -1, nullptr or False).
//
// The members that IRSView (bitmap/rsviewcontract.h) also has are declared here with the
// very same signatures, so that the view's one override serves both interfaces.
#include <cstdint>

#include "graphics_types.h"
#include "rsdeftypes.h"
#include "rsviewcontract.h"
#include "tset.h"

namespace rs {

class TIOParams;
class TRSBitmap;
class TRSLayer;

// The view's layer options (the set LayerOptions); declared here because the layers read
// some of them. Order as the view publishes them.
enum class TRSLayerOption : uint8_t {
    loAllowMultiSelect,
    loAutoSelectMask,
    loAutoUndoChangesByUser,
    loAutoUndoChangesByCode,
    loAutoPromptForImage,
    loAutoFixBorders,
    loAutoFixRotation,
    loDynamicCanvas,
    loKeyboardShortcuts,
    loDisableTextEditOnDblClick,
    loPreventOutOfBounds,
    loPropsOnDblClick,
    loResizeOnRotate,
    loDragSelection,
    loProtectBackground,
    loSwapBackgroundProps,
    loAutoTextEditing,
    loStampMode,
    loShowRichTextToolbar,
    loAllowReturnsInRichText,
    loShowRotationGrip,
    loCtrlClickToCopy,
    loPreventLayerDelete,
    loSnapToPos,
    loEdgeSmoothing,
};
inline constexpr int32_t TRSLayerOptionCount = 25;
static_assert(static_cast<int32_t>(TRSLayerOption::loEdgeSmoothing) + 1 == TRSLayerOptionCount);
using TRSLayerOptions = TSet<TRSLayerOption, 32>;

// The default set of a new view.
inline TRSLayerOptions DefaultLayerOptions() {
    using enum TRSLayerOption;
    return TRSLayerOptions{loAllowMultiSelect,       loAutoUndoChangesByUser, loAutoPromptForImage,
                           loAutoFixBorders,         loKeyboardShortcuts,     loResizeOnRotate,
                           loDragSelection,          loSwapBackgroundProps,   loShowRichTextToolbar,
                           loAllowReturnsInRichText, loShowRotationGrip,      loCtrlClickToCopy,
                           loEdgeSmoothing};
}

// The kinds of layer (the ordinal is stored in layer records).
enum class TRSLayerKind : uint8_t {
    rslkImage = 0,
    rslkShape = 1,
    rslkLine = 2,
    rslkPolyline = 3,
    rslkText = 4,
    rslkAngle = 5,
};
inline constexpr int32_t TRSLayerKindCount = 6;
static_assert(static_cast<int32_t>(TRSLayerKind::rslkAngle) + 1 == TRSLayerKindCount);

// The groups of layer commands a layer has (TRSLayer::CommandGroups): the toolbars and menus show
// a group's buttons and items for a layer that has it, whatever its kind.
enum class TRSLayerCommandGroup : uint8_t {
    lcgShapeList,   // the list of shapes (a shape layer)
    lcgImageFile,   // a new picture from a file (an image layer)
    lcgEditText,    // the layer's text edited as text (a text box's text, a line's label)
    lcgLineEnds,    // a line's label, end shapes and bend
    lcgClosePath,   // closing a path of points into a polygon
    lcgAngle,       // inverting, increasing and decreasing a measured angle
    lcgTextBox,     // a text box: its font style and alignment (and font while unformatted), size to fit
    lcgLabelFont,   // the font of a label the layer draws (a line's, an angle's)
    lcgAspectRatio, // restoring the aspect ratio of a picture or shape
};
using TRSLayerCommandGroups = TSet<TRSLayerCommandGroup, 16>;
// The command groups of the layers of a kind (what TRSLayer::CommandGroups answers for them).
TRSLayerCommandGroups LayerKindCommandGroups(TRSLayerKind Kind);

// How a layer of a kind is placed point by point with the pointer (TRSLayer::PointPlacing):
// what the points tool asks of the kind it is about to make, before the layer exists.
enum class TRSPointPlacing : uint8_t {
    rsppNone,    // not placed by points (a box dragged open)
    rsppSegment, // both ends at once, the press and the pointer: done at two points
    rsppPath,    // a path, point after point, open until it is ended or closed
    rsppArms,    // an angle's vertex and arms one point after the other: done at three points
};
// The placing of the layers of a kind (what TRSLayer::PointPlacing answers for them).
TRSPointPlacing LayerKindPointPlacing(TRSLayerKind Kind);

// What turning a text layer turns: its text (Rotate), its border shape (BorderRotate) or
// both.
enum class TRSRotateMode : uint8_t { rsrmTextOnly = 0, rsrmShapeOnly = 1, rsrmBoth = 2 };

class IRSLayerOwner {
  public:
    // --- the layer list ---
    virtual int32_t LayersCount() const = 0;
    // The layer at Index; an index outside the list raises "Invalid layer index: %d".
    virtual TRSLayer* GetLayer(int32_t Index) = 0;
    // The index of Layer in the list, -1 when it is not there.
    virtual int32_t LayersIndexOf(const TRSLayer* Layer) const = 0;
    virtual int32_t LayersCurrent() const = 0;
    // Moves the layer at CurIndex to NewIndex (the view's rules for layer 0 and masks).
    virtual void LayersArrange(int32_t CurIndex, int32_t NewIndex, bool UserAction) = 0;
    // Selects (or deselects) every layer with that group index.
    virtual void LayersSelectByGroupIndex(int32_t GroupIndex, bool Select, bool UserAction) = 0;
    // The rectangle of all layers (or of the selected ones), bitmap pixels.
    virtual TRSRectangle LayersRect(bool SelOnly, bool ExcludeLayer0) = 0;
    virtual TRSLayerOptions LayerOptions() const = 0;

    // --- zoom and coordinates ---
    // Zoom in percent.
    virtual double ZoomX() const = 0;
    virtual double ZoomY() const = 0;
    // Client position of the image origin and the scroll position.
    virtual int32_t OffsetX() const = 0;
    virtual int32_t OffsetY() const = 0;
    virtual int32_t ViewX() const = 0;
    virtual int32_t ViewY() const = 0;
    // Client to bitmap (truncating) and bitmap to client (rounding); CurrentLayer maps
    // through the current layer, the layers always pass False.
    virtual int32_t XScr2Bmp(int32_t x, bool CurrentLayer) = 0;
    virtual int32_t YScr2Bmp(int32_t y, bool CurrentLayer) = 0;
    virtual int32_t XBmp2Scr(int32_t x, bool CurrentLayer) = 0;
    virtual int32_t YBmp2Scr(int32_t y, bool CurrentLayer) = 0;

    // --- change notification ---
    // A layer changed: the view fires its image-change event at its next Update.
    virtual void RS_SetLayerChangePending(bool v) = 0;
    // Recomposes and repaints.
    virtual void Update() = 0;
    // Tells the view's bitmap-change listeners.
    virtual void CallBitmapChangeEvents(TRSChangeType Change) = 0;
    // Raises OnLayerSelectionChange with Sender.
    virtual void DoLayerSelectionChange(TRSLayer* Sender) = 0;

    // --- settings read while painting ---
    // -1 caches every layer, n the layers below index n, 0 none.
    virtual int32_t LayersCaching() const = 0;
    virtual bool LayersCropped() const = 0;
    virtual bool EnableAlphaChannel() const = 0;
    virtual bool LayersFastOutput() const = 0;
    // Image layers narrower or lower than this are not painted.
    virtual int32_t MinBitmapSize() const = 0;
    // Layers draw in fast quality at this moment (the user drags or zooms).
    virtual bool LayersFastDrawingActive() = 0;
    // Snap step of rotations, degrees.
    virtual int32_t LayersRotateStep() const = 0;
    // OnBeforeDrawLayer is assigned; DoBeforeDrawLayer calls it (view, bitmap, layer index).
    virtual bool HasBeforeDrawLayer() const = 0;
    virtual void DoBeforeDrawLayer(TRSBitmap* Bitmap, int32_t LayerIndex) = 0;

    // --- image ---
    // Waits until an asynchronous load into the view has finished.
    virtual void WaitForImageReady() = 0;
    // A layer replaced its bitmap object CheckBmp by bmp: when the view's current bitmap is
    // CheckBmp it follows to bmp.
    virtual void RS_SetBitmap(TRSBitmap* bmp, TRSBitmap* CheckBmp) = 0;
    // The view's image parameters (resolution, PDF page) and its measuring scale.
    virtual TIOParams* IOParams() = 0;
    virtual double ScaleX() const { return 1.0; }
    virtual double ScaleY() const { return 1.0; }

    // --- conversion of layers ---
    // Replaces the layer at LayerIndex by one of NewKind (the view's layer conversion).
    virtual void LayersConvertLayersEx(int32_t LayerIndex, TRSLayerKind NewKind, double QualityFactor,
                                       bool CropAlpha, bool ConvertImages, bool DoSaveUndo,
                                       bool SmoothEdges) {
        (void)LayerIndex, (void)NewKind, (void)QualityFactor, (void)CropAlpha, (void)ConvertImages,
            (void)DoSaveUndo, (void)SmoothEdges;
    }
    // The filter layers use when they are reduced for a copy or a merge.
    virtual TResampleFilter LayersMergeFilter() const { return TResampleFilter::rfNone; }
    // Opens the in-place text editor over the layer at LayerIndex (views with an editor).
    virtual void LayersEditLabel(int32_t LayerIndex) { (void)LayerIndex; }
    // What the rotate grip turns of a text layer.
    virtual TRSRotateMode LayersTextRotateMode() const { return TRSRotateMode::rsrmTextOnly; }
    // The view's processing component records undo by itself (its AutoUndo).
    virtual bool AutoUndo() const { return false; }

  protected:
    ~IRSLayerOwner() = default;
};

} // namespace rs
