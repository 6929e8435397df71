#pragma once
// The image view's layer operations beyond its list (TRSViewLayerOps): adding and inserting
// layers of every kind, removing and arranging them, layers made from content, selecting,
// aligning and grouping them, merging and drawing them. A public base of TRastrumView, so the
// view keeps each name (View->LayersInsert, View->LayersMerge) while this header holds them;
// the view's own stack of items (TRSItemStack) is what they work on. The definitions live in
// the view's layer units (rastrumview_layers.cpp, rastrumview_layerinsert.cpp,
// rastrumview_fromcontent.cpp, rastrumview_layerclip.cpp, rastrumview_layersel.cpp,
// rastrumview_merge.cpp) and reach the view through View(). Code that needs only the layers
// includes rsxlayers.h and rslayerstack.h, the view's option set rslayerowner.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rastrumview_records.h"
#include "rsdefs.h"
#include "rslayerowner.h"
#include "rsstackedittypes.h"
#include "rsviewpart.h"
#include "rsviewtypes.h"
#include "uitypes.h"

namespace rs {

class TRastrumIO;
class TRastrumView;
class TRSBitmap;
class TRSImageLayer;
class TRSLayer;
class TStream;
class TStrings;
class TStringList;

class TRSViewLayerOps : public TRSViewPart<TRSViewLayerOps>, protected TRSViewLayerEditRecord {
  public:
    // Adds a layer at the end (layers of another kind never go to index 0); the view owns it.
    int32_t LayersAdd(std::unique_ptr<TRSLayer> Layer);
    // A new layer of Kind with the kind's defaults at the end of the list, placed at (PosX,
    // PosY) (-1: where the kind puts it) and sized Width x Height (0: the kind's size);
    // returns its index. Raises "Layer insertion error - Invalid Type: <n>" for a kind the
    // view cannot make.
    int32_t LayersAddKind(TRSLayerKind Kind, int32_t PosX = -1, int32_t PosY = -1, int32_t Width = 0,
                          int32_t Height = 0);
    // --- layers from content, fixed layers, the background fitted (rastrumview_fromcontent.cpp) ---
    // idx -1 (or beyond the list) puts the new layer at the end; layer arguments: -3 all
    // layers, -2 the selected ones, else an index.
    // The selection's box (or, without one, the current layer's drawing) as a new image layer
    // shown at the current layer's scale and place; the selection is removed.
    int32_t LayersCreateFromSelection(int32_t idx);
    // One polyline layer for each outline of the selection mask at least 3 pixels wide or
    // high, placed on the current layer's pixels; the index of the last one, -1 for none.
    int32_t LayersCreatePolylineFromSelection(int32_t idx, bool ClosePolygon);
    // A new image layer loaded from Filename; -1, and no new layer, when it does not load.
    int32_t LayersCreateFromFile(const std::string& Filename, int32_t idx);
    // A closed polyline layer of the outline of the region around the point (client or
    // bitmap coordinates as SelectionBase says); -1 when none was found.
    int32_t LayersCreateFromEdge(int32_t x, int32_t y, int32_t Tolerance, bool MaxFilter, int32_t idx);
    // A new current image layer holding the text cropped to its ink: unturned text smooth on a
    // transparent background, turned text (Angle degrees, counter-clockwise) without
    // smoothing with its white made transparent; optionally a soft black shadow.
    int32_t LayersCreateFromText(const std::string& Text, const std::string& sFontName, int32_t iFontSize,
                                 TColor cFontColor, const TFontStyles& Style, bool bAddShadow,
                                 int32_t iBlurRadius, int32_t iShadowOffset, int32_t Angle, bool bAntiAlias);
    // A new image layer of the current image's alpha channel (grey); raises "Method only
    // supported for image layers" on another kind.
    int32_t LayersCreateFromAlpha();
    // The current image becomes the alpha channel of DestLayer's bitmap (grey, sized to it).
    void LayersCopyToAlpha(int32_t DestLayer);
    // Image layers shown at another size are resampled to it.
    void LayersFixSizes(int32_t layer);
    // Image layers lose their transparent borders (position unchanged).
    void LayersFixBorders(int32_t layer);
    // Turned image layers get their turn (and border) baked into the bitmap, keeping what is
    // shown where it was; polyline layers turn their points.
    void LayersFixRotations(int32_t layer);
    // Layer 0 made to cover exactly the other (or the selected) layers: it grows (with
    // AllowEnlarge; new area Background and FillAlpha) and shrinks (with AllowReduce).
    void LayersCropBackground(bool SelectedOnly, int32_t FillAlpha, bool AllowReduce, bool AllowEnlarge);
    // Pastes layers from the clipboard (or an image there as a new layer): the new current
    // layer, -1 when nothing was pasted.
    int32_t LayersCreateFromClipboard();
    TRSAntialiasMode LayersRotationFilter() const { return fLayersRotationFilter; }
    void SetLayersRotationFilter(TRSAntialiasMode V) { fLayersRotationFilter = V; }
    // --- layer selection, alignment and grouping (rastrumview_layersel.cpp) ---
    // Selects layer Idx, or -9997 the previous / -9998 the next visible selectable layer
    // (wrapping around the list); Idx returns the layer acted on, or -1. With multi-selection
    // a selected layer given with AddToSel is deselected with its group and its mask. An
    // index outside the list raises "Invalid layer index: %d".
    void LayersSelectEx(int32_t& Idx, bool AddToSel);
    // Multi-selection only: every layer but layer 0 (locked ones only with bIncludeLocked).
    void LayersSelectAll(bool bIncludeLocked);
    void LayersDeselectAll();
    // Exactly the layers whose client box overlaps ScrRect (touching is not overlapping).
    void LayersSelectRange(const TRect& ScrRect);
    int32_t LayersSelCount(bool bCountBackgroundLayer);
    // With loAutoSelectMask: the mask directly above the layer follows bSelect.
    void LayersSelectMaskOfLayer(int32_t iLayerIndex, bool bSelect, bool bUserAction);
    // The topmost layer under a client point (2 pixels of tolerance), -1 for none.
    int32_t FindLayerAt(int32_t ScrX, int32_t ScrY, bool SelectablesOnly, bool SelectTransparent);
    // In a pure viewing mode: the hint of the layer under the point.
    std::string FindLayerHintAt(int32_t ScrX, int32_t ScrY);
    // The layer under the point when it has a URL (-1 otherwise); -2 when links are not live
    // and OnlyIfClickable asks for them to be.
    int32_t FindLayerLinkAt(int32_t ScrX, int32_t ScrY, bool OnlyIfClickable);
    // Index: a layer (1 or above), -2 the selected layers, -3 all; layer 0 never moves.
    // Records an undo entry only when the alignment runs.
    void LayersAlign(TRSAlignLayers Alignment, int32_t Index);
    // Every layer (or the selected ones) into a new group: 1000, or one above the largest
    // group number when some group is 1000 or above.
    void LayersGroup(bool bSelectedOnly);
    void LayersUngroup(bool bSelectedOnly);

