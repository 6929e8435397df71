// The image view's side of its selection part (rsviewselection.h): what the part asks of
// the view, the view's names of the part's values and operations, and the pieces that stay
// the view's own (the front buffer, a copy into another view, the shown state).
#include <algorithm>
#include <cstring>

#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsmessages.h"
#include "rsvectorizedselection.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"
#include "timers.h"

namespace rs {

// Adapter through which the selection part reaches its view without knowing the view's class. The
// part asks for the bitmap, coordinates, paint locks and repaints through IRSViewSelectionHost,
// and each answer is read from the view or its sub-parts at the moment of the call, so nothing is
// cached here. Control also runs the other way: the TRastrumView methods below pass the view's
// public selection calls on to fParts->Sel. Some requests therefore make a round trip, from part
// to host to view and back into the part.
class TRastrumView::TSelectionHost final : public IRSViewSelectionHost {
  public:
    explicit TSelectionHost(TRastrumView& View) : V(View) {}

    void WaitForImageReady() override { V.WaitForImageReady(); }
    TRSBitmap* ImageBitmap() override { return V.fRSBitmap; }
    // Kept apart from ImageBitmap, which hands out the pointer whatever this flag says; a non-null
    // bitmap alone doesn't prove that its content is valid.
    bool ImageValid() override { return V.fRSBitmapValid; }
    bool AlphaEnabled() override { return V.EnableAlphaChannel(); }
    TColor Background() override { return V.Background(); }
    int32_t DpiX() override { return V.DpiX(); }
    int32_t DpiY() override { return V.DpiY(); }
    // Without a current layer the offset is (0, 0), so the caller can add or subtract it with no
    // special case. A layer at (40, 25) gives exactly that point.
    TPoint CurrentLayerPos() override {
        TRSLayer* layer = V.CurrentLayer();
        return layer != nullptr ? TPoint(layer->PosX(), layer->PosY()) : TPoint(0, 0);
    }
    // Returns the address of data the layer itself holds, so the caller must not free it or keep
    // it past the layer's life. Null means there is no current layer and has to be tested, unlike
    // the position above, which falls back to zero.
    const TRSDrawingInfo* CurrentLayerDrawing() override {
        TRSLayer* layer = V.CurrentLayerOrNull();
        return layer != nullptr ? &layer->DrawingInfo() : nullptr;
    }
    bool IsNavigator() override { return V.fParts->Binding->IsNavigator(); }

    int32_t XScr2Bmp(int32_t X) override { return V.XScr2Bmp(X); }
    int32_t YScr2Bmp(int32_t Y) override { return V.YScr2Bmp(Y); }
    int32_t XBmp2Scr(int32_t X) override { return V.XBmp2Scr(X); }
    int32_t YBmp2Scr(int32_t Y) override { return V.YBmp2Scr(Y); }
    double ZoomX() override { return V.ZoomX(); }
    double ZoomY() override { return V.ZoomY(); }
    int32_t ClientWidth() override { return V.ClientWidth(); }
    int32_t ClientHeight() override { return V.ClientHeight(); }

    bool Visible() override { return V.Visible(); }
    bool HasParentWindow() override { return V.HasParentWindow(); }
    bool CanPaint() override { return V.CanPaint(); }
    // Tests for any nonzero count, not for one, so with nested locks the view still reads as
    // locked until the last is released: a count of 2 and a count of 1 both give true.
    bool PaintLocked() override { return V.fParts->Update->PaintLocks() != 0; }
    void LockPaint() override { V.LockPaint(); }
    void UnlockPaint() override { V.UnlockPaint(); }
    void LockUpdate() override { V.fParts->Update->LockUpdate(); }
    void UnlockUpdate() override { V.fParts->Update->UnlockUpdate(); }
    void UnlockUpdateEx() override { V.fParts->Update->UnlockUpdateEx(); }
    void InvalidateClient() override { V.InvalidateClient(); }
    void InvalidateClientRect(const TRect& Rect) override { V.InvalidateClientRect(Rect); }
    // Only raises the flag; nothing is drawn or invalidated here. A caller that wants the change
    // on screen must also ask for an update or an invalidation.
    void BackBufferChanged() override { V.fParts->Paint->BackDirty = true; }
    // The reason is stored before V.Update() runs, so it is already in place for whatever that
    // update does. With false, fUpdateReason keeps the value it had instead of being reset.
    void Update(bool SelectionChanged) override {
        if (SelectionChanged)
            V.fUpdateReason = TRSUpdateReason::rsurSelectionChanged;
        V.Update();
    }
    void ImageChange(int32_t Source) override { V.ImageChange(Source); }
    void RequestToolbarRefresh() override { V.fParts->Hover->RequestRefresh(); }
    void OutlineDrawnAt(const TRect& Rect) override { V.fParts->Binding->SetNavigatorActualRect(Rect); }

