/*
 * Runs the print dialog in two layouts, a large window and a dialog-sized one, from a single table
 * of control places. Build makes the controls, FormActivate loads the parameter record into them,
 * and from then on a change in an edit or list ends in PrintPreview, which reads the controls and
 * either draws the preview or prints. Lengths are held in the edits as text in the chosen unit and
 * divided down to inches before use. fLoading silences the change handlers while the form writes
 * its controls. ShowModal ends in FormClose, which stores the settings unless the dialog was
 * cancelled.
 */
#include "rsprnform.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "dialogs.h"
#include "graphics.h"
#include "printers.h"
#include "rastrumview.h"
#include "rsformbinder.h"
#include "rsmath.h"
#include "rsmessages.h"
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
    // Four significant digits: 3.33333 becomes "3.333", so a number read back from an edit can
    // differ slightly from the one written.
    return FloatToStrFDefault(V, TFloatFormat::ffGeneral, 4, 0);
}

// "%d" of a message word filled in order.
std::string FillNumbers(std::string Text, std::initializer_list<int32_t> Values) {
    // Each search starts at the front again; the placeholder just filled is gone, so the next
    // value takes the next one. "%d of %d" with {2, 6} gives "2 of 6". Values left over when no
    // placeholder remains are dropped.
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

// Takes a width and height, not the right and bottom edges: B(10, 16, 75, 26) is the rectangle
// from 10, 16 to 85, 42.
TRect B(int32_t L, int32_t T, int32_t W, int32_t H) {
    return TRect{L, T, L + W, T + H};
}

// Build looks up the edits, their arrows, the command buttons and the preview without a null
// check, so each of these needs a rectangle in both layouts, be it in one row or in a pair of rows
// whose names CommonName makes equal. A parent must be a group box placed in the same layout, or
// "" for the form itself.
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
    // Only these names lose their last letter. A control that needs a different parent in each
    // layout has two rows in Places, and its second name must be listed here, or Build's lookups
    // by the common name miss it in the dialog.
    static const char* dialogOnly[] = {"lblPositionD", "cmbPositionD", "rsnPreviewD", "btnPrevPageD",
                                       "btnNextPageD"};
    for (const char* n : dialogOnly)
        if (Name == n)
            return Name.substr(0, Name.size() - 1);
    return Name;
}

using IK = TRSFormItemKind;
using W = TMsgLanguageWords;

// Where a label's colon goes: both layouts, the large window only, the dialog only.
enum class TColon : uint8_t { Both, Maxi, Dialog };

// The controls of the page that are fields of the record, or captioned by a word; the others
// of the page (the lengths and page counts read by the size mode, the unit list, captions the
// dialog writes) have none.
struct TPageRow {
    const char* Name;
    const char* Field;
    W Word;
    TColon Colon;
    double BadText; // number edits: a text that is no number
};

// Marks a row without a caption word. PageItem tests for it before it decides on a colon.
const W kNoWord = W(-1);

const TPageRow kPageRows[] = {
    {"lblPosition", "", W::RSMSG_POSITION, TColon::Both, 0},
    {"cmbPosition", "Position", kNoWord, TColon::Both, 0},
    {"cmbPrintSize", "Size", kNoWord, TColon::Both, 0},
    {"lblWidth", "", W::RSMSG_WIDTH, TColon::Both, 0},
    {"lblHeight", "", W::RSMSG_HEIGHT, TColon::Both, 0},
    {"lblPagesWide", "", W::RSMsg_PagesAcross, TColon::Dialog, 0},
    {"lblPagesHigh", "", W::RSMsg_PagesDown, TColon::Both, 0},
    {"lblTop", "", W::RSMSG_TOP, TColon::Maxi, 0},
    {"Edit1", "MarginTop", kNoWord, TColon::Both, 1},
    {"lblLeft", "", W::RSMSG_LEFT, TColon::Maxi, 0},
    {"Edit2", "MarginLeft", kNoWord, TColon::Both, 1},
    {"lblRight", "", W::RSMSG_RIGHT, TColon::Maxi, 0},
    {"Edit3", "MarginRight", kNoWord, TColon::Both, 1},
    {"lblBottom", "", W::RSMSG_BOTTOM, TColon::Maxi, 0},
    {"Edit4", "MarginBottom", kNoWord, TColon::Both, 1},
    {"lblGamma", "", W::RSMSG_GAMMACORRECTION, TColon::Both, 0},
    {"edtGamma", "Gamma", kNoWord, TColon::Both, 1},
    {"lblMeasurement", "", W::RSMSG_MEASUREUNITS, TColon::Both, 0},
};

bool Starts(const std::string& Name, const char* Prefix) {
    // rfind from position 0 can match only at the very start, so the rest of the name is not
    // searched.
    return Name.rfind(Prefix, 0) == 0;
}

