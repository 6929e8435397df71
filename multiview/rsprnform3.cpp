/*
 * Runs the print dialog of a multi-image container, from the parameter record to the printed
 * pages. DoPrintPreviewDialog checks for an output, lends the form its container and parameters
 * and shows it modally; the constructor builds the controls, and the first activation loads the
 * parameters and copies the source images into the dialog's list. Arrow steps, a new print size, a
 * new selection and the printer setup then ask for a fresh preview. PrintPreview reads the
 * controls anew and either prints or draws one preview page. Single images pass through fHidden,
 * which LoadImage fills and fHiddenTag identifies, while thumbnail pages are laid out from a whole
 * set of images.
 */
#include "rsprnform3.h"

#include <algorithm>
#include <cmath>

#include "dialogs.h"
#include "forms.h"
#include "graphics.h"
#include "printers.h"
#include "rastrumview.h"
#include "rsformats.h"
#include "rsformbinder.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmio.h"
#include "rsmsgwords.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsprintparams.h"
#include "rsprnform.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxfoldermview.h"
#include "sysinfo.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

namespace {

// "general format, 4 digits" of the edits.
std::string Number4(double V) {
    // The four digits are significant digits, not decimals: 12.3456 becomes 12.35.
    return FloatToStrFDefault(V, TFloatFormat::ffGeneral, 4, 0);
}

// Index of the thumbnails entry in cmbPrintSize, so it must stay behind the six sizes in both
// lists of UpdateLanguage. It is no TRSSize value and must not be cast to one.
constexpr int32_t kThumbnailsItem = 6;
constexpr TColor kGridBorder = 0x808080;

} // namespace

// An edit and its two arrows.
struct TfrsPrnForm3::TEdit {
    TFormControl* Edit = nullptr;
    TFormControl* Up = nullptr;
    TFormControl* Down = nullptr;
    // Text that is no number yields Default, so a half-typed edit does not stop the preview.
    double Value(double Default) const { return ParseFloatDefW(Edit->Text, Default); }
    int32_t Int(int32_t Default) const { return StrToIntDef(Trim(Edit->Text), Default); }
};

// Shortcuts to controls that Build creates; the pointers are null until then, because make_unique
// value-initializes the struct. The arrows' handlers and Edits keep the addresses of the TEdit
// members, so the struct must stay where it was allocated.
struct TfrsPrnForm3::TControls {
    TFormControl *SizeGroup, *MarginsGroup, *OtherGroup, *ThumbnailsGroup;
    TFormControl *Print, *Cancel, *Setup;
    TFormControl *SizeLabel, *PrintSize, *Dimensions, *ByX, *ThumbnailsByX, *ThumbnailCount, *PagesByX,
        *PageCount;
    TFormControl *Position, *ThumbnailStyle;
    // Margins runs top, left, right, bottom, the order in which PrintItems makes the rows.
    TEdit Width, Height, Columns, Rows, PagesWide, PagesHigh, Margins[4], Gamma, Spacing;
    // The edits in the order of the form, by name (UpDownClick).
    std::vector<std::pair<std::string, TEdit*>> Edits;
};

