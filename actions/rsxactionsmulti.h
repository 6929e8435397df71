#pragma once
// The ready-made commands of the thumbnail view (TRastrumMView and its base TRSCustomMView):
// select all, the thumbnail texts, the effects dialogs, flips and turns, print preview, the
// layout presets, sorting and the columns of the column style.
//
// Each action is a view of a row of the thumbnail view's commands (multiview/rsmviewcommands.h,
// rsmviewrows.h) and takes its constructor values from kMViewActionDefs: the row's presentation
// (kMViewCommandLooks: the caption and hint words, the picture, the type, the shortcut) and what
// the view must offer (TRSMViewRequirements). The editing commands can write the edited image back to its
// file (AutoSaveChanges; multiview/rsmviewautosave.h): a JPEG file is turned or mirrored without loss, any
// other file rewritten at full resolution; a file that cannot take the change is reported through
// OnAutoSaveError, or, without a handler, in an error message box.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "rsmimageedit.h"
#include "rsmview.h"
#include "rsxactions.h"
#include "tset.h"

namespace rs {

class TRastrumMIO;
class TRastrumProc;

// What the view must offer for a thumbnail-view action to be enabled.
enum class TRSMViewRequirement : uint8_t {
    rsmrFiles = 0,        // at least one image
    rsmrSelection = 1,    // a selected image
    rsmrCurrentImage = 2, // the selected entry is a supported image (a TRastrumMView's)
    rsmrMView = 3,        // the target is a TRastrumMView (else any TRSCustomMView)
};
using TRSMViewRequirements = TSet<TRSMViewRequirement, 8>;

// One thumbnail-view action's constructor values (Action.Props is unused).
struct TRSMViewActionDef {
    TRSActionDef Action;
    TRSMViewRequirements Requires;
};
// The def inside an entry (Made, MakeActionByName).
constexpr TRSActionDef& ActionDefOf(TRSMViewActionDef& E) {
    return E.Action;
}
constexpr const TRSActionDef& ActionDefOf(const TRSMViewActionDef& E) {
    return E.Action;
}

// Every thumbnail-view action, one entry per class.
extern const TRSMViewActionDef kMViewActionDefs[22];
std::span<const TRSMViewActionDef> MViewActionDefs();
const TRSMViewActionDef& FindMViewActionDef(std::string_view ClassName);

// Sender is the thumbnail view, Filename the file that could not take the change.
using TRSAutoSaveErrorEvent =
    std::function<void(TObject* Sender, const std::string& Filename, const std::string& ErrorMsg)>;

class TBaseRastrumMViewAction : public TAction, public IRSLanguageUpdatable {
  public:
    explicit TBaseRastrumMViewAction(TComponent* AOwner = nullptr);
    ~TBaseRastrumMViewAction() override;

    TRSActionType ActionType() const { return fActionType; }
    bool RequiresFocus() const { return fRequiresFocus; }
    void SetRequiresFocus(bool V) { fRequiresFocus = V; }
    // The linked view (null: follow the offered target). A view that is no TRastrumMView is
    // ignored by the actions that need one.
    TRSCustomMView* RastrumMView() const { return fRastrumMView; }
    void SetRastrumMView(TRSCustomMView* V);
    const TRSMViewActionDef* Def() const { return fDef; }
    bool RequireFiles() const { return fRequireFiles; }
    bool RequireSelection() const { return fRequireSelection; }
    bool RequireCurrentImage() const { return fRequireCurrentImage; }
    bool RequireTRastrumMView() const { return fRequireTRastrumMView; }

    bool HandlesTarget(TObject* Target) override;
    // Enabled: BaseEnabled and the row's rule; a toggle or choice is checked as its row says
    // while the view is enabled.
    void UpdateTarget(TObject* Target) override;
    // Runs the row on the view, then DoActionExecute.
    void ExecuteTarget(TObject* Target) override;
    void UpdateLanguage() override;

    bool BaseEnabled(TObject* Target);

    // The row the action runs when no target is known (a folder view's sort runs its own).
    std::string CommandName() { return CommandFor(nullptr); }

  protected:
    void ApplyDef(const TRSMViewActionDef& Def);
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // The view Target stands for (DLL mode: the linked view for a target of another class;
    // otherwise a target of another class raises EInvalidCast).
    TRSCustomMView* GetTargetMView(TObject* Target);
    bool IsMViewEnabled(TObject* Target);
    bool HasSelectedImage(TObject* Target);
    // The shown frame in single display, else the selected image; -1 without an enabled view.
    int32_t CurrentImageIndex(TObject* Target);
    // In single display the shown frame becomes the selected image.
    void SyncSelectedToFrame(TObject* Target);
    void DoActionExecute(TObject* Target);
    // Runs Row (empty: the def's) on Target's view; false when it did not run or failed.
    bool RunMViewCommand(TObject* Target, std::string_view Row = {}, TRSCommandParams* Params = nullptr);
    // The row the action binds to for Target (a class may pick another for the target).
    virtual std::string CommandFor(TObject* Target);

