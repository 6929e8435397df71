/*
 * Builds the painter's main window in code and keeps its displays in step with the document. The
 * constructor makes the bars, option pages and canvas, binds the handlers and ends with
 * FormCreate, which prepares the first image and loads settings and recent files; the destructor
 * writes both back through FormDestroy. In between, UpdateStatusBar and UpdateUndoRedoButtons copy
 * the state of the view's IO and processing components into panels and buttons, with the slow
 * colour count put off to a timer. The two page controls follow each other on the Draw and Paint
 * pages. The flag fCreated separates set-up from use, and handlers that could run too early test
 * it.
 */
#include "frmmain.h"

#include <cmath>
#include <cstdio>

#include "controls.h"
#include "dialogs.h"
#include "frmmsg.h"
#include "inifiles.h"
#include "menus.h"
#include "paintercommands.h"
#include "painterfiles.h"
#include "paintericons.h"
#include "pickdialog.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscommandmenus.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsopensavedlg.h"
#include "rsprocconvert.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "syscolors.h"
#include "timers.h"

namespace rs {

namespace {

// ApplySettings and WriteSettings both use this section, so a saved value is found again at the
// next start.
constexpr const char* kSettingsSection = "Settings";

// Names a control and hands it back with its own type, so that making, naming and storing it fit
// in one expression.
template <class T> T* Named(T* C, const char* Name) {
    C->SetName(Name);
    return C;
}

} // namespace

// The order matters: bars before pages and canvas for the alignment, controls before the handlers
// that use them, and FormCreate at the very end because it touches nearly all of them.
TFrmMain::TFrmMain(const TPainterOptions& Options) : fOptions(Options) {
    SetName("FrmMain");
    SetCaption("Rastrum Painter");
    SetBounds(0, 0, 887, 568);
    MRUFiles = std::make_unique<TStringList>();
    BuildQuickAccessBar();
    BuildRibbon();
    // The bottom bars before the side and client areas (the order the alignment follows).
    StatusBar1 = Named(new TStatusBar(this), "StatusBar1");
    StatusBar1->SetParent(this);
    // Wide enough for their texts ("12345 x 12345", "Colors: 16,777,216", "Zoom: 1234.5%",
    // "Undo Count: 100") and all within the default 800-pixel window; the last three stay
    // empty and take no room.
    StatusBar1->SetPanelWidths({120, 100, 95, 45, 125, 100, 110, 105, 0, 0, 0});
    StatusBar1->SetAlign(TAlign::alBottom);
    ScrollBar1 = Named(new TScrollBar(this), "ScrollBar1");
    ScrollBar1->SetParent(this);
    // The bar's position is the zoom in whole percent, so it spans 1 % to 8000 % and starts at 100
    // %.
    ScrollBar1->SetRange(1, 8000);
    ScrollBar1->SetPosition(100);
    ScrollBar1->SetHeight(17);
    ScrollBar1->SetAlign(TAlign::alBottom);
    BuildOptionPages();
    BuildCanvas();
    // Bound only now that the canvas exists; the range and position set above therefore cannot
    // reach the handler while there is no view.
    ScrollBar1->OnChange = [this](TObject*) { ScrollBar1Change(); };
    fColorCountTimer = new TTimer(this);
    // The timer starts switched off. UpdateStatusBar turns it on to ask for a colour count, and
    // FinishColorCount turns it off again, so each request gives one count.
    fColorCountTimer->SetEnabled(false);
    fColorCountTimer->SetInterval(1);
    fColorCountTimer->OnTimer = [this](TObject*) { FinishColorCount(); };
    // Resizes can already arrive while FormCreate applies the saved bounds; FormResize ignores
    // them until fCreated is set.
    OnResize = [this](TObject*) { FormResize(); };
    OnActivate = [this](TObject*) { FormActivate(); };

    ColorDialog1 = Named(new TColorDialog(this), "ColorDialog1");
    OpenPictureDialog1 = Named(new TOpenDialog(this), "OpenPictureDialog1");
    OpenPictureDialog1->SetTitle("Open");
    SavePictureDialog1 = Named(new TSaveDialog(this), "SavePictureDialog1");
    SavePictureDialog1->SetTitle("Save As");
    SavePictureDialog1->SetDefaultExt("png");
    OpenRastrumDialog1 = Named(new TOpenRastrumDialog(this), "OpenRastrumDialog1");
    SaveRastrumDialog1 = Named(new TSaveRastrumDialog(this), "SaveRastrumDialog1");
    PopupMenuMRU = Named(new TPopupMenu(this), "PopupMenuMRU");
    AddCommandItems(PopupMenuMRU->Items(), kPainterRecentFilesCategory, this);
    PopupMenuMRU->OnPopup = [this](TObject*) { PopupMenuMRUChange(); };
    Open2->SetDropdownMenu(PopupMenuMRU);
    // The Open button stays in this state until FormActivate or the opening of the recent-files
    // menu enables it and clears the state.
    Open2->SetIndeterminate(true);
    BindDrawingControls();
    BindCommandKeys();
    // The document's changes are asked about before the window closes (Exit, or the
    // window's close button); the zoom panel follows the view's zoom however it changes.
    OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = QuerySaveChanges(); };
    RastrumView1->OnViewChange = [this](TObject*, int32_t Change) {
        if (Change == 1 && fCreated)
            ShowZoom();
    };