namespace {

using IK = TRSFormItemKind;
using W = TMsgLanguageWords;

// Describes one edit twice over: PrintItems turns the row into a form item, and Build uses Name,
// Parent and Bounds again to place the two arrows.
struct TPrintEditRow {
    const char* Name;
    const char* Field; // "" : read by the dialog (Width and Height by the size mode)
    const char* Parent;
    TRect Bounds;
    const char* Text; // before the record is read
    W Hint;
    W Word; // the label's (-1: none)
    TRect LabelAt;
    double BadText;
};

// The multi-image print page: the size mode, the grid, the margins, the position, gamma and the
// grid's style and spacing; numbers with four digits.
std::vector<TRSFormItem> PrintItems(std::vector<TPrintEditRow>& Edits) {
    const W none = W(-1);
    // The order of the rows is a contract with the edits array in Build, which pairs them by
    // position. Width and Height, columns and rows, and the poster's page counts share the same
    // two boxes; FieldStates shows one pair at a time.
    Edits = {
        {"edtWidth", "", "grpSize", FormBox(82, 46, 36, 22), "6", none, none, {}, 0},
        {"edtHeight", "", "grpSize", FormBox(146, 46, 36, 22), "4", none, none, {}, 0},
        {"edtThumbnailColumns",
         "ThumbnailColumns",
         "grpSize",
         FormBox(82, 46, 36, 22),
         "6",
         W::RSMSG_COLUMNS,
         none,
         {},
         4},
        {"edtThumbnailRows",
         "ThumbnailRows",
         "grpSize",
         FormBox(146, 46, 36, 22),
         "4",
         W::RSMSG_ROWS,
         none,
         {},
         5},
        {"edtPagesWide", "", "grpSize", FormBox(82, 46, 36, 22), "6", W::RSMsg_PagesAcross, none, {}, 0},
        {"edtPagesHigh", "", "grpSize", FormBox(146, 46, 36, 22), "4", W::RSMsg_PagesDown, none, {}, 0},
    };
    const char* fields[] = {"MarginTop", "MarginLeft", "MarginRight", "MarginBottom"};
    const W hints[] = {W::RSMSG_TOPMARGIN, W::RSMSG_LEFTMARGIN, W::RSMSG_RIGHTMARGIN, W::RSMSG_BOTTOMMARGIN};
    const W labels[] = {W::RSMSG_TOP, W::RSMSG_LEFT, W::RSMSG_RIGHT, W::RSMSG_BOTTOM};
    const char* labelNames[] = {"lblTop", "lblLeft", "lblRight", "lblBottom"};
    std::vector<TRSFormItem> r;
    const auto edit = [&r](const TPrintEditRow& E) {
        TRSFormItem i = PlacedItem(IK::fikEdit, E.Field, E.Name, E.Bounds, static_cast<int32_t>(E.Word),
                                   E.LabelAt, E.Parent);
        i.HintWord = static_cast<int32_t>(E.Hint);
        i.Digits = 4;
        i.BadText = E.BadText;
        r.push_back(std::move(i));
    };
    const auto combo = [&r](const char* Field, const char* Name, const char* Parent, TRect Bounds, W Word,
                            TRect LabelAt, W Hint) {
        TRSFormItem i =
            PlacedItem(IK::fikComboBox, Field, Name, Bounds, static_cast<int32_t>(Word), LabelAt, Parent);
        i.HintWord = static_cast<int32_t>(Hint);
        r.push_back(std::move(i));
    };
    r.push_back(LabelItem("lblSize", FormBox(8, 20, 60, 17), "grpSize"));
    // Entries 0 to 5 are the sizes; the last, thumbnails, stands for PrintThumbnails.
    combo("Size", "cmbPrintSize", "grpSize", FormBox(70, 16, 133, 22), none, {}, W::RSMSG_LOCATIONSIZE);
    r.push_back(LabelItem("lblDimensions", FormBox(8, 50, 74, 17), "grpSize"));
    r.push_back(LabelItem("lblThumbnailCount", FormBox(8, 50, 74, 17), "grpSize",
                          static_cast<int32_t>(W::RSMsg_ImageCount)));
    r.push_back(LabelItem("lblPageCount", FormBox(8, 50, 74, 17), "grpSize",
                          static_cast<int32_t>(W::RSMsg_PageCount)));
    for (const TPrintEditRow& e : Edits)
        edit(e);
    for (const char* l : {"lblByX", "lblThumbnailsByX", "lblPagesByX"})
        r.push_back(LabelItem(l, FormBox(135, 50, 10, 17), "grpSize", -1, "x"));
    for (int32_t i = 0; i < 4; ++i) {
        // Lays the margins out two by two: top at 8,16, left at 122,16, right at 8,46 and bottom
        // at 122,46.
        const int32_t x = i % 2 == 0 ? 8 : 122, y = i < 2 ? 16 : 46;
        r.push_back(LabelItem(labelNames[i], FormBox(x, y + 4, 44, 17), "grpMargins",
                              static_cast<int32_t>(labels[i])));
        Edits.push_back({i == 0   ? "Edit1"
                         : i == 1 ? "Edit2"
                         : i == 2 ? "Edit3"
                                  : "Edit4",
                         fields[i],
                         "grpMargins",
                         FormBox(x + 46, y, 48, 22),
                         "1",
                         hints[i],
                         none,
                         {},
                         1});
        edit(Edits.back());
    }
    combo("Position", "cmbPosition", "grpOther", FormBox(70, 16, 126, 22), W::RSMSG_POSITION,
          FormBox(8, 20, 60, 17), none);
    Edits.push_back({"edtGamma", "Gamma", "grpOther", FormBox(120, 46, 50, 22), "1", W::RSMSG_GAMMACORRECTION,
                     W::RSMSG_GAMMACORRECTION, FormBox(8, 50, 100, 17), 1});
    edit(Edits.back());
    combo("ThumbnailStyle", "cmbThumbnailStyle", "grpThumbnailsOther", FormBox(70, 16, 126, 22),
          W::RSMSG_STYLE, FormBox(8, 20, 60, 17), W::RSMSG_STYLE);
    Edits.push_back({"edtThumbnailSpacing", "ThumbnailSpacing", "grpThumbnailsOther",
                     FormBox(120, 46, 50, 22), "1", W::RSMSG_SPACING, W::RSMSG_SPACING,
                     FormBox(8, 50, 60, 17), 0.1});
    edit(Edits.back());
    return r;
}

} // namespace

// The base class supplies the list, so its selection handler can be attached before Build creates
// the remaining controls. The handler ignores the index it is given, because the selection is read
// from the list when needed.
TfrsPrnForm3::TfrsPrnForm3()
    : TRSMPrnForm(GetMsgWord(TMsgLanguageWords::RSMSG_PRINT)), fC(std::make_unique<TControls>()),
      fHidden(TRastrumView::Create()), fPreview(std::make_unique<TBitmap>()) {
    fList->OnImageSelect = [this](TObject*, int32_t) { RastrumMView1MouseUp(); };
    Build();
}

