// The thumbnail view's locks, display modes and playback, centring, and borrowing and
// copying the entries' images.
#include <algorithm>
#include <cmath>

#include "rsdefs.h"
#include "rsmaccess.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmhints.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {
// TimerMessage tells its timers apart by id, so this value must differ from those of the
// drag-scroll, animation and edit timers; an equal one would be caught by an earlier branch.
constexpr int32_t kPlayTimerId = 1;
} // namespace

// ---------------------------------------------------------------------------------------
// Locks

int32_t TRSCustomMView::UnlockPaint() {
    // At a count of 0 this does nothing and returns 0, so a surplus unlock can't push it negative.
    // From 2, the first call returns 1 without a refresh and the second runs the one UpdateEx.
    if (fLockPaint > 0 && --fLockPaint == 0)
        UpdateEx(true, fSelectedImageAlwaysVisible);
    return fLockPaint;
}

// This counter is separate from fLockPaint: reaching zero here calls UpdateEx without looking at
// the paint lock.
int32_t TRSCustomMView::UnlockUpdateEx() {
    if (fLockUpdate > 0 && --fLockUpdate == 0)
        UpdateEx(true, fSelectedImageAlwaysVisible);
    return fLockUpdate;
}

// ---------------------------------------------------------------------------------------
// Display modes

void TRSCustomMView::SetDisplayMode(TRSMDisplayMode Value) {
    fParts->Styling->SetDisplayMode(Value);
}

void TRSCustomMView::SetVisibleFrame(int32_t Value) {
    fParts->Styling->SetVisibleFrame(Value);
}

namespace {

// The view scrolled so that entry idx's cell lies in the middle of the window.
void CenterCellOf(TRSCustomMView& V, int32_t idx) {
    const TRSImageInfo* info = V.ImageInfo(idx);
    if (!info)
        return;
    const TPoint cell = V.ThumbSizeInfo(TRSThumbSizeType::itsCell);
    // Half the spare room goes on each side: a client width of 800, a cell of 200 and X = 1000
    // give an origin of 700, so the cell shows at 300 to 500. A cell larger than the window makes
    // the difference negative and moves the origin into the cell.
    V.SetViewXY(info->X - (V.ClientWidth() - cell.X) / 2, info->Y - (V.ClientHeight() - cell.Y) / 2);
}

} // namespace

void TRSCustomMView::CenterSelected() {
    CenterCellOf(*this, fParts->Sel->Current());
}

void TRSCustomMView::CenterFrame() {
    CenterCellOf(*this, fFrame);
}

// ---------------------------------------------------------------------------------------
// Playback

void TRSCustomMView::TPlayHost::PlayStarting() {
    // Mode and selection are saved before Deselect, which would otherwise leave no current image
    // to remember.
    V.fParts->SaveDM = V.fParts->Layout->DisplayMode;
    V.fParts->SaveSel = V.fParts->Sel->Current();
    V.Deselect();
}

void TRSCustomMView::TPlayHost::PlayStopped() {
    V.SetDisplayMode(V.fParts->SaveDM);
    V.SetSelectedImage(V.fParts->SaveSel);
}

bool TRSCustomMView::TPlayHost::PlayArmTimer(int32_t IntervalMs) {
    // A hook replaces the window timer entirely and also receives intervals of zero or less, which
    // mean stop.
    if (V.fParts->PlayTimerHook)
        V.fParts->PlayTimerHook(IntervalMs);
    else if (IntervalMs > 0)
        return V.SetWindowTimer(kPlayTimerId, IntervalMs);
    else
        V.KillWindowTimer(kPlayTimerId);
    return true;
}

void TRSCustomMView::TimerMessage(int32_t Id) {
    TRSView::TimerMessage(Id);
    if (Id == kDragScrollTimerId) {
        DragScrollTick(CursorClientPos());
    } else if (Id == kAnimationTimerId) {
        if (fParts->Animation && fParts->Animation->NeedRefresh())
            InvalidateClient();
    } else if (Id == kPlayTimerId) {
        PlayFrame();
    } else if (Id == kEditTimerId) {
        // One tick is enough, so the timer is stopped before the editor opens.
        KillWindowTimer(kEditTimerId);
        // Renaming starts only if the clicked entry is still current and the only one selected.
        // The test for >= 0 matters because "no current image" and "nothing armed" would otherwise
        // match as -1.
        if (fParts->Sel->Current() >= 0 && fParts->Sel->Current() == fParts->EditAfterClick &&
            MultiSelectedImagesCount() == 1)
            ShowTextEditorAt(fParts->EditClickPt, true);
        fParts->EditAfterClick = -1;
    }
}

TRSPlayStep TRSCustomMView::TPlayHost::PlayStep(bool Loop) {
    if (V.fDestroying)
        return TRSPlayStep::Hold();
    if (V.fParts->Layout->DisplayMode != TRSMDisplayMode::mdSingle) {
        V.fParts->Layout->DisplayMode = TRSMDisplayMode::mdSingle;
        V.UpdateEx(true, false);
    }
    const int32_t n = V.ImageCount();
    // Leaving here also keeps std::clamp from getting an upper bound of -1 below its lower bound
    // of 0, which is undefined.
    if (n == 0)
        return TRSPlayStep::Hold();
    // Entries may have gone since the last step: position 9 with 5 entries becomes 4.
    V.fFrame = std::clamp(V.fFrame, 0, n - 1);
    bool show = true;
    if (V.OnPlayFrame)
        V.OnPlayFrame(&V, V.fFrame, show);
    if (show)
        V.RepaintNow();
    // Kept because fFrame moves on below, while the delay must come from the picture now on
    // screen.
    const int32_t shown = V.fFrame;
    // A result that is not greater than the current position means the end of the pass.
    if (const int32_t next = V.FindVisibleImage(V.fFrame, +1, 1); next > V.fFrame) {
        V.fFrame = next;
    } else {
        // The position is rewound before a possible Stop, so the next playback begins at the first
        // entry.
        V.fFrame = 0;
        V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        if (!Loop)
            return TRSPlayStep::Stop();
    }
    // A frame the handler declined gets no delay; the posted notice asks for the next step instead
    // of the timer.
    if (!show) {
        V.PostNotice(kNoticePlayNext, 0);
        return TRSPlayStep::Hold();
    }
    // The extension of the file, not of a frame name "file.gif::3": a GIF frame whose delay
    // comes to nothing shows for 100 ms.
    const TRSImageInfo* info = V.ImageInfo(shown);
    std::string file;
    int32_t frame = 0;
    SplitFrameFileName(info->Filename, file, frame);
    return TRSPlayStep::Next(info->DTime, LowerCase(ExtractFileExt(file)) == ".gif" ? 100 : 0);
}

// ---------------------------------------------------------------------------------------
// Borrowing and copying images

void TRSCustomMView::CopyToRSBitmap(int32_t idx, TRSBitmap* bmp, bool FullResolution) {
    fParts->Access->CopyTo(idx, bmp, FullResolution);
}

TRSBitmap* TRSCustomMView::GetTRSBitmap(int32_t idx, bool FullResolution) {
    return fParts->Access->Borrow(idx, FullResolution);
}

TBitmap* TRSCustomMView::GetBitmap(int32_t idx, bool FullResolution) {
    return fParts->Access->BorrowBitmap(idx, FullResolution);
}

void TRSCustomMView::ReleaseBitmap(int32_t idx, bool saveChanges) {
    fParts->Access->Release(idx, saveChanges);
}

void TRSCustomMView::UpdateImage(int32_t idx) {
    fParts->Access->Update(idx);
}

} // namespace rs