// A control of the page: a label, an edit (numbers with the record's general form of 15
// digits) or a list.
TRSFormItem PageItem(const std::string& Name, const char* Parent, TRect Bounds, bool Maxi) {
    // The prefix of the name alone decides the kind; a name with none of these prefixes becomes a
    // label. Edits come with two spellings, "Edit1" and "edtWidth".
    const IK kind = Starts(Name, "cmb")                           ? IK::fikComboBox
                    : Starts(Name, "Edit") || Starts(Name, "edt") ? IK::fikEdit
                                                                  : IK::fikLabel;
    // A control with no row in kPageRows keeps these defaults: no field, so the page does not load
    // or store it by itself. "edtWidth" is such a case, handled by LoadParameters and
    // StorePrintSize.
    TPageRow row{"", "", kNoWord, TColon::Both, 0};
    for (const TPageRow& r : kPageRows)
        if (Name == r.Name)
            row = r;
    TRSFormItem i = kind == IK::fikLabel ? LabelItem(Name, Bounds, Parent, static_cast<int32_t>(row.Word))
                                         : PlacedItem(kind, row.Field, Name, Bounds, -1, {}, Parent);
    // The second half compares two booleans. A Maxi row gets its colon when Maxi is true; a Dialog
    // row gives false on the left, so it gets one when Maxi is false. "lblTop" thus has a colon in
    // the large window and none in the dialog.
    if (kind == IK::fikLabel && row.Word != kNoWord)
        i.Colon = row.Colon == TColon::Both || (row.Colon == TColon::Maxi) == Maxi;
    if (Name == "lblSize")
        i.Caption = "Print Size:";
    if (Name == "cmbMeasurement")
        i.Items = {"Inches", "cm"};
    i.Digits = 15;
    i.BadText = row.BadText;
    return i;
}

} // namespace

// An edit and its two arrows.
struct TfrsPrnForm::TEdit {
    // The name doubles as the Sender passed to PrintPreview, where "edtWidth" and "edtHeight"
    // choose which side follows the other.
    std::string Name;
    TFormControl* Edit = nullptr;
    TFormControl* Up = nullptr;
    TFormControl* Down = nullptr;
    // Parses the text afresh at each call, so the edit's text is the only store of the number;
    // Default stands in for text that does not parse.
    double Value(double Default) const { return ParseFloatDefW(Edit->Text, Default); }
};

// The controls, made once by Build (null: not in this layout).
struct TfrsPrnForm::TControls {
    // These point at controls the host lists, so code for one layout must not touch a handle of
    // the other: Dimensions and ByX exist in the large window only, the unit labels, PreviewGroup
    // and Measurement in the dialog only.
    TFormControl *SizeGroup, *MarginsGroup, *OtherGroup, *PreviewGroup;
    TFormControl *Print, *Cancel, *Setup, *PrevPage, *NextPage, *PreviewBox;
    TFormControl *Position, *PrintSize, *Measurement, *MeasurementLabel;
    TFormControl *Dimensions, *ByX, *WidthLabel, *HeightLabel, *WidthUnit, *HeightUnit, *PagesWideLabel,
        *PagesHighLabel;
    TEdit Margins[4], Width, Height, PagesWide, PagesHigh, Gamma;
};

TfrsPrnForm::TfrsPrnForm(TRSPrnFormLayout Layout)
    : fLayout(Layout), fC(std::make_unique<TControls>()), fPreview(std::make_unique<TBitmap>()),
      fFont(std::make_unique<TFont>()) {
    fHost.Caption = "Print";
    fHost.Font = fFont.get();
    if (Layout == TRSPrnFormLayout::plMaxi) {
        fHost.ClientWidth = 864;
        fHost.ClientHeight = 661;
        // The view has to exist before Build runs, since Build chooses the preview's control kind
        // by fView and hands the view to the preview box. In the dialog layout fView stays null
        // and the preview is painted by OnPaint.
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
        // The client size is kept even before activation, because PrintPreview and FormClose work
        // from these two fields and not from the host.
        fClientW = W;
        fClientH = H;
        if (fLayout == TRSPrnFormLayout::plMaxi) {
            // At the starting size of 864 by 661 this gives the rectangle of the table, with its
            // bottom at 655, and the page buttons land at 832, 628 and 8, 628 as there. The lower
            // limit of 86 keeps the box at least one pixel high in a very low window.
            fC->PreviewBox->Bounds = TRect{0, 85, W, std::max(86, H - 6)};
            fC->NextPage->Bounds = B(W - 32, H - 33, 24, 22);
            fC->PrevPage->Bounds = B(8, H - 33, 24, 22);
        }
        // Resizes that arrive before FormActivate has loaded the parameters draw nothing;
        // FormActivate draws the first preview itself.
        if (fActivated)
            PrintPreview("");
    };
}

TfrsPrnForm::~TfrsPrnForm() = default;

TFormControl& TfrsPrnForm::Add(const std::string& Name, TFormControlKind Kind, const std::string& Parent,
                               TRect Bounds, const std::string& Caption) {
    return AddFormControl(fHost, fControls, Name, Kind, Parent, Bounds, Caption);
}

// Looks a control up by its common name, so the dialog's position list is "cmbPosition" here too.
// A name the current layout does not have throws, unlike the lookup inside Build, which returns
// null.
TFormControl& TfrsPrnForm::Control(const std::string& Name) {
    for (TFormControl* c : fHost.Controls)
        if (c->Name == Name)
            return *c;
    throw ERSException(SNoControlNamed(Name));
}

TIOPrintPreviewParams& TfrsPrnForm::Params() {
    // A record set on the form wins over the one of io. With neither set there is nothing to refer
    // to, so one of them must be in place before the form loads, saves or is shown.
    return fPrintPreviewParams ? *fPrintPreviewParams : io->PrintPreviewParams();
}

