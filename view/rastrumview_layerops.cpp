// The image view's side of its layer-operations part (rsviewlayerops.h): what the part asks
// of the view, and the view's names of the part's operations.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsviewcontent.h"
#include "rsviewlayerops.h"
#include "rsxlayers_layer.h"

namespace rs {

// Lets the layer operations part reach the view through an interface. The view's public methods
// further down pass their work to the part, and the part comes back here for the image, the
// options, the other parts and the user's handlers. Methods ending in Event call a handler
// directly, while OpsLayerNotify, OpsNewLayer and OpsLayerSelectionChange enter the view's Do
// methods, which lead into the part again. Calling those from the part's own firing code would go
// round in a circle.
class TRastrumView::TLayerOpsHost final : public IRSViewLayerOpsHost {
  public:
    explicit TLayerOpsHost(TRastrumView& View) : V(View) {}
    IRSLayerOwner* OpsLayerOwner() override { return &V; }
    TRSBitmap* OpsImage() override { return V.fRSBitmap; }
    // Asks the view's method instead of reading the flag that SetImageValid writes, so any further
    // condition the view has for a valid image counts too.
    bool OpsImageValid() override { return V.IsRSBitmapValid(); }
    // Stores the pointer and nothing else. Unlike SetImageBitmap of the layer files host, it
    // leaves the validity flag alone, so the part has to call SetImageValid when that changes as
    // well.
    void SetImageBitmap(TRSBitmap* Bitmap) override { V.fRSBitmap = Bitmap; }
    void SetImageValid(bool Valid) override { V.fRSBitmapValid = Valid; }
    TRSLayerOptions OpsLayerOptions() override { return V.LayerOptions(); }
    // Writes the field directly. Going through the view's SetLayerOptions would call the part
    // again, which is the one asking for the value to be stored.
    void StoreLayerOptions(const TRSLayerOptions& Options) override { V.fLayerOptions = Options; }
    // Only marks the back buffer as out of date; a repaint has to be asked for separately with
    // OpsUpdate.
    void DirtyBackBuffer() override { V.fParts->Paint->BackDirty = true; }
    // The rectangle is kept by the viewport part, whose answer goes back unchanged for
    // RefreshLayersRect and others to use.
    bool SetLayersRect(const TRSRectangle& Rect) override { return V.fParts->Viewport->SetLayersRect(Rect); }
    TColor OpsBackground() override { return V.Background(); }
    // Uses the view's setter and not its field, so whatever the setter does along with the change
    // happens here too.
    void OpsSetBackground(TColor Value) override { V.SetBackground(Value); }
    TSize OpsImageArea() override { return TSize{V.ImageAreaWidth(), V.ImageAreaHeight()}; }
    TRSTask OpsProgressTask() override { return V.fProgressTask; }
    void OpsSetProgressTask(TRSTask Task) override { V.SetProgressTask(Task); }
    // Handlers are optional, so this and the other event methods test before they call. The sender
    // is the view, since users of the view do not know its parts.
    void OpsProgressEvent(int32_t Percent) override {
        if (V.OnProgress)
            V.OnProgress(&V, Percent);
    }
    // Hands over the handler itself, for work that takes a progress handler as an argument. It may
    // be empty, so the receiver has to test it.
    TRSProgressEvent OpsProgressHandler() override { return V.OnProgress; }
    void OpsFinishWorkEvent() override {
        if (V.OnFinishWork)
            V.OnFinishWork(&V);
    }
    // Tells only whether a handler is attached, without calling it, so the part can make its
    // behaviour depend on that.
    bool OpsHasClickLinkEvent() override { return static_cast<bool>(V.OnClickLink); }
    void OpsNewLayerEvent(int32_t Index, TRSLayerKind Kind) override {
        if (V.OnNewLayer)
            V.OnNewLayer(&V, Index, Kind);
    }
    void OpsSelectionChangeEvent() override {
        if (V.OnLayerSelectionChange)
            V.OnLayerSelectionChange(&V);
    }
    // OnLayerNotifyEx hears of each event passed in, OnLayerNotify only of those with Plain set.
    // If both are attached, OnLayerNotify runs first.
    void OpsLayerNotifyEvent(int32_t Layer, TRSLayerEvent Event, bool Plain) override {
        if (Plain && V.OnLayerNotify)
            V.OnLayerNotify(&V, Layer, Event);
        if (V.OnLayerNotifyEx)
            V.OnLayerNotifyEx(&V, Layer, Event);
    }
    // The handler gets the bitmap itself, not a copy, so what it draws there is part of the
    // picture being built.
    void OpsBeforeDrawLayerEvent(TRSBitmap& Bitmap, int32_t Index) override {
        if (V.OnBeforeDrawLayer)
            V.OnBeforeDrawLayer(&V, Bitmap, Index);
    }
    // This flag and the next belong to the layer editing part. They are read afresh at each call,
    // so the operations part holds no copy that could go stale.
    bool OpsLayersCropped() override { return V.fParts->LayerEdit->Cropped; }
    bool OpsSelectConstrains() override { return V.fParts->LayerEdit->SelectConstrains; }
    // Unique identifiers are the business of the layer files part, so one rule serves both loaded
    // layers and layers made by operations.
    void OpsMakeGuidUnique(TRSLayer& Layer) override { V.fParts->LayerFiles->MakeGuidUnique(Layer); }
    void OpsSaveSelectedLayers(TStream& Stream) override {
        // In the order of SaveToStream: compression -2, selected layers only, layer 0 left out,
        // image layers kept, no thumbnail and no progress handler. A selected background is
        // therefore not written.
        V.fParts->LayerFiles->SaveToStream(Stream, -2, true, true, false, false, nullptr);
    }
    // Detaches the navigator and returns a function that attaches it again, so the caller can put
    // the link back when its work is done. With no navigator the returned function is empty and
    // must be tested before it is called.
    std::function<void()> OpsUnlinkNavigator() override {
        TRastrumView* nav = V.fParts->Binding->Navigator();
        if (!nav)
            return {};
        // Read before the link is cut, and from the navigator's own binding part, because the call
        // below passes an empty option set.
        const TRSNavigatorOptions options = nav->fParts->Binding->NavigatorOptions();
        V.fParts->Binding->SetNavigator(nullptr, {});
        // Holds this host and the navigator as plain pointers but the options as a copy. It must
        // run while both objects still exist; if it is never run, the navigator stays detached.
        return [this, nav, options] { V.fParts->Binding->SetNavigator(nav, options); };
    }
    void OpsDrawText(const std::string& Text, const std::string& FontName, int32_t FontSize, TColor FontColor,
                     const TFontStyles& Style, int32_t Angle, bool AntiAlias) override {
        // Text drawing is called through the table of content functions, so the view passes itself
        // as the first argument instead of being the object called.
        ViewContentKernels().DrawText(V, Text, FontName, FontSize, FontColor, Style, Angle, AntiAlias);
    }
    int32_t OpsPasteLayers() override { return ViewContentKernels().PasteLayers(V); }
    void OpsUpdate() override { V.Update(); }
    void OpsImageChange(int32_t ChangeSource) override { V.ImageChange(ChangeSource); }
    // Goes through the view's DoLayerNotify and so to the part's FireLayerNotify;
    // OpsLayerNotifyEvent above is the direct way to the handlers.
    void OpsLayerNotify(int32_t Layer, TRSLayerEvent Event) override { V.DoLayerNotify(Layer, Event); }
    void OpsNewLayer(int32_t Index, TRSLayerKind Kind) override { V.DoNewLayer(Index, Kind); }
    void OpsLayerSelectionChange(TRSLayer* Sender) override { V.DoLayerSelectionChange(Sender); }
    void OpsSetProperties(int32_t Index, TStrings* Props, const std::string& PropName,
                          const std::string& Value, bool SaveUndo, const std::string& UndoMsg) override {
        // Comes back to the part through the view's public name, so the call takes the same path
        // as one made by a user of the view.
        V.LayersSetPropertiesEx(Index, Props, PropName, Value, SaveUndo, UndoMsg);
    }
    void OpsConvertLayers(int32_t Index, TRSLayerKind NewKind, double QualityFactor, bool CropAlpha,
                          bool ConvertImages, bool DoSaveUndo, bool SmoothEdges) override {
        V.LayersConvertLayersEx(Index, NewKind, QualityFactor, CropAlpha, ConvertImages, DoSaveUndo,
                                SmoothEdges);
    }
    void OpsBitmapChangeEvents(TRSChangeType Change) override { V.CallBitmapChangeEvents(Change); }
    void OpsWaitForImage() override { V.WaitForImageReady(); }
    void OpsDeselect() override { V.Deselect(); }