    TRSCustomMView* fRastrumMView = nullptr;
    bool fRequireFiles = true;
    bool fRequireSelection = true;
    bool fRequireCurrentImage = false;
    TRSActionType fActionType = TRSActionType::rsaButton;
    bool fRequiresFocus = false;
    bool fRequireTRastrumMView = true;

  private:
    const TRSMViewActionDef* fDef = nullptr;
};

// The editing commands: the row changes the image in the view; with AutoSaveChanges the
// change goes to the file too.
class TRastrumMViewProcAction : public TBaseRastrumMViewAction {
  public:
    explicit TRastrumMViewProcAction(TComponent* AOwner = nullptr);
    bool AutoSaveChanges() const { return fAutoSaveChanges; }
    void SetAutoSaveChanges(bool V) { fAutoSaveChanges = V; }
    TRSAutoSaveErrorEvent OnAutoSaveError;
    // Whether the current image's file can take a change (a skipped or refused file cannot).
    bool CanAutoSaveChanges(TObject* Target);

  protected:
    // Writes the change of image Index (Edit null: the view's copy) and reports a failure.
    void SaveChangesToFile(TObject* Target, int32_t Index, const TRSMImageEdit* Edit, int32_t JpegQuality);

  private:
    bool fAutoSaveChanges = false;
};

class TRastrumMViewSelectAll : public TBaseRastrumMViewAction {
  public:
    explicit TRastrumMViewSelectAll(TComponent* AOwner = nullptr);
    void UpdateTarget(TObject* Target) override;
};

class TRastrumMViewShowText : public TBaseRastrumMViewAction {
  public:
    explicit TRastrumMViewShowText(TComponent* AOwner = nullptr);
    void UpdateTarget(TObject* Target) override;
};

// The three effects dialogs.
class TRastrumMViewEffectsAction : public TRastrumMViewProcAction {
  public:
    TRastrumMViewEffectsAction(TComponent* AOwner, std::string_view ClassName);
    // The JPEG quality a rewritten JPEG file gets (0: its own).
    int32_t OverrideJpegQuality() const { return fOverrideJpegQuality; }
    void SetOverrideJpegQuality(int32_t V) { fOverrideJpegQuality = V; }
    void ExecuteTarget(TObject* Target) override;

  private:
    int32_t fOverrideJpegQuality = 0;
};
class TRastrumMViewDoAdjustPreviews : public TRastrumMViewEffectsAction {
  public:
    explicit TRastrumMViewDoAdjustPreviews(TComponent* AOwner = nullptr);
};
class TRastrumMViewDoEffectPreviews : public TRastrumMViewEffectsAction {
  public:
    explicit TRastrumMViewDoEffectPreviews(TComponent* AOwner = nullptr);
};
class TRastrumMViewDoEditPreviews : public TRastrumMViewEffectsAction {
  public:
    explicit TRastrumMViewDoEditPreviews(TComponent* AOwner = nullptr);
};

// The flips and turns.
class TRastrumMViewEditAction : public TRastrumMViewProcAction {
  public:
    TRastrumMViewEditAction(TComponent* AOwner, std::string_view ClassName, TRSMImageEdit Edit);
    TRSMImageEdit Edit() const { return fEdit; }
    void ExecuteTarget(TObject* Target) override;

  private:
    TRSMImageEdit fEdit;
};
class TRastrumMViewFlipHorizontal : public TRastrumMViewEditAction {
  public:
    explicit TRastrumMViewFlipHorizontal(TComponent* AOwner = nullptr);
};
class TRastrumMViewFlipVertical : public TRastrumMViewEditAction {
  public:
    explicit TRastrumMViewFlipVertical(TComponent* AOwner = nullptr);
};
class TRastrumMViewRotateRight : public TRastrumMViewEditAction {
  public:
    explicit TRastrumMViewRotateRight(TComponent* AOwner = nullptr);
};
class TRastrumMViewRotateLeft : public TRastrumMViewEditAction {
  public:
    explicit TRastrumMViewRotateLeft(TComponent* AOwner = nullptr);
};

class TRastrumMViewDoPrintPreviewDialog : public TBaseRastrumMViewAction {
  public:
    explicit TRastrumMViewDoPrintPreviewDialog(TComponent* AOwner = nullptr);
    const std::string& PrintTitle() const { return fPrintTitle; }
    void SetPrintTitle(const std::string& V) { fPrintTitle = V; }
    bool PrintThumbnails() const { return fPrintThumbnails; }
    void SetPrintThumbnails(bool V) { fPrintThumbnails = V; }
    void ExecuteTarget(TObject* Target) override;

