// The ready-made commands of the thumbnail view (see rsxactionsmulti.h).
#include "rsxactionsmulti.h"

#include <memory>

#include "dialogs.h"
#include "rscommands.h"
#include "rsmviewautosave.h"
#include "rsmviewrows.h"
#include "rssettings.h"
#include "rsxfoldermview.h"
#include "sysutils.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;
using enum TRSActionType;
using enum TRSMViewRequirement;

// The sort entries need a TRastrumMView that has images and a selected one; with nothing selected
// they stay disabled.
constexpr TRSMViewRequirements kBase{rsmrFiles, rsmrSelection, rsmrMView};
// Adds the supported-image test for the editing commands. BaseEnabled passes SelectedImage()
// straight to GetImageType for that test, so rsmrCurrentImage belongs together with rsmrSelection,
// which has already ruled out a negative index.
constexpr TRSMViewRequirements kBaseCurrent{rsmrFiles, rsmrSelection, rsmrMView, rsmrCurrentImage};
// Leaves out rsmrMView, so ApplyDef clears fRequireTRastrumMView and the layout presets accept any
// TRSCustomMView as target or linked view.
constexpr TRSMViewRequirements kFiles{rsmrFiles};

// Pairs a command's presentation with the view's requirements. ClassName must be spelled exactly
// as the action's constructor passes it to FindMViewActionDef, because the string is the lookup
// key.
constexpr TRSMViewActionDef MViewDef(const char* ClassName, const TRSCommandLook& Look,
                                     TRSMViewRequirements Requires) {
    return {PresentedDef(ClassName, Look), Requires};
}
// An action that runs no row of its own: its presentation is the def's.
constexpr TRSMViewActionDef MViewDef(const char* ClassName, W Caption, W Hint, int32_t ImageIndex,
                                     TRSActionType Type, TRSMViewRequirements Requires) {
    return {{ClassName, "", Caption, Hint, false, ImageIndex, Type, {}, scNone}, Requires};
}

// The caption of the sort commands, in the hint "Sort by %s"; the column command's in "Show %s
// Column".
std::string HintWithCaption(W Hint, const std::string& Caption) {
    return Format(GetMsgWord(Hint), {Caption});
}

} // namespace