    // Read from the viewport on every call, so a changed delay applies the next time the part
    // asks.
    int32_t SettleTicks() override { return V.fParts->Viewport->DelayAniSelTicks; }
    // ViewStable works as a countdown in spite of its name: nonzero means the view is still
    // settling, and zero means it has come to rest.
    bool ViewSettling() override { return V.fParts->Update->ViewStable != 0; }
    // Counts one tick down and updates the view just once, on the step from 1 to 0. Starting at 2,
    // the first tick leaves 1 and does nothing more, the second reaches 0 and updates, and later
    // ticks fail the > 0 test. That test comes first so that a resting view is neither decremented
    // below zero nor updated again on each tick.
    void ViewSettleTick() override {
        if (V.fParts->Update->ViewStable > 0 && --V.fParts->Update->ViewStable == 0)
            V.Update();
    }
    bool ToolsNeedBackBufferUpdate() override { return V.fParts->Mouse->ToolsNeedBackBufferUpdate(); }

    // Calls the view's method, which leads straight back to the part's EndSelect. The part's own
    // EndSelect must therefore not call this, or the two would recurse without end; the same holds
    // for Deselect and DrawSelectionGrid below.
    void EndSelect() override { V.EndSelect(); }
    void Deselect() override { V.Deselect(); }
    void DrawSelectionGrid(TBitmap& Dest, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) override {
        V.DrawSelectionGrid(Dest, X1, Y1, X2, Y2);
    }
    // The event is optional, and with no handler assigned the call does nothing. The handler
    // receives the view as sender, not this host, so the adapter stays invisible to user code.
    void DrawPolygon(int32_t Polygon, int32_t Point, int32_t X, int32_t Y) override {
        if (V.OnDrawPolygon)
            V.OnDrawPolygon(&V, Polygon, Point, X, Y);
    }
    // Answers whether Dest is another view that can be copied into. Null comes back for a null
    // Dest, for an object of another class and for this view itself, which keeps a view from being
    // both source and target of one copy. A different view gives whatever its RSBitmap() returns,
    // which the caller still has to test.
    TRSBitmap* PeerBitmap(TObject* Dest) override {
        auto* view = dynamic_cast<TRastrumView*>(Dest);
        return view != nullptr && view != &V ? view->RSBitmap() : nullptr;
    }
    // Finishes a copy on the receiving view. The cast result is used untested, so call this only
    // with a Dest for which PeerBitmap returned a bitmap. The background is set before the update
    // so that the update already sees the new colour, and the change notice goes out last, when
    // the target is complete.
    void PeerCopied(TObject* Dest) override {
        auto* view = dynamic_cast<TRastrumView*>(Dest);
        view->SetBackground(V.Background());
        view->Update();
        view->ImageChange(2);
    }

