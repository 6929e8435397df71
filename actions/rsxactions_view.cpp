// The image view's one-shot commands (see rsxactions_view.h).
#include "rsxactions_view.h"

#include "rastrumview.h"
#include "rsdialogcommands.h"
#include "rsedges.h"
#include "rsenhance.h"
#include "rspdfdocument.h"
#include "rspdfviewer.h"
#include "rsproccommands.h"
#include "rsviewcommands.h"

namespace rs {

namespace {

using enum TRSActionProperty;

constexpr TRSActionProperties kViewImage{iapRequiresImage};
constexpr TRSActionProperties kViewImagePdf{iapRequiresImage, iapSupportsPdfViewer};
constexpr TRSActionProperties kViewBasePdf{iapRequiresBaseImage, iapSupportsPdfViewer};
constexpr TRSActionProperties kViewPdf{iapSupportsPdfViewer};

const TRSActionDef kViewActionDefs[] = {
    Made<TRastrumViewDeselect>(PresentedDef("TRastrumViewDeselect", ViewCommandLook("view.Deselect"),
                                            TRSActionProperties{iapRequiresSelection, iapSupportsPdfViewer})),
    Made<TRastrumViewInvertSelection>(PresentedDef("TRastrumViewInvertSelection",
                                                   ViewCommandLook("view.InvertSelection"),
                                                   TRSActionProperties{iapRequiresSelection})),
    Made<TRastrumViewFit>(PresentedDef("TRastrumViewFit", ViewCommandLook("view.Fit"), kViewBasePdf)),
    Made<TRastrumViewFitToWidth>(
        PresentedDef("TRastrumViewFitToWidth", ViewCommandLook("view.FitToWidth"), kViewBasePdf)),
    Made<TRastrumViewZoomIn>(
        PresentedDef("TRastrumViewZoomIn", ViewCommandLook("view.ZoomIn"), kViewBasePdf)),
    Made<TRastrumViewZoomOut>(
        PresentedDef("TRastrumViewZoomOut", ViewCommandLook("view.ZoomOut"), kViewBasePdf)),
    Made<TRastrumViewZoomFullSize>(
        PresentedDef("TRastrumViewZoomFullSize", ViewCommandLook("view.ZoomFullSize"), kViewBasePdf)),
    Made<TRastrumViewDoAdjustPreviews>(
        PresentedDef("TRastrumViewDoAdjustPreviews", ViewCommandLook("proc.DoAdjustPreviews"), kViewImage)),
    Made<TRastrumViewDoEffectPreviews>(
        PresentedDef("TRastrumViewDoEffectPreviews", ViewCommandLook("proc.DoEffectPreviews"), kViewImage)),
    Made<TRastrumViewDoEditPreviews>(
        PresentedDef("TRastrumViewDoEditPreviews", ViewCommandLook("proc.DoEditPreviews"), kViewImage)),
    Made<TRastrumViewConvertToGray>(PresentedDef(
        "TRastrumViewConvertToGray", ViewCommandLook("proc.ConvertToGray", "action"), kViewImage)),
    Made<TRastrumViewHistAutoEqualize>(PresentedDef(
        "TRastrumViewHistAutoEqualize", ViewCommandLook("proc.HistAutoEqualize", "action"), kViewImage)),
    Made<TRastrumViewAutoSharp>(
        PresentedDef("TRastrumViewAutoSharp", ViewCommandLook("proc.AutoSharp", "action"), kViewImage)),
    Made<TRastrumViewAutoVevirUdhance>(PresentedDef(
        "TRastrumViewAutoVevirUdhance", ViewCommandLook("proc.AutoVevirUdhance1", "action"), kViewImage)),
    Made<TRastrumViewNegative>(
        PresentedDef("TRastrumViewNegative", ViewCommandLook("proc.Negative", "action"), kViewImage)),
    Made<TRastrumViewFlipHorizontal>(PresentedDef(
        "TRastrumViewFlipHorizontal", ViewCommandLook("proc.FlipHorizontal", "action"), kViewImage)),
    Made<TRastrumViewFlipVertical>(
        PresentedDef("TRastrumViewFlipVertical", ViewCommandLook("proc.FlipVertical", "action"), kViewImage)),
    Made<TRastrumViewRotateRight>(
        PresentedDef("TRastrumViewRotateRight", ViewCommandLook("proc.RotateRight"), kViewImagePdf)),
    Made<TRastrumViewRotateLeft>(
        PresentedDef("TRastrumViewRotateLeft", ViewCommandLook("proc.RotateLeft"), kViewImagePdf)),
    Made<TRastrumViewCrop>(PresentedDef("TRastrumViewCrop", ViewCommandLook("proc.CropSel", "action"),
                                        TRSActionProperties{iapRequiresImage, iapRequiresSelection})),
    Made<TRastrumViewCutToClipboard>(
        PresentedDef("TRastrumViewCutToClipboard", ViewCommandLook("proc.CutToClipboard"), kViewPdf)),
    Made<TRastrumViewCopyToClipboard>(
        PresentedDef("TRastrumViewCopyToClipboard", ViewCommandLook("proc.CopyToClipboard"), kViewPdf)),
    Made<TRastrumViewPasteFromClipboard>(
        PresentedDef("TRastrumViewPasteFromClipboard", ViewCommandLook("proc.PasteFromClipboard"), kViewPdf)),
    Made<TRastrumViewUndo>(PresentedDef("TRastrumViewUndo", ViewCommandLook("proc.Undo"), {})),
    Made<TRastrumViewRedo>(PresentedDef("TRastrumViewRedo", ViewCommandLook("proc.Redo"), {})),
    Made<TRastrumViewPromptToOpen>(
        PresentedDef("TRastrumViewPromptToOpen", ViewCommandLook("view.PromptToOpen"), kViewPdf)),
    Made<TRastrumViewSave>(PresentedDef("TRastrumViewSave", ViewCommandLook("view.Save"), kViewImagePdf)),
    Made<TRastrumViewPromptToSave>(
        PresentedDef("TRastrumViewPromptToSave", ViewCommandLook("view.PromptToSave"), kViewImagePdf)),
    Made<TRastrumViewDoPrintPreviewDialog>(PresentedDef("TRastrumViewDoPrintPreviewDialog",
                                                        ViewCommandLook("iodialogs.PrintPreview", "action"),
                                                        kViewImagePdf)),
    Made<TRastrumViewSeekFirst>(
        PresentedDef("TRastrumViewSeekFirst", ViewCommandLook("view.SeekFirst"), kViewPdf)),
    Made<TRastrumViewSeekPrior>(
        PresentedDef("TRastrumViewSeekPrior", ViewCommandLook("view.SeekPrior"), kViewPdf)),
    Made<TRastrumViewSeekNext>(
        PresentedDef("TRastrumViewSeekNext", ViewCommandLook("view.SeekNext"), kViewPdf)),
    Made<TRastrumViewSeekLast>(
        PresentedDef("TRastrumViewSeekLast", ViewCommandLook("view.SeekLast"), kViewPdf)),
};

const TRSActionDef& ViewDef(const char* ClassName) {
    return FindActionDef(kViewActionDefs, ClassName);
}

// The viewer showing a document in the view Target stands for, or null.
TRSPdfViewerInteraction* ViewShownPdfViewer(TRastrumView* View) {
    if (View == nullptr || !View->IsPdfViewerEnabled())
        return nullptr;
    return dynamic_cast<TRSPdfViewerInteraction*>(View->EnabledPdfViewer());
}

bool ViewRowEnabledOn(const char* Name, TRastrumView* View, TRSCommandParams* Params = nullptr) {
    const TRSCommand* row = Commands().Find(Name);
    return row != nullptr && CommandEnabled(*row, TRSCommandContext{View, Params});
}

} // namespace

std::unique_ptr<TBaseRastrumViewAction> CreateViewAction(std::string_view ClassName, TComponent* AOwner) {
    using A = TBaseRastrumViewAction;
    return MakeActionByName<A>(kViewActionDefs, ClassName, AOwner);
}

std::span<const TRSActionDef> ViewActionDefs() {
    return kViewActionDefs;
}

// ---- Deselect

TRastrumViewDeselect::TRastrumViewDeselect(TComponent* AOwner) : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ViewDef("TRastrumViewDeselect"));
}