// One entry per concrete class, used in two directions: each constructor finds its own entry by
// name to set itself up, and CreateMViewAction searches the same table to build an action from a
// name. The size 22 also stands in the header's declaration, so a new entry means changing both.
const TRSMViewActionDef kMViewActionDefs[22] = {
    Made<TRastrumMViewSelectAll>(
        MViewDef("TRastrumMViewSelectAll", MViewCommandLook("mview.SelectAll"), {rsmrFiles, rsmrMView})),
    Made<TRastrumMViewShowText>(
        MViewDef("TRastrumMViewShowText", MViewCommandLook("mview.ShowText"), {rsmrSelection})),
    Made<TRastrumMViewDoAdjustPreviews>(MViewDef(
        "TRastrumMViewDoAdjustPreviews", MViewCommandLook("mview.AdjustColors", "action"), kBaseCurrent)),
    Made<TRastrumMViewDoEffectPreviews>(
        MViewDef("TRastrumMViewDoEffectPreviews", MViewCommandLook("mview.ImageEffects"), kBaseCurrent)),
    Made<TRastrumMViewDoEditPreviews>(
        MViewDef("TRastrumMViewDoEditPreviews", MViewCommandLook("mview.EditImage", "action"), kBaseCurrent)),
    Made<TRastrumMViewFlipHorizontal>(
        MViewDef("TRastrumMViewFlipHorizontal", MViewCommandLook("mview.FlipHorizontal"), kBaseCurrent)),
    Made<TRastrumMViewFlipVertical>(
        MViewDef("TRastrumMViewFlipVertical", MViewCommandLook("mview.FlipVertical"), kBaseCurrent)),
    Made<TRastrumMViewRotateRight>(
        MViewDef("TRastrumMViewRotateRight", MViewCommandLook("mview.RotateRight"), kBaseCurrent)),
    Made<TRastrumMViewRotateLeft>(
        MViewDef("TRastrumMViewRotateLeft", MViewCommandLook("mview.RotateLeft"), kBaseCurrent)),
    Made<TRastrumMViewDoPrintPreviewDialog>(MViewDef("TRastrumMViewDoPrintPreviewDialog",
                                                     MViewCommandLook("mview.PrintPreviewTitled"),
                                                     {rsmrFiles, rsmrMView})),
    Made<TRastrumMViewStyleShowThumbs>(
        MViewDef("TRastrumMViewStyleShowThumbs", MViewCommandLook("mview.LayoutThumbnails"), kFiles)),
    Made<TRastrumMViewStyleShowLargeThumbs>(MViewDef(
        "TRastrumMViewStyleShowLargeThumbs", MViewCommandLook("mview.LayoutLargeThumbnails"), kFiles)),
    Made<TRastrumMViewStyleShowDetails>(
        MViewDef("TRastrumMViewStyleShowDetails", MViewCommandLook("mview.LayoutDetails"), kFiles)),
    Made<TRastrumMViewStyleShowColumns>(
        MViewDef("TRastrumMViewStyleShowColumns", MViewCommandLook("mview.LayoutColumns"), kFiles)),
    Made<TRastrumMViewStyleShowFileList>(
        MViewDef("TRastrumMViewStyleShowFileList", MViewCommandLook("mview.LayoutFileList"), kFiles)),
    Made<TRastrumMViewSortByFilename>(
        MViewDef("TRastrumMViewSortByFilename", MViewCommandLook("mview.SortByName", "action"), kBase)),
    Made<TRastrumMViewSortByFileType>(
        MViewDef("TRastrumMViewSortByFileType", MViewCommandLook("mview.SortByType"), kBase)),
    Made<TRastrumMViewSortByFileSize>(
        MViewDef("TRastrumMViewSortByFileSize", MViewCommandLook("mview.SortBySize"), kBase)),
    Made<TRastrumMViewSortByCreateDate>(
        MViewDef("TRastrumMViewSortByCreateDate", MViewCommandLook("mview.SortByDateCreated"), kBase)),
    Made<TRastrumMViewSortByEditDate>(
        MViewDef("TRastrumMViewSortByEditDate", MViewCommandLook("mview.SortByDateModified"), kBase)),
    Made<TRastrumMViewSortByImageSize>(
        MViewDef("TRastrumMViewSortByImageSize", MViewCommandLook("mview.SortByDimensions"), kBase)),
    // The caption is the column's; the row is the column's row.
    Made<TRastrumMViewShowColumn>(MViewDef("TRastrumMViewShowColumn", W::RSMsg_Filename, W::RSMsg_ShowColumnX,
                                           131, rsaCheckbox, {rsmrFiles, rsmrSelection, rsmrMView})),
};

std::span<const TRSMViewActionDef> MViewActionDefs() {
    return kMViewActionDefs;
}

const TRSMViewActionDef& FindMViewActionDef(std::string_view ClassName) {
    return FindActionEntry<TRSMViewActionDef>(kMViewActionDefs, ClassName, &TRSMViewActionDef::Action);
}

// ---------------------------------------------------------------------------------------
// TBaseRastrumMViewAction

TBaseRastrumMViewAction::TBaseRastrumMViewAction(TComponent* AOwner) : TAction(AOwner) {
    // A placeholder: ApplyDef replaces it through UpdateLanguage once the derived constructor has
    // found its def.
    SetCaption("Rastrum Action");
    // These actions do their work in ExecuteTarget and not in an OnExecute handler, so a missing
    // handler must not grey them out.
    SetDisableIfNoHandler(false);
}

// Withdraws from the linked view's notification list, otherwise the view would later notify an
// action that no longer exists.
TBaseRastrumMViewAction::~TBaseRastrumMViewAction() {
    if (fRastrumMView != nullptr)
        fRastrumMView->RemoveFreeNotification(this);
}

// Called from the body of the derived constructors. It keeps a pointer to Def and no copy, so Def
// must outlive the action; the entries of kMViewActionDefs do. The requirement flags are
// overwritten from the def, whatever a base constructor had set before.
void TBaseRastrumMViewAction::ApplyDef(const TRSMViewActionDef& Def) {
    fDef = &Def;
    SetImageIndex(Def.Action.ImageIndex);
    SetShortCut(Def.Action.ShortCut);
    fActionType = Def.Action.Type;
    fRequireFiles = Def.Requires.Contains(rsmrFiles);
    fRequireSelection = Def.Requires.Contains(rsmrSelection);
    fRequireCurrentImage = Def.Requires.Contains(rsmrCurrentImage);
    fRequireTRastrumMView = Def.Requires.Contains(rsmrMView);
    // UpdateLanguage is virtual, and during construction the call reaches the override of the
    // class whose constructor body is running. It must come after fDef is set, since the base
    // version returns without a def.
    UpdateLanguage();
}

