#pragma once
// The image view's layer operations beyond its list (TRSViewLayerOps): adding and inserting
// layers of every kind, removing and arranging them, layers made from content, selecting,
// aligning and grouping them, merging and drawing them. A part the view holds in a
// unique_ptr; the view keeps each public name (View->LayersInsert, View->LayersMerge) as a
// one-line forward (rastrumview_layerops.cpp), where the names are described. The
// definitions live in the part's units (rsviewlayerops_layers.cpp, rsviewlayerops_insert.cpp,
// rsviewlayerops_content.cpp, rsviewlayerops_select.cpp, rsviewlayerops_merge.cpp,
// rsviewlayerops_clip.cpp, rsviewlayerops_list.cpp).
//
// The part works on the shared context (the layers, the viewport, the update with its locks,
// the selection, the components and the undo entries) and on the mouse part it is handed
// (the tools and the interaction sets). It asks its host (IRSViewLayerOpsHost) for what only
// the view has: the image bitmap that follows the current layer, the layer options, the
// background, the progress task, the events, the parts made after it (the layer editing's
// settings, the layer files, the navigator link), the processing kernels run on the view,
// and what a descendant of the view may extend (Update, ImageChange, DoLayerNotify,
// DoNewLayer, LayersSetPropertiesEx, LayersConvertLayersEx, Deselect, ...), so an override
// sees the part's calls. Code that needs only the layers includes rsxlayers.h and
// rslayerstack.h, the view's option set rslayerowner.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsitemstack.h"
#include "rslayerowner.h"
#include "rsstackedittypes.h"
#include "rsviewtypes.h"
#include "uitypes.h"

