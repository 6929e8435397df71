// The thumbnail view: painting the client area (background, cells with their image,
// texts and border) and the window's paint through the back buffer.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "graphics.h"
#include "rsannot.h"
#include "rsbwshadow.h"
#include "rsdefs.h"
#include "rseffects.h"
#include "rsico.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmbackbuffer.h"
#include "rsmcaches.h"
#include "rsmcelllook.h"
#include "rsmcelltext.h"
#include "rsmdisplaycaches.h"
#include "rsmentryloader.h"
#include "rsmhover.h"
#include "rsmlayoutsettings.h"
#include "rsmloadqueue.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsresample.h"
#include "rstheme.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsviewhooks.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

namespace rs {

using enum TRSMThumbnailOptionEx;

void TRSCustomMView::SetEnableImageCaching(bool Value) {
    StoreAndRepaint(fParts->Caches->EnableImageCaching, Value, true);
}

// The new filter goes through StoreAndRepaint instead of a plain assignment because the cells on
// screen were drawn with the old one.
void TRSCustomMView::SetThumbnailDisplayFilter(TResampleFilter Value) {
    StoreAndRepaint(fParts->Look->ThumbnailDisplayFilter, Value, true);
}

void TRSCustomMView::PaintViewArea(TBitmap& Dest, bool Clip, const TRect& Rect) {
    fParts->Paint->PaintViewArea(Dest, Clip, Rect);
}

// The caller owns the returned bitmap. W and H are references through which the painting part can
// hand back sizes beside it, so they need to be real variables of the caller.
std::unique_ptr<TRSBitmap> TRSCustomMView::MakeDisplayThumbnail(int32_t idx, TRSImageInfo& Info, int32_t AW,
                                                                int32_t AH, int32_t& W, int32_t& H) {
    return fParts->Paint->MakeDisplayThumbnail(idx, Info, AW, AH, W, H);
}

std::string TRSCustomMView::DiskCacheName(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH,
                                          bool KnownSize) {
    return fParts->EntryLoad->DiskCacheName(idx, Info, AW, AH, KnownSize);
}

bool TRSCustomMView::TakeFromDiskCache(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH) {
    return fParts->EntryLoad->TakeFromDiskCache(idx, Info, AW, AH);
}

std::unique_ptr<TRSBitmap> TRSCustomMView::MakeLoadingIcon(int32_t idx, const TRSImageInfo& Info, int32_t AW,
                                                           int32_t AH, bool Folder) {
    return fParts->Paint->MakeLoadingIcon(idx, Info, AW, AH, Folder);
}

void TRSCustomMView::DrawPlaceholder(TCanvas& Canvas, int32_t X, int32_t Y, int32_t AW, int32_t AH) {
    fParts->Paint->DrawPlaceholder(Canvas, X, Y, AW, AH);
}

// Text is taken by value and moved on, so a caller that passes a temporary pays for no further
// copy of the string.
int32_t TRSCustomMView::DrawThumbText(std::string Text, const TFont& Font, TRSMTextPos Position,
                                      bool MeasureOnly) {
    return fParts->CellText->Draw(std::move(Text), Font, Position, MeasureOnly);
}

void TRSCustomMView::DrawColumnHeaders(TBitmap& Dest) {
    fParts->Columns->DrawHeaders(Dest);
}

void TRSCustomMView::DrawColumnCaption(TCanvas& c, TRSRastrumMViewDefaultText Kind, TRSMTextPos Position,
                                       int32_t RowHeight, bool& Placed) {
    fParts->Columns->DrawCaption(c, Kind, Position, RowHeight, Placed);
}

void TRSCustomMView::DrawThumbnail(TBitmap& Dest, TRSImageInfo& Info, int32_t idx, bool Selected) {
    fParts->Paint->DrawThumbnail(Dest, Info, idx, Selected);
}

// The grid part answers this. The paint pass asks through its host, which comes back to this
// method, so painting uses the grid's own idea of which entries may lie in an area instead of a
// second calculation that could drift from it.
std::pair<int32_t, int32_t> TRSCustomMView::CandidateRange(int32_t Count, const TPoint& Cell,
                                                           const TRect& Client) {
    return fParts->Grid->CandidateRange(Count, Cell, Client);
}

void TRSCustomMView::PaintToEx(TBitmap& Dest, const TRect& PaintRect) {
    fParts->Paint->PaintToEx(Dest, PaintRect);
}

// Paints the whole control from its origin, so right and bottom equal width and height: a control
// of 800 x 600 gives the rectangle 0, 0, 800, 600. It goes straight to the paint pass and does not
// involve the back buffer.
void TRSCustomMView::PaintTo(TBitmap& Dest) {
    PaintToEx(Dest, TRect{0, 0, Width(), Height()});
}

// Window painting takes a detour: the buffer part gets its content through TPaintHost::PaintPass,
// which calls PaintToEx, which runs the paint part, which in turn asks the view through
// TPaintPassHost. PaintTo joins the same path at PaintToEx, so a change to the pass shows both in
// the window and in pictures painted on request.
void TRSCustomMView::PaintWindow(const TRect& Rect) {
    fParts->Buffer->PaintWindow(Rect);
}

bool TRSCustomMView::PaintBackBuffer(const TRect& PaintRect) {
    return fParts->Buffer->Prepare(PaintRect);
}

void TRSCustomMView::PaintToCanvas(TCanvas& DestCanvas, const TRect& PaintRect) {
    fParts->Buffer->PaintToCanvas(DestCanvas, PaintRect);
}

// ---- what the painting parts ask of the view ----

TPoint TRSCustomMView::TPaintHost::BufferExtent() {
    // The buffer is sized by the client area, the part of the window the cells are painted in, and
    // not by the outer size that PaintTo uses.
    return TPoint{V.ClientWidth(), V.ClientHeight()};
}
bool TRSCustomMView::TPaintHost::PaintLocked() {
    // Locks are counted, not switched: after two locks and one unlock the count is 1 and painting
    // is still held back.
    return V.fParts->Updates->PaintLocks() > 0;
}
bool TRSCustomMView::TPaintHost::UpdateLocked() {
    return V.fParts->Updates->UpdateLocks() != 0;
}
void TRSCustomMView::TPaintHost::PaintPass(TBitmap& Dest, const TRect& Rect) {
    // Calls the view's PaintToEx and not the paint part directly, so the buffer and the direct
    // paint methods share one entrance.
    V.PaintToEx(Dest, Rect);
}
const TBitmap* TRSCustomMView::TPaintHost::TransitionShown() {
    return V.fParts->Anim->TransitionShown();
}
void TRSCustomMView::TPaintHost::CopyToScreen(const TBitmap& Picture, const TRect& Rect) {
    V.CopyToScreen(Picture, Rect);
}
double TRSCustomMView::TPaintHost::TextScale() {
    return V.DPIFactor();
}
int32_t TRSCustomMView::TPaintHost::TextColumnWidth(int32_t Column) {
    // The width is worked out from the layout parameters at the time of the call, so a changed
    // setting takes effect at the next text line without any stored width to refresh.
    return rs::ColumnWidth(V.LayoutParams(), Column);
}
bool TRSCustomMView::TPaintHost::TextEnabled() {
    return V.Enabled();
}
TColor TRSCustomMView::TPaintHost::DisabledTextColor() {
    return V.ThemeColor(14, clGrayText, TStyleElement::seFont);
}
void TRSCustomMView::TPaintHost::AdjustTextLine(int32_t idx, TRSMTextPos Position, std::string& Text,
                                                TFont& Font, TBrushStyle& BackStyle, TColor& BackColor,
                                                TRSMTruncSide& TruncSide) {
    // Text, font, brush, colour and truncation side are references the handler may overwrite for
    // this one line. Without a handler they stay as the caller set them, so the caller has to fill
    // them with usable values first.
    if (V.OnGetTextEx)
        V.OnGetTextEx(&V, idx, Position, Text, Font, BackStyle, BackColor, TruncSide);
}

// ---- what the paint pass asks of the view ----

TRSMLayout TRSCustomMView::TPaintPassHost::Layout() {
    return V.LayoutParams();
}
int32_t TRSCustomMView::TPaintPassHost::EntryCount() {
    return V.ImageCount();
}
TRSImageInfo* TRSCustomMView::TPaintPassHost::Entry(int32_t idx) {
    return V.ImageInfo(idx);
}
TPoint TRSCustomMView::TPaintPassHost::ViewOrigin() {
    return TPoint{V.fViewX, V.fViewY};
}
TPoint TRSCustomMView::TPaintPassHost::ControlSize() {
    // This is the outer size of the control; ClientExtent below gives the area without borders and
    // scroll bars. The two differ as soon as a scroll bar shows, so they cannot stand in for each
    // other.
    return TPoint{V.Width(), V.Height()};
}
TPoint TRSCustomMView::TPaintPassHost::ClientExtent() {
    return TPoint{V.ClientWidth(), V.ClientHeight()};
}
TPoint TRSCustomMView::TPaintPassHost::ThumbSize(TRSThumbSizeType Data) {
    return V.ThumbSizeInfo(Data);
}
std::pair<int32_t, int32_t> TRSCustomMView::TPaintPassHost::CandidateRange(int32_t Count, const TPoint& Cell,
                                                                           const TRect& Client) {
    return V.CandidateRange(Count, Cell, Client);
}
bool TRSCustomMView::TPaintPassHost::CellInRect(const TRSImageInfo& Info, const TPoint& Cell,
                                                const TRect& Rect) {
    return V.IsCellInRect(Info, Cell, Rect);
}
int32_t TRSCustomMView::TPaintPassHost::ShownFrame() {
    return V.fFrame;
}
bool TRSCustomMView::TPaintPassHost::Playing() {
    return V.Playing();
}
bool TRSCustomMView::TPaintPassHost::Enabled() {
    return V.Enabled();
}
bool TRSCustomMView::TPaintPassHost::Focused() {
    return V.Focused();
}
TColor TRSCustomMView::TPaintPassHost::Background() {
    return V.Background();
}
int32_t TRSCustomMView::TPaintPassHost::HoverIndex() {
    return V.fParts->Hover->Index();
}
TObject* TRSCustomMView::TPaintPassHost::Sender() {
    // Events raised from within the paint part name the view as their sender, since the part is an
    // inner object the application does not know.
    return &V;
}
TRSViewBackgroundParams TRSCustomMView::TPaintPassHost::BackgroundParams() {
    return V.BackgroundParams();
}
TColor TRSCustomMView::TPaintPassHost::ThemeColor(uint8_t Kind, TColor Color, TStyleElement Element) {
    return V.ThemeColor(Kind, Color, Element);
}
bool TRSCustomMView::TPaintPassHost::MayRepaint() {
    // A control without a parent window has nothing on screen to refresh, so repaints are then
    // pointless unless painting off screen was asked for explicitly.
    return V.HasParentWindow() || V.fPaintWhenOffScreen;
}
void TRSCustomMView::TPaintPassHost::InvalidateArea(const TRect& Rect) {
    V.InvalidateClientRect(Rect);
}
void TRSCustomMView::TPaintPassHost::CopyEntryImage(int32_t idx, TRSBitmap& Dest) {
    V.fMBitmap->CopyToRSBitmap(idx, &Dest);
}
TIOParams* TRSCustomMView::TPaintPassHost::EntryParams(int32_t idx) {
    return V.fMBitmap->GetParams(idx);
}
bool TRSCustomMView::TPaintPassHost::EntriesVirtual() {
    return V.fMBitmap->IsVirtual();
}
void TRSCustomMView::TPaintPassHost::DropEntryImage(int32_t idx) {
    V.fMBitmap->DropImage(idx);
}
const void* TRSCustomMView::TPaintPassHost::HeldImage() {
    // Handed out as a const void pointer because it serves as an identity: it can be compared with
    // an entry's image handle but not used to change the image.
    return V.fParts->HeldImage;
}
bool TRSCustomMView::TPaintPassHost::CanReloadImage(const TRSImageInfo& Info) {
    return V.CanReloadImage(Info);
}
int32_t TRSCustomMView::TPaintPassHost::ImageCacheSize() {
    return V.ImageCacheSize();
}
int32_t TRSCustomMView::TPaintPassHost::ThreadPoolSize() {
    return V.ThreadPoolSize();
}
bool TRSCustomMView::TPaintPassHost::TakeFromDiskCache(int32_t idx, TRSImageInfo& Info, int32_t AW,
                                                       int32_t AH) {
    return V.TakeFromDiskCache(idx, Info, AW, AH);
}
std::string TRSCustomMView::TPaintPassHost::DiskCacheName(int32_t idx, TRSImageInfo& Info, int32_t AW,
                                                          int32_t AH, bool KnownSize) {
    return V.DiskCacheName(idx, Info, AW, AH, KnownSize);
}
bool TRSCustomMView::TPaintPassHost::RuleSizedIcon(const std::string& File, bool Folder, TRSBitmap& Icon,
                                                   bool& Stretch) {
    // The icon lookup reports through this variable whether an icon is still to come. The paint
    // pass has no use for it here and gets only the return value, the icon and the stretch flag.
    bool pending = false;
    return V.RuleSizedIcon(File, Folder, false, Icon, Stretch, pending);
}
bool TRSCustomMView::TPaintPassHost::RequestImage(int32_t idx, int32_t Position) {
    return V.RequestImage(idx, Position);
}
bool TRSCustomMView::TPaintPassHost::ObtainImageNow(int32_t idx) {
    return V.ObtainImageNow(idx);
}
bool TRSCustomMView::TPaintPassHost::LoadPending(int32_t idx) {
    return V.LoadPending(idx);
}
bool TRSCustomMView::TPaintPassHost::LoadsIdle() {
    // Both counts have to be zero. With nothing running but 3 requests still waiting, more images
    // are on their way, and the loads do not count as idle.
    return V.JobsRunning() == 0 && V.JobsWaiting() == 0;
}
bool TRSCustomMView::TPaintPassHost::RemoveCorrupted() {
    return V.fParts->Loads->IOOptionsEx.Contains(TRSMIOOptionEx::rsixRemoveCorrupted);
}
// Removing an entry moves the later ones down: without entry 4, the old entry 5 becomes 4. The
// cells are therefore arranged again at once, and a caller in the middle of a loop must not go on
// using indexes or entry pointers it took before this call.
void TRSCustomMView::TPaintPassHost::RemoveUnreadable(int32_t idx) {
    V.RemoveImage(idx, false);
    V.ArrangeThumbnails();
}
std::string TRSCustomMView::TPaintPassHost::DisplayText(int32_t idx, TRSMTextPos Position) {
    // Asks with true as the third argument where the entry list's EntryText passes false, so the
    // drawn text and the text used for sorting are separate requests and need not be the same
    // string.
    return V.GetDisplayText(idx, Position, true, false);
}
int32_t TRSCustomMView::TPaintPassHost::CheckboxIndent() {
    return V.CheckboxIndent();
}
void TRSCustomMView::TPaintPassHost::DrawCheckbox(TCanvas& Canvas, int32_t idx, bool Hover) {
    V.DrawCheckbox(Canvas, idx, Hover);
}
void TRSCustomMView::TPaintPassHost::DrawThumbButtons(TBitmap& Dest, int32_t idx, const TRect& CellRect) {
    V.DrawThumbButtons(Dest, idx, CellRect);
}
void TRSCustomMView::TPaintPassHost::DrawColumnHeaders(TBitmap& Dest) {
    V.DrawColumnHeaders(Dest);
}
bool TRSCustomMView::TPaintPassHost::PaintAnimation(TBitmap& Dest, const TRect& PaintRect) {
    // False means that there is no animation and nothing was drawn, so the caller still has the
    // cells to paint. True means the animation has painted the area.
    if (!V.fParts->Anim->Animation())
        return false;
    V.PaintAnimation(Dest, PaintRect);
    return true;
}
bool TRSCustomMView::TPaintPassHost::ImageOut(int32_t idx, TRSBitmap& Picture) {
    // The result tells whether a handler was called, not whether it changed the picture.
    // BeforeImageDrawEx below follows the same rule, so the caller can skip work that matters only
    // when a handler may have touched the picture or the area.
    if (!V.OnImageOut)
        return false;
    V.OnImageOut(&V, idx, &Picture);
    return true;
}
void TRSCustomMView::TPaintPassHost::BeforeImageDraw(int32_t idx, int32_t X, int32_t Y, TCanvas& Canvas) {
    if (V.OnBeforeImageDraw)
        V.OnBeforeImageDraw(&V, idx, X, Y, &Canvas);
}
bool TRSCustomMView::TPaintPassHost::BeforeImageDrawEx(int32_t idx, int32_t X, int32_t Y, TBitmap& Dest,
                                                       TRect& Area) {
    if (!V.OnBeforeImageDrawEx)
        return false;
    V.OnBeforeImageDrawEx(&V, idx, X, Y, &Dest, Area);
    return true;
}
void TRSCustomMView::TPaintPassHost::GetColors(int32_t idx, bool Selected, bool Hover, TColor& Back,
                                               TRSBackgroundStyle& BackStyle, TColor& Border,
                                               int32_t& BorderWidth) {
    // The colours, the style and the border width come in with the values chosen so far and may be
    // replaced by the handler; without one they pass through unchanged.
    if (V.OnGetColors)
        V.OnGetColors(&V, idx, Selected, Hover, Back, BackStyle, Border, BorderWidth);
}
void TRSCustomMView::TPaintPassHost::ImageDrawn(int32_t idx, int32_t X, int32_t Y, const TRect& ImageRect,
                                                TCanvas& Canvas) {
    // Both events fire if both are set, the older-style one first, so what an OnImageDraw2 handler
    // paints lies on top. Only the second receives the rectangle of the image within the cell.
    if (V.OnImageDraw)
        V.OnImageDraw(&V, idx, X, Y, &Canvas);
    if (V.OnImageDraw2)
        V.OnImageDraw2(&V, idx, X, Y, ImageRect, &Canvas);
}
bool TRSCustomMView::TPaintPassHost::DrawProgressAsked() {
    return static_cast<bool>(V.OnDrawProgress);
}
void TRSCustomMView::TPaintPassHost::DrawProgress(int32_t Percent, int32_t idx) {
    // Called without a check of its own, so DrawProgressAsked must have returned true beforehand.
    V.OnDrawProgress(&V, Percent, idx);
}
void TRSCustomMView::TPaintPassHost::AllDisplayed() {
    // Only passes the notice on. The AllDisplayed flag among the parts is not changed here;
    // inserting an entry clears it, so that a new entry counts as not yet shown.
    if (V.OnAllDisplayed)
        V.OnAllDisplayed(&V);
}

void TRSCustomMView::SetThumbnailFrames(const TBitmap* Frame, const TBitmap* FrameSelected,
                                        const TRect& FrameRect) {
    fParts->Content->SetFrames(Frame, FrameSelected, FrameRect);
}

TRSViewBackgroundParams TRSCustomMView::ThemedBackgroundParams() {
    return fParts->Paint->ThemedBackgroundParams();
}

} // namespace rs
