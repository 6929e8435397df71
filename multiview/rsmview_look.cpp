// The thumbnail view's names of its cells' look: forwards to the cell look part
// (rsmcelllook.h); a change repaints (and where the display copies depend on it, makes
// them anew).
#include "rsmcelllook.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

// Reads and changes the look of the cells, whose values live in the look part; the view holds no
// copy, so a getter shows what painting will use next. Most setters hand the field itself and the
// new value to StoreAndRepaint, which ties storing to the repaint; writing a field directly would
// leave the old picture on screen. The frame bitmaps and their rectangle go together through
// SetThumbnailFrames instead. A new setting should follow one of these two paths.
TResampleFilter TRSCustomMView::ThumbnailDisplayFilter() const {
    return fParts->Look->ThumbnailDisplayFilter;
}

bool TRSCustomMView::EnableAlphaChannel() const {
    return fParts->Look->EnableAlphaChannel;
}

void TRSCustomMView::SetEnableAlphaChannel(bool Value) {
    StoreAndRepaint(fParts->Look->EnableAlphaChannel, Value);
}

bool TRSCustomMView::FillThumbnail() const {
    return fParts->Look->FillThumbnail;
}

void TRSCustomMView::SetFillThumbnail(bool Value) {
    StoreAndRepaint(fParts->Look->FillThumbnail, Value);
}

TColor TRSCustomMView::ThumbnailsBackground() const {
    return fParts->Look->ThumbnailsBackground;
}

void TRSCustomMView::SetThumbnailsBackground(TColor Value) {
    StoreAndRepaint(fParts->Look->ThumbnailsBackground, Value);
}

TColor TRSCustomMView::ThumbnailsBackgroundSelected() const {
    return fParts->Look->ThumbnailsBackgroundSelected;
}

void TRSCustomMView::SetThumbnailsBackgroundSelected(TColor Value) {
    StoreAndRepaint(fParts->Look->ThumbnailsBackgroundSelected, Value);
}

TColor TRSCustomMView::ThumbnailsBackgroundHover() const {
    return fParts->Look->ThumbnailsBackgroundHover;
}

void TRSCustomMView::SetThumbnailsBackgroundHover(TColor Value) {
    StoreAndRepaint(fParts->Look->ThumbnailsBackgroundHover, Value);
}

int32_t TRSCustomMView::ThumbnailsBorderWidth() const {
    return fParts->Look->ThumbnailsBorderWidth;
}

// The width goes on as given, with no lower limit applied here, unlike the rounding in
// SetThumbsRounded.
void TRSCustomMView::SetThumbnailsBorderWidth(int32_t Value) {
    StoreAndRepaint(fParts->Look->ThumbnailsBorderWidth, Value);
}

TStyleElements TRSCustomMView::StyleElements() const {
    return fParts->Look->StyleElements;
}

// The whole set is replaced, not merged: to add one element, read StyleElements, change the copy
// and set it back.
void TRSCustomMView::SetStyleElements(const TStyleElements& Value) {
    StoreAndRepaint(fParts->Look->StyleElements, Value);
}

TColor TRSCustomMView::ThumbnailsBorderColor() const {
    return fParts->Look->ThumbnailsBorderColor;
}

void TRSCustomMView::SetThumbnailsBorderColor(TColor Value) {
    StoreAndRepaint(fParts->Look->ThumbnailsBorderColor, Value);
}

bool TRSCustomMView::ThumbnailsBorderCurved() const {
    return fParts->Look->ThumbnailsBorderCurved;
}

void TRSCustomMView::SetThumbnailsBorderCurved(bool Value) {
    StoreAndRepaint(fParts->Look->ThumbnailsBorderCurved, Value);
}

bool TRSCustomMView::SelectionAntialiased() const {
    return fParts->Look->ThumbnailsBorderCurved;
}

int32_t TRSCustomMView::SelectionWidth() const {
    return fParts->Look->SelectionWidth;
}

void TRSCustomMView::SetSelectionWidth(int32_t Value) {
    StoreAndRepaint(fParts->Look->SelectionWidth, Value);
}

int32_t TRSCustomMView::SelectionWidthNoFocus() const {
    return fParts->Look->SelectionWidthNoFocus;
}

void TRSCustomMView::SetSelectionWidthNoFocus(int32_t Value) {
    StoreAndRepaint(fParts->Look->SelectionWidthNoFocus, Value);
}

TColor TRSCustomMView::SelectionColor() const {
    return fParts->Look->SelectionColor;
}

void TRSCustomMView::SetSelectionColor(TColor Value) {
    StoreAndRepaint(fParts->Look->SelectionColor, Value);
}

bool TRSCustomMView::VisibleSelection() const {
    return fParts->Look->VisibleSelection;
}

void TRSCustomMView::SetVisibleSelection(bool Value) {
    StoreAndRepaint(fParts->Look->VisibleSelection, Value);
}

