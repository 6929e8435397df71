// The thumbnail view's names of its cells' look: forwards to the cell look part
// (rsmcelllook.h); a change repaints (and where the display copies depend on it, makes
// them anew).
#include "rsmcelllook.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

TResampleFilter TRSCustomMView::ThumbnailDisplayFilter() const {
    return fLook->ThumbnailDisplayFilter;
}

bool TRSCustomMView::EnableAlphaChannel() const {
    return fLook->EnableAlphaChannel;
}

void TRSCustomMView::SetEnableAlphaChannel(bool Value) {
    StoreAndRepaint(fLook->EnableAlphaChannel, Value);
}

bool TRSCustomMView::FillThumbnail() const {
    return fLook->FillThumbnail;
}

void TRSCustomMView::SetFillThumbnail(bool Value) {
    StoreAndRepaint(fLook->FillThumbnail, Value);
}

TColor TRSCustomMView::ThumbnailsBackground() const {
    return fLook->ThumbnailsBackground;
}

void TRSCustomMView::SetThumbnailsBackground(TColor Value) {
    StoreAndRepaint(fLook->ThumbnailsBackground, Value);
}

TColor TRSCustomMView::ThumbnailsBackgroundSelected() const {
    return fLook->ThumbnailsBackgroundSelected;
}

void TRSCustomMView::SetThumbnailsBackgroundSelected(TColor Value) {
    StoreAndRepaint(fLook->ThumbnailsBackgroundSelected, Value);
}

TColor TRSCustomMView::ThumbnailsBackgroundHover() const {
    return fLook->ThumbnailsBackgroundHover;
}

void TRSCustomMView::SetThumbnailsBackgroundHover(TColor Value) {
    StoreAndRepaint(fLook->ThumbnailsBackgroundHover, Value);
}

int32_t TRSCustomMView::ThumbnailsBorderWidth() const {
    return fLook->ThumbnailsBorderWidth;
}

void TRSCustomMView::SetThumbnailsBorderWidth(int32_t Value) {
    StoreAndRepaint(fLook->ThumbnailsBorderWidth, Value);
}

TStyleElements TRSCustomMView::StyleElements() const {
    return fLook->StyleElements;
}

void TRSCustomMView::SetStyleElements(const TStyleElements& Value) {
    StoreAndRepaint(fLook->StyleElements, Value);
}

TColor TRSCustomMView::ThumbnailsBorderColor() const {
    return fLook->ThumbnailsBorderColor;
}

void TRSCustomMView::SetThumbnailsBorderColor(TColor Value) {
    StoreAndRepaint(fLook->ThumbnailsBorderColor, Value);
}

bool TRSCustomMView::ThumbnailsBorderCurved() const {
    return fLook->ThumbnailsBorderCurved;
}

void TRSCustomMView::SetThumbnailsBorderCurved(bool Value) {
    StoreAndRepaint(fLook->ThumbnailsBorderCurved, Value);
}

bool TRSCustomMView::SelectionAntialiased() const {
    return fLook->ThumbnailsBorderCurved;
}

int32_t TRSCustomMView::SelectionWidth() const {
    return fLook->SelectionWidth;
}

void TRSCustomMView::SetSelectionWidth(int32_t Value) {
    StoreAndRepaint(fLook->SelectionWidth, Value);
}

int32_t TRSCustomMView::SelectionWidthNoFocus() const {
    return fLook->SelectionWidthNoFocus;
}

void TRSCustomMView::SetSelectionWidthNoFocus(int32_t Value) {
    StoreAndRepaint(fLook->SelectionWidthNoFocus, Value);
}

TColor TRSCustomMView::SelectionColor() const {
    return fLook->SelectionColor;
}

void TRSCustomMView::SetSelectionColor(TColor Value) {
    StoreAndRepaint(fLook->SelectionColor, Value);
}

bool TRSCustomMView::VisibleSelection() const {
    return fLook->VisibleSelection;
}

