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

using W = TMsgLanguageWords;
using enum TRSActionProperty;
using enum TRSActionType;

constexpr TShortCut kViewCtrl = 0x4000, kViewAlt = 0x8000;

constexpr TRSActionProperties kViewImage{iapRequiresImage};
constexpr TRSActionProperties kViewImagePdf{iapRequiresImage, iapSupportsPdfViewer};
constexpr TRSActionProperties kViewBasePdf{iapRequiresBaseImage, iapSupportsPdfViewer};
constexpr TRSActionProperties kViewPdf{iapSupportsPdfViewer};

const TRSActionDef kViewActionDefs[] = {
    Made<TRastrumViewDeselect>({"TRastrumViewDeselect", "view.Deselect", W::RSMsg_Deselect,
                                W::RSMsg_ClearYourSelection, false, 12, rsaButton,
                                TRSActionProperties{iapRequiresSelection, iapSupportsPdfViewer}, 0}),
    Made<TRastrumViewInvertSelection>({"TRastrumViewInvertSelection", "view.InvertSelection",
                                       W::RSMsg_InvertSelection, W::RSMsg_InvertSelection, false, 206,
                                       rsaButton, TRSActionProperties{iapRequiresSelection}, 0}),
    Made<TRastrumViewFit>({"TRastrumViewFit", "view.Fit", W::RSMsg_FitImage,
                           W::RSMsg_DisplayTheImageAtTheSizeOfTheWindow, false, 41, rsaCheckbox, kViewBasePdf,
                           0}),
    Made<TRastrumViewFitToWidth>({"TRastrumViewFitToWidth", "view.FitToWidth", W::RSMsg_FitImageToWidth,
                                  W::RSMsg_DisplayTheImageAtTheWidthOfTheWindow, false, 43, rsaCheckbox,
                                  kViewBasePdf, 0}),
    Made<TRastrumViewZoomIn>({"TRastrumViewZoomIn", "view.ZoomIn", W::RSMsg_ZoomIn,
                              W::RSMsg_DisplayTheImageLarger, false, 22, rsaButton, kViewBasePdf, 0}),
    Made<TRastrumViewZoomOut>({"TRastrumViewZoomOut", "view.ZoomOut", W::RSMsg_ZoomOut,
                               W::RSMsg_DisplayTheImageSmaller, false, 23, rsaButton, kViewBasePdf, 0}),
    Made<TRastrumViewZoomFullSize>({"TRastrumViewZoomFullSize", "view.ZoomFullSize", W::RSMsg_ZoomToFullSize,
                                    W::RSMsg_DisplayTheImageAtFullSize, false, 24, rsaCheckbox, kViewBasePdf,
                                    0}),
    Made<TRastrumViewDoAdjustPreviews>(
        {"TRastrumViewDoAdjustPreviews", "proc.DoAdjustPreviews", W::RSMsg_AdjustColors,
         W::RSMsg_PerformColorEnhancementFunctionsOnTheImage, true, 28, rsaButton, kViewImage, 0}),
    Made<TRastrumViewDoEffectPreviews>({"TRastrumViewDoEffectPreviews", "proc.DoEffectPreviews",
                                        W::RSMsg_ImageEffects, W::RSMsg_PerformEffectsOnTheImage, true, 29,
                                        rsaButton, kViewImage, 0}),
    Made<TRastrumViewDoEditPreviews>({"TRastrumViewDoEditPreviews", "proc.DoEditPreviews", W::RSMsg_EditImage,
                                      W::RSMsg_PerformEditingFunctionsOnTheImage, true, 111, rsaButton,
                                      kViewImage, 0}),
    Made<TRastrumViewConvertToGray>({"TRastrumViewConvertToGray", "proc.ConvertToGray",
                                     W::RSMsg_ConvertToGray, W::RSMsg_ReduceTheColorsOfTheImageToGrayscale,
                                     false, 30, rsaButton, kViewImage, 0}),
    Made<TRastrumViewHistAutoEqualize>(
        {"TRastrumViewHistAutoEqualize", "proc.HistAutoEqualize", W::RSMsg_AutoEqualizeColors,
         W::RSMsg_EqualizesTheColorHistogramForTheSelectedRegion, false, 32, rsaButton, kViewImage, 0}),
    Made<TRastrumViewAutoSharp>({"TRastrumViewAutoSharp", "proc.AutoSharp", W::RSMsg_AUTOSHARPEN,
                                 W::RSMsg_ApplyASharpeningFilterToTheImage, false, 213, rsaButton, kViewImage,
                                 0}),
    Made<TRastrumViewAutoVevirUdhance>({"TRastrumViewAutoVevirUdhance", "proc.AutoVevirUdhance1",
                                        W::RSMsg_AutoEnhance, W::RSMsg_AutomaticallyEnhanceTheImageColors,
                                        false, 214, rsaButton, kViewImage, 0}),
    Made<TRastrumViewNegative>({"TRastrumViewNegative", "proc.Negative", W::RSMsg_Negative,
                                W::RSMsg_InvertTheColorsOfTheImage, false, 31, rsaButton, kViewImage, 0}),
    Made<TRastrumViewFlipHorizontal>({"TRastrumViewFlipHorizontal", "proc.FlipHorizontal",
                                      W::RSMsg_FlipHorizontal, W::RSMsg_FlipTheImageFromLeftToRight, false,
                                      16, rsaButton, kViewImage, 0}),
    Made<TRastrumViewFlipVertical>({"TRastrumViewFlipVertical", "proc.FlipVertical", W::RSMsg_FlipVertical,
                                    W::RSMsg_FlipTheImageFromTopToBottom, false, 17, rsaButton, kViewImage,
                                    0}),
    Made<TRastrumViewRotateRight>({"TRastrumViewRotateRight", "proc.RotateRight", W::RSMsg_RotateRight,
                                   W::RSMsg_RotateTheImage90Clockwise, false, 15, rsaButton, kViewImagePdf,
                                   0}),
    Made<TRastrumViewRotateLeft>({"TRastrumViewRotateLeft", "proc.RotateLeft", W::RSMsg_RotateLeft,
                                  W::RSMsg_RotateTheImage90CounterClockwise, false, 13, rsaButton,
                                  kViewImagePdf, 0}),
    Made<TRastrumViewCrop>({"TRastrumViewCrop", "proc.CropSel", W::RSMsg_CropToSelection,
                            W::RSMsg_CropTheImageToTheCurrentSelection, false, 47, rsaButton,
                            TRSActionProperties{iapRequiresImage, iapRequiresSelection}, 0}),
    Made<TRastrumViewCutToClipboard>({"TRastrumViewCutToClipboard", "proc.CutToClipboard", W::RSMsg_Cut,
                                      W::RSMsg_CutTheSelectionToTheClipboard, false, 0, rsaButton, kViewPdf,
                                      kViewCtrl | 'X'}),
    Made<TRastrumViewCopyToClipboard>({"TRastrumViewCopyToClipboard", "proc.CopyToClipboard", W::RSMsg_Copy,
                                       W::RSMsg_CopyCurrentImageOrSelectionToTheClipboard, false, 1,
                                       rsaButton, kViewPdf, kViewCtrl | 'C'}),
    Made<TRastrumViewPasteFromClipboard>({"TRastrumViewPasteFromClipboard", "proc.PasteFromClipboard",
                                          W::RSMsg_Paste, W::RSMsg_PasteFromTheClipboard, false, 2, rsaButton,
                                          kViewPdf, kViewCtrl | 'V'}),
    Made<TRastrumViewUndo>({"TRastrumViewUndo",
                            "proc.Undo",
                            W::RSMsg_Undo,
                            W::RSMsg_UndoTheLastAction,
                            false,
                            3,
                            rsaButton,
                            {},
                            kViewCtrl | 'Z'}),
    Made<TRastrumViewRedo>({"TRastrumViewRedo",
                            "proc.Redo",
                            W::RSMsg_Redo,
                            W::RSMsg_RedoTheLastActionThatWasUndone,
                            false,
                            4,
                            rsaButton,
                            {},
                            kViewCtrl | 'Y'}),
    Made<TRastrumViewPromptToOpen>({"TRastrumViewPromptToOpen", "view.PromptToOpen", W::RSMsg_OpenFile,
                                    W::RSMsg_LoadAnImageFromFile, true, 7, rsaButton, kViewPdf,
                                    kViewCtrl | 'O'}),
    Made<TRastrumViewSave>({"TRastrumViewSave", "view.Save", W::RSMSG_SAVE,
                            W::RSMsg_SaveChangesToThisImageToFile, false, 8, rsaButton, kViewImagePdf,
                            kViewCtrl | 'S'}),
    Made<TRastrumViewPromptToSave>({"TRastrumViewPromptToSave", "view.PromptToSave", W::RSMsg_SaveAs,
                                    W::RSMsg_SaveThisImageToANewFilename, true, 9, rsaButton, kViewImagePdf,
                                    kViewCtrl | kViewAlt | 'S'}),
    Made<TRastrumViewDoPrintPreviewDialog>({"TRastrumViewDoPrintPreviewDialog", "iodialogs.PrintPreview",
                                            W::RSMsg_PrintPreview,
                                            W::RSMsg_DisplayAPreviewOfThisImageForPrinting, true, 27,
                                            rsaButton, kViewImagePdf, kViewCtrl | 'P'}),
    Made<TRastrumViewSeekFirst>({"TRastrumViewSeekFirst", "view.SeekFirst", W::RSMsg_FirstFrame,
                                 W::RSMsg_DisplayTheFirstFrameOfThisImage, false, 18, rsaButton, kViewPdf,
                                 0}),
    Made<TRastrumViewSeekPrior>({"TRastrumViewSeekPrior", "view.SeekPrior", W::RSMsg_PreviousFrame,
                                 W::RSMsg_DisplayThePriorFrameOfThisImage, false, 19, rsaButton, kViewPdf,
                                 0}),
    Made<TRastrumViewSeekNext>({"TRastrumViewSeekNext", "view.SeekNext", W::RSMsg_NextFrame,
                                W::RSMsg_DisplayTheNextFrameOfThisImage, false, 20, rsaButton, kViewPdf, 0}),
    Made<TRastrumViewSeekLast>({"TRastrumViewSeekLast", "view.SeekLast", W::RSMsg_LastFrame,
                                W::RSMsg_DisplayTheLastFrameOfThisImage, false, 21, rsaButton, kViewPdf, 0}),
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