namespace rs {

class IRSLayerOwner;
class TRastrumIO;
class TRSViewContext;
class TRSViewMouse;
class TRSBitmap;
class TRSImageLayer;
class TRSLayer;
class TStream;
class TStrings;
class TStringList;

// What the layer operations ask of the view: its own state and events, the parts made after
// the layer operations, and what a descendant of the view may extend.
class IRSViewLayerOpsHost {
  public:
    virtual ~IRSViewLayerOpsHost() = default;
    // The owner the layers made here belong to.
    virtual IRSLayerOwner* OpsLayerOwner() = 0;
    // The image bitmap the view shows and edits and whether it may be used; set to layer 0's
    // after the list changed under it.
    virtual TRSBitmap* OpsImage() = 0;
    virtual bool OpsImageValid() = 0;
    virtual void SetImageBitmap(TRSBitmap* Bitmap) = 0;
    virtual void SetImageValid(bool Valid) = 0;
    // The view's layer options, and the options stored as they are, without the setter's
    // consequences.
    virtual TRSLayerOptions OpsLayerOptions() = 0;
    virtual void StoreLayerOptions(const TRSLayerOptions& Options) = 0;
    // The back buffer is composed again at the next paint.
    virtual void DirtyBackBuffer() = 0;
    // The layers' rectangle the viewport places and scrolls (bitmap pixels); true when it
    // changed.
    virtual bool SetLayersRect(const TRSRectangle& Rect) = 0;
    // The view's background colour, read and set.
    virtual TColor OpsBackground() = 0;
    virtual void OpsSetBackground(TColor Value) = 0;
    // The image area: the client less the rulers, client pixels.
    virtual TSize OpsImageArea() = 0;
    // The task the view's progress reports name, read and set.
    virtual TRSTask OpsProgressTask() = 0;
    virtual void OpsSetProgressTask(TRSTask Task) = 0;
    // The view's events: progress in percent (and the handler itself, lent to an I/O
    // component), the end of a long work, whether a link click is handled, a new layer, the
    // layer selection's change, a layer notice (OnLayerNotify too with Plain, OnLayerNotifyEx
    // always) and a layer about to be drawn.
    virtual void OpsProgressEvent(int32_t Percent) = 0;
    virtual TRSProgressEvent OpsProgressHandler() = 0;
    virtual void OpsFinishWorkEvent() = 0;
    virtual bool OpsHasClickLinkEvent() = 0;
    virtual void OpsNewLayerEvent(int32_t Index, TRSLayerKind Kind) = 0;
    virtual void OpsSelectionChangeEvent() = 0;
    virtual void OpsLayerNotifyEvent(int32_t Layer, TRSLayerEvent Event, bool Plain) = 0;
    virtual void OpsBeforeDrawLayerEvent(TRSBitmap& Bitmap, int32_t Index) = 0;
    // The layer editing's settings: layers cropped to layer 0, and whether a layer that is
    // not selectable is refused.
    virtual bool OpsLayersCropped() = 0;
    virtual bool OpsSelectConstrains() = 0;
    // The layer files: a layer's identity made unique in the list, and the selected layers
    // written as a layers stream (layer 0 left out).
    virtual void OpsMakeGuidUnique(TRSLayer& Layer) = 0;
    virtual void OpsSaveSelectedLayers(TStream& Stream) = 0;
    // The navigator that shows this view's image unlinked; what links it again with its
    // options (empty without a navigator).
    virtual std::function<void()> OpsUnlinkNavigator() = 0;
    // The processing kernels run on the view: Text drawn onto the current image (growing it
    // to the text), and the layers on the clipboard pasted (the new current layer, -1 for
    // none).
    virtual void OpsDrawText(const std::string& Text, const std::string& FontName, int32_t FontSize,
                             TColor FontColor, const TFontStyles& Style, int32_t Angle, bool AntiAlias) = 0;
    virtual int32_t OpsPasteLayers() = 0;
    // The view's own, which a descendant may extend.
    virtual void OpsUpdate() = 0;
    virtual void OpsImageChange(int32_t ChangeSource) = 0;
    virtual void OpsLayerNotify(int32_t Layer, TRSLayerEvent Event) = 0;
    virtual void OpsNewLayer(int32_t Index, TRSLayerKind Kind) = 0;
    virtual void OpsLayerSelectionChange(TRSLayer* Sender) = 0;
    virtual void OpsSetProperties(int32_t Index, TStrings* Props, const std::string& PropName,
                                  const std::string& Value, bool SaveUndo, const std::string& UndoMsg) = 0;
    virtual void OpsConvertLayers(int32_t Index, TRSLayerKind NewKind, double QualityFactor, bool CropAlpha,
                                  bool ConvertImages, bool DoSaveUndo, bool SmoothEdges) = 0;
    virtual void OpsBitmapChangeEvents(TRSChangeType Change) = 0;
    virtual void OpsWaitForImage() = 0;
    virtual void OpsDeselect() = 0;
};

class TRSViewLayerOps {
  public:
    TRSViewLayerOps(TRSViewContext& Context, IRSViewLayerOpsHost& Host, TRSViewMouse& Mouse);
    ~TRSViewLayerOps();
    TRSViewLayerOps(const TRSViewLayerOps&) = delete;
    TRSViewLayerOps& operator=(const TRSViewLayerOps&) = delete;