  private:
    // A reference, so it can be neither null nor redirected; the view must outlive this host.
    TRastrumView& V;
};

// The nested class is defined only in this source file, so other code obtains it here through the
// interface. The caller owns the returned host, which refers to View and must be destroyed no
// later than the view.
std::unique_ptr<IRSViewSelectionHost> TRastrumView::NewSelectionHost(TRastrumView& View) {
    return std::make_unique<TSelectionHost>(View);
}

// ---------------------------------------------------------------------------------------
// The view's own pieces

void TRastrumView::AssignSelTo(TObject* Dest) {
    // Dest is passed on as a plain TObject; no type is checked at this point. The host's
    // PeerBitmap is where another view is told apart from other kinds of object.
    fParts->Sel->AssignSelToObject(Dest);
}

// A static call that receives only the stream, so this view's current selection plays no role in
// the answer.
bool TRastrumView::CheckSelectionBlock(TStream& Stream) {
    return TRSViewSelection::CheckBlock(Stream);
}

// ---------------------------------------------------------------------------------------
// The view's names of the part

bool TRastrumView::Selected() {
    return fParts->Sel->Model().Selected();
}

// Points into the part's model and is never null. The model keeps ownership, and changes made
// through the pointer bypass the part's methods, so no repaint is requested by this access.
TRSMask* TRastrumView::SelectionMask() {
    return &fParts->Sel->Model().Mask();
}

// Returns a vector of the caller's own, which stays valid when the selection changes later.
// PolySelPoints gives access to the outline's points without a copy, but without that guarantee.
std::vector<TPoint> TRastrumView::PolySelection() {
    return fParts->Sel->PolySelection();
}

// Also the target of the host's Deselect, so both user code and the part's own requests arrive
// here.
void TRastrumView::Deselect() {
    fParts->Sel->Deselect();
}

// A live reference, not a copy: writing its Enabled, Color1 or Color2 directly skips SetVisible,
// SetSelColor1 and SetSelColor2 of the part, together with whatever those do beyond storing the
// value.
TRSVectorizedSelection& TRastrumView::VectorizedSelection() {
    return fParts->Sel->Model().Outline();
}

int32_t TRastrumView::SelectionMaskDepth() const {
    return fParts->Sel->Model().MaskDepth();
}

// The getter reads the model directly, but writing goes through the part's setter. Keep to that
// route, since a value written into the model would skip the part's handling of the change.
void TRastrumView::SetSelectionMaskDepth(int32_t Value) {
    fParts->Sel->SetMaskDepth(Value);
}

int32_t TRastrumView::SelectionIntensity() const {
    return fParts->Sel->Model().Intensity();
}

void TRastrumView::SetSelectionIntensity(int32_t Value) {
    fParts->Sel->SetIntensity(Value);
}

TRSSelectionBase TRastrumView::SelectionBase() const {
    return fParts->Sel->SelectionBase;
}

// A plain store with no repaint and no recalculation. The wand settings and the absolute width and
// height below are written in the same way.
void TRastrumView::SetSelectionBase(TRSSelectionBase V) {
    fParts->Sel->SelectionBase = V;
}

TRSSelectionOptions TRastrumView::SelectionOptions() const {
    return fParts->Sel->Options();
}

void TRastrumView::SetSelectionOptions(const TRSSelectionOptions& Value) {
    fParts->Sel->SetOptions(Value);
}

TColor TRastrumView::MarkOuterColor() const {
    return fParts->Sel->MarkOuterColor();
}

void TRastrumView::SetMarkOuterColor(TColor Value) {
    fParts->Sel->SetMarkOuterColor(Value);
}

int32_t TRastrumView::MarkOuterAlpha() const {
    return fParts->Sel->MarkOuterAlpha();
}

void TRastrumView::SetMarkOuterAlpha(int32_t Value) {
    fParts->Sel->SetMarkOuterAlpha(Value);
}

// Reports the outline's Enabled flag, not whether anything is selected; Selected() answers that. A
// view can have a selection while this returns false.
bool TRastrumView::VisibleSelection() const {
    return fParts->Sel->Model().Outline().Enabled;
}

void TRastrumView::SetVisibleSelection(bool Value) {
    fParts->Sel->SetVisible(Value);
}

int32_t TRastrumView::MagicWandSize() const {
    return fParts->Sel->MagicWandSize;
}

void TRastrumView::SetMagicWandSize(int32_t V) {
    fParts->Sel->MagicWandSize = V;
}

int32_t TRastrumView::MagicWandTolerance() const {
    return fParts->Sel->MagicWandTolerance;
}

void TRastrumView::SetMagicWandTolerance(int32_t V) {
    fParts->Sel->MagicWandTolerance = V;
}

TRSMagicWandMode TRastrumView::MagicWandMode() const {
    return fParts->Sel->MagicWandMode;
}

void TRastrumView::SetMagicWandMode(TRSMagicWandMode V) {
    fParts->Sel->MagicWandMode = V;
}

bool TRastrumView::MagicWandMaxFilter() const {
    return fParts->Sel->MagicWandMaxFilter;
}

void TRastrumView::SetMagicWandMaxFilter(bool V) {
    fParts->Sel->MagicWandMaxFilter = V;
}

TRSChromaKeyOptions& TRastrumView::ChromaKeyOptions() {
    return fParts->Sel->ChromaKeyOptions();
}

double TRastrumView::SelectionAspectRatio() const {
    return fParts->Sel->SelectionAspectRatio;
}

// Unlike the absolute sizes below, the ratio is set through a method of the part although the
// getter reads the field, so don't replace this with a direct assignment.
void TRastrumView::SetSelectionAspectRatio(double V) {
    fParts->Sel->SetSelectionAspectRatio(V);
}

int32_t TRastrumView::SelectionAbsWidth() const {
    return fParts->Sel->SelectionAbsWidth;
}

void TRastrumView::SetSelectionAbsWidth(int32_t V) {
    fParts->Sel->SelectionAbsWidth = V;
}

int32_t TRastrumView::SelectionAbsHeight() const {
    return fParts->Sel->SelectionAbsHeight;
}

void TRastrumView::SetSelectionAbsHeight(int32_t V) {
    fParts->Sel->SelectionAbsHeight = V;
}

void TRastrumView::Select(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSSelOp Op) {
    fParts->Sel->Select(x1, y1, x2, y2, Op);
}

void TRastrumView::SelectEllipse(int32_t CenterX, int32_t CenterY, int32_t Width, int32_t Height,
                                 TRSSelOp Op) {
    fParts->Sel->SelectEllipse(CenterX, CenterY, Width, Height, Op);
}

void TRastrumView::SelectRoundRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                   int32_t RoundWidth, int32_t RoundHeight, TRSSelOp Op) {
    fParts->Sel->SelectRoundRect(Left, Top, Right, Bottom, RoundWidth, RoundHeight, Op);
}

