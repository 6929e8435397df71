// The thumbnail view's processing component: it works on the current image, which the view
// borrows from its container and holds until the current image changes; edits go back into
// the container and the image's cell, undo entries back into the image they were made on.
#include "rastrumproc.h"
#include "rsmaccess.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

namespace rs {

TRSBitmap* TRSCustomMView::GetRSBitmap() {
    return fParts->Access->Held();
}

void TRSCustomMView::ReleaseHeldBitmap(bool SaveChanges) {
    fParts->Access->ReleaseHeld(SaveChanges);
}

void TRSCustomMView::ImageEdited() {
    fParts->Access->Edited();
}

TRSProgressEvent TRSCustomMView::ForwardProgress() {
    return fParts->Access->ForwardProgress();
}

TNotifyEvent TRSCustomMView::ForwardFinishWork() {
    return fParts->Access->ForwardFinishWork();
}

TRastrumProc& TRSCustomMView::Proc() {
    return fParts->Access->Proc();
}

} // namespace rs
