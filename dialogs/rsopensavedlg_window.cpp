// The open and save dialogs' windows: the file dialog of the platform's form host with the
// preview panel beside the list and the strip below it, the preview's loading and lines,
// the zoom choice, the large preview, the save dialog's "Advanced..." and its watch timer.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "graphics.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsfileframes.h"
#include "rsfilehelpers.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsopensavedlg.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsutils_text.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

namespace {

using FK = TFormControlKind;

// The zoom list's values after "Fit".
constexpr int32_t kZoomPercents[] = {25, 50, 75, 100, 125, 150, 175, 200, 300, 400};

} // namespace

// ---- TRSCommonDialog ----

TRSCommonDialog::TRSCommonDialog(TComponent* AOwner) : TComponent(AOwner), fFont(std::make_unique<TFont>()) {
    // The host gets plain pointers to this object's own members, so the file description and the
    // font must live as long as the host does.
    fHost.FileDialog = &fFile;
    fHost.Font = fFont.get();
}

TRSCommonDialog::~TRSCommonDialog() = default;

void TRSCommonDialog::DoClose() {
    if (OnClose)
        OnClose(this);
}

void TRSCommonDialog::DoShow() {
    if (OnShow)
        OnShow(this);
}

// ---- TOpenRastrumDialog ----

TOpenRastrumDialog::TOpenRastrumDialog(TComponent* AOwner)
    : TRSCommonDialog(AOwner), fZoomFilter(GetGlobalSettings()->DefaultResampleFilter()) {
    fView = TRastrumView::Create();
    fView->SetCenter(true);
    fView->SetZoomFilter(fZoomFilter);
    fView->SetEnableAlphaChannel(true);
    fView->SetMouseInteract(TRSMouseInteract{TRSMouseInteractItems::miScroll});
    fView->SetBackground(GetGlobalSettings()->PreviewImageBackgroundColor());
    AddControl(fZoomCombo, "ZoomCombo", FK::fckComboBox, "", {});
    fZoomCombo.Hint = "Zoom";
    fZoomCombo.OnChange = [this] { ApplyPreviewZoom(); };
    AddControl(fPreviewButton, "PreviewButton", FK::fckButton, "", {});
    fPreviewButton.Caption = "\u25A3";
    fPreviewButton.Enabled = false;
    fPreviewButton.OnClick = [this] { ShowLargePreview(); };
    // The animation of multi-frame files belongs to the thumbnail strip.
    AddControl(fPlayButton, "PlayButton", FK::fckButton, "", {});
    fPlayButton.Caption = "\u25B6";
    fPlayButton.Enabled = false;
    fPlayButton.OnClick = [this] { PlayButtonClick(); };
    AddControl(fViewBox, "RastrumView", FK::fckWinControl, "", {});
    fViewBox.WinControl = fView.get();
    // The strip maker is asked here, once per dialog: a maker installed later does not reach a
    // dialog already built. Without a maker no strip box is registered and fStrip stays null.
    MakeStrip();
    AddControl(fPicLabel1, "PicLabel1", FK::fckLabel, "", {});
    AddControl(fPicLabel2, "PicLabel2", FK::fckLabel, "", {});
    AddControl(fPicLabel3, "PicLabel3", FK::fckLabel, "", {});
    AddControl(fInfoLabel1, "InfoLabel1", FK::fckLabel, "InfoPanel", {});
    AddControl(fInfoLabel2, "InfoLabel2", FK::fckLabel, "InfoPanel", {});
    AddControl(fAdvancedButton, "AdvancedButton", FK::fckButton, "InfoPanel", {});
    fAdvancedButton.Visible = false;
    AddControl(fPreviewCheck, "PreviewCheck", FK::fckCheckBox, "InfoPanel", {});
    fPreviewCheck.Checked = true;
    fPreviewCheck.Visible = false;
    fPreviewCheck.OnChange = [this] { PreviewCheckClick(); };

    // The path is stored before the event runs, because PreviewFileName falls back on fSelected
    // when the name box holds no quoted name.
    fFile.OnSelectionChange = [this](const std::string& Path) {
        fSelected = Path;
        DoSelectionChange();
    };
    fFile.OnFolderChange = [this](const std::string&) { DoFolderChange(); };
    // The patterns are refreshed on each report, but DoTypeChange runs only when the index differs
    // from fCurIndex. ExecuteDialog sets fCurIndex before showing, so a report of the entry
    // already chosen raises no event.
    fFile.OnTypeChange = [this](int32_t Index) {
        fSelType = PatternsOf(Index);
        if (Index != fCurIndex) {
            fCurIndex = Index;
            DoTypeChange();
        }
    };
    // fFiles holds the candidate names just while the OnCanClose handler decides, so the handler
    // can read them there. It is emptied again whatever the answer, and ExecuteDialog fills it
    // once the dialog has been accepted.
    fFile.OnCanClose = [this](const std::vector<std::string>& Names) {
        fFiles.Clear();
        for (const std::string& n : Names)
            fFiles.Add(n);
        const bool ok = DoCanClose();
        fFiles.Clear();
        return ok;
    };
    fHost.OnShow = [this] { DoShow(); };
    fFilter = DefaultFilter();
    UpdateDialogCaptions();
}