    // Everything FormCreate reads or sets, down to the fields of the option pages, has been made
    // and bound by here.
    FormCreate();
}

TFrmMain::~TFrmMain() {
    // The controls go one by one below: no page change may reach the handlers meanwhile.
    PageControl1->OnChange = nullptr;
    PageControl2->OnChange = nullptr;
    RastrumView1->OnViewChange = nullptr;
    fPickDialog.reset();
    fClosedPickDialog.reset();
    // Saving reads the bounds and the option controls, so it has to happen while the controls are
    // still alive.
    FormDestroy();
    BeforeDestruction();
}

TRastrumIO& TFrmMain::IO() const {
    return RastrumView1->IO();
}

// The cast is to a reference, so a view whose processing component is of another type raises
// std::bad_cast here instead of giving a null pointer to the callers.
TRastrumProc& TFrmMain::Proc() const {
    return dynamic_cast<TRastrumProc&>(RastrumView1->Proc());
}

bool TFrmMain::HasImage() const {
    return RastrumView1 && RastrumView1->GetRSBitmap() != nullptr;
}

// ---------------------------------------------------------------------------------------
// The component tree

namespace {

// The option groups' rows: a label wide enough for the longest caption ("MagicWand
// Tolerance", "Brush Transparency"), then the field (an edit has its arrows after it).
constexpr int32_t kLabelWidth = 124, kFieldLeft = 134, kFieldWidth = 48;

// A caption label and an edit with its up-down arrows in a group.
TEdit* EditWithArrows(TFrmMain& F, TWinControl& Group, const char* Name, const char* Label, const char* Text,
                      int32_t Y, int32_t Min, int32_t Max, int32_t Increment, TUpDown*& Arrows) {
    auto* l = new TLabel(&F);
    l->SetParent(&Group);
    l->SetCaption(Label);
    l->SetBounds(8, Y, kLabelWidth, 21);
    auto* e = Named(new TEdit(&F), Name);
    e->SetParent(&Group);
    e->SetBounds(kFieldLeft, Y, kFieldWidth, 21);
    e->SetText(Text);
    e->SetHint(Label);
    // The arrows take the edit's name with a suffix: "Opacity1" gets "Opacity1UpDown".
    Arrows = Named(new TUpDown(&F), (std::string(Name) + "UpDown").c_str());
    Arrows->SetRange(Min, Max);
    Arrows->SetIncrement(Increment);
    Arrows->SetAssociate(e);
    // The arrows start from the edit's own text, so the first click steps from the value shown;
    // text that is no number starts them at Min.
    Arrows->SetPosition(StrToIntDefault(Text, Min));
    return e;
}

// The panel's own background is the stored value: there is no separate field, and WriteSettings
// reads the colour back with Color().
TPanel* ColorPanel(TFrmMain& F, TWinControl& Group, const char* Name, const char* Label, TColor Color,
                   int32_t Y) {
    auto* l = new TLabel(&F);
    l->SetParent(&Group);
    l->SetCaption(Label);
    l->SetBounds(8, Y, kLabelWidth, 21);
    auto* p = Named(new TPanel(&F), Name);
    p->SetParent(&Group);
    p->SetBounds(kFieldLeft, Y, kFieldWidth, 21);
    p->SetColor(Color);
    p->SetHint(Label);
    return p;
}

TCheckBox* CheckBox(TFrmMain& F, TWinControl& Group, const char* Name, const char* Caption, bool Checked,
                    int32_t Y) {
    auto* c = Named(new TCheckBox(&F), Name);
    c->SetParent(&Group);
    c->SetCaption(Caption);
    c->SetBounds(8, Y, 196, 21);
    c->SetChecked(Checked);
    return c;
}

// Height has to hold the rows the caller places. Rows are 21 pixels high and mostly 26 apart from
// 20 on, so three rows at 20, 46 and 72 end at 93, within the 104 of the New Image group.
TGroupBox* Group(TFrmMain& F, TWinControl& Page, const char* Name, const char* Caption, int32_t Y,
                 int32_t Height) {
    auto* g = Named(new TGroupBox(&F), Name);
    g->SetParent(&Page);
    g->SetCaption(Caption);
    g->SetBounds(4, Y, 206, Height);
    return g;
}

} // namespace