    // --- layer stack: adding, inserting, removing, arranging (rastrumview_layers.cpp) ---
    // Creates a layer of Kind and inserts it at Position (0 .. LayersCount; a position at a
    // mask puts the new layer below the mask's owner, and no kind but an image goes to 0).
    // Image layers take SrcBitmap (a copy with DoCopyBitmap, else the object itself), else a
    // new bitmap (Width x Height when both > 0, else the current image's size and format)
    // filled with Background. PosX and PosY -1 place it by the cascade 40, 80, 120 ... A kind
    // outside the six raises "Layer insertion error - Invalid Type: <n>" and a position
    // outside the list raises the list's index error, both before anything is made or
    // recorded. The new layer (SelLayer) or the old current one becomes current.
    int32_t LayersInsertEx(int32_t Position, TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                           int32_t Height, TRSBitmap* SrcBitmap, bool DoCopyBitmap, bool DoSaveUndo,
                           bool AssignDefaults, bool SelLayer);
    int32_t LayersAddEx(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height,
                        TRSBitmap* SrcBitmap, bool DoCopyBitmap, bool DoSaveUndo, bool AssignDefaults,
                        bool SelLayer);
    // The insertion overloads: undo per loAutoUndoChangesByCode, the new layer current,
    // OnNewLayer, ImageChange (3). The Add forms insert at the end.
    int32_t LayersInsert(int32_t Position, TRSLayerKind Kind, int32_t PosX = -1, int32_t PosY = -1,
                         int32_t Width = 0, int32_t Height = 0);
    int32_t LayersInsert(int32_t Position, TRSBitmap* Bitmap, int32_t PosX, int32_t PosY, bool DoCopy);
    // A layer of Layer's kind made equal to it (Assign), then placed and sized when given.
    int32_t LayersInsert(int32_t Position, TRSLayer* Layer, int32_t PosX, int32_t PosY, int32_t Width,
                         int32_t Height);
    int32_t LayersAdd(TRSLayerKind Kind, int32_t PosX = -1, int32_t PosY = -1, int32_t Width = 0,
                      int32_t Height = 0);
    int32_t LayersAdd(TRSBitmap* Bitmap, int32_t PosX, int32_t PosY, bool DoCopy);
    int32_t LayersAdd(TRSLayer* Layer, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height);
    // Removes a layer (-2 the selected ones, -3 all: LayersClear (True)) with the mask above
    // it. Layer 0 under a layer that is no image is cleared to 1 x 1 white instead; under an
    // image layer, that layer becomes the background (with SwapBackgroundProps taking layer
    // 0's Locked and Selectable).
    void LayersRemoveEx(int32_t LyrIndex, bool SaveUndo, bool CallLayerNotify, bool SwapBackgroundProps,
                        bool UpdateSelection);
    virtual void LayersRemove(int32_t LyrIndex, bool SwapBackgroundProps = false);
    // Removes every layer above 0; with ClearLayer0 layer 0 takes its defaults and the image
    // is cleared. No undo entry.
    void LayersClear(bool ClearLayer0);
    // Moves a layer (-2 the selected ones) to NewIndex or by a relative code (-9 bottom, -8 one
    // down, -7 one up, -6 top); a layer's mask moves with it.
    void LayersArrangeEx(int32_t CurIndex, int32_t NewIndex, bool SaveUndo, bool CallLayerNotify,
                         bool SwapBackgroundProps);
    void LayersMove(int32_t CurIndex, int32_t NewIndex);
    // Property keys (TRSLayer::SetProperties) for a layer, -2 the selected ones or -3 all;
    // undo source rsuLayer with UndoMsg or "Layer Properties".
    virtual void LayersSetPropertiesEx(int32_t LayerIndex, TStrings* Props, const std::string& PropName,
                                       const std::string& Value, bool SaveUndo, const std::string& UndoMsg);
    void LayersSetProperties(int32_t LayerIndex, const std::string& PropName, const std::string& Value);
    // Name=value properties given to every layer inserted with defaults (made on first use).
    TStringList& LayerDefaults();
    int32_t NextLayerPosition() const { return fNextLayerPosition; }
    virtual void DoNewLayer(int32_t LayerIdx, TRSLayerKind LayerKind);
    std::function<void(TObject* Sender, int32_t LayerIdx, TRSLayerKind LayerKind)> OnNewLayer;

