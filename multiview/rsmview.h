#pragma once
// The thumbnail view (TRSCustomMView, and TRastrumMView, the class programs place): a window
// control that shows the entries of its multi-image container as a grid of thumbnail cells
// (or one entry at a time), with per-entry accessors, insertion, removal and replacement of
// images, scrolling and hit tests.
//
// Construction is two-phase like the image view's: Create runs the constructor, then Init.
// The model (entries, layout, selection) works without showing the window: a view with
// PaintWhenOffScreen set lays itself out at its own size as if it sat in a window.
//
// Geometry comes only from rsmlayout.h, through LayoutParams(): the view fills the
// snapshot in one place, and arranging, hit tests and scrolling read it.
//
// Not yet here (their calls are neutral): background loading and its events, painting of
// the cells, texts, the caches, the transition engine (a TransitionEffect other than none
// acts as none), the full selection model (one selected index plus a list when
// EnableMultiSelect is set), keys, styles and the in-place editor.
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "datetime.h"
#include "rsgestureevent.h"
#include "rsioview.h"
#include "rsmcellcontrols.h"
#include "rsmdisplaycaches.h"
#include "rsmlayout.h"
#include "rsmloadoptions.h"
#include "rsmselectoptions.h"
#include "rsmsortkeys.h"
#include "rsmviewbuttons.h"
#include "rsmviewevents.h"
#include "rsmviewtypes.h"
#include "rsundoevents.h"
#include "rsview.h"
#include "theme.h"

namespace rs {

class TBitmap;
class TFont;
class TEdit;
class TMenuItem;
class TPopupMenu;
class TRSAnimation;
class TRSGestureHandler;
class TRSViewerGestures;
class TRSTextEditSession;
class TRastrumMIO;
class IRSMIOTarget;
class TRSMultiBitmap;
class TRSImageInfo;
class TRSVSoftShadow;
class IRSTransitionScheduler;
class IRSTransitionOwner;
class TRSTransitionEffects;
enum class TRSTransitionType : uint8_t;   // rstransitiontypes.h
enum class TRSTransitionTiming : uint8_t; // rstransitiontypes.h
class TIOParams;
class TRastrumIO;
class TStream;
class TRSBaseBitmap;
class TRSBitmap;
class TRSVirtualImageList;
class TRSPdfViewerInteraction;
class TRSMDiskCache;
class TRSCachedIconList;
class TRSMCellLook;
struct TRSMLayoutSettings;
class TRSMDisplayCaches;
class TRSMLoadQueue;
class TRSMSelection;
class IRSMSelectionHost;
class TRSMMouse;
class IRSMMouseHost;
struct TRSMDragScrollAxes;
class TRSMLoaderPool;
class TRSMViewCellControls;
class TRSMTextColumns;
class IRSMTextColumnsHost;
class IRSMEntryEditHost;
class IRSMEntryTextsHost;
class IRSMViewCellControlsHost;
class IRSMCellLookHost;
class IRSMFillingHost;
class IRSMLoadingHost;
class IRSMEntryLoaderHost;
class IRSMViewNoticesHost;
class IRSMViewAccessHost;
class IRSMSnapshotHost;
class IRSMStylingHost;
class IRSMEntryContentHost;
class IRSMGridHost;
class TRastrumView;
class TRastrumProc;
class TRSPortableDevices;
class TDisplayNameKeys;
class TTimer;
class TCanvas;
class TStrings;

// TextTokenKind, TextTokenOf, LocaleDateText: rsmentrytexts.h.
// DisplayFileName: rsmsortkeys.h.
// GetFileSizeAndDates, ReadFileInfo: rsmfilling.h.

// TRSMLargeImageMethod, TRSMIOOptionEx: rsmloadoptions.h.

// One background loader (rsmview_loader.cpp): an asynchronous I/O component and its bitmap.

// TRSMSelectMode: rsmsortkeys.h.

// The thumbnail view's gesture options are the image view's.
using TRSMViewerGestures = TRSViewerGestures;
// TRSFolderImageType: rsmviewtypes.h.

// The mouse actions, the options of selecting several images, the keys' actions and the
// keyboard's moves (TRSSeek): rsmselectoptions.h; the events and their types: rsmviewevents.h.

// Keys of sorting the entries: rsmsortkeys.h.

// The playback clock: asked for one timer message (id 1) after IntervalMs; 0 cancels.
using TRSMPlayTimerHook = std::function<void(int32_t IntervalMs)>;

// The rules a folder fill lists by (TRSFillRules): rsmfilling.h.

// A derived view's own block of a snapshot, written or read at the stream's position.
using TRSProcessStreamEvent = std::function<void(TObject* Sender, TStream& Stream, uint8_t Version)>;

class TRastrumFolderMView;
class TRSCustomMView;

enum class TRSVButton : uint8_t;         // an image view's overlay buttons (rsxbuttons.h)
enum class TMsgLanguageWords : uint16_t; // the message words (rsmsgwords.h)

// Which right clicks open a view's built-in context menu (PopupMenus): rsmselectoptions.h.

// Fills Menu (already cleared) with the commands of the item groups Items for View, the
// groups parted by lines. Identifier tells the menus apart: 12000 (a view's empty space),
// 12001 (its images), 12002 and 12003 (a folder view's); the items carry it as their Tag.
using TRSMViewPopupMenuFiller = std::function<void(TPopupMenu& Menu, TRSCustomMView& View,
                                                   const TRastrumMViewButtons& Items, int32_t Identifier)>;
// Installs Filler (nullptr goes back to the built-in one, which offers the view's own
// commands: selecting, styles, text columns, zoom, sorting, folder commands, print
// preview, rotating and flipping, the processing previews, and file and clipboard commands).
void SetMViewPopupMenuFiller(TRSMViewPopupMenuFiller Filler);
// Clears Menu and fills it through the installed filler.
void FillMViewPopupMenu(TPopupMenu& Menu, TRSCustomMView& View, const TRastrumMViewButtons& Items,
                        int32_t Identifier);
// The menus of a layer list: a view whose class name is "TRastrumLayerMView" (a program's
// descendant that shows the layers of its attached image view, one entry per layer). Its
// right clicks fill the menu with the settings' LayerMViewDefaultPopupMenu (identifier
// 12004) or, on an entry, LayerMViewSelectionPopupMenu (12005) through the installed
// filler: the layer commands of the attached image view. Without a filler (nullptr) the
// menu stays empty and is not shown; the thumbnail view has no layer commands of its own.
using TRSLayerMViewPopupMenuFiller = std::function<void(
    TPopupMenu& Menu, TRSCustomMView& View, const TRastrumLayerMViewButtons& Items, int32_t Identifier)>;
void SetLayerMViewPopupMenuFiller(TRSLayerMViewPopupMenuFiller Filler);
// The sort keys the built-in menus offer, with their captions, in menu order.
struct TRSMPopupSortKey {
    const char* Caption;
    TRSRastrumMViewSortBy By;
};
const std::vector<TRSMPopupSortKey>& MViewPopupSortKeys();
// The built-in menus' items are command rows (rscommands.h; rsmviewcommands.h tells the
// scheme): the thumbnail view's rows are named "mview.<command>" and run on a thumbnail view.
inline constexpr std::string_view kMViewCommandOwner = "mview";
// Registers (again) the thumbnail view's rows (rsmview_commands.cpp); the first view
// registers them when they are not registered.
void RegisterThumbnailViewCommands();
// The category of Owner's rows of a menu group ("mview.Select").
std::string MViewPopupCategory(std::string_view Owner, TRastrumMViewButton Group);
// Adds the items of Owner's rows of Group bound to View to Menu (the columns and the sort
// keys in a sub-menu, the sort direction below a line in it); false when Owner has no row of
// that group.
bool AddMViewPopupGroup(TMenuItem& Menu, TRSCustomMView& View, std::string_view Owner,
                        TRastrumMViewButton Group);

class TRSCustomMView : public TRSView,
                       public IRSMultiBitmapOwner,
                       public TStyledControl,
                       public TRSMViewEvents {

  public:
    explicit TRSCustomMView(TComponent* AOwner = nullptr);
    ~TRSCustomMView() override;
    template <class T = TRSCustomMView, class... Args> static std::unique_ptr<T> Create(Args&&... A) {
        auto v = std::make_unique<T>(std::forward<Args>(A)...);
        v->Init();
        return v;
    }
    virtual void Init();

    // --- the container ---
    TRSMultiBitmap& RSMBitmap() { return *fMBitmap; }
    // Shows an application's container (not freed by the view; its owner becomes the
    // view), or with nullptr a new own one (an outside container gets its owner cleared).
    // The loads are cancelled, the multi-image I/O component is made anew on its next use
    // and the display copies are made for the new entries.
    void SetExternalMBitmap(TRSMultiBitmap* Value);
    bool MBitmapIsExternal() const { return fOwnMBitmap == nullptr; }
    int32_t ImageCount() const;
    // The entries the filter lets through while a filter is in force, else ImageCount.
    int32_t FilteredCount() const;
    int32_t UnfilteredCount() const { return FilteredCount(); }

    // --- window, client and locks ---
    // Lay out and refresh without a parent window (tests and pictures made offscreen).
    bool PaintWhenOffScreen() const { return fPaintWhenOffScreen; }
    void SetPaintWhenOffScreen(bool Value) { fPaintWhenOffScreen = Value; }
    int32_t ClientWidth() const;
    int32_t ClientHeight() const;
    void LockPaint() override;
    // The outermost unlock refreshes (keeping the current image in view when
    // SelectedImageAlwaysVisible); returns the depth left.
    int32_t UnlockPaint() override;
    // Unlocks without refreshing.
    int32_t NPUnlockPaint() override;
    int32_t LockPaintCount() const;
    virtual void LockUpdate();
    virtual int32_t UnlockUpdate() { return UnlockUpdateEx(); }
    int32_t UnlockUpdateEx();
    int32_t LockUpdateCount() const;
    void Update() override;
    // The full refresh: arrange, clamp the scroll position, set the bars, repaint. Does
    // nothing while paint or update is locked, while a refresh runs or without a window.
    void UpdateEx(bool UpdateCache, bool RepositionSelection);

    // --- layout properties ---
    TRSMLayout LayoutParams() const;
    int32_t ThumbWidth() const;
    void SetThumbWidth(int32_t Value);
    int32_t ThumbHeight() const;
    void SetThumbHeight(int32_t Value);
    void SetThumbnailSize(int32_t Width, int32_t Height, bool SetImageSize = false);
    double Zoom() const;
    // 0 is ignored; a negative value is a wanted cell height in pixels.
    void SetZoom(double Value);
    int32_t HorizBorder() const;
    void SetHorizBorder(int32_t Value);
    int32_t HorzBorder() const;
    void SetHorzBorder(int32_t Value) { SetHorizBorder(Value); }
    int32_t VertBorder() const;
    void SetVertBorder(int32_t Value);
    int32_t UpperGap() const;
    void SetUpperGap(int32_t Value);
    int32_t BottomGap() const;
    void SetBottomGap(int32_t Value);
    int32_t LeftGap() const;
    void SetLeftGap(int32_t Value);
    int32_t RightGap() const;
    void SetRightGap(int32_t Value);
    int32_t SideGap() const;
    void SetSideGap(int32_t Value);
    int32_t TextMargin() const;
    void SetTextMargin(int32_t Value);
    int32_t TextBlockWidth() const;
    void SetTextBlockWidth(int32_t Value);
    int32_t GridWidth() const;
    void SetGridWidth(int32_t Value);
    int32_t CurrentGridWidth() const;
    TRSMStyle Style() const;
    virtual void SetStyle(TRSMStyle Value);
    TRSMDisplayMode DisplayMode() const;
    // While playing only the mode restored at the stop changes.
    void SetDisplayMode(TRSMDisplayMode Value);
    // The entry shown in mdSingle (kept apart from the selection).
    int32_t VisibleFrame() const { return fFrame; }
    // Ignored when unchanged or out of range. With a TransitionEffect the client area as it
    // was goes over into the new frame in TransitionDuration milliseconds (the refresh comes
    // when the transition ends); otherwise the view refreshes at once.
    void SetVisibleFrame(int32_t Value);
    TRSTransitionType TransitionEffect() const;
    void SetTransitionEffect(TRSTransitionType Value);
    int32_t TransitionDuration() const;
    void SetTransitionDuration(int32_t Value);
    bool TransitionRunning() const;
    // The clock and timer of the transitions (tests give their own; default: the platform's).
    // Takes effect before the first transition.
    void SetTransitionScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler);
    // Playback: the entries one after the other in mdSingle, each for its delay (DTime)
    // divided by PlaySpeed (at least 10 ms; a GIF frame without delay 100 ms). Starting
    // saves the display mode and the current image, stopping restores them; the end of
    // the list without PlayLoop stops on frame 0 without the restore.
    bool Playing() const;
    void SetPlaying(bool Value);
    bool PlayLoop() const;
    void SetPlayLoop(bool Value);
    double PlaySpeed() const;
    void SetPlaySpeed(double Value);
    // Replaces the window's timer 1 as playback's clock (tests drive a clock of their own);
    // an empty hook gives the window's timer back.
    void SetPlayTimerHook(TRSMPlayTimerHook Hook);
    // Timer 1 takes the next playback step.
    void TimerMessage(int32_t Id) override;
    bool ShowText() const;
    void SetShowText(bool Value);
    bool RightToLeft() const;
    void SetRightToLeft(bool Value);
    // The grid runs right to left: RightToLeft in the grid display mode.
    bool IsRightToLeft() const;
    const TRSMThumbnailOptionsEx& ThumbnailOptionsEx() const;
    void SetThumbnailOptionsEx(const TRSMThumbnailOptionsEx& Value);
    TRSVSoftShadow& SoftShadow();
    TFont& TopTextFont();
    TFont& InfoTextFont();
    TFont& BottomTextFont();
    // The same fonts, read only.
    const TFont& DefaultTopTextFont() const;
    const TFont& DefaultInfoTextFont() const;
    const TFont& DefaultBottomTextFont() const;
    // A change of a text font: ParentFont goes off and the line is measured again (shown
    // when its default text is set or it had room).
    void TopTextFontChanged();
    void InfoTextFontChanged();
    void BottomTextFontChanged();
    // The line's height anew: 0 unless Show; else measured from its font (with TextMargin),
    // or left for the next layout to measure while the view has no window.
    void UpdateTopTextHeight(bool Show);
    void UpdateInfoTextHeight(bool Show);
    void UpdateBottomTextHeight(bool Show);
    // The heights of the three lines (0: no line; -13: measured at the next layout).
    int32_t TopTextHeight() const;
    int32_t InfoTextHeight() const;
    int32_t BottomTextHeight() const;
    // The height of a text line in use, measured from its font.
    int32_t MeasureTextLine(const TFont& Font) const;
    double DPIFactor() const;
    const std::string& Filter() const;
    void SetFilter(const std::string& Value);
    TRSStoreType StoreType() const;
    // rstFastThumb also switches the display cache on.
    void SetStoreType(TRSStoreType Value);
    TResampleFilter ThumbnailResampleFilter() const;
    // At design time the preview is made again with the new filter.
    void SetThumbnailResampleFilter(TResampleFilter Value);
    int32_t ThumbnailClipping() const;
    void SetThumbnailClipping(int32_t Value);
    bool SelectedImageAlwaysVisible() const { return fSelectedImageAlwaysVisible; }
    void SetSelectedImageAlwaysVisible(bool Value) { fSelectedImageAlwaysVisible = Value; }
    int32_t ThreadPoolSize() const;
    void SetThreadPoolSize(int32_t Value);

