#include "rsprnform.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "dialogs.h"
#include "graphics.h"
#include "printers.h"
#include "rastrumview.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

std::string PrnWord(TMsgLanguageWords W) {
    return GetMsgWord(W);
}

// "general format, 4 digits" of the edits.
std::string Number4(double V) {
    return FloatToStrFDefault(V, TFloatFormat::ffGeneral, 4, 0);
}

// "%d" of a message word filled in order.
std::string FillNumbers(std::string Text, std::initializer_list<int32_t> Values) {
    for (int32_t v : Values) {
        const size_t p = Text.find("%d");
        if (p == std::string::npos)
            break;
        Text.replace(p, 2, std::to_string(v));
    }
    return Text;
}

// The controls' places in the two layouts (form coordinates of their parents).
struct TPlace {
    const char* Name;
    const char* Parent;
    TRect Maxi;   // empty: not in the large window
    TRect Dialog; // empty: not in the dialog-sized window
};

TRect B(int32_t L, int32_t T, int32_t W, int32_t H) {
    return TRect{L, T, L + W, T + H};
}

const std::vector<TPlace>& Places() {
    static const std::vector<TPlace> places = {
        {"btnPrint", "", B(10, 16, 75, 26), {}},
        {"btnOK", "", {}, B(423, 341, 81, 25)},
        {"btnCancel", "", B(90, 16, 75, 26), B(509, 341, 81, 25)},
        {"btnSetup", "", B(10, 49, 155, 26), B(12, 341, 138, 25)},
        {"grpSize", "", B(176, 4, 209, 79), B(12, 10, 255, 140)},
        {"grpMargins", "", B(394, 4, 235, 79), B(12, 158, 255, 82)},
        {"grpOther", "", B(638, 4, 213, 79), B(12, 248, 255, 81)},
        {"grpPreview", "", {}, B(278, 10, 313, 319)},
        // The size group.
        {"lblPosition", "grpOther", B(8, 20, 60, 17), {}},
        {"cmbPosition", "grpOther", B(70, 16, 135, 22), {}},
        {"lblPositionD", "grpSize", {}, B(8, 20, 80, 17)},
        {"cmbPositionD", "grpSize", {}, B(90, 16, 155, 22)},
        {"lblSize", "grpSize", B(8, 20, 60, 17), B(8, 46, 80, 17)},
        {"cmbPrintSize", "grpSize", B(70, 16, 130, 22), B(90, 42, 155, 22)},
        {"lblDimensions", "grpSize", B(8, 50, 60, 17), {}},
        {"lblWidth", "grpSize", {}, B(8, 74, 80, 17)},
        {"edtWidth", "grpSize", B(70, 46, 48, 22), B(90, 70, 60, 22)},
        {"updWidthUp", "grpSize", B(118, 46, 14, 11), B(150, 70, 16, 11)},
        {"updWidthDown", "grpSize", B(118, 57, 14, 11), B(150, 81, 16, 11)},
        {"lblWidthUnit", "grpSize", {}, B(172, 74, 70, 17)},
        {"lblByX", "grpSize", B(136, 50, 8, 17), {}},
        {"lblHeight", "grpSize", {}, B(8, 102, 80, 17)},
        {"edtHeight", "grpSize", B(146, 46, 40, 22), B(90, 98, 60, 22)},
        {"updHeightUp", "grpSize", B(186, 46, 14, 11), B(150, 98, 16, 11)},
        {"updHeightDown", "grpSize", B(186, 57, 14, 11), B(150, 109, 16, 11)},
        {"lblHeightUnit", "grpSize", {}, B(172, 102, 70, 17)},
        // The poster's page counts take the places of the width and height.
        {"lblPagesWide", "grpSize", B(8, 50, 60, 17), B(8, 74, 80, 17)},
        {"edtPagesWide", "grpSize", B(70, 46, 48, 22), B(90, 70, 60, 22)},
        {"updPagesWideUp", "grpSize", B(118, 46, 14, 11), B(150, 70, 16, 11)},
        {"updPagesWideDown", "grpSize", B(118, 57, 14, 11), B(150, 81, 16, 11)},
        {"lblPagesHigh", "grpSize", {}, B(8, 102, 80, 17)},
        {"edtPagesHigh", "grpSize", B(146, 46, 40, 22), B(90, 98, 60, 22)},
        {"updPagesHighUp", "grpSize", B(186, 46, 14, 11), B(150, 98, 16, 11)},
        {"updPagesHighDown", "grpSize", B(186, 57, 14, 11), B(150, 109, 16, 11)},
        // Margins: top and left in the first row, right and bottom in the second.
        {"lblTop", "grpMargins", B(8, 20, 40, 17), B(8, 22, 45, 17)},
        {"Edit1", "grpMargins", B(50, 16, 48, 22), B(55, 18, 50, 22)},
        {"updEdit1Up", "grpMargins", B(98, 16, 14, 11), B(105, 18, 16, 11)},
        {"updEdit1Down", "grpMargins", B(98, 27, 14, 11), B(105, 29, 16, 11)},
        {"lblLeft", "grpMargins", B(120, 20, 40, 17), B(130, 22, 45, 17)},
        {"Edit2", "grpMargins", B(162, 16, 48, 22), B(177, 18, 50, 22)},
        {"updEdit2Up", "grpMargins", B(210, 16, 14, 11), B(227, 18, 16, 11)},
        {"updEdit2Down", "grpMargins", B(210, 27, 14, 11), B(227, 29, 16, 11)},
        {"lblRight", "grpMargins", B(8, 48, 40, 17), B(8, 52, 45, 17)},
        {"Edit3", "grpMargins", B(50, 44, 48, 22), B(55, 48, 50, 22)},
        {"updEdit3Up", "grpMargins", B(98, 44, 14, 11), B(105, 48, 16, 11)},
        {"updEdit3Down", "grpMargins", B(98, 55, 14, 11), B(105, 59, 16, 11)},
        {"lblBottom", "grpMargins", B(120, 48, 40, 17), B(130, 52, 45, 17)},
        {"Edit4", "grpMargins", B(162, 44, 48, 22), B(177, 48, 50, 22)},
        {"updEdit4Up", "grpMargins", B(210, 44, 14, 11), B(227, 48, 16, 11)},
        {"updEdit4Down", "grpMargins", B(210, 55, 14, 11), B(227, 59, 16, 11)},
        // Gamma and the unit.
        {"lblGamma", "grpOther", B(8, 50, 112, 17), B(8, 22, 110, 17)},
        {"edtGamma", "grpOther", B(122, 46, 52, 22), B(120, 18, 60, 22)},
        {"updEdtGammaUp", "grpOther", B(174, 46, 14, 11), B(180, 18, 16, 11)},
        {"updEdtGammaDown", "grpOther", B(174, 57, 14, 11), B(180, 29, 16, 11)},
        {"lblMeasurement", "grpOther", {}, B(8, 50, 110, 17)},
        {"cmbMeasurement", "grpOther", {}, B(120, 46, 100, 22)},
        // The page and its poster navigation.
        {"rsnPreview", "", B(0, 85, 864, 570), {}},
        {"rsnPreviewD", "grpPreview", {}, B(15, 18, 295, 289)},
        {"btnPrevPage", "", B(8, 628, 24, 22), {}},
        {"btnNextPage", "", B(832, 628, 24, 22), {}},
        {"btnPrevPageD", "grpPreview", {}, B(18, 284, 24, 20)},
        {"btnNextPageD", "grpPreview", {}, B(282, 284, 24, 20)},
    };
    return places;
}