void TfrsPrnForm::Build() {
    const bool maxi = fLayout == TRSPrnFormLayout::plMaxi;
    TControls& c = *fC;
    // Group boxes first (the controls name them as parents) and the command buttons; then the
    // page of labels, edits and lists; then the edits' arrows, the preview and its page buttons.
    std::vector<std::pair<const TPlace*, TRect>> placed;
    // The first pass takes the rows whose name starts with "grp", the second all the others. A row
    // with an empty rectangle for this layout has Right equal to Left and is skipped.
    for (bool groups : {true, false})
        for (const TPlace& p : Places()) {
            const TRect r = maxi ? p.Maxi : p.Dialog;
            if (r.Right > r.Left && Starts(p.Name, "grp") == groups)
                placed.emplace_back(&p, r);
        }
    std::vector<TRSFormItem> items;
    std::vector<std::pair<std::string, std::pair<const TPlace*, TRect>>> after;
    for (const auto& [p, r] : placed) {
        const std::string name = CommonName(p->Name);
        if (Starts(name, "lbl") || Starts(name, "cmb") || Starts(name, "Edit") || Starts(name, "edt")) {
            items.push_back(PageItem(name, p->Parent, r, maxi));
            TRSFormItem& i = items.back();
            if (name == "cmbPrintSize")
                i.OnChange = [this] {
                    // Without this test, loading the record or converting units would start a
                    // preview from half-written controls. The two lists below and above differ
                    // only in the method they call.
                    if (!fLoading)
                        cmbPrintSizeChange();
                };
            else if (name == "cmbMeasurement")
                i.OnChange = [this] {
                    if (!fLoading)
                        cmbMeasurementChange();
                };
            else if (i.Kind != IK::fikLabel)
                i.OnChange = [this, name] {
                    // The name is captured by value, as the local string is gone when the handler
                    // runs. It tells PrintPreview which edit the user touched.
                    if (!fLoading)
                        PrintPreview(name);
                };
        } else if (Starts(name, "grp") || name == "btnPrint" || name == "btnOK" || name == "btnCancel" ||
                   name == "btnSetup") {
            Add(name, Starts(name, "grp") ? TFormControlKind::fckGroupBox : TFormControlKind::fckButton,
                p->Parent, r);
        } else {
            // Held back until the page exists, because the page adds the labels, edits and lists
            // to the host when it is constructed, and these controls follow them.
            after.emplace_back(name, std::make_pair(p, r));
        }
    }
    // The page is given the record's type but no record yet; LoadParameters and SaveParameters
    // bind the real one with SetRecord before they use it.
    fPage = std::make_unique<TRSFormPage>(
        fHost, "", TRSFieldRecord(RecordTypeOf<TIOPrintPreviewParams>(), nullptr), std::move(items));
    for (const auto& [name, place] : after) {
        // The first test separates the arrows and page buttons from the preview; the preview is
        // then a host for the view if there is one, or else a box painted by hand.
        const TFormControlKind kind = name != "rsnPreview" ? TFormControlKind::fckButton
                                      : fView              ? TFormControlKind::fckWinControl
                                                           : TFormControlKind::fckPaintBox;
        Add(name, kind, place.first->Parent, place.second);
    }

    // The handles, once.
    const auto find = [this](const char* Name) -> TFormControl* {
        // Returns null for a control this layout lacks, which is how the handles of the other
        // layout come to be null.
        for (TFormControl* x : fHost.Controls)
            if (x->Name == Name)
                return x;
        return nullptr;
    };
    c.SizeGroup = find("grpSize");
    c.MarginsGroup = find("grpMargins");
    c.OtherGroup = find("grpOther");
    c.PreviewGroup = find("grpPreview");
    // One handle serves for both names, so the code below can treat the button that prints alike
    // in either layout.
    c.Print = find(maxi ? "btnPrint" : "btnOK");
    c.Cancel = find("btnCancel");
    c.Setup = find("btnSetup");
    c.PrevPage = find("btnPrevPage");
    c.NextPage = find("btnNextPage");
    c.PreviewBox = find("rsnPreview");
    c.Position = find("cmbPosition");
    c.PrintSize = find("cmbPrintSize");
    c.Measurement = find("cmbMeasurement");
    c.MeasurementLabel = find("lblMeasurement");
    c.Dimensions = find("lblDimensions");
    c.ByX = find("lblByX");
    c.WidthLabel = find("lblWidth");
    c.HeightLabel = find("lblHeight");
    c.WidthUnit = find("lblWidthUnit");
    c.HeightUnit = find("lblHeightUnit");
    c.PagesWideLabel = find("lblPagesWide");
    c.PagesHighLabel = find("lblPagesHigh");
    // The three arrays run in parallel: entry k of each belongs to the same edit. The order of the
    // first four also fixes what the margins mean, with 0 for top, 1 for left, 2 for right and 3
    // for bottom.
    TEdit* edits[] = {&c.Margins[0], &c.Margins[1], &c.Margins[2], &c.Margins[3], &c.Width,
                      &c.Height,     &c.PagesWide,  &c.PagesHigh,  &c.Gamma};
    const char* editNames[] = {"Edit1",     "Edit2",        "Edit3",        "Edit4",   "edtWidth",
                               "edtHeight", "edtPagesWide", "edtPagesHigh", "edtGamma"};
    const char* texts[] = {"1", "1", "1", "1", "6", "4", "6", "4", "1"};
    for (size_t k = 0; k < std::size(edits); ++k) {
        TEdit& e = *edits[k];
        e.Name = editNames[k];
        e.Edit = find(editNames[k]);
        // Starting texts, which LoadParameters replaces where the record has something to put
        // there. The page counts keep theirs, 6 and 4, unless the record holds a poster.
        e.Edit->Text = texts[k];
        // "updEdit1Up", "updWidthDown", "updEdtGammaUp", "updPagesWideUp" ...
        std::string stem = e.Name.substr(Starts(e.Name, "edt") ? 3 : 0);
        // Cutting "edt" turns "edtWidth" into "Width" and so "updWidthUp", while "Edit1" stays
        // whole for "updEdit1Up". Gamma fits neither rule, since its arrows are named
        // "updEdtGammaUp" and "updEdtGammaDown".
        if (e.Name == "edtGamma")
            stem = "EdtGamma";
        for (bool up : {true, false}) {
            TFormControl* a = find(("upd" + stem + (up ? "Up" : "Down")).c_str());
            a->Caption = up ? "\xE2\x96\xB4" : "\xE2\x96\xBE"; // small up and down triangles
            // e refers to a member of *fC, not to a local, so the reference stays valid after
            // Build returns, for as long as the form keeps its controls.
            a->OnClick = [this, &e, up] { Step(e, up); };
            (up ? e.Up : e.Down) = a;
        }
    }

    c.Cancel->ModalResult = TModalResult::mrCancel;
    c.Setup->OnClick = [this] { btnSetupClick(); };
    c.Print->Default = true;
    // The large window prints at once and leaves storing the settings to FormClose; the dialog's
    // button goes through btnOKClick, which stores them first.
    if (maxi)
        c.Print->OnClick = [this] { PrintPreview("btnPrint"); };
    else
        c.Print->OnClick = [this] { btnOKClick(); };
    // The buttons' pictures: a printer on Print, a printer with a cog on the setup.
    SetDialogButtonGlyphs({{c.Print, maxi ? TFormGlyph::fgPrint : TFormGlyph::fgOK},
                           {c.Cancel, TFormGlyph::fgCancel},
                           {c.Setup, TFormGlyph::fgPrinterSetup}});
    c.PrevPage->OnClick = [this] { rsnPreviewButtonClick(false); };
    c.NextPage->OnClick = [this] { rsnPreviewButtonClick(true); };
    c.PrevPage->Caption = "<";
    c.NextPage->Caption = ">";
    // Hidden until PrintPreview knows the page count and shows those that lead somewhere.
    c.PrevPage->Visible = c.NextPage->Visible = false;
    // Null in the dialog layout, where the handler below does the drawing instead.
    c.PreviewBox->WinControl = fView.get();
    c.PreviewBox->OnPaint = [this](TCanvas& C, int32_t W, int32_t H) {
        C.Brush().SetStyle(TBrushStyle::bsSolid);
        C.Brush().SetColor(fLayout == TRSPrnFormLayout::plMaxi
                               ? clBtnFace
                               : GetGlobalSettings()->PreviewImageBackgroundColor());
        C.FillRect(TRect{0, 0, W, H});
        // The preview bitmap is empty until the first preview is drawn; until then only the
        // background shows. Otherwise it is centred: in a box 295 wide, a bitmap 205 wide starts
        // at (295 - 205) / 2 = 45.
        if (fPreview->Width() > 0 && fPreview->Height() > 0)
            C.Draw((W - fPreview->Width()) / 2, (H - fPreview->Height()) / 2, *fPreview);
    };
    // Captions first, since FieldStates ends by syncing all controls and so carries the new texts
    // along.
    UpdateLanguage();
    FieldStates();
}