// Defined here because unique_ptr needs the complete TControls to delete it, and that type is
// defined in this file.
TfrsPrnForm3::~TfrsPrnForm3() = default;

// Creates the groups and buttons, then the page whose items name those groups as parents, then the
// arrows beside the edits. The language texts come after that, as they fill the combo boxes, and
// FieldStates finally hides what the current size mode does not use.
void TfrsPrnForm3::Build() {
    using K = TFormControlKind;
    TControls& c = *fC;
    c.SizeGroup = &Add("grpSize", K::fckGroupBox, "", FormBox(183, 4, 211, 79));
    c.MarginsGroup = &Add("grpMargins", K::fckGroupBox, "", FormBox(401, 4, 239, 79));
    c.OtherGroup = &Add("grpOther", K::fckGroupBox, "", FormBox(648, 4, 204, 79));
    c.ThumbnailsGroup = &Add("grpThumbnailsOther", K::fckGroupBox, "", FormBox(648, 4, 204, 79));
    // This group occupies the same box as grpOther, so just one of the two may be visible;
    // FieldStates swaps them.
    c.ThumbnailsGroup->Visible = false;
    c.Print = &Add("btnPrint", K::fckButton, "", FormBox(10, 16, 77, 26));
    c.Print->Default = true;
    c.Print->OnClick = [this] { PrintPreview("btnPrint"); };
    c.Cancel = &Add("btnCancel", K::fckButton, "", FormBox(93, 16, 77, 26));
    c.Cancel->OnClick = [this] { btnCancelClick(); };
    c.Setup = &Add("btnSetup", K::fckButton, "", FormBox(10, 49, 160, 26));
    c.Setup->OnClick = [this] { btnSetupClick(); };

    std::vector<TPrintEditRow> rows;
    std::vector<TRSFormItem> items = PrintItems(rows);
    // The size list needs its own handler because a new entry changes which fields are visible,
    // besides the preview. It has to be set before the items are moved into BuildPage.
    for (TRSFormItem& i : items)
        if (i.Name == "cmbPrintSize")
            i.OnChange = [this] { cmbPrintSizeChange(); };
    TRSFormPage& page = BuildPage(std::move(items));
    c.SizeLabel = page.Find("lblSize");
    c.PrintSize = page.Find("cmbPrintSize");
    c.Dimensions = page.Find("lblDimensions");
    c.ThumbnailCount = page.Find("lblThumbnailCount");
    c.PageCount = page.Find("lblPageCount");
    c.ByX = page.Find("lblByX");
    c.ThumbnailsByX = page.Find("lblThumbnailsByX");
    c.PagesByX = page.Find("lblPagesByX");
    c.Position = page.Find("cmbPosition");
    c.ThumbnailStyle = page.Find("cmbThumbnailStyle");
    // Must list the edits in the order of the rows from PrintItems, twelve in both. A row added
    // there without an entry at the same place here would bind edits to the wrong fields or index
    // past the end of this array.
    TEdit* edits[] = {&c.Width,      &c.Height,     &c.Columns,    &c.Rows,       &c.PagesWide, &c.PagesHigh,
                      &c.Margins[0], &c.Margins[1], &c.Margins[2], &c.Margins[3], &c.Gamma,     &c.Spacing};
    // Each edit's two arrows beside it.
    for (size_t k = 0; k < rows.size(); ++k) {
        const TPrintEditRow& row = rows[k];
        TEdit& e = *edits[k];
        e.Edit = page.Find(row.Name);
        e.Edit->Text = row.Text;
        const TRect b = row.Bounds;
        // The lower arrow takes the remainder of an odd height: an edit 21 high gets an upper
        // arrow of 10 and a lower one of 11.
        const int32_t half = (b.Bottom - b.Top) / 2;
        for (bool up : {true, false}) {
            // The name is put together from the edit's, for example updedtGammaUp, so it is unique
            // as long as the edit names are.
            TFormControl& a =
                Add(std::string("upd") + row.Name + (up ? "Up" : "Down"), K::fckButton, row.Parent,
                    TRect{b.Right, up ? b.Top : b.Top + half, b.Right + 14, up ? b.Top + half : b.Bottom});
            a.Caption = up ? "\xE2\x96\xB4" : "\xE2\x96\xBE"; // small up and down triangles
            // The reference e names a member of the TControls that fC owns, not a local of this
            // loop, so it is still valid when the arrow is clicked later.
            a.OnClick = [this, &e, up] { Step(e, up); };
            (up ? e.Up : e.Down) = &a;
        }
        c.Edits.emplace_back(row.Name, &e);
    }

    AddListAndPreview(89);
    UpdateLanguage();
    FieldStates();
}

