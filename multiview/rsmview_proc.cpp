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
    if (fParts->Sel->Current() < 0 && ImageCount() > 0)
        SetSelectedImage(0);
    if (!fParts->Proc) {
        fParts->Proc = std::make_unique<TRastrumProc>(nullptr);
        fParts->Proc->SetAttachedRastrum(this);
        fParts->Proc->OnProgress = ForwardProgress();
        fParts->Proc->OnFinishWork = ForwardFinishWork();
        fParts->Proc->OnUndoRedo = [this](TObject*, bool IsUndo, TRSUndoSource Source, TObject* UndoObj,
                                          int32_t Index, bool& Handled) {
            fParts->Access->UndoRedo(IsUndo, Source, UndoObj, Index, Handled);
        };
    }
    fParts->Proc->SetRS_MViewIndex(fParts->Sel->Current());
    // The component follows the current image: attached again when the view holds none.
    if (!fParts->HeldBitmap || fParts->Proc->AttachedRSBitmap() != fParts->HeldBitmap)
        fParts->Proc->SetAttachedRastrum(this);
    return *fParts->Proc;
}

} // namespace rs