void TRSCustomMView::SetVisibleSelection(bool Value) {
    StoreAndRepaint(fLook->VisibleSelection, Value);
}

bool TRSCustomMView::ThumbnailsInternalBorder() const {
    return fLook->ThumbnailsInternalBorder;
}

void TRSCustomMView::SetThumbnailsInternalBorder(bool Value) {
    StoreAndRepaint(fLook->ThumbnailsInternalBorder, Value);
}

TColor TRSCustomMView::ThumbnailsInternalBorderColor() const {
    return fLook->ThumbnailsInternalBorderColor;
}

void TRSCustomMView::SetThumbnailsInternalBorderColor(TColor Value) {
    StoreAndRepaint(fLook->ThumbnailsInternalBorderColor, Value);
}

TBrushStyle TRSCustomMView::TextBackgroundStyle() const {
    return fLook->TextBackgroundStyle;
}

void TRSCustomMView::SetTextBackgroundStyle(TBrushStyle Value) {
    StoreAndRepaint(fLook->TextBackgroundStyle, Value);
}

TBrushStyle TRSCustomMView::DefaultTextBackgroundStyle() const {
    return fLook->TextBackgroundStyle;
}

TColor TRSCustomMView::TextBackgroundColor() const {
    return fLook->TextBackgroundColor;
}

void TRSCustomMView::SetTextBackgroundColor(TColor Value) {
    StoreAndRepaint(fLook->TextBackgroundColor, Value);
}

TRSMTruncSide TRSCustomMView::TextTruncSide() const {
    return fLook->TextTruncSide;
}

void TRSCustomMView::SetTextTruncSide(TRSMTruncSide Value) {
    StoreAndRepaint(fLook->TextTruncSide, Value);
}

TColor TRSCustomMView::SelectedFontColor() const {
    return fLook->SelectedFontColor;
}

void TRSCustomMView::SetSelectedFontColor(TColor Value) {
    StoreAndRepaint(fLook->SelectedFontColor, Value);
}

int32_t TRSCustomMView::ThumbsRounded() const {
    return fLook->ThumbsRounded;
}

void TRSCustomMView::SetThumbsRounded(int32_t Value) {
    StoreAndRepaint(fLook->ThumbsRounded, std::max(0, Value), true);
}

TRSBackgroundStyle TRSCustomMView::ThumbnailsBackgroundStyle() const {
    return fLook->ThumbnailsBackgroundStyle;
}

void TRSCustomMView::SetThumbnailsBackgroundStyle(TRSBackgroundStyle Value) {
    StoreAndRepaint(fLook->ThumbnailsBackgroundStyle, Value);
}

const TRect& TRSCustomMView::ThumbnailFrameRect() const {
    return fLook->ThumbnailFrameRect();
}

TBitmap* TRSCustomMView::ThumbnailFrame() const {
    return fLook->ThumbnailFrame();
}

void TRSCustomMView::SetThumbnailFrame(const TBitmap* Value) {
    SetThumbnailFrames(Value, fLook->ThumbnailFrameSelected(), fLook->ThumbnailFrameRect());
}

TBitmap* TRSCustomMView::ThumbnailFrameSelected() const {
    return fLook->ThumbnailFrameSelected();
}

void TRSCustomMView::SetThumbnailFrameSelected(const TBitmap* Value) {
    SetThumbnailFrames(fLook->ThumbnailFrame(), Value, fLook->ThumbnailFrameRect());
}

void TRSCustomMView::SetThumbnailFrameRect(const TRect& Value) {
    SetThumbnailFrames(fLook->ThumbnailFrame(), fLook->ThumbnailFrameSelected(), Value);
}

TColor TRSCustomMView::ThemeColor(uint8_t Kind, TColor Color, TStyleElement Element) const {
    return fLook->StyleColor(Kind, Color, Element);
}

} // namespace rs
