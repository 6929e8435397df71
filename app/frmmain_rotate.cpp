// Rotate and Flip through their preview dialogs, and the Convert page's bit depths.
#include "frmmain.h"
#include "frmmsg.h"
#include "frmrotate.h"
#include "painttools.h"
#include "radiogroup.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsxbitmaps.h"

namespace rs {

// Works in three stages: the dialog picks the angle on the current image, the undo entry is
// recorded, and only then is the image turned. Leaving early on Cancel keeps the undo list, the
// picture and the parameters as they were.
void TFrmMain::Rotate1Click() {
    TRSBitmap* img = ImageBitmap();
    if (img == nullptr || img->Width() == 0)
        return;
    TfrmRotate dlg(this, img);
    dlg.FormShow();
    dlg.FormActivate();
    if (dlg.ShowModal() != TModalResult::mrOk)
        return;
    TFrmMsg* busy = ShowBusy("Rotating the Picture...");
    TRastrumProc& proc = Proc();
    // Recorded before Rotate changes the pixels, so that the undo entry holds the unturned
    // picture.
    RecordChange(UndoCaption(proc, "Rotate "), true);
    // The command always rotates fast, whatever the preview used.
    proc.Rotate(dlg.Angle(), TRSAntialiasMode::rsrFast, static_cast<TColor>(-1));
    // A turn can change the width and height, so the size is copied to the parameters again and
    // the view is fitted anew; a flip keeps the size and needs neither.
    ImageSizeToParams();
    RastrumView1->Update();
    RastrumView1->Fit(true, 0);
    UpdateUndoRedoButtons();
    UpdateStatusBar();
    FinishBusy(busy);
}

void TFrmMain::Flip1Click() {
    TRSBitmap* img = ImageBitmap();
    if (img == nullptr || img->Width() == 0)
        return;
    {
        TFrmFlip dlg(this, img);
        if (dlg.ShowModal() == TModalResult::mrOk) {
            TFrmMsg* busy = ShowBusy("Flipping the Picture...");
            TRastrumProc& proc = Proc();
            RecordChange(UndoCaption(proc, "Flip "), true);
            // Without a direction chosen the image flips vertically.
            proc.Flip(dlg.RadioGroup1->ItemIndex() == 0 ? TFlipDir::fdHorizontal : TFlipDir::fdVertical);
            RastrumView1->Update();
            UpdateUndoRedoButtons();
            UpdateStatusBar();
            FinishBusy(busy);
        }
    }
    // Reached after Cancel too, once the inner block has ended and destroyed the dialog.
    UpdateUndoRedoButtons();
    UpdateStatusBar();
}

// The bit-depth commands share their frame: busy window, an undo image, redo cleared,
// the work, then the refresh.
template <class F>
void TFrmMain::ConvertDepth(const std::string& Message, const std::string& Caption, F&& Work) {
    // Work receives the live image and the file parameters by reference and changes both, so the
    // undo entry has to be recorded before it runs. With no image, Work is not called and no busy
    // window appears.
    TRSBitmap* img = ImageBitmap();
    if (img == nullptr || img->Width() == 0)
        return;
    TFrmMsg* busy = ShowBusy(Message);
    TRastrumProc& proc = Proc();
    RecordChange(UndoCaption(proc, Caption), true);
    Work(*img, IO().Params());
    FinishBusy(busy);
    RastrumView1->Update();
    UpdateUndoRedoButtons();
    UpdateStatusBar();
}

void TFrmMain::ConvertTo32Bit1Click() {
    ConvertDepth("Converting To 32-bit...", "Convert To 32-bit ", [this](TRSBitmap& Img, TIOParams& P) {
        // The two parameters multiply to the depth: 8 bits x 4 samples = 32.
        P.SetBitsPerSample(8);
        P.SetSamplesPerPixel(4);
        RastrumView1->SetEnableAlphaChannel(true);
        // The colour to become transparent is read from the first pixel of the last row.
        const TColor c = RGBToColor(Img.GetPixels(0, Img.Height() - 1));
        Img.SetTransparentColors(c, c, 0);
    });
}

void TFrmMain::ConvertTo24Bit1Click() {
    ConvertDepth("Converting To 24-bit...", "Convert To 24-bit ", [](TRSBitmap& Img, TIOParams& P) {
        P.SetBitsPerSample(8);
        P.SetSamplesPerPixel(3);
        Img.RemoveAlphaChannel(false, clBlack);
    });
}

void TFrmMain::ConvertTo8Bit1Click() {
    ConvertDepth("Converting To 8-bit...", "Convert To 8-bit ", [this](TRSBitmap& Img, TIOParams& P) {
        // 8 bits in a single sample can tell 2^8 = 256 colours apart, hence the palette size.
        Proc().ConvertTo(256, TRSDitherMethod::rsThreshold);
        P.SetBitsPerSample(8);
        P.SetSamplesPerPixel(1);
        Img.RemoveAlphaChannel(false, clBlack);
    });
}

void TFrmMain::ConvertTo4Bit1Click() {
    ConvertDepth("Converting To 4-bit...", "Convert To 4-bit ", [this](TRSBitmap& Img, TIOParams& P) {
        // Four bits in one sample leave 2^4 = 16 colours.
        Proc().ConvertTo(16, TRSDitherMethod::rsThreshold);
        P.SetBitsPerSample(4);
        P.SetSamplesPerPixel(1);
        Img.RemoveAlphaChannel(false, clBlack);
    });
}

} // namespace rs