    int32_t LayersAdd(std::unique_ptr<TRSLayer> Layer);
    int32_t LayersAddKind(TRSLayerKind Kind, int32_t PosX = -1, int32_t PosY = -1, int32_t Width = 0,
                          int32_t Height = 0);
    // --- layers from content, fixed layers, the background fitted (rsviewlayerops_content.cpp) ---
    int32_t LayersCreateFromSelection(int32_t idx);
    int32_t LayersCreatePolylineFromSelection(int32_t idx, bool ClosePolygon);
    int32_t LayersCreateFromFile(const std::string& Filename, int32_t idx);
    int32_t LayersCreateFromEdge(int32_t x, int32_t y, int32_t Tolerance, bool MaxFilter, int32_t idx);
    int32_t LayersCreateFromText(const std::string& Text, const std::string& sFontName, int32_t iFontSize,
                                 TColor cFontColor, const TFontStyles& Style, bool bAddShadow,
                                 int32_t iBlurRadius, int32_t iShadowOffset, int32_t Angle, bool bAntiAlias);
    int32_t LayersCreateFromAlpha();
    void LayersCopyToAlpha(int32_t DestLayer);
    void LayersFixSizes(int32_t layer);
    void LayersFixBorders(int32_t layer);
    void LayersFixRotations(int32_t layer);
    void LayersCropBackground(bool SelectedOnly, int32_t FillAlpha, bool AllowReduce, bool AllowEnlarge);
    int32_t LayersCreateFromClipboard();
    TRSAntialiasMode LayersRotationFilter() const { return fLayersRotationFilter; }
    void SetLayersRotationFilter(TRSAntialiasMode Value) { fLayersRotationFilter = Value; }
    // --- layer selection, alignment and grouping (rsviewlayerops_select.cpp) ---
    void LayersSelectEx(int32_t& Idx, bool AddToSel);
    void LayersSelectAll(bool bIncludeLocked);
    void LayersDeselectAll();
    void LayersSelectRange(const TRect& ScrRect);
    int32_t LayersSelCount(bool bCountBackgroundLayer);
    void LayersSelectMaskOfLayer(int32_t iLayerIndex, bool bSelect, bool bUserAction);
    int32_t FindLayerAt(int32_t ScrX, int32_t ScrY, bool SelectablesOnly, bool SelectTransparent);
    std::string FindLayerHintAt(int32_t ScrX, int32_t ScrY);
    int32_t FindLayerLinkAt(int32_t ScrX, int32_t ScrY, bool OnlyIfClickable);
    void LayersAlign(TRSAlignLayers Alignment, int32_t Index);
    void LayersGroup(bool bSelectedOnly);
    void LayersUngroup(bool bSelectedOnly);

    // --- layer stack: adding, inserting, removing, arranging (rsviewlayerops_layers.cpp) ---
    int32_t LayersInsertEx(int32_t Position, TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                           int32_t Height, TRSBitmap* SrcBitmap, bool DoCopyBitmap, bool DoSaveUndo,
                           bool AssignDefaults, bool SelLayer);
    int32_t LayersAddEx(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height,
                        TRSBitmap* SrcBitmap, bool DoCopyBitmap, bool DoSaveUndo, bool AssignDefaults,
                        bool SelLayer);
    int32_t LayersInsert(int32_t Position, TRSLayerKind Kind, int32_t PosX = -1, int32_t PosY = -1,
                         int32_t Width = 0, int32_t Height = 0);
    int32_t LayersInsert(int32_t Position, TRSBitmap* Bitmap, int32_t PosX, int32_t PosY, bool DoCopy);
    int32_t LayersInsert(int32_t Position, TRSLayer* Layer, int32_t PosX, int32_t PosY, int32_t Width,
                         int32_t Height);
    int32_t LayersAdd(TRSLayerKind Kind, int32_t PosX = -1, int32_t PosY = -1, int32_t Width = 0,
                      int32_t Height = 0);
    int32_t LayersAdd(TRSBitmap* Bitmap, int32_t PosX, int32_t PosY, bool DoCopy);
    int32_t LayersAdd(TRSLayer* Layer, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height);
    void LayersRemoveEx(int32_t LyrIndex, bool SaveUndo, bool CallLayerNotify, bool SwapBackgroundProps,
                        bool UpdateSelection);
    void LayersRemove(int32_t LyrIndex, bool SwapBackgroundProps = false);
    void LayersClear(bool ClearLayer0);
    void LayersArrangeEx(int32_t CurIndex, int32_t NewIndex, bool SaveUndo, bool CallLayerNotify,
                         bool SwapBackgroundProps);
    void LayersMove(int32_t CurIndex, int32_t NewIndex);
    void LayersSetPropertiesEx(int32_t LayerIndex, TStrings* Props, const std::string& PropName,
                               const std::string& Value, bool SaveUndo, const std::string& UndoMsg);
    void LayersSetProperties(int32_t LayerIndex, const std::string& PropName, const std::string& Value);
    TStringList& LayerDefaults();
    int32_t NextLayerPosition() const { return fNextLayerPosition; }
    void DoNewLayer(int32_t LayerIdx, TRSLayerKind LayerKind);

