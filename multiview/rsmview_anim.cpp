// The thumbnail view's moving pictures: the forwards to its animation part
// (rsmanimationpart.h) and what the part asks of the view.
#include <string>

#include "rsmanimationpart.h"
#include "rsmselection.h"
#include "rsmsortkeys.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

// Joins the view and its animation part in both directions. The view's own calls go straight to
// the part in fParts->Anim, and the part reaches back through TAnimHost, which turns its requests
// into calls on the view V. A timer message shows the round trip: TimerMessage gives the id to the
// part, and BaseTimer, DragScrollTick, PlayTick and EditTick are the host's ways back into the
// view's own tick work. The host keeps no picture state here; entries are named by index and
// looked up in the view at each call.
TRSTransitionEffects& TRSCustomMView::TransitionEngine() {
    return fParts->Anim->TransitionEngine();
}

// Ownership of the animation moves to the part, and the caller's pointer is empty afterwards.
void TRSCustomMView::SetAnimation(std::unique_ptr<TRSAnimation> Value) {
    fParts->Anim->SetAnimation(std::move(Value));
}

void TRSCustomMView::SyncAnimation() {
    fParts->Anim->Sync();
}

void TRSCustomMView::PaintAnimation(TBitmap& Dest, const TRect& PaintRect) {
    fParts->Anim->Paint(Dest, PaintRect);
}

void TRSCustomMView::TimerMessage(int32_t Id) {
    fParts->Anim->Timer(Id);
}

// ---- what the animation part asks of the view ----

int32_t TRSCustomMView::TAnimHost::EntryCount() {
    return V.ImageCount();
}
int32_t TRSCustomMView::TAnimHost::CurrentEntry() {
    return V.fParts->Sel->Current();
}
void TRSCustomMView::TAnimHost::SelectEntry(int32_t idx) {
    V.SetSelectedImage(idx);
}
TRSBitmap* TRSCustomMView::TAnimHost::BorrowImage(int32_t idx) {
    return V.GetTRSBitmap(idx);
}
// Counterpart of BorrowImage for the same index. The flag is false here, while EditSelectedImages
// passes true after it has changed the pixels.
void TRSCustomMView::TAnimHost::GiveImageBack(int32_t idx) {
    V.ReleaseBitmap(idx, false);
}
std::string TRSCustomMView::TAnimHost::Caption(int32_t idx) {
    std::string text = DisplayFileName(V.GetImageFileName(idx));
    if (V.OnAnimationText)
        V.OnAnimationText(&V, idx, text);
    return text;
}
bool TRSCustomMView::TAnimHost::EntryExists(int32_t idx) {
    return V.ImageInfo(idx) != nullptr;
}
// An entry can exist without pixels: EntryExists is content with an info record, this also needs
// the record's image to be set. The null test has to come first.
bool TRSCustomMView::TAnimHost::EntryHasPixels(int32_t idx) {
    const TRSImageInfo* info = V.ImageInfo(idx);
    return info && info->image;
}
TPoint TRSCustomMView::TAnimHost::EntryImageSize(int32_t idx) {
    return TPoint{V.GetImageWidth(idx), V.GetImageHeight(idx)};
}
TPoint TRSCustomMView::TAnimHost::CellSize() {
    return V.ThumbSizeInfo(TRSThumbSizeType::itsCell);
}
TPoint TRSCustomMView::TAnimHost::ClientExtent() {
    return TPoint{V.ClientWidth(), V.ClientHeight()};
}
void TRSCustomMView::TAnimHost::SetTimer(int32_t Id, int32_t Milliseconds) {
    V.SetWindowTimer(Id, Milliseconds);
}
void TRSCustomMView::TAnimHost::KillTimer(int32_t Id) {
    V.KillWindowTimer(Id);
}
void TRSCustomMView::TAnimHost::UpdateScrollBars() {
    V.UpdateScrollBars();
}
void TRSCustomMView::TAnimHost::Update(bool UpdateCache) {
    V.UpdateEx(UpdateCache, false);
}
void TRSCustomMView::TAnimHost::Invalidate() {
    V.InvalidateClient();
}
bool TRSCustomMView::TAnimHost::MouseCaptured() {
    return V.MouseCapture();
}
void TRSCustomMView::TAnimHost::PaintBackground(TBitmap& Dest, const TRect& PaintRect) {
    V.PaintViewArea(Dest, true, PaintRect);
}
void TRSCustomMView::TAnimHost::LockPaint() {
    V.LockPaint();
}
void TRSCustomMView::TAnimHost::NPUnlockPaint() {
    V.NPUnlockPaint();
}
TObject* TRSCustomMView::TAnimHost::Sender() {
    return &V;
}
void TRSCustomMView::TAnimHost::BaseTimer(int32_t Id) {
    // The qualified name skips TRSCustomMView::TimerMessage, which would hand the same id to the
    // animation part again and could recurse without end.
    V.TRSView::TimerMessage(Id);
}
void TRSCustomMView::TAnimHost::DragScrollTick() {
    // The tick brings no position, so the pointer's place is read at the moment of the tick.
    V.DragScrollTick(V.CursorClientPos());
}
void TRSCustomMView::TAnimHost::PlayTick() {
    V.PlayFrame();
}
void TRSCustomMView::TAnimHost::EditTick() {
    V.fParts->Editor->SecondClickTick();
}

} // namespace rs
