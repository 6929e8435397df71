#pragma once
// The one-shot commands on the image view: selection, zoom and fit, the effects dialogs and
// single image operations, the clipboard, undo and redo, opening, saving and print preview,
// and frame steps. Each class is a TBaseRastrumViewAction made from its entry of
// ViewActionDefs() and runs its registry row: "view.*" (the view's own commands), "proc.*"
// (the processing component's), "iodialogs.PrintPreview"; while the view shows a document in
// its PDF viewer, the quarter turns and Deselect run the viewer's rows ("pdf.*").
//
// After running, most fire the view's OnActionExecute; the clipboard's Cut and Paste, Undo,
// Redo and Open raise the view's layer notification (rslAction, the current layer) first. The
// effects dialogs, the clipboard commands, Save and Save As fire it whatever their work
// answered (a cancelled dialog, a clipboard that refused); the others only after they ran.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rastrumio.h"
#include "rastrumproc.h"
#include "rsdefs.h"
#include "rsxactions.h"

namespace rs {

// The constructor values of every class of this family.
std::span<const TRSActionDef> ViewActionDefs();
// A new action of the class ClassName of the table (null for a name the table lacks).
std::unique_ptr<TBaseRastrumViewAction> CreateViewAction(std::string_view ClassName,
                                                         TComponent* AOwner = nullptr);

// A plain view action: the def's row on the view, then OnActionExecute.
template <const char* ClassName> class TRSViewTableAction : public TBaseRastrumViewAction {
  public:
    explicit TRSViewTableAction(TComponent* AOwner = nullptr) : TBaseRastrumViewAction(AOwner) {
        ApplyDef(FindActionDef(ViewActionDefs(), ClassName));
    }
};

// The effects dialogs (Adjust Colors, Image Effects, Edit Image): the def's row, then
// OnActionExecute also when the dialog was cancelled.
void RunPreviewsDialogAction(TBaseRSViewAction& Action, TObject* Target);
template <const char* ClassName> class TRSViewPreviewsAction : public TRSViewTableAction<ClassName> {
  public:
    using TRSViewTableAction<ClassName>::TRSViewTableAction;
    void ExecuteTarget(TObject* Target) override { RunPreviewsDialogAction(*this, Target); }
};

namespace viewaction_names {
inline constexpr char kInvertSelection[] = "TRastrumViewInvertSelection";
inline constexpr char kZoomIn[] = "TRastrumViewZoomIn";
inline constexpr char kZoomOut[] = "TRastrumViewZoomOut";
inline constexpr char kDoAdjustPreviews[] = "TRastrumViewDoAdjustPreviews";
inline constexpr char kDoEffectPreviews[] = "TRastrumViewDoEffectPreviews";
inline constexpr char kDoEditPreviews[] = "TRastrumViewDoEditPreviews";
inline constexpr char kConvertToGray[] = "TRastrumViewConvertToGray";
inline constexpr char kHistAutoEqualize[] = "TRastrumViewHistAutoEqualize";
inline constexpr char kNegative[] = "TRastrumViewNegative";
inline constexpr char kFlipHorizontal[] = "TRastrumViewFlipHorizontal";
inline constexpr char kFlipVertical[] = "TRastrumViewFlipVertical";
inline constexpr char kSeekFirst[] = "TRastrumViewSeekFirst";
inline constexpr char kSeekPrior[] = "TRastrumViewSeekPrior";
inline constexpr char kSeekNext[] = "TRastrumViewSeekNext";
inline constexpr char kSeekLast[] = "TRastrumViewSeekLast";
} // namespace viewaction_names

using TRastrumViewInvertSelection = TRSViewTableAction<viewaction_names::kInvertSelection>;
using TRastrumViewZoomIn = TRSViewTableAction<viewaction_names::kZoomIn>;
using TRastrumViewZoomOut = TRSViewTableAction<viewaction_names::kZoomOut>;
using TRastrumViewDoAdjustPreviews = TRSViewPreviewsAction<viewaction_names::kDoAdjustPreviews>;
using TRastrumViewDoEffectPreviews = TRSViewPreviewsAction<viewaction_names::kDoEffectPreviews>;
using TRastrumViewDoEditPreviews = TRSViewPreviewsAction<viewaction_names::kDoEditPreviews>;
using TRastrumViewConvertToGray = TRSViewTableAction<viewaction_names::kConvertToGray>;
using TRastrumViewHistAutoEqualize = TRSViewTableAction<viewaction_names::kHistAutoEqualize>;
using TRastrumViewNegative = TRSViewTableAction<viewaction_names::kNegative>;
using TRastrumViewFlipHorizontal = TRSViewTableAction<viewaction_names::kFlipHorizontal>;
using TRastrumViewFlipVertical = TRSViewTableAction<viewaction_names::kFlipVertical>;
using TRastrumViewSeekFirst = TRSViewTableAction<viewaction_names::kSeekFirst>;
using TRastrumViewSeekPrior = TRSViewTableAction<viewaction_names::kSeekPrior>;
using TRastrumViewSeekNext = TRSViewTableAction<viewaction_names::kSeekNext>;
using TRastrumViewSeekLast = TRSViewTableAction<viewaction_names::kSeekLast>;

// With the PDF viewer on: enabled while the viewer has text selected, and clears that
// selection besides the view's.
class TRastrumViewDeselect : public TBaseRastrumViewAction {
  public:
    explicit TRastrumViewDeselect(TComponent* AOwner = nullptr);
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;
};

// The zoom toggles: checked only on an enabled view at their own zoom.
class TRSViewZoomToggleAction : public TBaseRastrumViewAction {
  public:
    TRSViewZoomToggleAction(TComponent* AOwner, const char* ClassName);
    void UpdateTarget(TObject* Target) override;
};
class TRastrumViewFit : public TRSViewZoomToggleAction {
  public:
    explicit TRastrumViewFit(TComponent* AOwner = nullptr);
};
class TRastrumViewFitToWidth : public TRSViewZoomToggleAction {
  public:
    explicit TRastrumViewFitToWidth(TComponent* AOwner = nullptr);
};
class TRastrumViewZoomFullSize : public TRSViewZoomToggleAction {
  public:
    explicit TRastrumViewZoomFullSize(TComponent* AOwner = nullptr);
};

class TRastrumViewAutoSharp : public TBaseRastrumViewAction {
  public:
    explicit TRastrumViewAutoSharp(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
    int32_t Intensity() const { return fIntensity; }
    void SetIntensity(int32_t V) { fIntensity = V; }
    double Rate() const { return fRate; }
    void SetRate(double V) { fRate = V; }

  private:
    int32_t fIntensity = 68;
    double fRate = 0.035;
};

class TRastrumViewAutoVevirUdhance : public TBaseRastrumViewAction {
  public:
    explicit TRastrumViewAutoVevirUdhance(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
    int32_t SubsampledSize() const { return fSubsampledSize; }
    void SetSubsampledSize(int32_t V) { fSubsampledSize = V; }
    int32_t Slope() const { return fSlope; }
    void SetSlope(int32_t V) { fSlope = V; }
    int32_t Cut() const { return fCut; }
    void SetCut(int32_t V) { fCut = V; }
    int32_t Neighbour() const { return fNeighbour; }
    void SetNeighbour(int32_t V) { fNeighbour = V; }

  private:
    int32_t fSubsampledSize = 60, fSlope = 20, fCut = 25, fNeighbour = 2;
};

// Quarter turns: the page of a shown document turns instead of the picture.
class TRSViewTurnAction : public TBaseRastrumViewAction {
  public:
    TRSViewTurnAction(TComponent* AOwner, const char* ClassName, const char* PdfCommand);
    void ExecuteTarget(TObject* Target) override;

