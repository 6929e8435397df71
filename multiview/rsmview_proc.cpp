// The thumbnail view's processing component: it works on the current image, which the view
// borrows from its container and holds until the current image changes; edits go back into
// the container and the image's cell, undo entries back into the image they were made on.
#include "rastrumproc.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"

namespace rs {

TRSBitmap* TRSCustomMView::GetRSBitmap() {
    // A virtual container draws its images anew on every access: nothing can be held.
    TRSImageInfo* info = ImageInfo(fParts->Sel->Current());
    if (!info || fMBitmap->IsVirtual())
        return nullptr;
    if (fParts->HeldBitmap && fParts->HeldImage == info->image)
        return fParts->HeldBitmap;
    ReleaseHeldBitmap(true);
    fParts->HeldBitmap = GetTRSBitmap(fParts->Sel->Current(), true);
    fParts->HeldImage = fParts->HeldBitmap ? ImageInfo(fParts->Sel->Current())->image : nullptr;
    return fParts->HeldBitmap;
}

void TRSCustomMView::ReleaseHeldBitmap(bool SaveChanges) {
    if (!fParts->HeldBitmap)
        return;
    fParts->HeldBitmap = nullptr;
    void* image = fParts->HeldImage;
    fParts->HeldImage = nullptr;
    // Found by its image: the entry may have moved since it was borrowed.
    for (int32_t i = 0; i < ImageCount(); ++i)
        if (ImageInfo(i)->image == image) {
            ReleaseBitmap(i, SaveChanges);
            return;
        }
}

void TRSCustomMView::ImageEdited() {
    const bool held = fParts->HeldBitmap != nullptr;
    ReleaseHeldBitmap(true);
    if (held)
        CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    UpdateEx(false, false);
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
            UndoRedoHandler(IsUndo, Source, UndoObj, Index, Handled);
        };
    }
    fParts->Proc->SetRS_MViewIndex(fParts->Sel->Current());
    // The component follows the current image: attached again when the view holds none.
    if (!fParts->HeldBitmap || fParts->Proc->AttachedRSBitmap() != fParts->HeldBitmap)
        fParts->Proc->SetAttachedRastrum(this);
    return *fParts->Proc;
}

void TRSCustomMView::UndoRedoHandler(bool IsUndo, TRSUndoSource Source, TObject* UndoObj, int32_t Index,
                                     bool& Handled) {
    if (Source != TRSUndoSource::rsuImage || Index < 0)
        return;
    if (OnUndoRedo) {
        OnUndoRedo(this, IsUndo, Source, UndoObj, Index, Handled);
        if (Handled)
            return;
    }
    Handled = true;
    auto* snapshot = dynamic_cast<TRSBitmap*>(UndoObj);
    if (!snapshot || Index >= ImageCount())
        return;
    if (Index == fParts->Sel->Current()) {
        if (TRSBitmap* b = GetRSBitmap())
            b->Assign(snapshot);
        ReleaseHeldBitmap(true);
        CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    } else if (TRSBitmap* b = GetTRSBitmap(Index, false)) {
        b->Assign(snapshot);
        ReleaseBitmap(Index, true);
    }
    UpdateEx(true, false);
}

} // namespace rs