  private:
    std::string fPrintTitle;
    bool fPrintThumbnails = false;
};

// The layout presets. The legacy values are kept for the programs that set them; the
// presets do not use them.
class TRastrumMViewBaseStyleAction : public TBaseRastrumMViewAction {
  public:
    TRastrumMViewBaseStyleAction(TComponent* AOwner, std::string_view ClassName, double ThumbnailZoom);
    bool AutoAdjustStyle() const { return fAutoAdjustStyle; }
    void SetAutoAdjustStyle(bool V) { fAutoAdjustStyle = V; }
    // The zoom (percent) the style sets: 100 for thumbnails, 200 for large thumbnails, 50 for
    // details; 0 or less keeps the view's zoom (the column and file-list styles).
    double ThumbnailZoom() const { return fThumbnailZoom; }
    void SetThumbnailZoom(double V) { fThumbnailZoom = V; }
    void ExecuteTarget(TObject* Target) override;

    TRSRastrumMViewDefaultText TopText = TRSRastrumMViewDefaultText::rsdtNone;
    TRSRastrumMViewDefaultText InfoText = TRSRastrumMViewDefaultText::rsdtNone;
    TRSRastrumMViewDefaultText BottomText = TRSRastrumMViewDefaultText::rsdtFilename;
    bool FixGaps = false;
    bool BoldFilename = true;
    bool ShowIconsOnly = true;
    int32_t ThumbnailSize = 24;

  private:
    bool fAutoAdjustStyle = true;
    double fThumbnailZoom;
};
class TRastrumMViewStyleShowThumbs : public TRastrumMViewBaseStyleAction {
  public:
    explicit TRastrumMViewStyleShowThumbs(TComponent* AOwner = nullptr);
};
class TRastrumMViewStyleShowLargeThumbs : public TRastrumMViewBaseStyleAction {
  public:
    explicit TRastrumMViewStyleShowLargeThumbs(TComponent* AOwner = nullptr);
};
class TRastrumMViewStyleShowDetails : public TRastrumMViewBaseStyleAction {
  public:
    explicit TRastrumMViewStyleShowDetails(TComponent* AOwner = nullptr);
};
class TRastrumMViewStyleShowColumns : public TRastrumMViewBaseStyleAction {
  public:
    explicit TRastrumMViewStyleShowColumns(TComponent* AOwner = nullptr);
};
class TRastrumMViewStyleShowFileList : public TRastrumMViewBaseStyleAction {
  public:
    explicit TRastrumMViewStyleShowFileList(TComponent* AOwner = nullptr);
};

// Sorting: a folder view keeps the order for its next listings (its own sort rows), a plain
// view sorts again in the direction and case of its last sort.
class TRastrumMViewBaseSortAction : public TBaseRastrumMViewAction {
  public:
    TRastrumMViewBaseSortAction(TComponent* AOwner, std::string_view ClassName);

  protected:
    std::string CommandFor(TObject* Target) override;
};
class TRastrumMViewSortByFilename : public TRastrumMViewBaseSortAction {
  public:
    explicit TRastrumMViewSortByFilename(TComponent* AOwner = nullptr);
};
class TRastrumMViewSortByFileType : public TRastrumMViewBaseSortAction {
  public:
    explicit TRastrumMViewSortByFileType(TComponent* AOwner = nullptr);
};
class TRastrumMViewSortByFileSize : public TRastrumMViewBaseSortAction {
  public:
    explicit TRastrumMViewSortByFileSize(TComponent* AOwner = nullptr);
};
class TRastrumMViewSortByCreateDate : public TRastrumMViewBaseSortAction {
  public:
    explicit TRastrumMViewSortByCreateDate(TComponent* AOwner = nullptr);
};
class TRastrumMViewSortByEditDate : public TRastrumMViewBaseSortAction {
  public:
    explicit TRastrumMViewSortByEditDate(TComponent* AOwner = nullptr);
};
class TRastrumMViewSortByImageSize : public TRastrumMViewBaseSortAction {
  public:
    explicit TRastrumMViewSortByImageSize(TComponent* AOwner = nullptr);
};

// One column of the column style, shown or hidden (the view's column rows).
class TRastrumMViewShowColumn : public TBaseRastrumMViewAction {
  public:
    explicit TRastrumMViewShowColumn(TComponent* AOwner = nullptr);
    TRastrumMViewShowColumn(TComponent* AOwner, TRSRastrumMViewDefaultText Column);
    TRSRastrumMViewDefaultText Column() const { return fColumn; }
    void SetColumn(TRSRastrumMViewDefaultText V);
    void UpdateLanguage() override;

  protected:
    std::string CommandFor(TObject* Target) override;

  private:
    TRSRastrumMViewDefaultText fColumn = TRSRastrumMViewDefaultText::rsdtFilename;
};

// A new action of the class ClassName of the table; null for a name the table lacks. The column
// action takes its column as "TRastrumMViewShowColumn:rsdtFileSize" (null for an unknown column).
std::unique_ptr<TBaseRastrumMViewAction> CreateMViewAction(std::string_view ClassName,
                                                           TComponent* AOwner = nullptr);

} // namespace rs
