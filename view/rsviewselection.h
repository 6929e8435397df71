#pragma once
// The image view's selection (TRSViewSelection): its state and every operation on it,
// a public base of TRastrumView, so the view keeps each name (View->SelectEllipse,
// View->SelX1) while this header holds them. The definitions live in the view's selection
// units (rastrumview_select.cpp, rastrumview_seltransfer.cpp, rastrumview_selstream.cpp,
// rastrumview_outline.cpp); what a selection operation needs of the view beyond its own
// state it reaches through View(). Files that work only with the selection's types include
// rsselectiontypes.h instead.
//
// One selection over the image bitmap, held twice: the mask (the truth for every
// consumer; as large as the bitmap, 1 or 8 bits per pixel) and the polygon list (bitmap
// coordinates, for the outline and the grips). Coordinates given to the operations are
// client coordinates with rssbClientArea and bitmap coordinates (top row 0) with
// rssbBitmap. The mask stores its rows bottom row first; TRSMask::GetScanLine (Row) takes
// a bitmap row (top row 0) and is the one place that converts. Every reader and writer
// of mask rows here goes through it or through the mask's pixel access.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rastrumview_records.h"
#include "rsdefs.h"
#include "rsselectionmodel.h"
#include "rsselectiontypes.h"
#include "rsvectorizedselection.h"
#include "rsviewpart.h"

namespace rs {

class TBitmap;
class TMemoryStream;
class TObject;
class TRastrumView;
class TRSBitmap;
class TRSMask;
class TStream;
class TTimer;

class TRSViewSelection : public TRSViewPart<TRSViewSelection>, protected TRSViewSelectionRecord {
  public:
    TRSVectorizedSelection& VectorizedSelection() { return fSelection->Outline(); }
    int32_t SelectionMaskDepth() const { return fSelection->MaskDepth(); }
    // 1 or 8 (anything else is ignored): converts the mask and sets the intensity to 1 or 255.
    void SetSelectionMaskDepth(int32_t Value);
    int32_t SelectionIntensity() const { return fSelection->Intensity(); }
    // Limited to 1..255 (1 on a 1-bit mask); an 8-bit selection takes the new strength.
    void SetSelectionIntensity(int32_t Value);
    TRSSelectionBase SelectionBase() const { return fSelectionBase; }
    void SetSelectionBase(TRSSelectionBase V) { fSelectionBase = V; }
    TRSSelectionOptions SelectionOptions() const { return fSelectionOptions; }
    // The dimming outside the selection (rssoMarkOuter): colour and opacity (-1: the mask's
    // own default).
    TColor MarkOuterColor() const { return fMarkOuterColor; }
    void SetMarkOuterColor(TColor Value);
    int32_t MarkOuterAlpha() const { return fMarkOuterAlpha; }
    void SetMarkOuterAlpha(int32_t Value);
    void SetSelectionOptions(const TRSSelectionOptions& Value);
    bool VisibleSelection() const { return fSelection->Outline().Enabled; }
    void SetVisibleSelection(bool Value);
    int32_t MagicWandSize() const { return fMagicWandSize; }
    void SetMagicWandSize(int32_t V) { fMagicWandSize = V; }
    int32_t MagicWandTolerance() const { return fMagicWandTolerance; }
    void SetMagicWandTolerance(int32_t V) { fMagicWandTolerance = V; }
    TRSMagicWandMode MagicWandMode() const { return fMagicWandMode; }
    void SetMagicWandMode(TRSMagicWandMode V) { fMagicWandMode = V; }
    bool MagicWandMaxFilter() const { return fMagicWandMaxFilter; }
    void SetMagicWandMaxFilter(bool V) { fMagicWandMaxFilter = V; }
    TRSChromaKeyOptions& ChromaKeyOptions() { return *fChromaKeyOptions; }
    double SelectionAspectRatio() const { return fSelectionAspectRatio; }
    // A ratio other than 0 makes new selections sizeable (rssoSizeable), 0 takes that away.
    void SetSelectionAspectRatio(double V);
    int32_t SelectionAbsWidth() const { return fSelectionAbsWidth; }
    void SetSelectionAbsWidth(int32_t V) { fSelectionAbsWidth = V; }
    int32_t SelectionAbsHeight() const { return fSelectionAbsHeight; }
    void SetSelectionAbsHeight(int32_t V) { fSelectionAbsHeight = V; }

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
    int32_t PolySelCount() const { return fSelection->Outline().PointsCount(); }
    const TPoint* PolySelPoints() const { return fSelection->Outline().Points(); }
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
    int32_t SavedSelectionsCount() const { return static_cast<int32_t>(fSelection->Saved().size()); }