    // --- geometry (rsmlayout.h over LayoutParams) ---
    TPoint ThumbSizeInfo(TRSThumbSizeType Data, bool CheckSoftShadow = false) const;
    int32_t CalcGridWidth() const;
    int32_t CalcGridHeight() const;
    TPoint GridOrigin() const;
    // The room a cell keeps around its image area (texts included), from the layout.
    TRect GetThumbGaps() const;
    // Lays the entries out (X, Y, row, col, Filtered) and sizes the scrolled area.
    void ArrangeThumbnails();
    int32_t VirtualWidth() const { return fVWidth; }
    int32_t VirtualHeight() const { return fVHeight; }
    // Whether FileName (entry idx) is hidden by the filter.
    bool IsFilteredOut(const std::string& FileName, int32_t idx);

    // --- scrolling ---
    // The current image's (or in mdSingle the shown frame's) cell in the middle of the
    // client area.
    void CenterSelected();
    void CenterFrame();
    int32_t MaximumViewX() const { return std::max(fVWidth - ClientWidth(), 0); }
    int32_t MaximumViewY() const { return std::max(fVHeight - ClientHeight(), 0); }
    int32_t ViewX() const { return fViewX; }
    int32_t ViewY() const { return fViewY; }
    void SetViewX(int32_t Value);
    void SetViewY(int32_t Value);
    void SetViewXY(int32_t X, int32_t Y);
    TPoint MaxViewXY() const;

    // --- hit tests ---
    int32_t ImageAtPos(int32_t x, int32_t y, bool checkBounds = true);
    int32_t ImageAtPoint(int32_t x, int32_t y, bool ViewRelative, bool CheckBounds);
    int32_t ImageAtPointNotify(int32_t x, int32_t y, bool ViewRelative, bool CheckBounds);
    int32_t ImageAtGridPos(int32_t row, int32_t col);
    int32_t InsertingPoint(int32_t x, int32_t y);
    bool IsVisible(int32_t idx);
    // Raises ERSException "Invalid index" outside the entries.
    bool IsVisibleInRect(int32_t idx, const TRect& Rect);
    // Whether an entry's cell of size Cell (client coordinates) meets Rect: the test of
    // IsVisibleInRect with the cell size measured once by the caller.
    bool IsCellInRect(const TRSImageInfo& Info, const TPoint& Cell, const TRect& Rect) const;
    // The index range [first, last) of the entries a paint of Client has to look at.
    std::pair<int32_t, int32_t> CandidateRange(int32_t Count, const TPoint& Cell, const TRect& Client);