    static void SetLayerPlace(TRSLayer& Layer, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height);

    // --- layer stack: the insertion overloads of each kind (rsviewlayerops_insert.cpp) ---
    int32_t LayersInsert(int32_t Position, TRSLayerKind Kind, const TRect& Rect);
    int32_t LayersInsert(int32_t Position, int32_t Width, int32_t Height, TRSPixelFormat PixelFormat,
                         int32_t PosX, int32_t PosY);
    int32_t LayersInsert(int32_t Position, const std::string& FileName, int32_t PosX, int32_t PosY);
    int32_t LayersInsert(int32_t Position, const TPoint& StartPoint, const TPoint& EndPoint, TColor LineColor,
                         int32_t LineWidth);
    int32_t LayersInsert(int32_t Position, TRSShape Shape, int32_t PosX, int32_t PosY, int32_t Width,
                         int32_t Height);
    int32_t LayersInsert(int32_t Position, TRSShape Shape, const TRect& Rect, TColor BorderColor,
                         int32_t BorderWidth, TColor FillColor);
    int32_t LayersInsert(int32_t Position, const std::string& Text, int32_t FontSize, TColor FontColor,
                         const std::string& FontName, const TFontStyles& FontStyle, int32_t PosX,
                         int32_t PosY);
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
    int32_t LayersAdd(int32_t StartOpacity, int32_t EndOpacity, TRSGDIPlusGradient MaskGradient,
                      TRSShape MaskShape, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height,
                      bool MaskInverted);

    // --- layer stack: merging and drawing layers (rsviewlayerops_merge.cpp) ---
    void LayersMergeTo(int32_t Layer1, int32_t Layer2, TRSBitmap* Destination);
    void LayersMerge(int32_t Layer1, int32_t Layer2, bool RemoveUpperLayer);
    void LayersMerge(const std::vector<int32_t>& LayerList);
    void LayersMerge(bool IncludeBackground);
    void LayersMergeAll(bool AlphaCompositing);
    void LayersDrawTo(TRSBitmap* Destination, bool AdjustBitmap);
    bool LayersSaveMergedTo(TRSBitmap* Destination, bool FastOutput = false);
    bool LayersSaveMergedTo(const std::string& FileName, bool FastOutput = false);
    bool LayersSaveMergedTo(TStream& Stream, int32_t FileType, bool FastOutput = false);
    TResampleFilter LayersMergeFilter() const { return fLayersMergeFilter; }
    void SetLayersMergeFilter(TResampleFilter Value) { fLayersMergeFilter = Value; }

    // --- the layer list's interfaces (rsviewlayerops_clip.cpp, rsviewlayerops_select.cpp,
    // rsviewlayerops_layers.cpp) ---
    bool HasSelectedLayers();
    bool SaveSelectedLayers(TStream& Stream);
    bool RenderCurrentLayer(TRSBitmap& Dest);
    bool RemoveCutLayers(bool RecordUndo);
    int32_t AddEmptyImageLayer();
    void LayersSelectByGroupIndex(int32_t GroupIndex, bool Select, bool UserAction);
    void LayersConvertLayersEx(int32_t LayerIndex, TRSLayerKind NewKind, double QualityFactor, bool CropAlpha,
                               bool ConvertImages, bool DoSaveUndo, bool SmoothEdges);
    // The conversion to image layers through the view's own (which a descendant may extend),
    // the undo entry by the code rule, then an update.
    void LayersConvertToImageLayers(int32_t LayerIdx, double QualityFactor, bool CropAlpha,
                                    bool ConvertImages);
    TRSRectangle LayersRect(bool SelOnly, bool ExcludeLayer0);
    int32_t LayersNameToIndex(const std::string& Name, bool MatchCase) const;

