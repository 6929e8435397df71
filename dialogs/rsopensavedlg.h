#pragma once
// The components' own open and save dialogs: a file dialog (the platform's form host in
// its file-dialog form) with a preview panel beside the list (an image view, the zoom
// choice, a large-preview button and three information lines) and a strip below it (the
// "Preview" check box, "Advanced..." and two information lines). The rules they follow
// that need no window are plain functions, shared by the dialogs and their tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "component.h"
#include "dialogs.h"
#include "formhost.h"
#include "rsdefs.h"
#include "stringlist.h"
#include "tset.h"

namespace rs {

class TFont;
class TIOParams;
class TRastrumIO;
struct TIOFileDialogRequest;
class TRastrumView;
class TTimer;

// The chosen names of a multi-selection as the file name text holds them: the folder, then
// the names, separated by NUL characters (ExplorerStyle) or by spaces, ended by an empty
// item. A single item is itself the whole name; otherwise each name is joined to the folder
// (a "/" added when the folder lacks one) unless it is already absolute (starts with "/").
std::vector<std::string> ParseDialogFileNames(std::string_view Buffer, bool ExplorerStyle);

// The first extension of a filter entry's patterns: from the first "." up to the first ";"
// (".jpg" for "*.jpg;*.jpeg"); "" when there is no ".".
std::string ExtensionOfPattern(std::string_view Patterns);

// The typed name after the user chose the filter entry with NewPatterns: its extension
// replaced by that entry's first one when the extension is a registered image format;
// a name without an extension, or with one no format registers, stays as typed.
std::string SyncFileNameExtension(const std::string& Typed, std::string_view NewPatterns);

// The start folder as the dialogs store it: one trailing "/" dropped, the root "/" kept.
std::string DialogInitialDir(std::string Dir);

// The memory a previewed image takes, as the information line shows it: rows of 1 bit per
// pixel for black and white (one sample of one bit), 24 bits otherwise, aligned to 32 bits,
// computed in floating point and truncated.
int64_t PreviewMemorySize(int32_t Width, int32_t Height, int32_t SamplesPerPixel, int32_t BitsPerSample);

// The save filter without the formats this build cannot write: their entries go, and the
// combined entries lose their patterns (and the list in their description).
std::string WritableFilterOnly(const std::string& Filter);

// View modes of the file list: the list for the icon modes, the detail view for
// rsdvDetails (the others have no meaning here and are only stored).
enum class TRSCommonDialogView : uint8_t {
    rsdvDefault = 0,
    rsdvSmallIcons = 1,
    rsdvMediumIcons = 2,
    rsdvLargeIcons = 3,
    rsdvExtraLargeIcons = 4,
    rsdvTiles = 5,
    rsdvList = 6,
    rsdvDetails = 7,
};
enum class TRSDBorderStyle : uint8_t {
    rspsDefault = 0,
    rspsCropped = 1,
    rspsCropShadow = 2,
    rspsSoftShadow = 3
};
enum class TRSPreviewSize : uint8_t { rsspDefault = 0, rsspTall = 1, rsspLarge = 2 };

// OnPreviewFile: replaces the dialog's own loading; Viewer is the preview view, ParamsOnly
// asks for the file's parameters alone.
using TRSFileDlgPreviewEvent =
    std::function<void(TObject* Sender, TObject* Viewer, const std::string& FileName, bool ParamsOnly)>;
using TRSCanCloseEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// The base of the file dialogs: the window's look and its open and close notices.
class TRSCommonDialog : public TComponent {
  public:
    explicit TRSCommonDialog(TComponent* AOwner = nullptr);
    ~TRSCommonDialog() override;

    bool Ctl3D = false;
    int32_t HelpContext = 0;
    bool ShowPlacesBar = true; // the places beside the list
    TRSCommonDialogView FileView = TRSCommonDialogView::rsdvDefault;
    // False leaves out the strip below the list and the preview's lines and zoom choice.
    bool ExtendedDialog = true;
    std::function<void(TObject* Sender)> OnClose;
    std::function<void(TObject* Sender)> OnShow;

