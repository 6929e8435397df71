// The open dialog's thumbnail strip: a file of several frames shown frame by frame in the
// view's place, played with the play button, the frame chosen there kept as SelectedFrame.
#include <algorithm>
#include <mutex>
#include <utility>

#include "rsioparams.h"
#include "rsopensavedlg.h"
#include "sysutils.h"

namespace rs {

namespace {

std::mutex gStripMakerLock;
TRSFrameStripMaker gStripMaker;

} // namespace

TRSFrameStripMaker SetOpenDialogStripMaker(TRSFrameStripMaker Maker) {
    std::lock_guard<std::mutex> lock(gStripMakerLock);
    return std::exchange(gStripMaker, std::move(Maker));
}

void TOpenRastrumDialog::MakeStrip() {
    TRSFrameStripMaker make;
    {
        std::lock_guard<std::mutex> lock(gStripMakerLock);
        make = gStripMaker;
    }
    if (!make || !(fStrip = make()))
        return;
    fStrip->OnFrameSelect = [this](int32_t Index) { StripFrameSelect(Index); };
    AddControl(fStripBox, "RastrumMView", TFormControlKind::fckWinControl, "", {});
    fStripBox.WinControl = &fStrip->StripControl();
    fStripBox.Visible = false;
}

bool TOpenRastrumDialog::ShowStripOf(const std::string& Name) {
    if (!fStrip)
        return false;
    fStrip->SetPlaying(false);
    fStripBox.Visible = false;
    fStripBox.Bounds = fViewBox.Bounds;
    if (fStrip->ShowFrames(Name, AutoAdjustDPI, FilteredAdjustDPI) < 2) {
        HideStrip();
        return false;
    }
    fFrames = fStrip->FrameCount();
    fView->Blank();
    fViewBox.Visible = false;
    fStripBox.Visible = true;
    fZoomCombo.Enabled = false;
    fPlayButton.Enabled = true;
    fPreviewButton.Enabled = true;
    fStrip->SelectFrame(0);
    StripFrameSelect(0);
    const std::string ext = LowerCase(ExtractFileExt(Name));
    if (AlwaysAnimate() && (ext == ".gif" || ext == ".avi"))
        PlayButtonClick();
    return true;
}

void TOpenRastrumDialog::HideStrip() {
    if (!fStrip)
        return;
    // Hidden first: emptying the strip is no frame the user chose.
    fStripBox.Visible = false;
    fViewBox.Visible = true;
    fStrip->SetPlaying(false);
    fStrip->ClearFrames();
}

void TOpenRastrumDialog::PlayButtonClick() {
    if (!fStrip || !fStripBox.Visible)
        return;
    const bool play = !fStrip->Playing();
    fStrip->SetPlaying(play);
    fPlayButton.Checked = play;
    // The large preview shows one frame: not while the frames play.
    fPreviewButton.Enabled = !play;
    fHost.SyncAll();
}

void TOpenRastrumDialog::StripFrameSelect(int32_t Index) {
    if (!fStripBox.Visible)
        return; // being filled or emptied
    SelectedFrame = std::max(Index, 0);
    if (const TIOParams* p = fStrip ? fStrip->FrameParams(SelectedFrame) : nullptr)
        ShowFileInfo(p);
    fHost.SyncAll();
}

} // namespace rs