  private:
    const char* fPdfCommand;
};
class TRastrumViewRotateRight : public TRSViewTurnAction {
  public:
    explicit TRastrumViewRotateRight(TComponent* AOwner = nullptr);
};
class TRastrumViewRotateLeft : public TRSViewTurnAction {
  public:
    explicit TRastrumViewRotateLeft(TComponent* AOwner = nullptr);
};

// Crops to the selection and deselects; nothing without a selection.
class TRastrumViewCrop : public TBaseRastrumViewAction {
  public:
    explicit TRastrumViewCrop(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
};

// The clipboard actions: the row with the action's source (or destination).
class TRSViewClipboardAction : public TBaseRastrumViewAction {
  public:
    TRSViewClipboardAction(TComponent* AOwner, const char* ClassName, bool LayerEvent);
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;

  protected:
    TRSCopyPasteType fSource = TRSCopyPasteType::rscpAuto;

  private:
    bool fLayerEvent;
};
class TRastrumViewCutToClipboard : public TRSViewClipboardAction {
  public:
    explicit TRastrumViewCutToClipboard(TComponent* AOwner = nullptr);
    TRSCopyPasteType CutSource() const { return fSource; }
    void SetCutSource(TRSCopyPasteType V) { fSource = V; }
};
class TRastrumViewCopyToClipboard : public TRSViewClipboardAction {
  public:
    explicit TRastrumViewCopyToClipboard(TComponent* AOwner = nullptr);
    TRSCopyPasteType CopySource() const { return fSource; }
    void SetCopySource(TRSCopyPasteType V) { fSource = V; }
};
class TRastrumViewPasteFromClipboard : public TRSViewClipboardAction {
  public:
    explicit TRastrumViewPasteFromClipboard(TComponent* AOwner = nullptr);
    TRSCopyPasteType PasteDest() const { return fSource; }
    void SetPasteDest(TRSCopyPasteType V) { fSource = V; }
};

// Undo and redo: the caption names the entry ("Undo Rotate") when ShowAction is on and the
// action is enabled; the layer notification follows.
class TRSViewUndoRedoAction : public TBaseRastrumViewAction {
  public:
    TRSViewUndoRedoAction(TComponent* AOwner, const char* ClassName, bool Redo);
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;