void TBaseRastrumMViewAction::UpdateLanguage() {
    // Before ApplyDef there is no def to take words from, and the caption from the constructor
    // stays.
    if (fDef == nullptr)
        return;
    const std::string caption = ActionDefCaption(fDef->Action);
    SetCaption(caption);
    // The sort hint is a pattern with a place for the caption, so a caption "Name" gives "Sort by
    // Name". Other hints come from the def as they are.
    SetHint(fDef->Action.Hint == W::RSMsg_SortByX ? HintWithCaption(fDef->Action.Hint, caption)
                                                  : ActionDefHint(fDef->Action));
}

// Links the action to one view, or unlinks it with null. After linking, HandlesTarget accepts that
// view alone.
void TBaseRastrumMViewAction::SetRastrumMView(TRSCustomMView* V) {
    // Setting the same view again returns here, so the action does not register for its
    // notification twice.
    if (V == fRastrumMView)
        return;
    // A view of the wrong class is ignored without an error, and the earlier link stays in place.
    // Null passes this test and goes on to unlink.
    if (V != nullptr && fRequireTRastrumMView && dynamic_cast<TRastrumMView*>(V) == nullptr)
        return;
    // The old view is released before the pointer is overwritten; afterwards there would be no way
    // left to reach it.
    if (fRastrumMView != nullptr)
        fRastrumMView->RemoveFreeNotification(this);
    fRastrumMView = V;
    if (V != nullptr)
        V->FreeNotification(this);
}

void TBaseRastrumMViewAction::Notification(TComponent* AComponent, TOperation Operation) {
    TAction::Notification(AComponent, Operation);
    // The linked view is being destroyed. Dropping the pointer here keeps HandlesTarget,
    // GetTargetMView and the destructor from using a dead view; the action then follows the
    // offered target again.
    if (Operation == TOperation::opRemove && fRastrumMView != nullptr &&
        AComponent == static_cast<TComponent*>(fRastrumMView))
        fRastrumMView = nullptr;
}

// Decides whether this action acts on the offered target. With a linked view only that very object
// counts; without one, any view of the required class does. A null Target is refused in both
// cases, as dynamic_cast of null gives null.
bool TBaseRastrumMViewAction::HandlesTarget(TObject* Target) {
    TRSCustomMView* view = nullptr;
    if (fRastrumMView != nullptr) {
        if (Target != nullptr && Target == static_cast<TObject*>(fRastrumMView))
            view = fRastrumMView;
    } else if (fRequireTRastrumMView) {
        view = dynamic_cast<TRastrumMView*>(Target);
    } else {
        view = dynamic_cast<TRSCustomMView*>(Target);
    }
    if (view == nullptr)
        return false;
    // The focus test comes last and applies only when SetRequiresFocus turned it on; by default an
    // unfocused view is accepted.
    return !fRequiresFocus || view->Focused();
}

// Has three outcomes besides a plain view: a null Target gives null, a target of another class
// gives the linked view in DLL mode (null when none is linked), and outside DLL mode it raises.
// Callers therefore still test for null.
TRSCustomMView* TBaseRastrumMViewAction::GetTargetMView(TObject* Target) {
    auto* view = dynamic_cast<TRSCustomMView*>(Target);
    if (view != nullptr || Target == nullptr)
        return view;
    if (GetGlobalSettings()->EnableDLLMode())
        return fRastrumMView;
    throw EInvalidCast();
}

// True also tells the caller that GetTargetMView(Target) is not null; several methods below use
// the view unchecked after this test.
bool TBaseRastrumMViewAction::IsMViewEnabled(TObject* Target) {
    TRSCustomMView* view = GetTargetMView(Target);
    return view != nullptr && view->Enabled();
}

bool TBaseRastrumMViewAction::HasSelectedImage(TObject* Target) {
    // The order matters: the second GetTargetMView is dereferenced only after IsMViewEnabled has
    // shown that there is a view. A negative SelectedImage means no selection.
    return IsMViewEnabled(Target) && GetTargetMView(Target)->SelectedImage() >= 0;
}