TOpenRastrumDialog::~TOpenRastrumDialog() = default;

// Fills in the control and registers its address with the host, so C must be a member or otherwise
// outlive the host's use of it. The order of these calls is the order of the host's list, and
// Control() finds controls there by name.
void TOpenRastrumDialog::AddControl(TFormControl& C, std::string Name, TFormControlKind Kind,
                                    std::string Parent, TRect Bounds) {
    C.Name = std::move(Name);
    C.Kind = Kind;
    C.Parent = std::move(Parent);
    C.Bounds = Bounds;
    fHost.Controls.push_back(&C);
}

TFormControl& TOpenRastrumDialog::Control(const std::string& Name) {
    for (TFormControl* c : fHost.Controls)
        if (c->Name == Name)
            return *c;
    // An unknown name throws instead of returning null, so callers can use the reference without a
    // test.
    throw Exception(SNoControl(Name));
}

// While the window shows, the answer comes live from the host; before and after, it is the value
// kept from the last accepted run or set by the caller.
int32_t TOpenRastrumDialog::FilterIndex() const {
    return fHost.Showing() ? fHost.FileFilterIndex() : fFilterIndex;
}

std::string TOpenRastrumDialog::FileName() const {
    if (fHost.Showing())
        return fHost.FileCurrentPath();
    return fFileName;
}

// With fAutoSetFilter off this does nothing, so a filter set by hand survives changes of the
// format settings. Switching the option off keeps the last built filter.
void TOpenRastrumDialog::RebuildFilter() {
    if (fAutoSetFilter)
        fFilter = DefaultFilter();
}

void TOpenRastrumDialog::SetAutoSetFilter(bool V) {
    fAutoSetFilter = V;
    RebuildFilter();
}

void TOpenRastrumDialog::SetAutoSetFilterFileType(int32_t V) {
    fAutoSetFilterFileType = V;
    RebuildFilter();
}

void TOpenRastrumDialog::SetShowFormats(TRSShowFormats V) {
    fShowFormats = V;
    RebuildFilter();
}

// Animation needs the strip, and LoadPreview tries the strip only with ShowAllFrames, so switching
// this on switches that on too. Switching it off leaves ShowAllFrames as it is.
void TOpenRastrumDialog::SetAlwaysAnimate(bool V) {
    fAlwaysAnimate = V;
    if (V)
        ShowAllFrames = true;
}

void TOpenRastrumDialog::SetZoomFilter(TResampleFilter V) {
    fZoomFilter = V;
    fView->SetZoomFilter(V);
}

std::string TOpenRastrumDialog::DefaultFilter() const {
    const bool save = IsSaveDialog();
    const std::string filter =
        BuildFileDialogFilter(save, fShowFormats, fAutoSetFilterFileType, 0, ExtendedFilters);
    // A save dialog offers only what this build writes.
    return save ? WritableFilterOnly(filter) : filter;
}

// Filter indexes count from 1: index 1 reads entries[0], while 0 or an index past the last entry
// gives an empty pattern.
std::string TOpenRastrumDialog::PatternsOf(int32_t Index) const {
    const auto entries = SplitDialogFilter(fFilter);
    if (Index < 1 || Index > static_cast<int32_t>(entries.size()))
        return {};
    return entries[static_cast<size_t>(Index - 1)].second;
}

void TOpenRastrumDialog::UpdateDialogCaptions() {
    fPreviewButton.Hint = GetMsgWord(TMsgLanguageWords::RSMSG_PREVIEW);
    fPreviewCheck.Caption = GetMsgWord(TMsgLanguageWords::RSMSG_PREVIEW);
    fAdvancedButton.Caption = GetMsgWord(TMsgLanguageWords::RSMSG_ADVANCED) + "...";
    fPlayButton.Hint = GetMsgWord(TMsgLanguageWords::RSMSG_ANIMATE);
}