// Sets the texts that depend on the language, the dialog caption or the measure unit, so it has to
// run again whenever one of these changes. It also puts back the plain window caption, to which
// PrintPreview adds the page information.
void TfrsPrnForm3::UpdateLanguage() {
    const auto w = [](W Word) { return GetMsgWord(Word); };
    const bool english = GetGlobalSettings()->MsgLanguage() == TMsgLanguage::msEnglish;
    TControls& c = *fC;
    Page().UpdateLanguage();
    fHost.Caption = fDialogCaption.empty() ? w(W::RSMSG_PRINT) : fDialogCaption;
    c.Print->Caption = w(W::RSMSG_PRINT);
    c.Setup->Caption = w(W::RSMSG_PRINTSETUP) + "...";
    c.Cancel->Caption = w(W::RSMSG_CANCEL);
    fSelector->Items = {w(W::RSMSG_PRINTALL), w(W::RSMSG_PRINTSELECTED)};
    c.Position->Items.clear();
    // Relies on nine consecutive message words starting at RSMSG_TOPLEFT. The index in this list
    // is what PrintPreview hands to PrintPositionOf, so the order carries meaning.
    for (int32_t i = 0; i < 9; ++i)
        c.Position->Items.push_back(w(static_cast<W>(static_cast<int32_t>(W::RSMSG_TOPLEFT) + i)));
    const std::string border = w(W::RSMsg_Border);
    // PrintPreview reads the style by index: 1 is the shadow, 2 the border around the image, 3 the
    // border around the cell. Reordering the captions would change what gets printed.
    c.ThumbnailStyle->Items = {w(W::RSMsg_Flat), w(W::RSMsg_SoftShadow),
                               english ? "Image Border" : border + " 1",
                               english ? "Outer Border" : border + " 2"};
    c.SizeGroup->Caption = " " + w(W::RSMSG_SIZE) + " ";
    c.OtherGroup->Caption = c.ThumbnailsGroup->Caption = " " + w(W::RSMSG_OTHER) + " ";
    TFormControl& size = *c.PrintSize;
    // The chosen entry is carried across the replacement of the list. This works because both
    // lists name the same modes in the same order, which is also the order of TRSSize for the
    // first six.
    const int32_t keep = size.ItemIndex;
    if (english)
        size.Items = {"Normal",         "Fit to page", "Stretch to page", "Fill page",
                      "Specified size", "Poster",      "Thumbnails"};
    else
        size.Items = {w(W::RSMSG_NORMAL),    w(W::RSMSG_FITTOPAGE),     w(W::RSMSG_STRETCHTOPAGE),
                      w(W::RSMsg_FillPage),  w(W::RSMSG_SPECIFIEDSIZE), w(W::RSMsg_MultiplePages),
                      w(W::RSMSG_THUMBNAILS)};
    size.ItemIndex = keep;
    c.SizeLabel->Caption = english ? "Print Size:" : w(W::RSMSG_SIZE) + ":";
    // The unit captions.
    c.MarginsGroup->Caption = " " + w(W::RSMSG_MARGINS) + " (" + MeasureUnitName(fDialogsMeasureUnit) + ") ";
    c.Width.Edit->Hint = w(W::RSMSG_WIDTH) + " (" + MeasureUnitName(fDialogsMeasureUnit) + ")";
    c.Height.Edit->Hint = w(W::RSMSG_HEIGHT) + " (" + MeasureUnitName(fDialogsMeasureUnit) + ")";
    // A unit factor of 1 stands for inches, and a different factor is captioned as centimetres.
    // Languages other than English leave this label empty.
    c.Dimensions->Caption = !english ? "" : UnitFactor() != 1.0 ? "Size (cm):" : "Size (inch):";
    fHost.SyncAll();
}

bool TfrsPrnForm3::Thumbnails() {
    return fC->PrintSize->ItemIndex == kThumbnailsItem;
}

bool TfrsPrnForm3::Poster() {
    return fC->PrintSize->ItemIndex == static_cast<int32_t>(TRSSize::rssMultiplePages);
}

// Derives visibility and enabling from the size list alone, so it can be called at any time and
// repeatedly. With "Fit to page" chosen, for example, Width and Height are visible but disabled;
// "Specified size" enables them, and the poster or thumbnails entry replaces them with its own
// pair.
void TfrsPrnForm3::FieldStates() {
    TControls& c = *fC;
    const bool specified = c.PrintSize->ItemIndex == static_cast<int32_t>(TRSSize::rssSpecifiedSize);
    const bool thumbs = Thumbnails(), poster = Poster();
    const auto show = [](TEdit& Edit, bool Visible, bool Enabled) {
        for (TFormControl* n : {Edit.Edit, Edit.Up, Edit.Down}) {
            n->Visible = Visible;
            n->Enabled = Enabled;
        }
    };
    for (TEdit* e : {&c.Width, &c.Height})
        show(*e, !thumbs && !poster, specified);
    for (TEdit* e : {&c.Columns, &c.Rows})
        show(*e, thumbs, true);
    for (TEdit* e : {&c.PagesWide, &c.PagesHigh})
        show(*e, poster, true);
    c.ByX->Visible = c.Dimensions->Visible = !thumbs && !poster;
    c.ByX->Enabled = specified;
    c.ThumbnailsByX->Visible = c.ThumbnailCount->Visible = thumbs;
    c.PagesByX->Visible = c.PageCount->Visible = poster;
    c.ThumbnailsGroup->Visible = thumbs;
    c.OtherGroup->Visible = !thumbs;
    // The page buttons are only hidden here, never shown. PrintPreview sets them again through
    // ShowPageButtons once it knows the page count.
    if (!thumbs)
        fPrevPage->Visible = fNextPage->Visible = false;
    fHost.SyncAll();
}