    // PosX and PosY when >= 0, Width and Height when > 0.
    static void SetLayerPlace(TRSLayer& Layer, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height);

    // --- layer stack: the insertion overloads of each kind (rastrumview_layerinsert.cpp) ---
    // A layer of Kind on Rect.
    int32_t LayersInsert(int32_t Position, TRSLayerKind Kind, const TRect& Rect);
    // An image layer of a new max(Width, 1) x max(Height, 1) bitmap in PixelFormat.
    int32_t LayersInsert(int32_t Position, int32_t Width, int32_t Height, TRSPixelFormat PixelFormat,
                         int32_t PosX, int32_t PosY);
    // An image layer of the file's picture; -1, and nothing inserted or recorded, when the
    // file does not load.
    int32_t LayersInsert(int32_t Position, const std::string& FileName, int32_t PosX, int32_t PosY);
    // A line layer from StartPoint to EndPoint (bitmap pixels); the colour unless clNone, the
    // width when above 0.
    int32_t LayersInsert(int32_t Position, const TPoint& StartPoint, const TPoint& EndPoint, TColor LineColor,
                         int32_t LineWidth);
    int32_t LayersInsert(int32_t Position, TRSShape Shape, int32_t PosX, int32_t PosY, int32_t Width,
                         int32_t Height);
    int32_t LayersInsert(int32_t Position, TRSShape Shape, const TRect& Rect, TColor BorderColor,
                         int32_t BorderWidth, TColor FillColor);
    // A text layer sized to its text; the font's name, size, colour and style where given
    // (not empty, above 0, not clNone, not empty).
    int32_t LayersInsert(int32_t Position, const std::string& Text, int32_t FontSize, TColor FontColor,
                         const std::string& FontName, const TFontStyles& FontStyle, int32_t PosX,
                         int32_t PosY);
    // A hidden gradient mask (a shape layer filled from the grey StartOpacity to the grey
    // EndOpacity, both 0 .. 255, swapped when MaskInverted). Above a layer it takes that
    // layer's size when Width or Height is not above 0, and its place when PosX or PosY is -1.
    int32_t LayersInsert(int32_t Position, int32_t StartOpacity, int32_t EndOpacity,
                         TRSGDIPlusGradient MaskGradient, TRSShape MaskShape, int32_t PosX, int32_t PosY,
                         int32_t Width, int32_t Height, bool MaskInverted);
    int32_t LayersAdd(TRSLayerKind Kind, const TRect& Rect);
    int32_t LayersAdd(int32_t Width, int32_t Height, TRSPixelFormat PixelFormat, int32_t PosX, int32_t PosY);
    int32_t LayersAdd(const std::string& FileName, int32_t PosX, int32_t PosY);
    int32_t LayersAdd(const TPoint& StartPoint, const TPoint& EndPoint, TColor LineColor, int32_t LineWidth);
    int32_t LayersAdd(TRSShape Shape, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height);
    int32_t LayersAdd(TRSShape Shape, const TRect& Rect, TColor BorderColor, int32_t BorderWidth,
                      TColor FillColor);
    int32_t LayersAdd(const std::string& Text, int32_t FontSize, TColor FontColor,
                      const std::string& FontName, const TFontStyles& FontStyle, int32_t PosX, int32_t PosY);
    // The mask goes directly above the topmost image layer; its index.
    int32_t LayersAdd(int32_t StartOpacity, int32_t EndOpacity, TRSGDIPlusGradient MaskGradient,
                      TRSShape MaskShape, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height,
                      bool MaskInverted);

