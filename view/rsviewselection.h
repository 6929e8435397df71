#pragma once
// The image view's selection (TRSViewSelection): the view side of the selection over its
// model (rsselectionmodel.h): the shapes and mask operations in the view's coordinates, the
// outline with its grips, grid and marching ants, the timer that moves them, the transfers
// between the selection and bitmaps, the selection block in streams and files, and the
// gestures the view's mouse machine runs. The view holds it in a unique_ptr and keeps each
// public name (View->SelectEllipse, View->SelX1) as a one-line forward; code that needs the
// part itself includes this header.
//
// It asks its holder (IRSViewSelectionHost: the image view) only what it cannot know: the
// image bitmap, the coordinate conversion, the paint and update locks and requests, and the
// notices. The definitions live in rsviewselection.cpp (shapes, mask operations, measures),
// rsviewselection_outline.cpp (outline, grips, timer), rsviewselection_transfer.cpp (bounds
// and transfers) and rsviewselection_stream.cpp (the stored block).
//
// Coordinates given to the operations are client coordinates with rssbClientArea and bitmap
// coordinates (top row 0) with rssbBitmap. The mask stores its rows bottom row first;
// TRSMask::GetScanLine (Row) takes a bitmap row (top row 0) and is the one place that
// converts. Every reader and writer of mask rows here goes through it or through the mask's
// pixel access.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsselectionmodel.h"
#include "rsselectiontypes.h"

namespace rs {

class TBitmap;
class TCanvas;
class TObject;
class TRSBitmap;
class TRSChromaKeyOptions;
class TRSVectorizedSelection;
class TStream;
class TTimer;
struct TRSDrawingInfo;

// What the selection asks of the view that holds it.
class IRSViewSelectionHost {
  public:
    virtual ~IRSViewSelectionHost() = default;

    // ---- the image ----
    // Waits until a loading image is ready.
    virtual void WaitForImageReady() = 0;
    // The image bitmap (layer 0's or a lent one), and whether it may be used now (not while
    // it is being replaced).
    virtual TRSBitmap* ImageBitmap() = 0;
    virtual bool ImageValid() = 0;
    // The alpha channel is in use.
    virtual bool AlphaEnabled() = 0;
    virtual TColor Background() = 0;
    // The image's resolution.
    virtual int32_t DpiX() = 0;
    virtual int32_t DpiY() = 0;
    // The current layer's position ((0, 0) without one) and its drawing in the client
    // (nullptr without a current layer).
    virtual TPoint CurrentLayerPos() = 0;
    virtual const TRSDrawingInfo* CurrentLayerDrawing() = 0;
    // The holder is a navigator: its selection is a frame that is never rasterised.
    virtual bool IsNavigator() = 0;

    // ---- coordinates: client to bitmap (truncating) and back (rounding), the zoom ----
    virtual int32_t XScr2Bmp(int32_t X) = 0;
    virtual int32_t YScr2Bmp(int32_t Y) = 0;
    virtual int32_t XBmp2Scr(int32_t X) = 0;
    virtual int32_t YBmp2Scr(int32_t Y) = 0;
    virtual double ZoomX() = 0;
    virtual double ZoomY() = 0;
    virtual int32_t ClientWidth() = 0;
    virtual int32_t ClientHeight() = 0;

    // ---- painting and updating ----
    virtual bool Visible() = 0;
    virtual bool HasParentWindow() = 0;
    virtual bool CanPaint() = 0;
    // Painting is locked (LockPaint without its unlock yet).
    virtual bool PaintLocked() = 0;
    virtual void LockPaint() = 0;
    virtual void UnlockPaint() = 0;
    virtual void LockUpdate() = 0;
    virtual void UnlockUpdate() = 0;
    // Gives the update lock back without updating.
    virtual void UnlockUpdateEx() = 0;
    virtual void InvalidateClient() = 0;
    virtual void InvalidateClientRect(const TRect& Rect) = 0;
    // The composed image must be made again (the selection's fill or dimming changed).
    virtual void BackBufferChanged() = 0;
    // An update of the view; SelectionChanged gives the selection as its reason.
    virtual void Update(bool SelectionChanged) = 0;
    // The image's pixels changed (ImageChange with Source).
    virtual void ImageChange(int32_t Source) = 0;
    // A hover toolbar follows the selection.
    virtual void RequestToolbarRefresh() = 0;
    // The rectangle the outline was last drawn in, in client pixels (the navigator's frame).
    virtual void OutlineDrawnAt(const TRect& Rect) = 0;