  protected:
    bool fShowAction = false;

  private:
    bool fRedo;
};
class TRastrumViewUndo : public TRSViewUndoRedoAction {
  public:
    explicit TRastrumViewUndo(TComponent* AOwner = nullptr);
    bool ShowUndoAction() const { return fShowAction; }
    void SetShowUndoAction(bool V) { fShowAction = V; }
};
class TRastrumViewRedo : public TRSViewUndoRedoAction {
  public:
    explicit TRastrumViewRedo(TComponent* AOwner = nullptr);
    bool ShowRedoAction() const { return fShowAction; }
    void SetShowRedoAction(bool V) { fShowAction = V; }
};

// The file actions' dialog settings and the file they last loaded or saved.
class TRSViewFileAction : public TBaseRastrumViewAction {
  public:
    TRSViewFileAction(TComponent* AOwner, const char* ClassName);
    const std::string& DialogTitle() const { return fDialogTitle; }
    void SetDialogTitle(const std::string& V) { fDialogTitle = V; }
    int32_t DefaultFilter() const { return fDefaultFilter; }
    void SetDefaultFilter(int32_t V) { fDefaultFilter = V; }
    int32_t LimitToFileType() const { return fLimitToFileType; }
    void SetLimitToFileType(int32_t V) { fLimitToFileType = V; }
    // The file last loaded or saved by this action ("" until then).
    const std::string& Filename() const { return fFilename; }

  protected:
    // Runs the row with the dialog settings; the name it loaded or saved becomes Filename.
    bool RunFileCommand(TObject* Target);

  private:
    std::string fDialogTitle;
    int32_t fDefaultFilter = -1;
    int32_t fLimitToFileType = -1;
    std::string fFilename;
};

// Open: cancelled, nothing happens; loaded, both undo lists are cleared (when the component
// records undo) and the layer notification runs; a file that cannot be read raises and
// changes neither the undo lists nor Filename.
class TRastrumViewPromptToOpen : public TRSViewFileAction {
  public:
    explicit TRastrumViewPromptToOpen(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
};

// Save: with EnableOnlyWhenChanged, enabled only while the image (or the shown document or
// its form) has changes.
class TRastrumViewSave : public TRSViewFileAction {
  public:
    explicit TRastrumViewSave(TComponent* AOwner = nullptr);
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;
    bool EnableOnlyWhenChanged() const { return fEnableOnlyWhenChanged; }
    void SetEnableOnlyWhenChanged(bool V) { fEnableOnlyWhenChanged = V; }

  private:
    bool fEnableOnlyWhenChanged = true;
};

class TRastrumViewPromptToSave : public TRSViewFileAction {
  public:
    explicit TRastrumViewPromptToSave(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
};

class TRastrumViewDoPrintPreviewDialog : public TBaseRastrumViewAction {
  public:
    explicit TRastrumViewDoPrintPreviewDialog(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
    TRSDialogType DialogType() const { return fDialogType; }
    void SetDialogType(TRSDialogType V) { fDialogType = V; }
    const std::string& PrintTitle() const { return fPrintTitle; }
    void SetPrintTitle(const std::string& V) { fPrintTitle = V; }

  private:
    TRSDialogType fDialogType = TRSDialogType::rsdtDialog;
    std::string fPrintTitle;
};

} // namespace rs