void TRastrumView::SelectMagicWand(int32_t x, int32_t y, TRSSelOp Op) {
    fParts->Sel->SelectMagicWand(x, y, Op);
}

void TRastrumView::SelectColors(TRGB StartColor, TRGB EndColor, TRSSelOp Op) {
    fParts->Sel->SelectColors(StartColor, EndColor, Op);
}

// A single colour is handed over as a range whose two ends are equal: (10, 20, 30) is passed as
// both start and end, so one range routine serves both overloads.
void TRastrumView::SelectColors(TRGB Color, TRSSelOp Op) {
    fParts->Sel->SelectColors(Color, Color, Op);
}

void TRastrumView::SelectColors(int32_t ColorIndex, TRSSelOp Op) {
    fParts->Sel->SelectColors(ColorIndex, Op);
}

void TRastrumView::SelectNonAlpha(TRSSelOp Op) {
    fParts->Sel->SelectNonAlpha(Op);
}

void TRastrumView::SelectChromaKey(TRSSelOp Op) {
    fParts->Sel->SelectChromaKey(Op);
}

void TRastrumView::SelectChromaKey(int32_t KeyPixelX, int32_t KeyPixelY, TRSSelOp Op) {
    fParts->Sel->SelectChromaKey(KeyPixelX, KeyPixelY, Op);
}

void TRastrumView::SelectCustom() {
    fParts->Sel->SelectCustom();
}

// True only for a polygon being drawn point by point. A lasso is excluded even while PolySelecting
// is set: with both flags true the result is false.
bool TRastrumView::PolySelectionDrawing() const {
    return fParts->Sel->PolySelecting && !fParts->Sel->LassoSelecting;
}

// Reached from user code and, through the host, from the part itself.
void TRastrumView::EndSelect() {
    fParts->Sel->EndSelect();
}

void TRastrumView::AddSelPoint(int32_t x, int32_t y) {
    fParts->Sel->AddSelPoint(x, y);
}

void TRastrumView::AddSelBreak() {
    fParts->Sel->AddSelBreak();
}

void TRastrumView::DelLastSelPoint() {
    fParts->Sel->DelLastSelPoint();
}

void TRastrumView::AddSelCurve(int32_t EndX, int32_t EndY, double RadiusMult, int32_t PtCount) {
    fParts->Sel->AddSelCurve(EndX, EndY, RadiusMult, PtCount);
}

// Length of the array that PolySelPoints returns; both read the same outline, so fetch them
// together with no selection change in between.
int32_t TRastrumView::PolySelCount() const {
    return fParts->Sel->Model().Outline().PointsCount();
}