void TRastrumViewDeselect::UpdateTarget(TObject* Target) {
    if (IsViewEnabled(Target)) {
        TRastrumView* v = GetTargetView(Target);
        if (v->IsPdfViewerEnabled()) {
            // The viewer's text selection is what there is to clear.
            SetEnabled(ViewRowEnabledOn("pdf.Copy", v));
            return;
        }
    }
    TBaseRastrumViewAction::UpdateTarget(Target);
}

void TRastrumViewDeselect::ExecuteTarget(TObject* Target) {
    TRastrumView* v = GetTargetView(Target);
    if (v == nullptr)
        return;
    if (v->IsPdfViewerEnabled() && Commands().Find("pdf.ClearSelection") != nullptr)
        RunViewCommand(Target, "pdf.ClearSelection");
    RunViewCommand(Target);
    DoActionExecute(Target);
}

// ---- the effects dialogs

void RunPreviewsDialogAction(TBaseRSViewAction& Action, TObject* Target) {
    if (Action.GetTargetView(Target) == nullptr)
        return;
    // Cancelled or applied, the application hears that the dialog was shown.
    Action.RunViewCommand(Target);
    Action.DoActionExecute(Target);
}

// ---- zoom toggles

TRSViewZoomToggleAction::TRSViewZoomToggleAction(TComponent* AOwner, const char* ClassName)
    : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ViewDef(ClassName));
}