void TFrmMain::BuildOptionPages() {
    PageControl1 = Named(new TPageControl(this), "PageControl1");
    PageControl1->SetParent(this);
    PageControl1->SetWidth(218);
    PageControl1->SetAlign(TAlign::alLeft);
    // Makes a sheet on PageControl1 and stores it in the given field. Sheets take their index from
    // the order of these calls, which is why the Preview page is the one FormCreate selects with
    // index 0.
    auto page = [this](TTabSheet*& Field, const char* Name, const char* Caption) {
        Field = Named(new TTabSheet(this, PageControl1), Name);
        Field->SetCaption(Caption);
        return Field;
    };
    // Preview: the navigator.
    page(TabSheet2, "TabSheet2", "Preview");
    // A second view that has no picture of its own yet; FormCreate attaches it to the canvas view
    // as its navigator.
    RastrumView2 = Named(new TRastrumView(this), "RastrumView2");
    RastrumView2->Init();
    RastrumView2->SetParent(TabSheet2);
    RastrumView2->SetAlign(TAlign::alClient);
    RastrumView2->SetBackground(clBtnFace);
    RastrumView2->SetBackgroundStyle(TRSBackgroundStyle::rsbsSoftShadow);

    // Draw.
    page(DrawTab, "DrawTab", "Draw");
    TGroupBox* g = Group(*this, *DrawTab, "GroupBoxPaint", "Paint", 4, 248);
    PaintColor = ColorPanel(*this, *g, "PaintColor", "Pen Color", clBlack, 20);
    FillColor = ColorPanel(*this, *g, "FillColor", "Fill Color", clMenuHighlight, 46);
    TransparentColor = ColorPanel(*this, *g, "TransparentColor", "Transparent Color", clNone, 72);
    DrawBorderOpague1 = CheckBox(*this, *g, "DrawBorderOpague1", "Draw Border Opaque", true, 98);
    // A doubled ampersand is the caption's way to write a literal one, since a single one marks an
    // access key.
    Filled1 = CheckBox(*this, *g, "Filled1", "Draw Filled Rect && Ellipse", false, 124);
    Transparent1 = CheckBox(*this, *g, "Transparent1", "Draw Transparent", false, 150);
    Opacity1 = EditWithArrows(*this, *g, "Opacity1", "Opacity", "100", 176, 0, 100, 10, Opacity1UpDown);
    g = Group(*this, *DrawTab, "GroupBoxFill", "Fill", 256, 52);
    FillTolerance1 = EditWithArrows(*this, *g, "FillTolerance1", "Fill Tolerance", "1", 20, 1, 255, 1,
                                    FillTolerance1UpDown);
    chkContinuous = CheckBox(*this, *DrawTab, "chkContinuous", "Continuous Line", true, 314);

    // Paint.
    page(PaintTab, "PaintTab", "Paint");
    g = Group(*this, *PaintTab, "GroupBoxBrush", "Brush", 4, 104);
    BrushSize = EditWithArrows(*this, *g, "BrushSize", "Brush Size", "20", 20, 1, 500, 10, BrushSizeUpDown);
    BrushColor = ColorPanel(*this, *g, "BrushColor", "Brush Color", clRed, 46);
    Transparency = EditWithArrows(*this, *g, "Transparency", "Brush Transparency", "255", 72, 0, 255, 1,
                                  TransparencyUpDown);
    g = Group(*this, *PaintTab, "GroupBoxBrushOptions", "Brush Options", 112, 80);
    // The list is left empty here, so FormCreate checks the item count before it selects the first
    // operation.
    Operation = Named(new TComboBox(this), "Operation");
    Operation->SetParent(g);
    Operation->SetStyle(TComboBoxStyle::csDropDownList);
    Operation->SetBounds(8, 20, 190, 21);
    Operation->SetHint("Brush Operation");
    chkAntialias = CheckBox(*this, *g, "chkAntialias", "Antialias The Brush", false, 48);

    // Select options.
    page(TabSheet1, "TabSheet1", "Select Options");
    g = Group(*this, *TabSheet1, "GroupBoxMagicWand", "MagicWand", 4, 104);
    MagicWandTolerance1 = EditWithArrows(*this, *g, "MagicWandTolerance1", "MagicWand Tolerance", "15", 20, 0,
                                         100, 1, MagicWandTolerance1UpDown);
    RSMagicWandMode1 = Named(new TComboBox(this), "RSMagicWandMode1");
    RSMagicWandMode1->SetParent(g);
    RSMagicWandMode1->SetStyle(TComboBoxStyle::csDropDownList);
    RSMagicWandMode1->SetBounds(8, 46, 190, 21);
    RSMagicWandMode1->SetHint("MagicWandMode");
    for (const char* m : {"Inclusive", "Exclusive ", "Global "})
        RSMagicWandMode1->AddItem(m);
    RSMagicWandMode1->SetItemIndex(0);
    MagicWandMaxFilter1 = CheckBox(*this, *g, "MagicWandMaxFilter1", "MagicWand Max Filter", true, 74);

    // Options.
    page(TabSheet7, "TabSheet7", "Options");
    g = Group(*this, *TabSheet7, "GroupBoxView", "View Options", 4, 126);
    // The values given here hold only until ApplySettings runs, and its defaults for missing keys
    // are not all the same: the grid and the alpha channel are on here but off there.
    DisplayGrid1 = CheckBox(*this, *g, "DisplayGrid1", "Display Grid", true, 20);
    BMP_HandleTransparency1 =
        CheckBox(*this, *g, "BMP_HandleTransparency1", "BMP Handle Transparency", true, 46);
    EnableAlphaChannel1 = CheckBox(*this, *g, "EnableAlphaChannel1", "Enable Alpha Channel", true, 72);
    AutoFitOnLoad1 = CheckBox(*this, *g, "AutoFitOnLoad1", "Auto Fit On Load", true, 98);
    g = Group(*this, *TabSheet7, "GroupBoxNew", "New Image Dimensions", 134, 104);
    NewWidth1 = EditWithArrows(*this, *g, "NewWidth1", "Width", "640", 20, 0, 5000, 10, NewWidth1UpDown);
    NewHeight1 = EditWithArrows(*this, *g, "NewHeight1", "Height", "480", 46, 0, 5000, 10, NewHeight1UpDown);
    BackGroundColor = ColorPanel(*this, *g, "BackGroundColor", "Background Color", clWhite, 72);
    g = Group(*this, *TabSheet7, "GroupBoxUndo", "Undo", 242, 52);
    UndoLimit1 = EditWithArrows(*this, *g, "UndoLimit1", "Undo Limit", "25", 20, 0, 100, 1, UndoLimit1UpDown);

    // The option handlers are bound after the form's values are in place.
    DisplayGrid1->OnClick = [this](TObject*) { DisplayGrid1Click(); };
    BMP_HandleTransparency1->OnClick = [this](TObject*) { BMP_HandleTransparency1Click(); };
    EnableAlphaChannel1->OnClick = [this](TObject*) { EnableAlphaChannel1Click(); };
    UndoLimit1->OnChange = [this](TObject*) { UndoLimit1Change(); };
    BackGroundColor->OnClick = [this](TObject*) { BackGroundColorClick(); };
    PageControl1->SetActivePage(TabSheet2);
    // Bound after the first page is chosen: PageControl1Change works on the canvas view, which
    // BuildCanvas has yet to make.
    PageControl1->OnChange = [this](TObject*) { PageControl1Change(); };
}