// A borrowed pointer into the outline, not to be freed. Fetch it again after any call that adds,
// removes or moves points, because the storage may change; PolySelection is the choice for a
// lasting copy.
const TPoint* TRastrumView::PolySelPoints() const {
    return fParts->Sel->Model().Outline().Points();
}

// The index goes to the model as given, with no range test here; valid values run from 0 to
// PolySelCount() - 1.
TPoint TRastrumView::GetPolySel(int32_t idx) const {
    return fParts->Sel->Model().Point(idx);
}

void TRastrumView::MoveSelection(int32_t MoveX, int32_t MoveY, bool Sizing) {
    fParts->Sel->MoveSelection(MoveX, MoveY, Sizing);
}

bool TRastrumView::IsPointInsideSelection(int32_t x, int32_t y) {
    return fParts->Sel->IsPointInsideSelection(x, y);
}

int32_t TRastrumView::SelectionShape() const {
    return fParts->Sel->Model().Shape();
}

void TRastrumView::MakeSelectionFeather(double radius) {
    fParts->Sel->MakeSelectionFeather(radius);
}

void TRastrumView::MakeSelectionAntiAliased(TResampleFilter Filter) {
    fParts->Sel->MakeSelectionAntiAliased(Filter);
}

void TRastrumView::CopyFromPolygon(TBitmap* Source, const TPoint* Polygon, int32_t PolygonLen,
                                   TPoint Position) {
    fParts->Sel->CopyFromPolygon(Source, Polygon, PolygonLen, Position);
}

void TRastrumView::CopyToPolygon(TBitmap* Dest, const TPoint* Polygon, int32_t PolygonLen, TPoint Position) {
    fParts->Sel->CopyToPolygon(Dest, Polygon, PolygonLen, Position);
}

void TRastrumView::InvertSelection() {
    fParts->Sel->InvertSelection();
}

double TRastrumView::CalcSelectionArea(TRSUnits Units) {
    return fParts->Sel->CalcSelectionArea(Units);
}

TPoint TRastrumView::CalcSelectionCentroid() {
    return fParts->Sel->CalcSelectionCentroid();
}

double TRastrumView::CalcSelectionLen(TRSUnits Units) {
    return fParts->Sel->CalcSelectionLen(Units);
}

void TRastrumView::SaveSelectionToStream(TStream& Stream) {
    fParts->Sel->SaveSelectionToStream(Stream);
}

// The part's result is returned unchanged and exceptions are not caught here, so a caller has to
// look at the bool and also be ready for stream errors.
bool TRastrumView::LoadSelectionFromStream(TStream& Stream, TRSRSOptions Options) {
    return fParts->Sel->LoadSelectionFromStream(Stream, Options);
}

bool TRastrumView::MergeSelectionFromStream(TStream& Stream) {
    return fParts->Sel->MergeSelectionFromStream(Stream);
}

void TRastrumView::SaveSelectionToFile(const std::string& FileName) {
    fParts->Sel->SaveSelectionToFile(FileName);
}

bool TRastrumView::LoadSelectionFromFile(const std::string& FileName, TRSRSOptions Options) {
    return fParts->Sel->LoadSelectionFromFile(FileName, Options);
}

bool TRastrumView::MergeSelectionFromFile(const std::string& FileName) {
    return fParts->Sel->MergeSelectionFromFile(FileName);
}

void TRastrumView::SaveSelection() {
    fParts->Sel->SaveSelection();
}

bool TRastrumView::RestoreSelection(bool Remove, TRSRSOptions Options) {
    return fParts->Sel->RestoreSelection(Remove, Options);
}

bool TRastrumView::DiscardSavedSelection() {
    return fParts->Sel->DiscardSavedSelection();
}

// The container's unsigned size is narrowed to the view's int32_t, which lets callers compare it
// with signed values or count down without wrapping.
int32_t TRastrumView::SavedSelectionsCount() const {
    return static_cast<int32_t>(fParts->Sel->Model().Saved().size());
}

int32_t TRastrumView::SelX1() {
    return fParts->Sel->SelX1();
}

int32_t TRastrumView::SelY1() {
    return fParts->Sel->SelY1();
}

int32_t TRastrumView::SelX2() {
    return fParts->Sel->SelX2();
}

int32_t TRastrumView::SelY2() {
    return fParts->Sel->SelY2();
}