// The panels' bounds at 96 DPI: the picture panel beside the list (wider for the large
// size, the lines lower for the tall ones), the strip below it.
void TOpenRastrumDialog::LayoutPreviewControls() {
    // Without the places bar the info panel's right-hand controls move left: the check box from
    // 195 to 81, and the button by Round(114 * 1.23) = 140, from 454 to 314.
    const int32_t p = ShowPlacesBar ? 0 : 114;
    const int32_t w = PreviewSize == TRSPreviewSize::rsspLarge ? 148 : 0;
    const int32_t t = PreviewSize != TRSPreviewSize::rsspDefault ? 66 : 0;
    const int32_t h = PreviewSize == TRSPreviewSize::rsspDefault ? 217 : 283;
    const auto at = [](int32_t L, int32_t T, int32_t W, int32_t H) { return TRect{L, T, L + W, T + H}; };
    fZoomCombo.Bounds = at(6, 5, 70, 21);
    fPreviewButton.Bounds = at(85, 5, 23, 22);
    fPlayButton.Bounds = at(110, 5, 23, 22);
    fViewBox.Bounds = at(6, 36, 233 + w, h);
    // The extra 66 in t and the taller picture cancel out, so the first line starts 7 below the
    // picture: 36 + 217 + 7 = 260 for the default size, 36 + 283 + 7 = 326 for the others. The
    // lines then follow 23 apart.
    TFormControl* lines[] = {&fPicLabel1, &fPicLabel2, &fPicLabel3};
    for (int32_t i = 0; i < 3; ++i)
        lines[i]->Bounds = at(6, 36 + h + 7 + t - (h - 217) + 23 * i, 227 + w, 23);
    fInfoLabel1.Bounds = at(6, 6, 157, 23);
    fInfoLabel2.Bounds = at(6, 29, 157, 23);
    fAdvancedButton.Bounds = at(454 - static_cast<int32_t>(Round(p * 1.23)), 6, 95, 23);
    fPreviewCheck.Bounds = at(195 - p, 6, 130, 23);
    fHost.ClientWidth = 245 + w;
    // Reads the third line's bounds, so it must come after the loop. For the default size the line
    // ends at 329, giving a client height of 335; the file dialog then keeps its minimum of 440,
    // as 335 + 60 is less.
    fHost.ClientHeight = fPicLabel3.Bounds.Bottom + 6;
    fFile.Width = 560 + fHost.ClientWidth;
    fFile.Height = std::max(440, fHost.ClientHeight + 60);
}

// Runs a plain dialog without preview, strip or custom controls, copying the settings in and the
// results out. On cancel fFileName is emptied and fFiles stays empty, unlike ExecuteDialog, which
// leaves the old name in place.
bool TOpenRastrumDialog::ExecutePlain(TOpenDialog& D) {
    fFiles.Clear();
    D.SetFilter(fAutoSetFilter ? DefaultFilter() : fFilter);
    D.SetTitle(Title);
    D.SetInitialDir(fInitialDir);
    D.SetOptions(Options);
    D.SetFilterIndex(fFilterIndex);
    D.SetFileName(fFileName);
    const bool ok = D.Execute();
    fFileName = ok ? D.FileName() : std::string();
    if (ok) {
        fFilterIndex = D.FilterIndex();
        fFiles.AddStrings(D.Files());
    }
    return !fFileName.empty();
}

// Pairs the two custom control events around a run: the destructor raises the second on each way
// out of Execute, exceptions included. The ModernDialog branch returns before a scope exists and
// raises neither.
TOpenRastrumDialog::TCustomControlsScope::TCustomControlsScope(TOpenRastrumDialog& Dialog) : D(Dialog) {
    if (D.OnCreateCustomControls)
        D.OnCreateCustomControls(&D);
}

TOpenRastrumDialog::TCustomControlsScope::~TCustomControlsScope() {
    if (D.OnDestroyCustomControls)
        D.OnDestroyCustomControls(&D);
}

bool TOpenRastrumDialog::Execute() {
    if (ModernDialog) {
        TOpenDialog d;
        return ExecutePlain(d);
    }
    const TCustomControlsScope scope(*this);
    LayoutPreviewControls();
    UpdateDialogCaptions();
    fPreviewCheck.Visible = true;
    // Built anew for each run, so the filter follows the settings as they stand now,
    // ExtendedFilters among them. It must precede ExecuteDialog, which looks up the starting entry
    // in fFilter.
    RebuildFilter();
    return ExecuteDialog(false);
}