double TfrsPrnForm::UnitFactor() const {
    // The number of dialog units in an inch: 1 for inches, 2.54 for centimetres. Multiply inches
    // by it to show them, divide an edit's number by it to get inches.
    return MeasureUnitFactor(fDialogsMeasureUnit);
}

std::string TfrsPrnForm::Unit() const {
    return MeasureUnitName(fDialogsMeasureUnit);
}

void TfrsPrnForm::SetDialogCaption(const std::string& Value) {
    // Kept apart from the host's caption because UpdateLanguage and UpdateCaption both rewrite
    // that one and need the text to start from.
    fDialogCaption = Value;
    fHost.Caption = Value;
}

// Also has to run when the unit changes, as the margins' caption, the hints and the size labels
// name the unit. It writes captions without syncing the controls it sets here; callers with a
// window on screen follow it with FieldStates.
void TfrsPrnForm::UpdateLanguage() {
    const bool maxi = fLayout == TRSPrnFormLayout::plMaxi;
    TControls& c = *fC;
    fHost.Caption = PrnWord(W::RSMSG_PRINT);
    c.Print->Caption = PrnWord(maxi ? W::RSMSG_PRINT : W::RSMSG_OK);
    c.Setup->Caption = PrnWord(W::RSMSG_PRINTSETUP) + "...";
    c.Cancel->Caption = PrnWord(W::RSMSG_CANCEL);
    fPage->UpdateLanguage();
    c.Position->Items.clear();
    // Relies on the nine position words standing in a row from RSMSG_TOPLEFT on, in the order in
    // which PrintPositionOf reads the list's index.
    for (int i = 0; i < 9; ++i)
        c.Position->Items.push_back(PrnWord(static_cast<W>(static_cast<int>(W::RSMSG_TOPLEFT) + i)));
    // The order is fixed: PrintPreview casts the list's index straight to TRSSize, and FieldStates
    // compares it with the values of that type.
    c.PrintSize->Items = {PrnWord(W::RSMSG_NORMAL),        PrnWord(W::RSMSG_FITTOPAGE),
                          PrnWord(W::RSMSG_STRETCHTOPAGE), PrnWord(W::RSMsg_FillPage),
                          PrnWord(W::RSMSG_SPECIFIEDSIZE), PrnWord(W::RSMsg_MultiplePages)};
    c.OtherGroup->Caption = " Other ";
    c.SizeGroup->Caption =
        maxi ? " " + PrnWord(W::RSMSG_SIZE) + " " : " " + PrnWord(W::RSMSG_LOCATIONSIZE) + " ";
    c.MarginsGroup->Caption = " " + PrnWord(W::RSMSG_MARGINS) + " (" + Unit() + ") ";
    c.Width.Edit->Hint = PrnWord(W::RSMSG_WIDTH) + " (" + Unit() + ")";
    c.Height.Edit->Hint = PrnWord(W::RSMSG_HEIGHT) + " (" + Unit() + ")";
    // Each branch touches only labels of its own layout; the handles of the other are null.
    if (maxi) {
        c.Dimensions->Caption = UnitFactor() != 1.0 ? "Size (cm):" : "Size (inch):";
    } else {
        c.WidthUnit->Caption = c.HeightUnit->Caption = Unit();
        c.PreviewGroup->Caption = " " + PrnWord(W::RSMSG_PREVIEW) + " ";
    }
    if (!fDialogCaption.empty())
        fHost.Caption = fDialogCaption;
}

