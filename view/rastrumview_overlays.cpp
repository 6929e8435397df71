// The view's side of what it draws over the image (rsviewoverlays.h): what the part asks of
// the view, and the view's names of the part.
#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsdrawhelpers.h"
#include "rsxlayers.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// The host

double TRastrumView::TOverlaysHost::OverlaysZoom(bool Vertical) const {
    // The two directions have their own zoom, so a caller must scale heights with the vertical one
    // and widths with the other.
    return Vertical ? V.ZoomY() : V.ZoomX();
}

TSize TRastrumView::TOverlaysHost::OverlaysClient() const {
    return TSize{V.ClientWidth(), V.ClientHeight()};
}

TRect TRastrumView::TOverlaysHost::OverlaysImage() const {
    // Right and bottom are offset plus extent, so they lie just past the image. Offsets 10 and 20
    // with extents 300 and 200 give 10, 20, 310, 220.
    return TRect{V.OffsetX(), V.OffsetY(), V.OffsetX() + V.ExtentX(), V.OffsetY() + V.ExtentY()};
}

TRect TRastrumView::TOverlaysHost::OverlaysRulerArea() const {
    return TRect{V.RulerAreaLeft(), V.RulerAreaTop(), V.RulerAreaRight(), V.RulerAreaBottom()};
}

bool TRastrumView::TOverlaysHost::OverlaysRulersShown() const {
    return V.fParts->Rulers->Showing();
}

std::vector<int32_t> TRastrumView::TOverlaysHost::OverlaysRulerGuides(TRulerDir Dir) const {
    // The view may have no rulers object; the caller then gets an empty list and can loop over it
    // without a test.
    IRSViewRulers* rulers = V.RulerParams();
    return rulers ? rulers->GuideLines(Dir) : std::vector<int32_t>{};
}

int32_t TRastrumView::TOverlaysHost::OverlaysLayerCount() const {
    return V.LayersCount();
}

int32_t TRastrumView::TOverlaysHost::OverlaysCurrentIndex() const {
    return V.fLayers.CurrentIndex();
}

TRSLayer* TRastrumView::TOverlaysHost::OverlaysLayer(int32_t Index) const {
    // Index must be a real position in the stack: the cast turns -1 into a huge number, so "no
    // layer" cannot be asked for here. The pointer is lent and the stack keeps ownership.
    return V.fLayers[static_cast<size_t>(Index)].get();
}

TRSLayer* TRastrumView::TOverlaysHost::OverlaysCurrentLayer() const {
    // May be null when there is no current layer, so the result needs a test before use.
    return V.CurrentLayerOrNull();
}

bool TRastrumView::TOverlaysHost::OverlaysHasExtent() const {
    // One side longer than a single pixel is enough: 2 by 1 counts as an extent, while 1 by 1 and
    // 0 by 0 do not.
    const TRSRectangle& r = V.fParts->Viewport->LayersRect();
    return r.width > 1 || r.height > 1;
}

int32_t TRastrumView::TOverlaysHost::OverlaysSnapDistance() const {
    // The distance is kept in the stack editor, so the overlays and the editor work from one value
    // and cannot drift apart.
    return V.fParts->StackEditor->SnapDistance;
}

void TRastrumView::TOverlaysHost::OverlaysSetSnapDistance(int32_t Value) {
    V.fParts->StackEditor->SnapDistance = Value;
}

bool TRastrumView::TOverlaysHost::OverlaysIsNavigator() const {
    return V.IsNavigator();
}

bool TRastrumView::TOverlaysHost::OverlaysMarkOuter() const {
    // Reports the option alone. Whether this view is a navigator at all is a separate question,
    // answered by OverlaysIsNavigator.
    return V.NavigatorOptions().Contains(TRSNavigatorOptionsItem::rsnoMarkOuter);
}

TRect TRastrumView::TOverlaysHost::OverlaysNavigatorFrame() const {
    return V.NavigatorFrame();
}

TColor TRastrumView::TOverlaysHost::OverlaysFrameColor() const {
    return V.SelColor1();
}

bool TRastrumView::TOverlaysHost::OverlaysHasCanvasEvent() const {
    return static_cast<bool>(V.OnDrawCanvas);
}

void TRastrumView::TOverlaysHost::OverlaysCanvasEvent(TCanvas& Canvas) {
    // Called without testing the handler, so the caller must have had true from
    // OverlaysHasCanvasEvent first. The rectangle is the whole client area, not the part being
    // repainted.
    V.OnDrawCanvas(&V, Canvas, TRect{0, 0, V.ClientWidth(), V.ClientHeight()});
}