    // --- the layer list and the current layer (rsviewlayerops_list.cpp) ---
    TRSLayer* GetLayer(int32_t Index);
    // The current layer when selected; else the first selected layer from the bottom; else
    // the current layer (nullptr without layers).
    TRSLayer* FirstSelectedLayer();
    TRSBitmap* LayerBitmap(int32_t Index);
    uint64_t LayerIdentity(int32_t Index) const;
    void SetLayerOptions(const TRSLayerOptions& Value);
    bool SetLayersCurrentEx(int32_t Value, bool bUserAction, bool bDeselectAll, bool DoUpdate);
    // What the view's overridable hooks do by default: the events they raise.
    void FireLayerSelectionChange();
    void FireLayerNotify(int32_t Layer, TRSLayerEvent Event);
    void FireBeforeDrawLayer(TRSBitmap* Bitmap, int32_t LayerIndex);
    bool RefreshLayersRect();
    // The image bitmap becomes Bitmap when it is CheckBitmap (a layer's bitmap was replaced).
    void ReplaceImageBitmap(TRSBitmap* Bitmap, TRSBitmap* CheckBitmap);
    // The image's width (height with Vertical): the image bitmap's, or the current layer's
    // while the current layer is no image (0 without one).
    int32_t ImageSide(bool Vertical);

    // --- used by the view's other units ---
    bool LayerMatches(int32_t Index, int32_t Layer);
    // Adds Layer and moves it to idx (1 .. the end); its index.
    int32_t InsertCreatedLayer(std::unique_ptr<TRSLayer> Layer, int32_t idx);
    // A polyline layer of Points (bitmap pixels of the layer at OriginX, OriginY); -1 for
    // bounds at or left/above 0, and with SkipSmall below 3 x 3.
    int32_t AddPolylineFromPoints(std::vector<TPoint>& Points, int32_t idx, int32_t OriginX, int32_t OriginY,
                                  bool ClosePolygon, bool SkipSmall);

    // The second half of LayersInsertEx: places a layer already made (a new one, no other
    // list's) at Position with its box, undo entry, defaults and selection.
    int32_t PlaceNewLayer(int32_t Position, std::unique_ptr<TRSLayer> Layer, int32_t PosX, int32_t PosY,
                          int32_t Width, int32_t Height, bool DoSaveUndo, bool AssignDefaults, bool SelLayer);
    // An insertion overload's layer, made by the overload as its kind's class, placed as
    // LayersInsert places one (undo as asked, defaults, selected); its index.
    int32_t InsertMadeLayer(int32_t Position, std::unique_ptr<TRSLayer> Layer, int32_t PosX, int32_t PosY,
                            int32_t Width, int32_t Height);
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

    // MouseInteractLayers empty and MouseInteractGeneral at most zoom and scroll.
    bool PureViewingMode() const;

  private:
    // Whether the code's changes record undo (the layer options).
    bool UndoByCode();
    // The current layer (raises without one).
    TRSLayer* CurrentLayer();

    TRSViewContext& fCtx;
    IRSViewLayerOpsHost& fHost;
    TRSViewMouse& fMouse;
    TRSItemStack<TRSLayer>& fLayers;
    std::unique_ptr<TStringList> fLayerDefaults;
    TRSAntialiasMode fLayersRotationFilter = TRSAntialiasMode::rsrNone;
    // The cascade of new layers placed without a position.
    int32_t fNextLayerPosition = 0;
    TResampleFilter fLayersMergeFilter = TResampleFilter::rfLanczos3;
};

} // namespace rs