    // ---- the settling countdowns the selection timer runs ----
    // Ticks of the countdown after a zoom or scroll.
    virtual int32_t SettleTicks() = 0;
    // The view's own countdown runs (the full quality after a zoom or scroll).
    virtual bool ViewSettling() = 0;
    // One tick of the view's countdown.
    virtual void ViewSettleTick() = 0;
    // A tool's preview waits for the selection to settle.
    virtual bool ToolsNeedBackBufferUpdate() = 0;

    // ---- the view's own operations the selection calls (a descendant may extend them) ----
    virtual void EndSelect() = 0;
    virtual void Deselect() = 0;
    virtual void DrawSelectionGrid(TBitmap& Dest, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) = 0;
    // OnDrawPolygon, for each point of the outline drawn.
    virtual void DrawPolygon(int32_t Polygon, int32_t Point, int32_t X, int32_t Y) = 0;

    // ---- another view as a copy's destination ----
    // The image bitmap of Dest when Dest is another image view (not the holder); null otherwise.
    virtual TRSBitmap* PeerBitmap(TObject* Dest) = 0;
    // That view holds the copy now: it takes the holder's background, updates and is told its
    // image changed.
    virtual void PeerCopied(TObject* Dest) = 0;
};

class TRSViewSelection {
  public:
    explicit TRSViewSelection(IRSViewSelectionHost& Host);
    ~TRSViewSelection();
    TRSViewSelection(const TRSViewSelection&) = delete;
    TRSViewSelection& operator=(const TRSViewSelection&) = delete;

    // The mask, the polygons and what is selected.
    TRSSelectionModel& Model() { return *fSelection; }
    const TRSSelectionModel& Model() const { return *fSelection; }
    // The outline's points in bitmap coordinates, separators included.
    std::vector<TPoint> PolySelection() const;

    // ---- settings ----
    TRSSelectionBase SelectionBase = TRSSelectionBase::rssbClientArea;
    int32_t MagicWandSize = 1;
    int32_t MagicWandTolerance = 15;
    TRSMagicWandMode MagicWandMode = TRSMagicWandMode::rswInclusive;
    bool MagicWandMaxFilter = false;
    // -1 free, -2 at least SelectionAbsWidth x SelectionAbsHeight, > 0 height / width.
    double SelectionAspectRatio = -1;
    int32_t SelectionAbsWidth = 100, SelectionAbsHeight = 100;
    bool DelayDisplaySelection = true;
    TRSGripStyle GripStyle;
    bool ExtendedGrips = true;
    int32_t SelectionGridWidth = 1, SelectionGridHeight = 1;
    // The selection-stable countdown (the outline of a mask animates when it ran out).
    int32_t SelStable = 0;

    // ---- the gestures under way (the view's mouse machine runs them) ----
    bool PolySelecting = false, LassoSelecting = false, RectSelecting = false, CircSelecting = false;
    // 0 while the selection is dragged, -1 otherwise.
    int32_t SelectMoving = -1;
    TRSGrip SelectResizing = TRSGrip::rsNone;
    bool RectMoving = false;
    int32_t StartingPolyCount = 0;
    // The selection changed during this press (OnSelectionChange at the release).
    bool SelChangedByMouse = false;
    // The grip or selection drag of this press happened.
    bool SelGripDragged = false;