// Moves the parameter record into the controls. It runs inside FormActivate while fActivating is
// set, so the changes it causes start no preview.
void TfrsPrnForm3::LoadParameters() {
    const TIOPrintPreviewParams& p = *fPrintPreviewParams;
    TControls& c = *fC;
    fView->SetZoomFilter(GetGlobalSettings()->DefaultPreviewsZoomFilter());
    // The bound fields come first, since Size is one of them and selects an entry in cmbPrintSize;
    // the thumbnails entry then overrides that choice. In the other order the stored size would
    // win.
    LoadPages();
    // One list for two fields: its last entry is PrintThumbnails, the others Size.
    if (p.PrintThumbnails)
        c.PrintSize->ItemIndex = kThumbnailsItem;
    // Width and Height by the size mode: a length, a poster's page count, or none (-1).
    const bool poster = p.Size == TIOPrintPreviewSize::psMultiplePages && !p.PrintThumbnails;
    // A width of zero or less leaves the edit with the text from Build, so the unset value -1
    // never appears. For a poster the same field holds a page count and goes to PagesWide below,
    // cut to a whole number: 2.7 becomes 2.
    if (p.Width > 0 && !poster)
        c.Width.Edit->Text = Number4(p.Width);
    if (p.Height > 0 && !poster)
        c.Height.Edit->Text = Number4(p.Height);
    if (poster && p.Width > 0)
        c.PagesWide.Edit->Text = std::to_string(Trunc(p.Width));
    if (poster && p.Height > 0)
        c.PagesHigh.Edit->Text = std::to_string(Trunc(p.Height));
    // The stored size is used only if it is at least 300 by 200 and was not saved maximized. A
    // host that is already showing keeps the size it has.
    if (!p.DlgMaximized && p.DlgWidth >= 300 && p.DlgHeight >= 200 && !fHost.Showing()) {
        fHost.ClientWidth = p.DlgWidth;
        fHost.ClientHeight = p.DlgHeight;
    }
    FieldStates();
}

void TfrsPrnForm3::SaveParameters() {
    // The thumbnails entry is no size: Size keeps its value then.
    StorePages();
    TIOPrintPreviewParams& p = *fPrintPreviewParams;
    const TControls& c = *fC;
    p.PrintThumbnails = Thumbnails();
    // Width and Height keep their stored values here as well, so choosing thumbnails once does not
    // lose the last specified size.
    if (p.PrintThumbnails)
        return;
    StorePrintSize(p, c.Width.Edit->Text, c.Height.Edit->Text, c.PagesWide.Edit->Text,
                   c.PagesHigh.Edit->Text);
}

// Does the costly start once, on the first activation; later activations return at once.
void TfrsPrnForm3::FormActivate() {
    if (fHaveActivated)
        return;
    // Set before the work starts, so that an activation arriving during the load does not start it
    // a second time.
    fHaveActivated = true;
    const TScreenCursorScope busy(crHourGlass);
    fList->LockUpdate();
    // While this is set, RastrumMView1MouseUp ignores selection events from the list being filled,
    // and PrintPreview returns without drawing. The flag and the list's update lock are both
    // undone on the exception path too, otherwise the dialog would stay mute.
    fActivating = true;
    fOriginalDlgWidth = fClientW = fHost.ClientWidth;
    fOriginalDlgHeight = fClientH = fHost.ClientHeight;
    try {
        LoadParameters();
        if (mio)
            CopySourceImages(fPrintPreviewParams->ThumbnailShowText, false);
    } catch (...) {
        fActivating = false;
        fList->UnlockUpdate();
        throw;
    }
    // Cleared before the call below, which requests the first preview; with the flag still set
    // PrintPreview would refuse it.
    fActivating = false;
    SelectedImageChanged();
    UpdateLanguage();
    fList->UnlockUpdate();
}

// Before the first activation the parameters are not loaded yet, so only the base class handles
// the new size.
void TfrsPrnForm3::FormResize(int32_t W, int32_t H) {
    if (fHaveActivated)
        FieldStates();
    TRSMPrnForm::FormResize(W, H);
}

