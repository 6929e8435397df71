// The View page, the zoom bar, the Options page and the Help page of the main window.
#include "dialogs.h"
#include "frmhelp.h"
#include "frmmain.h"
#include "painterfiles.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsmath.h"

namespace rs {

void TFrmMain::N100Click() {
    if (!HasImage())
        return;
    if (N100->Down())
        RastrumView1->SetZoom(100);
    UpdateStatusBar();
}

void TFrmMain::Fit1Click() {
    if (!HasImage())
        return;
    if (Fit1->Down())
        RastrumView1->Fit(true, 0);
    UpdateStatusBar();
}

void TFrmMain::ScrollBar1Change() {
    // The painter's own moves of the bar follow the zoom and are refreshed by their caller:
    // a second refresh would count the image's colours again.
    if (fMovingZoomBar)
        return;
    // The refresh moves the bar to the rounded zoom; that move must not round the zoom.
    if (HasImage() && ScrollBar1->Position() != static_cast<int32_t>(Round(RastrumView1->Zoom())))
        RastrumView1->SetZoom(ScrollBar1->Position());
    UpdateStatusBar();
}

void TFrmMain::DisplayGrid1Click() {
    RastrumView1->SetDisplayGridKind(DisplayGrid1->Checked() ? TRSGridKind::rsdgPixelGrid
                                                             : TRSGridKind::rsdgNone);
}

void TFrmMain::BMP_HandleTransparency1Click() {
    if (!HasImage())
        return;
    IO().Params().SetBMP_HandleTransparency(BMP_HandleTransparency1->Checked());
}

void TFrmMain::EnableAlphaChannel1Click() {
    if (!HasImage())
        return;
    TRastrumView& v = *RastrumView1;
    v.SetEnableAlphaChannel(EnableAlphaChannel1->Checked());
    if (EnableAlphaChannel1->Checked()) {
        v.SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
        v.SetChessboardStyle(6, TBrushStyle::bsSolid, clNone, clNone);
    } else {
        v.SetBackgroundStyle(TRSBackgroundStyle::rsbsSolid);
    }
}

void TFrmMain::UndoLimit1Change() {
    if (!HasImage())
        return;
    const std::string text = UndoLimit1->Text();
    const auto limit = StrToIntStrict(text);
    if (!limit) {
        MessageDlg("'" + text + "' is not a valid integer value", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    Proc().SetUndoLimit(*limit);
    UpdateStatusBar();
}

bool TFrmMain::PickPanelColor(TPanel& Panel) {
    ColorDialog1->SetColor(Panel.Color());
    if (!ColorDialog1->Execute())
        return false;
    Panel.SetColor(ColorDialog1->Color());
    return true;
}

void TFrmMain::BackGroundColorClick() {
    PickPanelColor(*BackGroundColor);
}

namespace {
std::string PainterTextFolder(const TPainterOptions& Options) {
    return Options.DataFolder.empty() ? PainterDataFolder() : Options.DataFolder;
}
} // namespace

void TFrmMain::Help1Click() {
    TFrmHelp help(nullptr, PainterTextFolder(fOptions));
    help.SetBounds(Left() + (Width() - help.Width()) / 2, Top() + (Height() - help.Height()) / 2,
                   help.Width(), help.Height());
    help.FormActivate();
    help.ShowModal();
}

void TFrmMain::About1Click() {
    TfrmAbout about(nullptr, PainterTextFolder(fOptions));
    about.SetBounds(Left() + (Width() - about.Width()) / 2, Top() + (Height() - about.Height()) / 2,
                    about.Width(), about.Height());
    about.FormActivate();
    about.ShowModal();
}

} // namespace rs