    // --- selection (rsmview_select.cpp: the one selection model) ---
    // The current image (-1: none); writing selects it alone (SetSelectedImageEx).
    int32_t SelectedImage() const;
    void SetSelectedImage(int32_t idx) { SetSelectedImageEx(idx, false); }
    void SetSelectedImageEx(int32_t idx, bool Invalidate);
    bool EnableMultiSelect() const;
    void SetEnableMultiSelect(bool Value);
    // While set a selection step adds to the selection instead of replacing it.
    bool MultiSelecting() const;
    void SetMultiSelecting(bool Value);
    const TRSMultiSelectionOptions& MultiSelectionOptions() const;
    void SetMultiSelectionOptions(const TRSMultiSelectionOptions& Value);
    // Two options as properties of their own, each the negation of its option:
    // rsmoDontSortMultiSelection and rsmoHideSelectionRect.
    bool MultiSelectedImagesAutoSort() const;
    void SetMultiSelectedImagesAutoSort(bool Value);
    bool TrackMouseSelection() const;
    void SetTrackMouseSelection(bool Value);
    void SetMultiSelectionOption(TRSMultiSelectionOption Option, bool On);
    const TRSMMouseInteract& MouseInteract() const;
    void SetMouseInteract(const TRSMMouseInteract& Value);
    bool CheckThumbBoundsOnSelect() const;
    void SetCheckThumbBoundsOnSelect(bool Value);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool Value) { fReadOnly = Value; }
    // The image the last press hit (-1: none).
    int32_t MouseDownThumbIndex() const;
    // The selection step every way of selecting goes through: replaces the selection, or
    // adds to it (toggles an already selected image off) while MultiSelecting is set.
    void AddToSelection(int32_t idx, bool Invalidate = false);
    void DeselectNoUpdate(bool Invalidate = false);
    void Deselect() override;
    bool IsSelected(int32_t idx) const;
    void SelectImage(int32_t idx);
    void UnselectImage(int32_t idx);
    void ToggleSelectImage(int32_t idx);
    void SelectAll();
    // Between the two every selection only adds to the list; nothing becomes current
    // until EndSelectImages makes the last listed image current.
    void BeginSelectImages();
    void EndSelectImages();
    // The listed image i (sorted first unless rsmoDontSortMultiSelection); without
    // EnableMultiSelect index 0 is the current image. -1 out of range.
    int32_t MultiSelectedImages(int32_t i);
    int32_t MultiSelectedImagesCount() const;
    std::vector<int32_t> MultiSelectedImagesList();
    // The images an edit command works on: the listed ones, or the current one alone.
    std::vector<int32_t> EditTargetImages();
    void MultiSelectSortList();
    // The first image whose file name equals sFilename, ASCII case ignored; -1 for none.
    int32_t FilenameToIndex(const std::string& sFilename);
    std::string SelectedFilename();
    void SetSelectedFilename(const std::string& Value);
    // Replaces Dest's lines by the selected file names (list order, sorted first; empty
    // names left out), or the current image's; returns Dest's count.
    int32_t SelectedFilenames(TStrings& Dest);
    // Replaces each line (a file name) by the decimal ID of its image (FilenameToIndex).
    void FilenamesToImageIDs(TStrings& List);

    // --- check boxes (the entry's Checked flag) ---
    TRSMCheckboxType Checkboxes() const;
    void SetCheckboxes(TRSMCheckboxType Value);
    TRSMCheckboxPos CheckboxPos() const;
    void SetCheckboxPos(TRSMCheckboxPos Value);
    // Margins, and custom checked and unchecked pictures (copied; nullptr: the style's
    // check box, made at the next drawing).
    void SetCheckboxParams(int32_t iHorzMargin, int32_t iVertMargin, TBitmap* CustomCheckedImage,
                           TBitmap* CustomUncheckedImage);
    // The style's check box picture, checked or not, at the style's indicator size.
    std::unique_ptr<TBitmap> CreateDefaultCheckImage(bool Checked) const;
    // The room the check boxes take left of the cells in the wide styles (else 0).
    int32_t CheckboxIndent() const;
    // The check box of entry idx (document coordinates, or client ones with InClient).
    TRect CheckboxRect(int32_t idx, bool InClient);
    // The entry whose check box lies under the client point, or -1.
    int32_t CheckboxAtPos(int32_t X, int32_t Y);
    bool GetChecked(int32_t idx);
    void SetChecked(int32_t idx, bool v);
    // Checked images the filter shows (counted once, kept until entries change).
    int32_t CheckedCount();
    void CheckAll();
    void UncheckAll();

    // --- touch gestures (rsmview_touch.cpp) ---
    // Pan moves the view origin, a pinch sets Zoom (limited to Min..Max, then the
    // multiplier, then pulled to 100 % within SnapDelta). Both start disabled.
    TRSViewerGestures& Gestures();
    // The gestures the window asks for, as the options say.
    std::vector<TGestureConfig> GestureConfigRecords() const;
    bool GestureMessage(const TGestureInfo& Info) override;
    // Raises OnRastrumGesture for a gesture message (Handled: the view leaves it alone).
    virtual void DoRastrumGesture(const TGestureInfo& Info, bool& Handled);

    // --- the attached image view (rsmview_editor.cpp) ---
    // An image view that always shows the current image: refreshed after a selection
    // change once the selections have paused for ProcessingDelayInterval milliseconds (at
    // once with 0). A view whose picture is an outside bitmap is left alone.
    TRastrumView* AttachedRastrumView() const;
    void SetAttachedRastrumView(TRastrumView* Value);
    void DelayedUpdateAttachedRastrumView();
    virtual void UpdateAttachedView();
    // The attached view's bitmap-change callback: rsctDestroying forgets the callback,
    // rsctDocChange takes its PDF document again, rsctLayerSelection makes its viewer's page
    // the current image.
    virtual void AttachedViewChanged(IRSView* Sender, TRSChangeType Change);
    // How often the attached view was given a picture (tests count refreshes).
    int32_t AttachedViewUpdates() const;
    // The attached view's previous and next buttons (set as its buttons' own handlers while
    // it is attached): they step to the previous or next shown image, with Shift to the
    // first or last, and show only where there is one; other buttons stay the view's.
    void AttachedViewButtonClick(TObject* Sender, TRSVButton Button, TMouseButton MouseButton,
                                 TShiftState Shift, bool& Handled);
    void AttachedViewButtonState(TObject* Sender, TRSVButton Button, bool& Visible, bool& Enabled);

    // --- the built-in context menus (rsmview_popup.cpp) ---
    // A right click opens the menu of the settings' item groups (MViewDefaultPopupMenu on
    // empty space with impDefault, MViewSelectionPopupMenu on an image with impSelection;
    // the folder view's own groups) unless the view has a PopupMenu of its own. Writing
    // only stores; none by default.
    const TRSMPopupModes& PopupMenus() const;
    void SetPopupMenus(const TRSMPopupModes& Value);
    // The menu built for the latest right click (kept until the next one; null before).
    TPopupMenu* AutoPopupMenu() const;
    // Adds a derived view's own commands of the menu group Group to Menu (the built-in
    // filler asks before adding the plain view's); false leaves the group to the plain view.
    virtual bool AddPopupMenuGroup(TMenuItem& Menu, TRastrumMViewButton Group) { return false; }

    // --- the in-place text editor (rsmview_editor.cpp) ---
    // Opens the editor on an editable line (file name, name or custom text; tried bottom,
    // info, top) of the current image: with AtCursor the line under the pointer; true when
    // it opened.
    bool ShowTextEditor(bool AtCursor);
    // Opens the editor on line Position of entry idx, the text selected (a file name up to
    // its extension).
    void ShowTextEditor(int32_t idx, TRSMTextPos Position);
    // Closes the editor; with EnactChanges the text is stored (SetDisplayText) unless
    // OnEditText refuses it or, for a file-name line, it is no valid file name: the
    // editor then stays open.
    void HideTextEditor(bool EnactChanges);
    bool TextEditorShown() const;
    // The edit box while editing (nullptr otherwise).
    TEdit* TextEditor() const;
    int32_t TextEditorIndex() const;
    // Where line Position of entry idx lies (document coordinates, 2 pixels more above and
    // below), as the last drawn cell placed it; empty when it was not drawn.
    TRect GetTextRect(int32_t idx, TRSMTextPos Position) const;

    // --- hints ---
    // While set the hint follows the pointer: the file, folder, size, type and dates of the
    // image under it (GetThumbnailHintText), shown for CustomHintTimeout milliseconds.
    bool ShowThumbnailHint() const;
    void SetShowThumbnailHint(bool Value);
    // Lines "word: text" joined by CR LF; lines whose text is empty are left out.
    virtual void GetThumbnailHintText(int32_t idx, std::string& Hint);

    // --- thumbnail buttons ---
    // A row (or with AlignVert a column) of Count buttons of Width x Height on every cell;
    // none unless both handlers are given.
    void AddThumbButtons(int32_t Count, int32_t Width, int32_t Height, TRSGetButtonEvent GetButtonEvent,
                         TRSButtonClickEvent ButtonClickEvent,
                         TRSMCheckboxPos Position = TRSMCheckboxPos::rscpAutomatic, bool AlignVert = false,
                         int32_t HMargin = 4, int32_t VMargin = 4, int32_t Spacing = 4);
    int32_t ButtonCount() const;
    // Button i of the cell CellRect (document coordinates, or client ones with InClient).
    TRect ButtonRect(int32_t i, const TRect& CellRect, bool InClient) const;
    // The room the buttons take; with CheckFit 0 when they need more than their share of
    // the cell width (75 %, 30 % in the wide styles, 20 % in columns).
    int32_t ButtonsExtent(bool CheckFit) const;
    // The entry whose button lies under the client point (ButtonIdx: which), or -1.
    int32_t ButtonAtPos(int32_t X, int32_t Y, int32_t& ButtonIdx);

    // --- text columns of rsmsColumns (rsmview_styles.cpp) ---
    // The kinds the three default texts show (rsdtNone left out). Writing keeps the kinds
    // already shown where they are and puts the new ones, in ascending order, into the free
    // positions bottom, top, info; an empty set shows the file name.
    using TRSRastrumMViewCols = TSet<TRSRastrumMViewDefaultText, 32>;
    TRSRastrumMViewCols TextColumns() const;
    void SetTextColumns(TRSRastrumMViewCols Value);
    // The set width of column Col (0 top, 1 bottom, 2 info; -1 automatic).
    int32_t TextColumnWidths(int32_t Col) const;
    void SetTextColumnWidths(int32_t Col, int32_t Value);
    // The width column Col takes now (rsmlayout.h ColumnWidth).
    int32_t ColumnWidth(int32_t Col) const { return rs::ColumnWidth(LayoutParams(), Col); }
    // The caption of a column showing Kind.
    static std::string DefaultTextCaption(TRSRastrumMViewDefaultText Kind);
    // The message word of that caption.
    static TMsgLanguageWords DefaultTextCaptionWord(TRSRastrumMViewDefaultText Kind);
    // Where each column caption ended when the header row was last drawn (0: none).
    int32_t TextColumnRight(int32_t Col) const;
    // The column whose border the pointer holds (-1: none).
    int32_t ResizingTextColumn() const;

    // --- form resources (rsmview_styles.cpp) ---
    // The class name the stored defaults depend on (a folder view keeps other defaults).
    virtual std::string ClassName() const { return "TRSCustomMView"; }
    // Whether a form resource writes the property Name: sizes, borders and gaps only when
    // they differ from the class's defaults, the text fonts only when they differ from the
    // view's default font (never with ParentFont), RastrumVersion never; every other
    // property is written.
    virtual bool IsStored(const std::string& Name) const;
    // A property of an older form resource: "DrawImageBackground" and "SideGap" are applied,
    // "FlatScrollBars" and "FilenameFilter" read and ignored. False (nothing changed) for an
    // unknown name or a value that does not read as the property's type.
    bool ReadLegacyProperty(const std::string& Name, const std::string& Value);
    bool ParentFont() const;
    void SetParentFont(bool Value);
    // Fills the thumbnails' area around the image with the image's background colour.
    bool DrawImageBackground() const {
        return ThumbnailOptionsEx().Contains(TRSMThumbnailOptionEx::rstxFillWithImgBackground);
    }
    void SetDrawImageBackground(bool Value) {
        SetThumbnailOption(TRSMThumbnailOptionEx::rstxFillWithImgBackground, Value);
    }
    // One option of ThumbnailOptionsEx on or off, through its writer.
    void SetThumbnailOption(TRSMThumbnailOptionEx Option, bool On);
    // Set while a form designer shows the view; setting it shows the design-time preview.
    bool Designing() const;
    void SetDesigning(bool Value);
    // What a form designer shows in the view (only while Designing): dvBlank nothing;
    // dvDemoPreview Count pictures of the demo shapes (-1: the view cleared and 18), named
    // after their shapes; dvLivePreview up to Count pictures (20 for 0 or less) of the user's
    // pictures folder, else of the current folder when that gives fewer than 5. Image 0
    // becomes current.
    virtual void ShowDesignPreview(TRSDesignTimeView PreviewMode, int32_t Count);

    // --- styles (rsmview_styles.cpp) ---
    // The folder view's look, set by its construction: flat cells of 130 x 130 with the file
    // name below, fast thumbnails with a look-ahead of 20, rubber-band selection.
    void ApplyFolderViewDefaults();
    // With AutoAdjustStyle a new Style brings its preset of texts, zoom and spacing.
    bool AutoAdjustStyle() const;
    void SetAutoAdjustStyle(bool Value);
    // A style with its texts and zoom (0: the style's own), adjusting spacing, borders,
    // the top font and the grid as asked.
    void SetStyleEx(TRSMStyle aStyle, TRSRastrumMViewDefaultText TopText, TRSRastrumMViewDefaultText InfoText,
                    TRSRastrumMViewDefaultText BottomText, double iThumbZoom = 0, bool bAdjustSpacing = true,
                    bool bAdjustStyle = true, bool bAdjustFont = false, bool bAdjustGrid = true);
    // The flat grid in the modern look, light or dark (ThumbWidth/ThumbHeight 0 keep the
    // thumbnail size).
    void SetModernStyling(bool bAutoGridWidth = true, int32_t iThumbWidth = 0, int32_t iThumbHeight = 0,
                          bool bSoftShadow = true, bool DarkColors = false);
    // 0 columns, 1 file names, 2 wide, 3.. the flat grid by zoom (100, 150, ...).
    int32_t GetViewStyleIndex() const;
    void SetViewStyleIndex(int32_t i);

    // --- filling (rsmview_order.cpp: forwards to the filling part, rsmfilling.h) ---
    // Appends the entries of a folder (never clears; the same folder twice lists its files
    // twice), in the order the file system gives them, at most Limit of them (-1: all).
    // ExcludeExtensions and FilterMask are comma-separated extensions without dots;
    // FilenameFilter a name pattern with "*". A file is listed when its extension is a
    // readable format, or with AllowUnknownFormats, or with DetectFileFormat when its content
    // is of a known format. Hidden files are the dot-files. Each entry's top, info and
    // bottom texts are the tokens of the three kinds (its display name for rsdtFilename).
    // "RSF_DRIVES_FOLDER" lists the drives (FillWithDrives). With LoadOnDemand false and
    // OnProgress set, the folder's entries are counted first and OnProgress tells the share
    // handled before each; the fill stops at the first entry it would add once the
    // multi-image I/O component's Aborting is set (cleared at the start); then OnProgress
    // 100 and OnFinishWork. Selects the last shown entry.
    void FillFromDirectory(const std::string& Directory, int32_t Limit, bool AllowUnknownFormats,
                           const std::string& ExcludeExtensions, bool DetectFileFormat,
                           const std::string& FilterMask, bool IncludeVideoFiles, bool LoadOnDemand,
                           TRSRastrumMViewDefaultText DefaultTopText,
                           TRSRastrumMViewDefaultText DefaultInfoText,
                           TRSRastrumMViewDefaultText DefaultBottomText, bool bShowHiddenFiles,
                           bool bShowFolders, const std::string& FilenameFilter);
    // A portable-device folder ("WPD:device\\storage\\folder") lists its objects through
    // the view's device browser instead (files by the same rules, hidden ones by their flag;
    // each entry named Directory\\friendly name, its ID the object's place in the listing);
    // ERSException "Unable to navigate to folder: " and the browser's error when it cannot be
    // opened, the view unchanged.
    // The device browser the view lists device folders with (made on first use).
    TRSPortableDevices& PortableDevices();
    // The short form: FilterMask ("*.jpg;*.png") only with rsfCustom.
    void
    FillFromDirectory(const std::string& Directory, TRSFolderFileTypes FileTypes,
                      const std::string& FilterMask = "", bool LoadOnDemand = true,
                      TRSRastrumMViewDefaultText DefaultTopText = TRSRastrumMViewDefaultText::rsdtNone,
                      TRSRastrumMViewDefaultText DefaultInfoText = TRSRastrumMViewDefaultText::rsdtNone,
                      TRSRastrumMViewDefaultText DefaultBottomText = TRSRastrumMViewDefaultText::rsdtNone,
                      bool bShowHiddenFiles = false, bool bShowFolders = false);
    // Appends one entry per line (Directory, when given, in front of each); no extension,
    // mask or existence test. With GetFileInfo the file is looked up for the folder flag,
    // size and dates. Each text becomes the kind's token (the display name for
    // rsdtFilename). The selection stays.
    void FillFromList(const TStrings& ssFiles, const std::string& Directory, bool LoadOnDemand = true,
                      TRSRastrumMViewDefaultText DefaultTopText = TRSRastrumMViewDefaultText::rsdtNone,
                      TRSRastrumMViewDefaultText DefaultInfoText = TRSRastrumMViewDefaultText::rsdtNone,
                      TRSRastrumMViewDefaultText DefaultBottomText = TRSRastrumMViewDefaultText::rsdtNone,
                      bool GetFileInfo = true);
    // Appends the roots of the mounted volumes as folder entries; true when one was added.
    bool FillWithDrives();
    // One entry per frame of the file ("name::k"), loaded when shown; without Append the
    // view is cleared first.
    void LoadFromFileOnDemand(const std::string& FileName, bool Append = false);
    // Loads entry idx now when it has no pixels.
    void EnsureImageLoaded(int32_t idx);
    // The first, previous, next or last shown entry made current (in mdSingle: shown); the
    // index reached, or -1 for an empty view or when OnSelectionChanging refuses.
    int32_t Seek(TRSIOSeekDestination Destination);
    // Scrolls the current image's cell into the client area.
    void ScrollToSelectedImage();
    // The view's origin at (x, y) from the cell of entry idx.
    void DisplayImageAt(int32_t idx, int32_t x, int32_t y);

    // --- sorting and moving entries (rsmview_order.cpp) ---
    // Sorts by a key: folders before files and drive roots after them (the whole order
    // reversed with rssDescending). The selected index is kept, not the selected image.
    void Sort(TRSRastrumMViewSortBy OrderBy, bool Ascending = true, bool CaseSensitive = false);
    void Sort(TRSRastrumMViewSortBy OrderBy, const TRSMSortOptions& SortOptions);
    void Sort(const TRSRastrumMViewSortCompare& Compare);
    void ProbeLastSort(TRSRastrumMViewSortBy& OrderBy, bool& Ascending, bool& CaseSensitive) const;
    // The standard order of two entries under a key and options.
    int32_t CompareEntries(int32_t A, int32_t B, TRSRastrumMViewSortBy OrderBy,
                           const TRSMSortOptions& Options);
    // Moves entry idx to destination; the selected indexes follow their images. Raises
    // ERSException for a virtual container.
    void MoveImage(int32_t idx, int32_t destination);
    // Moves the selected entries together, in list order (display order with
    // UseDisplayOrder), before the entry that stood at beforeImage.
    void MoveSelectedImagesTo(int32_t beforeImage, bool UseDisplayOrder);

    // --- dragging entries (rsmview_drag.cpp) ---
    // Marks a drag of the view's entries that the application runs (its own drag and drop)
    // until RSEndDrag: meanwhile the view's mouse selection stands still, and while the
    // pointer rests within 30 pixels of an edge the view scrolls by itself (timer 4: a line
    // every 250 ms, the interval shortened to three quarters after every fifth scrolling
    // tick until 50 ticks have scrolled). Immediate and Threshold are the application's rules
    // for starting its drag; the marker holds from this call on.
    void RSBeginDrag(bool Immediate = true, int32_t Threshold = -1);
    void RSEndDrag();
    bool RSDragging() const;
    // One tick of the drag scrolling with the pointer at the client point P (the timer passes
    // the pointer's place).
    void DragScrollTick(const TPoint& P);
    int32_t DragScrollInterval() const;
    static constexpr int32_t kDragScrollTimerId = 4;

    // --- keys and seeking (rsmview_keys.cpp) ---
    const TRSMKeyInteract& KeyInteract() const;
    void SetKeyInteract(const TRSMKeyInteract& Value);
    // Moves the current image one step (with RangeStart >= 0 selecting the run from it);
    // false when there is no image in that direction or OnSelectionChanging refuses.
    bool SelectSeek(TRSSeek pos) { return SelectSeekEx(pos, -1); }
    bool SelectSeekEx(TRSSeek pos, int32_t RangeStart);
    // The next image (after the current one, wrapping) whose file name begins with C.
    bool SelectSeek(char C);
    // Count shown images from idx in direction Dir; Count 0 is the nearest shown image.
    int32_t FindVisibleImage(int32_t idx, int32_t Dir, int32_t Count);
    // 2 wholly visible, 1 partly, 0 not (or out of range, or hidden by the filter).
    int32_t GetImageVisibility(int32_t idx);

    // --- inserting and appending ---
    void InsertImageEx(int32_t idx, TRSMSelectMode SelectMode);
    void InsertImage(int32_t Idx);
    void InsertImage(int32_t Idx, TRSBitmap* Bitmap);
    void InsertImage(int32_t Idx, int32_t Width, int32_t Height, TRSPixelFormat PixelFormat);
    // Frame 0 of Stream (FileFormat 0: detected from the content) read into the new entry
    // (SetImageFromStream: a stream that does not read leaves the placeholder picture).
    void InsertImage(int32_t Idx, TStream& Stream, int32_t FileFormat = 0);
    // A name holding "::" is recorded and loaded when shown; any other name loads now.
    void InsertImage(int32_t Idx, const std::string& FileName);
    // The file name is recorded; it loads now unless LoadOnDemand.
    void InsertImage(int32_t Idx, const std::string& FileName, bool LoadOnDemand, bool bSelectIt = true);
    int32_t AppendImage();
    int32_t AppendImage(TRSBitmap* Bitmap);
    int32_t AppendImage(int32_t Width, int32_t Height, TRSPixelFormat PixelFormat);
    int32_t AppendImage(TStream& Stream, int32_t FileFormat = 0);
    int32_t AppendImage(const std::string& FileName);
    int32_t AppendImage(const std::string& FileName, bool LoadOnDemand, bool bSelectIt = true);
    int32_t AppendImageEx(TRSBitmap* Bitmap);
    int32_t AppendImage2(int32_t Width, int32_t Height, TRSPixelFormat PixelFormat) {
        return AppendImage(Width, Height, PixelFormat);
    }
    // Cuts SourceGrid into cells, row by row; cells at the right and bottom edges keep the
    // full size (what lies outside the source is 0). Returns the number appended.
    int32_t AppendSplit(TRSBitmap* SourceGrid, int32_t cellWidth, int32_t cellHeight, int32_t maxCount = 0);

    // --- clearing and assigning (rsmview_assign.cpp) ---
    // Deselects, cancels every load and, with ClearContainer, removes every entry; with
    // RebuildCaches the display cache is made anew. Then refreshes and tells OnChanged.
    void ClearEx(bool ClearContainer, bool RebuildCaches);
    void Clear() { ClearEx(true, true); }
    // The container takes Source's images (a bitmap or another container; ERSException
    // "Unrecognized source" otherwise), with their parameters when CopyParams. Raises
    // ERSException for a virtual container.
    void AssignEx(TObject* Source, bool CopyParams);
    void Assign(TObject* Source) { AssignEx(Source, false); }
    // Appends one image per layer of Source (from the last layer with Reversed; cleared
    // first with DoClear), each with the layer's name on line TextPos ("Background" for an
    // unnamed layer 0, the kind of an unnamed mask, else "Layer n"). Full copies unless
    // thumbnails are stored and Source caches fewer layers than it has: then each is drawn
    // at the cells' image size. HighlightSel selects the selected layers' images and makes
    // the current layer's current. One refresh at the end.
    void AssignLayers(TRastrumView* Source, bool HighlightSel, bool DoClear, TRSMTextPos TextPos,
                      bool Reversed);
    // Appends one entry per page of a PDF viewer's document (Source must be a
    // TRSPdfViewerInteraction: ERSException "Invalid source" otherwise; cleared first with
    // DoClear), each captioned "Page n" on line TextPos. OnDemand: an entry only names its
    // page ("CURR~PDF::" and the page index) and is drawn from the attached image view's
    // viewer when first shown; otherwise every page is drawn now from Source (a page that
    // fails stays empty, and a page other than the viewer's current one is closed in the
    // document again). HighlightSel makes the viewer's current page the current image. One
    // refresh at the end.
    void AssignPDFDocument(TObject* Source, bool HighlightSel, bool DoClear, TRSMTextPos TextPos,
                           bool OnDemand);

    // --- the processing component (rsmview_proc.cpp) ---
    // Works on the current image (image 0 is made current when none is): made on first use
    // and owned by the view, attached to it, with the view's OnProgress and OnFinishWork,
    // its undo entries numbered by the image they belong to (RS_MViewIndex). An undo of an
    // image goes back into that image, current or not, unless OnUndoRedo handles it.
    virtual TRastrumProc& Proc();
    bool HasProc() const;

    // --- animated display (rsmview_anim.cpp) ---
    // An animated presentation of the entries in place of the grid (nullptr: the grid
    // again). The view owns it; the one set before is stopped and freed. While one is set
    // the view has no scroll bars, paints its background and the scene, repaints every
    // 10 ms while the scene moves (timer 3), finds images under the pointer through it, and
    // every refresh hands it the entry count (a changed count starts it anew), the client
    // size and the current image.
    TRSAnimation* Animation() const;
    void SetAnimation(std::unique_ptr<TRSAnimation> Value);
    static constexpr int32_t kAnimationTimerId = 3;

    // --- snapshots and bulk operations (rsmview_snapshot.cpp) ---
    // The class identifier a plain view's snapshot carries (a folder view's is 101).
    static constexpr int32_t kViewSnapshotClassID = 100;
    // Writes the whole view ("MVIEWSNAPSHOT"): the cells' geometry, the filter, every entry
    // with its pixels and texts, with SaveCache the display thumbnails (a load then makes
    // none again), with SaveParams each entry's parameters; Compressed packs all after the
    // header into one zlib stream. The file form creates or truncates the file.
    virtual void SaveSnapshot(TStream& Stream, bool SaveCache, bool Compressed, bool SaveParams);
    virtual void SaveSnapshot(const std::string& FileName, bool SaveCache, bool Compressed, bool SaveParams);
    // Replaces the view's content by a snapshot's. False with the view untouched for another
    // kind of stream or another class's snapshot; false with the view empty for a snapshot
    // that does not read whole (out-of-range geometry, counts beyond the bytes there, bad
    // indexes or enumeration bytes, a damaged zlib stream, a short stream). The scroll
    // position is not restored. The file form raises when the file cannot be opened.
    virtual bool LoadSnapshot(TStream& Stream);
    virtual bool LoadSnapshot(const std::string& FileName);
    // The general forms: ClassID is written (and on reading must match, for versions 92
    // on); the extra block of a derived view is written and read by the handlers, which
    // get the snapshot's version.
    void SaveSnapshotEx(TStream& Stream, int32_t ClassID, bool SaveCache, bool Compressed, bool SaveParams,
                        const TRSProcessStreamEvent& GetExtraParams);
    bool LoadSnapshotEx(TStream& Stream, int32_t ClassID, const TRSProcessStreamEvent& SetExtraParams);
    // Selects here the images selected in SourceMView; nothing unless both hold as many
    // entries and this view allows multi-selection.
    void CopySelection(TRSCustomMView* SourceMView);
    // Every entry's top, info and bottom text becomes the token of the kind (empty for
    // rsdtNone); a line of kind rsdtNone loses its room. The default kinds stay.
    void SetAllText(TRSRastrumMViewDefaultText TopText, TRSRastrumMViewDefaultText InfoText,
                    TRSRastrumMViewDefaultText BottomText);
    // The kind of work the view's components are doing (rstLoading, rstSaving ...;
    // rstUnknown when idle).
    void SetProgressTask(TRSTask Task) override;
    TRSTask ProgressTask() const;

    // Frames of a transition inserted in front of entry Idx (the container's
    // InsertTransitionFrames: from or to a blank of BackgroundColor at the ends), then one
    // refresh; ERSException for a virtual container and the container's index errors.
    void InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect, int32_t iWidth,
                                int32_t iHeight, TColor BackgroundColor, TResampleFilter ResamplingFilter);
    void InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                const TRect& StartRect, const TRect& EndRect, bool RectMaintainAspectRatio,
                                int32_t iWidth, int32_t iHeight, bool bStretchSmall, TColor BackgroundColor,
                                TResampleFilter ResamplingFilter, int32_t Smoothing,
                                TRSTransitionTiming Timing);
    void InsertTransitionFramesEx(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                  const TRect& StartRect, const TRect& EndRect, bool RectMaintainAspectRatio,
                                  int32_t iWidth, int32_t iHeight, bool bStretchSmall, TColor BackgroundColor,
                                  TResampleFilter ResamplingFilter, int32_t Smoothing,
                                  TRSTransitionTiming Timing) {
        InsertTransitionFrames(Idx, iFrameCount, Effect, StartRect, EndRect, RectMaintainAspectRatio, iWidth,
                               iHeight, bStretchSmall, BackgroundColor, ResamplingFilter, Smoothing, Timing);
    }

    // --- removing ---
    bool RemoveImage(int32_t idx, bool Bulk);
    void DeleteImage(int32_t idx);
    void DeleteSelectedImages();
    void DeleteAllImages();

    // --- replacing pixels ---
    void SetImage(int32_t idx, TRSBaseBitmap* srcImage);
    void SetImage(int32_t idx, int32_t width, int32_t height, TRSPixelFormat PixelFormat);
    void SetImageEx(int32_t idx, TBitmap* srcImage);
    void SetImage(int32_t idx, TBitmap* srcImage);
    // Stores srcImage (never changed: a stored thumbnail is made from a copy) and/or its
    // parameters in entry idx.
    void SetRSBitmapEx(int32_t idx, TRSBaseBitmap* srcImage, TIOParams* Params, bool ParamsOnly,
                       bool CallOnImageLoaded);
    // The rectangle x1..x2 x y1..y2 (ends included) of the source. The class-library form
    // clips the far corners to the source and records the whole source's size as the
    // original size; the TRSBitmap form keeps the rectangle's size, filling what lies off
    // the source with 0. An empty rectangle stores nothing.
    void SetImageRect(int32_t idx, TBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void SetImageRect(int32_t idx, TRSBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The reduced copy stored with rstThumb, or nullptr when the source is kept as it is.
    std::unique_ptr<TRSBitmap> MakeStoredThumbnail(TRSBaseBitmap* Source);

    // --- per-image accessors ---
    TRSImageInfo* ImageInfo(int32_t idx);
    int32_t GetImageWidth(int32_t idx);
    int32_t GetImageHeight(int32_t idx);
    int32_t GetImageOriginalWidth(int32_t idx);
    int32_t GetImageOriginalHeight(int32_t idx);
    int32_t GetImageX(int32_t idx);
    int32_t GetImageY(int32_t idx);
    int32_t GetImageRow(int32_t idx);
    int32_t GetImageCol(int32_t idx);
    bool GetImageFiltered(int32_t idx);
    std::string GetImageFileName(int32_t idx);
    void SetImageFileName(int32_t idx, const std::string& v);
    int64_t GetImageFileSize(int32_t idx);
    // Stores the size (ignored outside the entries).
    void SetImageFileSize(int32_t idx, int64_t Value);
    TDateTime GetImageCreateDate(int32_t idx);
    TDateTime GetImageEditDate(int32_t idx);
    // Store the date (ignored outside the entries); 0 reads the file's own again when asked.
    void SetImageCreateDate(int32_t idx, TDateTime Value);
    void SetImageEditDate(int32_t idx, TDateTime Value);
    // rsftFolder for folder and device entries, rsftSupportedImage for a file of a readable
    // format (by its extension), else rsftFile; rsftSupportedImage outside the entries.
    TRSFolderImageType GetImageType(int32_t idx);
    // The stored file name, with ResolveLinks a link's (or ".lnk" shortcut's) target.
    std::string GetImageFileNameResolved(int32_t idx, bool ResolveLinks);
    std::string GetImageTopText(int32_t idx);
    std::string GetImageInfoText(int32_t idx);
    std::string GetImageBottomText(int32_t idx);
    void SetImageTopText(int32_t idx, const std::string& Value);
    void SetImageInfoText(int32_t idx, const std::string& Value);
    void SetImageBottomText(int32_t idx, const std::string& Value);
    int32_t GetImageID(int32_t idx);
    // Clears the file name unless it is a portable-device path ("WPD:").
    void SetImageID(int32_t idx, int32_t Value);
    // The entry's pixels as a copy (empty when it has none).
    bool CopyImage(int32_t idx, TRSBitmap& Dest);
    // Copies entry idx's image into bmp, loading it first when it has none (or, with
    // FullResolution, when only a reduced copy is stored). Raises ERSException "Invalid
    // index" outside the entries.
    void CopyToRSBitmap(int32_t idx, TRSBitmap* bmp, bool FullResolution = false);
    // Borrows entry idx's stored image (loaded as above; nullptr out of range or without
    // pixels); give it back with ReleaseBitmap.
    TRSBitmap* GetTRSBitmap(int32_t idx, bool FullResolution = false);
    // The borrowed image as a class-library bitmap (give it back with ReleaseBitmap).
    TBitmap* GetBitmap(int32_t idx, bool FullResolution = false);
    using TRSView::GetBitmap; // the view contract's (no class-library bitmap of its own)
    // saveChanges: the borrowed image's changes stay and the cell shows them.
    void ReleaseBitmap(int32_t idx, bool saveChanges);
    // Makes the entry's display copy again and repaints only its cell.
    void UpdateImage(int32_t idx);
    // The display copies (rsmview_access.cpp). ImageCacheSize: images the container keeps
    // mapped, and display copies kept in memory (a screenful at least from 100 on).
    int32_t ImageCacheSize() const;
    void SetImageCacheSize(int32_t Value);
    // Whether the container keeps its images on disk; a change clears the view.
    bool ImageCacheUseDisk() const;
    void SetImageCacheUseDisk(bool Value);
    TRSImageCacheReusage ImageCacheReusage() const;
    void SetImageCacheReusage(TRSImageCacheReusage Value);
    // The display copy made for sFilename (with rscrStrict: for that name at entry idx), or
    // nullptr; always nullptr with rscrNone, a negative idx or an empty name.
    void* FindImageInCache(int32_t idx, const std::string& sFilename);
    // The name a display copy of entry idx is kept under.
    std::string CacheIdentifier(int32_t idx, const std::string& FileName) const;
    // Drops the pixels and the display copy of an entry that can be read again, so the next
    // paint loads it anew; nothing for other entries.
    void ReloadImage(int32_t idx);
    // Replaces entry idx's image by frame SourceImageIndex of a file (format 0: found from
    // the content; an address is downloaded) or of a stream at its position. A file that
    // does not read gives the entry its placeholder picture and false. An entry without a
    // file name takes FileName. False for an index without entry.
    bool SetImageFromFile(int32_t idx, const std::string& FileName, int32_t SourceImageIndex = 0,
                          int32_t FileFormat = 0);
    bool SetImageFromStream(int32_t idx, TStream& Stream, int32_t SourceImageIndex = 0,
                            int32_t FileFormat = 0);
    // Saves entry idx at full resolution with its parameters: to a file (the type from the
    // extension) or to a stream in ImageFormat. ERSException "Bitmap not available" for an
    // entry without pixels.
    void GetImageToFile(int32_t idx, const std::string& FileName);
    void GetImageToStream(int32_t idx, TStream& Stream, int32_t ImageFormat);

    // --- drawing ---
    // Paints the client area into the pf24bit Dest, only the cells that touch PaintRect.
    void PaintToEx(TBitmap& Dest, const TRect& PaintRect);
    // The window's painting onto DestCanvas: nothing while painting is locked or the client
    // area is empty; the back buffer (client size) is drawn through PaintToEx over PaintRect
    // (or shows what it held while updates are locked) and copied whole at (0, 0).
    void PaintToCanvas(TCanvas& DestCanvas, const TRect& PaintRect);
    // The back buffer at the client size, painted over PaintRect unless updates are locked;
    // false (nothing done) while painting is locked or the client area is empty.
    bool PaintBackBuffer(const TRect& PaintRect);
    virtual void PaintTo(TBitmap& Dest);
    void DrawThumbnail(TBitmap& Dest, TRSImageInfo& Info, int32_t idx, bool Selected);
    // The display-size copy of an entry's pixels fitted into AW x AH (W x H its drawn size),
    // or nullptr without pixels.
    std::unique_ptr<TRSBitmap> MakeDisplayThumbnail(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH,
                                                    int32_t& W, int32_t& H);
    void PaintViewArea(TBitmap& Dest, bool Clip, const TRect& Rect);
    // The window's paint: the back buffer (client size, 24-bit) then one copy to the screen.
    void PaintWindow(const TRect& Rect) override;
    // Window glue: notices from the loaders, scroll bars, size changes.
    void NoticeMessage(int32_t Msg, int32_t Param) override;
    // A scroll bar moved: the new position by the bar's line and page steps (-1: a cell's
    // pitch and the client's extent), thumb positions scaled back from 0..65535.
    void ScrollMessage(TScrollBarKind Kind, TScrollCode Code, int32_t Position) override;
    void Resized() override { UpdateEx(ThumbWidth() <= 0, false); }
    bool EnableImageCaching() const;
    void SetEnableImageCaching(bool Value);
    TResampleFilter ThumbnailDisplayFilter() const;
    void SetThumbnailDisplayFilter(TResampleFilter Value);
    bool EnableAlphaChannel() const override;
    void SetEnableAlphaChannel(bool Value);
    bool FillThumbnail() const;
    void SetFillThumbnail(bool Value);
    TColor ThumbnailsBackground() const;
    void SetThumbnailsBackground(TColor Value);
    TColor ThumbnailsBackgroundSelected() const;
    void SetThumbnailsBackgroundSelected(TColor Value);
    TColor ThumbnailsBackgroundHover() const;
    void SetThumbnailsBackgroundHover(TColor Value);
    int32_t ThumbnailsBorderWidth() const;
    void SetThumbnailsBorderWidth(int32_t Value);
    // The parts of the cells that follow the active style when theming is on: seClient the
    // backgrounds, seBorder the borders, seFont the texts (colours an application chose
    // rather than system colours stay as they are).
    TStyleElements StyleElements() const override;
    void SetStyleElements(const TStyleElements& Value);
    TColor ThumbnailsBorderColor() const;
    void SetThumbnailsBorderColor(TColor Value);
    bool ThumbnailsBorderCurved() const;
    void SetThumbnailsBorderCurved(bool Value);
    bool SelectionAntialiased() const;
    void SetSelectionAntialiased(bool Value) { SetThumbnailsBorderCurved(Value); }
    int32_t SelectionWidth() const;
    void SetSelectionWidth(int32_t Value);
    int32_t SelectionWidthNoFocus() const;
    void SetSelectionWidthNoFocus(int32_t Value);
    TColor SelectionColor() const;
    void SetSelectionColor(TColor Value);
    bool VisibleSelection() const;
    void SetVisibleSelection(bool Value);
    bool ThumbnailsInternalBorder() const;
    void SetThumbnailsInternalBorder(bool Value);
    TColor ThumbnailsInternalBorderColor() const;
    void SetThumbnailsInternalBorderColor(TColor Value);
    TBrushStyle TextBackgroundStyle() const;
    void SetTextBackgroundStyle(TBrushStyle Value);
    TBrushStyle DefaultTextBackgroundStyle() const;
    void SetDefaultTextBackgroundStyle(TBrushStyle Value) { SetTextBackgroundStyle(Value); }
    TColor TextBackgroundColor() const;
    void SetTextBackgroundColor(TColor Value);
    TRSMTruncSide TextTruncSide() const;
    void SetTextTruncSide(TRSMTruncSide Value);
    TColor SelectedFontColor() const;
    void SetSelectedFontColor(TColor Value);
    // Where the last drawn cell put each text, relative to the cell.
    const TRect& TopTextRect() const;
    const TRect& BottomTextRect() const;
    const TRect& InfoTextRect() const;
    // Whether the last pass drew every visible entry from pixels or a cached thumbnail.
    bool AllDisplayed() const;
    // Annotations kept with the images' parameters are drawn into their thumbnails (not
    // with rstThumb: the stored copy is already reduced).
    bool AnnotationsVisible() const;
    void SetAnnotationsVisible(bool Value);
    // Small images enlarged to fill their cell (rstxStretchSmallImages).
    bool EnableResamplingOnMinor() const {
        return ThumbnailOptionsEx().Contains(TRSMThumbnailOptionEx::rstxStretchSmallImages);
    }
    void SetEnableResamplingOnMinor(bool Value) {
        SetThumbnailOption(TRSMThumbnailOptionEx::rstxStretchSmallImages, Value);
    }
    // The size of the desktop's icons shown for files that are not pictures.
    TRSRastrumMViewIconSize IconSize() const;
    void SetIconSize(TRSRastrumMViewIconSize Value);
    // Rounded thumbnails: 0, or n for corners of radius min(image area) / n.
    int32_t ThumbsRounded() const;
    void SetThumbsRounded(int32_t Value);
    // The cell background's style (solid, or one of the view's background styles).
    TRSBackgroundStyle ThumbnailsBackgroundStyle() const;
    void SetThumbnailsBackgroundStyle(TRSBackgroundStyle Value);
    // Frame pictures drawn behind the cells (one for selected cells; both needed, copied),
    // and the part of the frame, relative to the cell, where the cell's content goes.
    void SetThumbnailFrames(const TBitmap* Frame, const TBitmap* FrameSelected, const TRect& FrameRect);
    const TRect& ThumbnailFrameRect() const;
    // Each of the three alone (the pictures copied; nullptr removes one).
    TBitmap* ThumbnailFrame() const;
    void SetThumbnailFrame(const TBitmap* Value);
    TBitmap* ThumbnailFrameSelected() const;
    void SetThumbnailFrameSelected(const TBitmap* Value);
    void SetThumbnailFrameRect(const TRect& Value);

    // --- multi-image I/O ---
    // The multi-image I/O component, made on first use with this view as its target:
    // frames it reads become the view's entries (in front of the selected one, else at the
    // end), and a save with SelectedOnly writes the selected entries in index order.
    TRastrumMIO& MIO();
    bool HasMIO() const;
    // This view as the target of multi-image I/O components: its own MIO's and that of any
    // other component whose AttachedMView it is. Lives as long as the view.
    IRSMIOTarget& MIOTarget();

    // --- texts ---
    TRSRastrumMViewDefaultText DefaultTopText() const;
    TRSRastrumMViewDefaultText DefaultBottomText() const;
    TRSRastrumMViewDefaultText DefaultInfoText() const;
    void SetDefaultTopText(TRSRastrumMViewDefaultText Value) { SetDefaultText(TRSMTextPos::rsmtpTop, Value); }
    void SetDefaultBottomText(TRSRastrumMViewDefaultText Value) {
        SetDefaultText(TRSMTextPos::rsmtpBottom, Value);
    }
    void SetDefaultInfoText(TRSRastrumMViewDefaultText Value) {
        SetDefaultText(TRSMTextPos::rsmtpInfo, Value);
    }
    void SetDefaultText(TRSMTextPos Position, TRSRastrumMViewDefaultText Value);
    // Raises ERSException "Invalid Pos" for a position out of the enumeration.
    TRSRastrumMViewDefaultText DefaultTextOf(TRSMTextPos Position) const;
    // The automatic text of a kind for entry idx.
    std::string DefaultTextValue(int32_t idx, TRSRastrumMViewDefaultText Kind);
    // ws resolved: a token gives its automatic text, "$RSM_IMAGEDICT$"key (the key may be in
    // double quotes) the entry's dictionary value (empty when missing); an empty result
    // falls back to DefaultText.
    virtual std::string GetDisplayText(const std::string& ws, int32_t idx,
                                       TRSRastrumMViewDefaultText DefaultText);
    // The text a line of an entry shows (OnGetText may change it when CallOnGetText).
    virtual std::string GetDisplayText(int32_t idx, TRSMTextPos Position, bool CallOnGetText = true,
                                       bool FieldRenaming = false);
    // Stores NewText only on a line whose default is rsdtCustom.
    virtual bool SetDisplayText(int32_t idx, TRSMTextPos Position, const std::string& NewText);
    // The desktop's type name of the entry's file ("" without a file name).
    std::string GetImageFileType(int32_t idx);

    // --- IRSView / IRSIOView ---
    // The current image, borrowed from the container and held until the current image
    // changes, leaves or the view goes (its changes kept); nullptr without a current image
    // with pixels. Components attached to the view (Proc) work on it.
    TRSBitmap* GetRSBitmap() override;
    // An attached component changed the held image: its changes go to the container, the
    // cell is drawn anew and the components borrow it again at their next use.
    void ImageEdited() override;
    bool IsMultiImageView() const override { return true; }
    bool HasParentWindow() const override;
    void IOUpdate() override { UpdateEx(false, false); }
    void PostIONotice(TRSIOViewNotice Notice, int32_t Param) override;
    void MouseWheelAction(int32_t Direction, int32_t X, int32_t Y) override;

    // --- loading (rsmview_loader.cpp) ---
    // Loads entry idx's file (or its frame, "name::k") now, on this thread, and stores it
    // (a placeholder picture when it does not read); false when it did not read.
    bool ObtainImageNow(int32_t idx);
    // Page Page of the attached image view's PDF document drawn into entry idx at the
    // default PDF resolution; false, the entry unchanged, without an attached view with its
    // viewer on or when the page does not draw. Never raises.
    bool LoadPdfPageImage(int32_t idx, int32_t Page);
    // The attached image view's enabled PDF viewer, or null.
    TRSPdfViewerInteraction* AttachedPdfViewer() const;
    // The attached view's PDF document taken as on-demand pages (the attached view calls it
    // when it is attached and when its document changes).
    void TakeAttachedPdfDocument();
    // Whether an entry's file name names a page of the attached view's PDF document.
    static bool IsPdfPageEntry(const std::string& FileName);
    // Queues a background load of idx at Position (-1: behind the others); true when the
    // entry has pixels, is queued or loading; false when it must be loaded at once.
    // Raises ERSException "Invalid index" for an index without entry.
    bool RequestImage(int32_t idx, int32_t Position);
    void CancelImageLoad(int32_t idx);
    // Empties the queue and the look-ahead list and cancels every running load (their
    // results are dropped).
    virtual void AbortAllLoads();
    // Fills Bitmap with the picture of an entry that is not a readable image: the file's
    // icon (rstxShowIconForUnknownFormat), a torn page for a missing file or a blank page
    // (rstxEnableInternalIcons), else a white page with a blue "?". On a loader thread the
    // icon comes only from those the window's thread has rendered; when the file's type has
    // none yet, the entry gets the page meanwhile and the window's thread replaces it.
    virtual void LoadPlaceholderImage(TRSBitmap& Bitmap, int32_t idx, TRSSourceType& SourceType);
    // The thumbnail cache on disk (off until Enabled): with StoreType rstThumb or
    // rstFastThumb a cell's display thumbnail is written there and read back instead of
    // decoding the file, as long as its name, dates and size are unchanged.
    TRSMDiskCache& DiskCache();
    // Files decoded since the view was made (synchronously or by the loaders).
    int32_t DecodeCount() const;
    // Display thumbnails made from entries' pixels since the view was made.
    int32_t ThumbnailsMade() const;
    // Icons kept as cells draw them while their entry loads, one per file type.
    int32_t IconCacheCount() const;
    // Loaders in the pool and requests waiting (read without the lock).
    int32_t JobsRunning() const;
    int32_t JobsWaiting() const;
    // The most loaders the pool has held at once since the view was made.
    int32_t JobsRunningPeak() const;
    int32_t LookAhead() const;
    void SetLookAhead(int32_t Value);
    int32_t MaintainInvisibleImages() const;
    void SetMaintainInvisibleImages(int32_t Value);
    // Files larger than this many bytes (0: off) are loaded after every other waiting
    // request, even when they are visible.
    int64_t DeproritizeLargeImages() const;
    void SetDeproritizeLargeImages(int64_t Value);
    TRSMLargeImageMethod DeproritizeLargeImageMethod() const;
    void SetDeproritizeLargeImageMethod(TRSMLargeImageMethod Value);
    const TRSMIOOptionsEx& IOOptionsEx() const;
    void SetIOOptionsEx(const TRSMIOOptionsEx& Value);
    // Thumbnail loads take a file's embedded thumbnail (EXIF and the like) when it has one,
    // in place of decoding the whole picture.
    bool EnableLoadEXIFThumbnails() const;
    void SetEnableLoadEXIFThumbnails(bool Value);
    // Loads turn the pictures upright by their EXIF orientation.
    bool EnableAdjustOrientation() const;
    void SetEnableAdjustOrientation(bool Value);
    // Thumbnail loads (thumbnails stored, icons not forced) first look for the desktop's
    // thumbnail of any file (the freedesktop thumbnail cache, or a thumbnailer that makes
    // one); only when there is none is the file itself decoded. A thumbnail found this way
    // is no decode (DecodeCount stays), and the entry keeps no reading parameters unless
    // rsixWantParams reads the file's header. Off, only videos and the other kinds of
    // MViewExplorerThumbnailExts take the desktop's thumbnail.
    bool EnableLoadExplorerThumbnails() const;
    void SetEnableLoadExplorerThumbnails(bool Value);
    // Readers decode through the imaging component's route (the reader's WicFastLoading)
    // where LoaderWicFastLoading allows it.
    bool WicFastLoading() const;
    void SetWicFastLoading(bool Value);
    // Whether a reader of FileName takes the imaging component's route: WicFastLoading on,
    // neither embedded nor desktop thumbnails enabled, and the load not a reduced JPEG
    // decode (full resolution, rstNormal or a name other than *.jpg, *.jpeg, *.jpe, *.jif,
    // *.jfif: the JPEG decoder's own scaling is the faster way to a thumbnail).
    bool LoaderWicFastLoading(const std::string& FileName, bool FullResolution) const;
    // The reading parameters of one load of entry idx: in thumbnail mode (thumbnails stored
    // and not FullResolution) the reader decodes at about the cells' image size (widened by
    // ThumbnailClipping, doubled for rstFastThumb) and takes an embedded thumbnail when
    // AllowThumbnail or EnableLoadEXIFThumbnails; otherwise at full size. Metadata is read at
    // full size, and in thumbnail mode only where something asks for it: rsixWantParams,
    // EnableLoadEXIFThumbnails, EnableAdjustOrientation or the rstThumb store (rstFastThumb
    // skips it). Then OnCreateParams. Called on the thread that loads (see the loading events,
    // rsmviewevents.h).
    void PrepareLoadParams(int32_t idx, TIOParams& Params, bool FullResolution, bool AllowThumbnail);
    // The reader of the multi-frame file of a frame entry ("name::k"): one per file, owned by
    // the view and kept open until Clear or the view goes; Frame receives k.
    TRastrumIO& GetOnDemandIO(const std::string& FileName, int32_t& Frame);
    // Reads frame Frame through a reader of GetOnDemandIO into its attached bitmap; Delay
    // receives the frame's delay in milliseconds. False when it does not read.
    bool LoadOnDemandFrame(TRastrumIO& IO, int32_t Frame, int32_t& Delay);
    // Frees every frame reader.
    void FreeOnDemandIOs();
    // The frame readers open now.
    int32_t OnDemandIOCount() const;
    // The queue's entry index at Position (a request waiting behind the others is stored
    // offset by kDeferredRequest); -1 outside the queue.
    int32_t RequestIndex(int32_t Position) const;
    static constexpr int32_t kDeferredRequest = 1000000000;

    // --- IRSMultiBitmapOwner ---
    void MultiBitmapUpdate() override { UpdateEx(false, false); }
    void MultiBitmapObtainImageNow(int32_t idx) override { ObtainImageNow(idx); }
    TRSCustomMultiBitmap* MultiBitmapImages() override;

  protected:
    // Mouse input (rsmview_select.cpp): press, drag and release select, scroll and click.
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) override;
    void MouseEnterLeave(bool Entered) override;
    void KeyDown(TVirtualKey& Key, const TShiftState& Shift) override;
    void KeyUp(TVirtualKey& Key, const TShiftState& Shift) override;
    bool WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) override;
    bool DoSelectionChanging(int32_t NewIndex);
    virtual void DoImageSelect(int32_t idx);
    virtual void DoImageDeselect(int32_t idx);
    virtual void DoAfterEvent(TRSAfterEvent Event);
    // Selects at a client point: the image there (with Shift the run or block from the
    // current image), or with rsmoRegion every image the rubber band meets.
    void SelectAtPos(int32_t X, int32_t Y, TShiftState Shift);
    void ClearMultiSelection(bool Invalidate);
    void InvalidateImage(int32_t idx);
    // Posted while a drag rests past an edge: the drag runs again at the pointer so the
    // view keeps scrolling without the mouse moving.
    static constexpr int32_t kNoticeContinueDragging = 8034;
    // Posted when a playback step skipped its frame: the next step runs at once.
    static constexpr int32_t kNoticePlayNext = 8038;
    // Posted by the edit box's keys (Param 1: store the text): the box cannot be freed
    // inside its own key handler.
    static constexpr int32_t kNoticeCloseEditor = 8039;
    // The second click on the only current image opens the editor after 250 ms (timer 2).
    static constexpr int32_t kEditTimerId = 2;
    void ContinueDragging();
    // Replaces the pages of entries whose file icons the loaders could not take (their
    // types' icons were not rendered yet) by the icons, rendered on the window's thread.
    void FillWantedIcons();
    // Sets the user-action flag for its lifetime: select and deselect events and view
    // changes are raised only while a mouse, key or wheel handler runs.
    struct TUserActionScope {
        // After >= 0: the TRSAfterEvent raised when the handler ends (also by an exception).
        explicit TUserActionScope(TRSCustomMView& V, int32_t After = -1);
        ~TUserActionScope();
        TUserActionScope(const TUserActionScope&) = delete;
        TUserActionScope& operator=(const TUserActionScope&) = delete;
        TRSCustomMView& View;
        bool Was;
        int32_t After;
    };
    // A right button on an unselected image with rsmoSelectOnRightClick counts as a plain
    // left button: Button and Shift are changed then.
    // Toggles the check box under the client point (OnCheckboxClick may change the new
    // state); false when there is none.
    bool ClickCheckbox(int32_t X, int32_t Y);
    // Raises OnButtonClick for the button under the client point; false when there is none.
    bool ClickButton(int32_t X, int32_t Y);
    // Draws the entry's buttons into Dest over the cell CellRect (client coordinates).
    void DrawThumbButtons(TBitmap& Dest, int32_t idx, const TRect& CellRect);
    // The entry's cell in document coordinates.
    TRect CellRectOf(int32_t idx);
    // Draws entry idx's check box onto Canvas at its place (client coordinates).
    void DrawCheckbox(TCanvas& Canvas, int32_t idx, bool Hover);
    void RightClickAsLeft(TMouseButton& Button, TShiftState& Shift, int32_t X, int32_t Y);
    // Draws (or with MeasureOnly measures) one text line of the cell being drawn.
    int32_t DrawThumbText(std::string Text, const TFont& Font, TRSMTextPos Position, bool MeasureOnly);
    void DrawPlaceholder(TCanvas& Canvas, int32_t X, int32_t Y, int32_t AW, int32_t AH);
    // The desktop's icon of File sized by the IconSize rule, for the icon of a cell still
    // loading and for the placeholder of a file that is no image. Stretch: the rule fits the
    // icon to the image area (Large, the placeholder: the desktop's 256-pixel icon then);
    // otherwise it keeps the desktop's 32 pixels, doubled unless rsicStandardSize. False when
    // the desktop has no icon; Pending when a loader thread must wait for the window's thread
    // to render the icon of File's type.
    bool RuleSizedIcon(const std::string& File, bool Folder, bool Large, TRSBitmap& Icon, bool& Stretch,
                       bool& Pending);
    // The shell icon of an entry still loading, prepared for an AW x AH image area as the
    // icon cache keeps it (sized, with its shadow), or nullptr.
    std::unique_ptr<TRSBitmap> MakeLoadingIcon(int32_t idx, const TRSImageInfo& Info, int32_t AW, int32_t AH,
                                               bool Folder);
    // Stores a drawing property and repaints; ClearCaches when the display copies depend
    // on it.
    template <class T> void StoreAndRepaint(T& Field, T Value, bool ClearCaches = false) {
        Restyled(!(std::exchange(Field, Value) == Value), ClearCaches);
    }
    // After a drawing property was stored: nothing unless Changed; the display copies dropped
    // when ClearCaches, then a repaint.
    void Restyled(bool Changed, bool ClearCaches);
    virtual void DoGetText(int32_t Index, std::string& Text, TRSMTextPos Position);
    // A click on the caption of text column Column (0 top, 1 bottom, 2 info).
    virtual void ColumnHeaderClick(int32_t Column) { (void)Column; }
    // Called before caption Column is written into Rect of the header row.
    virtual void PaintColumnHeader(TCanvas& /*Canvas*/, const TRect& /*Rect*/, int32_t /*Column*/) {}
    // The header row of rsmsColumns, over the top of the client area.
    void DrawColumnHeaders(TBitmap& Dest);
    // One caption of the header row: the caption of Kind in column Position, on Canvas in a
    // row of height RowHeight; Placed tells whether a caption stands left of it already and
    // is set when this one is written.
    void DrawColumnCaption(TCanvas& Canvas, TRSRastrumMViewDefaultText Kind, TRSMTextPos Position,
                           int32_t RowHeight, bool& Placed);
    // A mouse move over the header row: grabs the column border near X, or resizes the
    // grabbed column while the button is down. True while a border is held.
    bool TrackColumnBorder(int32_t X, int32_t Y);
    // Called on every move while ShowThumbnailHint is set, before OnGetHint.
    virtual void GetThumbnailHint(TRSHintSource /*HintSource*/, int32_t /*Idx*/, int32_t /*ButtonIdx*/,
                                  std::string& /*HintStr*/) {}
    // The hint of a mouse move at the client point (X, Y) (after the move's own handling).
    void UpdateHint(int32_t X, int32_t Y, bool Dragging);
    virtual void DoViewChange(int32_t Change);
    // A page clean-up of the container (blank pages, duplicates): the loads stop, the
    // selection stays within the entries left, one refresh when something went. Raises
    // ERSException for a virtual container.
    int32_t RemovePages(const std::function<int32_t(TRSMultiBitmap&)>& Op);
    // Handlers that pass a component's progress and end of work on to the view's events.
    TRSProgressEvent ForwardProgress();
    TNotifyEvent ForwardFinishWork();
    // The animation follows the view: entry count, client size, current image.
    void SyncAnimation();
    // The background and the animation's scene into Dest.
    void PaintAnimation(TBitmap& Dest, const TRect& PaintRect);
    void DoImageAdded(int32_t idx);
    void DoChanged();
    void DoSelectionChanged();
    bool Destroying() const { return fDestroying.load(); }
    bool FilterInForce() const;
    // Drops the entry's display copy (none are kept yet).
    void ClearImageCache(int32_t idx);
    void ClearAllImageCaches();
    // Sets the scroll bars to the scroll limits; true when the set of visible bars changed.
    bool UpdateScrollBars();
    void StoreTextLine(int32_t idx, int Which, const std::string& Value);
    void ReadFileInfo(TRSImageInfo& Info);
    // The stored original size, else the stored image's; nothing is loaded.
    int32_t OriginalSide(int32_t idx, bool Height);
    // The stored date, else the file's (read once; a missing file marks FileSize -1).
    TDateTime FileDate(int32_t idx, bool Edit);

  private:
    friend class TRSMViewTarget;
    // One playback step: show the frame, move to the next, arm the clock.
    void PlayFrame();
    // The loader's work (rsmview_loader.cpp).
    // Makes the loader pool and starts it (the constructor's last step).
    void MakeLoaderPool();
    // Whether the entry waits in the queue or a loader reads it (under the loader lock).
    bool LoadPending(int32_t idx);
    void StopLoaders();
    // Entries from From on moved by Delta (an insertion or a removal): the queue, the
    // look-ahead list and the loaders follow them.
    void ShiftLoadIndexes(int32_t From, int32_t Delta);
    // The image area (with the shadow checked) or the cell: computed on the window's
    // thread, the copy kept by the last layout on the loaders' threads.
    TPoint LoaderSize(bool Cell) const;
    // The entry's display thumbnail from the disk cache into the display cache; true when
    // it was there (its requests are then dropped).
    bool TakeFromDiskCache(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH);
    // The disk cache's file name for the entry's thumbnail of AW x AH ("" when the entry
    // may not use the disk cache).
    std::string DiskCacheName(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH, bool KnownSize);
    bool UsesDesktopThumbnail(const std::string& FileName) const;
    // Whether a load of an entry of source type St tries the desktop's thumbnail before
    // decoding (EnableLoadExplorerThumbnails in thumbnail mode).
    bool TriesDesktopThumbnailFirst(TRSSourceType St) const;
    // Whether the entry's pixels could be read again (it names a file).
    bool CanReloadImage(const TRSImageInfo& Info);
    // Whether the entry's pixels come from its ID (the application's or the container's
    // loading by ID) rather than from a file.
    bool LoadsByID(const TRSImageInfo& Info);

    // The container shown: the view's own, or an application's (SetExternalMBitmap).
    std::unique_ptr<TRSMultiBitmap> fOwnMBitmap;
    TRSMultiBitmap* fMBitmap = nullptr;
    bool fPaintWhenOffScreen = false;
    // Set by the destructor while loaders may still complete on their threads.
    std::atomic<bool> fDestroying{false};
    bool fSelectedImageAlwaysVisible = true;
    bool fReadOnly = false;
    // The scrolled area, the entries the filter lets through, the scroll position and the
    // entry shown in mdSingle.
    int32_t fVWidth = 0, fVHeight = 0, fFilteredCount = 0;
    int32_t fViewX = 0, fViewY = 0;
    int32_t fFrame = 0;
    // The parts, their hosts and the rest of the view's state (rsmview_parts_p.h), made by
    // the constructor and gone before the container.
    struct TParts;
    std::unique_ptr<TParts> fParts;

    // Color as the style paints it in the cells' drawing role Kind (GetThemedColor), when
    // Element follows the style.
    TColor ThemeColor(uint8_t Kind, TColor Color, TStyleElement Element) const;
    // The view's background painter settings with its background and gradient end colours
    // as the style paints them.
    TRSViewBackgroundParams ThemedBackgroundParams();
    // The loader pool's host (rsmview_hosts_p.h): the start of a load.
    class TPoolHost;
    // The loads' host (rsmview_loader.cpp).
    class TLoadHost;
    static std::unique_ptr<IRSMLoadingHost> NewLoadHost(TRSCustomMView& View);
    // One entry's loading's host (rsmview_loader.cpp).
    class TEntryLoadHost;
    static std::unique_ptr<IRSMEntryLoaderHost> NewEntryLoadHost(TRSCustomMView& View);
    // The notices' host (rsmview.cpp).
    class TNoticesHost;
    static std::unique_ptr<IRSMViewNoticesHost> NewNoticesHost(TRSCustomMView& View);
    // The accesses' host (rsmview_access.cpp).
    class TAccessHost;
    static std::unique_ptr<IRSMViewAccessHost> NewAccessHost(TRSCustomMView& View);
    // The multi-image I/O components' target over View (rsmview_mio.cpp).
    static std::unique_ptr<IRSMIOTarget> NewMIOTarget(TRSCustomMView& View);
    // The snapshot part's host (rsmview_snapshot.cpp).
    class TSnapHost;
    static std::unique_ptr<IRSMSnapshotHost> NewSnapHost(TRSCustomMView& View);
    // The entry selection's host (rsmview_select.cpp).
    class TSelectionHost;
    static std::unique_ptr<IRSMSelectionHost> NewSelectionHost(TRSCustomMView& View);
    // The text lines part's host (rsmview_texts.cpp).
    class TTextsHost;
    static std::unique_ptr<IRSMEntryTextsHost> NewTextsHost(TRSCustomMView& View);
    // The entry list's host (rsmview_order.cpp).
    class TEntriesHost;
    static std::unique_ptr<IRSMEntryEditHost> NewEntriesHost(TRSCustomMView& View);
    void DetachView();
    // Sets (or, with Hook false, clears) the attached view's button handlers.
    void HookAttachedViewButtons(bool Hook);

  protected:
    void DoContextPopup(const TPoint& MousePos, bool& Handled) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DesignTimeViewChanged() override;
    // A fill's entry: asks OnImageAdd, appends, stores the file's size and dates (with
    // GetFileInfo) and marks a folder; -1 when refused.
    int32_t AppendFileEntry(const std::string& Name, bool IsFolder, bool IsHidden, bool GetFileInfo,
                            bool LoadOnDemand);

  private:
    // The hosts of the touch handler, the in-place editor's session and the playback clock
    // (rsmview_hosts_p.h).
    class TTouchHost;
    class TEditHost;
    class TPlayHost;
    // ShowTextEditor at a client point (AtPoint) or on the first line drawn.
    bool ShowTextEditorAt(const TPoint& ClientPt, bool AtPoint);
    // The text columns' host (rsmview_styles.cpp).
    class TColumnsHost;
    static std::unique_ptr<IRSMTextColumnsHost> NewColumnsHost(TRSCustomMView& View);
    // The check boxes and thumbnail buttons' host (rsmview_select.cpp).
    class TControlsHost;
    static std::unique_ptr<IRSMViewCellControlsHost> NewControlsHost(TRSCustomMView& View);
    // The mouse part's host (rsmview_select.cpp).
    class TMouseHost;
    static std::unique_ptr<IRSMMouseHost> NewMouseHost(TRSCustomMView& View);
    // The host of the input parts: the scroll bars and wheel, the keys, the hover and the
    // context menu (rsmview_hosts_p.h, rsmview_input.cpp, rsmview_popup.cpp).
    class TInputHost;
    // The host of the painting parts: the back buffer and the cells' text lines
    // (rsmview_hosts_p.h, rsmview_paint.cpp).
    class TPaintHost;
    // The filling part's host (rsmview_order.cpp).
    class TFillHost;
    static std::unique_ptr<IRSMFillingHost> NewFillHost(TRSCustomMView& View);
    // Gives the held image back to the container (with its changes when SaveChanges).
    void ReleaseHeldBitmap(bool SaveChanges);
    // The transition engine of SetVisibleFrame, made on first use.
    TRSTransitionEffects& TransitionEngine();
    // The styling part's host (rsmview_styles.cpp).
    class TStylingHost;
    static std::unique_ptr<IRSMStylingHost> NewStylingHost(TRSCustomMView& View);
    // What the entries hold: the entry content part's host (rsmview_assign.cpp).
    class TContentHost;
    static std::unique_ptr<IRSMEntryContentHost> NewContentHost(TRSCustomMView& View);
    // The paint pass's host (rsmview_hosts_p.h, rsmview_paint.cpp).
    class TPaintPassHost;
    // The animation part's host (rsmview_hosts_p.h, rsmview_anim.cpp).
    class TAnimHost;
    // The text line editor's host (rsmview_hosts_p.h, rsmview_editor.cpp).
    class TEditorHost;
    // The updates' host (rsmview_hosts_p.h, rsmview.cpp).
    class TUpdatesHost;
    // The grid part's host (rsmview_grid.cpp).
    class TGridHost;
    static std::unique_ptr<IRSMGridHost> NewGridHost(TRSCustomMView& View);
};