void TfrsPrnForm::FieldStates() {
    TControls& c = *fC;
    // Read from the list and not from the record, so the states follow the user's choice before
    // anything is stored. An index of -1 matches neither mode and leaves the lengths visible but
    // disabled.
    const int32_t mode = c.PrintSize->ItemIndex;
    const bool specified = mode == static_cast<int32_t>(TRSSize::rssSpecifiedSize);
    const bool poster = mode == static_cast<int32_t>(TRSSize::rssMultiplePages);
    for (TEdit* e : {&c.Width, &c.Height})
        for (TFormControl* n : {e->Edit, e->Up, e->Down}) {
            n->Enabled = specified;
            // In poster mode the lengths make way for the page counts, which lie on the same
            // rectangles, so exactly one of the two sets may be visible.
            n->Visible = !poster;
        }
    for (TEdit* e : {&c.PagesWide, &c.PagesHigh})
        for (TFormControl* n : {e->Edit, e->Up, e->Down})
            n->Visible = poster;
    c.PagesWideLabel->Visible = poster;
    if (fLayout == TRSPrnFormLayout::plMaxi) {
        // The sign between the two edits stays visible in poster mode, where it stands between the
        // page counts.
        c.ByX->Enabled = specified;
        c.Dimensions->Visible = !poster;
    } else {
        for (TFormControl* n : {c.WidthLabel, c.WidthUnit, c.HeightLabel, c.HeightUnit}) {
            n->Enabled = specified;
            n->Visible = !poster;
        }
        c.PagesHighLabel->Visible = poster;
    }
    fHost.SyncAll();
}

void TfrsPrnForm::SetNumber(TFormControl& Edit, double Value) {
    // Callers set fLoading around this, so that a change handler set off by the new text does not
    // start another preview.
    Edit.Text = Number4(Value);
    fHost.Sync(Edit);
}

void TfrsPrnForm::FormActivate() {
    // Showing the form again must not reload the record over what the user has entered.
    if (fActivated)
        return;
    TControls& c = *fC;
    fLoading = true;
    // The size at activation is the baseline with which FormClose decides whether the user resized
    // the window.
    fActivatedW = fClientW = fHost.ClientWidth;
    fActivatedH = fClientH = fHost.ClientHeight;
    LoadParameters();
    // With no selection the list would show nothing, while PrintPreview would fall back to fitting
    // the page; selecting that entry makes the two agree.
    if (c.PrintSize->ItemIndex < 0)
        c.PrintSize->ItemIndex = static_cast<int32_t>(TRSSize::rssFitToPage);
    if (fLayout == TRSPrnFormLayout::plDialog) {
        // The unit list is enabled only for the two selectable settings. With a fixed unit it
        // still shows which one applies.
        const bool selectable = fDialogsMeasureUnit == TRSDialogsMeasureUnit::rsduSelectableDefInches ||
                                fDialogsMeasureUnit == TRSDialogsMeasureUnit::rsduSelectableDefCm;
        c.MeasurementLabel->Enabled = c.Measurement->Enabled = selectable;
        c.Measurement->ItemIndex = UnitFactor() != 1.0 ? 1 : 0;
    }
    FieldStates();
    // Both flags must change before the call below: PrintPreview returns at once while fLoading is
    // set, and later resizes redraw only once fActivated is true.
    fActivated = true;
    fLoading = false;
    PrintPreview("");
}

void TfrsPrnForm::LoadParameters() {
    TIOPrintPreviewParams& p = Params();
    TControls& c = *fC;
    // FormActivate calls this with fLoading already set and needs it to stay so; restoring the old
    // value instead of clearing it allows that.
    const bool was = fLoading;
    fLoading = true;
    fPage->SetRecord(TRSFieldRecord(p));
    fPage->Load();
    // Width and Height by the size mode: a length (or none: the image's own size), or a
    // poster's page count.
    const bool poster = p.Size == TIOPrintPreviewSize::psMultiplePages;
    const TRSBitmap* bmp = io ? io->PrintBitmap() : nullptr;
    // A resolution of 0 or less, or no io at all, counts as 1, which keeps the divisions below
    // from dividing by zero.
    const double dpiX = io && io->Params().DpiX() > 0 ? io->Params().DpiX() : 1;
    const double dpiY = io && io->Params().DpiY() > 0 ? io->Params().DpiY() : 1;
    // The image's own size in the dialog's unit: 1800 pixels at 300 dpi are 6 inches, or 6 * 2.54
    // = 15.24 centimetres.
    const double natW = bmp ? bmp->Width() / dpiX * UnitFactor() : 6;
    const double natH = bmp ? bmp->Height() / dpiY * UnitFactor() : 4;
    // StorePrintSize writes -1 for modes without a length, which fails the test and brings up the
    // image's own size.
    c.Width.Edit->Text = Number4(p.Width > 0 && !poster ? p.Width : natW);
    c.Height.Edit->Text = Number4(p.Height > 0 && !poster ? p.Height : natH);
    if (poster && p.Width > 0)
        c.PagesWide.Edit->Text = std::to_string(Trunc(p.Width));
    if (poster && p.Height > 0)
        c.PagesHigh.Edit->Text = std::to_string(Trunc(p.Height));
    const int32_t w = fLayout == TRSPrnFormLayout::plMaxi ? p.MaxiDlgWidth : p.DlgWidth;
    const int32_t h = fLayout == TRSPrnFormLayout::plMaxi ? p.MaxiDlgHeight : p.DlgHeight;
    // FormClose stores -1 for a size that was not changed, which fails these limits and keeps the
    // layout's starting size. A window already on screen or maximised is left as it is.
    if (w >= 300 && h >= 200 && !fHost.Showing() && !fHost.Maximized) {
        fHost.ClientWidth = w;
        fHost.ClientHeight = h;
    }
    FieldStates();
    fLoading = was;
}