// Fills fHidden with entry i and returns whether it now holds an image. The print loop skips an
// entry for which this is false, and the preview shows an empty page. A bad index or a missing
// container empties fHidden and sets fHiddenTag to -1, so no earlier image is left behind.
bool TfrsPrnForm3::LoadImage(int32_t i) {
    IRSMIOTarget* T = mio ? mio->AttachedTarget() : nullptr;
    TRSCustomMultiBitmap* C = mio ? mio->RSMBitmap() : nullptr;
    TRSCustomMView* src = SourceView();
    TRSBitmap& hidden = *fHidden->RSBitmap();
    if (!C || i < 0 || i >= C->Count()) {
        hidden.FreeImage(true);
        fHiddenTag = -1;
        return false;
    }
    const std::string file = C->GetImageFileName(i);
    // A folder view may list entries that are not image files; these are turned away here instead
    // of being printed.
    if (dynamic_cast<TRastrumFolderMView*>(src) && !IsKnownFileFormat(file, false)) {
        hidden.FreeImage(true);
        fHiddenTag = -1;
        return false;
    }
    // The preview later uses this tag as the index for the entry's parameters, so it must change
    // together with the bitmap in fHidden.
    fHiddenTag = i;
    // A view that stores thumbnails has only a small image in its container, so the file is read
    // again for the full one. If that load is aborted, control falls through to the stored image.
    if (src && src->StoreType() == TRSStoreType::rstThumb && !file.empty() && FileExists(file)) {
        fHidden->IO().LoadFromFile(file, true);
        if (!fHidden->IO().Aborting())
            return true;
    }
    // The stored image (a failed load of the file leaves it too).
    TRSBitmap* b = T ? T->GetTargetBitmap(i, true) : C->GetTRSBitmap(i);
    // The bitmap is borrowed: whichever object handed it out, target or container, must get the
    // matching release, and only after Assign has used it.
    hidden.Assign(b);
    if (T)
        T->ReleaseTargetBitmap(i, false);
    else
        C->ReleaseBitmap(i, false);
    fHidden->Update();
    return !hidden.IsEmpty();
}

// When thumbnails of all images are chosen, the selection has no influence on the page and fHidden
// is not used, so the load is skipped. In the other cases the selected entry becomes the image in
// fHidden.
void TfrsPrnForm3::SelectedImageChanged() {
    if (!(Thumbnails() && fSelector->ItemIndex == 0))
        LoadImage(fList->SelectedImage());
    DelayedPrintPreview();
}

void TfrsPrnForm3::RastrumMView1MouseUp() {
    if (!fActivating)
        SelectedImageChanged();
}