    // ---- settings with effects ----
    TRSSelectionOptions Options() const { return fSelectionOptions; }
    void SetOptions(const TRSSelectionOptions& Value);
    // A ratio other than 0 makes new selections sizeable (rssoSizeable), 0 takes that away.
    void SetSelectionAspectRatio(double V);
    void SetMaskDepth(int32_t Value);
    void SetIntensity(int32_t Value);
    TColor MarkOuterColor() const { return fMarkOuterColor; }
    void SetMarkOuterColor(TColor Value);
    int32_t MarkOuterAlpha() const { return fMarkOuterAlpha; }
    void SetMarkOuterAlpha(int32_t Value);
    void SetVisible(bool Value);
    TRSChromaKeyOptions& ChromaKeyOptions() { return *fChromaKeyOptions; }
    void SetSelColor1(TColor Value);
    void SetSelColor2(TColor Value);
    // The grips' look in one call (the view's SetSelectionGripStyle); nothing repaints.
    void SetGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle, int32_t GripSize,
                      bool Extended, TRSGripShape Shape);
    void GetGripStyle(TColor& GripColor1, TColor& GripColor2, TBrushStyle& GripBrushStyle, int32_t& GripSize,
                      bool& Extended, TRSGripShape& Shape) const;
    int32_t DelayTimer() const { return fDelayTimer; }
    void SetDelayTimer(int32_t Value);
    void SetSelectionGridSize(int32_t Value);
    // Restarts the selection-stable countdown.
    void RestartSettling();
    int32_t AniCounter() const { return fAniCounter; }
    int32_t OutlineDrawTime() const { return fOutlineDrawTime; }