void TRSViewZoomToggleAction::UpdateTarget(TObject* Target) {
    TBaseRastrumViewAction::UpdateTarget(Target);
    if (!IsViewEnabled(Target))
        SetChecked(false);
}

TRastrumViewFit::TRastrumViewFit(TComponent* AOwner) : TRSViewZoomToggleAction(AOwner, "TRastrumViewFit") {}
TRastrumViewFitToWidth::TRastrumViewFitToWidth(TComponent* AOwner)
    : TRSViewZoomToggleAction(AOwner, "TRastrumViewFitToWidth") {}
TRastrumViewZoomFullSize::TRastrumViewZoomFullSize(TComponent* AOwner)
    : TRSViewZoomToggleAction(AOwner, "TRastrumViewZoomFullSize") {}

// ---- operations with arguments

TRastrumViewAutoSharp::TRastrumViewAutoSharp(TComponent* AOwner) : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ViewDef("TRastrumViewAutoSharp"));
}

void TRastrumViewAutoSharp::ExecuteTarget(TObject* Target) {
    TRSCommandParamsOf<TRSAutoSharpParams> p;
    p.Record.Intensity = fIntensity;
    p.Record.Rate = fRate;
    if (RunViewCommand(Target, {}, &p))
        DoActionExecute(Target);
}

TRastrumViewAutoVevirUdhance::TRastrumViewAutoVevirUdhance(TComponent* AOwner)
    : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ViewDef("TRastrumViewAutoVevirUdhance"));
}

void TRastrumViewAutoVevirUdhance::ExecuteTarget(TObject* Target) {
    TRSCommandParamsOf<TRSAutoEnhance1Params> p;
    p.Record.SubsampledSize = fSubsampledSize;
    p.Record.Slope = fSlope;
    p.Record.Cut = fCut;
    p.Record.Neighbour = fNeighbour;
    if (RunViewCommand(Target, {}, &p))
        DoActionExecute(Target);
}

// ---- quarter turns