void TfrsPrnForm::SaveParameters() {
    TIOPrintPreviewParams& p = Params();
    const TControls& c = *fC;
    fPage->SetRecord(TRSFieldRecord(p));
    // The size mode reaches the record here, and StorePrintSize below branches on it, so this step
    // has to come first.
    fPage->Store();
    StorePrintSize(p, c.Width.Edit->Text, c.Height.Edit->Text, c.PagesWide.Edit->Text,
                   c.PagesHigh.Edit->Text);
}

void StorePrintSize(TIOPrintPreviewParams& P, const std::string& Width, const std::string& Height,
                    const std::string& PagesWide, const std::string& PagesHigh) {
    // The lengths are stored in the unit the edits show, without conversion, and LoadParameters
    // puts them back the same way.
    if (P.Size == TIOPrintPreviewSize::psSpecifiedSize) {
        P.Width = ParseFloatDefW(Width, 6);
        P.Height = ParseFloatDefW(Height, 4);
    } else if (P.Size == TIOPrintPreviewSize::psMultiplePages) {
        // Page counts are whole numbers: " 3 " is trimmed and stored as 3, while text that is no
        // integer falls back to 6 across or 4 down.
        P.Width = StrToIntDef(Trim(PagesWide), 6);
        P.Height = StrToIntDef(Trim(PagesHigh), 4);
    } else {
        // Marks that there is no size to keep; LoadParameters takes values of 0 or less as absent.
        P.Width = P.Height = -1;
    }
}

// Serves for both preview and print. Sender names the control that caused the call: "btnPrint" or
// "btnOK" prints, "edtWidth" or "edtHeight" may adjust the other side, and other names, or "",
// just redraw.
void TfrsPrnForm::PrintPreview(const std::string& Sender) {
    if (fLoading || !io || !io->PrintBitmap())
        return;
    if (fLayout == TRSPrnFormLayout::plMaxi && (fClientW < 100 || fClientH < 100))
        return;
    const double factor = UnitFactor();
    TRSVerticalPos v;
    TRSHorizontalPos h;
    TControls& c = *fC;
    // Fills v and h, which have no value before this call.
    PrintPositionOf(c.Position->ItemIndex, v, h);
    const int32_t modeIndex = c.PrintSize->ItemIndex;
    // An index outside the six entries, such as -1 for no selection, must not be cast to the
    // enumeration; it counts as fit to page.
    const TRSSize mode =
        modeIndex < 0 || modeIndex > 5 ? TRSSize::rssFitToPage : static_cast<TRSSize>(modeIndex);
    // Margins go on in inches: "1.27" with centimetres chosen is 1.27 / 2.54 = 0.5. Text that is
    // no number counts as no margin.
    const double top = c.Margins[0].Value(0) / factor, left = c.Margins[1].Value(0) / factor;
    const double right = c.Margins[2].Value(0) / factor, bottom = c.Margins[3].Value(0) / factor;
    double specW = 0, specH = 0;
    TRSBitmap* bmp = io->PrintBitmap();
    if (mode == TRSSize::rssMultiplePages) {
        // At least one page each way: a count of 0 would divide by zero.
        specW = std::max(1.0, c.PagesWide.Value(1));
        specH = std::max(1.0, c.PagesHigh.Value(1));
        // Only whole pages count: 2.7 across and 3 down make 2 * 3 = 6.
        fPageCount = std::max<int32_t>(1, RoundToInt32(Trunc(specW) * Trunc(specH)));
    } else {
        fPageCount = 1;
        // The lower limit keeps the lengths above zero, so the ratio below is not worked out from
        // an empty size.
        specW = std::max(0.001, c.Width.Value(1) / factor);
        specH = std::max(0.001, c.Height.Value(1) / factor);
        // Only a specified size is tied to the image's proportions, and the side the user did not
        // touch follows. For 3000 by 2000 pixels, a width of 6 gives a height of 2000 * 6 / 3000 =
        // 4.
        if (fMaintainAR && mode == TRSSize::rssSpecifiedSize && bmp->Width() > 0 && bmp->Height() > 0) {
            // Writing the other edit would otherwise come back here as a change of that edit and
            // adjust the first one in turn.
            fLoading = true;
            if (Sender == "edtWidth") {
                SetNumber(*c.Height.Edit, bmp->Height() * specW / bmp->Width() * factor);
                // Reads the height back from the edit, so the output uses the rounded number on
                // display: a width of 5 gives 3.3333, shown and used as 3.333.
                specH = std::max(0.001, c.Height.Value(1) / factor);
            } else if (Sender == "edtHeight") {
                SetNumber(*c.Width.Edit, bmp->Width() * specH / bmp->Height() * factor);
                specW = std::max(0.001, c.Width.Value(1) / factor);
            }
            fLoading = false;
        }
    }
    // A gamma of 0 or less has no meaning: at least 0.1.
    const double gamma = std::max(0.1, c.Gamma.Value(1));
    TPrinter& prn = PrinterObj ? *PrinterObj : Printer();

    if (Sender == "btnPrint" || Sender == "btnOK") {
        // Cleared before each attempt, so that an earlier success does not count for one that
        // fails.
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
        // After a failure the window stays open, and the user can change the settings and try
        // again.
        if (fPrinted && fHost.Showing())
            fHost.Close(TModalResult::mrOk);
        return;
    }

    // The page is zero-based, so six pages allow 0 to 5. The count is at least 1 here, which keeps
    // the upper bound from falling below the lower one. This also catches a page left over from a
    // larger poster and a step past either end.
    fPosterPage = std::clamp(fPosterPage, 0, fPageCount - 1);
    const TFormControl& view = *c.PreviewBox;
    // Unlike printing, this passes the box's size in pixels, the target printer and the one poster
    // page to draw.
    io->PreviewPrintImageEx(bmp, fPreview.get(), view.Bounds.Right - view.Bounds.Left,
                            view.Bounds.Bottom - view.Bounds.Top, &prn, left, top, right, bottom, v, h, mode,
                            specW, specH, gamma, "", 5, clBlack, fPosterPage);
    // The first page has no button back and the last none forward; with a single page both stay
    // hidden.
    c.PrevPage->Visible = fPosterPage > 0;
    c.NextPage->Visible = fPosterPage < fPageCount - 1;
    fHost.Sync(*c.PrevPage);
    fHost.Sync(*c.NextPage);
    if (fView) {
        // The view works with a TRSBitmap, so the drawn page is wrapped in one for the hand-over.
        // The cast is there because the wrapper is declared const.
        const TRSBitmap page(fPreview.get());
        fView->RSBitmap()->Assign(const_cast<TRSBitmap*>(&page));
        fView->SetAutoShrink(true);
        fView->Update();
    }
    fHost.Sync(*c.PreviewBox);
    UpdateCaption();
}