void TFrmMain::BuildCanvas() {
    // The panel takes the client area, so it is made after the bars and the option pages have
    // claimed their edges; the view then fills the panel.
    CanvasPanel = Named(new TPanel(this), "CanvasPanel");
    CanvasPanel->SetParent(this);
    CanvasPanel->SetBevel(false);
    CanvasPanel->SetAlign(TAlign::alClient);
    RastrumView1 = Named(new TRastrumView(this), "RastrumView1");
    RastrumView1->Init();
    RastrumView1->SetParent(CanvasPanel);
    RastrumView1->SetBackground(clBtnFace);
    RastrumView1->SetAlign(TAlign::alClient);
}

// ---------------------------------------------------------------------------------------
// Create and destroy

void TFrmMain::FormCreate() {
    TRastrumView& v = *RastrumView1;
    // 1. The canvas view and its processing component.
    v.SetEnableAlphaChannel(true);
    v.SetMinBitmapSize(1);
    v.SetDisplayGridKind(TRSGridKind::rsdgPixelGrid);
    TRastrumProc& proc = Proc();
    proc.Fill(TRGB{.b = 255, .g = 255, .r = 255});
    proc.SetAutoUndo(false);
    // Repeats the "25" of the Undo Limit field, whose text was set before its OnChange was bound
    // and so never reached the component.
    proc.SetUndoLimit(25);
    v.SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
    v.SetChessboardStyle(6, TBrushStyle::bsSolid, clNone, clNone);
    // 2. The first image, sized from the form's New Image fields.
    proc.Clear();
    // The saved settings are read only in step 7, so the first image gets the sizes
    // BuildOptionPages wrote, 640 x 480, and not the remembered ones. The defaults given here
    // catch a field that holds no number.
    proc.ImageResize(StrToIntDefault(NewWidth1->Text(), 640), StrToIntDefault(NewHeight1->Text(), 480),
                     TRSHAlign::rshLeft, TRSVAlign::rsvTop, 255);
    // 3. Filled with the caption-gradient colour, which is also the transparent colour.
    proc.CastColor(0, 0, clGradientActiveCaption, 1, 1, false);
    TransparentColor->SetColor(clGradientActiveCaption);
    // 4. The preparation is no step of the user's.
    proc.ClearUndo();
    // The status bar shows the size held in the IO parameters, not the bitmap's, so the two are
    // brought into line before the first refresh.
    IO().Params().SetWidth(v.RSBitmap()->Width());
    IO().Params().SetHeight(v.RSBitmap()->Height());
    // 5. Navigator, brush operation, pen colour, first pages.
    v.SetNavigator(RastrumView2, {});
    if (Operation->ItemCount() > 0)
        Operation->SetItemIndex(0);
    OldPaintColor = clBlack;
    PageControl1->SetActivePageIndex(0);
    PageControl2->SetActivePageIndex(0);
    // 6. Refresh.
    UpdateUndoRedoButtons();
    Undo1->SetEnabled(false);
    UpdateStatusBar();
    // 7., 8. Settings (a bad value reads as its default; see ApplySettings).
    fSettingsFolder = fOptions.SettingsFolder.empty() ? PainterSettingsFolder() : fOptions.SettingsFolder;
    // File names are joined to the folder by plain concatenation, so it must end in a slash:
    // "/a/b" becomes "/a/b/". An empty folder stays empty and means that nothing is loaded or
    // saved.
    if (!fSettingsFolder.empty() && fSettingsFolder.back() != '/')
        fSettingsFolder += '/';
    CreateFolderPath(fSettingsFolder);
    if (!fSettingsFolder.empty()) {
        // Settings and recent files have a try block each, so a settings file that fails does not
        // cost the user the recent-files list.
        try {
            TMemIniFile ini(SettingsFileName());
            ApplySettings(ini);
        } catch (const std::exception& e) {
            MessageDlg(e.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        }
        // 9. Recent files.
        try {
            LoadRecentFiles(MRUFileName(), *MRUFiles);
            for (int32_t i = 0; i < MRUFiles->Count(); ++i)
                AddMRUItem(MRUFiles->Strings(i));
            // Set only when the whole list was read. FormDestroy tests it, so a list that failed
            // to load is not written back over the file.
            fMRULoaded = true;
        } catch (const std::exception& e) {
            MRUFiles->Clear();
            MessageDlg(e.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        }
    }
    // From here on resizes and zoom changes are acted upon, and FormDestroy will save.
    fCreated = true;
}

void TFrmMain::ApplySettings(const TMemIniFile& Ini) {
    const char* s = kSettingsSection;
    // Replaces the 887 x 568 of the constructor, with 800 x 600 when nothing is stored. Every key
    // below must be spelled as in WriteSettings, spaces included, or the value silently reads as
    // its default.
    SetBounds(Ini.ReadInteger(s, "Left", 0), Ini.ReadInteger(s, "Top", 0), Ini.ReadInteger(s, "Width", 800),
              Ini.ReadInteger(s, "Height", 600));
    DisplayGrid1->SetChecked(Ini.ReadBool(s, "Display Grid", false));
    BMP_HandleTransparency1->SetChecked(Ini.ReadBool(s, "BMP HandleTransparency", true));
    EnableAlphaChannel1->SetChecked(Ini.ReadBool(s, "Enable AlphaChannel", false));
    AutoFitOnLoad1->SetChecked(Ini.ReadBool(s, "AutoFitOnLoad", true));
    NewWidth1->SetText(Ini.ReadString(s, "New Image Width", "640"));
    NewHeight1->SetText(Ini.ReadString(s, "New Image Height", "480"));
    BackGroundColor->SetColor(static_cast<TColor>(Ini.ReadInteger(s, "New Image BackGround Color", clWhite)));
    // A limit that is no whole number counts as the default rather than stopping the start.
    std::string limit = Ini.ReadString(s, "Undo Limit", "25");
    // A stored "2x" fails the strict conversion and becomes "25", so the limit field receives a
    // whole number in every case.
    if (!StrToIntStrict(limit))
        limit = "25";
    UndoLimit1->SetText(limit);
}

void TFrmMain::WriteSettings(TMemIniFile& Ini) const {
    // The counterpart of ApplySettings: colours go out as integers, sizes and the undo limit as
    // the text of their fields. A new option needs a line in both methods.
    const char* s = kSettingsSection;
    Ini.WriteInteger(s, "Left", Left());
    Ini.WriteInteger(s, "Top", Top());
    Ini.WriteInteger(s, "Height", Height());
    Ini.WriteInteger(s, "Width", Width());
    Ini.WriteBool(s, "Display Grid", DisplayGrid1->Checked());
    Ini.WriteBool(s, "BMP HandleTransparency", BMP_HandleTransparency1->Checked());
    Ini.WriteBool(s, "Enable AlphaChannel", EnableAlphaChannel1->Checked());
    Ini.WriteBool(s, "AutoFitOnLoad", AutoFitOnLoad1->Checked());
    Ini.WriteString(s, "New Image Width", NewWidth1->Text());
    Ini.WriteString(s, "New Image Height", NewHeight1->Text());
    Ini.WriteInteger(s, "New Image BackGround Color", BackGroundColor->Color());
    Ini.WriteString(s, "Undo Limit", UndoLimit1->Text());
}

void TFrmMain::FormDestroy() {
    // Saves once at most, and never from a form whose FormCreate did not finish, since that would
    // put half-set values over the user's settings.
    if (fDestroyed || !fCreated)
        return;
    fDestroyed = true;
    if (fSettingsFolder.empty())
        return;
    // The folder was made at the start but may have been removed while the program ran.
    CreateFolderPath(fSettingsFolder);
    try {
        TMemIniFile ini(SettingsFileName());
        WriteSettings(ini);
        // The writes above change only the copy in memory; this call puts them on disk. If it
        // throws, the recent files are skipped too, as they share the try block.
        ini.UpdateFile();
        if (fMRULoaded)
            SaveRecentFiles(MRUFileName(), *MRUFiles);
    } catch (const std::exception& e) {
        // FormDestroy runs inside the destructor, where an escaping exception would end the
        // program, so the error is caught and goes to stderr.
        std::fprintf(stderr, "rastrum-painter: %s\n", e.what());
    }
}

std::string TFrmMain::SettingsFileName() const {
    // Without a settings folder the name is empty rather than a bare file name, which would point
    // into the current directory.
    return fSettingsFolder.empty() ? std::string() : fSettingsFolder + kPainterSettingsFile;
}

std::string TFrmMain::MRUFileName() const {
    return fSettingsFolder.empty() ? std::string() : fSettingsFolder + kPainterMRUFile;
}

void TFrmMain::FormActivate() {
    Open2->SetEnabled(true);
    Open2->SetIndeterminate(false);
}

void TFrmMain::FormResize() {
    // The picture is fitted again only while the Fit button is down; otherwise a resize leaves the
    // user's zoom alone.
    if (!fCreated || !Fit1->Down())
        return;
    RastrumView1->Fit(true, 0);
    UpdateStatusBar();
}

// ---------------------------------------------------------------------------------------
// Refresh routines

void TFrmMain::UpdateStatusBar() {
    // The general refresh after a change to the document. Panels 0 to 3 come from the IO
    // parameters, 4 from the delayed colour count, 5 from ShowZoom, and 6 and 7 from the undo
    // list.
    if (!HasImage())
        return;
    TIOParams& p = IO().Params();
    FilePath = p.FileName();
    StatusBar1->SetPanelText(0, PathFolder(FilePath));
    StatusBar1->SetPanelText(1, PathFileName(FilePath));
    StatusBar1->SetPanelText(2, std::to_string(p.Width()) + " x " + std::to_string(p.Height()));
    StatusBar1->SetPanelText(3, std::to_string(SavedPixelBits()) + " bit");
    StatusBar1->SetPanelText(4, "Colors: ");
    // Counting looks at the whole image, so it is left to the timer. Further refreshes before it
    // fires find it already on, and a burst of changes ends in a single count.
    fColorCountTimer->SetEnabled(true);
    StatusBar1->SetPanelText(6, "Undo Count: " + std::to_string(Proc().UndoCount()));
    StatusBar1->SetPanelText(7, "Undo Limit: " + std::to_string(Proc().UndoLimit()));
    ShowZoom();
    UpdateEditButtons();
}

int32_t TFrmMain::SavedPixelBits() {
    const TIOParams& p = IO().Params();
    const int32_t samples = p.SamplesPerPixel(), bits = p.BitsPerSample();
    // Colour with transparency (a rotation's corners, an erased area) is written with an
    // alpha sample beside its three colours, except where the format of the document's file
    // has no place for it (a new picture is saved as PNG, which has).
    if (samples != 3)
        return samples * bits;
    TRSBitmap* img = ImageBitmap();
    TRSBitmap* alpha = img ? img->AlphaChannelOpt() : nullptr;
    // An alpha channel that is absent, or for which SyncFull answers true, adds nothing: three
    // samples of 8 bits stay 24.
    if (alpha == nullptr || alpha->SyncFull())
        return samples * bits;
    const std::string file = p.FileName();
    const int32_t type = file.empty() ? ft::PNG : RegistryFileTypeOfExtension(LowerExtension(file));
    const TRSFormatDescriptor* record = FormatRecord(type);
    // With transparency to keep, three samples of 8 bits count as 32 in a new document, which is
    // taken as PNG, and as 24 in a GIF. A format without a record counts as keeping the alpha
    // sample.
    const bool dropsAlpha = type == ft::GIF || (record != nullptr && !record->WriteAlphaMask &&
                                                record->FileConvert == TRSSaveConvert::scTo24);
    return dropsAlpha ? samples * bits : (samples + 1) * bits;
}

void TFrmMain::ShowZoom() {
    const double zoom = RastrumView1->Zoom();
    // Reductions average the pixels each screen pixel covers, so a 1-pixel line stays
    // visible (picking every n-th pixel drops it); at 100 % and above every image pixel
    // stays a crisp block, as an editor shows it.
    RastrumView1->SetZoomFilter(zoom < 100 ? TResampleFilter::rfFastLinear : TResampleFilter::rfNone);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", zoom);
    StatusBar1->SetPanelText(5, std::string("Zoom: ") + buf + "%");
    // The panel keeps one decimal while the bar and its hint need whole percent: a zoom of 66.7
    // shows "66.7%" in the panel and puts the bar at 67.
    const int32_t rounded = static_cast<int32_t>(Round(zoom));
    ScrollBar1->SetHint("Zoom - " + std::to_string(rounded) + "%");
    MoveZoomBar(rounded);
}

bool TFrmMain::ColorCountPending() const {
    // The enabled timer is itself the mark of a count still owed; there is no second flag to keep
    // in step.
    return fColorCountTimer->Enabled();
}

void TFrmMain::FinishColorCount() {
    if (!fColorCountTimer->Enabled())
        return;
    // Switched off before the count, which makes the repeating timer fire once per request and
    // ends the pending state even when the test below returns early.
    fColorCountTimer->SetEnabled(false);
    if (!HasImage() || fDestroyed)
        return;
    // Replaces the bare "Colors: " set by UpdateStatusBar; a count of 16777216 appears as
    // "16,777,216".
    StatusBar1->SetPanelText(4,
                             "Colors: " + InsertThousandsSeparators(std::to_string(ImageColorCount()), ','));
}

void TFrmMain::MoveZoomBar(int32_t Position) {
    // The flag is up only while the position is being set, so a handler called from SetPosition
    // can tell this move from one made by the user.
    fMovingZoomBar = true;
    ScrollBar1->SetPosition(Position);
    fMovingZoomBar = false;
}

// The distinct colours of the image (layer 0, whichever layer is current), counted in place
// when the pixels allow it; other formats are counted on a true-colour copy.
int32_t TFrmMain::ImageColorCount() const {
    TRSBitmap* b = RastrumView1->LayerBitmap(0);
    if (b == nullptr || b->IsEmpty())
        return 0;
    switch (b->PixelFormat()) {
    case TRSPixelFormat::rs1g:
    case TRSPixelFormat::rs24RGB:
    case TRSPixelFormat::rs32RGB:
        return CountColors(*b, 0, 0, b->Width(), b->Height());
    default: {
        // The conversion runs on a local copy, so counting leaves the document's pixel format as
        // it is.
        TRSBitmap copy;
        copy.Assign(b);
        copy.SetPixelFormat(TRSPixelFormat::rs24RGB);
        return CountColors(copy, 0, 0, copy.Width(), copy.Height());
    }
    }
}

void TFrmMain::UpdateUndoRedoButtons() {
    if (!HasImage())
        return;
    TRastrumProc& proc = Proc();
    const bool canUndo = proc.UndoCount() > 0;
    // Caption 0 is asked for only when the list has an entry; it names the step in the hint of
    // both buttons of the pair.
    const std::string undoHint = canUndo ? "Undo " + proc.UndoCaptions(0) : "Undo ";
    for (TToolButton* b : {Undo1, Undo2}) {
        b->SetHint(undoHint);
        b->SetEnabled(canUndo);
    }
    const bool canRedo = proc.RedoCount() > 0;
    const std::string redoHint = canRedo ? "Redo " + proc.RedoCaptions(0) : "Redo ";
    for (TToolButton* b : {Redo1, Redo2}) {
        b->SetHint(redoHint);
        b->SetEnabled(canRedo);
    }
}

// ---------------------------------------------------------------------------------------
// Pages

void TFrmMain::PageControl1Change() {
    TRastrumView& v = *RastrumView1;
    const auto gridFromOption = [this, &v] {
        v.SetDisplayGridKind(DisplayGrid1->Checked() ? TRSGridKind::rsdgPixelGrid : TRSGridKind::rsdgNone);
    };
    TTabSheet* page = PageControl1->ActivePage();
    // On every page but Paint, layer 1 is taken away so that only the image's layer 0 stays on
    // top, and the grid goes back to what its check box says. The count test makes this harmless
    // when there is no such layer.
    if (page != PaintTab) {
        if (v.LayersCount() > 1)
            v.LayersRemove(1);
        gridFromOption();
    }
    if (page == DrawTab) {
        // Only Draw and Paint have a partner in PageControl2; for the other option pages that
        // control keeps the page it has.
        PageControl2->SetActivePage(DrawTab2);
    } else if (page == PaintTab) {
        PageControl2->SetActivePage(PaintTab2);
        // Painting goes without the grid whatever the option says; leaving the page brings it
        // back. CreateBrush follows, once both controls show their Paint pages.
        v.SetDisplayGridKind(TRSGridKind::rsdgNone);
        CreateBrush();
    } else {
        gridFromOption();
    }
    // Done last, when the pages, the layers and the grid are settled.
    ApplyMouseOwner();
}

void TFrmMain::PageControl2Change() {
    TRastrumView& v = *RastrumView1;
    TTabSheet* page = PageControl2->ActivePage();
    // The mirror of PageControl1Change, with the leading control swapped. The rules for layer and
    // grid must stay the same in both, or the result would depend on which control the user
    // clicked.
    if (page != PaintTab2) {
        if (v.LayersCount() > 1)
            v.LayersRemove(1);
        v.SetDisplayGridKind(DisplayGrid1->Checked() ? TRSGridKind::rsdgPixelGrid : TRSGridKind::rsdgNone);
    }
    if (page == DrawTab2) {
        PageControl1->SetActivePage(DrawTab);
    } else if (page == PaintTab2) {
        PageControl1->SetActivePage(PaintTab);
        v.SetDisplayGridKind(TRSGridKind::rsdgNone);
        CreateBrush();
    }
    ApplyMouseOwner();
}

// ---------------------------------------------------------------------------------------
// Recent files

void TFrmMain::AddMRUItem(const std::string& Path) {
    TMenuItem* item = PopupMenuMRU->Items().Add(Path);
    // The handler captures its own menu item, so MRUItemClick learns which entry was chosen; the
    // handler is stored in that item, so the pointer does not outlive it.
    item->OnClick = [this, item](TObject*) { MRUItemClick(item); };
}

void TFrmMain::PopupMenuMRUChange() {
    Open2->SetEnabled(true);
    Open2->SetIndeterminate(false);
}

void TFrmMain::Clear1Click() {
    TMenuItem& items = PopupMenuMRU->Items();
    // Goes backwards because each deletion shifts the later items down, and stops at 2 so that the
    // first two entries stay. With five items, 4, 3 and 2 are deleted.
    for (int32_t i = items.Count() - 1; i >= 2; --i)
        items.Delete(i);
    // The list is emptied along with the menu, because FormDestroy saves the list and the old
    // entries would otherwise return at the next start.
    for (int32_t i = MRUFiles->Count() - 1; i >= 0; --i)
        MRUFiles->Delete(i);
}

// ---------------------------------------------------------------------------------------
// Busy window

TFrmMsg* TFrmMain::ShowBusy(const std::string& Msg) {
    // One busy window at a time: the last one (hidden by its timer by now, or still up) goes.
    delete fBusy;
    auto* busy = new TFrmMsg(this);
    fBusy = busy;
    busy->Msg1->SetCaption(Msg);
    busy->ShowAtOnce();
    return busy;
}

void TFrmMain::FinishBusy(TFrmMsg* Busy) {
    // The window is not removed at once but handed to its timer with the pause from the options. A
    // null pointer is accepted, so a caller without a busy window need not test for it.
    if (Busy)
        Busy->FreeAfter(fOptions.BusyPauseMs);
}

} // namespace rs