TRSRectangle TRastrumView::SelectedRect() {
    return fParts->Sel->SelectedRect();
}

void TRastrumView::SetSelectedAreaAlpha(int32_t Alpha) {
    fParts->Sel->SetSelectedAreaAlpha(Alpha);
}

void TRastrumView::ApplyBitmapToSelection(TBitmap* SrcBitmap, bool MaintainAspectRatio, bool CanStretch) {
    fParts->Sel->ApplyBitmapToSelection(SrcBitmap, MaintainAspectRatio, CanStretch);
}

void TRastrumView::ApplyBitmapToSelection(TRSBitmap* SrcBitmap, bool MergeAlpha, bool MaintainAspectRatio,
                                          bool CanStretch) {
    fParts->Sel->ApplyBitmapToSelection(SrcBitmap, MergeAlpha, MaintainAspectRatio, CanStretch);
}

void TRastrumView::CopySelectionToBitmap(TRSBitmap* DestBitmap, bool FillBackground) {
    fParts->Sel->CopySelectionToBitmap(DestBitmap, FillBackground);
}

void TRastrumView::CopySelectionToBitmap(TBitmap* DestBitmap, bool FillBackground) {
    fParts->Sel->CopySelectionToBitmap(DestBitmap, FillBackground);
}

// Makes the same part call as CopySelectionToBitmap with a TRSBitmap, so the two names give
// identical results and a change to one should be made to both.
void TRastrumView::CopySelectionToRSBitmap(TRSBitmap* DestBitmap, bool FillBackground) {
    fParts->Sel->CopySelectionToBitmap(DestBitmap, FillBackground);
}

void TRastrumView::CopyToBitmapWithAlpha(TBitmap* Dest, int32_t DestX, int32_t DestY) {
    fParts->Sel->CopyToBitmapWithAlpha(Dest, DestX, DestY);
}

void TRastrumView::SetSelectedPixelsColor(TRGB Color) {
    fParts->Sel->SetSelectedPixelsColor(Color);
}

// Both bounds are passed on in the given order; they are neither swapped nor clamped here.
void TRastrumView::SetAlphaRangePixelsColor(int32_t AlphaMin, int32_t AlphaMax, TRGB Color) {
    fParts->Sel->SetAlphaRangePixelsColor(AlphaMin, AlphaMax, Color);
}

TColor TRastrumView::SelColor1() const {
    return fParts->Sel->Model().Outline().Color1;
}

void TRastrumView::SetSelColor1(TColor Value) {
    fParts->Sel->SetSelColor1(Value);
}

TColor TRastrumView::SelColor2() const {
    return fParts->Sel->Model().Outline().Color2;
}

void TRastrumView::SetSelColor2(TColor Value) {
    fParts->Sel->SetSelColor2(Value);
}

int32_t TRastrumView::DelayTimer() const {
    return fParts->Sel->DelayTimer();
}

void TRastrumView::SetDelayTimer(int32_t Value) {
    fParts->Sel->SetDelayTimer(Value);
}

bool TRastrumView::DelayDisplaySelection() const {
    return fParts->Sel->DelayDisplaySelection;
}

void TRastrumView::SetDelayDisplaySelection(bool V) {
    fParts->Sel->DelayDisplaySelection = V;
}

// SelStable is a countdown like the view's ViewStable: the selection is stable at 0, and any other
// value means it is still settling.
bool TRastrumView::RS_SelIsStable() const {
    return fParts->Sel->SelStable == 0;
}

// The argument is ignored, and true and false both restart the settling. Passing true is therefore
// no way to declare the selection stable at once.
void TRastrumView::SetRS_SelIsStable(bool /*Value*/) {
    fParts->Sel->RestartSettling();
}

// Gives access to the part's own style object, so a change to one of its fields takes effect
// without a call to SetSelectionGripStyle, and no repaint is requested.
TRSGripStyle& TRastrumView::GripStyle() {
    return fParts->Sel->GripStyle;
}

// Replaces the style as a whole but leaves the part's separate ExtendedGrips flag alone. The
// longer overload below passes that flag along with the style values.
void TRastrumView::SetSelectionGripStyle(const TRSGripStyle& Style) {
    fParts->Sel->GripStyle = Style;
}