  private:
    TRastrumView& V;
};

// Returns the host as its interface, since the class is defined only in this source file. The view
// passed in must outlive it.
std::unique_ptr<IRSViewLayerOpsHost> TRastrumView::NewLayerOpsHost(TRastrumView& View) {
    return std::make_unique<TLayerOpsHost>(View);
}

// The index goes to the part untouched, so what happens with a negative or too large one is
// decided there and not here.
TRSLayer* TRastrumView::GetLayer(int32_t Index) {
    return fParts->LayerOps->GetLayer(Index);
}

TRSLayer* TRastrumView::FirstSelectedLayer() {
    return fParts->LayerOps->FirstSelectedLayer();
}

TRSBitmap* TRastrumView::LayerBitmap(int32_t Index) {
    return fParts->LayerOps->LayerBitmap(Index);
}

// Can be const although it calls into the part, because constness of the view does not extend to
// an object it reaches through a pointer. The other const methods below rely on the same.
uint64_t TRastrumView::LayerIdentity(int32_t Index) const {
    return fParts->LayerOps->LayerIdentity(Index);
}

// The part handles the change and puts the new set back through StoreLayerOptions, so
// fLayerOptions should not be written here as well.
void TRastrumView::SetLayerOptions(const TRSLayerOptions& Value) {
    fParts->LayerOps->SetLayerOptions(Value);
}

bool TRastrumView::SetLayersCurrentEx(int32_t Value, bool bUserAction, bool bDeselectAll, bool DoUpdate) {
    return fParts->LayerOps->SetLayersCurrentEx(Value, bUserAction, bDeselectAll, DoUpdate);
}

// Sender is not passed on. The change is announced for the view as a whole, and
// OnLayerSelectionChange gets only the view, so a handler has to look up the selection itself.
void TRastrumView::DoLayerSelectionChange(TRSLayer* Sender) {
    fParts->LayerOps->FireLayerSelectionChange();
}

void TRastrumView::DoLayerNotify(int32_t Layer, TRSLayerEvent Event) {
    fParts->LayerOps->FireLayerNotify(Layer, Event);
}

// Takes a pointer, while the handler's side of the host takes a reference, so a null bitmap has to
// be dealt with in the part before it gets that far.
void TRastrumView::DoBeforeDrawLayer(TRSBitmap* Bitmap, int32_t LayerIndex) {
    fParts->LayerOps->FireBeforeDrawLayer(Bitmap, LayerIndex);
}

bool TRastrumView::RefreshLayersRect() {
    return fParts->LayerOps->RefreshLayersRect();
}

// Both pointers are passed as they are. The part does the exchange and writes the result back
// through SetImageBitmap and SetImageValid.
void TRastrumView::RS_SetBitmap(TRSBitmap* bmp, TRSBitmap* CheckBmp) {
    fParts->LayerOps->ReplaceImageBitmap(bmp, CheckBmp);
}

// The argument of ImageSide chooses the side: false for the width here, true for the height below.
int32_t TRastrumView::RSBitmap_Width() {
    return fParts->LayerOps->ImageSide(false);
}

int32_t TRastrumView::RSBitmap_Height() {
    return fParts->LayerOps->ImageSide(true);
}

// Takes ownership. A unique_ptr cannot be copied, so it has to be moved on, and the caller's
// pointer is empty after the call. The raw pointer version further down makes no such promise in
// its type.
int32_t TRastrumView::LayersAdd(std::unique_ptr<TRSLayer> Layer) {
    return fParts->LayerOps->LayersAdd(std::move(Layer));
}

// Has its own name although an overload of LayersAdd takes the same five arguments; the part keeps
// the two apart as well.
int32_t TRastrumView::LayersAddKind(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                                    int32_t Height) {
    return fParts->LayerOps->LayersAddKind(Kind, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersCreateFromSelection(int32_t idx) {
    return fParts->LayerOps->LayersCreateFromSelection(idx);
}

int32_t TRastrumView::LayersCreatePolylineFromSelection(int32_t idx, bool ClosePolygon) {
    return fParts->LayerOps->LayersCreatePolylineFromSelection(idx, ClosePolygon);
}

int32_t TRastrumView::LayersCreateFromFile(const std::string& Filename, int32_t idx) {
    return fParts->LayerOps->LayersCreateFromFile(Filename, idx);
}

// The tolerance stands between the point and the flag, and the target index comes last, unlike in
// LayersInsert, where the position comes first.
int32_t TRastrumView::LayersCreateFromEdge(int32_t x, int32_t y, int32_t Tolerance, bool MaxFilter,
                                           int32_t idx) {
    return fParts->LayerOps->LayersCreateFromEdge(x, y, Tolerance, MaxFilter, idx);
}

// Text, shadow and angle settings all go on in the same order. Several neighbours share the type
// int32_t, so a swapped pair would compile without complaint.
int32_t TRastrumView::LayersCreateFromText(const std::string& Text, const std::string& sFontName,
                                           int32_t iFontSize, TColor cFontColor, const TFontStyles& Style,
                                           bool bAddShadow, int32_t iBlurRadius, int32_t iShadowOffset,
                                           int32_t Angle, bool bAntiAlias) {
    return fParts->LayerOps->LayersCreateFromText(Text, sFontName, iFontSize, cFontColor, Style, bAddShadow,
                                                  iBlurRadius, iShadowOffset, Angle, bAntiAlias);
}

int32_t TRastrumView::LayersCreateFromAlpha() {
    return fParts->LayerOps->LayersCreateFromAlpha();
}

// The destination is a layer index, not a pointer, and is not checked before it reaches the part.
void TRastrumView::LayersCopyToAlpha(int32_t DestLayer) {
    fParts->LayerOps->LayersCopyToAlpha(DestLayer);
}

void TRastrumView::LayersFixSizes(int32_t layer) {
    fParts->LayerOps->LayersFixSizes(layer);
}

void TRastrumView::LayersFixBorders(int32_t layer) {
    fParts->LayerOps->LayersFixBorders(layer);
}

void TRastrumView::LayersFixRotations(int32_t layer) {
    fParts->LayerOps->LayersFixRotations(layer);
}

void TRastrumView::LayersCropBackground(bool SelectedOnly, int32_t FillAlpha, bool AllowReduce,
                                        bool AllowEnlarge) {
    fParts->LayerOps->LayersCropBackground(SelectedOnly, FillAlpha, AllowReduce, AllowEnlarge);
}

int32_t TRastrumView::LayersCreateFromClipboard() {
    return fParts->LayerOps->LayersCreateFromClipboard();
}

TRSAntialiasMode TRastrumView::LayersRotationFilter() const {
    return fParts->LayerOps->LayersRotationFilter();
}

void TRastrumView::SetLayersRotationFilter(TRSAntialiasMode V) {
    fParts->LayerOps->SetLayersRotationFilter(V);
}

// Idx is both input and output: the part may replace it with another index, so callers need a
// variable even when they start from a special negative value, as the Ctrl+Tab handling does with
// -9998.
void TRastrumView::LayersSelectEx(int32_t& Idx, bool AddToSel) {
    fParts->LayerOps->LayersSelectEx(Idx, AddToSel);
}

void TRastrumView::LayersSelectAll(bool bIncludeLocked) {
    fParts->LayerOps->LayersSelectAll(bIncludeLocked);
}

void TRastrumView::LayersDeselectAll() {
    fParts->LayerOps->LayersDeselectAll();
}

// The rectangle is in the coordinates its name gives, and no conversion is done here; the part has
// to bring it to layer coordinates.
void TRastrumView::LayersSelectRange(const TRect& ScrRect) {
    fParts->LayerOps->LayersSelectRange(ScrRect);
}

int32_t TRastrumView::LayersSelCount(bool bCountBackgroundLayer) {
    return fParts->LayerOps->LayersSelCount(bCountBackgroundLayer);
}

void TRastrumView::LayersSelectMaskOfLayer(int32_t iLayerIndex, bool bSelect, bool bUserAction) {
    fParts->LayerOps->LayersSelectMaskOfLayer(iLayerIndex, bSelect, bUserAction);
}

// Returns an index and not a layer, so the answer holds only until layers are added, removed or
// rearranged.
int32_t TRastrumView::FindLayerAt(int32_t ScrX, int32_t ScrY, bool SelectablesOnly, bool SelectTransparent) {
    return fParts->LayerOps->FindLayerAt(ScrX, ScrY, SelectablesOnly, SelectTransparent);
}

std::string TRastrumView::FindLayerHintAt(int32_t ScrX, int32_t ScrY) {
    return fParts->LayerOps->FindLayerHintAt(ScrX, ScrY);
}

int32_t TRastrumView::FindLayerLinkAt(int32_t ScrX, int32_t ScrY, bool OnlyIfClickable) {
    return fParts->LayerOps->FindLayerLinkAt(ScrX, ScrY, OnlyIfClickable);
}

void TRastrumView::LayersAlign(TRSAlignLayers Alignment, int32_t Index) {
    fParts->LayerOps->LayersAlign(Alignment, Index);
}

void TRastrumView::LayersGroup(bool bSelectedOnly) {
    fParts->LayerOps->LayersGroup(bSelectedOnly);
}

void TRastrumView::LayersUngroup(bool bSelectedOnly) {
    fParts->LayerOps->LayersUngroup(bSelectedOnly);
}

// The form with every choice spelled out: source bitmap, copying, undo, defaults and selection.
// The five flags at the end and the start are all plain values, so check their order against the
// part when changing either signature.
int32_t TRastrumView::LayersInsertEx(int32_t Position, TRSLayerKind Kind, int32_t PosX, int32_t PosY,
                                     int32_t Width, int32_t Height, TRSBitmap* SrcBitmap, bool DoCopyBitmap,
                                     bool DoSaveUndo, bool AssignDefaults, bool SelLayer) {
    return fParts->LayerOps->LayersInsertEx(Position, Kind, PosX, PosY, Width, Height, SrcBitmap,
                                            DoCopyBitmap, DoSaveUndo, AssignDefaults, SelLayer);
}

int32_t TRastrumView::LayersAddEx(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                                  int32_t Height, TRSBitmap* SrcBitmap, bool DoCopyBitmap, bool DoSaveUndo,
                                  bool AssignDefaults, bool SelLayer) {
    return fParts->LayerOps->LayersAddEx(Kind, PosX, PosY, Width, Height, SrcBitmap, DoCopyBitmap, DoSaveUndo,
                                         AssignDefaults, SelLayer);
}

// The first of the LayersInsert overloads. They differ only in argument types and lead to the
// part's overload of the same shape, so a change to one signature has to be made in both classes
// or the call may settle on another overload.
int32_t TRastrumView::LayersInsert(int32_t Position, TRSLayerKind Kind, int32_t PosX, int32_t PosY,
                                   int32_t Width, int32_t Height) {
    return fParts->LayerOps->LayersInsert(Position, Kind, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSBitmap* Bitmap, int32_t PosX, int32_t PosY,
                                   bool DoCopy) {
    return fParts->LayerOps->LayersInsert(Position, Bitmap, PosX, PosY, DoCopy);
}

// A bare nullptr converts to a layer pointer and to a bitmap pointer alike, so a typed pointer is
// the clear way to choose between this overload and the one above.
int32_t TRastrumView::LayersInsert(int32_t Position, TRSLayer* Layer, int32_t PosX, int32_t PosY,
                                   int32_t Width, int32_t Height) {
    return fParts->LayerOps->LayersInsert(Position, Layer, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersAdd(TRSLayerKind Kind, int32_t PosX, int32_t PosY, int32_t Width,
                                int32_t Height) {
    return fParts->LayerOps->LayersAdd(Kind, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersAdd(TRSBitmap* Bitmap, int32_t PosX, int32_t PosY, bool DoCopy) {
    return fParts->LayerOps->LayersAdd(Bitmap, PosX, PosY, DoCopy);
}

int32_t TRastrumView::LayersAdd(TRSLayer* Layer, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height) {
    return fParts->LayerOps->LayersAdd(Layer, PosX, PosY, Width, Height);
}

// The Delete key arrives here with index -2, with undo as the user has set it, and with
// notification and selection update both on.
void TRastrumView::LayersRemoveEx(int32_t LyrIndex, bool SaveUndo, bool CallLayerNotify,
                                  bool SwapBackgroundProps, bool UpdateSelection) {
    fParts->LayerOps->LayersRemoveEx(LyrIndex, SaveUndo, CallLayerNotify, SwapBackgroundProps,
                                     UpdateSelection);
}

void TRastrumView::LayersRemove(int32_t LyrIndex, bool SwapBackgroundProps) {
    fParts->LayerOps->LayersRemove(LyrIndex, SwapBackgroundProps);
}

void TRastrumView::LayersClear(bool ClearLayer0) {
    fParts->LayerOps->LayersClear(ClearLayer0);
}

// The arrange shortcuts arrive here with -2 as the current index and a special negative number as
// the new one, so neither value may be treated as a plain layer index on the way.
void TRastrumView::LayersArrangeEx(int32_t CurIndex, int32_t NewIndex, bool SaveUndo, bool CallLayerNotify,
                                   bool SwapBackgroundProps) {
    fParts->LayerOps->LayersArrangeEx(CurIndex, NewIndex, SaveUndo, CallLayerNotify, SwapBackgroundProps);
}

void TRastrumView::LayersMove(int32_t CurIndex, int32_t NewIndex) {
    fParts->LayerOps->LayersMove(CurIndex, NewIndex);
}

// Offers two ways to give properties, a list or one name with its value, and passes both on.
// OpsSetProperties also ends here.
void TRastrumView::LayersSetPropertiesEx(int32_t LayerIndex, TStrings* Props, const std::string& PropName,
                                         const std::string& Value, bool SaveUndo,
                                         const std::string& UndoMsg) {
    fParts->LayerOps->LayersSetPropertiesEx(LayerIndex, Props, PropName, Value, SaveUndo, UndoMsg);
}

void TRastrumView::LayersSetProperties(int32_t LayerIndex, const std::string& PropName,
                                       const std::string& Value) {
    fParts->LayerOps->LayersSetProperties(LayerIndex, PropName, Value);
}

// Returns a reference to the part's own list, so a change made through it stays in effect for
// later calls, and the reference must not be kept beyond the view's life.
TStringList& TRastrumView::LayerDefaults() {
    return fParts->LayerOps->LayerDefaults();
}

int32_t TRastrumView::NextLayerPosition() const {
    return fParts->LayerOps->NextLayerPosition();
}

void TRastrumView::DoNewLayer(int32_t LayerIdx, TRSLayerKind LayerKind) {
    fParts->LayerOps->DoNewLayer(LayerIdx, LayerKind);
}

// Calls a static function of the part, so it depends on nothing but its arguments, and the layer
// need not belong to this view.
void TRastrumView::SetLayerPlace(TRSLayer& Layer, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height) {
    TRSViewLayerOps::SetLayerPlace(Layer, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSLayerKind Kind, const TRect& Rect) {
    return fParts->LayerOps->LayersInsert(Position, Kind, Rect);
}

// Width and height come before the place here, while the overloads taking a kind or a shape put
// the place first. All four are int32_t, so the compiler cannot catch a mix-up.
int32_t TRastrumView::LayersInsert(int32_t Position, int32_t Width, int32_t Height,
                                   TRSPixelFormat PixelFormat, int32_t PosX, int32_t PosY) {
    return fParts->LayerOps->LayersInsert(Position, Width, Height, PixelFormat, PosX, PosY);
}

int32_t TRastrumView::LayersInsert(int32_t Position, const std::string& FileName, int32_t PosX,
                                   int32_t PosY) {
    return fParts->LayerOps->LayersInsert(Position, FileName, PosX, PosY);
}

int32_t TRastrumView::LayersInsert(int32_t Position, const TPoint& StartPoint, const TPoint& EndPoint,
                                   TColor LineColor, int32_t LineWidth) {
    return fParts->LayerOps->LayersInsert(Position, StartPoint, EndPoint, LineColor, LineWidth);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSShape Shape, int32_t PosX, int32_t PosY,
                                   int32_t Width, int32_t Height) {
    return fParts->LayerOps->LayersInsert(Position, Shape, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersInsert(int32_t Position, TRSShape Shape, const TRect& Rect, TColor BorderColor,
                                   int32_t BorderWidth, TColor FillColor) {
    return fParts->LayerOps->LayersInsert(Position, Shape, Rect, BorderColor, BorderWidth, FillColor);
}

int32_t TRastrumView::LayersInsert(int32_t Position, const std::string& Text, int32_t FontSize,
                                   TColor FontColor, const std::string& FontName,
                                   const TFontStyles& FontStyle, int32_t PosX, int32_t PosY) {
    return fParts->LayerOps->LayersInsert(Position, Text, FontSize, FontColor, FontName, FontStyle, PosX,
                                          PosY);
}

// The first four parameters look much like those of the pixel format overload; only the gradient
// type in fourth place tells them apart. A plain number there would fit neither if both are scoped
// enumerations.
int32_t TRastrumView::LayersInsert(int32_t Position, int32_t StartOpacity, int32_t EndOpacity,
                                   TRSGDIPlusGradient MaskGradient, TRSShape MaskShape, int32_t PosX,
                                   int32_t PosY, int32_t Width, int32_t Height, bool MaskInverted) {
    return fParts->LayerOps->LayersInsert(Position, StartOpacity, EndOpacity, MaskGradient, MaskShape, PosX,
                                          PosY, Width, Height, MaskInverted);
}

// From here on the LayersAdd overloads mirror the LayersInsert ones without the position, and the
// part chooses where the layer goes.
int32_t TRastrumView::LayersAdd(TRSLayerKind Kind, const TRect& Rect) {
    return fParts->LayerOps->LayersAdd(Kind, Rect);
}

int32_t TRastrumView::LayersAdd(int32_t Width, int32_t Height, TRSPixelFormat PixelFormat, int32_t PosX,
                                int32_t PosY) {
    return fParts->LayerOps->LayersAdd(Width, Height, PixelFormat, PosX, PosY);
}

int32_t TRastrumView::LayersAdd(const std::string& FileName, int32_t PosX, int32_t PosY) {
    return fParts->LayerOps->LayersAdd(FileName, PosX, PosY);
}

int32_t TRastrumView::LayersAdd(const TPoint& StartPoint, const TPoint& EndPoint, TColor LineColor,
                                int32_t LineWidth) {
    return fParts->LayerOps->LayersAdd(StartPoint, EndPoint, LineColor, LineWidth);
}

int32_t TRastrumView::LayersAdd(TRSShape Shape, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height) {
    return fParts->LayerOps->LayersAdd(Shape, PosX, PosY, Width, Height);
}

int32_t TRastrumView::LayersAdd(TRSShape Shape, const TRect& Rect, TColor BorderColor, int32_t BorderWidth,
                                TColor FillColor) {
    return fParts->LayerOps->LayersAdd(Shape, Rect, BorderColor, BorderWidth, FillColor);
}

int32_t TRastrumView::LayersAdd(const std::string& Text, int32_t FontSize, TColor FontColor,
                                const std::string& FontName, const TFontStyles& FontStyle, int32_t PosX,
                                int32_t PosY) {
    return fParts->LayerOps->LayersAdd(Text, FontSize, FontColor, FontName, FontStyle, PosX, PosY);
}

// Without a leading position, the enumeration moves to third place, and it is again what separates
// this overload from the one taking a pixel format.
int32_t TRastrumView::LayersAdd(int32_t StartOpacity, int32_t EndOpacity, TRSGDIPlusGradient MaskGradient,
                                TRSShape MaskShape, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height,
                                bool MaskInverted) {
    return fParts->LayerOps->LayersAdd(StartOpacity, EndOpacity, MaskGradient, MaskShape, PosX, PosY, Width,
                                       Height, MaskInverted);
}

// The result goes into the caller's bitmap, unlike LayersMerge, which has no destination argument
// and works on the layers themselves.
void TRastrumView::LayersMergeTo(int32_t Layer1, int32_t Layer2, TRSBitmap* Destination) {
    fParts->LayerOps->LayersMergeTo(Layer1, Layer2, Destination);
}

void TRastrumView::LayersMerge(int32_t Layer1, int32_t Layer2, bool RemoveUpperLayer) {
    fParts->LayerOps->LayersMerge(Layer1, Layer2, RemoveUpperLayer);
}

// A braced {1, 2} chooses this overload, but a single {1} prefers a plain conversion, such as the
// one to bool. Pass a list of one layer as a named vector.
void TRastrumView::LayersMerge(const std::vector<int32_t>& LayerList) {
    fParts->LayerOps->LayersMerge(LayerList);
}

void TRastrumView::LayersMerge(bool IncludeBackground) {
    fParts->LayerOps->LayersMerge(IncludeBackground);
}

void TRastrumView::LayersMergeAll(bool AlphaCompositing) {
    fParts->LayerOps->LayersMergeAll(AlphaCompositing);
}

void TRastrumView::LayersDrawTo(TRSBitmap* Destination, bool AdjustBitmap) {
    fParts->LayerOps->LayersDrawTo(Destination, AdjustBitmap);
}

// The three forms differ in where the merged picture goes, and each returns the part's success
// value, which callers should test before they use the output.
bool TRastrumView::LayersSaveMergedTo(TRSBitmap* Destination, bool FastOutput) {
    return fParts->LayerOps->LayersSaveMergedTo(Destination, FastOutput);
}

bool TRastrumView::LayersSaveMergedTo(const std::string& FileName, bool FastOutput) {
    return fParts->LayerOps->LayersSaveMergedTo(FileName, FastOutput);
}

// A stream has no name from which a format could be found, so the file type has to be given.
bool TRastrumView::LayersSaveMergedTo(TStream& Stream, int32_t FileType, bool FastOutput) {
    return fParts->LayerOps->LayersSaveMergedTo(Stream, FileType, FastOutput);
}

TResampleFilter TRastrumView::LayersMergeFilter() const {
    return fParts->LayerOps->LayersMergeFilter();
}

void TRastrumView::SetLayersMergeFilter(TResampleFilter Value) {
    fParts->LayerOps->SetLayersMergeFilter(Value);
}

bool TRastrumView::HasSelectedLayers() {
    return fParts->LayerOps->HasSelectedLayers();
}

// The part can write through the host's OpsSaveSelectedLayers, which leaves out layer 0 and keeps
// image layers.
bool TRastrumView::SaveSelectedLayers(TStream& Stream) {
    return fParts->LayerOps->SaveSelectedLayers(Stream);
}

bool TRastrumView::RenderCurrentLayer(TRSBitmap& Dest) {
    return fParts->LayerOps->RenderCurrentLayer(Dest);
}

bool TRastrumView::RemoveCutLayers(bool RecordUndo) {
    return fParts->LayerOps->RemoveCutLayers(RecordUndo);
}

int32_t TRastrumView::AddEmptyImageLayer() {
    return fParts->LayerOps->AddEmptyImageLayer();
}

void TRastrumView::LayersSelectByGroupIndex(int32_t GroupIndex, bool Select, bool UserAction) {
    fParts->LayerOps->LayersSelectByGroupIndex(GroupIndex, Select, UserAction);
}

// The part also reaches this through OpsConvertLayers, so a call from there passes through the
// view and returns to the part.
void TRastrumView::LayersConvertLayersEx(int32_t LayerIndex, TRSLayerKind NewKind, double QualityFactor,
                                         bool CropAlpha, bool ConvertImages, bool DoSaveUndo,
                                         bool SmoothEdges) {
    fParts->LayerOps->LayersConvertLayersEx(LayerIndex, NewKind, QualityFactor, CropAlpha, ConvertImages,
                                            DoSaveUndo, SmoothEdges);
}

// Has no arguments for undo, edge smoothing or the new kind; use LayersConvertLayersEx where those
// must be chosen.
void TRastrumView::LayersConvertToImageLayers(int32_t LayerIdx, double QualityFactor, bool CropAlpha,
                                              bool ConvertImages) {
    fParts->LayerOps->LayersConvertToImageLayers(LayerIdx, QualityFactor, CropAlpha, ConvertImages);
}

// Returns the rectangle by value, so it does not follow later changes to the layers; ask again
// after moving any.
TRSRectangle TRastrumView::LayersRect(bool SelOnly, bool ExcludeLayer0) {
    return fParts->LayerOps->LayersRect(SelOnly, ExcludeLayer0);
}

int32_t TRastrumView::LayersNameToIndex(const std::string& Name, bool MatchCase) const {
    return fParts->LayerOps->LayersNameToIndex(Name, MatchCase);
}

} // namespace rs