    // True while the dialog's window is up.
    bool Showing() const { return fHost.Showing(); }
    virtual bool Execute() = 0;

    // The window (tests drive it through the host's User... members).
    TFormHost& Host() { return fHost; }

  protected:
    virtual void DoClose();
    virtual void DoShow();
    TFormHost fHost;
    TFormFileDialog fFile;
    std::unique_ptr<TFont> fFont; // the dialog font, pinned
};

class TWinControl;

// The preview's thumbnail strip for a file of several frames: its frames in a row, read when
// shown, one selected, played one after the other. The multi-image view makes it (a floor
// above this one installs the maker at start-up: RegisterOpenDialogStrip); without a maker the
// preview shows a file's first frame.
class IRSFrameStrip {
  public:
    virtual ~IRSFrameStrip() = default;
    // The control the dialog places where its view is.
    virtual TWinControl& StripControl() = 0;
    // Lists FileName's frames (the resolution fix-ups as given); the frame count.
    virtual int32_t ShowFrames(const std::string& FileName, bool AutoAdjustDPI, bool FilteredAdjustDPI) = 0;
    virtual void ClearFrames() = 0;
    virtual int32_t FrameCount() = 0;
    virtual void SelectFrame(int32_t Index) = 0;
    // Frame Index's parameters, the frame read first (nullptr when there is no such frame).
    virtual const TIOParams* FrameParams(int32_t Index) = 0;
    virtual bool Playing() const = 0;
    virtual void SetPlaying(bool Value) = 0;
    // A frame was selected (by the user, or by SelectFrame).
    std::function<void(int32_t Index)> OnFrameSelect;
};
using TRSFrameStripMaker = std::function<std::unique_ptr<IRSFrameStrip>()>;
// Installs the maker of the strip dialogs made from now on show, and returns the previous one.
TRSFrameStripMaker SetOpenDialogStripMaker(TRSFrameStripMaker Maker);

class TOpenRastrumDialog : public TRSCommonDialog {
  public:
    explicit TOpenRastrumDialog(TComponent* AOwner = nullptr);
    ~TOpenRastrumDialog() override;

    // The filter text ("Description|patterns|..."), built by DefaultFilter while AutoSetFilter.
    const std::string& Filter() const { return fFilter; }
    void SetFilter(const std::string& V) { fFilter = V; }
    // 1-based; while shown, the entry the user has chosen.
    int32_t FilterIndex() const;
    void SetFilterIndex(int32_t V) { fFilterIndex = V; }
    // The file type whose entry is chosen first (-1: none).
    int32_t FilterDefault = -1;
    bool AutoSetFilter() const { return fAutoSetFilter; }
    void SetAutoSetFilter(bool V);
    int32_t AutoSetFilterFileType() const { return fAutoSetFilterFileType; }
    void SetAutoSetFilterFileType(int32_t V);
    TRSShowFormats ShowFormats() const { return fShowFormats; }
    void SetShowFormats(TRSShowFormats V);
    // Entries appended by the filter builder ("Name|patterns|...").
    std::string ExtendedFilters;
    const std::string& InitialDir() const { return fInitialDir; }
    void SetInitialDir(const std::string& V) { fInitialDir = DialogInitialDir(V); }
    std::string Title;
    std::string DefaultExt; // with or without its dot
    // While shown: the path of the current selection.
    std::string FileName() const;
    void SetFileName(const std::string& V) { fFileName = V; }
    TOpenOptions Options{TOpenOption::ofHideReadOnly, TOpenOption::ofEnableSizing};
    bool AlwaysAnimate() const { return fAlwaysAnimate; }
    void SetAlwaysAnimate(bool V);
    bool ShowAllFrames = true;
    TRSDBorderStyle PreviewBorderStyle = TRSDBorderStyle::rspsDefault;
    TRSPreviewSize PreviewSize = TRSPreviewSize::rsspDefault;
    TResampleFilter ZoomFilter() const { return fZoomFilter; }
    void SetZoomFilter(TResampleFilter V);
    bool AutoAdjustDPI = false;
    bool FilteredAdjustDPI = false;
    bool GetExifThumbnail = false;
    // The plain file dialog of the dialog service, without the preview.
    bool ModernDialog = false;
    std::function<void(TObject* Sender)> OnSelectionChange;
    std::function<void(TObject* Sender)> OnFolderChange;
    std::function<void(TObject* Sender)> OnTypeChange;
    TRSCanCloseEvent OnCanClose;
    std::function<void(TObject* Sender)> OnCreateCustomControls;
    std::function<void(TObject* Sender)> OnDestroyCustomControls;
    TRSFileDlgPreviewEvent OnPreviewFile;