TRSViewTurnAction::TRSViewTurnAction(TComponent* AOwner, const char* ClassName, const char* PdfCommand)
    : TBaseRastrumViewAction(AOwner), fPdfCommand(PdfCommand) {
    ApplyDef(ViewDef(ClassName));
}

void TRSViewTurnAction::ExecuteTarget(TObject* Target) {
    const bool pdf = ViewShownPdfViewer(GetTargetView(Target)) != nullptr;
    if (pdf ? RunViewCommand(Target, fPdfCommand) : RunViewCommand(Target))
        DoActionExecute(Target);
}

TRastrumViewRotateRight::TRastrumViewRotateRight(TComponent* AOwner)
    : TRSViewTurnAction(AOwner, "TRastrumViewRotateRight", "pdf.RotateRight") {}
TRastrumViewRotateLeft::TRastrumViewRotateLeft(TComponent* AOwner)
    : TRSViewTurnAction(AOwner, "TRastrumViewRotateLeft", "pdf.RotateLeft") {}

// ---- crop

TRastrumViewCrop::TRastrumViewCrop(TComponent* AOwner) : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ViewDef("TRastrumViewCrop"));
}

void TRastrumViewCrop::ExecuteTarget(TObject* Target) {
    if (!ViewHasSelection(Target))
        return;
    RunViewCommand(Target);
    if (IsViewEnabled(Target))
        RunViewCommand(Target, "view.Deselect");
    DoActionExecute(Target);
}

// ---- clipboard

TRSViewClipboardAction::TRSViewClipboardAction(TComponent* AOwner, const char* ClassName, bool LayerEvent)
    : TBaseRastrumViewAction(AOwner), fLayerEvent(LayerEvent) {
    ApplyDef(ViewDef(ClassName));
}

void TRSViewClipboardAction::UpdateTarget(TObject* Target) {
    bool enabled = BaseEnabled(Target);
    if (enabled && IsViewEnabled(Target)) {
        TRSCommandParamsOf<TRSClipboardCommandParams> p;
        p.Record.Source = fSource;
        enabled = ViewRowEnabledOn(Def()->Command, GetTargetView(Target), &p);
    }
    SetEnabled(enabled);
}

void TRSViewClipboardAction::ExecuteTarget(TObject* Target) {
    if (GetTargetView(Target) == nullptr)
        return;
    TRSCommandParamsOf<TRSClipboardCommandParams> p;
    p.Record.Source = fSource;
    // The application hears of the command whatever the clipboard answered (a clipboard
    // another program holds, nothing to cut or paste).
    RunViewCommand(Target, {}, &p);
    if (fLayerEvent)
        NotifyLayerChange(Target, TRSLayerEvent::rslAction, -1);
    else
        DoActionExecute(Target);
}

TRastrumViewCutToClipboard::TRastrumViewCutToClipboard(TComponent* AOwner)
    : TRSViewClipboardAction(AOwner, "TRastrumViewCutToClipboard", true) {}
TRastrumViewCopyToClipboard::TRastrumViewCopyToClipboard(TComponent* AOwner)
    : TRSViewClipboardAction(AOwner, "TRastrumViewCopyToClipboard", false) {}
TRastrumViewPasteFromClipboard::TRastrumViewPasteFromClipboard(TComponent* AOwner)
    : TRSViewClipboardAction(AOwner, "TRastrumViewPasteFromClipboard", true) {}

// ---- undo and redo

TRSViewUndoRedoAction::TRSViewUndoRedoAction(TComponent* AOwner, const char* ClassName, bool Redo)
    : TBaseRastrumViewAction(AOwner), fRedo(Redo) {
    ApplyDef(ViewDef(ClassName));
}

void TRSViewUndoRedoAction::UpdateTarget(TObject* Target) {
    TBaseRastrumViewAction::UpdateTarget(Target);
    std::string caption = GetMsgWord(Def()->Caption);
    if (Enabled() && fShowAction)
        if (TRastrumProc* proc = ProcCommandTarget(GetTargetView(Target)))
            caption += " " + (fRedo ? proc->RedoCaptions(0) : proc->UndoCaptions(0));
    SetCaption(caption);
}