int32_t TBaseRastrumMViewAction::CurrentImageIndex(TObject* Target) {
    if (!IsMViewEnabled(Target))
        return -1;
    TRSCustomMView* view = GetTargetMView(Target);
    // In single display the frame on screen can differ from the selected image. With frame 4 shown
    // and image 2 selected the result is 4; in the other display modes it is 2.
    return view->DisplayMode() == TRSMDisplayMode::mdSingle ? view->VisibleFrame() : view->SelectedImage();
}

// The execute methods that use it call it before the row runs, so that the selection and
// CurrentImageIndex name the same image. Outside single display the selection is left alone.
void TBaseRastrumMViewAction::SyncSelectedToFrame(TObject* Target) {
    TRSCustomMView* view = GetTargetMView(Target);
    if (view != nullptr && view->DisplayMode() == TRSMDisplayMode::mdSingle)
        view->SetSelectedImage(view->VisibleFrame());
}

// Applies the def's requirements one after another, each only while the earlier ones held. As long
// as r is true, view is not null, which the ImageCount and GetImageType calls depend on.
bool TBaseRastrumMViewAction::BaseEnabled(TObject* Target) {
    bool r = IsMViewEnabled(Target);
    TRSCustomMView* view = r ? GetTargetMView(Target) : nullptr;
    if (r && fRequireFiles)
        r = view->ImageCount() > 0;
    if (r && fRequireSelection)
        r = HasSelectedImage(Target);
    // The image type is tested for a TRastrumMView only; another kind of view passes this
    // requirement unexamined.
    if (r && fRequireCurrentImage && dynamic_cast<TRastrumMView*>(view) != nullptr)
        r = view->GetImageType(view->SelectedImage()) == TRSFolderImageType::rsftSupportedImage;
    return r;
}

// The base binds to the same row for every target. Classes whose row depends on the target or on a
// property override this, and UpdateTarget and RunMViewCommand both ask here, so the state shown
// and the command run belong to the same row.
std::string TBaseRastrumMViewAction::CommandFor(TObject* /*Target*/) {
    return fDef != nullptr && fDef->Action.Command != nullptr ? fDef->Action.Command : "";
}

void TBaseRastrumMViewAction::UpdateTarget(TObject* Target) {
    bool enabled = BaseEnabled(Target);
    // Kept apart from enabled: a toggle can show its check mark while the view is on, even if the
    // requirements, such as a selection, are not met.
    const bool viewOn = IsMViewEnabled(Target);
    TRSCustomMView* view = viewOn ? GetTargetMView(Target) : nullptr;
    const TRSCommand* row = Commands().Find(CommandFor(Target));
    const TRSCommandContext ctx{view, nullptr};
    // The row's own rule can only narrow the result of BaseEnabled. Enabled being true implies a
    // view in ctx, so the rule is not asked about a null view. Without a row BaseEnabled decides
    // alone.
    if (enabled && row != nullptr)
        enabled = CommandEnabled(*row, ctx);
    SetEnabled(enabled);
    // A plain button keeps whatever Checked state it has. For the other types a missing view or
    // row clears the mark.
    if (fActionType != rsaButton)
        SetChecked(view != nullptr && row != nullptr && CommandChecked(*row, ctx));
}

// The one route by which the actions here reach the command table. A given Row takes precedence
// over CommandFor; no view or no row name gives false without running anything. Params is handed
// on by pointer and need only live until the call returns.
bool TBaseRastrumMViewAction::RunMViewCommand(TObject* Target, std::string_view Row,
                                              TRSCommandParams* Params) {
    TRSCustomMView* view = GetTargetMView(Target);
    if (view == nullptr)
        return false;
    const std::string name = Row.empty() ? CommandFor(Target) : std::string(Row);
    if (name.empty())
        return false;
    return RunCommand(name, TRSCommandContext{view, Params});
}

// The result of the row is not looked at, so the view's OnActionExecute is raised even when the
// row did not run.
void TBaseRastrumMViewAction::ExecuteTarget(TObject* Target) {
    RunMViewCommand(Target);
    DoActionExecute(Target);
}

// Tells the view's handler which action was executed, with the action and its image index. Nothing
// is raised for a missing or disabled view, and the state is tested now, after the row has run.
void TBaseRastrumMViewAction::DoActionExecute(TObject* Target) {
    if (!IsMViewEnabled(Target))
        return;
    TRSCustomMView* view = GetTargetMView(Target);
    if (view->OnActionExecute)
        view->OnActionExecute(Target, this, ImageIndex());
}