    // Every chosen name after Execute (FileName is the first).
    TStringList& Files() { return fFiles; }
    const TStringList& Files() const { return fFiles; }
    TStringList& HistoryList() { return fHistoryList; }
    // The frame last chosen in the thumbnail strip (0 when none was).
    int32_t SelectedFrame = 0;

    // The filter for the current settings, from the format registry.
    std::string DefaultFilter() const;
    bool Execute() override;

    // The preview's view, the panels' control records (by their names: "ZoomCombo",
    // "PicLabel1".."PicLabel3", "InfoLabel1", "InfoLabel2", "PreviewCheck",
    // "AdvancedButton", "PreviewButton", "PlayButton", "RastrumMView" the strip's place).
    TRastrumView& View() { return *fView; }
    // The thumbnail strip a file of several frames is shown in with ShowAllFrames (nullptr
    // without a maker). The play button plays it while down; a frame selected there becomes
    // SelectedFrame and fills the lines.
    IRSFrameStrip* Strip() { return fStrip.get(); }
    TFormControl& Control(const std::string& Name);
    // Whether the preview holds the file at its full size (not a reduced load).
    bool PreviewFullSize() const { return fFullSize; }
    // The zoom list's choice as the user makes it (0: "Fit").
    void ChooseZoom(int32_t ItemIndex);
    // The large preview of the file; its window is a form host too.
    void ShowLargePreview();

  protected:
    virtual bool IsSaveDialog() const { return false; }
    // The info panel's "Advanced..." button and preview check box.
    TFormControl& AdvancedButton() { return fAdvancedButton; }
    TFormControl& PreviewCheck() { return fPreviewCheck; }
    // The dialog service's plain dialog (ModernDialog) with the settings; D is an open or a
    // save dialog.
    bool ExecutePlain(TOpenDialog& D);
    // OnCreateCustomControls now, OnDestroyCustomControls when the scope ends.
    struct TCustomControlsScope {
        explicit TCustomControlsScope(TOpenRastrumDialog& Dialog);
        ~TCustomControlsScope();
        TOpenRastrumDialog& D;
    };
    // Runs the window with the save or open form; true with names chosen.
    bool ExecuteDialog(bool Save);
    virtual void DoSelectionChange();
    virtual void DoFolderChange();
    virtual void DoTypeChange();
    virtual bool DoCanClose();
    void DoClose() override;
    void DoShow() override;
    virtual void ApplyPreviewZoom();
    bool LoadPreview(bool LoadImage, bool FullSize);
    void ShowFileInfo(const TIOParams* Params);
    void ClearPreview();
    void LayoutPreviewControls();
    void UpdateDialogCaptions();
    // The patterns of the chosen entry ("*.jpg;*.jpeg").
    std::string SelType() const { return fSelType; }
    // The patterns of the 1-based entry of the filter in use.
    std::string PatternsOf(int32_t Index) const;
    // Filter := DefaultFilter while AutoSetFilter.
    void RebuildFilter();

    bool fShowPreview = true;
    std::string fCurrentExt; // set by the save dialog