bool TRSCustomMView::ThumbnailsInternalBorder() const {
    return fParts->Look->ThumbnailsInternalBorder;
}

void TRSCustomMView::SetThumbnailsInternalBorder(bool Value) {
    StoreAndRepaint(fParts->Look->ThumbnailsInternalBorder, Value);
}

TColor TRSCustomMView::ThumbnailsInternalBorderColor() const {
    return fParts->Look->ThumbnailsInternalBorderColor;
}

void TRSCustomMView::SetThumbnailsInternalBorderColor(TColor Value) {
    StoreAndRepaint(fParts->Look->ThumbnailsInternalBorderColor, Value);
}

TBrushStyle TRSCustomMView::TextBackgroundStyle() const {
    return fParts->Look->TextBackgroundStyle;
}

void TRSCustomMView::SetTextBackgroundStyle(TBrushStyle Value) {
    StoreAndRepaint(fParts->Look->TextBackgroundStyle, Value);
}

TBrushStyle TRSCustomMView::DefaultTextBackgroundStyle() const {
    return fParts->Look->TextBackgroundStyle;
}

TColor TRSCustomMView::TextBackgroundColor() const {
    return fParts->Look->TextBackgroundColor;
}

void TRSCustomMView::SetTextBackgroundColor(TColor Value) {
    StoreAndRepaint(fParts->Look->TextBackgroundColor, Value);
}

TRSMTruncSide TRSCustomMView::TextTruncSide() const {
    return fParts->Look->TextTruncSide;
}

void TRSCustomMView::SetTextTruncSide(TRSMTruncSide Value) {
    StoreAndRepaint(fParts->Look->TextTruncSide, Value);
}

TColor TRSCustomMView::SelectedFontColor() const {
    return fParts->Look->SelectedFontColor;
}

void TRSCustomMView::SetSelectedFontColor(TColor Value) {
    StoreAndRepaint(fParts->Look->SelectedFontColor, Value);
}

int32_t TRSCustomMView::ThumbsRounded() const {
    return fParts->Look->ThumbsRounded;
}

// Negative values become 0 before the store, so -4 is kept as 0. The extra true sets this apart
// from the other setters: the rounding is part of the prepared display copies, so a repaint alone
// would show the old corners and the copies have to be made anew.
void TRSCustomMView::SetThumbsRounded(int32_t Value) {
    StoreAndRepaint(fParts->Look->ThumbsRounded, std::max(0, Value), true);
}

TRSBackgroundStyle TRSCustomMView::ThumbnailsBackgroundStyle() const {
    return fParts->Look->ThumbnailsBackgroundStyle;
}

void TRSCustomMView::SetThumbnailsBackgroundStyle(TRSBackgroundStyle Value) {
    StoreAndRepaint(fParts->Look->ThumbnailsBackgroundStyle, Value);
}

// Gives a reference to the look part's own rectangle, not a copy, so it must not be kept beyond
// the view, and its contents can change with a later SetThumbnailFrameRect.
const TRect& TRSCustomMView::ThumbnailFrameRect() const {
    return fParts->Look->ThumbnailFrameRect();
}

// The bitmap stays with the look part. Drawing into it through this pointer does not pass through
// SetThumbnailFrames; set a frame with the setter instead.
TBitmap* TRSCustomMView::ThumbnailFrame() const {
    return fParts->Look->ThumbnailFrame();
}

// The two frames and the rectangle are set in one call, so this setter passes the present selected
// frame and rectangle along unchanged. SetThumbnailFrames therefore receives the look part's own
// objects back and must not free or overwrite them before it has finished reading its arguments.
void TRSCustomMView::SetThumbnailFrame(const TBitmap* Value) {
    SetThumbnailFrames(Value, fParts->Look->ThumbnailFrameSelected(), fParts->Look->ThumbnailFrameRect());
}

TBitmap* TRSCustomMView::ThumbnailFrameSelected() const {
    return fParts->Look->ThumbnailFrameSelected();
}

// Mirror of SetThumbnailFrame: the normal frame and the rectangle are read back and passed on as
// they are.
void TRSCustomMView::SetThumbnailFrameSelected(const TBitmap* Value) {
    SetThumbnailFrames(fParts->Look->ThumbnailFrame(), Value, fParts->Look->ThumbnailFrameRect());
}

// Both frames are handed back as they stand and only the rectangle is new. Changing all three
// values through the separate setters means three passes through SetThumbnailFrames, with mixed
// old and new values in between.
void TRSCustomMView::SetThumbnailFrameRect(const TRect& Value) {
    SetThumbnailFrames(fParts->Look->ThumbnailFrame(), fParts->Look->ThumbnailFrameSelected(), Value);
}

// Changes nothing in the view: the look part works out the colour for this Kind and Element from
// the Color given.
TColor TRSCustomMView::ThemeColor(uint8_t Kind, TColor Color, TStyleElement Element) const {
    return fParts->Look->StyleColor(Kind, Color, Element);
}

} // namespace rs