// ---------------------------------------------------------------------------------------
// Editing commands

TRastrumMViewProcAction::TRastrumMViewProcAction(TComponent* AOwner) : TBaseRastrumMViewAction(AOwner) {
    // Stands only until ApplyDef sets the flag from the def. The editing entries all use
    // kBaseCurrent, so it stays true for them.
    fRequireCurrentImage = true;
}

bool TRastrumMViewProcAction::CanAutoSaveChanges(TObject* Target) {
    const int32_t idx = CurrentImageIndex(Target);
    // An index of 0 or more is only returned for an enabled view, so the dereference after it has
    // a view to work on.
    return idx >= 0 && CanAutoSaveImage(*GetTargetMView(Target), idx);
}

// Passes the change on to AutoSaveImage, which answers with an error text, empty on success. A
// failure goes to OnAutoSaveError if one is set and to a message box otherwise, not to both.
void TRastrumMViewProcAction::SaveChangesToFile(TObject* Target, int32_t Index, const TRSMImageEdit* Edit,
                                                int32_t JpegQuality) {
    TRSCustomMView* view = GetTargetMView(Target);
    if (view == nullptr)
        return;
    const std::string error = AutoSaveImage(*view, Index, Edit, JpegQuality);
    if (error.empty())
        return;
    // A change the file did not take is never dropped unseen.
    if (OnAutoSaveError)
        OnAutoSaveError(view, view->GetImageFileName(Index), error);
    else
        MessageDlg(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

TRastrumMViewEffectsAction::TRastrumMViewEffectsAction(TComponent* AOwner, std::string_view ClassName)
    : TRastrumMViewProcAction(AOwner) {
    ApplyDef(FindMViewActionDef(ClassName));
}

// Runs the row for one image and, with AutoSaveChanges, writes the view's copy of it to the file.
// No edit is named, since the change is known only as the resulting picture.
void TRastrumMViewEffectsAction::ExecuteTarget(TObject* Target) {
    SyncSelectedToFrame(Target);
    // Taken before the row runs, so the save goes to the image that was current at the start even
    // if the selection moves meanwhile.
    const int32_t idx = CurrentImageIndex(Target);
    // RunMViewCommand stands first so that the row runs whatever the save settings are; the file
    // is touched only if it returned true.
    if (RunMViewCommand(Target) && AutoSaveChanges() && idx >= 0)
        SaveChangesToFile(Target, idx, nullptr, fOverrideJpegQuality);
    DoActionExecute(Target);
}

TRastrumMViewDoAdjustPreviews::TRastrumMViewDoAdjustPreviews(TComponent* AOwner)
    : TRastrumMViewEffectsAction(AOwner, "TRastrumMViewDoAdjustPreviews") {}
TRastrumMViewDoEffectPreviews::TRastrumMViewDoEffectPreviews(TComponent* AOwner)
    : TRastrumMViewEffectsAction(AOwner, "TRastrumMViewDoEffectPreviews") {}
TRastrumMViewDoEditPreviews::TRastrumMViewDoEditPreviews(TComponent* AOwner)
    : TRastrumMViewEffectsAction(AOwner, "TRastrumMViewDoEditPreviews") {}

// Edit must describe the same change as the row named by ClassName: the row alters the picture in
// the view, while Edit is what SaveChangesToFile applies for the file. If the two differed, file
// and view would show different pictures.
TRastrumMViewEditAction::TRastrumMViewEditAction(TComponent* AOwner, std::string_view ClassName,
                                                 TRSMImageEdit Edit)
    : TRastrumMViewProcAction(AOwner), fEdit(Edit) {
    ApplyDef(FindMViewActionDef(ClassName));
}

void TRastrumMViewEditAction::ExecuteTarget(TObject* Target) {
    SyncSelectedToFrame(Target);
    // The view is used directly below, so a missing or disabled one ends the call. Nothing is lost
    // by skipping DoActionExecute, which would do nothing for such a view.
    if (!IsMViewEnabled(Target))
        return;
    TRSCustomMView* view = GetTargetMView(Target);
    // One command can change several images, so the list is taken before the row runs and stays
    // the list of what was edited. With images 1, 3 and 5 in it there are three saves, and each
    // failing file is reported on its own.
    const std::vector<int32_t> edited = view->EditTargetImages();
    if (RunMViewCommand(Target) && AutoSaveChanges())
        for (int32_t idx : edited)
            SaveChangesToFile(Target, idx, &fEdit, -1);
    DoActionExecute(Target);
}

TRastrumMViewFlipHorizontal::TRastrumMViewFlipHorizontal(TComponent* AOwner)
    : TRastrumMViewEditAction(AOwner, "TRastrumMViewFlipHorizontal", TRSMImageEdit::rsieFlipHorizontal) {}
TRastrumMViewFlipVertical::TRastrumMViewFlipVertical(TComponent* AOwner)
    : TRastrumMViewEditAction(AOwner, "TRastrumMViewFlipVertical", TRSMImageEdit::rsieFlipVertical) {}
TRastrumMViewRotateRight::TRastrumMViewRotateRight(TComponent* AOwner)
    : TRastrumMViewEditAction(AOwner, "TRastrumMViewRotateRight", TRSMImageEdit::rsieRotateRight) {}
TRastrumMViewRotateLeft::TRastrumMViewRotateLeft(TComponent* AOwner)
    : TRastrumMViewEditAction(AOwner, "TRastrumMViewRotateLeft", TRSMImageEdit::rsieRotateLeft) {}

// ---------------------------------------------------------------------------------------
// Selection, texts, printing

TRastrumMViewSelectAll::TRastrumMViewSelectAll(TComponent* AOwner) : TBaseRastrumMViewAction(AOwner) {
    ApplyDef(FindMViewActionDef("TRastrumMViewSelectAll"));
}

// Hides the command where selecting several images makes no sense. Any view needs multi-selection
// enabled, and a TRastrumMView must also be in grid display: with multi-selection on but mdSingle
// it is hidden. Without a view the visibility stays as it was.
void TRastrumMViewSelectAll::UpdateTarget(TObject* Target) {
    if (TRSCustomMView* view = GetTargetMView(Target)) {
        bool visible = view->EnableMultiSelect();
        if (dynamic_cast<TRastrumMView*>(view) != nullptr)
            visible = visible && view->DisplayMode() == TRSMDisplayMode::mdGrid;
        SetVisible(visible);
    }
    TBaseRastrumMViewAction::UpdateTarget(Target);
}

TRastrumMViewShowText::TRastrumMViewShowText(TComponent* AOwner) : TBaseRastrumMViewAction(AOwner) {
    ApplyDef(FindMViewActionDef("TRastrumMViewShowText"));
}

void TRastrumMViewShowText::UpdateTarget(TObject* Target) {
    // Must come first, as it sets both Enabled and Checked. The base can leave the mark on with
    // nothing selected, since it looks only at the view and the row for it; the test below then
    // takes it off.
    TBaseRastrumMViewAction::UpdateTarget(Target);
    // Checked only while the command can run.
    if (!Enabled())
        SetChecked(false);
}

TRastrumMViewDoPrintPreviewDialog::TRastrumMViewDoPrintPreviewDialog(TComponent* AOwner)
    : TBaseRastrumMViewAction(AOwner) {
    ApplyDef(FindMViewActionDef("TRastrumMViewDoPrintPreviewDialog"));
}

// Brings the selection to the shown frame, then hands the title and the thumbnail flag to the row
// in a parameter record. The empty Row argument means the action's own row.
void TRastrumMViewDoPrintPreviewDialog::ExecuteTarget(TObject* Target) {
    SyncSelectedToFrame(Target);
    TRSCommandParamsOf<TRSMViewPrintParams> params;
    params.Record.PrintTitle = fPrintTitle;
    params.Record.PrintThumbnails = fPrintThumbnails;
    RunMViewCommand(Target, {}, &params);
    DoActionExecute(Target);
}

// ---------------------------------------------------------------------------------------
// Layout presets

TRastrumMViewBaseStyleAction::TRastrumMViewBaseStyleAction(TComponent* AOwner, std::string_view ClassName,
                                                           double ThumbnailZoom)
    : TBaseRastrumMViewAction(AOwner), fThumbnailZoom(ThumbnailZoom) {
    ApplyDef(FindMViewActionDef(ClassName));
}

// The zoom and the adjust flag travel to the row as parameters, so changes made through the
// setters take effect at the next execution.
void TRastrumMViewBaseStyleAction::ExecuteTarget(TObject* Target) {
    TRSCommandParamsOf<TRSMViewLayoutParams> params;
    params.Record.AutoAdjustStyle = fAutoAdjustStyle;
    // Folds every value that is not positive into -1, the one mark for keeping the view's zoom:
    // 200 stays 200, while 0 and -1 both become -1.
    params.Record.ThumbnailZoom = fThumbnailZoom > 0 ? fThumbnailZoom : -1;
    RunMViewCommand(Target, {}, &params);
    DoActionExecute(Target);
}

TRastrumMViewStyleShowThumbs::TRastrumMViewStyleShowThumbs(TComponent* AOwner)
    : TRastrumMViewBaseStyleAction(AOwner, "TRastrumMViewStyleShowThumbs", 100) {}
TRastrumMViewStyleShowLargeThumbs::TRastrumMViewStyleShowLargeThumbs(TComponent* AOwner)
    : TRastrumMViewBaseStyleAction(AOwner, "TRastrumMViewStyleShowLargeThumbs", 200) {}
TRastrumMViewStyleShowDetails::TRastrumMViewStyleShowDetails(TComponent* AOwner)
    : TRastrumMViewBaseStyleAction(AOwner, "TRastrumMViewStyleShowDetails", 50) {}
TRastrumMViewStyleShowColumns::TRastrumMViewStyleShowColumns(TComponent* AOwner)
    : TRastrumMViewBaseStyleAction(AOwner, "TRastrumMViewStyleShowColumns", -1) {}
TRastrumMViewStyleShowFileList::TRastrumMViewStyleShowFileList(TComponent* AOwner)
    : TRastrumMViewBaseStyleAction(AOwner, "TRastrumMViewStyleShowFileList", -1) {}

// ---------------------------------------------------------------------------------------
// Sorting

TRastrumMViewBaseSortAction::TRastrumMViewBaseSortAction(TComponent* AOwner, std::string_view ClassName)
    : TBaseRastrumMViewAction(AOwner) {
    ApplyDef(FindMViewActionDef(ClassName));
}

// Picks the row by the target's class. A null target, as CommandName passes, is no folder view and
// gets the plain row.
std::string TRastrumMViewBaseSortAction::CommandFor(TObject* Target) {
    std::string row = TBaseRastrumMViewAction::CommandFor(Target);
    // A folder view's own sort rows keep the order for its next listings.
    if (dynamic_cast<TRastrumFolderMView*>(Target) != nullptr)
        row = std::string(kFolderMViewCommandOwner) + row.substr(row.find('.'));
    return row;
}

TRastrumMViewSortByFilename::TRastrumMViewSortByFilename(TComponent* AOwner)
    : TRastrumMViewBaseSortAction(AOwner, "TRastrumMViewSortByFilename") {}
TRastrumMViewSortByFileType::TRastrumMViewSortByFileType(TComponent* AOwner)
    : TRastrumMViewBaseSortAction(AOwner, "TRastrumMViewSortByFileType") {}
TRastrumMViewSortByFileSize::TRastrumMViewSortByFileSize(TComponent* AOwner)
    : TRastrumMViewBaseSortAction(AOwner, "TRastrumMViewSortByFileSize") {}
TRastrumMViewSortByCreateDate::TRastrumMViewSortByCreateDate(TComponent* AOwner)
    : TRastrumMViewBaseSortAction(AOwner, "TRastrumMViewSortByCreateDate") {}
TRastrumMViewSortByEditDate::TRastrumMViewSortByEditDate(TComponent* AOwner)
    : TRastrumMViewBaseSortAction(AOwner, "TRastrumMViewSortByEditDate") {}
TRastrumMViewSortByImageSize::TRastrumMViewSortByImageSize(TComponent* AOwner)
    : TRastrumMViewBaseSortAction(AOwner, "TRastrumMViewSortByImageSize") {}

// ---------------------------------------------------------------------------------------
// Columns

TRastrumMViewShowColumn::TRastrumMViewShowColumn(TComponent* AOwner) : TBaseRastrumMViewAction(AOwner) {
    // fColumn already holds rsdtFilename from its member initializer, so the UpdateLanguage call
    // within ApplyDef finds a valid column.
    ApplyDef(FindMViewActionDef("TRastrumMViewShowColumn"));
}

// The delegated constructor applies the def first, and SetColumn then replaces the caption and
// hint. For rsdtFilename SetColumn returns early, the words being right already.
TRastrumMViewShowColumn::TRastrumMViewShowColumn(TComponent* AOwner, TRSRastrumMViewDefaultText Column)
    : TRastrumMViewShowColumn(AOwner) {
    SetColumn(Column);
}

void TRastrumMViewShowColumn::SetColumn(TRSRastrumMViewDefaultText V) {
    if (V == fColumn)
        return;
    fColumn = V;
    // Only the words need renewing; the row is looked up from fColumn at each CommandFor call, so
    // none is cached that could go stale.
    UpdateLanguage();
}

// Takes the words from the column and not from the def, so one table entry serves all columns. A
// caption "Size" gives the hint "Show Size Column".
void TRastrumMViewShowColumn::UpdateLanguage() {
    const std::string caption = TRSCustomMView::DefaultTextCaption(fColumn);
    SetCaption(caption);
    SetHint(HintWithCaption(W::RSMsg_ShowColumnX, caption));
}

// The row depends on the column and not on the target. Comparing caption words instead of
// translated captions keeps the match independent of the current language.
std::string TRastrumMViewShowColumn::CommandFor(TObject* /*Target*/) {
    // The column rows of the view's column menu, found by the column's caption word.
    const std::string category = MViewPopupCategory(kMViewCommandOwner, TRastrumMViewButton::imbViewColumns);
    for (const TRSCommand* row : Commands().InCategory(category))
        if (row->CaptionWord == TRSCustomMView::DefaultTextCaptionWord(fColumn))
            return row->Name;
    // A column without a row in the menu yields no name, and RunMViewCommand then returns false
    // without running anything.
    return "";
}

// ---------------------------------------------------------------------------------------
// Making an action by class name

namespace {

// The columns by their enumerator names, in declaration order.
constexpr std::string_view kColumnNames[TRSRastrumMViewDefaultTextCount] = {
    "rsdtNone",
    "rsdtFilename",
    "rsdtFilenameNoExt",
    "rsdtFilePath",
    "rsdtImageDimensions",
    "rsdtImageDimAndSize",
    "rsdtFileSize",
    "rsdtFileCreateDate",
    "rsdtFileCreateDateTime",
    "rsdtFileCreateDateAndSize",
    "rsdtFileEditDate",
    "rsdtFileEditDateTime",
    "rsdtFileEditDateAndSize",
    "rsdtFileType",
    "rsdtFileExt",
    "rsdtLayerName",
    "rsdtLayerNameKind",
    "rsdtLayerNameInfo",
    "rsdtLayerDescription",
    "rsdtLayerKind",
    "rsdtLayerPosition",
    "rsdtLayerSize",
    "rsdtLayerSizeAndPos",
    "rsdtCustom",
};

} // namespace

// Splits "Class:Argument" at the first colon. "TRastrumMViewShowColumn:rsdtFileSize" has it at
// index 23, leaving the 23 characters of the class name and the argument "rsdtFileSize". The
// caller owns the result through the unique_ptr, while AOwner is passed on to the constructor.
std::unique_ptr<TBaseRastrumMViewAction> CreateMViewAction(std::string_view ClassName, TComponent* AOwner) {
    using A = TBaseRastrumMViewAction;
    const size_t colon = ClassName.find(':');
    // Without a colon the count is npos, and substr then returns the whole name.
    const std::string_view name = ClassName.substr(0, colon);
    const std::string_view argument =
        colon == std::string_view::npos ? std::string_view{} : ClassName.substr(colon + 1);
    // Only the form with a colon is handled here; the bare class name goes on to the table and
    // gets the default column, rsdtFilename.
    if (name == "TRastrumMViewShowColumn" && colon != std::string_view::npos) {
        // The position in kColumnNames is cast to the enumerator, so the list must keep the enum's
        // order: "rsdtFileSize" is found at i = 6 and becomes value 6. An entry out of place would
        // silently create an action for another column.
        for (size_t i = 0; i < std::size(kColumnNames); ++i)
            if (kColumnNames[i] == argument)
                return std::make_unique<TRastrumMViewShowColumn>(AOwner,
                                                                 static_cast<TRSRastrumMViewDefaultText>(i));
        // Reached for an unknown column and also for a colon with nothing after it, as no name in
        // the list is empty.
        return nullptr;
    }
    if (colon != std::string_view::npos)
        return nullptr; // no other class of this family takes an argument
    return MakeActionByName<A>(kMViewActionDefs, name, AOwner);
}

} // namespace rs