class TRastrumMView : public TRSCustomMView {
  public:
    using TRSCustomMView::TRSCustomMView;
    // The multi-image view's own Create (the template of the base makes a TRSCustomMView).
    template <class T = TRastrumMView, class... Args> static std::unique_ptr<T> Create(Args&&... A) {
        return TRSCustomMView::Create<T>(std::forward<Args>(A)...);
    }
    void SetRSBitmap(int32_t idx, TRSBaseBitmap* srcImage) { SetImage(idx, srcImage); }
    std::string ClassName() const override { return "TRastrumMView"; }
    // The container's clean-ups (TRSMultiBitmap::RemoveBlankPages, RemoveDuplicates) with
    // the view following; the number of entries removed.
    int32_t RemoveBlankPages(double Tolerance, bool Complete, bool LeftToRight);
    int32_t RemoveDuplicates();
    // Fills the view with Source, FramesCount - 1 in-between frames and Target: the control
    // lines (each rectangle from its top-left to its bottom-right corner) are the objects'
    // rectangles of two vector-object views (the same non-zero count) or else the layers'
    // rectangles 1..n, both images warped towards the other's lines and mixed. Nothing
    // unless both views are of one class with a 24-bit bitmap, the shapes agree (for
    // layers: the same count, at least 2 layers) and the container is not virtual.
    void CreateMorphingSequence(TRastrumView* Source, TRastrumView* Target, int32_t FramesCount);
};

} // namespace rs