// Prints when Sender is "btnPrint" and draws the preview for any other text. Both need a finished
// activation, a container, at least one image in the list and a client area of at least 100 by
// 100; otherwise the call does nothing.
void TfrsPrnForm3::PrintPreview(const std::string& Sender) {
    if (fActivating || !mio || fList->ImageCount() == 0 || fClientW < 100 || fClientH < 100)
        return;
    fTimer->SetEnabled(false);
    const double factor = UnitFactor();
    TRSVerticalPos v;
    TRSHorizontalPos h;
    const TControls& c = *fC;
    PrintPositionOf(c.Position->ItemIndex, v, h);
    const int32_t item = c.PrintSize->ItemIndex;
    const bool thumbs = Thumbnails();
    // No selection (-1) and the thumbnails entry (6) fall back to fit to page, which keeps the
    // cast within the six sizes. The thumbnail branches do not use mode.
    const TRSSize mode = item < 0 || item > 5 ? TRSSize::rssFitToPage : static_cast<TRSSize>(item);
    // Lengths are divided by the unit factor to get inches: with a factor of 2.54, an entry of
    // 5.08 gives 2.
    const double left = c.Margins[1].Value(0) / factor, top = c.Margins[0].Value(0) / factor;
    const double right = c.Margins[2].Value(0) / factor, bottom = c.Margins[3].Value(0) / factor;
    double specW = 0, specH = 0;
    // For a poster these two numbers count pages across and down, so they are not divided by the
    // unit factor as the lengths are.
    if (mode == TRSSize::rssMultiplePages && !thumbs) {
        specW = c.PagesWide.Value(1);
        specH = c.PagesHigh.Value(1);
    } else {
        specW = c.Width.Value(1) / factor;
        specH = c.Height.Value(1) / factor;
    }
    const double gamma = c.Gamma.Value(1);
    const int32_t cols = c.Columns.Int(4), rows = c.Rows.Int(5);
    const double spacing = c.Spacing.Value(1) / factor;
    const int32_t style = c.ThumbnailStyle->ItemIndex;
    const bool cellBorder = style == 3, imageBorder = style == 2, dropShadow = style == 1;
    const bool showText = fSourceHasText && fPrintPreviewParams->ThumbnailShowText;
    const bool all = fSelector->ItemIndex == 0;
    TPrinter& prn = PrinterObj ? *PrinterObj : Printer();
    TRSCustomMView* src = SourceView();
    const TScreenCursorScope busy(crHourGlass);

    // One image through a single-image component over the hidden view's image.
    const auto imageIO = [&](TRastrumIO& IO, int32_t Index, int32_t PrintIndex) {
        IO.SetAttachedRSBitmap(fHidden->RSBitmap());
        // The temporary component knows nothing of the entry, so its resolution is copied from the
        // container's parameters; the print event and the print options follow for the same
        // reason.
        if (TIOParams* p = mio->RSMBitmap()->GetParams(Index)) {
            IO.Params().SetDpiX(p->DpiX());
            IO.Params().SetDpiY(p->DpiY());
        }
        IO.OnPrintPage = mio->OnPrintPage;
        IO.SetPrintIndex(PrintIndex);
        IO.SetPrintingFilterOnSubsampling(mio->PrintingFilterOnSubsampling());
        IO.SetPrintingMaintainAR(mio->PrintingMaintainAR());
    };

    if (Sender == "btnPrint") {
        // Stays false until the document has ended, so a job dropped halfway does not count as
        // printed.
        fPrinted = false;
        prn.SetTitle(fTaskName);
        try {
            TRSPrinterDocument doc(true);
            if (thumbs) {
                // PrintImages runs on the container, so the selection made in the dialog's list
                // has to be copied to the source view first. That view may not allow several
                // selected images; the option is switched on for the job and put back once
                // PrintImages returns.
                const bool multi = src && src->EnableMultiSelect();
                if (!all && src) {
                    src->SetEnableMultiSelect(true);
                    CopyMViewSelection(*fList, *src);
                }
                mio->PrintImages(nullptr, cols, rows, spacing, spacing, !all, left, top, right, bottom,
                                 cellBorder, showText, dropShadow, kGridBorder, "", 5, clBlack, imageBorder);
                if (src)
                    src->SetEnableMultiSelect(multi);
            } else {
                std::vector<int32_t> images;
                if (all)
                    for (int32_t i = 0; i < mio->RSMBitmap()->Count(); ++i)
                        images.push_back(i);
                else
                    images = fList->MultiSelectedImagesList();
                bool first = true;
                for (size_t k = 0; k < images.size(); ++k) {
                    if (!LoadImage(images[k]))
                        continue;
                    // The page break comes after a successful load and before every printed image
                    // but the first, so skipped entries leave no blank sheet. With three images of
                    // which the second fails, there is one break and two pages.
                    if (!first)
                        Printer().NewPage();
                    first = false;
                    TRastrumIO io(nullptr);
                    // For a selection the print index is the position within it, so images 3 and 7
                    // print as 0 and 1. A skipped image still uses up its number.
                    imageIO(io, images[k], all ? images[k] : static_cast<int32_t>(k));
                    io.PrintImage(nullptr, left, top, right, bottom, v, h, mode, specW, specH, gamma, false,
                                  false, "", 5, clBlack);
                }
            }
            doc.End();
            fPrinted = true;
        } catch (const EPrinterNotPrinting&) {
            // The job was dropped under us (the user cancelled it): nothing more to do.
        }
        // The loop above has left the last printed image in fHidden, so the selected one is loaded
        // again.
        SelectedImageChanged();
        if (fHost.Showing())
            fHost.Close(TModalResult::mrOk);
        return;
    }

    const int32_t n = all ? mio->RSMBitmap()->Count() : fList->MultiSelectedImagesCount();
    std::string caption =
        fDialogCaption.empty() ? GetMsgWord(TMsgLanguageWords::RSMSG_PRINT) : fDialogCaption;
    const TFormControl& view = *fPreviewBox;
    const int32_t maxW = view.Bounds.Right - view.Bounds.Left, maxH = view.Bounds.Bottom - view.Bounds.Top;
    if (thumbs) {
        // Rounds up to whole pages: 4 columns by 5 rows hold 20 images, so 45 images give (45 +
        // 19) / 20 = 3 pages. Columns and rows below 1 count as 1, which keeps the divisor above
        // zero.
        const int32_t per = std::max(1, cols) * std::max(1, rows);
        fPageCount = (n + per - 1) / per;
        // The page index survives from the previous preview, and a larger grid or a smaller
        // selection may have left it beyond the last page.
        fPreviewPageIndex = std::clamp(fPreviewPageIndex, 0, std::max(0, fPageCount - 1));
        caption +=
            " (" +
            Format(GetMsgWord(TMsgLanguageWords::RSMSG_Page_X_of_X), {fPreviewPageIndex + 1, fPageCount}) +
            ")";
        // The preview is laid out by the dialog list's own component, so its selection applies
        // directly and nothing needs copying to the source view as for printing. The container's
        // page event is lent to it, so that the same handler serves both.
        TRastrumMIO& lm = fList->MIO();
        lm.OnPrintPage = mio->OnPrintPage;
        lm.PreviewPrintImages(fPreview.get(), maxW, maxH, &prn, cols, rows, spacing, spacing, !all, left, top,
                              right, bottom, cellBorder, showText, dropShadow, kGridBorder, "", 5, clBlack,
                              fPreviewPageIndex, imageBorder);
    } else {
        // Tries the selected entry once more, since fHidden may have been left empty. If it stays
        // empty, the preview becomes a bitmap of size zero and the page count 1.
        if (fHidden->RSBitmap()->IsEmpty() && fList->SelectedImage() >= 0)
            LoadImage(fList->SelectedImage());
        if (fHidden->RSBitmap()->IsEmpty()) {
            fPreview->SetSize(0, 0);
            fPageCount = 1;
        } else {
            caption += " (" + Format(GetMsgWord(TMsgLanguageWords::RSMSG_X_Pages), {n}) + ")";
            // A poster has one preview page per sheet, for example 2 across by 3 down gives 6;
            // other sizes have one. The lower bound of 1 keeps the clamp's range valid.
            fPageCount = mode == TRSSize::rssMultiplePages ? std::max(1, RoundToInt32(specW * specH)) : 1;
            fPreviewPageIndex = std::clamp(fPreviewPageIndex, 0, fPageCount - 1);
            TRastrumIO io(nullptr);
            imageIO(io, fHiddenTag, fHiddenTag);
            io.PreviewPrintImageEx(fHidden->RSBitmap(), fPreview.get(), maxW, maxH, &prn, left, top, right,
                                   bottom, v, h, mode, specW, specH, gamma, "", 5, clBlack,
                                   fPreviewPageIndex);
        }
        caption += " - " + (prn.OutputFileName().empty() ? prn.PrinterName() : std::string("PDF"));
    }
    fHost.Caption = caption;
    fHost.SyncCaption();
    ShowPageButtons(fPreviewPageIndex, fPageCount);
    const TRSBitmap page(fPreview.get());
    fView->RSBitmap()->Assign(const_cast<TRSBitmap*>(&page));
    ShowPreviewPage();
}