    // Transfers (rastrumview_seltransfer.cpp). Bounds are bitmap coordinates, inclusive:
    // the outline's box while it is being drawn or resized, else the mask's box.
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
    void CopySelectionToRSBitmap(TRSBitmap* DestBitmap, bool FillBackground = true) {
        CopySelectionToBitmap(DestBitmap, FillBackground);
    }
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

    // Outline, grips and animation (rastrumview_outline.cpp). The outline is drawn into the
    // front buffer (the back buffer with the outline over it) while the view paints; the
    // selection timer moves the dashes and asks for a paint of the outline's rectangle.
    TColor SelColor1() const { return fSelection->Outline().Color1; }
    void SetSelColor1(TColor Value);
    TColor SelColor2() const { return fSelection->Outline().Color2; }
    void SetSelColor2(TColor Value);
    // Positive: fixed timer interval in ms; negative: the interval follows the time a mask
    // outline takes (max (210, time x 100 / -DelayTimer)).
    int32_t DelayTimer() const { return fDelayTimer; }
    void SetDelayTimer(int32_t Value);
    bool DelayDisplaySelection() const { return fDelayDisplaySelection; }
    void SetDelayDisplaySelection(bool V) { fDelayDisplaySelection = V; }
    // Whether the selection-stable countdown has run out (the outline of a mask animates and
    // the delayed previews of the tools show); setting it, whatever the value, restarts the
    // countdown (a brush stroke with feathering does so on every painted move).
    bool RS_SelIsStable() const { return fSelStable == 0; }
    void SetRS_SelIsStable(bool Value);
    TRSGripStyle& GripStyle() { return fGripStyle; }
    bool ExtendedGrips() const { return fExtendedGrips; }
    void SetExtendedGrips(bool V) { fExtendedGrips = V; }
    int32_t SelectionGridWidth() const { return fSelectionGridWidth; }
    void SetSelectionGridWidth(int32_t V) { fSelectionGridWidth = V; }
    int32_t SelectionGridHeight() const { return fSelectionGridHeight; }
    void SetSelectionGridHeight(int32_t V) { fSelectionGridHeight = V; }
    int32_t SelectionGridSize() const { return std::max(fSelectionGridWidth, fSelectionGridHeight); }
    void SetSelectionGridSize(int32_t Value);
    int32_t AniCounter() const { return fAniCounter; }
    // Advances the dashes when Sender is the selection timer (and nothing is being dragged),
    // asks for a paint of the outline and keeps the timer running only while it is needed.
    void DrawSelectionOutline(TObject* Sender, bool SkipWhenCanvasLocked);
    // One step of the selection timer.
    void SelectionTimerTick();
    bool SelectionTimerRunning() const;
    int32_t SelectionTimerInterval();
    // Milliseconds the last mask outline took to draw (tracing it included when it was
    // traced anew), which the adaptive interval follows.
    int32_t OutlineDrawTime() const { return fOutlineDrawTime; }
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
    std::function<void(TObject* Sender, int32_t Polygon, int32_t Point, int32_t x, int32_t y)> OnDrawPolygon;

    std::function<void(TObject* Sender)> OnSelectionChanging;
    std::function<void(TObject* Sender)> OnSelectionChange;
    std::function<void(TObject* Sender)> OnBeforeSelectionChange;

  protected:
    TRSViewSelection();
    ~TRSViewSelection();

    // The mask, the polygons and what is selected (rsselectionmodel.h).
    std::unique_ptr<TRSSelectionModel> fSelection;
    TRSSelectionOptions fSelectionOptions{TRSSelectionOption::rssoAnimated,
                                          TRSSelectionOption::rssoSizeable,
                                          TRSSelectionOption::rssoMoveable,
                                          TRSSelectionOption::rssoCanScroll,
                                          TRSSelectionOption::rssoAllowMoveByKeyboard,
                                          TRSSelectionOption::rssoCircleSizeable};
    std::unique_ptr<TRSChromaKeyOptions> fChromaKeyOptions;
    std::unique_ptr<TTimer> fAnimPolyTimer;
    int32_t flx1 = 0, fly1 = 0, flx2 = 0, fly2 = 0;
    std::unique_ptr<TBitmap> fFrontBuffer;