// The shared run of the open and save dialogs. Callers lay out the controls and build the filter
// first; the result is true only for an OK with at least one file, and a cancel leaves fFileName
// and fFilterIndex untouched.
bool TOpenRastrumDialog::ExecuteDialog(bool Save) {
    SelectedFrame = 0;
    fFiles.Clear();
    // The entry chosen first: the file name's type, then the default type, else the
    // extension the save dialog holds.
    int32_t index = 0;
    // The later rules override this one. A positive FilterDefault wins if there is no name or the
    // name is of that very type; otherwise, with no FilterDefault, a held fCurrentExt wins over
    // the name's extension.
    if (!fFileName.empty())
        index = FilterIndexForPattern(fFilter, ExtractFileExt(fFileName), Save, false);
    if (FilterDefault > 0 && (fFileName.empty() || RegistryFileTypeOfExtension(LowerCase(
                                                       ExtractFileExt(fFileName))) == FilterDefault))
        index = FilterIndexForFileType(fFilter, FilterDefault, Save);
    else if (FilterDefault <= 0 && !fCurrentExt.empty())
        index = FilterIndexForPattern(fFilter, fCurrentExt, Save, false);
    // Zero means that no rule found an entry; the first one is taken, as indexes count from 1.
    if (index == 0)
        index = 1;
    fCurIndex = index;
    fSelType = PatternsOf(index);

    fFile.Save = Save;
    fFile.MultiSelect = Options.Contains(TOpenOption::ofAllowMultiSelect);
    fFile.FileMustExist = Options.Contains(TOpenOption::ofFileMustExist);
    fFile.OverwritePrompt = Options.Contains(TOpenOption::ofOverwritePrompt);
    fFile.ShowSidebar = ShowPlacesBar;
    fFile.DetailView = FileView == TRSCommonDialogView::rsdvDetails;
    fFile.Filter = fFilter;
    fFile.FilterIndex = index;
    fFile.InitialDir = fInitialDir;
    fFile.FileName = fFileName;
    // An explicit DefaultExt wins over the extension of the starting entry. The file dialog gets
    // it without the leading dot, so \".png\" is passed as \"png\".
    std::string ext = DefaultExt;
    if (ext.empty())
        ext = ExtensionOfPattern(fSelType);
    fFile.DefaultExt = !ext.empty() && ext.front() == '.' ? ext.substr(1) : ext;
    fFile.PanelVisible = fShowPreview;
    // The second info line ends at 29 + 23 = 52, which leaves 6 pixels below it, the same as above
    // the first line.
    fFile.InfoHeight = ExtendedDialog ? 58 : 0;
    fHost.Caption = Title;

    // The guard runs DoClose however the function is left, even by an exception from ShowModal. On
    // success it runs after the results below are stored, so an OnClose handler already sees the
    // new FileName and Files.
    struct TClosed {
        TOpenRastrumDialog* D;
        ~TClosed() { D->DoClose(); }
    } closed{this};
    const bool ok = fHost.ShowModal() == TModalResult::mrOk && !fFile.Files.empty();
    if (!ok)
        return false;
    for (const std::string& f : fFile.Files)
        fFiles.Add(f);
    fFileName = fFile.Files.front();
    // If the host reports no chosen entry, the index followed through OnTypeChange is used.
    fFilterIndex = fFile.ChosenFilterIndex > 0 ? fFile.ChosenFilterIndex : fCurIndex;
    return true;
}

void TOpenRastrumDialog::DoShow() {
    if (fShowPreview) {
        // Items and fZoomValues are parallel lists and must grow together. The value 0 stands for
        // fitting, so item 0 maps to 0, item 1 to 25 and item 4 to 100.
        fZoomCombo.Items = {GetMsgWord(TMsgLanguageWords::RSMSG_FIT)};
        fZoomValues = {0};
        for (int32_t v : kZoomPercents) {
            fZoomCombo.Items.push_back(std::to_string(v) + "%");
            fZoomValues.push_back(v);
        }
        fZoomCombo.ItemIndex = 0;
        fPlayButton.Enabled = false;
    }
    if (!ExtendedDialog) {
        fPicLabel1.Visible = fPicLabel2.Visible = fPicLabel3.Visible = false;
        fZoomCombo.Visible = false;
    }
    fHost.SyncAll();
    TRSCommonDialog::DoShow();
}

// The OnClose handler runs first, while the view and the strip still hold the preview; only then
// are both emptied.
void TOpenRastrumDialog::DoClose() {
    TRSCommonDialog::DoClose();
    HideStrip();
    fView->Blank();
}

void TOpenRastrumDialog::DoFolderChange() {
    if (OnFolderChange)
        OnFolderChange(this);
}

void TOpenRastrumDialog::DoTypeChange() {
    if (OnTypeChange)
        OnTypeChange(this);
}

bool TOpenRastrumDialog::DoCanClose() {
    bool can = true;
    if (OnCanClose)
        OnCanClose(this, can);
    return can;
}