void TfrsPrnForm::UpdateCaption() {
    // Built anew each time from the base title, so page and printer do not pile up at its end.
    std::string caption = fDialogCaption.empty() ? PrnWord(TMsgLanguageWords::RSMSG_PRINT) : fDialogCaption;
    if (fPageCount > 1)
        caption += " (" +
                   FillNumbers(PrnWord(TMsgLanguageWords::RSMSG_Page_X_of_X), {fPosterPage + 1, fPageCount}) +
                   ")";
    const TPrinter& prn = PrinterObj ? *PrinterObj : Printer();
    // An output file name means that the job goes to a file, so "PDF" takes the place of the
    // printer's name.
    const std::string printer = prn.OutputFileName().empty() ? prn.PrinterName() : "PDF";
    caption += " - " + printer;
    fHost.Caption = caption;
    fHost.SyncCaption();
}

void TfrsPrnForm::rsnPreviewButtonClick(bool Next) {
    // May step outside the range for a moment; PrintPreview clamps the page before it draws.
    fPosterPage += Next ? 1 : -1;
    PrintPreview("");
}

void TfrsPrnForm::cmbPrintSizeChange() {
    // Another mode means another page count, so a poster starts again from its first page.
    fPosterPage = 0;
    FieldStates();
    PrintPreview("cmbPrintSize");
}

void TfrsPrnForm::cmbMeasurementChange() {
    TControls& c = *fC;
    // Either choice leads to a selectable unit, so the list stays enabled by the rule in
    // FormActivate.
    const TRSDialogsMeasureUnit unit = c.Measurement->ItemIndex == 1
                                           ? TRSDialogsMeasureUnit::rsduSelectableDefCm
                                           : TRSDialogsMeasureUnit::rsduSelectableDefInches;
    if (unit == fDialogsMeasureUnit)
        return;
    // The old factor has to be read before the unit changes, as UnitFactor works from the current
    // one.
    const double before = UnitFactor();
    fDialogsMeasureUnit = unit;
    // From inches to centimetres k is 2.54 / 1, so a margin of 1 becomes "2.54"; the way back
    // multiplies by 1 / 2.54.
    const double k = UnitFactor() / before;
    fLoading = true;
    // Only lengths are converted. Page counts and gamma have no unit and are left out.
    for (TEdit* e : {&c.Margins[0], &c.Margins[1], &c.Margins[2], &c.Margins[3], &c.Width, &c.Height})
        SetNumber(*e->Edit, e->Value(0) * k);
    fLoading = false;
    UpdateLanguage();
    FieldStates();
    PrintPreview("cmbMeasurement");
}

void TfrsPrnForm::btnSetupClick() {
    TPrinter& prn = PrinterObj ? *PrinterObj : Printer();
    PrinterSetupDialog(prn);
    // The setup may have changed the printer or its page, which affects both the drawing and the
    // printer named in the caption.
    PrintPreview("");
}

void TfrsPrnForm::btnOKClick() {
    // Stored before printing, whether or not the print then succeeds.
    SaveParameters();
    PrintPreview("btnOK");
}