    // Selection helpers (rastrumview_select*.cpp).
    // The bitmap the selection works on, or nullptr when there is none or it is too large.
    TRSBitmap* SelectionBitmap();
    // Shows the outline (Enabled) and draws it; hiding clears Enabled and repaints.
    virtual void ShowSelectionOutline();
    virtual void HideSelectionOutline();
    // Marks the back buffer and repaints unless painting is locked.
    void SelectionRepaint();
    // A point or size in the selection base converted to bitmap coordinates.
    TPoint SelToBmp(int32_t x, int32_t y, bool Clamp);
    int32_t SelSizeToBmpX(int32_t v) const;
    int32_t SelSizeToBmpY(int32_t v) const;
    // Begins a shape with Op (clears for replace; value 0 for subtract).
    void BeginSelShape(TRSSelOp Op);
    // Appends a bitmap point clamped to 0..width, 0..height.
    void AddClampedSelPoint(int32_t x, int32_t y);
    // Prepares the mask for an operation that writes it directly and returns the value to
    // write: replace clears list and mask, subtract rasterises and clears the list (0).
    int32_t PrepareMaskOp(TRSSelOp Op);
    // Ends an operation that wrote the mask directly: Selected, outline, back buffer, paint.
    void FinishMaskOp();
    // Keeps the mask at the bitmap's size (called by Update when the size changed).
    void SyncSelectionMaskSize();
    // The rectangle core of Select.
    void SelectRectCore(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSSelOp Op, bool Square,
                        bool PushInside);
    void MoveSelectionBy(int32_t ox, int32_t oy);
    // The image bitmap (mask kept at its size); raises "Method only supported for image
    // layers" without one.
    TRSBitmap* ImageLayerBitmapOrRaise();
    // A shape is being drawn, a grip dragged or a rectangle moved: the outline is ahead of
    // the mask.
    bool OutlineBeingEdited() const;
    // The selection's bounds come from the outline, not the mask (SelX1 and the others).
    bool SelBoundsFromOutline() const;
    // Outline helpers (rastrumview_outline.cpp).
    TTimer& SelectionTimer();
    // Runs the selection timer while an animated outline is shown or a settling countdown
    // is pending, and only while the view is shown.
    void UpkeepSelectionTimer();
    bool OutlineIsVector() const;
    bool OutlineShown() const;
    TRect OutlineClientRect();
    void InvalidateOutline();
    bool SideGrips() const;
    // The back buffer's Rect copied into the front buffer with the window overlays and the
    // selection outline over it (the back buffer itself when there is neither).
    // Parts (when given) are the rectangles of the painted region: only they are copied.
    TBitmap* ComposeFrontBuffer(const TRect& Rect, const std::vector<TRect>& Parts = {});
    void PaintSelectionOutline(TBitmap& Dest, const TRect& Clip);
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
    TMaskOutlineTrace fMaskOutline;
    // The trace for the current layer's drawing (traced now when stale); nullptr without a
    // current layer.
    const TMaskOutlineTrace* MaskOutlineTrace();
    void DropMaskOutline() { fMaskOutline.Valid = false; }
    void PaintSelectionGrips(TBitmap& Dest);
    virtual void DrawSelectionGrid(TBitmap& Dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void DoDrawPolygon(int32_t Polygon, int32_t Point, int32_t x, int32_t y);
    void RebuildSelectionBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Runs Copy on the image's class-library form and takes its changes back, restoring the
    // image's storage; false (nothing run) without an image or without Other.
    bool WithImageTBitmap(TBitmap* Other, const std::function<void(TBitmap* Image)>& Copy);
    // Adds n points of the ellipse of Width x Height about (cx, cy) (n <= 0: one per pixel
    // of the smaller radius' circumference, at least 50), clamped to the bitmap.
    void AddEllipseSelPoints(int32_t cx, int32_t cy, int32_t n, int32_t Height, int32_t Width);
    // Appends a bitmap point (clamped), selected, outline shown.
    void AddSelPointBmp(int32_t x, int32_t y);
    virtual void PaintSelectionOverlay(TRSBitmap& ABitmap);
    TColor fMarkOuterColor = static_cast<TColor>(0xFFFFFF);
};

} // namespace rs