// The name a control has in both layouts ("cmbPositionD" is the dialog's "cmbPosition").
std::string CommonName(const std::string& Name) {
    static const char* dialogOnly[] = {"lblPositionD", "cmbPositionD", "rsnPreviewD", "btnPrevPageD",
                                       "btnNextPageD"};
    for (const char* n : dialogOnly)
        if (Name == n)
            return Name.substr(0, Name.size() - 1);
    return Name;
}

const char* kEditNames[] = {"Edit1",     "Edit2",        "Edit3",        "Edit4",   "edtWidth",
                            "edtHeight", "edtPagesWide", "edtPagesHigh", "edtGamma"};

} // namespace

TfrsPrnForm::TfrsPrnForm(TRSPrnFormLayout Layout)
    : fLayout(Layout), fPreview(std::make_unique<TBitmap>()), fFont(std::make_unique<TFont>()) {
    fHost.Caption = "Print";
    fHost.Font = fFont.get();
    if (Layout == TRSPrnFormLayout::plMaxi) {
        fHost.ClientWidth = 864;
        fHost.ClientHeight = 661;
        fView = TRastrumView::Create();
        fView->SetBackground(clBtnFace);
        fView->SetBackgroundStyle(GetGlobalSettings()->PreviewImageBackgroundStyle());
        fView->SetMouseInteract(
            TRSMouseInteract{TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
        fView->SetCenter(true);
        fView->SetZoomFilter(GetGlobalSettings()->DefaultPreviewsZoomFilter());
    } else {
        fHost.ClientWidth = 603;
        fHost.ClientHeight = 381;
        fHost.MinClientWidth = 600;
        fHost.MinClientHeight = 381;
    }
    Build();
    fHost.OnShow = [this] { FormActivate(); };
    fHost.OnResize = [this](int32_t W, int32_t H, bool) {
        fClientW = W;
        fClientH = H;
        TFormControl& v = Control("rsnPreview");
        if (fLayout == TRSPrnFormLayout::plMaxi) {
            v.Bounds = TRect{0, 85, W, std::max(86, H - 6)};
            Control("btnNextPage").Bounds = B(W - 32, H - 33, 24, 22);
            Control("btnPrevPage").Bounds = B(8, H - 33, 24, 22);
        }
        if (fActivated)
            PrintPreview("");
    };
}

TfrsPrnForm::~TfrsPrnForm() = default;

TFormControl& TfrsPrnForm::Add(const std::string& Name, TFormControlKind Kind, const std::string& Parent,
                               TRect Bounds, const std::string& Caption) {
    return AddFormControl(fHost, fControls, Name, Kind, Parent, Bounds, Caption);
}

TFormControl& TfrsPrnForm::Control(const std::string& Name) {
    for (auto& c : fControls)
        if (c->Name == Name)
            return *c;
    throw ERSException("No control named " + Name);
}

void TfrsPrnForm::Build() {
    const bool maxi = fLayout == TRSPrnFormLayout::plMaxi;
    // Group boxes first: the controls name them as parents.
    std::vector<const TPlace*> order;
    for (const TPlace& p : Places())
        if (std::string(p.Name).rfind("grp", 0) == 0)
            order.push_back(&p);
    for (const TPlace& p : Places())
        if (std::string(p.Name).rfind("grp", 0) != 0)
            order.push_back(&p);
    for (const TPlace* p : order) {
        const TRect r = maxi ? p->Maxi : p->Dialog;
        if (r.Right <= r.Left)
            continue;
        const std::string name = CommonName(p->Name);
        TFormControlKind kind = TFormControlKind::fckLabel;
        if (name.rfind("grp", 0) == 0)
            kind = TFormControlKind::fckGroupBox;
        else if (name.rfind("btn", 0) == 0 || name.rfind("upd", 0) == 0)
            kind = TFormControlKind::fckButton;
        else if (name.rfind("cmb", 0) == 0)
            kind = TFormControlKind::fckComboBox;
        else if (name.rfind("Edit", 0) == 0 || name.rfind("edt", 0) == 0)
            kind = TFormControlKind::fckEdit;
        else if (name == "rsnPreview")
            kind = fView ? TFormControlKind::fckWinControl : TFormControlKind::fckPaintBox;
        TFormControl& c = Add(name, kind, p->Parent, r);
        if (name == "rsnPreview")
            c.WinControl = fView.get();
        if (kind == TFormControlKind::fckEdit)
            c.OnChange = [this, name] {
                if (!fLoading)
                    PrintPreview(name);
            };
        if (name.rfind("upd", 0) == 0) {
            const bool up = name.size() > 2 && name.compare(name.size() - 2, 2, "Up") == 0;
            std::string edit = name.substr(3, name.size() - 3 - (up ? 2 : 4));
            if (edit.rfind("Edit", 0) != 0 && edit.rfind("Edt", 0) != 0)
                edit = "edt" + edit;
            if (edit == "EdtGamma")
                edit = "edtGamma";
            c.Caption = up ? "\xE2\x96\xB4" : "\xE2\x96\xBE"; // small up and down triangles
            c.OnClick = [this, edit, up] { UpDownClick(edit, up); };
        }
    }
    for (const char* e : kEditNames)
        if (TFormControl* c = [&]() -> TFormControl* {
                for (auto& x : fControls)
                    if (x->Name == e)
                        return x.get();
                return nullptr;
            }())
            c->Text = "1";
    Control("edtWidth").Text = "6";
    Control("edtHeight").Text = "4";
    Control("edtPagesWide").Text = "6";
    Control("edtPagesHigh").Text = "4";
    Control("cmbPosition").OnChange = [this] {
        if (!fLoading)
            PrintPreview("cmbPosition");
    };
    Control("cmbPrintSize").OnChange = [this] {
        if (!fLoading)
            cmbPrintSizeChange();
    };
    Control("btnCancel").ModalResult = TModalResult::mrCancel;
    Control("btnSetup").OnClick = [this] { btnSetupClick(); };
    if (maxi) {
        Control("btnPrint").OnClick = [this] { PrintPreview("btnPrint"); };
        Control("btnPrint").Default = true;
    } else {
        Control("btnOK").OnClick = [this] { btnOKClick(); };
        Control("btnOK").Default = true;
        Control("cmbMeasurement").Items = {"Inches", "cm"};
        Control("cmbMeasurement").OnChange = [this] {
            if (!fLoading)
                cmbMeasurementChange();
        };
    }
    // The buttons' pictures: a printer on Print, a printer with a cog on the setup.
    SetDialogButtonGlyphs(
        {{&Control(maxi ? "btnPrint" : "btnOK"), maxi ? TFormGlyph::fgPrint : TFormGlyph::fgOK},
         {&Control("btnCancel"), TFormGlyph::fgCancel},
         {&Control("btnSetup"), TFormGlyph::fgPrinterSetup}});
    Control("btnPrevPage").OnClick = [this] { rsnPreviewButtonClick(false); };
    Control("btnNextPage").OnClick = [this] { rsnPreviewButtonClick(true); };
    Control("btnPrevPage").Caption = "<";
    Control("btnNextPage").Caption = ">";
    Control("btnPrevPage").Visible = Control("btnNextPage").Visible = false;
    Control("rsnPreview").OnPaint = [this](TCanvas& C, int32_t W, int32_t H) {
        C.Brush().SetStyle(TBrushStyle::bsSolid);
        C.Brush().SetColor(fLayout == TRSPrnFormLayout::plMaxi
                               ? clBtnFace
                               : GetGlobalSettings()->PreviewImageBackgroundColor());
        C.FillRect(TRect{0, 0, W, H});
        if (fPreview->Width() > 0 && fPreview->Height() > 0)
            C.Draw((W - fPreview->Width()) / 2, (H - fPreview->Height()) / 2, *fPreview);
    };
    UpdateLanguage();
    FieldStates();
}

double TfrsPrnForm::UnitFactor() const {
    return MeasureUnitFactor(fDialogsMeasureUnit);
}

std::string TfrsPrnForm::Unit() const {
    return MeasureUnitName(fDialogsMeasureUnit);
}

void TfrsPrnForm::SetDialogCaption(const std::string& Value) {
    fDialogCaption = Value;
    fHost.Caption = Value;
}

void TfrsPrnForm::UpdateLanguage() {
    using W = TMsgLanguageWords;
    const bool maxi = fLayout == TRSPrnFormLayout::plMaxi;
    const std::string colon = maxi ? ":" : "";
    fHost.Caption = PrnWord(W::RSMSG_PRINT);
    if (maxi)
        Control("btnPrint").Caption = PrnWord(W::RSMSG_PRINT);
    else
        Control("btnOK").Caption = PrnWord(W::RSMSG_OK);
    Control("btnSetup").Caption = PrnWord(W::RSMSG_PRINTSETUP) + "...";
    Control("btnCancel").Caption = PrnWord(W::RSMSG_CANCEL);
    Control("lblTop").Caption = PrnWord(W::RSMSG_TOP) + colon;
    Control("lblLeft").Caption = PrnWord(W::RSMSG_LEFT) + colon;
    Control("lblRight").Caption = PrnWord(W::RSMSG_RIGHT) + colon;
    Control("lblBottom").Caption = PrnWord(W::RSMSG_BOTTOM) + colon;
    Control("lblGamma").Caption = PrnWord(W::RSMSG_GAMMACORRECTION) + ":";
    Control("lblPagesWide").Caption = PrnWord(W::RSMsg_PagesAcross) + (maxi ? "" : ":");
    if (!maxi)
        Control("lblPagesHigh").Caption = PrnWord(W::RSMsg_PagesDown) + ":";
    Control("lblPosition").Caption = PrnWord(W::RSMSG_POSITION) + ":";
    TFormControl& pos = Control("cmbPosition");
    pos.Items.clear();
    for (int i = 0; i < 9; ++i)
        pos.Items.push_back(PrnWord(static_cast<W>(static_cast<int>(W::RSMSG_TOPLEFT) + i)));
    TFormControl& size = Control("cmbPrintSize");
    size.Items = {PrnWord(W::RSMSG_NORMAL),        PrnWord(W::RSMSG_FITTOPAGE),
                  PrnWord(W::RSMSG_STRETCHTOPAGE), PrnWord(W::RSMsg_FillPage),
                  PrnWord(W::RSMSG_SPECIFIEDSIZE), PrnWord(W::RSMsg_MultiplePages)};
    Control("grpOther").Caption = " Other ";
    Control("grpSize").Caption =
        maxi ? " " + PrnWord(W::RSMSG_SIZE) + " " : " " + PrnWord(W::RSMSG_LOCATIONSIZE) + " ";
    Control("grpMargins").Caption = " " + PrnWord(W::RSMSG_MARGINS) + " (" + Unit() + ") ";
    Control("edtWidth").Hint = PrnWord(W::RSMSG_WIDTH) + " (" + Unit() + ")";
    Control("edtHeight").Hint = PrnWord(W::RSMSG_HEIGHT) + " (" + Unit() + ")";
    Control("lblSize").Caption = "Print Size:";
    if (maxi) {
        Control("lblDimensions").Caption = UnitFactor() != 1.0 ? "Size (cm):" : "Size (inch):";
    } else {
        Control("lblWidth").Caption = PrnWord(W::RSMSG_WIDTH) + ":";
        Control("lblHeight").Caption = PrnWord(W::RSMSG_HEIGHT) + ":";
        Control("lblWidthUnit").Caption = Control("lblHeightUnit").Caption = Unit();
        Control("lblMeasurement").Caption = PrnWord(W::RSMSG_MEASUREUNITS) + ":";
        Control("grpPreview").Caption = " " + PrnWord(W::RSMSG_PREVIEW) + " ";
    }
    if (!fDialogCaption.empty())
        fHost.Caption = fDialogCaption;
}

void TfrsPrnForm::FieldStates() {
    const int32_t mode = Control("cmbPrintSize").ItemIndex;
    const bool specified = mode == static_cast<int32_t>(TRSSize::rssSpecifiedSize);
    const bool poster = mode == static_cast<int32_t>(TRSSize::rssMultiplePages);
    const bool maxi = fLayout == TRSPrnFormLayout::plMaxi;
    for (const char* n :
         {"edtWidth", "updWidthUp", "updWidthDown", "edtHeight", "updHeightUp", "updHeightDown"}) {
        Control(n).Enabled = specified;
        Control(n).Visible = !poster;
    }
    for (const char* n : {"edtPagesWide", "updPagesWideUp", "updPagesWideDown", "lblPagesWide",
                          "edtPagesHigh", "updPagesHighUp", "updPagesHighDown"})
        Control(n).Visible = poster;
    if (maxi) {
        Control("lblByX").Enabled = specified;
        Control("lblDimensions").Visible = !poster;
    } else {
        for (const char* n : {"lblWidth", "lblWidthUnit", "lblHeight", "lblHeightUnit"}) {
            Control(n).Enabled = specified;
            Control(n).Visible = !poster;
        }
        Control("lblPagesHigh").Visible = poster;
    }
    fHost.SyncAll();
}

void TfrsPrnForm::SetNumber(const std::string& Edit, double Value) {
    TFormControl& c = Control(Edit);
    c.Text = Number4(Value);
    fHost.Sync(c);
}

void TfrsPrnForm::FormActivate() {
    if (fActivated)
        return;
    fLoading = true;
    fActivatedW = fClientW = fHost.ClientWidth;
    fActivatedH = fClientH = fHost.ClientHeight;
    LoadParameters();
    if (Control("cmbPrintSize").ItemIndex < 0)
        Control("cmbPrintSize").ItemIndex = static_cast<int32_t>(TRSSize::rssFitToPage);
    if (fLayout == TRSPrnFormLayout::plDialog) {
        const bool selectable = fDialogsMeasureUnit == TRSDialogsMeasureUnit::rsduSelectableDefInches ||
                                fDialogsMeasureUnit == TRSDialogsMeasureUnit::rsduSelectableDefCm;
        Control("lblMeasurement").Enabled = Control("cmbMeasurement").Enabled = selectable;
        Control("cmbMeasurement").ItemIndex = UnitFactor() != 1.0 ? 1 : 0;
    }
    FieldStates();
    fActivated = true;
    fLoading = false;
    PrintPreview("");
}

void TfrsPrnForm::LoadParameters() {
    TIOPrintPreviewParams& p = fPrintPreviewParams ? *fPrintPreviewParams : io->PrintPreviewParams();
    const bool was = fLoading;
    fLoading = true;
    Control("Edit1").Text = FloatToStrDot(p.MarginTop);
    Control("Edit2").Text = FloatToStrDot(p.MarginLeft);
    Control("Edit3").Text = FloatToStrDot(p.MarginRight);
    Control("Edit4").Text = FloatToStrDot(p.MarginBottom);
    Control("cmbPosition").ItemIndex = static_cast<int32_t>(p.Position);
    Control("cmbPrintSize").ItemIndex = static_cast<int32_t>(p.Size);
    const bool poster = p.Size == TIOPrintPreviewSize::psMultiplePages;
    const TRSBitmap* bmp = io ? io->PrintBitmap() : nullptr;
    const double dpiX = io && io->Params().DpiX() > 0 ? io->Params().DpiX() : 1;
    const double dpiY = io && io->Params().DpiY() > 0 ? io->Params().DpiY() : 1;
    const double natW = bmp ? bmp->Width() / dpiX * UnitFactor() : 6;
    const double natH = bmp ? bmp->Height() / dpiY * UnitFactor() : 4;
    Control("edtWidth").Text = Number4(p.Width > 0 && !poster ? p.Width : natW);
    Control("edtHeight").Text = Number4(p.Height > 0 && !poster ? p.Height : natH);
    if (poster && p.Width > 0)
        Control("edtPagesWide").Text = std::to_string(Trunc(p.Width));
    if (poster && p.Height > 0)
        Control("edtPagesHigh").Text = std::to_string(Trunc(p.Height));
    Control("edtGamma").Text = FloatToStrDot(p.Gamma);
    const int32_t w = fLayout == TRSPrnFormLayout::plMaxi ? p.MaxiDlgWidth : p.DlgWidth;
    const int32_t h = fLayout == TRSPrnFormLayout::plMaxi ? p.MaxiDlgHeight : p.DlgHeight;
    if (w >= 300 && h >= 200 && !fHost.Showing()) {
        fHost.ClientWidth = w;
        fHost.ClientHeight = h;
    }
    FieldStates();
    fLoading = was;
}

void TfrsPrnForm::SaveParameters() {
    TIOPrintPreviewParams& p = fPrintPreviewParams ? *fPrintPreviewParams : io->PrintPreviewParams();
    auto num = [this](const char* Edit, double Def) { return ParseFloatDefW(Control(Edit).Text, Def); };
    p.MarginTop = num("Edit1", 1);
    p.MarginLeft = num("Edit2", 1);
    p.MarginRight = num("Edit3", 1);
    p.MarginBottom = num("Edit4", 1);
    p.Position = static_cast<TIOPrintPreviewPosition>(std::clamp(Control("cmbPosition").ItemIndex, 0, 8));
    p.Size = static_cast<TIOPrintPreviewSize>(std::clamp(Control("cmbPrintSize").ItemIndex, 0, 5));
    if (p.Size == TIOPrintPreviewSize::psSpecifiedSize) {
        p.Width = num("edtWidth", 6);
        p.Height = num("edtHeight", 4);
    } else if (p.Size == TIOPrintPreviewSize::psMultiplePages) {
        p.Width = StrToIntDef(Trim(Control("edtPagesWide").Text), 6);
        p.Height = StrToIntDef(Trim(Control("edtPagesHigh").Text), 4);
    } else {
        p.Width = p.Height = -1;
    }
    p.Gamma = num("edtGamma", 1);
}

void TfrsPrnForm::PrintPreview(const std::string& Sender) {
    if (fLoading || !io || !io->PrintBitmap())
        return;
    if (fLayout == TRSPrnFormLayout::plMaxi && (fClientW < 100 || fClientH < 100))
        return;
    const double factor = UnitFactor();
    TRSVerticalPos v;
    TRSHorizontalPos h;
    PrintPositionOf(Control("cmbPosition").ItemIndex, v, h);
    const int32_t modeIndex = Control("cmbPrintSize").ItemIndex;
    const TRSSize mode =
        modeIndex < 0 || modeIndex > 5 ? TRSSize::rssFitToPage : static_cast<TRSSize>(modeIndex);
    auto num = [this](const char* Edit, double Def) { return ParseFloatDefW(Control(Edit).Text, Def); };
    const double top = num("Edit1", 0) / factor, left = num("Edit2", 0) / factor;
    const double right = num("Edit3", 0) / factor, bottom = num("Edit4", 0) / factor;
    double specW = 0, specH = 0;
    TRSBitmap* bmp = io->PrintBitmap();
    if (mode == TRSSize::rssMultiplePages) {
        // At least one page each way: a count of 0 would divide by zero.
        specW = std::max(1.0, num("edtPagesWide", 1));
        specH = std::max(1.0, num("edtPagesHigh", 1));
        fPageCount = std::max<int32_t>(1, RoundToInt32(Trunc(specW) * Trunc(specH)));
    } else {
        fPageCount = 1;
        specW = std::max(0.001, num("edtWidth", 1) / factor);
        specH = std::max(0.001, num("edtHeight", 1) / factor);
        if (fMaintainAR && mode == TRSSize::rssSpecifiedSize && bmp->Width() > 0 && bmp->Height() > 0) {
            fLoading = true;
            if (Sender == "edtWidth") {
                SetNumber("edtHeight", bmp->Height() * specW / bmp->Width() * factor);
                specH = std::max(0.001, num("edtHeight", 1) / factor);
            } else if (Sender == "edtHeight") {
                SetNumber("edtWidth", bmp->Width() * specH / bmp->Height() * factor);
                specW = std::max(0.001, num("edtWidth", 1) / factor);
            }
            fLoading = false;
        }
    }
    // A gamma of 0 or less has no meaning: at least 0.1.
    const double gamma = std::max(0.1, num("edtGamma", 1));
    TPrinter& prn = PrinterObj ? *PrinterObj : Printer();

    if (Sender == "btnPrint" || Sender == "btnOK") {
        fPrinted = false;
        prn.SetTitle(fTaskName);
        try {
            io->PrintImageEx(bmp, nullptr, -1, -1, -1, -1, left, top, right, bottom, v, h, mode, specW, specH,
                             gamma, "", 5, clBlack, true, -1);
            fPrinted = true;
        } catch (const EPrinter& e) {
            // Also the printer that was not printing: the user is told and nothing counts
            // as printed.
            MessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        } catch (const ERSException& e) {
            MessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        }
        if (fPrinted && fHost.Showing())
            fHost.Close(TModalResult::mrOk);
        return;
    }

    fPosterPage = std::clamp(fPosterPage, 0, fPageCount - 1);
    const TFormControl& view = Control("rsnPreview");
    io->PreviewPrintImageEx(bmp, fPreview.get(), view.Bounds.Right - view.Bounds.Left,
                            view.Bounds.Bottom - view.Bounds.Top, &prn, left, top, right, bottom, v, h, mode,
                            specW, specH, gamma, "", 5, clBlack, fPosterPage);
    Control("btnPrevPage").Visible = fPosterPage > 0;
    Control("btnNextPage").Visible = fPosterPage < fPageCount - 1;
    fHost.Sync(Control("btnPrevPage"));
    fHost.Sync(Control("btnNextPage"));
    if (fView) {
        const TRSBitmap page(fPreview.get());
        fView->RSBitmap()->Assign(const_cast<TRSBitmap*>(&page));
        fView->SetAutoShrink(true);
        fView->Update();
    }
    fHost.Sync(Control("rsnPreview"));
    UpdateCaption();
}

void TfrsPrnForm::UpdateCaption() {
    std::string caption = fDialogCaption.empty() ? PrnWord(TMsgLanguageWords::RSMSG_PRINT) : fDialogCaption;
    if (fPageCount > 1)
        caption += " (" +
                   FillNumbers(PrnWord(TMsgLanguageWords::RSMSG_Page_X_of_X), {fPosterPage + 1, fPageCount}) +
                   ")";
    const TPrinter& prn = PrinterObj ? *PrinterObj : Printer();
    const std::string printer = prn.OutputFileName().empty() ? prn.PrinterName() : "PDF";
    caption += " - " + printer;
    fHost.Caption = caption;
}

void TfrsPrnForm::rsnPreviewButtonClick(bool Next) {
    fPosterPage += Next ? 1 : -1;
    PrintPreview("");
}

void TfrsPrnForm::cmbPrintSizeChange() {
    fPosterPage = 0;
    FieldStates();
    PrintPreview("cmbPrintSize");
}

void TfrsPrnForm::cmbMeasurementChange() {
    const TRSDialogsMeasureUnit unit = Control("cmbMeasurement").ItemIndex == 1
                                           ? TRSDialogsMeasureUnit::rsduSelectableDefCm
                                           : TRSDialogsMeasureUnit::rsduSelectableDefInches;
    if (unit == fDialogsMeasureUnit)
        return;
    const double before = UnitFactor();
    fDialogsMeasureUnit = unit;
    const double k = UnitFactor() / before;
    fLoading = true;
    for (const char* e : {"Edit1", "Edit2", "Edit3", "Edit4", "edtWidth", "edtHeight"})
        SetNumber(e, ParseFloatDefW(Control(e).Text, 0) * k);
    fLoading = false;
    UpdateLanguage();
    FieldStates();
    PrintPreview("cmbMeasurement");
}

void TfrsPrnForm::btnSetupClick() {
    TPrinter& prn = PrinterObj ? *PrinterObj : Printer();
    PrinterSetupDialog(prn);
    PrintPreview("");
}

void TfrsPrnForm::btnOKClick() {
    SaveParameters();
    PrintPreview("btnOK");
}

void TfrsPrnForm::UpDownClick(const std::string& Edit, bool Up) {
    TFormControl& c = Control(Edit);
    if (Edit == "edtPagesWide" || Edit == "edtPagesHigh") {
        const int32_t n = StrToIntDef(Trim(c.Text), 0) + (Up ? 1 : -1);
        c.Text = std::to_string(std::max(1, n));
    } else if (Edit == "edtGamma") {
        const double g = ParseFloatDefW(c.Text, 1) + (Up ? 0.1 : -0.1);
        c.Text = Number4(std::max(0.1, g));
    } else {
        const TRSRastrumGlobalSettings* g = GetGlobalSettings();
        const double step = g->PrintDialogMarginsIncrement();
        const double v = ParseFloatDefW(c.Text, 0) + (Up ? step : -step);
        c.Text = Number4(std::max(g->PrintDialogMarginsMinValue(), v));
    }
    fHost.Sync(c);
    PrintPreview(Edit);
}

void TfrsPrnForm::FormClose(TModalResult Result) {
    if (Result != TModalResult::mrCancel)
        SaveParameters();
    TIOPrintPreviewParams& p = fPrintPreviewParams ? *fPrintPreviewParams : io->PrintPreviewParams();
    if (Result == TModalResult::mrCancel)
        return;
    const bool changed = fClientW != fActivatedW || fClientH != fActivatedH;
    if (fLayout == TRSPrnFormLayout::plMaxi) {
        p.MaxiDlgWidth = changed ? fClientW : -1;
        p.MaxiDlgHeight = changed ? fClientH : -1;
    } else {
        p.DlgWidth = changed ? fClientW : -1;
        p.DlgHeight = changed ? fClientH : -1;
    }
}

TModalResult TfrsPrnForm::ShowModal() {
    const TModalResult r = fHost.ShowModal();
    FormClose(r);
    return r;
}

void RegisterPrintDialogs() {
    SetPrintPreviewDialog([](TRastrumIO& IO, TRSDialogType Type, const std::string& TaskName,
                             bool PrintAnnotations, const std::string& Caption) {
        TfrsPrnForm f(Type == TRSDialogType::rsdtMaxi ? TRSPrnFormLayout::plMaxi
                                                      : TRSPrnFormLayout::plDialog);
        f.io = &IO;
        f.fDialogsMeasureUnit = IO.DialogsMeasureUnit();
        f.fTaskName = TaskName;
        f.fPrintPreviewParams = &IO.PrintPreviewParams();
        f.fPrintAnnotations = PrintAnnotations;
        f.fMaintainAR = IO.PrintingMaintainAR();
        f.UpdateLanguage();
        f.SetDialogCaption(Caption.empty() ? GetMsgWord(TMsgLanguageWords::RSMSG_PRINT) : Caption);
        return f.ShowModal() == TModalResult::mrOk && f.Printed();
    });
}

} // namespace rs