    // ---- shapes and mask operations (rsviewselection.cpp) ----
    void Select(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSSelOp Op);
    void SelectEllipse(int32_t CenterX, int32_t CenterY, int32_t Width, int32_t Height, TRSSelOp Op);
    void SelectRoundRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t RoundWidth,
                         int32_t RoundHeight, TRSSelOp Op);
    void SelectMagicWand(int32_t x, int32_t y, TRSSelOp Op);
    void SelectColors(TRGB StartColor, TRGB EndColor, TRSSelOp Op);
    void SelectColors(int32_t ColorIndex, TRSSelOp Op);
    void SelectNonAlpha(TRSSelOp Op);
    void SelectChromaKey(TRSSelOp Op);
    void SelectChromaKey(int32_t KeyPixelX, int32_t KeyPixelY, TRSSelOp Op);
    void SelectCustom();
    void EndSelect();
    // Nothing selected, no gesture under way.
    void Deselect();
    void AddSelPoint(int32_t x, int32_t y);
    void AddSelBreak();
    void DelLastSelPoint();
    void AddSelCurve(int32_t EndX, int32_t EndY, double RadiusMult, int32_t PtCount);
    void MoveSelection(int32_t MoveX, int32_t MoveY, bool Sizing);
    bool IsPointInsideSelection(int32_t x, int32_t y);
    void MakeSelectionFeather(double radius);
    void MakeSelectionAntiAliased(TResampleFilter Filter);
    void CopyFromPolygon(TBitmap* Source, const TPoint* Polygon, int32_t PolygonLen, TPoint Position);
    void CopyToPolygon(TBitmap* Dest, const TPoint* Polygon, int32_t PolygonLen, TPoint Position);
    void InvertSelection();
    double CalcSelectionArea(TRSUnits Units);
    TPoint CalcSelectionCentroid();
    double CalcSelectionLen(TRSUnits Units);

    // ---- the pieces the mouse machine builds its gestures from ----
    // The bitmap the selection works on, or nullptr when there is none or it is too large
    // (the mask is kept at its size).
    TRSBitmap* SelectionBitmap();
    // Keeps the mask at the bitmap's size (the view's Update calls it when the size changed).
    void SyncSelectionMaskSize();
    // A point in the selection base converted to bitmap coordinates.
    TPoint SelToBmp(int32_t x, int32_t y, bool Clamp);
    // The rectangle core of Select.
    void SelectRectCore(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSSelOp Op, bool Square,
                        bool PushInside);
    // Adds n points of the ellipse of Width x Height about (cx, cy) (n <= 0: one per pixel
    // of the smaller radius' circumference, at least 50), clamped to the bitmap.
    void AddEllipseSelPoints(int32_t cx, int32_t cy, int32_t n, int32_t Height, int32_t Width);
    // Appends a bitmap point (clamped), selected, outline shown.
    void AddSelPointBmp(int32_t x, int32_t y);
    void MoveSelectionBy(int32_t ox, int32_t oy);
    // Shows the outline (Enabled); hiding clears Enabled and repaints.
    void ShowSelectionOutline();
    void HideSelectionOutline();
    // The outline's trace dropped, the back buffer marked and a repaint asked for unless
    // painting is locked.
    void SelectionRepaint();
    // A shape is being drawn, a grip dragged or a rectangle moved: the outline is ahead of
    // the mask.
    bool OutlineBeingEdited() const;

    // ---- bounds and transfers (rsviewselection_transfer.cpp) ----
    int32_t SelX1();
    int32_t SelY1();
    int32_t SelX2();
    int32_t SelY2();
    TRSRectangle SelectedRect();
    void SetSelectedAreaAlpha(int32_t Alpha);
    void ApplyBitmapToSelection(TBitmap* SrcBitmap, bool MaintainAspectRatio, bool CanStretch);
    void ApplyBitmapToSelection(TRSBitmap* SrcBitmap, bool MergeAlpha, bool MaintainAspectRatio,
                                bool CanStretch);
    void CopySelectionToBitmap(TRSBitmap* DestBitmap, bool FillBackground);
    void CopySelectionToBitmap(TBitmap* DestBitmap, bool FillBackground);
    // The selection (or the whole image) into a class-library bitmap.
    void AssignSelTo(TBitmap* Dest);
    // The same into Dest, a class-library bitmap or another image view (which is then told);
    // raises "Invalid Dest" for anything else, the holder itself included, after the check
    // for an image layer.
    void AssignSelToObject(TObject* Dest);
    void CopyToBitmapWithAlpha(TBitmap* Dest, int32_t DestX, int32_t DestY);
    void SetSelectedPixelsColor(TRGB Color);
    void SetAlphaRangePixelsColor(int32_t AlphaMin, int32_t AlphaMax, TRGB Color);
    // The image bitmap (mask kept at its size); raises "Method only supported for image
    // layers" without one.
    TRSBitmap* ImageLayerBitmapOrRaise();

    // ---- the stored block (rsviewselection_stream.cpp) ----
    void SaveSelectionToStream(TStream& Stream);
    bool LoadSelectionFromStream(TStream& Stream, TRSRSOptions Options);
    bool MergeSelectionFromStream(TStream& Stream);
    void SaveSelectionToFile(const std::string& FileName);
    bool LoadSelectionFromFile(const std::string& FileName, TRSRSOptions Options);
    bool MergeSelectionFromFile(const std::string& FileName);
    void SaveSelection();
    bool RestoreSelection(bool Remove, TRSRSOptions Options);
    bool DiscardSavedSelection();
    // Whether the stream holds a whole block this part would read (the stream's position is
    // then past it, or undefined when it was refused).
    static bool CheckBlock(TStream& Stream);

    // ---- outline, grips and animation (rsviewselection_outline.cpp) ----
    // Advances the dashes when Sender is the selection timer (and nothing is being dragged),
    // asks for a paint of the outline and keeps the timer running only while it is needed.
    void DrawSelectionOutline(TObject* Sender);
    void SelectionTimerTick();
    bool SelectionTimerRunning() const;
    int32_t SelectionTimerInterval();
    // The window was hidden: the timer stops.
    void StopTimer();
    // Runs the selection timer while an animated outline is shown or a settling countdown
    // is pending, and only while the view is shown.
    void UpkeepSelectionTimer();
    // The outline is to be drawn over the composed image.
    bool OutlineShown() const;
    // The outline, its grips and grid drawn into Dest (client pixels) within Clip.
    void PaintSelectionOutline(TBitmap& Dest, const TRect& Clip);
    void DrawSelectionGrid(TBitmap& Dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The selection's fill and outer dimming drawn into the composed image.
    void PaintSelectionOverlay(TRSBitmap& ABitmap);
    // The mask's traced border is stale (the mask or the composed image changed).
    void DropMaskOutline() { fMaskOutline.Valid = false; }
    TRSGrip GetGripAt(int32_t x, int32_t y);
    TRSGrip SelectionGripAt(int32_t x, int32_t y, const TShiftState& Shift);
    int32_t CanMoveSelectionAt(int32_t x, int32_t y, const TShiftState& Shift);
    void BeginSelectionGripDrag(TRSGrip Grip);
    TRSGrip SelectionGripResize(TRSGrip Grip, int32_t x, int32_t y, bool Exact, bool KeepAspect);
    void EndSelectionGripDrag();

  private:
    int32_t SelSizeToBmpX(int32_t v);
    int32_t SelSizeToBmpY(int32_t v);
    void BeginSelShape(TRSSelOp Op);
    // Appends a bitmap point clamped to 0..width, 0..height.
    void AddClampedSelPoint(int32_t x, int32_t y);
    int32_t PrepareMaskOp(TRSSelOp Op);
    // Ends an operation that wrote the mask directly: Selected, outline, back buffer, paint.
    void FinishMaskOp();
    // The selection's bounds come from the outline, not the mask (SelX1 and the others).
    bool SelBoundsFromOutline();
    // Runs Copy on the image's class-library form and takes its changes back, restoring the
    // image's storage; false (nothing run) without an image or without Other.
    bool WithImageTBitmap(TBitmap* Other, const std::function<void(TBitmap* Image)>& Copy);
    TTimer& SelectionTimer();
    bool OutlineIsVector() const;
    TRect OutlineClientRect();
    void InvalidateOutline();
    bool SideGrips() const;
    void PaintSelectionGrips(TBitmap& Dest);
    void RebuildSelectionBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The mask's border pixels (client pixels) as last traced, with what they were traced
    // from (the layer's drawn and source rectangles, the mask's size, depth and box): a
    // timer step only stamps them again in the new phase. A selection change or a
    // recomposed back buffer drops them; another key traces them again.
    struct TMaskOutlineTrace {
        bool Valid = false;
        std::array<int32_t, 15> Key{};
        TRect Scanned{0, 0, 0, 0};
        TRect Bounds{0, 0, 0, 0}; // the border pixels' box (right and bottom exclusive)
        std::vector<TRect> Rects; // the 32-pixel tiles they cross, as runs along each row
        std::vector<TPoint> Points;
    };
    // The trace for the current layer's drawing (traced now when stale); nullptr without a
    // current layer.
    const TMaskOutlineTrace* MaskOutlineTrace();

    IRSViewSelectionHost& fHost;
    std::unique_ptr<TRSSelectionModel> fSelection;
    TRSSelectionOptions fSelectionOptions{TRSSelectionOption::rssoAnimated,
                                          TRSSelectionOption::rssoSizeable,
                                          TRSSelectionOption::rssoMoveable,
                                          TRSSelectionOption::rssoCanScroll,
                                          TRSSelectionOption::rssoAllowMoveByKeyboard,
                                          TRSSelectionOption::rssoCircleSizeable};
    std::unique_ptr<TRSChromaKeyOptions> fChromaKeyOptions;
    std::unique_ptr<TTimer> fAnimPolyTimer;
    // The box at the start of a grip drag.
    int32_t flx1 = 0, fly1 = 0, flx2 = 0, fly2 = 0;
    int32_t fAniCounter = 0;
    int32_t fDelayTimer = -20;
    int32_t fOutlineDrawTime = 0;
    TColor fMarkOuterColor = static_cast<TColor>(0xFFFFFF);
    int32_t fMarkOuterAlpha = -1;
    TMaskOutlineTrace fMaskOutline;
};

// One grip of a selection or a layer: Rect drawn in Style's colours with a solid one-pixel
// pen in copy mode, as a rectangle (rsgsBox) or an ellipse (rsgsCircle).
void PaintGripShape(TCanvas& Canvas, const TRSGripStyle& Style, const TRect& Rect);

} // namespace rs