    // --- layer stack: merging and drawing layers (rastrumview_merge.cpp) ---
    // The two layers composited into Destination (MergeLayersToBitmap; a layer with its own
    // mask: the lower layer through it onto transparency). The list and every layer stay as
    // they are (other kinds are drawn into temporary copies).
    void LayersMergeTo(int32_t Layer1, int32_t Layer2, TRSBitmap* Destination);
    // The lower of the two replaced by their composite (and, with RemoveUpperLayer, the upper
    // one and its mask removed). Indexes are checked before the undo entry.
    void LayersMerge(int32_t Layer1, int32_t Layer2, bool RemoveUpperLayer);
    // The listed layers (all with an empty list) merged into the first one's place; masks
    // come along with their owners.
    void LayersMerge(const std::vector<int32_t>& LayerList);
    // The selected layers (with IncludeBackground layer 0 too).
    void LayersMerge(bool IncludeBackground);
    // All layers into layer 0: with AlphaCompositing keeping transparency, else one opaque
    // layer on Background whose position is the layers' top-left corner (negative when a
    // layer lies left of or above layer 0).
    void LayersMergeAll(bool AlphaCompositing);
    // All layers drawn into Destination at 100 % on Background (resized to the layers'
    // rectangle with AdjustBitmap; else its top-left corner at (0, 0) of Destination).
    void LayersDrawTo(TRSBitmap* Destination, bool AdjustBitmap);
    // A merged copy of all layers (their transparency kept) to a bitmap, a file or a stream;
    // the view does not change. False when the write was aborted.
    bool LayersSaveMergedTo(TRSBitmap* Destination, bool FastOutput = false);
    bool LayersSaveMergedTo(const std::string& FileName, bool FastOutput = false);
    bool LayersSaveMergedTo(TStream& Stream, int32_t FileType, bool FastOutput = false);
    TResampleFilter LayersMergeFilter() const { return fLayersMergeFilter; }
    void SetLayersMergeFilter(TResampleFilter Value) { fLayersMergeFilter = Value; }