void TRastrumView::TOverlaysHost::OverlaysToolsPaint(TCanvas& Canvas, const TRect& Rect) {
    // Lends the canvas to the tools through a member, since ToolsPaintRect takes just a rectangle.
    V.fToolPaintCanvas = &Canvas;
    // Clears the lent pointer when the block is left, by an exception too, so the view does not
    // keep the address of a canvas that may be gone. It holds a reference to the member itself.
    // The value set is null and not the previous one, so calls must not be nested.
    struct TDrop {
        TCanvas*& C;
        ~TDrop() { C = nullptr; }
    } drop{V.fToolPaintCanvas};
    V.ToolsPaintRect(Rect);
}

void TRastrumView::TOverlaysHost::OverlaysPaintHint(TCanvas& Canvas, const std::string& Text,
                                                    const TPoint& Pos, const std::string& MinText,
                                                    bool Centered) {
    DrawHintBox(&V, Canvas, Pos.X, Pos.Y, Text, MinText, Centered);
}

void TRastrumView::TOverlaysHost::OverlaysHintAsked(int32_t Op, TPoint& Pos, std::string& Text) {
    // Pos and Text keep the caller's values when no handler is set, which makes them the defaults.
    if (V.OnInteractionHint)
        V.OnInteractionHint(&V, Op, Pos.X, Pos.Y, Text);
}

void TRastrumView::TOverlaysHost::OverlaysUpdate() {
    V.Update();
}

void TRastrumView::TOverlaysHost::OverlaysUpdateFor(TRSUpdateReason Reason) {
    // Stored before Update, so that whatever Update sets off can already read the reason.
    V.fUpdateReason = Reason;
    V.Update();
}

void TRastrumView::TOverlaysHost::OverlaysRepaint() {
    V.InvalidateClient();
}

void TRastrumView::TOverlaysHost::OverlaysRepaintRect(const TRect& Rect) {
    V.InvalidateClientRect(Rect);
}

// ---------------------------------------------------------------------------------------
// The view's names

TRSGridKind TRastrumView::DisplayGridKind() const {
    return fParts->Overlays->GridKind();
}

void TRastrumView::SetDisplayGridKind(TRSGridKind Value) {
    fParts->Overlays->SetGridKind(Value);
}

TRSGridKind TRastrumView::DisplayGridKindInEffect() const {
    // May be asked apart from the kind that was set; DisplayGrid below tests the set kind and not
    // this one.
    return fParts->Overlays->GridKindInEffect();
}

bool TRastrumView::DisplayGrid() const {
    // There is no flag of its own behind this: the grid counts as on for every kind except
    // rsdgNone.
    return fParts->Overlays->GridKind() != TRSGridKind::rsdgNone;
}

void TRastrumView::SetDisplayGrid(bool Value) {
    fParts->Overlays->SetGridShown(Value);
}

int32_t TRastrumView::DisplayGridLyr() const {
    return fParts->Overlays->GridLayer();
}

void TRastrumView::SetDisplayGridLyr(int32_t Value) {
    fParts->Overlays->SetGridLayer(Value);
}

TPoint TRastrumView::HighlightedPixel() const {
    return fParts->Overlays->HighlightedPixel();
}

void TRastrumView::SetHighlightedPixel(const TPoint& Value) {
    fParts->Overlays->SetHighlightedPixel(Value);
}

TColor TRastrumView::HighlightedPixelColor() const {
    return fParts->Overlays->HighlightedPixelColor();
}

void TRastrumView::SetHighlightedPixelColor(TColor Value) {
    fParts->Overlays->SetHighlightedPixelColor(Value);
}

void TRastrumView::SetLayersSnapDist(int32_t Value) {
    // Goes to the overlays part first, whose host writes the value into the stack editor through
    // OverlaysSetSnapDistance.
    fParts->Overlays->SetSnapDistance(Value);
}

TRSCursorShape TRastrumView::ZoneCursor() const {
    return fParts->Overlays->ZoneCursor();
}

void TRastrumView::SetZoneCursor(TRSCursorShape Value) {
    fParts->Overlays->SetZoneCursor(Value);
}

int32_t TRastrumView::ZoneCursorSize() const {
    // This number is a code in the part's terms; a width and height come from
    // CurrentZoneCursorSize.
    return fParts->Overlays->ZoneCursorSizeCode();
}

void TRastrumView::SetZoneCursorSize(int32_t Value) {
    fParts->Overlays->SetZoneCursorSizeCode(Value);
}

