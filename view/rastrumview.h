#pragma once
// The main image view (TRastrumView): shows its layers in a window with zoom, fit, scroll
// bars and wheel, maps coordinates between the client area and the bitmap through lookup
// tables, keeps update and paint lock counters, and paints through a 24-bit back buffer that
// is recomposed only when it is marked dirty.
//
// Construction is two-phase: the constructor builds the fields, Init (called by Create)
// builds what runs the virtual overrides of descendants (layer 0, the first Update).
//
// Layer 0 is the view's own bitmap. Branches that wait for their subsystems stay inert here:
// the interaction tools, transitions, the PDF viewer, the hover toolbar and pop-up menu,
// rulers without a registered maker (their areas are 0), the navigator, selections beyond the mask.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "rastrumview_records.h"
#include "rsbitmapowner.h"
#include "rsinteracttypes.h"
#include "rsitemstack.h"
#include "rslayerowner.h"
#include "rsmouseinteract.h"
#include "rsselectiontypes.h"
#include "rsstackedittypes.h"
#include "rstransitionevents.h"
#include "rsundostore.h"
#include "rsview.h"
#include "rsviewevents.h"
#include "rsviewrulers.h"
#include "rsviewtypes.h"
#include "tset.h"

namespace rs {

class IRSViewHoverToolbar;
class IRSVideoGraph;
class TPopupMenu;
class TRSChromaKeyOptions;
class TStringList;
class TStrings;
class TRSPostFramesTarget;
class TRSTransitionEffects;
class TRSUserInteraction;
class TRSVectorizedSelection;
class TRSViewerGestures;
struct TRSGestureState;
enum class TRSInteractionTool : uint8_t;
class TRastrumIO;
class IRSUndoRecorder;
class TRSLayer;
struct TGUID;
class TStream;
class TMemoryStream;
struct TRSViewLutInfo;
class IRSViewPaintingHost;
class IRSViewMessagesHost;
class IRSViewUpdateHost;
class TRSViewPainting;
class IRSViewportHost;
class TRSViewport;
class IRSPlaybackHost;
class TRSPlaybackClock;
class IRSTransitionPlayerHost;
class TRSTransitionPlayer;
class IRSTransitionScheduler;
class IRSLayerTextHost;
class TRSLayerTextEditor;
class IRSSmoothHost;
class TRSSmoothMotion;
class IRSHandedWorkHost;
class TRSHandedWork;
class TCanvas;
class TEdit;
class TRichEditBox;
class IRSViewSelectionHost;
class TRSViewSelection;
class IRSViewMouseHost;
class TRSViewMouse;
class IRSViewLayerOpsHost;
class TRSViewLayerOps;
class IRSViewLayerEditingHost;
class TRSViewLayerEditing;
class IRSStackEditorHost;
class TRSStackEditor;
class IRSViewLayerFilesHost;
class TRSViewLayerFiles;
class IRSViewStateHost;
class TRSViewStateStream;
class IRSViewBindingHost;
class TRSViewBinding;
class IRSViewHoverHost;
class TRSViewHoverHolder;

class TRastrumView : public TRSView,
                     public IRSLayerOwner,
                     public IRSBitmapOwner,
                     public IRSUndoSnapshots,
                     public TRSViewEvents,
                     protected TRSViewState {

  public:
    explicit TRastrumView(TComponent* AOwner = nullptr);
    ~TRastrumView() override;
    // Two-phase construction: a view made with the constructor alone is not usable until
    // Init ran. Create does both.
    template <class T = TRastrumView, class... Args> static std::unique_ptr<T> Create(Args&&... A) {
        auto v = std::make_unique<T>(std::forward<Args>(A)...);
        v->Init();
        return v;
    }
    virtual void Init();

    // --- IRSView / IRSIOView ---
    TRSBitmap* GetRSBitmap() override { return fRSBitmapValid ? fRSBitmap : nullptr; }
    TRSBitmap* RSBitmap() { return fRSBitmap; }
    void SetBackground(TColor Value) override;
    bool EnableAlphaChannel() const override;
    // Waits until the image is ready: with asynchronous loading (or work a load handed the
    // view) for the I/O component's calls, then runs the work they handed the view
    // (rastrumview_handoff.cpp). Returns at once on any thread but the main one.
    void WaitForImageReady() override;
    // The view's image is loaded on workers of its I/O component: the stored option, but
    // false with a legacy bitmap, a lent bitmap as layer 0, a running transition or while
    // frames play. Setting a new value waits for the image first.
    bool AsyncLoading() const override;
    void SetAsyncLoading(bool Value);
    void SetEnableAlphaChannel(bool Value);
    void ImageEdited() override;
    void ImageChange(int32_t ChangeSource) override;
    void UpdateImageRect(const TRect& Rect) override;
    void Blank() override;
    void SetProgressTask(TRSTask Task) override { fProgressTask = Task; }
    TRSTask ProgressTask() const { return fProgressTask; }
    bool HasParentWindow() const override;
    void IOUpdate() override;
    void PostIONotice(TRSIOViewNotice Notice, int32_t Param) override;
    bool IsImageView() const override { return true; }
    void SetModified(bool Value) override;
    bool Modified() const;
    void FireImageLoaded(TObject* Sender) override;
    // The PDF viewer while one is switched on (the view shows its document in place of the
    // image), null otherwise; the I/O component loads, saves, prints and pages through it.
    IRSIOPdfViewer* PdfViewer() override;
    // The page shown into the image (layer 0) at DpiX x DpiY when a viewer shows a document.
    void SyncPdfViewerToBitmap(int32_t DpiX, int32_t DpiY) override;
    // The video messages; false for any other notice.
    bool VideoNotice(int32_t Msg, int32_t Param);
    uintptr_t ViewNoticeHandle() const override { return NoticeHandle(); }

    // --- components ---
    // The I/O component, made on first use and attached to the view.
    TRastrumIO& IO();
    bool HasIO() const;
    // The processing component, made on first use through the processing library's hook;
    // raises when the processing library was not started.
    TComponent& Proc();
    // The selected area copied onto the clipboard by the processing component (TestOnly:
    // whether it can be); false while the processing library is not started.
    bool CopySelectionToClipboard(bool TestOnly);

    // --- client and image area ---
    virtual int32_t ClientWidth() const;
    virtual int32_t ClientHeight() const;
    int32_t ImageAreaWidth() const;
    int32_t ImageAreaHeight() const;
    virtual bool CanPaint() const;
    // --- rulers (rastrumview_rulers.cpp): made by the registered maker, none without ---
    int32_t RulerAreaLeft() const;
    int32_t RulerAreaTop() const;
    int32_t RulerAreaRight() const;
    int32_t RulerAreaBottom() const;
    TRulerDirs ShowRulers() const;
    void SetShowRulers(const TRulerDirs& Value);
    IRSViewRulers* RulerParams() const;
    // The rulers' events, passed on to both rulers (kept for rulers made later).
    const TRulerClickEvent& OnRulerClick() const;
    void SetOnRulerClick(TRulerClickEvent V);
    const TRulerGetTextEvent& OnRulerGetText() const;
    void SetOnRulerGetText(TRulerGetTextEvent V);
    const TRulerGripClickEvent& OnRulerGripClick() const;
    void SetOnRulerGripClick(TRulerGripClickEvent V);
    const TRulerGripClickEvent& OnRulerGripDblClick() const;
    void SetOnRulerGripDblClick(TRulerGripClickEvent V);
    const TRulerGripPosChangeEvent& OnRulerGripPosChange() const;
    void SetOnRulerGripPosChange(TRulerGripPosChangeEvent V);

  private:
    void UpdateRulers(bool DoInvalidate);

  public:
    TRSDisplayOptions DisplayOptions() const;
    void SetDisplayOptions(const TRSDisplayOptions& V);

    // --- zoom ---
    double Zoom() const { return ZoomX(); }
    double ZoomX() const override;
    double ZoomY() const override;
    void SetZoom(double V) { SetZoomEx(V, TScrollStyle::ssBoth, false); }
    void SetZoomX(double V) { SetZoomEx(V, TScrollStyle::ssHorizontal, false); }
    void SetZoomY(double V) { SetZoomEx(V, TScrollStyle::ssVertical, false); }
    void SetZoomEx(double v, TScrollStyle UpdateDir, bool ResetViewY);
    void ZoomAt(int32_t X, int32_t Y, double ZoomVal, bool Center);
    void ZoomIn(bool FitAndFullOnly = false, int32_t X = -1, int32_t Y = -1);
    void ZoomOut(bool FitAndFullOnly = false, int32_t X = -1, int32_t Y = -1);
    // A zoom step about a client point: smoothly with miSmoothZoom, else at once.
    void ZoomStepAt(int32_t X, int32_t Y, double Value);
    void Fit(bool StretchSmall = true, double Cropping = 0);
    void Stretch();
    double GetIdealZoom(double Cropping = 0);
    void GetIdealZoom(double& X, double& Y, bool IgnoreScrollBars);
    void CalcEdges(int32_t& LeftEdge, int32_t& TopEdge, int32_t& RightEdge, int32_t& BottomEdge,
                   bool NoVertSB, bool NoHorizSB) const;
    double AutoFitZoom();
    bool AutoFit() const { return AutoShrink() && AutoStretch(); }
    void SetAutoFit(bool V);
    bool AutoShrink() const;
    void SetAutoShrink(bool V);
    bool AutoStretch() const;
    void SetAutoStretch(bool V);
    double FitCropping() const;
    void SetFitCropping(double V);
    TResampleFilter ZoomFilter() const;
    void SetZoomFilter(TResampleFilter V);
    bool DelayZoomFilter() const;
    void SetDelayZoomFilter(bool V);
    int32_t DelayZoomTime() const;

    // --- placement and scrolling ---
    TRSHAlign ImageHorizAlignment() const;
    void SetImageHorizAlignment(TRSHAlign V);
    TRSVAlign ImageVertAlignment() const;
    void SetImageVertAlignment(TRSVAlign V);
    bool Center() const;
    void SetCenter(bool V);
    void CenterImage();
    virtual void PlaceImage();
    int32_t OffsetX() const override;
    int32_t OffsetY() const override;
    int32_t ExtentX() const;
    int32_t ExtentY() const;
    int32_t ViewX() const override;
    int32_t ViewY() const override;
    void SetViewX(int32_t V);
    void SetViewY(int32_t V);
    void SetViewXY(int32_t X, int32_t Y);
    void GetMinViewXY(int32_t& mx, int32_t& my, bool AllowNegative) const;
    void GetMaxViewXY(int32_t& mx, int32_t& my);
    bool HasScrollableExtent();
    bool DoVertScroll(TRSScrollCommand Command, int32_t Position);
    bool DoHorizScroll(TRSScrollCommand Command, int32_t Position);
    void MouseWheelAction(int32_t Direction, int32_t X, int32_t Y) override;
    // A left-button double click in the window runs ViewDblClick with the client point and
    // whether Shift is held. The double-click handling of the mouse (tools, polygon
    // selections, layers) overrides ViewDblClick; the view itself does nothing more.
    void DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) override;
    virtual void ViewDblClick(int32_t X, int32_t Y, bool ShiftHeld);