// Changes the control fields without telling the window; both callers follow with SyncAll.
// HideStrip also brings the view's box back, so the next plain image has a place to appear.
void TOpenRastrumDialog::ClearPreview() {
    for (TFormControl* c : {&fInfoLabel1, &fInfoLabel2, &fPicLabel1, &fPicLabel2, &fPicLabel3})
        c->Caption.clear();
    fPreviewButton.Enabled = false;
    fZoomCombo.Enabled = false;
    fPlayButton.Enabled = false;
    HideStrip();
    fView->Blank();
}

void TOpenRastrumDialog::DoSelectionChange() {
    // A selection change raised from inside this one, for instance by a handler, is dropped. The
    // guard object resets the flag on return and on an exception alike, as a flag left set would
    // block all later previews.
    if (fInSelectionChange)
        return;
    fInSelectionChange = true;
    struct TDone {
        bool& F;
        ~TDone() { F = false; }
    } done{fInSelectionChange};
    if (fShowPreview) {
        const int32_t zoom =
            fZoomCombo.ItemIndex >= 0 && fZoomCombo.ItemIndex < static_cast<int32_t>(fZoomValues.size())
                ? fZoomValues[static_cast<size_t>(fZoomCombo.ItemIndex)]
                : 0;
        // A percentage needs the real pixels, so it asks for a full load at once; Fit, with the
        // value 0, can do with a reduced one.
        if (!LoadPreview(fPreviewCheck.Checked, zoom > 9))
            ClearPreview();
        fHost.SyncAll();
    }
    if (OnSelectionChange)
        OnSelectionChange(this);
}

// With multiple selection the name box may read \"a.png\" \"b.png\"; in the folder /pics this
// gives /pics/a.png. A name starting with a slash is used as it is, and a missing closing quote
// takes the rest of the text.
std::string TOpenRastrumDialog::PreviewFileName() const {
    if (Options.Contains(TOpenOption::ofAllowMultiSelect) && fHost.Showing()) {
        // The first quoted name of the name box, in the folder shown.
        const std::string spec = fHost.FileSpec();
        if (!spec.empty() && spec.front() == '"') {
            const size_t end = spec.find('"', 1);
            const std::string first = spec.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            if (!first.empty())
                return first.front() == '/' ? first : fHost.FileFolder() + "/" + first;
        }
    }
    return fSelected;
}

