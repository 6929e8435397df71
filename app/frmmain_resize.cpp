// Resize (the canvas, cut or extended at the right and bottom) and Resample (the picture
// scaled with a filter), both through the resize dialog.
#include "frmmain.h"
#include "frmmsg.h"
#include "frmresize.h"
#include "painttools.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rsxbitmaps.h"

namespace rs {

void TFrmMain::Resize1Click() {
    RunResizeCommand(false);
}

void TFrmMain::Resample1Click() {
    RunResizeCommand(true);
}

// The two commands differ in the operation, the busy text and the caption. A size that
// changes nothing (the same size, a side that is not a number, both sides "-1") records
// no undo entry and leaves the redo list alone; "-1" from "Aspect ratio" is made from the
// other side in the image's proportions, for a canvas resize as for a resample.
void TFrmMain::RunResizeCommand(bool Resampling) {
    TRSBitmap* img = ImageBitmap();
    if (img == nullptr || img->Width() == 0 || img->Height() == 0)
        return;
    TfrmResize dlg(this, img);
    dlg.OrgWidth = img->Width();
    dlg.OrgHeight = img->Height();
    dlg.Resize = !Resampling;
    dlg.Resample = Resampling;
    dlg.FormShow();
    dlg.FormActivate();
    if (dlg.ShowModal() != TModalResult::mrOk)
        return;
    int32_t w = 0, h = 0;
    const bool valid = dlg.TargetSize(img->Width(), img->Height(), w, h);
    const bool changes = valid && (Resampling || w != img->Width() || h != img->Height());
    TFrmMsg* busy = ShowBusy(Resampling ? "Resampling the Picture..." : "Resizing the Picture...");
    if (changes) {
        TRastrumProc& proc = Proc();
        if (Resampling) {
            RecordChange(UndoCaption(proc, "Resample "), true);
            proc.Resample(w, h, static_cast<TResampleFilter>(std::max(0, dlg.ComboBox1->ItemIndex())), false);
        } else {
            proc.ClearAllRedo();
            RecordChange(UndoCaption(proc, "Resize "), false);
            proc.ImageResize(w, h, TRSHAlign::rshLeft, TRSVAlign::rsvTop, 255);
        }
        RefreshAfterImageChange();
    }
    FinishBusy(busy);
}

} // namespace rs
