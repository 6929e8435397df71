/*
 * Builds the help window and the About box in code and fills their rich-text boxes from files in
 * the data folder. Each constructor makes the controls with the form as owner and stores the
 * folder, but reads no file; the text arrives only when FormActivate calls LoadPainterText. That
 * function reads the whole file, puts the program's version in place of the marker and hands the
 * RTF to the box. A failure there ends in a message box and an empty text box, so a missing file
 * does not stop a window from opening.
 */
#include "frmhelp.h"

#include <fstream>
#include <sstream>

#include "dialogs.h"
#include "painterfiles.h"
#include "paintericons.h"
#include "rssettings.h"

namespace rs {

namespace {

// The texts name the program's version where they hold "@VERSION@": the one version the
// About box and --version show too.
std::string WithVersion(std::string Text) {
    static const std::string kMark = "@VERSION@";
    const std::string version = GetGlobalSettings()->RastrumVersion().VersionStr;
    // The search resumes behind the inserted version, so the loop ends even if the version text
    // held the marker itself. In "v@VERSION@." with version "1.2" the marker is found at 1 and the
    // next search starts at 4.
    for (size_t at = Text.find(kMark); at != std::string::npos; at = Text.find(kMark, at + version.size()))
        Text.replace(at, kMark.size(), version);
    return Text;
}

} // namespace

void LoadPainterText(TRichEdit& Box, const std::string& DataFolder, const std::string& FileName) {
    try {
        const std::string path = DataFolder + FileName;
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        // Streaming a buffer that yields no characters sets the fail bit, so an empty file takes
        // the LoadFromFile branch just as an unreadable one does.
        if (file && (bytes << file.rdbuf()))
            Box.LoadFromRTF(WithVersion(bytes.str()));
        else
            Box.LoadFromFile(path); // the platform's file-open error names the file
    } catch (const std::exception& e) {
        // The box may still hold the text of an earlier activation, and a failed load may have
        // come part of the way; clearing it keeps old text from standing behind the error message.
        Box.Clear();
        MessageDlg(e.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
}

TFrmHelp::TFrmHelp(TComponent* Owner, const std::string& DataFolder) : TForm(Owner), fDataFolder(DataFolder) {
    SetName("FrmHelp");
    SetCaption("Help");
    SetBounds(0, 0, 612, 517);
    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetBevel(false);
    Panel1->SetColor(clWhite);
    Panel1->SetHeight(41);
    // The bottom panel is aligned before the text box takes alClient, so the box fills what is
    // left above the button.
    Panel1->SetAlign(TAlign::alBottom);
    Button1 = new TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(Panel1);
    Button1->SetCaption("Close");
    Button1->SetBounds(512, 8, 88, 25);
    Button1->SetModalResult(static_cast<int32_t>(TModalResult::mrClose));
    RichEdit1 = new TRichEdit(this);
    RichEdit1->SetName("RichEdit1");
    RichEdit1->SetParent(this);
    RichEdit1->SetAlign(TAlign::alClient);
}

void TFrmHelp::FormActivate() {
    LoadPainterText(*RichEdit1, fDataFolder, kPainterHelpFile);
}

TfrmAbout::TfrmAbout(TComponent* Owner, const std::string& DataFolder)
    : TForm(Owner), fDataFolder(DataFolder) {
    SetName("frmAbout");
    SetCaption("About");
    SetBounds(0, 0, 506, 386);
    OKButton = new TButton(this);
    OKButton->SetName("OKButton");
    OKButton->SetParent(this);
    OKButton->SetCaption("OK");
    OKButton->SetBounds(410, 350, 88, 28);
    OKButton->SetModalResult(static_cast<int32_t>(TModalResult::mrOk));
    PageControl1 = new TPageControl(this);
    PageControl1->SetName("PageControl1");
    PageControl1->SetParent(this);
    PageControl1->SetBounds(8, 8, 490, 336);
    AboutPage = new TTabSheet(this, PageControl1);
    AboutPage->SetName("AboutPage");
    AboutPage->SetCaption("About");
    FeaturesPage = new TTabSheet(this, PageControl1);
    FeaturesPage->SetName("FeaturesPage");
    FeaturesPage->SetCaption("Features");
    DisclaimerPage = new TTabSheet(this, PageControl1);
    DisclaimerPage->SetName("DisclaimerPage");
    DisclaimerPage->SetCaption("Disclaimer");
    Logo = new TImage(this);
    Logo->SetName("Logo");
    Logo->SetParent(AboutPage);
    // Logo and labels share a centre line: 165 + 150 / 2 = 240 for the picture, 8 + 466 / 2 = 241
    // for the centred texts.
    Logo->SetBounds(165, 24, 150, 70);
    Title = new TLabel(this);
    Title->SetName("Title");
    Title->SetParent(AboutPage);
    Title->SetAlignment(TTextAlign::taCenter);
    Title->SetBounds(8, 110, 466, 32);
    Version = new TLabel(this);
    Version->SetName("Version");
    Version->SetParent(AboutPage);
    Version->SetAlignment(TTextAlign::taCenter);
    Version->SetBounds(8, 148, 466, 24);
    Features = new TRichEdit(this);
    Features->SetName("Features");
    Features->SetParent(FeaturesPage);
    Features->SetAlign(TAlign::alClient);
    Disclaimer = new TMemo(this);
    Disclaimer->SetName("Disclaimer");
    Disclaimer->SetParent(DisclaimerPage);
    Disclaimer->SetAlign(TAlign::alClient);
    Disclaimer->SetText(
        "This software is provided \"as is\", without warranty of any kind, express or implied.\n\n"
        "You use it entirely at your own risk: the authors bear no liability for any damage or "
        "loss of data that comes from its use.");
    Disclaimer->SetCentered(true);
    // Comes last because it writes to Title, Version and Logo, which have to exist by then.
    FormCreate();
}

void TfrmAbout::FormCreate() {
    Title->SetCaption("Rastrum Painter");
    Title->SetFont("Segoe UI", -19, true, static_cast<TColor>(0xC45300));
    Version->SetCaption("Version " + GetGlobalSettings()->RastrumVersion().VersionStr);
    Logo->SetPicture(PainterIcon("PaintEllipse", 70));
}

void TfrmAbout::FormActivate() {
    LoadPainterText(*Features, fDataFolder, kPainterFeaturesFile);
}

} // namespace rs