  private:
    std::string PreviewFileName() const;
    void AddControl(TFormControl& C, std::string Name, TFormControlKind Kind, std::string Parent,
                    TRect Bounds);
    void PreviewCheckClick();
    // The strip (rsopensavedlg_strip.cpp): made with the dialog; shown for Name in the view's
    // place when it lists several frames (true), else hidden.
    void MakeStrip();
    bool ShowStripOf(const std::string& Name);
    void HideStrip();
    void PlayButtonClick();
    void StripFrameSelect(int32_t Index);

    std::string fFilter;
    int32_t fFilterIndex = 1;
    int32_t fCurIndex = 1;
    bool fAutoSetFilter = true;
    int32_t fAutoSetFilterFileType = -1;
    TRSShowFormats fShowFormats = TRSShowFormats::rssfImagesAndVideos;
    std::string fInitialDir;
    std::string fFileName;
    bool fAlwaysAnimate = false;
    TResampleFilter fZoomFilter;
    TStringList fFiles;
    TStringList fHistoryList;
    std::string fSelType;
    std::string fSelected; // the path the list's selection names
    int64_t fFileSize = 0;
    int32_t fFrames = 1;
    bool fFullSize = false;
    bool fInSelectionChange = false;

    std::unique_ptr<TRastrumView> fView;
    TFormControl fInfoLabel1, fInfoLabel2, fAdvancedButton, fPreviewCheck;
    TFormControl fPicLabel1, fPicLabel2, fPicLabel3, fZoomCombo, fPreviewButton, fPlayButton, fViewBox;
    std::unique_ptr<IRSFrameStrip> fStrip;
    TFormControl fStripBox;
    std::vector<int32_t> fZoomValues;
};

enum class TRSSaveDlgOpt : uint8_t { sdShowPreview = 0, sdShowAdvanced = 1 };
using TRSSaveDlgOpts = TSet<TRSSaveDlgOpt, 8>;

// The save dialog: the open dialog in its save form with "Advanced...", which opens the
// save-parameters dialog of the chosen format for the attached component; Cancel undoes
// what it changed there.
class TSaveRastrumDialog : public TOpenRastrumDialog {
  public:
    explicit TSaveRastrumDialog(TComponent* AOwner = nullptr);
    ~TSaveRastrumDialog() override;

    TRSSaveDlgOpts ExOptions{TRSSaveDlgOpt::sdShowPreview, TRSSaveDlgOpt::sdShowAdvanced};
    bool AutoMultiOnly = true;
    // The component whose save parameters "Advanced..." edits: an I/O component or an
    // image view (its I/O component). Null detaches; the component must outlive the
    // attachment (Notification clears it when the component goes).
    TComponent* AttachedRastrumIO() const { return fAttached; }
    void SetAttachedRastrumIO(TComponent* V);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    bool Execute() override;
    // The page set and file type the dialog's current name (or chosen entry) stands for.
    void FileFormatOfDialog(TPreviewParams& Pages, int32_t& FileType) const;
    void UpdateAdvancedButton();
    void AdvancedButtonClick();
    // The watch timer runs while the window is up (every 100 ms) and stops when it closes.
    bool WatchTimerRunning() const;

  protected:
    bool IsSaveDialog() const override { return true; }
    void DoTypeChange() override;
    void DoShow() override;
    void DoClose() override;
    virtual void SyncFileNameExtension();

  private:
    TRastrumIO* AttachedIO() const;
    TComponent* fAttached = nullptr;
    std::unique_ptr<TTimer> fTimer;
};

// What the components' ExecuteOpenDialog and ExecuteSaveDialog set on a dialog: the plain
// dialog of the dialog service when the global UseWindowsOpenSaveDialogs says so, the start
// folder and name, resizing, the formats, a given filter (which stops the registry's), the
// entries, the title when one is given, and the component's resolution fix-ups.
void SetUpComponentFileDialog(TOpenRastrumDialog& D, const TIOFileDialogRequest& Request, bool AutoAdjustDPI,
                              bool FilteredAdjustDPI);
// Installs the dialogs above as the I/O component's (SetIOFileDialog); RegisterDialogsUnit
// calls it.
void RegisterIOFileDialogs();

} // namespace rs