  protected:
    TRSViewLayerOps();
    ~TRSViewLayerOps();

    bool LayerMatches(int32_t Index, int32_t Layer);
    // Adds Layer and moves it to idx (1 .. the end); its index.
    int32_t InsertCreatedLayer(std::unique_ptr<TRSLayer> Layer, int32_t idx);
    // A polyline layer of Points (bitmap pixels of the layer at OriginX, OriginY); -1 for
    // bounds at or left/above 0, and with SkipSmall below 3 x 3.
    int32_t AddPolylineFromPoints(std::vector<TPoint>& Points, int32_t idx, int32_t OriginX, int32_t OriginY,
                                  bool ClosePolygon, bool SkipSmall);

    int32_t InsertKindLayer(int32_t Position, TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                            int32_t Height);
    int32_t InsertOwnBitmap(int32_t Position, std::unique_ptr<TRSBitmap> Bitmap, int32_t PosX, int32_t PosY);
    // The insertion's undo entry for a layer of Kind ("New Image Layer" ...), when DoSaveUndo.
    void SaveInsertUndo(TRSLayerKind Kind, bool DoSaveUndo);
    // The picture of a file read into Dest; false when it does not load.
    static bool LoadLayerFile(const std::string& FileName, TRSBitmap& Dest);
    // --- end of the insertion overloads ---

    bool LayerIsMaskAt(int32_t Index) const;
    // The end of every insertion overload: OnNewLayer and ImageChange (3); returns Index.
    int32_t FinishInsert(int32_t Index);
    // Whether the overloads ask for undo (loAutoUndoChangesByCode and AutoUndo).
    bool InsertUndoAsked();
    // Before a layer moves from From to To: exchanges Locked and Selectable between layer 0
    // and the layer that starts being layer 0.
    void SwapBackgroundTraits(int32_t From, int32_t To);
    std::unique_ptr<TStringList> fLayerDefaults;

    // The items (indexes, masks excluded) composited one by one over the first, as a new
    // image layer (not in the list); the layers themselves do not change.
    // With CombineMasks, an item whose mask meets a mask on the first item is merged whole
    // and its mask joins a copy of the first item's mask, returned there (MergeLayerMasks).
    // With Into (a bitmap of no layer), the result's pixels are made there: the returned
    // layer shows Into without owning it.
    std::unique_ptr<TRSImageLayer> MergeLayerItems(const std::vector<int32_t>& Items, int32_t Target,
                                                   std::unique_ptr<TRSImageLayer>* CombineMasks = nullptr,
                                                   TRSBitmap* Into = nullptr);
    // A copy of the mask above Lower joined with the mask above Upper; nullptr unless both
    // have masks and the lower one is an image layer.
    std::unique_ptr<TRSImageLayer> CombinedMask(int32_t Lower, int32_t Upper);
    // The joined mask's pixels and box given to the mask above OwnerLayer.
    void InstallCombinedMask(TRSLayer* OwnerLayer, TRSImageLayer* Combined);
    // Every layer composited into Dest (opaque on Background with Opaque), and its place.
    void LayersFlatten(TRSBitmap& Dest, int32_t& X, int32_t& Y, bool Opaque);
    bool SaveMergedWith(const std::function<void(TRastrumIO& IO)>& Save);
};

} // namespace rs