// Presses an arrow by the name of its edit, such as "Edit1", with the same effect as a click. A
// name that is not one of the nine edits throws.
void TfrsPrnForm::UpDownClick(const std::string& Edit, bool Up) {
    TControls& c = *fC;
    for (TEdit* e : {&c.Margins[0], &c.Margins[1], &c.Margins[2], &c.Margins[3], &c.Width, &c.Height,
                     &c.PagesWide, &c.PagesHigh, &c.Gamma})
        if (e->Name == Edit) {
            Step(*e, Up);
            return;
        }
    throw ERSException(SNoControlNamed(Edit));
}

void TfrsPrnForm::Step(TEdit& Edit, bool Up) {
    const TControls& c = *fC;
    TFormControl& e = *Edit.Edit;
    if (&Edit == &c.PagesWide || &Edit == &c.PagesHigh) {
        // Whole steps, not below 1. Text that is no integer counts as 0, so either arrow brings it
        // to 1.
        const int32_t n = StrToIntDef(Trim(e.Text), 0) + (Up ? 1 : -1);
        e.Text = std::to_string(std::max(1, n));
    } else if (&Edit == &c.Gamma) {
        // Steps of 0.1 that stop at 0.1, the same lower limit as in PrintPreview; text that is no
        // number starts from 1.
        const double g = ParseFloatDefW(e.Text, 1) + (Up ? 0.1 : -0.1);
        e.Text = Number4(std::max(0.1, g));
    } else {
        const TRSRastrumGlobalSettings* g = GetGlobalSettings();
        // The settings' step and minimum for margins apply to width and height as well, in
        // whichever unit is chosen.
        const double step = g->PrintDialogMarginsIncrement();
        const double v = ParseFloatDefW(e.Text, 0) + (Up ? step : -step);
        e.Text = Number4(std::max(g->PrintDialogMarginsMinValue(), v));
    }
    fHost.Sync(e);
    // Passing the edit's name lets an arrow on the width or height keep the proportions just as
    // typing does.
    PrintPreview(Edit.Name);
}

void TfrsPrnForm::FormClose(TModalResult Result) {
    // Every result but a cancel stores the settings, so closing in some other way keeps them too.
    if (Result != TModalResult::mrCancel)
        SaveParameters();
    TIOPrintPreviewParams& p = Params();
    if (Result == TModalResult::mrCancel)
        return;
    // A size is kept only for a window left at a size of its own (not maximised).
    const bool maximized = fHost.Maximized;
    // The size is compared with that at activation. If it is the same, -1 is stored, and the next
    // window opens at its layout's starting size.
    const bool changed = !maximized && (fClientW != fActivatedW || fClientH != fActivatedH);
    // Each layout has its own fields in the record, so resizing one does not affect the other.
    if (fLayout == TRSPrnFormLayout::plMaxi) {
        p.MaxiDlgMaximized = maximized;
        p.MaxiDlgWidth = changed ? fClientW : -1;
        p.MaxiDlgHeight = changed ? fClientH : -1;
    } else {
        p.DlgMaximized = maximized;
        p.DlgWidth = changed ? fClientW : -1;
        p.DlgHeight = changed ? fClientH : -1;
    }
}

TModalResult TfrsPrnForm::ShowModal() {
    const TIOPrintPreviewParams& p = Params();
    // Set before the window shows, as LoadParameters leaves the size alone when the window is
    // maximised.
    fHost.Maximized = fLayout == TRSPrnFormLayout::plMaxi ? p.MaxiDlgMaximized : p.DlgMaximized;
    const TModalResult r = fHost.ShowModal();
    // Runs once the window is closed, while the controls still hold the user's entries.
    FormClose(r);
    return r;
}

void RegisterPrintDialogs() {
    // The form lives only for the duration of one call, so its references to IO and the record do
    // not outlast it.
    SetPrintPreviewDialog([](TRastrumIO& IO, TRSDialogType Type, const std::string& TaskName,
                             bool PrintAnnotations, const std::string& Caption) {
        TfrsPrnForm f(Type == TRSDialogType::rsdtMaxi ? TRSPrnFormLayout::plMaxi
                                                      : TRSPrnFormLayout::plDialog);
        f.io = &IO;
        // The constructor has already written captions for the form's initial unit, so the unit is
        // set first and UpdateLanguage then run again.
        f.fDialogsMeasureUnit = IO.DialogsMeasureUnit();
        f.fTaskName = TaskName;
        f.fPrintPreviewParams = &IO.PrintPreviewParams();
        f.fPrintAnnotations = PrintAnnotations;
        f.fMaintainAR = IO.PrintingMaintainAR();
        f.UpdateLanguage();
        f.SetDialogCaption(Caption.empty() ? GetMsgWord(TMsgLanguageWords::RSMSG_PRINT) : Caption);
        // The component, then the attached view, hear of the window before it shows.
        if (IO.OnIOPreview)
            IO.OnIOPreview(&IO, f);
        // The cast gives null when nothing is attached or the attached object is not a TRSView,
        // and the call is then skipped.
        if (auto* view = dynamic_cast<TRSView*>(IO.AttachedRastrum()); view && view->OnShowDialog)
            view->OnShowDialog(view,
                               Type == TRSDialogType::rsdtMaxi ? TRSDlgType::rsfMaxiPrintPreview
                                                               : TRSDlgType::rsfPrintPreview,
                               f.Host());
        // Both conditions count: the window must close with mrOk, and the last attempt must have
        // gone through without an error.
        return f.ShowModal() == TModalResult::mrOk && f.Printed();
    });
}

} // namespace rs