    // --- coordinates ---
    // Client to bitmap (truncating) and bitmap to client (rounding) through the tables. With
    // CurrentLayer the current layer's own conversion: pixels of its bitmap, from its
    // position and displayed size (0 while no layer is current).
    int32_t XScr2Bmp(int32_t x, bool CurrentLayer = false) override;
    int32_t YScr2Bmp(int32_t y, bool CurrentLayer = false) override;
    // A client x or y to one of the scrollable extent, past any tool's layer mapping (the PDF
    // viewer's continuous layout counts the layers' coordinates on its current page).
    int32_t ExtentXScr2Bmp(int32_t x) const;
    int32_t ExtentYScr2Bmp(int32_t y) const;
    int32_t XBmp2Scr(int32_t x, bool CurrentLayer = false) override;
    int32_t YBmp2Scr(int32_t y, bool CurrentLayer = false) override;
    // The tables as they stand (rsviewlutinfo.h).
    using TLutInfo = TRSViewLutInfo;
    TLutInfo LutInfo() const;
    // Recomputes the visible source window and, when zoom or extent changed, the tables.
    void BuildLuts();
    int32_t MaxLayerWidth() const;
    int32_t MaxLayerHeight() const;
    bool RefreshLayersRect();

    // --- update and locks ---
    void Update() override;
    void UpdateNoPaint();
    void LockUpdate();
    void UnlockUpdateEx();
    void UnlockUpdate();
    int32_t LockUpdateCount() const;
    void LockPaint() override;
    int32_t UnlockPaint() override;
    int32_t NPUnlockPaint() override;
    int32_t LockPaintCount() const;
    void Clear();
    // Blank stops frame playback and a running transition and leaves a 1 x 1 cleared image
    // without content; ClearAll also removes every layer above the background.
    void ClearAll();
    bool IsEmpty(bool QuickCheck = false);
    void UpdateRect(const TRect& Rect, bool UpdateNow);
    // Restarts the full-quality delay (Now: end it at once).
    void RestartViewStable(bool Now);
    int32_t ViewStable() const;

    // --- painting ---
    void PaintWindow(const TRect& Rect) override;
    virtual void PaintToEx(TRSBitmap& ABitmap, const TRect* UpdRect, bool drawBackground, bool drawGadgets);
    // The composed image as the class-library bitmap it lives in (the view's, not the
    // caller's; reallocated to the client size when that changes).
    TBitmap* BackBuffer();
    TRSBitmap& BackBufferRS();
    bool BackBufferDirty() const;
    int32_t MinBitmapSize() const override;
    void SetMinBitmapSize(int32_t V);
    // What lies outside the background image: the other layers' parts there at most
    // SoftCropValue opaque (rssfAlphaBlend), a grey grid over it (rssfGrid) or brightened by
    // SoftCropValue (rssfAdd). The setters update.
    TRSSoftCropMode SoftCrop() const;
    void SetSoftCrop(TRSSoftCropMode Value);
    int32_t SoftCropValue() const;
    void SetSoftCropValue(int32_t Value);
    // The next Update drops only this layer's cached mask (-1: every layer's, the default).
    void SetUpdate_MaskCache(int32_t LayerIndex);