// Loads the selected file into the view, or with LoadImage false reads just its parameters for the
// text lines. False means there is nothing to show; standard exceptions from the loading end as
// false too, so a damaged file does not break the dialog.
bool TOpenRastrumDialog::LoadPreview(bool LoadImage, bool FullSize) {
    const std::string name = PreviewFileName();
    // With an error code, a file that cannot be examined counts as not existing instead of
    // throwing; these calls stand outside the try block.
    std::error_code ec;
    const bool exists = !name.empty() && std::filesystem::is_regular_file(name, ec);
    fPreviewButton.Enabled = exists;
    if (!exists)
        return false;
    // Assumed full until the reduced branch below says otherwise. ApplyPreviewZoom and
    // ShowLargePreview read this flag to decide whether to load again.
    fFullSize = true;
    fFileSize = static_cast<int64_t>(std::filesystem::file_size(name, ec));
    TRastrumIO& io = fView->IO();
    try {
        if (!LoadImage) {
            // The view's parameters outlive a single file, so they are reset before each load to
            // keep the previous file's values out.
            io.Params().SetDefaultParams();
            if (OnPreviewFile)
                OnPreviewFile(this, fView.get(), name, true);
            else if (!io.ParamsFromFile(name, false))
                return false;
            fFrames = 1;
            ShowFileInfo(&io.Params());
            return true;
        }
        fView->Blank();
        io.Params().SetDefaultParams();
        fZoomCombo.Enabled = true;
        fPlayButton.Enabled = false;
        // A multi-frame file previews its first frame; the count goes in the lines.
        if (FullSize) {
            io.Params().OptimizeLoadingParams(Screen().Width(), Screen().Height(), false);
        } else {
            // The box size bounds the reduced load; the lower limit of 1 keeps an empty box from
            // passing a zero size.
            io.Params().OptimizeLoadingParams(std::max(fViewBox.Bounds.Width(), 1),
                                              std::max(fViewBox.Bounds.Height(), 1), true);
            io.Params().SetGetThumbnail(GetExifThumbnail);
            fFullSize = false;
        }
        io.SetAutoAdjustDPI(AutoAdjustDPI);
        io.SetFilteredAdjustDPI(FilteredAdjustDPI);
        // The strip is tried before the view loads anything. If it takes the file, it has set the
        // buttons, frame count and text lines itself; with fewer than two frames it hides again
        // and the plain load goes on.
        if (ShowAllFrames && ShowStripOf(name))
            return true;
        fView->LayersClear(false);
        if (OnPreviewFile)
            OnPreviewFile(this, fView.get(), name, false);
        else if (!io.LoadFromFileAuto(name))
            return false;
        if (fView->LayersCount() > 1)
            fView->LayersMergeAll(true);
        // An unknown or zero count becomes 1, and ShowFileInfo mentions frames only above 1.
        fFrames = std::max(GetFileFrameCount(name), 1);
        const int32_t loaded = io.Params().FileType();
        if (loaded != ft::JPEG && loaded != ft::RAW)
            fFullSize = true; // only JPEG and camera RAW load reduced
        ShowFileInfo(&io.Params());
        fPreviewButton.Enabled = true;
        // ApplyPreviewZoom may call back into this method for a full load. That ends after one
        // round, because a full load leaves fFullSize set.
        ApplyPreviewZoom();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Fills the text lines from the given parameters, with fFrames and fFileSize as the callers left
// them, so both must be set first. StripFrameSelect uses it as well, with the parameters of the
// chosen frame.
void TOpenRastrumDialog::ShowFileInfo(const TIOParams* Params) {
    if (!Params || Params->FileType() == 0) {
        for (TFormControl* c : {&fInfoLabel1, &fInfoLabel2, &fPicLabel1, &fPicLabel2, &fPicLabel3})
            c->Caption.clear();
        return;
    }
    const std::string type = Params->FileTypeStr();
    // With the preview panel shown, its own lines carry the text and the info panel's stay empty;
    // with the panel hidden, the type and sizes go to the info panel.
    fInfoLabel1.Caption = fShowPreview ? std::string() : type;
    fPicLabel1.Caption = type;
    fPicLabel2.Caption = Params->ImageInfoStr();
    if (fFrames > 1)
        fPicLabel2.Caption +=
            ", " + std::to_string(fFrames) + " " + GetMsgWord(TMsgLanguageWords::RSMSG_FRAMES);
    // Taken from the original dimensions, so a reduced load does not shrink the memory figure.
    const int64_t mem = PreviewMemorySize(Params->OriginalWidth(), Params->OriginalHeight(),
                                          Params->SamplesPerPixel(), Params->BitsPerSample());
    fPicLabel3.Caption = FormatFileSize(fFileSize) + " (" + GetMsgWord(TMsgLanguageWords::RSMSG_FILE) +
                         "), " + FormatFileSize(mem) + " (" + GetMsgWord(TMsgLanguageWords::RSMSG_MEM) + ")";
    fInfoLabel2.Caption = fShowPreview ? std::string() : fPicLabel3.Caption;
}

// While the window shows, the choice goes through the host like a user's; otherwise the index is
// set and applied directly.
void TOpenRastrumDialog::ChooseZoom(int32_t ItemIndex) {
    if (fHost.Showing()) {
        fHost.UserSetItemIndex("ZoomCombo", ItemIndex);
        return;
    }
    fZoomCombo.ItemIndex = ItemIndex;
    ApplyPreviewZoom();
}

void TOpenRastrumDialog::ApplyPreviewZoom() {
    const int32_t i = fZoomCombo.ItemIndex;
    const int32_t zoom =
        i >= 0 && i < static_cast<int32_t>(fZoomValues.size()) ? fZoomValues[static_cast<size_t>(i)] : 0;
    if (zoom == 0) {
        fView->SetAutoShrink(true);
        fView->Update();
        return;
    }
    // A reduced image has too few pixels for a percentage, so the file is loaded again in full
    // first. With the preview unchecked no image is wanted and nothing is loaded.
    if (!fFullSize && zoom > 9 && fPreviewCheck.Checked)
        LoadPreview(true, true);
    // The paint lock spans both changes, so the view is not painted with shrinking already off and
    // the old zoom still set.
    fView->LockPaint();
    fView->SetAutoShrink(false);
    fView->SetZoom(zoom);
    fView->UnlockPaint();
    fHost.SyncAll();
}

void TOpenRastrumDialog::PreviewCheckClick() {
    if (fPreviewCheck.Checked) {
        // Goes through the normal selection path, so the preview is loaded again and
        // OnSelectionChange is raised too.
        DoSelectionChange();
        return;
    }
    ClearPreview();
    fView->SetZoom(100);
    fHost.SyncAll();
}

void TOpenRastrumDialog::ShowLargePreview() {
    const std::string name = PreviewFileName();
    TRSBitmap* shown = fView->GetRSBitmap();
    // Loads again when the view holds no image or a reduced one; a full image already there is
    // reused.
    if ((!shown || shown->IsEmpty() || !fFullSize) && !name.empty())
        LoadPreview(true, true);
    // Fetched again, since the load may have changed which bitmap the view holds.
    shown = fView->GetRSBitmap();
    if (!shown || shown->IsEmpty())
        return;
    auto big = TRastrumView::Create();
    big->SetCenter(true);
    big->SetEnableAlphaChannel(true);
    big->SetMouseInteract(TRSMouseInteract{TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
    big->SetBackground(GetGlobalSettings()->PreviewImageBackgroundColor());
    big->RSBitmap()->Assign(shown);
    big->Update();
    // Narrow images get 200 pixels; large ones 80 % of the screen; else their own size.
    const auto side = [](int32_t Image, int32_t Screen) {
        // On a screen 1920 wide the limit is 0.8 * 1920 = 1536: an image of 150 gives 200, one of
        // 1000 stays 1000, and one of 1600 gives 1536. Width and height are treated separately.
        if (Image < 200)
            return 200;
        if (Image >= 0.8 * Screen)
            return static_cast<int32_t>(Round(0.8 * Screen));
        return Image;
    };
    // The box, the host and the big view are locals that refer to each other by address. This
    // holds because ShowModal returns only when the window is done.
    TFormControl box;
    box.Name = "PreviewView";
    box.Kind = FK::fckWinControl;
    box.WinControl = big.get();
    TFormHost host;
    host.Caption = name;
    host.ClientWidth = side(shown->Width(), Screen().Width());
    host.ClientHeight = side(shown->Height(), Screen().Height());
    box.Bounds = TRect{0, 0, host.ClientWidth, host.ClientHeight};
    host.Controls.push_back(&box);
    host.OnResize = [&](int32_t W, int32_t H, bool) { box.Bounds = TRect{0, 0, W, H}; };
    host.ShowModal();
}

// ---- TSaveRastrumDialog ----

TSaveRastrumDialog::TSaveRastrumDialog(TComponent* AOwner)
    : TOpenRastrumDialog(AOwner), fTimer(std::make_unique<TTimer>()) {
    fShowPreview = true;
    SetFilter(DefaultFilter()); // now for saving
    // Off until DoShow starts it, so the watch runs only while the window is open.
    fTimer->SetEnabled(false);
    fTimer->SetInterval(100);
    // Names typed into the name box are noticed by this polling: each tick reads the box again
    // through FileFormatOfDialog.
    fTimer->OnTimer = [this](TObject*) { UpdateAdvancedButton(); };
    AdvancedButton().OnClick = [this] { AdvancedButtonClick(); };
}

TSaveRastrumDialog::~TSaveRastrumDialog() {
    // Takes this dialog off the component's notification list, so the component does not later
    // notify a destroyed dialog.
    SetAttachedRastrumIO(nullptr);
}

// Accepts a TRastrumIO, a TRastrumView or null; another kind of component leaves the present
// attachment as it is. The old registration is removed before the new one is made, so attaching
// the same component twice leaves one.
void TSaveRastrumDialog::SetAttachedRastrumIO(TComponent* V) {
    if (V == nullptr) {
        if (fAttached)
            fAttached->RemoveFreeNotification(this);
        fAttached = nullptr;
    } else if (dynamic_cast<TRastrumIO*>(V) || dynamic_cast<TRastrumView*>(V)) {
        if (fAttached)
            fAttached->RemoveFreeNotification(this);
        fAttached = V;
        V->FreeNotification(this);
    }
    RebuildFilter();
}

void TSaveRastrumDialog::Notification(TComponent* AComponent, TOperation Operation) {
    TOpenRastrumDialog::Notification(AComponent, Operation);
    // The attached component is going away; clearing the pointer makes AttachedIO return null from
    // here on.
    if (Operation == TOperation::opRemove && AComponent == fAttached)
        fAttached = nullptr;
}

TRastrumIO* TSaveRastrumDialog::AttachedIO() const {
    if (auto* io = dynamic_cast<TRastrumIO*>(fAttached))
        return io;
    if (auto* view = dynamic_cast<TRastrumView*>(fAttached))
        return &view->IO();
    return nullptr;
}

bool TSaveRastrumDialog::WatchTimerRunning() const {
    return fTimer->Enabled();
}

bool TSaveRastrumDialog::Execute() {
    if (ModernDialog) {
        TSaveDialog d;
        return ExecutePlain(d);
    }
    TIOParams backup;
    const TCustomControlsScope scope(*this);
    // Set anew from ExOptions on each run, before the layout, the check box and ExecuteDialog make
    // use of it.
    fShowPreview = ExOptions.Contains(TRSSaveDlgOpt::sdShowPreview);
    LayoutPreviewControls();
    RebuildFilter();
    TRastrumIO* io = AttachedIO();
    AdvancedButton().Visible = io && ExOptions.Contains(TRSSaveDlgOpt::sdShowAdvanced);
    UpdateDialogCaptions();
    PreviewCheck().Visible = fShowPreview;
    // The backup must precede UpdateAdvancedButton, which already writes a file type into the
    // attached parameters.
    if (io)
        backup.Assign(io->Params());
    // The extension of the attached image's file, \"photo.PNG\" giving \".png\", helps
    // ExecuteDialog choose the starting entry. Without an attachment the backup has its default
    // values.
    fCurrentExt = LowerCase(ExtractFileExt(backup.FileName()));
    UpdateAdvancedButton();
    const bool ok = ExecuteDialog(true);
    if (!ok) {
        // Cancelling undoes the types written by the watch and the settings made through the
        // advanced pages. The component is looked up again, since it may have been freed while the
        // dialog was open.
        if (TRastrumIO* now = AttachedIO())
            now->Params().Assign(backup);
        return false;
    }
    // A name without an extension takes the chosen entry's first one.
    std::string name = TOpenRastrumDialog::FileName();
    if (!name.empty() && ExtractFileExt(name).empty()) {
        name += ExtensionOfPattern(SelType());
        SetFileName(name);
        // The file list is rewritten along with the name, so both report the completed path.
        Files().Clear();
        Files().Add(name);
    }
    return true;
}

// Finds the format from the name's extension, else from DefaultExt, else from the chosen filter
// entry. Pages and FileType come back empty and 0 if none of them is known.
void TSaveRastrumDialog::FileFormatOfDialog(TPreviewParams& Pages, int32_t& FileType) const {
    Pages = {};
    FileType = 0;
    const std::string name = fHost.Showing() ? fHost.FileSpec() : TOpenRastrumDialog::FileName();
    std::string ext = LowerCase(ExtractFileExt(name));
    if (ext.empty())
        ext = DefaultExt.empty() || DefaultExt.front() == '.' ? DefaultExt : "." + DefaultExt;
    if (const TRSFileFormatInfo* info = ext.empty() ? nullptr : FileFormatInfoByExtension(ext)) {
        Pages = info->DialogPage;
        FileType = info->FileType;
    }
    // An extension that is present but unknown lands here as well, so \"a.xyz\" takes the format
    // of the chosen entry. A known format without pages keeps its type and does not fall through.
    if (Pages.Empty() && FileType == 0 && !SelType().empty()) {
        if (const TRSFileFormatInfo* info = FileFormatInfoByExtension(ExtensionOfPattern(SelType()))) {
            Pages = info->DialogPage;
            FileType = info->FileType;
        }
    }
}

void TSaveRastrumDialog::UpdateAdvancedButton() {
    TPreviewParams pages;
    int32_t type = 0;
    FileFormatOfDialog(pages, type);
    // The attached parameters follow the dialog's format at each call; Execute puts the old ones
    // back on cancel.
    if (TRastrumIO* io = AttachedIO())
        io->Params().SetFileType(type);
    TFormControl& button = AdvancedButton();
    const bool enabled = !pages.Empty();
    // The timer comes here about ten times a second, so the window is synced only when the state
    // really changes.
    if (button.Enabled != enabled) {
        button.Enabled = enabled;
        fHost.Sync(button);
    }
}

void TSaveRastrumDialog::AdvancedButtonClick() {
    TRastrumIO* io = AttachedIO();
    TPreviewParams pages;
    int32_t type = 0;
    // Worked out afresh, as the name may have changed since the last tick and the button's state
    // may lag behind it.
    FileFormatOfDialog(pages, type);
    if (!io || pages.Empty())
        return;
    io->Params().SetFileType(type);
    io->DoPreviews(pages);
}

void TSaveRastrumDialog::DoShow() {
    TOpenRastrumDialog::DoShow();
    fTimer->SetEnabled(true);
}

void TSaveRastrumDialog::DoClose() {
    // The watch stops with the window: the attached component keeps the type it had when
    // the dialog closed.
    fTimer->SetEnabled(false);
    TOpenRastrumDialog::DoClose();
}

void TSaveRastrumDialog::DoTypeChange() {
    // The name must get its new extension first, because UpdateAdvancedButton reads the format
    // from the name box. The OnTypeChange handler runs last and finds both up to date.
    SyncFileNameExtension();
    UpdateAdvancedButton();
    TOpenRastrumDialog::DoTypeChange();
}

void TSaveRastrumDialog::SyncFileNameExtension() {
    if (!fHost.Showing())
        return;
    const std::string typed = fHost.FileSpec();
    // The rs:: prefix is needed: inside the class the plain name means this method, which hides
    // the function of the same name.
    const std::string synced = rs::SyncFileNameExtension(typed, SelType());
    if (synced != typed)
        fHost.SetFileSpec(synced);
}

} // namespace rs