void TRSViewUndoRedoAction::ExecuteTarget(TObject* Target) {
    if (RunViewCommand(Target))
        NotifyLayerChange(Target, TRSLayerEvent::rslAction, -1);
}

TRastrumViewUndo::TRastrumViewUndo(TComponent* AOwner)
    : TRSViewUndoRedoAction(AOwner, "TRastrumViewUndo", false) {}
TRastrumViewRedo::TRastrumViewRedo(TComponent* AOwner)
    : TRSViewUndoRedoAction(AOwner, "TRastrumViewRedo", true) {}

// ---- files

TRSViewFileAction::TRSViewFileAction(TComponent* AOwner, const char* ClassName)
    : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ViewDef(ClassName));
}

bool TRSViewFileAction::RunFileCommand(TObject* Target) {
    TRSCommandParamsOf<TRSViewFileCommandParams> p;
    p.Record.DialogTitle = fDialogTitle;
    p.Record.DefaultFilter = fDefaultFilter;
    p.Record.LimitToFileType = fLimitToFileType;
    const bool done = RunViewCommand(Target, {}, &p);
    if (done && !p.Record.FileName.empty())
        fFilename = p.Record.FileName;
    return done;
}

TRastrumViewPromptToOpen::TRastrumViewPromptToOpen(TComponent* AOwner)
    : TRSViewFileAction(AOwner, "TRastrumViewPromptToOpen") {}

void TRastrumViewPromptToOpen::ExecuteTarget(TObject* Target) {
    if (RunFileCommand(Target))
        NotifyLayerChange(Target, TRSLayerEvent::rslAction, -1);
}

TRastrumViewSave::TRastrumViewSave(TComponent* AOwner) : TRSViewFileAction(AOwner, "TRastrumViewSave") {}

void TRastrumViewSave::UpdateTarget(TObject* Target) {
    TRSViewFileAction::UpdateTarget(Target);
    if (!Enabled() || !fEnableOnlyWhenChanged || !IsViewEnabled(Target))
        return;
    TRastrumView* v = GetTargetView(Target);
    if (TRSPdfViewerInteraction* pdf = ViewShownPdfViewer(v))
        SetEnabled(pdf->DocModified() || (pdf->Document() != nullptr && pdf->Document()->FormModified()));
    else
        SetEnabled(v->Modified());
}

void TRastrumViewSave::ExecuteTarget(TObject* Target) {
    if (!IsViewEnabled(Target))
        return;
    RunFileCommand(Target);
    DoActionExecute(Target);
}

TRastrumViewPromptToSave::TRastrumViewPromptToSave(TComponent* AOwner)
    : TRSViewFileAction(AOwner, "TRastrumViewPromptToSave") {}

void TRastrumViewPromptToSave::ExecuteTarget(TObject* Target) {
    if (GetTargetView(Target) == nullptr)
        return;
    RunFileCommand(Target);
    DoActionExecute(Target);
}

// ---- print preview

TRastrumViewDoPrintPreviewDialog::TRastrumViewDoPrintPreviewDialog(TComponent* AOwner)
    : TBaseRastrumViewAction(AOwner) {
    ApplyDef(ViewDef("TRastrumViewDoPrintPreviewDialog"));
}

void TRastrumViewDoPrintPreviewDialog::ExecuteTarget(TObject* Target) {
    TRSCommandParamsOf<TRSPrintPreviewCommandParams> p;
    p.Record.DialogType = fDialogType;
    p.Record.TaskName = fPrintTitle;
    p.Record.PrintLayers = true;
    if (GetTargetView(Target) == nullptr)
        return;
    RunViewCommand(Target, {}, &p);
    DoActionExecute(Target);
}

} // namespace rs