void TRastrumView::SetSelectionGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                                         int32_t GripSize, bool ExtendedGrips, TRSGripShape Shape) {
    fParts->Sel->SetGripStyle(GripColor1, GripColor2, GripBrushStyle, GripSize, ExtendedGrips, Shape);
}

void TRastrumView::GetSelectionGripStyle(TColor& GripColor1, TColor& GripColor2, TBrushStyle& GripBrushStyle,
                                         int32_t& GripSize, bool& ExtendedGrips, TRSGripShape& Shape) const {
    fParts->Sel->GetGripStyle(GripColor1, GripColor2, GripBrushStyle, GripSize, ExtendedGrips, Shape);
}

bool TRastrumView::ExtendedGrips() const {
    return fParts->Sel->ExtendedGrips;
}

void TRastrumView::SetExtendedGrips(bool V) {
    fParts->Sel->ExtendedGrips = V;
}

int32_t TRastrumView::SelectionGridWidth() const {
    return fParts->Sel->SelectionGridWidth;
}

void TRastrumView::SetSelectionGridWidth(int32_t V) {
    fParts->Sel->SelectionGridWidth = V;
}

int32_t TRastrumView::SelectionGridHeight() const {
    return fParts->Sel->SelectionGridHeight;
}

void TRastrumView::SetSelectionGridHeight(int32_t V) {
    fParts->Sel->SelectionGridHeight = V;
}

// Reduces two independent sizes to the larger one: width 8 and height 12 give 12. A square grid of
// 12 gives the same answer, so read width and height separately where the difference matters.
int32_t TRastrumView::SelectionGridSize() const {
    return std::max(fParts->Sel->SelectionGridWidth, fParts->Sel->SelectionGridHeight);
}

void TRastrumView::SetSelectionGridSize(int32_t Value) {
    fParts->Sel->SetSelectionGridSize(Value);
}

int32_t TRastrumView::AniCounter() const {
    return fParts->Sel->AniCounter();
}

// Only Sender reaches the part; the second argument has no effect on the drawing.
void TRastrumView::DrawSelectionOutline(TObject* Sender, bool /*SkipWhenCanvasLocked*/) {
    fParts->Sel->DrawSelectionOutline(Sender);
}

void TRastrumView::SelectionTimerTick() {
    fParts->Sel->SelectionTimerTick();
}

bool TRastrumView::SelectionTimerRunning() const {
    return fParts->Sel->SelectionTimerRunning();
}

int32_t TRastrumView::SelectionTimerInterval() {
    return fParts->Sel->SelectionTimerInterval();
}

int32_t TRastrumView::OutlineDrawTime() const {
    return fParts->Sel->OutlineDrawTime();
}

TRSGrip TRastrumView::GetGripAt(int32_t x, int32_t y) {
    return fParts->Sel->GetGripAt(x, y);
}

TRSGrip TRastrumView::SelectionGripAt(int32_t x, int32_t y, const TShiftState& Shift) {
    return fParts->Sel->SelectionGripAt(x, y, Shift);
}

// The part's int32_t is passed on as it is, not reduced to a bool, so callers should keep the
// value and not just test it for true.
int32_t TRastrumView::CanMoveSelectionAt(int32_t x, int32_t y, const TShiftState& Shift) {
    return fParts->Sel->CanMoveSelectionAt(x, y, Shift);
}

// Starts a grip drag. SelectionGripResize is then called for the pointer positions, and
// EndSelectionGripDrag closes the sequence; the state in between lives in the part, not in the
// view.
void TRastrumView::BeginSelectionGripDrag(TRSGrip Grip) {
    fParts->Sel->BeginSelectionGripDrag(Grip);
}

TRSGrip TRastrumView::SelectionGripResize(TRSGrip Grip, int32_t x, int32_t y, bool Exact, bool KeepAspect) {
    return fParts->Sel->SelectionGripResize(Grip, x, y, Exact, KeepAspect);
}

void TRastrumView::EndSelectionGripDrag() {
    fParts->Sel->EndSelectionGripDrag();
}

// The host's DrawSelectionGrid lands here and goes on to the part, so the part's drawing routine
// must do the work itself and not ask the host for the grid again.
void TRastrumView::DrawSelectionGrid(TBitmap& Dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    fParts->Sel->DrawSelectionGrid(Dest, x1, y1, x2, y2);
}

} // namespace rs