void TRastrumView::SetCurrentZoneCursor(TRSCursorShape Value, int32_t Width, int32_t Height) {
    fParts->Overlays->SetCurrentZoneCursor(Value, Width, Height);
}

TRSCursorShape TRastrumView::CurrentZoneCursor() const {
    return fParts->Overlays->CurrentZoneCursor();
}

TSize TRastrumView::CurrentZoneCursorSize() const {
    return fParts->Overlays->CurrentZoneCursorSize();
}

TRect TRastrumView::ZoneCursorClientRect(const TPoint& ClientPos) const {
    return fParts->Overlays->ZoneCursorClientRect(ClientPos);
}

void TRastrumView::SetZoneCursorPos(const TPoint& ClientPos) {
    fParts->Overlays->SetZoneCursorPos(ClientPos);
}

TRect TRastrumView::LastZoneCursorRect() const {
    return fParts->Overlays->LastZoneCursorRect();
}

TPoint TRastrumView::ZoneCursorPos() const {
    return fParts->Overlays->ZoneCursorPos();
}

TRect TRastrumView::PaintZoneCursor(TCanvas& Canvas, TRSCursorShape Shape, const TPoint& CenterPt,
                                    int32_t SizeX, int32_t SizeY, bool DrawCrossHair) {
    return fParts->Overlays->PaintZoneCursor(Canvas, Shape, CenterPt, SizeX, SizeY, DrawCrossHair);
}

void TRastrumView::SetPolygonRubberBand(bool Active, const TPoint& LastPoint, const TPoint& MousePos) {
    fParts->Overlays->SetPolygonRubberBand(Active, LastPoint, MousePos);
}

void TRastrumView::SetInteractionHint(const std::string& Text, int32_t x, int32_t y,
                                      const std::string& MinText, bool Center) {
    fParts->Overlays->SetHint(Text, TPoint{x, y}, MinText, Center);
}

void TRastrumView::SetInteractionHintEx(int32_t Op, const std::string& Text, int32_t x, int32_t y,
                                        std::string MinText, bool Center) {
    // Carries Op, the same parameter that OverlaysHintAsked gives to OnInteractionHint. MinText
    // arrives by value and is moved on, which spares a second copy.
    fParts->Overlays->AskHint(Op, Text, TPoint{x, y}, std::move(MinText), Center);
}

const std::string& TRastrumView::InteractionHint() const {
    // Returned by reference, so copy the text before setting another hint if the old one is still
    // needed.
    return fParts->Overlays->Hint();
}

const std::string& TRastrumView::InteractionHintMinText() const {
    return fParts->Overlays->HintMinText();
}

TPoint TRastrumView::InteractionHintPos() const {
    return fParts->Overlays->HintPos();
}

bool TRastrumView::InteractionHintCentered() const {
    return fParts->Overlays->HintCentered();
}

bool TRastrumView::EnableInteractionHints() const {
    return fParts->Overlays->HintsEnabled;
}

void TRastrumView::SetEnableInteractionHints(bool V) {
    // V is the new flag here, not a view as in the host classes. The method just stores it: no
    // repaint is asked for and a hint already set is not cleared.
    fParts->Overlays->HintsEnabled = V;
}

TRSSoftCropMode TRastrumView::SoftCrop() const {
    // The paint host reads the same mode straight from the overlays part in PaintSoftCrop, so both
    // see one setting.
    return fParts->Overlays->SoftCrop();
}

void TRastrumView::SetSoftCrop(TRSSoftCropMode Value) {
    fParts->Overlays->SetSoftCrop(Value);
}

int32_t TRastrumView::SoftCropValue() const {
    return fParts->Overlays->SoftCropValue();
}

void TRastrumView::SetSoftCropValue(int32_t Value) {
    fParts->Overlays->SetSoftCropValue(Value);
}

void TRastrumView::PaintPixelGrid(TRSBitmap& ABitmap) {
    // Composition with gadgets does not pass through here: PaintGadgets calls the part's method
    // itself.
    fParts->Overlays->PaintPixelGrid(ABitmap);
}

bool TRastrumView::HasWindowOverlays() const {
    // Covers the overlays part alone. PaintHasOverlays also counts an enabled tool, so the two
    // answers can differ.
    return fParts->Overlays->HasWindowOverlays();
}

void TRastrumView::PaintWindowOverlays(TBitmap& Front, const TRect& Rect) {
    fParts->Overlays->PaintWindowOverlays(Front, Rect);
}

} // namespace rs