    // --- fitting to one side, ideal sizes, seeking, the grid switch, the selection grips,
    // pending invalidation, the live background and the paint hooks (rastrumview_fit.cpp,
    // rastrumview_seek.cpp, rastrumview_notice.cpp) ---
    // The width (height) of the layers fills the client; the first zoom may bring up the
    // other scroll bar, so the second one measures the image area again. Nothing for layers
    // narrower or lower than 2 pixels.
    void FitToWidth();
    void FitToHeight();
    // The control size that shows the layers whole at the current zoom (scroll bars and
    // rulers included), and the room fitting leaves the image inside the control.
    int32_t IdealComponentWidth() const;
    int32_t IdealComponentHeight() const;
    int32_t IdealImageWidth() const;
    int32_t IdealImageHeight() const;
    // The current layer when selected; else the first selected layer from the bottom; else
    // the current layer (nullptr without layers).
    TRSLayer* FirstSelectedLayer();
    // The selection's grips (not the layers'); nothing repaints.
    void SetSelectionGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                               int32_t GripSize, bool ExtendedGrips, TRSGripShape Shape);
    void SetSelectionGripStyle(const TRSGripStyle& Style);
    void GetSelectionGripStyle(TColor& GripColor1, TColor& GripColor2, TBrushStyle& GripBrushStyle,
                               int32_t& GripSize, bool& ExtendedGrips, TRSGripShape& Shape) const;
    void ImageSeek(TRSIOSeekDestination Destination, const std::string& FileName, int32_t& NewIndex) override;
    // Frame navigation of the loaded file, or with NavigateLayers over a view of several
    // layers the previous or next selectable layer (wrapping). CanSeek: whether a step that
    // way exists (always for layers).
    // With a tool that seeks through buttons of its own (the overlay buttons while the
    // application handles their clicks) both go through its previous or next button first.
    void Seek(TRSIOSeekDestination Destination, bool NavigateLayers = false);
    bool CanSeek(TRSIOSeekDestination Destination, bool NavigateLayers = false);
    // True when a grid kind is set; writing false sets rsdgNone, true rsdgPixelGrid unless a
    // kind is set already.
    bool DisplayGrid() const;
    void SetDisplayGrid(bool Value);
    // Invalidation gathered over several changes: Reset empties it; otherwise a rectangle
    // with Left and Right both 0 is ignored and the others are united. InvalidatePendingRect
    // invalidates what was gathered (nothing when empty) and empties it.
    void AddToPendingInvalidateRect(const TRect& Rect, bool Reset);
    void InvalidatePendingRect();
    TRect PendingInvalidateRect() const;
    // The blurred picture behind the image of rsbsBlurredImage (control-sized, empty until
    // the background needs it or when there is no image).
    const TRSBitmap* LiveBackground() const;
    // Rebuilds it from Source now (the next Update or paint rebuilds it from layer 0 when the
    // image changed).
    void UpdateLiveBackground(TRSBitmap* Source);
    // The layers rectangle and the tables recomputed; the destination of the image in the
    // client and the visible source window.
    void GetRenderRectangles(int32_t& xDst, int32_t& yDst, int32_t& dxDst, int32_t& dyDst, int32_t& xSrc,
                             int32_t& ySrc, int32_t& dxSrc, int32_t& dySrc);
    // Called after each layer is composed into Dest (empty here).
    virtual void DoAfterPaintLayer(int32_t LayerIndex, TRSBitmap& Dest, const TRect* UpdRect);
    // Turned layers are drawn with LayersRotationFilter on the screen too (else only when
    // they are merged or saved).
    bool LayersRotationUseFilterOnPreview() const;
    void SetLayersRotationUseFilterOnPreview(bool V);
    // What turning a text layer by its grip turns: the text (rsrmTextOnly), its border
    // shape (rsrmShapeOnly) or both.
    TRSRotateMode LayersTextRotateMode() const override;
    void SetLayersTextRotateMode(TRSRotateMode V);
    // The layer (-3 all, -2 the selected ones) drawn into an image layer in its place, with
    // the undo entry by the code rule; then an update.
    void LayersConvertToImageLayers(int32_t LayerIdx, double QualityFactor = 1, bool CropAlpha = true,
                                    bool ConvertImages = false);

  protected:
    // Rebuilds the live background when the image changed and the style shows it.
    void UpkeepLiveBackground();

  public:
    // --- window glue ---
    void Resized() override;
    void ScrollMessage(TScrollBarKind Kind, TScrollCode Code, int32_t Position) override;
    void NoticeMessage(int32_t Msg, int32_t Param) override;
    void FocusChanged(bool Gained) override;

    // --- layer list and current layer ---
    int32_t LayersCount() const override { return fLayers.Count(); }
    TRSLayer* GetLayer(int32_t Index) override;
    TRSLayer* CurrentLayer() { return GetLayer(fLayers.CurrentIndex()); }
    // The current layer, nullptr while a list operation leaves none current.
    TRSLayer* CurrentLayerOrNull() { return fLayers.Current(); }
    int32_t LayersIndexOf(const TRSLayer* Layer) const override;
    int32_t LayersCurrent() const override { return fLayers.CurrentIndex(); }
    void SetLayersCurrent(int32_t Value) override { SetLayersCurrentEx(Value, false, false, true); }
    bool SetLayersCurrentEx(int32_t Value, bool bUserAction, bool bDeselectAll, bool DoUpdate);
    TRSBitmap* LayerBitmap(int32_t Index) override;
    uint64_t LayerIdentity(int32_t Index) const override;
    int32_t LayerIndexOf(uint64_t Identity) const override;
    // Replaces the layer at LayerIndex (-3 all, -2 the selected ones; layer 0 never alone) by
    // a polyline layer of its outline (shape, line and text layers) or an image layer of its
    // drawing (other kinds; image layers only with ConvertImages: their opacity is then taken
    // into the alpha channel). Other target kinds do nothing.
    void LayersConvertLayersEx(int32_t LayerIndex, TRSLayerKind NewKind, double QualityFactor, bool CropAlpha,
                               bool ConvertImages, bool DoSaveUndo, bool SmoothEdges) override;
    int32_t LayersNameToIndex(const std::string& Name, bool MatchCase) const;
    void LayersArrange(int32_t CurIndex, int32_t NewIndex, bool UserAction) override;
    void LayersSelectByGroupIndex(int32_t GroupIndex, bool Select, bool UserAction) override;
    TRSRectangle LayersRect(bool SelOnly, bool ExcludeLayer0) override;
    TRSLayerOptions LayerOptions() const override { return fLayerOptions; }
    void SetLayerOptions(const TRSLayerOptions& Value);
    bool LayersSelectConstrains() const;
    void SetLayersSelectConstrains(bool V);
    bool LayersCropped() const override;
    void SetLayersCropped(bool V);
    int32_t LayersCaching() const override;
    // A new value clears every layer's drawing cache, except -1 (no caching).
    void SetLayersCaching(int32_t Value);
    bool LayersFastOutput() const override { return false; }
    bool LayersFastDrawingActive() override;
    int32_t LayersRotateStep() const override;
    void SetLayersRotateStep(int32_t Value);
    bool HasBeforeDrawLayer() const override { return static_cast<bool>(OnBeforeDrawLayer); }
    void DoBeforeDrawLayer(TRSBitmap* Bitmap, int32_t LayerIndex) override;
    void RS_SetLayerChangePending(bool v) override;
    void RS_SetImageHasContent(bool v) { fImageHasContent = v; }
    bool IsUpdating() const;
    void DoLayerSelectionChange(TRSLayer* Sender) override;
    void RS_SetBitmap(TRSBitmap* bmp, TRSBitmap* CheckBmp) override;
    TIOParams* IOParams() override;
    virtual void DoLayerNotify(int32_t Layer, TRSLayerEvent Event);
    bool IsRSBitmapValid() override { return fRSBitmapValid; }
    int32_t RSBitmap_Width();
    int32_t RSBitmap_Height();
    void CallBitmapChangeEvents(TRSChangeType Change) override { TRSView::CallBitmapChangeEvents(Change); }
    // Layers through the clipboard (rsviewlayerops_clip.cpp): the processing component's
    // layer copies, cuts and pastes go through these.
    bool HasSelectedLayers() override;
    bool SaveSelectedLayers(TStream& Stream) override;
    bool RenderCurrentLayer(TRSBitmap& Dest) override;
    bool RemoveCutLayers(bool RecordUndo) override;
    int32_t AppendLayersFromStream(TStream& Stream) override;
    int32_t AddEmptyImageLayer() override;

    // ===== layer operations: the view's names of its layer-operations part (rsviewlayerops.h),
    // defined in rastrumview_layerops.cpp =====
    // Adds a layer at the end (layers of another kind never go to index 0); the view owns it.
    int32_t LayersAdd(std::unique_ptr<TRSLayer> Layer);
    // A new layer of Kind with the kind's defaults at the end of the list, placed at (PosX,
    // PosY) (-1: where the kind puts it) and sized Width x Height (0: the kind's size);
    // returns its index. Raises "Layer insertion error - Invalid Type: <n>" for a kind the
    // view cannot make.
    int32_t LayersAddKind(TRSLayerKind Kind, int32_t PosX = -1, int32_t PosY = -1, int32_t Width = 0,
                          int32_t Height = 0);
    // --- layers from content, fixed layers, the background fitted (rsviewlayerops_content.cpp) ---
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
    TRSAntialiasMode LayersRotationFilter() const;
    void SetLayersRotationFilter(TRSAntialiasMode V);
    // --- layer selection, alignment and grouping (rsviewlayerops_select.cpp) ---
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

    // --- layer stack: adding, inserting, removing, arranging (rsviewlayerops_layers.cpp) ---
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
    int32_t NextLayerPosition() const;
    virtual void DoNewLayer(int32_t LayerIdx, TRSLayerKind LayerKind);
    std::function<void(TObject* Sender, int32_t LayerIdx, TRSLayerKind LayerKind)> OnNewLayer;

    // PosX and PosY when >= 0, Width and Height when > 0.
    static void SetLayerPlace(TRSLayer& Layer, int32_t PosX, int32_t PosY, int32_t Width, int32_t Height);

    // --- layer stack: the insertion overloads of each kind (rsviewlayerops_insert.cpp) ---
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

    // --- layer stack: merging and drawing layers (rsviewlayerops_merge.cpp) ---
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
    TResampleFilter LayersMergeFilter() const override;
    void SetLayersMergeFilter(TResampleFilter Value);
    // ===== end of the layer operations =====

    // ===== layer editing: the view's names of its layer-editing part (rsviewlayerediting.h),
    // defined in rastrumview_layeredit.cpp, and of its stack editor (rsstackeditor.h), defined
    // in rastrumview_grips.cpp =====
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
    TRSPolylineClosingMode LayersAutoClosePolylines() const;
    void SetLayersAutoClosePolylines(TRSPolylineClosingMode V);
    int32_t LayersCurvePoints() const;
    void SetLayersCurvePoints(int32_t V);

    // --- keyboard editing of layers (rsviewlayerediting.cpp) ---
    // Runs the command of the shortcut table (global settings) bound to Key with Shift, if
    // any, on the current layer; Key becomes 0 only for the delete command. Nothing while the
    // PDF viewer is switched on, nor without loKeyboardShortcuts or a current layer; the
    // delete command removes no layer while a tool is busy with a point (ToolsBusyWithPoint).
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
    // ===== end of the layer editing =====

    // --- layer stack: undo of layer operations (rastrumview_layerundo.cpp) ---
    // A layer's identity is its GUID folded to 64 bits (never 0): it follows the layer
    // through arranging, conversion and an undo that rebuilds the list, so undo entries
    // find their layer by it, never by its index.
    static uint64_t LayerGuidIdentity(const TGUID& Guid);
    // Gives Layer a new GUID when another layer of the list already has its GUID (a layer
    // read from a record or pasted twice).
    void MakeLayerGuidUnique(TRSLayer& Layer);
    // The snapshots of the view's own state for the undo entries (rastrumview_layerundo.cpp).
    bool SaveUndoSnapshot(TRSUndoSource Source, TStream& Stream) override;
    void RestoreUndoSnapshot(TRSUndoSource Source, TStream& Stream) override;
    // The processing component as undo recorder; nullptr when the processing library was
    // not started (nothing is recorded then).
    IRSUndoRecorder* UndoRecorder();
    // Records a layer operation's undo entry (rastrumview_layerundo.cpp); true when asked for.
    bool LayersSaveUndo(bool DoSaveUndo, const std::string& Caption, TRSUndoSource Source, int32_t Operation);
    // DoSaveUndo for the public wrappers: loAutoUndoChangesByCode is in LayerOptions.
    bool UndoByCode() const { return fLayerOptions.Contains(TRSLayerOption::loAutoUndoChangesByCode); }
    // The same for the edits a user makes: loAutoUndoChangesByUser is in LayerOptions.
    bool UndoByUser() const { return fLayerOptions.Contains(TRSLayerOption::loAutoUndoChangesByUser); }

    TRSShiftLock ShiftKeyLock() const;
    void SetShiftKeyLock(const TRSShiftLock& V);
    // The interaction sets (rastrumview_mouse.cpp): what the mouse does in general and with
    // layers. Setting one applies the mode rules (ApplyMouseInteractRules) and switches the
    // tools; a set holding a mode whose tool is not registered raises ERSException and
    // changes nothing.
    TRSMouseInteract MouseInteractGeneral() const;
    virtual void SetMouseInteractGeneral(const TRSMouseInteract& Value);
    TRSMouseInteract MouseInteract() const { return MouseInteractGeneral(); }
    void SetMouseInteract(const TRSMouseInteract& Value) { SetMouseInteractGeneral(Value); }
    TRSMouseInteractLayers MouseInteractLayers() const;
    virtual void SetMouseInteractLayers(const TRSMouseInteractLayers& Value);

    // --- layer editing settings kept with the view's own state (rsviewlayerediting.h) ---
    // The running drag paints from its composition of the layers below the dragged one.
    bool DragBelowCached() const;
    bool AutoFixRotationBorders() const { return fLayerOptions.Contains(TRSLayerOption::loAutoFixBorders); }
    TRSFastDrawing LayersFastDrawing() const;
    void SetLayersFastDrawing(TRSFastDrawing V);
    // Boxes of all layers, not only of the selected ones.
    bool LayersDrawBox() const;

  protected:
    // The holder side of the stack editor (rastrumview_stackhost.cpp).
    friend class TRSViewStackHost;
    static std::unique_ptr<IRSStackEditorHost> NewStackHost(TRastrumView& View);

  public:
    // --- selection: the view's names of its selection part (rsviewselection.h), defined in
    // rastrumview_selection.cpp ---
    // One selection over the image bitmap, held twice: the mask (the truth for every
    // consumer; as large as the bitmap, 1 or 8 bits per pixel) and the polygon list (bitmap
    // coordinates, for the outline and the grips). Coordinates given to the operations are
    // client coordinates with rssbClientArea and bitmap coordinates (top row 0) with
    // rssbBitmap.
    bool Selected() override;
    TRSMask* SelectionMask() override;
    // The polygon points in bitmap coordinates, separators included.
    std::vector<TPoint> PolySelection() override;
    void Deselect() override;
    TRSVectorizedSelection& VectorizedSelection();
    int32_t SelectionMaskDepth() const;
    // 1 or 8 (anything else is ignored): converts the mask and sets the intensity to 1 or 255.
    void SetSelectionMaskDepth(int32_t Value);
    int32_t SelectionIntensity() const;
    // Limited to 1..255 (1 on a 1-bit mask); an 8-bit selection takes the new strength.
    void SetSelectionIntensity(int32_t Value);
    TRSSelectionBase SelectionBase() const;
    void SetSelectionBase(TRSSelectionBase V);
    TRSSelectionOptions SelectionOptions() const;
    void SetSelectionOptions(const TRSSelectionOptions& Value);
    // The dimming outside the selection (rssoMarkOuter): colour and opacity (-1: the mask's
    // own default).
    TColor MarkOuterColor() const;
    void SetMarkOuterColor(TColor Value);
    int32_t MarkOuterAlpha() const;
    void SetMarkOuterAlpha(int32_t Value);
    bool VisibleSelection() const;
    void SetVisibleSelection(bool Value);
    int32_t MagicWandSize() const;
    void SetMagicWandSize(int32_t V);
    int32_t MagicWandTolerance() const;
    void SetMagicWandTolerance(int32_t V);
    TRSMagicWandMode MagicWandMode() const;
    void SetMagicWandMode(TRSMagicWandMode V);
    bool MagicWandMaxFilter() const;
    void SetMagicWandMaxFilter(bool V);
    TRSChromaKeyOptions& ChromaKeyOptions();
    double SelectionAspectRatio() const;
    // A ratio other than 0 makes new selections sizeable (rssoSizeable), 0 takes that away.
    void SetSelectionAspectRatio(double V);
    int32_t SelectionAbsWidth() const;
    void SetSelectionAbsWidth(int32_t V);
    int32_t SelectionAbsHeight() const;
    void SetSelectionAbsHeight(int32_t V);

    // Shapes. Nothing happens on a view without a valid image, or on an image wider or
    // higher than RS_MAX_SELECTION_SIDE.
    virtual void Select(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSSelOp Op = TRSSelOp::rsspReplace);
    void SelectEllipse(int32_t CenterX, int32_t CenterY, int32_t Width, int32_t Height,
                       TRSSelOp Op = TRSSelOp::rsspReplace);
    void SelectRoundRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t RoundWidth,
                         int32_t RoundHeight, TRSSelOp Op = TRSSelOp::rsspReplace);
    void SelectMagicWand(int32_t x, int32_t y, TRSSelOp Op = TRSSelOp::rsspReplace);
    // Pixels whose R, G and B each lie in StartColor .. EndColor (inclusive).
    void SelectColors(TRGB StartColor, TRGB EndColor, TRSSelOp Op = TRSSelOp::rsspReplace);
    void SelectColors(TRGB Color, TRSSelOp Op = TRSSelOp::rsspReplace);
    // Pixels of that palette index (8-bit palette images only).
    void SelectColors(int32_t ColorIndex, TRSSelOp Op = TRSSelOp::rsspReplace);
    // The alpha channel as selection strength: replace takes it, add keeps the larger
    // value, subtract weakens the selection by it.
    void SelectNonAlpha(TRSSelOp Op = TRSSelOp::rsspReplace);
    void SelectChromaKey(TRSSelOp Op = TRSSelOp::rsspReplace);
    // The key colour is the pixel's (-1 for either coordinate: detected).
    void SelectChromaKey(int32_t KeyPixelX, int32_t KeyPixelY, TRSSelOp Op = TRSSelOp::rsspReplace);
    // For callers that wrote the mask themselves.
    void SelectCustom();
    // Rasterises the polygon list into the mask; an empty result deselects.
    virtual void EndSelect();
    virtual void AddSelPoint(int32_t x, int32_t y);
    void AddSelBreak();
    void DelLastSelPoint();
    // Raises ERSException "Cannot generate selection curve" for an arc radius below 1.
    void AddSelCurve(int32_t EndX, int32_t EndY, double RadiusMult, int32_t PtCount);
    int32_t PolySelCount() const;
    const TPoint* PolySelPoints() const;
    TPoint GetPolySel(int32_t idx) const;
    // Moves the selection by (MoveX, MoveY) bitmap pixels; with Sizing its bottom-right grip
    // is dragged by (MoveX, MoveY) client pixels instead.
    void MoveSelection(int32_t MoveX, int32_t MoveY, bool Sizing = false);
    bool IsPointInsideSelection(int32_t x, int32_t y);
    // 1 rectangle, 2 ellipse, 0 other.
    int32_t SelectionShape() const;
    void MakeSelectionFeather(double radius);
    // The mask at 8 bits, doubled (nearest neighbour) and halved again with Filter.
    void MakeSelectionAntiAliased(TResampleFilter Filter);
    // The polygon area of Source copied into the image at Position (bitmap coordinates;
    // the image grows to hold it), and the image area at Position copied into the polygon
    // area of Dest.
    void CopyFromPolygon(TBitmap* Source, const TPoint* Polygon, int32_t PolygonLen, TPoint Position);
    void CopyToPolygon(TBitmap* Dest, const TPoint* Polygon, int32_t PolygonLen, TPoint Position);
    // A fully selected mask deselects; otherwise the mask is inverted.
    void InvertSelection();
    double CalcSelectionArea(TRSUnits Units = TRSUnits::rsuPixels);
    TPoint CalcSelectionCentroid();
    double CalcSelectionLen(TRSUnits Units = TRSUnits::rsuPixels);

    // Persistence: the selection block (mask and polygons) in a stream or file, and a
    // stack of saved selections. Readers return False and leave the view as it was on a
    // block they refuse (bad version, sizes, depth, box or counts, or too few bytes).
    void SaveSelectionToStream(TStream& Stream);
    bool LoadSelectionFromStream(TStream& Stream, TRSRSOptions Options = TRSRSOptions::rsrsNone);
    bool MergeSelectionFromStream(TStream& Stream);
    void SaveSelectionToFile(const std::string& FileName);
    bool LoadSelectionFromFile(const std::string& FileName, TRSRSOptions Options = TRSRSOptions::rsrsNone);
    bool MergeSelectionFromFile(const std::string& FileName);
    void SaveSelection();
    bool RestoreSelection(bool Remove = true, TRSRSOptions Options = TRSRSOptions::rsrsNone);
    bool DiscardSavedSelection();
    int32_t SavedSelectionsCount() const;

    // Transfers. Bounds are bitmap coordinates, inclusive: the outline's box while it is
    // being drawn or resized, else the mask's box.
    int32_t SelX1();
    int32_t SelY1();
    int32_t SelX2();
    int32_t SelY2();
    // The selection's box; the whole bitmap without a selection; empty without an image.
    TRSRectangle SelectedRect();
    // Alpha (0..255, clamped) for the selected pixels, or the whole image without a
    // selection; -1 gives the pixels of an 8-bit mask alpha 255 - mask value.
    void SetSelectedAreaAlpha(int32_t Alpha);
    // Pastes SrcBitmap (nearest neighbour) into the selection's box through the mask, or
    // over the whole image without a selection. With MaintainAspectRatio it is fitted into
    // the box at its top-left corner, enlarged only with CanStretch. With MergeAlpha the
    // source's alpha narrows the selection first.
    void ApplyBitmapToSelection(TBitmap* SrcBitmap, bool MaintainAspectRatio = true, bool CanStretch = true);
    void ApplyBitmapToSelection(TRSBitmap* SrcBitmap, bool MergeAlpha = true, bool MaintainAspectRatio = true,
                                bool CanStretch = true);
    // The selection's box into DestBitmap: unselected pixels Background with FillBackground,
    // else transparent. Without a selection the whole image. Raise ERSException "Method only
    // supported for image layers" without an image layer.
    void CopySelectionToBitmap(TRSBitmap* DestBitmap, bool FillBackground = true);
    void CopySelectionToBitmap(TBitmap* DestBitmap, bool FillBackground = true);
    void CopySelectionToRSBitmap(TRSBitmap* DestBitmap, bool FillBackground = true);
    // The selection (or the whole image) into another view or a class-library bitmap;
    // anything else raises ERSException "Invalid Dest".
    void AssignSelTo(TObject* Dest);
    // The image with its alpha blended over Dest at (DestX, DestY); raises ERSException
    // "Bitmap does not have an alpha channel" without one.
    void CopyToBitmapWithAlpha(TBitmap* Dest, int32_t DestX, int32_t DestY);
    // 24-bit images only: the selected pixels, or those whose alpha lies in AlphaMin ..
    // AlphaMax, take Color. Both mark the image changed.
    void SetSelectedPixelsColor(TRGB Color);
    void SetAlphaRangePixelsColor(int32_t AlphaMin, int32_t AlphaMax, TRGB Color);

    // Outline, grips and animation. The outline is drawn into the front buffer (the back
    // buffer with the outline over it) while the view paints; the selection timer moves the
    // dashes and asks for a paint of the outline's rectangle.
    TColor SelColor1() const;
    void SetSelColor1(TColor Value);
    TColor SelColor2() const;
    void SetSelColor2(TColor Value);
    // Positive: fixed timer interval in ms; negative: the interval follows the time a mask
    // outline takes (max (210, time x 100 / -DelayTimer)).
    int32_t DelayTimer() const;
    void SetDelayTimer(int32_t Value);
    bool DelayDisplaySelection() const;
    void SetDelayDisplaySelection(bool V);
    // Whether the selection-stable countdown has run out (the outline of a mask animates and
    // the delayed previews of the tools show); setting it, whatever the value, restarts the
    // countdown (a brush stroke with feathering does so on every painted move).
    bool RS_SelIsStable() const;
    void SetRS_SelIsStable(bool Value);
    TRSGripStyle& GripStyle();
    bool ExtendedGrips() const;
    void SetExtendedGrips(bool V);
    int32_t SelectionGridWidth() const;
    void SetSelectionGridWidth(int32_t V);
    int32_t SelectionGridHeight() const;
    void SetSelectionGridHeight(int32_t V);
    int32_t SelectionGridSize() const;
    void SetSelectionGridSize(int32_t Value);
    int32_t AniCounter() const;
    // Advances the dashes when Sender is the selection timer (and nothing is being dragged),
    // asks for a paint of the outline and keeps the timer running only while it is needed.
    void DrawSelectionOutline(TObject* Sender, bool SkipWhenCanvasLocked);
    // One step of the selection timer.
    void SelectionTimerTick();
    bool SelectionTimerRunning() const;
    int32_t SelectionTimerInterval();
    // Milliseconds the last mask outline took to draw (tracing it included when it was
    // traced anew), which the adaptive interval follows.
    int32_t OutlineDrawTime() const;
    // Client point to grip (rsNone when none is there).
    TRSGrip GetGripAt(int32_t x, int32_t y);
    TRSGrip SelectionGripAt(int32_t x, int32_t y, const TShiftState& Shift);
    // 0 when a press at the client point may drag the selection, -1 otherwise.
    int32_t CanMoveSelectionAt(int32_t x, int32_t y, const TShiftState& Shift);
    // A grip drag: Begin keeps the start box, Resize drags Grip to the client point and
    // returns the grip (mirrored when the box turned over; the box keeps at least one
    // pixel), End rasterises the new shape into the mask.
    void BeginSelectionGripDrag(TRSGrip Grip);
    TRSGrip SelectionGripResize(TRSGrip Grip, int32_t x, int32_t y, bool Exact, bool KeepAspect);
    void EndSelectionGripDrag();

  protected:
    // The grid drawn over a selection's box while it is drawn, moved or sized (client pixels).
    virtual void DrawSelectionGrid(TBitmap& Dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The back buffer's Rect copied into the front buffer with the window overlays and the
    // selection outline over it (the back buffer itself when there is neither). Parts (when
    // given) are the rectangles of the painted region: only they are copied.
    TBitmap* ComposeFrontBuffer(const TRect& Rect, const std::vector<TRect>& Parts = {});
    // A click polygon is being drawn (not a lasso): its last segment runs to the pointer.
    bool PolySelectionDrawing() const;
    // The view's side of its viewport, selection, mouse and touch parts.
    class TViewportHost;
    static std::unique_ptr<IRSViewportHost> NewViewportHost(TRastrumView& View);
    class TRulersHost;
    class TOverlaysHost;
    class TSelectionHost;
    static std::unique_ptr<IRSViewSelectionHost> NewSelectionHost(TRastrumView& View);
    class TMouseHost;
    static std::unique_ptr<IRSViewMouseHost> NewMouseHost(TRastrumView& View);
    class TTouchHost;
    class TLayerOpsHost;
    static std::unique_ptr<IRSViewLayerOpsHost> NewLayerOpsHost(TRastrumView& View);
    class TLayerEditHost;
    static std::unique_ptr<IRSViewLayerEditingHost> NewLayerEditHost(TRastrumView& View);
    // The view's side of its painting (rastrumview_paint.cpp).
    class TPaintHost;
    static std::unique_ptr<IRSViewPaintingHost> NewPaintHost(TRastrumView& View);
    // The view's side of its messages and notices (rastrumview_notice.cpp).
    class TMessagesHost;
    static std::unique_ptr<IRSViewMessagesHost> NewMessagesHost(TRastrumView& View);
    // The view's side of its update (rastrumview_update.cpp).
    class TUpdateHost;
    static std::unique_ptr<IRSViewUpdateHost> NewUpdateHost(TRastrumView& View);
    // The parts, each with the view's side of it (rastrumview_parts_p.h).
    struct TParts;
    std::unique_ptr<TParts> fParts;

  public:
    // The window timers: playback (rsplaybackclock.h) and auto-scrolling (rsviewmouse.h).
    void TimerMessage(int32_t Id) override;

    // --- navigator, external bitmap, resolution: the view's names of its binding
    // (rsviewbinding.h), defined in rastrumview_nav.cpp ---
    // Links Nav as this view's navigator (nullptr unlinks): it shows this view's image
    // (unless rsnoDontAssignNavBitmap), fitted, with the frame of the part this view shows.
    // Moving that frame scrolls this view; with rsnoMouseWheelZoom its wheel zooms this view.
    // Either view may be freed first.
    void SetNavigator(TRastrumView* Nav, const TRSNavigatorOptions& Options);
    TRastrumView* Navigator() const;
    bool IsNavigator() const;
    TRSNavigatorOptions NavigatorOptions() const;
    // On a navigator: where its frame was last drawn (client pixels).
    TRect NavigatorActualRect() const;
    // On a navigator: the frame, which is its selection (a rectangle that is drawn but never
    // rasterised into its mask), in its bitmap's pixels (right and bottom exclusive).
    TRect NavigatorFrame() const;
    // On a navigator: the frame moved to (X1, Y1) in its bitmap's pixels, its size kept and
    // the rectangle kept inside the bitmap, as dragging it does; OnSelectionChanging tells
    // the source view, which scrolls to match.
    void MoveNavigatorFrame(int32_t X1, int32_t Y1);
    // The frame of the navigator follows the part of this view that is shown.
    void UpdateNavigatorSelection();
    // This view follows its navigator's frame.
    void NavigatorSelectionChanging();
    // The navigator's wheel: zooms this view by the navigator's wheel settings.
    void NavigatorMouseWheel(int32_t WheelDelta, const TPoint& MousePos, bool& Handled);
    // The current image layer (layer 0 when the current one is no image) shows Bmp, which
    // stays the caller's: freeing the view leaves it, and freeing it first makes the view
    // return to an own, empty bitmap. nullptr returns to an own, empty bitmap at once.
    void SetExternalBitmap(TRSBitmap* Bmp);
    TRSBitmap* ExternalBitmap() const;
    // Legacy-bitmap mode: the image keeps its pixels in a class-library bitmap (Bitmap)
    // instead of the view's own storage. Bitmap switches to it and returns that bitmap.
    virtual bool LegacyBitmap() const;
    virtual void SetLegacyBitmap(bool Value);
    virtual TBitmap* Bitmap();
    // Hands every layer, the image and the I/O parameters to Destination, whose own layers
    // are freed; this view is left with one empty layer 0. Both keep their navigators.
    void MoveContentTo(TRastrumView* Destination);
    void RSBitmapDestroyed(TRSBitmap* Bitmap) override;
    // Resamples every layer from the image's vertical resolution to NewDPI (the horizontal
    // one keeps its ratio). False, changing nothing, for NewDPI <= 0 or without resolution.
    bool ChangeResolution(int32_t NewDPI, TResampleFilter ResampleFilter);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // --- overlays (rastrumview_overlays.cpp) ---
    // The grid: the pixel grid (drawn into the composed image from the global zoom
    // threshold on), guide lines or snap points (drawn over it in the window). rsdgAuto is the
    // pixel grid from MinZoomDisplayGrid on and guide lines below (ruler guides once rulers
    // exist). DisplayGridLyr -1: the current layer's pixels.
    TRSGridKind DisplayGridKind() const;
    void SetDisplayGridKind(TRSGridKind Value);
    TRSGridKind DisplayGridKindInEffect() const;
    int32_t DisplayGridLyr() const;
    void SetDisplayGridLyr(int32_t Value);
    // A pixel of the grid layer outlined in HighlightedPixelColor; (-1, -1) for none.
    TPoint HighlightedPixel() const;
    void SetHighlightedPixel(const TPoint& Value);
    TColor HighlightedPixelColor() const;
    void SetHighlightedPixelColor(TColor Value);
    int32_t LayersSnapDist() const;
    void SetLayersSnapDist(int32_t Value);
    // The zone (brush) cursor: its shape and size in bitmap pixels. The size reads as the
    // width when square, else height + width x 10000, and is written the same way.
    TRSCursorShape ZoneCursor() const;
    void SetZoneCursor(TRSCursorShape Value);
    int32_t ZoneCursorSize() const;
    void SetZoneCursorSize(int32_t Value);
    void SetCurrentZoneCursor(TRSCursorShape Value, int32_t Width, int32_t Height);
    TRSCursorShape CurrentZoneCursor() const;
    TSize CurrentZoneCursorSize() const;
    // Where the pointer is (client pixels; the mouse handling sets it), (-1, -1) outside.
    // Asks for a paint of the rectangle the cursor was last drawn in and of the one around
    // the new place (ZoneCursorClientRect), nothing else.
    void SetZoneCursorPos(const TPoint& ClientPos);
    // The client rectangle a zone cursor centred on ClientPos may cover: half-sizes of the
    // zoomed cursor size, at least 13 (the cross).
    TRect ZoneCursorClientRect(const TPoint& ClientPos) const;
    TRect LastZoneCursorRect() const;
    // The pointer's last place as the mouse handling recorded it (client pixels).
    TPoint ZoneCursorPos() const;
    // The canvas the tools draw on in their PaintRect: the front buffer, after the image and
    // before the hints; null outside that call.
    TCanvas* ToolPaintCanvas() const { return fToolPaintCanvas; }
    // Draws a zone cursor outline centred on CenterPt (client pixels) and returns the
    // rectangle it covers; empty for rscsDefault or a centre outside the client.
    TRect PaintZoneCursor(TCanvas& Canvas, TRSCursorShape Shape, const TPoint& CenterPt, int32_t SizeX,
                          int32_t SizeY, bool DrawCrossHair);
    // The rubber band of a polygon being drawn: from the pointer (client pixels) to the
    // polygon's last point (pixels of the current layer). Active false: none.
    void SetPolygonRubberBand(bool Active, const TPoint& LastPoint, const TPoint& MousePos);

    // --- frame playback (rsplaybackclock.h; the view's side in rastrumview_play.cpp) ---
    // Plays the frames or pages of the loaded file on a window timer: each tick seeks the
    // I/O component to the next frame (without progress events), wrapping to the first
    // unless PlayLoop is off, where the last frame stops playback. The frame's own delay
    // (or 1000 ms for TIFF and PDF pages, 100 ms otherwise) is divided by PlaySpeed. A file
    // of one image sets no timer; a failed frame load stops playback.
    bool Playing() const;
    void SetPlaying(bool Value);
    bool PlayLoop() const;
    void SetPlayLoop(bool Value);
    double PlaySpeed() const;
    void SetPlaySpeed(double Value);
    // The running playback timer's interval in milliseconds, 0 when none is set.
    int32_t PlayInterval() const;
    // One playback step, as the timer runs it.
    void PlayFrame();

    // --- transitions (rstransitionplayer.h; the view's side in rastrumview_transition.cpp) ---
    // An animated change from the prepared start picture to the view's current look, drawn
    // by the view's transition engine (made on first use with the view as owner). While it
    // runs the view's own painting is locked and each paint shows the engine's frame.
    bool TransitionRunning() const;
    // Records the current look of the view as the start picture (nothing for an empty
    // client area).
    void PrepareTransition();
    // Runs Effect (a TRSTransitionType ordinal) over Duration milliseconds (1 for 0 or less)
    // from the prepared picture to the view's current look, after making layer 0 current.
    // Nothing runs when no start picture of the client's size was prepared (pan and zoom needs
    // none).
    void RunTransition(int32_t Effect, int32_t Duration);
    // Pan and zoom by a camera move: the rectangles for this client and image, kept to the
    // client's shape.
    void RunTransition(int32_t Effect, int32_t Duration, TRSPanZoomType PanZoomEffect, int32_t iZoomLevel,
                       int32_t Smoothing);
    // Pan and zoom between two rectangles of the image.
    void RunTransition(int32_t Effect, int32_t Duration, const TRect& StartRect, const TRect& EndRect,
                       bool MaintainAspectRatio, int32_t Smoothing);
    void AbortTransition();
    TRSTransitionTiming TransitionTiming() const;
    void SetTransitionTiming(TRSTransitionTiming Value);
    // The engine, made on first use (tests give it a clock of their own through
    // SetTransitionScheduler before the first use).
    TRSTransitionEffects& TransitionEngine();
    void SetTransitionScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler);

    // --- the in-place text editor (rslayertexteditor.h; the view's side in
    // rastrumview_texteditor.cpp) ---
    // A line layer's label or a plain text layer's text is edited in a one-line box laid
    // over the layer, sized and zoomed like it. Positioning never processes pending window
    // events: a zoom or scroll while editing asks for one queued placement. A text layer
    // with formatting opens in a formatted-text box over the layer, loaded with its RichText
    // (or its Text). Ending with SaveChanges writes the text (and RichText) back with one
    // "Edit Layer Text" undo entry, only when it changed; Escape changes nothing.
    // (LayersActivateTextEditor, LayersCancelEditor and LayersEditingLayer are declared with
    // the entry points of the mouse machine.)
    // The one-line editor while a layer above layer 0 is being edited in it, else nullptr.
    TEdit* LayersTextEditor();
    void PositionTextEditor();
    // The view tools install the maker of the formatted-text editor (with its shortcuts);
    // without it the platform's box serves. AutoToolbar: the editor shows its floating
    // formatting toolbar (the view's loShowRichTextToolbar when the editor is made).
    using TRichEditorMaker = std::function<std::unique_ptr<TRichEditBox>(bool AutoToolbar)>;
    static void SetRichEditorMaker(TRichEditorMaker Maker);
    // The rich editor while a formatted layer is being edited, else nullptr.
    TRichEditBox* LayersRichTextEditor();

  private:
    friend class TRSViewLayerTextHost;

  public:
    // --- smooth scrolling and zooming (rssmoothmotion.h; the view's side in
    // rastrumview_smooth.cpp) ---
    // Each step of a smooth scroll or zoom (30 ms timer) covers 1/value of what is left; 0
    // jumps at once. A step that changes nothing, or the primary button held down, ends it
    // (OnFinishSmoothTask). A call while one runs only changes the target.
    int32_t SmoothScrollValue() const;
    void SetSmoothScrollValue(int32_t V);
    int32_t SmoothZoomValue() const;
    void SetSmoothZoomValue(int32_t V);
    void SetViewXYSmooth(int32_t x, int32_t y);
    // ZoomX, ZoomY: the client point to zoom about, (-1, -1) the view's centre.
    void SetZoomSmooth(double Zoom, int32_t ZoomX, int32_t ZoomY);
    bool SmoothScrolling() const;
    bool SmoothZooming() const;
    // One step, as the timers run them.
    void SmoothScrollStep();
    void SmoothZoomStep();
    void StopSmoothScroll();
    void StopSmoothZoom();

    // --- view services (rastrumview_smooth.cpp) ---
    // The view's background as it paints it (style, colours, chessboard, gradient,
    // wallpaper) on ACanvas over (0, 0, iWidth, iHeight); (-1, -1) is the control's size.
    void DrawBackgroundToCanvas(TCanvas& ACanvas, int32_t iWidth, int32_t iHeight);
    // Target shows this view's image about Delay ms late, copied every Interval ms. Raises
    // "Invalid frame interval" for Interval <= 0 and ignores a null target or this view; a
    // negative Delay counts as 0. The posting ends with EndPostFrames or when either view
    // goes away.
    void BeginPostFrames(TRastrumView* Target, int32_t Delay, int32_t Interval);
    void EndPostFrames(TRastrumView* Target);
    int32_t PostFramesCount() const;
    TRSPostFramesTarget* PostFrames(int32_t Index) const;
    // The hint a tool asks the view to show (painted with the overlays).
    void SetInteractionHint(const std::string& Text, int32_t x, int32_t y, const std::string& MinText,
                            bool Center);
    void SetInteractionHintEx(int32_t Op, const std::string& Text, int32_t x, int32_t y, std::string MinText,
                              bool Center);
    // The part of the image shown, in bitmap pixels (inclusive); setting it zooms and
    // scrolls to show that rectangle (its aspect made the display area's first).
    TRect VisibleBitmapRect();
    void SetVisibleBitmapRect(const TRect& Value);
    // The part of the display area the image may cover (client pixels, inclusive).
    void VisibleClientRect(TRect& Rect);
    static std::string RastrumVersion() { return "10.3.0"; }
    // A form of an older version stored MouseInteract with these element names: a result
    // that is not empty replaces the two interaction sets through their setters.
    void LoadOldMouseInteract(const std::vector<std::string>& Names);

    // --- work handed over by other threads (rshandedwork.h; the view's side in
    // rastrumview_handoff.cpp) ---
    // The view belongs to the main thread: a load running on a worker of the I/O component
    // hands what it has for the view (a layered document's layers) to the main thread here
    // instead of touching the view. From any thread; on the main thread Work runs at once.
    // Handed work runs on the main thread in the order handed, only once none of the view's
    // I/O calls runs any more (the call that handed it may still write the image): in
    // WaitForImageReady, which waits for those calls, or, for a view in a window, when the
    // main thread's event loop finds the calls ended (the view polls every 10 ms meanwhile).
    void HandToMainThread(std::function<void()> Work);
    // Work handed and not yet run.
    bool HasHandedWork() const;
    // On the main thread, when no I/O call of the view runs: runs the handed work and
    // returns true when none is left. False (nothing run) on any other thread, while a call
    // runs, or when called again from inside handed work (which then finishes first).
    bool RunHandedWork();

  protected:
    // Frames posted to other views end, and the posts of other views that copy into this one
    // (when this view goes).
    void ReleasePostFrames();

  public:
    // --- layer files and the view state: the view's names of its layer-files part
    // (rsviewlayerfiles.h, rastrumview_layerfile.cpp) and its state stream (rsviewstatestream.h,
    // rastrumview_state.cpp) ---
    // The layers stream: "RASTRUMLAYERS", version 10310, the records' compression format,
    // the record count, the layers rectangle's size, a description, whether the first
    // record is layer 0, an optional JPEG thumbnail, then one layer record per layer, bottom
    // first. Readers parse the whole stream into a list of their own and put it in place
    // only when every record has been read and checked: a stream they refuse returns False
    // and leaves the view exactly as it was.
    //
    // Writes the layers that pass the filters (SelectedOnly: the selected ones only; the
    // image layers and layer 0 left out on request). The thumbnail (SaveThumbnail, and a
    // ThumbnailSize of the settings of 1 or more) is the merged picture with its smaller
    // side brought down to ThumbnailSize. ProgressEvent gets 0 and a percentage per layer.
    void LayersSaveToStream(TStream& Stream, int32_t CompressionFormat = -1, bool SelectedOnly = false,
                            bool ExcludeLayer0 = false, bool ExcludeImageLayers = false,
                            bool SaveThumbnail = false, const TRSProgressEvent& ProgressEvent = nullptr);
    // Replaces the layers by the stream's (layer 0 takes the first record when the stream
    // holds one for it) or, with Append, adds them above the existing ones. False, nothing
    // changed, for a wrong magic, a version below 1 or above 10310, a count or length the
    // stream cannot hold, or any record that does not read.
    bool LayersLoadFromStream(TStream& Stream, bool Append = false,
                              const TRSProgressEvent& ProgressEvent = nullptr);
    // The file forms: every layer, no thumbnail; the file is replaced only when written whole.
    void LayersSaveToFile(const std::string& FileName, int32_t CompressionFormat = -1);
    bool LayersLoadFromFile(const std::string& FileName, bool Append = false);
    // Reads the header of a layers stream: the first 25 bytes (magic, version, compression,
    // count), the size and description (version 7000 on, else 0 and empty), whether layer 0
    // comes first (True before version 8002) and, with ReadThumbnail, the thumbnail, decoded
    // into Thumbnail when one is given (cleared when the stream has none) and skipped
    // otherwise. False for another magic, a version outside 1 .. 10310 or a field the
    // stream does not hold; the stream then stands anywhere in what was read.
    static bool ReadLayersStreamHeader(TStream& Stream, std::array<uint8_t, 25>& Header, int32_t& Width,
                                       int32_t& Height, std::string& Description, bool& Layer0Included,
                                       bool ReadThumbnail, TRSBitmap* Thumbnail);
    // Layers from a file of another kind: an image file (FileFormat 0: detected) replaces
    // the image unless Append and adds no layer (0). Vector-object (25), combined (27) and
    // drawing-exchange files (9001, or a name ending in ".dxf") are read by the vector-object
    // library into a view of its own, whose image replaces this one's unless Append and whose
    // objects become layers: the number of layers added. -1, the view unchanged, for every
    // file that cannot be read (and for those three kinds when that library did not start).
    int32_t LayersImport(const std::string& FileName, TStream* Stream, int32_t FileFormat, bool Append);

    // The view state stream: "RASTRUMVIEWSTATE", version 86, the selection block, zoom,
    // origin, alignments, filter, background, grid, fit flags, the option and interaction
    // sets, scroll bars, the alpha setting, the sizes of the client and the control (not
    // read back) and the layers stream. The reader takes versions 1 to 86; it reads and
    // checks everything (ordinals, sets, zooms from 0.01 to 100000, the selection block, the
    // layers) before anything is applied, and returns False, the view unchanged, otherwise.
    void SaveState(TStream& Stream);
    void SaveState(const std::string& FileName);
    bool LoadState(TStream& Stream);
    bool LoadState(const std::string& FileName);
    // Back to the empty state of a new view: no playback, no selection, no layers but an
    // empty layer 0, default I/O parameters, zoom 100 at the origin, centred, no undo.
    void ResetState();
    // Reads a selection block at the stream's position without applying it and leaves the
    // stream after it; false for a block LoadSelectionFromStream refuses.
    static bool CheckSelectionBlock(TStream& Stream);

  protected:
    // The view's side of its layer files (rastrumview_layerfile.cpp).
    class TLayerFilesHost;
    static std::unique_ptr<IRSViewLayerFilesHost> NewLayerFilesHost(TRastrumView& View);
    // The view's side of its state stream (rastrumview_state.cpp).
    class TStateHost;
    static std::unique_ptr<IRSViewStateHost> NewStateHost(TRastrumView& View);
    // The view's side of its binding (rastrumview_nav.cpp).
    class TBindingHost;
    static std::unique_ptr<IRSViewBindingHost> NewBindingHost(TRastrumView& View);

  public:
    // --- the interaction hint ---
    void LayersEditLabel(int32_t LayerIndex) override { LayersActivateTextEditor(LayerIndex); }
    // Enter, Escape and the layer commands of the keyboard are on (the default).
    bool KeyboardShortcuts() const;
    void SetKeyboardShortcuts(bool V);
    // The hint a tool asked for (SetInteractionHint, rsviewservices.h).
    const std::string& InteractionHint() const;
    const std::string& InteractionHintMinText() const;
    TPoint InteractionHintPos() const;
    bool InteractionHintCentered() const;
    bool EnableInteractionHints() const;
    void SetEnableInteractionHints(bool V);

    // --- window messages, keys, menus, measurement scale (rastrumview_messages.cpp) ---
    // Keys: the interaction tools and OnVirtualKey see every key down and up; OnSpecialKey
    // is asked first about the navigation keys, and the arrows then move the selection or
    // the selected layers (Ctrl: size them; Shift: 10 pixels) or scroll the view.
    void KeyDown(TVirtualKey& Key, const TShiftState& Shift) override;
    void KeyPress(char& Key) override;
    void KeyUp(TVirtualKey& Key, const TShiftState& Shift) override;
    bool WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) override;
    void MoveByArrowKey(TVirtualKey Key, const TShiftState& Shift);
    // The right click: the view's own PopupMenu when it has one; otherwise, with PopupMenus
    // holding a mode that applies, an automatic menu filled by the installed filler (the
    // actions library) or from the command registry's rows (rsviewcontextmenu.h).
    void DoContextPopup(const TPoint& MousePos, bool& Handled) override;
    TRSViewModes PopupMenus() const;
    void SetPopupMenus(const TRSViewModes& V);
    // The mode whose menu a right click at the client point shows (false: none applies).
    bool PopupMenuMode(const TPoint& MousePos, TRSViewMode& Mode);
    TPopupMenu* AutoPopupMenu() const;
    // The image's resolution (kept in the I/O component's parameters).
    int32_t DpiX() const override;
    int32_t DpiY() const override;
    virtual void SetDpiX(int32_t V);
    virtual void SetDpiY(int32_t V);
    virtual void SetDPI(int32_t dpiX, int32_t dpiY);
    // PixelsX image pixels measure ValueX Units (likewise Y). Raises "Invalid TRSUnit" for
    // rsuPixels, "DPI not set" without a resolution and "Invalid scale value" for a value 0.
    void SetScale(int32_t PixelsX, double ValueX, int32_t PixelsY, double ValueY, TRSUnits Units);
    void SetScale(int32_t Pixels, double Value, TRSUnits Units);
    double ScaleX() const override;
    double ScaleY() const override;
    void SetScaleX(double V);
    void SetScaleY(double V);

    // The floating toolbar shown over the view (rsviewhovertoolbar.h) for the modes of
    // AutoToolbars while the view has the focus; setting the set refreshes it at once.
    TRSViewModes AutoToolbars() const;
    void SetAutoToolbars(const TRSViewModes& V);
    // The hover toolbar, null while none is needed.
    IRSViewHoverToolbar* Toolbar() const;
    // Decides whether the hover toolbar shows and in which mode: made, shown, re-made for
    // another mode or layer kind, hidden or freed; then every registered toolbar is asked
    // for an update.
    void UpdateHoverToolbar();
    // Posts WM_VIEWREFRESHTOOLBARS, whose handler runs UpdateHoverToolbar, when a hover
    // toolbar may show or shows (while one notice waits, no second one is posted).
    void RequestToolbarRefresh();

  protected:
    // The view's side of its hover toolbar's holder (rastrumview_hovertoolbar.cpp).
    class THoverHost;
    static std::unique_ptr<IRSViewHoverHost> NewHoverHost(TRastrumView& View);

  public:
    // --- mouse: the window's events (the machine, tools and cursors: rsviewmouse.h) ---
    // Every press, move and release passes the rulers, then the tools that may claim it,
    // then the view's own modes, then every enabled tool.
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseEnterLeave(bool Entered) override;
    double MouseScrollRate() const;
    void SetMouseScrollRate(double Value);
    // A selection or layer is being dragged and the pointer is outside the image area: the
    // auto-scroll timer runs until the pointer is back or the left button is up.
    bool MouseMoveScrolling() const;

    // --- mouse: the view's names of its mouse part (rsviewmouse.h), defined in
    // rastrumview_mouse.cpp ---
    // Zooms to the selection's box and removes the selection (nothing without one of at
    // least 2 x 2 pixels); AspectRatio keeps one zoom for both axes.
    void ZoomSelection(bool AspectRatio);
    // Back to the sets remembered before the colour picker was chosen.
    void RestorePrevMouseInteractions();
    // The sets a state stream or a caller may give, less the modes whose tools are missing.
    TRSMouseInteract AvailableMouseInteract(const TRSMouseInteract& Value) const;
    TRSMouseInteractLayers AvailableMouseInteractLayers(const TRSMouseInteractLayers& Value) const;
    bool ForceALTkey() const;
    void SetForceALTkey(bool Value);
    bool EnableShiftKey() const;
    void SetEnableShiftKey(bool Value);
    // Subtracts (dx, dy) from the remembered pointer positions (the view origin moved).
    virtual void OffsetMousePositions(int32_t dx, int32_t dy);
    // The client point of the last press and the last move.
    TPoint MouseDownPos() const;
    TPoint LastMouseMovePos() const;
    // Starts the auto-scroll timer when the pointer lies outside the image area (a drag step
    // calls it); the timer scrolls, moves the remembered points with the origin and repeats
    // the drag step at the pointer, and stops by itself.
    void MouseAutoScroll();
    // One step of the auto-scroll timer (the timer calls it; tests may too).
    void MouseAutoScrollStep();
    // Cursors: the base cursor (Cursor), a temporary one (SetTempCursor), the base back.
    int32_t Cursor() const;
    void SetCursor(int32_t Value);
    int32_t CurrentCursor() const;
    void SetTempCursor(int32_t Value, bool bOnMouseDown);
    void RestoreCursor();
    bool IsCursorCustom() const;
    bool AutoCursors() const;
    void SetAutoCursors(bool Value);
    // The tools, in creation order (rsxuserinteractions.h). The getters make the tool on
    // first use from its registered factory (nullptr when none is registered).
    const std::vector<std::unique_ptr<TRSUserInteraction>>& UserInteractions() const;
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
    // True while an enabled tool places or moves a layer's point (the layer points tool):
    // the keys that would remove whole layers leave the layers alone then.
    bool ToolsBusyWithPoint();
    void ToolsImageChanged();
    void ToolsVirtualKey(uint32_t VKey, uint32_t KeyData, bool KeyDown);
    bool ToolsCharInput(uint32_t CharCode);
    // The tool that lays out content of its own and maps the layers' coordinates onto it (the
    // PDF viewer's continuous layout: x and y are counted on the current page), or null. The
    // tool sets itself while enabled and clears itself; the view asks it through MapLayerCoord.
    void SetLayerMapper(TRSUserInteraction* Tool);
    TRSUserInteraction* LayerMapper() const;

    // --- touch gestures and pen input (rastrumview_gestures.cpp) ---
    // The gesture options (made on first use); switching a kind on or off asks the window
    // system for the gestures anew.
    TRSViewerGestures& Gestures();
    // Offers a gesture step to OnRastrumGesture; Handled ends the view's own handling.
    virtual void DoGestureEvent(const TGestureInfo& Info, bool& Handled);
    // The gestures the options ask for (empty while every kind is off).
    std::vector<TGestureConfig> GestureConfigRecords() const;
    const TRSGestureState& GestureState() const;
    const TRSPenState& PenState() const;
    // A pen update: OnPointer, OnPointerEx and the first enabled cursor tool hear of it.
    void PointerUpdateMessage(const TPenPointerInfo& Info) override;
    // A gesture step: zoom, pan, layer move and layer turn by the options; true when taken.
    bool GestureMessage(const TGestureInfo& Info) override;

    // ===== Entry points of the mouse machine implemented by the layer drags, the in-place
    // text editor and the window's keys (each keeps the contract written here). =====
    // Layer press with move, resize or rotate in MouseInteractLayers (left, or right with
    // rssoRightButtonSelectLayers): starts a move, resize, rotation or centre drag, or a
    // rubber band of layers (sets fDragSelectingLayers); fLayerMoved is already false.
    virtual void LayerMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // A captured move: one step of the layer drag in progress; true when a drag took it.
    virtual bool LayerMouseMove(TShiftState Shift, int32_t X, int32_t Y);
    // Left release: ends the layer drag in progress (one undo entry per drag, none for a
    // click) and, with mlRotateLayers, selects the layer under a click without movement.
    virtual void LayerMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // A layer drag (move, resize, rotation or its centre) is in progress.
    virtual bool LayerDragActive() const;
    // The in-place text editor: starts editing a text or line layer, ends it (writing the
    // text back with SaveChanges), the layer being edited (-1 none).
    virtual void LayersActivateTextEditor(int32_t LayerIdx);
    virtual void LayersCancelEditor(bool SaveChanges);
    virtual int32_t LayersEditingLayer() const;
    // The properties dialog of a layer (an index outside the list: the current layer); true
    // when confirmed. The "Layer Properties" undo entry holds the layers as they were before
    // the dialog and is recorded only when the dialog was confirmed and changed something
    // (AutoUndo and loAutoUndoChangesByUser), so a cancelled dialog leaves the undo list as
    // it was. False without an installed dialog (SetLayerPropertiesDialog).
    virtual bool LayersShowPropertiesDialog(int32_t LayerIdx);
    // A new layer of Kind at InsertPos (-1: above the current layer) with its properties
    // dialog; Cancel removes it again and leaves no undo entry, OK records the insertion.
    // False without an installed dialog (nothing is inserted then). Image layers get no file
    // prompt yet: PromptForImage is not consulted (the layer option alone would decide).
    virtual bool LayersNewLayerDialog(TRSLayerKind LayerKind, bool PromptForImage, int32_t InsertPos);
    // The brush-properties dialog for the active painting tool (ApplyAll: for the paint, clone
    // and retouch brushes at once); after OK the view is repainted. False when no dialog is
    // installed (SetBrushPropertiesDialog) or the user cancelled.
    bool BrushShowPropertiesDialog(bool ApplyAll);
    // ===== end of the entry points =====

  protected:
    void DoViewChange(int32_t Change);
    void DoViewChanging(int32_t Change, double& Value);
    void DoViewChanging(int32_t Change, int32_t& Value);

    TRSItemStack<TRSLayer> fLayers; // the layers, bottom first, and the current one
    void ComposeBackBuffer(const TRect& Part);
    int32_t DragCacheLayer() const;
    std::vector<double> DragCacheKey(const TRSBitmap& ABitmap, int32_t Below);
    void DropDragCache();

    // The window was shown or hidden: the selection timer follows.
    void ShownChanged(bool Shown) override;

    // Overlays drawn into the composed image (PaintToEx): the pixel grid (the selection's fill
    // and dimming are the selection's PaintSelectionOverlay).
    void PaintPixelGrid(TRSBitmap& ABitmap);
    // Overlays drawn over the composed image in the window, through the front buffer.
    bool HasWindowOverlays() const;
    void PaintWindowOverlays(TBitmap& Front, const TRect& Rect);
    // A running or paused video's picture over the image's drawn rectangle within Rect: Front
    // when there is none, else a copy of Front with it (the video front buffer).
    TBitmap* PaintVideo(TBitmap* Front, const TRect& Rect);

    // Both ends of the navigator link dropped, from whichever side.
    void ReleaseNavigator();

  private:
    void ApplyScrollBars();
};

} // namespace rs
