// The Select page (the view's selection and zoom modes, saved selections, the magic wand)
// and the Edit page's undo, redo, cut, copy, paste and crop.
#include "clipboard.h"
#include "dialogs.h"
#include "frmmain.h"
#include "frmmsg.h"
#include "frmpaste.h"
#include "painttools.h"
#include "radiogroup.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

void NoSelectionError() {
    MessageDlg("Please select an area of the image to crop.", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

} // namespace

// ---------------------------------------------------------------------------------------
// Selection modes

void TFrmMain::SelectMode(int32_t Cursor, const TRSMouseInteract& Modes) {
    RastrumView1->SetCursor(Cursor);
    // The wanted modes are kept here rather than only in the view, so that they outlast the time a
    // drawing tool holds the mouse.
    fSelectModes = Modes;
    // The drawing tools that would take the mouse go up; Rectangle and Erase stay, and take
    // the mouse back while their page is shown.
    for (TToolButton* b : {PaintPoint, PaintLine, PaintEllipse, PickColor1, PickTransparent1, Fill1})
        b->SetDown(false);
    // Runs after the buttons go up because it reads their state: with Fill still down on the Draw
    // page, the view would get no mode at all.
    ApplyMouseOwner();
}

void TFrmMain::SelectNone1Click() {
    RastrumView1->SetCursor(kCursorCross);
    fSelectModes = {};
    ApplyMouseOwner();
    RastrumView1->Deselect();
    UpdateEditButtons();
}

// A button counts only while its own page is shown: Erase left down on the Draw page does not
// block a selection made from another page.
bool TFrmMain::ToolTakesTheMouse() const {
    if (DrawPageShown())
        for (const TToolButton* b : {PaintPoint, PaintLine, PaintRectangle, PaintEllipse, Erase1, Fill1,
                                     PickColor1, PickTransparent1})
            if (b->Down())
                return true;
    return PaintPageShown() && BrushDown();
}

// The view gets an empty set while a tool owns the mouse, so a drag cannot draw and select at
// once. With Erase down on the Draw page and fSelectModes holding miSelect, the view gets {}; once
// Erase is up, the next call passes miSelect on.
void TFrmMain::ApplyMouseOwner() {
    RastrumView1->SetMouseInteractGeneral(ToolTakesTheMouse() ? TRSMouseInteract{} : fSelectModes);
}

void TFrmMain::SelectRectangle1Click() {
    SelectMode(kCursorRectSel, {TRSMouseInteractItems::miSelect});
}
void TFrmMain::SelectEllipse1Click() {
    SelectMode(kCursorEllipseSel, {TRSMouseInteractItems::miSelectCircle});
}
void TFrmMain::SelectZoom1Click() {
    SelectMode(kCursorZoom, {TRSMouseInteractItems::miZoom});
}
void TFrmMain::ToolButton2Click() {
    SelectMode(kCursorZoom, {TRSMouseInteractItems::miSelectZoom});
}
void TFrmMain::SelectLasso1Click() {
    SelectMode(kCursorEllipseSel, {TRSMouseInteractItems::miSelectLasso});
}
void TFrmMain::SelectPolygon1Click() {
    SelectMode(kCursorPolygon, {TRSMouseInteractItems::miSelectPolygon});
}
void TFrmMain::SelectMagicWand1Click() {
    SelectMode(kCursorRectSel, {TRSMouseInteractItems::miSelectMagicWand});
}

void TFrmMain::SaveSelection1Click() {
    RastrumView1->SaveSelection();
}

void TFrmMain::RestoreSelection1Click() {
    RastrumView1->RestoreSelection(true, TRSRSOptions::rsrsMoveToAdapt);
    UpdateEditButtons();
}

void TFrmMain::MagicWandTolerance1Change() {
    // Text that is not a number, such as a field emptied while typing, counts as 15 instead of
    // raising an error.
    RastrumView1->SetMagicWandTolerance(StrToIntDef(MagicWandTolerance1->Text(), 15));
}

void TFrmMain::RSMagicWandMode1Change() {
    const int32_t i = RSMagicWandMode1->ItemIndex();
    // The index is cast straight to the enumeration, so the items must stand in its order with
    // rswGlobal last; the check drops -1, which means no item is chosen.
    if (i >= 0 && i <= static_cast<int32_t>(TRSMagicWandMode::rswGlobal))
        RastrumView1->SetMagicWandMode(static_cast<TRSMagicWandMode>(i));
}

void TFrmMain::MagicWandMaxFilter1Click() {
    RastrumView1->SetMagicWandMaxFilter(MagicWandMaxFilter1->Checked());
}

// ---------------------------------------------------------------------------------------
// Undo and redo: the image layer's entries, whichever layer is current.

void TFrmMain::ImageSizeToParams() {
    // The file parameters hold a width and height of their own, which would go stale when an undo
    // or a crop changes the size of the image.
    TRSBitmap* img = ImageBitmap();
    if (img == nullptr)
        return;
    IO().Params().SetWidth(img->Width());
    IO().Params().SetHeight(img->Height());
}

void TFrmMain::RefreshAfterImageChange() {
    ImageSizeToParams();
    RastrumView1->Update();
    UpdateUndoRedoButtons();
    UpdateStatusBar();
}

void TFrmMain::Undo1Click() {
    if (!HasImage())
        return;
    TRastrumProc& proc = Proc();
    if (proc.UndoCount() == 0)
        return;
    // The present image must go to the redo list before Undo replaces it; it takes the caption of
    // the step being undone, so both lists name the step alike.
    proc.SaveRedoOfLayer(proc.UndoCaptions(0), kImageLayer);
    proc.Undo(false);
    proc.ClearUndo();
    // Called once the lists have changed, since it compares the step count with their lengths. Two
    // changes after a save give 2; one undo gives 1, still modified, and the next gives 0, the
    // saved state, unless that state was lost.
    MoveInHistory(-1, false);
    UpdateUndoRedoButtons();
    ImageSizeToParams();
    RastrumView1->Update();
    UpdateStatusBar();
}

void TFrmMain::Redo1Click() {
    if (!HasImage())
        return;
    TRastrumProc& proc = Proc();
    if (proc.RedoCount() == 0)
        return;
    // RecordChange would not do here: it counts a new change, and redoing from -1 towards the
    // saved state would mark that state as lost. The false keeps the redo list, which Redo reads
    // next.
    RecordImageUndo(proc, proc.RedoCaptions(0), false);
    proc.Redo(false);
    proc.ClearRedo();
    MoveInHistory(1, false);
    RefreshAfterImageChange();
    RastrumView1->Fit(true, 0);
}

// ---------------------------------------------------------------------------------------
// Clipboard and crop

bool TFrmMain::ClipboardHasPicture() {
    return Proc().CanPasteFromClipboard(TRSCopyPasteType::rscpAuto, false);
}

void TFrmMain::UpdateEditButtons() {
    const bool selected = HasImage() && RastrumView1->Selected();
    Crop1->SetEnabled(selected);
    SaveSelection1->SetEnabled(selected);
    // Selection changes call this often, so the clipboard's content is examined only when its
    // sequence number has moved.
    if (Clipboard().SequenceNumber() != fClipboardSeen)
        UpdatePasteButton();
}

void TFrmMain::UpdatePasteButton() {
    // The number is noted before the content is examined: if another program changes the clipboard
    // in between, the numbers differ and the next timer tick looks again.
    fClipboardSeen = Clipboard().SequenceNumber();
    Paste1->SetEnabled(HasImage() && ClipboardHasPicture());
}

void TFrmMain::Cut1Click() {
    if (!HasImage())
        return;
    TRastrumProc& proc = Proc();
    if (RastrumView1->Selected()) {
        RecordChange(UndoCaption(proc, "Cut "), true);
        proc.CutToClipboard(TRSCopyPasteType::rscpSelection, false, false);
        UpdateUndoRedoButtons();
        UpdateStatusBar();
    } else {
        NoSelectionError();
    }
    // Updates Paste at once instead of at the next timer tick.
    UpdatePasteButton();
}

void TFrmMain::Copy1Click() {
    if (!HasImage())
        return;
    Proc().CopyToClipboard(TRSCopyPasteType::rscpAuto);
    UpdatePasteButton();
}

void TFrmMain::Paste1Click() {
    if (!HasImage())
        return;
    TfrmPaste dlg(this);
    // The clipboard is tested again after the dialog closes, as another program may have changed
    // it in the meantime.
    if (dlg.ShowModal() != TModalResult::mrOk || !ClipboardHasPicture())
        return;
    TRastrumProc& proc = Proc();
    if (dlg.PasteTypeRadioGroup1->ItemIndex() == 0) {
        RecordChange(UndoCaption(proc, "Paste "), true);
        proc.PasteFromClipboard(TRSCopyPasteType::rscpAuto, true, true, true);
    } else {
        // Leaving before RecordChange means that a paste with no visible selection to fill adds no
        // undo step and does not mark the image as modified.
        if (!RastrumView1->Selected() || !RastrumView1->VisibleSelection())
            return;
        RecordChange(UndoCaption(proc, "PasteFromClipStretch "), false);
        proc.PasteFromClipboard(TRSCopyPasteType::rscpSelection, true, false, true);
    }
    RefreshAfterImageChange();
}

void TFrmMain::Crop1Click() {
    if (!HasImage())
        return;
    if (!RastrumView1->Selected()) {
        NoSelectionError();
        return;
    }
    TFrmMsg* busy = ShowBusy("Cropping the Picture...");
    TRastrumProc& proc = Proc();
    RecordChange(UndoCaption(proc, "Crop "), true);
    proc.CropSel(false);
    // The selection is dropped only after the crop has used it; its outline was drawn for the
    // image before the crop.
    RastrumView1->Deselect();
    RefreshAfterImageChange();
    FinishBusy(busy);
}

} // namespace rs