// The page index belongs to the former mode, so the preview starts again at the first page.
void TfrsPrnForm3::cmbPrintSizeChange() {
    fPreviewPageIndex = 0;
    FieldStates();
    DelayedPrintPreview();
}

// Does by name what a click on an arrow does, with names such as edtGamma or Edit1 for the top
// margin. An unknown name throws instead of being ignored.
void TfrsPrnForm3::UpDownClick(const std::string& Edit, bool Up) {
    for (auto& [name, e] : fC->Edits)
        if (name == Edit) {
            Step(*e, Up);
            return;
        }
    throw ERSException(SNoControlNamed(Edit));
}

// The kind of step follows from which member of fC the reference is, compared by address, so a
// copy of a TEdit would be treated as a length.
void TfrsPrnForm3::Step(TEdit& Edit, bool Up) {
    const TControls& c = *fC;
    TFormControl& e = *Edit.Edit;
    if (&Edit == &c.PagesWide || &Edit == &c.PagesHigh || &Edit == &c.Columns || &Edit == &c.Rows) {
        // Counts move by 1 and stay at 1 or above. Unreadable text counts as 0, so either arrow
        // then gives 1.
        e.Text = std::to_string(std::max(1, StrToIntDef(Trim(e.Text), 0) + (Up ? 1 : -1)));
    } else if (&Edit == &c.Gamma) {
        e.Text = Number4(std::max(0.0, ParseFloatDefW(e.Text, 0) + (Up ? 0.1 : -0.1)));
    } else {
        const TRSRastrumGlobalSettings* g = GetGlobalSettings();
        const double step = g->PrintDialogMarginsIncrement();
        // Margins, width, height and spacing share the increment and the lower limit of the global
        // settings, both in the unit shown in the dialog.
        e.Text = Number4(
            std::max(g->PrintDialogMarginsMinValue(), ParseFloatDefW(e.Text, 0) + (Up ? step : -step)));
    }
    fHost.Sync(e);
    DelayedPrintPreview();
}

// The preview is requested whatever the outcome of the setup dialog, because another printer or
// paper changes the page.
void TfrsPrnForm3::btnSetupClick() {
    PrinterSetupDialog(PrinterObj ? *PrinterObj : Printer());
    DelayedPrintPreview();
}

bool TRastrumMIO::DoPrintPreviewDialog(const std::string& TaskName, bool PrintAnnotations,
                                       const std::string& Caption, bool ThumbnailPrinting) {
    const char* noPrinter = "The Print Preview could not be displayed because a printer has not been "
                            "configured on this computer.";
    // No printer and no file to print to: nothing the dialog could print on.
    if (!Printer().HasOutput()) {
        MessageDlg(noPrinter, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    if (fResetPrinter) {
        try {
            Printer().ResetDeviceMode();
        } catch (const std::exception&) {
            MessageDlg(noPrinter, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            return false;
        }
    }
    // The form lives on the stack and borrows this component and its parameter record. The record
    // outlives the form, so what SaveParameters writes there is found again by the next dialog.
    TfrsPrnForm3 f;
    f.mio = this;
    // Without a task name the program's file name is used, less path and extension.
    f.fTaskName = TaskName.empty() ? ChangeFileExt(ExtractFileName(GetProgramFileName()), "") : TaskName;
    f.fDialogsMeasureUnit = fDialogsMeasureUnit;
    f.fPrintPreviewParams = fPrintPreviewParams.get();
    // The argument can only turn thumbnails on; false leaves the choice already in the record.
    if (ThumbnailPrinting)
        fPrintPreviewParams->PrintThumbnails = true;
    f.PrintAnnotations = PrintAnnotations;
    f.SetDialogCaption(Caption.empty() ? GetMsgWord(TMsgLanguageWords::RSMSG_PRINT) : Caption);
    // The constructor set the texts before the measure unit and caption were known, so they are
    // set again here.
    f.UpdateLanguage();
    f.Announce(TRSDlgType::rsfMultiPrintPreview);
    // Both conditions are needed: a job dropped by the user still closes the dialog with mrOk, but
    // Printed is false then.
    return f.ShowModal() == TModalResult::mrOk && f.Printed();
}

} // namespace rs
