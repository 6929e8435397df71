// The ready-made commands of the folder view (see rsxactionsfolder.h).
#include "rsxactionsfolder.h"

#include <memory>
#include <utility>

#include "dialogs.h"
#include "rscommands.h"
#include "rsmviewrows.h"
#include "sysutils.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

constexpr TRSFolderActionDef FolderDef(const char* ClassName, const TRSCommandLook& Look, bool Images,
                                       bool Selection, bool Folder) {
    return {PresentedDef(ClassName, Look), Images, Selection, Folder};
}

} // namespace

const TRSFolderActionDef kFolderActionDefs[12] = {
    Made<TRSFolderMViewCreateNewFolder>(FolderDef("TRSFolderMViewCreateNewFolder",
                                                  FolderCommandLook("foldermview.NewFolder", "action"), false,
                                                  false, true)),
    Made<TRSFolderMViewRefreshFileList>(FolderDef(
        "TRSFolderMViewRefreshFileList", FolderCommandLook("foldermview.Refresh"), false, false, false)),
    // Caption and hint by the verb.
    Made<TRSFolderMViewExecuteFolder>(FolderDef(
        "TRSFolderMViewExecuteFolder", FolderCommandLook("foldermview.ExecuteFolderVerb"), true, true, true)),
    Made<TRSFolderMViewExecuteSelectedFile>(FolderDef("TRSFolderMViewExecuteSelectedFile",
                                                      FolderCommandLook("foldermview.ExecuteFileVerb"), true,
                                                      true, false)),
    Made<TRSFolderMViewOpenParentFolder>(FolderDef("TRSFolderMViewOpenParentFolder",
                                                   FolderCommandLook("foldermview.UpOneLevel", "action"),
                                                   false, false, false)),
    Made<TRSFolderMViewMoveSelectedFilesToFolder>(FolderDef("TRSFolderMViewMoveSelectedFilesToFolder",
                                                            FolderCommandLook("foldermview.MoveToFolder"),
                                                            true, true, false)),
    Made<TRSFolderMViewCopySelectedFilesToFolder>(FolderDef("TRSFolderMViewCopySelectedFilesToFolder",
                                                            FolderCommandLook("foldermview.CopyToFolder"),
                                                            true, true, false)),
    Made<TRSFolderMViewDeleteSelectedFilesFromFolder>(
        FolderDef("TRSFolderMViewDeleteSelectedFilesFromFolder",
                  FolderCommandLook("foldermview.Delete", "action"), true, true, false)),
    Made<TRSFolderMViewCopySelectedFilesToClipboard>(
        FolderDef("TRSFolderMViewCopySelectedFilesToClipboard",
                  FolderCommandLook("foldermview.Copy", "action"), true, true, false)),
    Made<TRSFolderMViewCutSelectedFilesToClipboard>(FolderDef("TRSFolderMViewCutSelectedFilesToClipboard",
                                                              FolderCommandLook("foldermview.Cut", "action"),
                                                              true, true, false)),
    Made<TRSFolderMViewPasteFilesFromClipboard>(FolderDef("TRSFolderMViewPasteFilesFromClipboard",
                                                          FolderCommandLook("foldermview.Paste", "action"),
                                                          false, false, true)),
    Made<TRSFolderMViewRenameSelectedFile>(FolderDef("TRSFolderMViewRenameSelectedFile",
                                                     FolderCommandLook("foldermview.Rename", "action"), true,
                                                     true, false)),
};

std::span<const TRSFolderActionDef> FolderActionDefs() {
    return kFolderActionDefs;
}

const TRSFolderActionDef& FindFolderActionDef(std::string_view ClassName) {
    return FindActionEntry<TRSFolderActionDef>(kFolderActionDefs, ClassName, &TRSFolderActionDef::Action);
}

// ---------------------------------------------------------------------------------------
// TBaseRSFolderMViewAction

TBaseRSFolderMViewAction::TBaseRSFolderMViewAction(TComponent* AOwner) : TAction(AOwner) {
    SetCaption("Rastrum Action");
    SetDisableIfNoHandler(false);
}

TBaseRSFolderMViewAction::~TBaseRSFolderMViewAction() {
    if (fRSFolderMView != nullptr)
        fRSFolderMView->RemoveFreeNotification(this);
}

void TBaseRSFolderMViewAction::ApplyDef(const TRSFolderActionDef& Def) {
    fDef = &Def;
    SetImageIndex(Def.Action.ImageIndex);
    SetShortCut(Def.Action.ShortCut);
    fRequireImages = Def.RequireImages;
    fRequireSelection = Def.RequireSelection;
    fRequireFolder = Def.RequireFolder;
    UpdateLanguage();
}

void TBaseRSFolderMViewAction::UpdateLanguage() {
    if (fDef == nullptr)
        return;
    SetCaption(ActionDefCaption(fDef->Action));
    SetHint(ActionDefHint(fDef->Action));
}

void TBaseRSFolderMViewAction::SetRastrumFolderMView(TRastrumFolderMView* V) {
    if (V == fRSFolderMView)
        return;
    if (fRSFolderMView != nullptr)
        fRSFolderMView->RemoveFreeNotification(this);
    fRSFolderMView = V;
    if (V != nullptr)
        V->FreeNotification(this);
}

void TBaseRSFolderMViewAction::Notification(TComponent* AComponent, TOperation Operation) {
    TAction::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && fRSFolderMView != nullptr &&
        AComponent == static_cast<TComponent*>(fRSFolderMView))
        fRSFolderMView = nullptr;
}

bool TBaseRSFolderMViewAction::HandlesTarget(TObject* Target) {
    TRastrumFolderMView* view = nullptr;
    if (fRSFolderMView != nullptr) {
        if (Target != nullptr && Target == static_cast<TObject*>(fRSFolderMView))
            view = fRSFolderMView;
    } else {
        view = dynamic_cast<TRastrumFolderMView*>(Target);
    }
    if (view == nullptr)
        return false;
    return !fRequiresFocus || view->Focused();
}

TRastrumFolderMView* TBaseRSFolderMViewAction::GetTargetFolderView(TObject* Target) {
    auto* view = dynamic_cast<TRastrumFolderMView*>(Target);
    if (view == nullptr && Target != nullptr)
        throw EInvalidCast();
    return view;
}

bool TBaseRSFolderMViewAction::IsFolderViewEnabled(TObject* Target) {
    TRastrumFolderMView* view = GetTargetFolderView(Target);
    return view != nullptr && view->Enabled();
}

bool TBaseRSFolderMViewAction::FolderViewHasSelectedFile(TObject* Target) {
    return IsFolderViewEnabled(Target) && !GetTargetFolderView(Target)->SelectedFilename().empty();
}

bool TBaseRSFolderMViewAction::BaseEnabled(TObject* Target) {
    bool r = IsFolderViewEnabled(Target) && !GetTargetFolderView(Target)->Folder().empty();
    TRastrumFolderMView* view = r ? GetTargetFolderView(Target) : nullptr;
    if (r && fRequireFolder)
        r = !view->NormalizeFolder(view->Folder()).empty();
    if (r && fRequireImages)
        r = view->ImageCount() > 0 && (!fRequireSelection || FolderViewHasSelectedFile(Target));
    return r;
}

void TBaseRSFolderMViewAction::UpdateTarget(TObject* Target) {
    bool enabled = BaseEnabled(Target);
    const TRSCommand* row = fDef != nullptr ? Commands().Find(fDef->Action.Command) : nullptr;
    if (enabled && row != nullptr)
        enabled = CommandEnabled(*row, TRSCommandContext{GetTargetFolderView(Target), nullptr});
    SetEnabled(enabled);
}

bool TBaseRSFolderMViewAction::RunFolderCommand(TObject* Target, TRSCommandParams* Params) {
    TRastrumFolderMView* view = GetTargetFolderView(Target);
    if (view == nullptr || fDef == nullptr)
        return false;
    return RunCommand(fDef->Action.Command, TRSCommandContext{view, Params});
}

void TBaseRSFolderMViewAction::ExecuteTarget(TObject* Target) {
    RunFolderCommand(Target);
    DoActionExecute(Target);
}

void TBaseRSFolderMViewAction::DoActionExecute(TObject* Target) {
    if (!IsFolderViewEnabled(Target))
        return;
    TRastrumFolderMView* view = GetTargetFolderView(Target);
    if (view->OnActionExecute)
        view->OnActionExecute(Target, this, ImageIndex());
}

// ---------------------------------------------------------------------------------------
// The table's plain commands

TRSFolderMViewCreateNewFolder::TRSFolderMViewCreateNewFolder(TComponent* AOwner)
    : TRSTableFolderAction(AOwner, "TRSFolderMViewCreateNewFolder") {}

void TRSFolderMViewCreateNewFolder::ExecuteTarget(TObject* Target) {
    TRastrumFolderMView* view = GetTargetFolderView(Target);
    if (view != nullptr && !view->Folder().empty())
        RunFolderCommand(Target);
    DoActionExecute(Target);
}

TRSFolderMViewRefreshFileList::TRSFolderMViewRefreshFileList(TComponent* AOwner)
    : TRSTableFolderAction(AOwner, "TRSFolderMViewRefreshFileList") {}
TRSFolderMViewOpenParentFolder::TRSFolderMViewOpenParentFolder(TComponent* AOwner)
    : TRSTableFolderAction(AOwner, "TRSFolderMViewOpenParentFolder") {}
TRSFolderMViewDeleteSelectedFilesFromFolder::TRSFolderMViewDeleteSelectedFilesFromFolder(TComponent* AOwner)
    : TRSTableFolderAction(AOwner, "TRSFolderMViewDeleteSelectedFilesFromFolder") {}
TRSFolderMViewPasteFilesFromClipboard::TRSFolderMViewPasteFilesFromClipboard(TComponent* AOwner)
    : TRSTableFolderAction(AOwner, "TRSFolderMViewPasteFilesFromClipboard") {}

// ---------------------------------------------------------------------------------------
// Verbs

TRSFolderMViewVerbAction::TRSFolderMViewVerbAction(TComponent* AOwner, std::string_view ClassName,
                                                   TShellExecuteVerb Verb)
    : TRSTableFolderAction(AOwner, ClassName), fVerb(Verb) {}

std::string TRSFolderMViewVerbAction::VerbCaption() const {
    using enum TShellExecuteVerb;
    if (!MsgLanguage_IsEnglish()) {
        switch (fVerb) {
        case sevEdit:
            return GetMsgWord(W::RSMsg_Edit) + "...";
        case sevPrint:
            return GetMsgWord(W::RSMSG_PRINT);
        case sevProperties:
            return GetMsgWord(W::RSMsg_Properties) + "...";
        default:
            return GetMsgWord(W::RSMsg_OpenFile) + "...";
        }
    }
    if (ForFolder()) {
        switch (fVerb) {
        case sevExplore:
            return "Open in new window...";
        case sevProperties:
            return "Folder Properties...";
        default:
            return "Open Folder...";
        }
    }
    switch (fVerb) {
    case sevEdit:
        return "Open in Editor...";
    case sevExplore:
        return "Open Folder...";
    case sevPrint:
        return "Print File";
    case sevProperties:
        return "File Properties...";
    default:
        return GetMsgWord(W::RSMsg_OpenFile) + "...";
    }
}

std::string TRSFolderMViewVerbAction::VerbHint() const {
    using enum TShellExecuteVerb;
    if (!ForFolder() && (fVerb == sevDefault || fVerb == sevOpen))
        return GetMsgWord(W::RSMsg_OpenTheSelectedFileInTheDefaultViewer);
    if (!MsgLanguage_IsEnglish())
        return "";
    if (ForFolder())
        return fVerb == sevProperties ? "Display properties for the folder"
                                      : "Open the folder in a new window";
    switch (fVerb) {
    case sevEdit:
        return "Open the selected file in the default editor";
    case sevExplore:
        return "Open the selected folder in a new window";
    case sevPrint:
        return "Print the selected file";
    default:
        return "Display properties for the selected file";
    }
}

void TRSFolderMViewVerbAction::UpdateLanguage() {
    SetCaption(VerbCaption());
    SetHint(VerbHint());
}

void TRSFolderMViewVerbAction::SetVerb(TShellExecuteVerb V) {
    const bool defaultCaption = Caption() == VerbCaption();
    fVerb = V;
    if (defaultCaption)
        UpdateLanguage();
}

void TRSFolderMViewVerbAction::ExecuteTarget(TObject* Target) {
    TRSCommandParamsOf<TRSFolderVerbParams> params;
    params.Record.Verb = static_cast<int32_t>(fVerb);
    RunFolderCommand(Target, &params);
    DoActionExecute(Target);
}

TRSFolderMViewExecuteFolder::TRSFolderMViewExecuteFolder(TComponent* AOwner)
    : TRSFolderMViewExecuteFolder(AOwner, TShellExecuteVerb::sevProperties) {}
TRSFolderMViewExecuteFolder::TRSFolderMViewExecuteFolder(TComponent* AOwner, TShellExecuteVerb Verb)
    : TRSFolderMViewVerbAction(AOwner, "TRSFolderMViewExecuteFolder", Verb) {
    UpdateLanguage();
}

TRSFolderMViewExecuteSelectedFile::TRSFolderMViewExecuteSelectedFile(TComponent* AOwner)
    : TRSFolderMViewExecuteSelectedFile(AOwner, TShellExecuteVerb::sevDefault) {}
TRSFolderMViewExecuteSelectedFile::TRSFolderMViewExecuteSelectedFile(TComponent* AOwner,
                                                                     TShellExecuteVerb Verb)
    : TRSFolderMViewVerbAction(AOwner, "TRSFolderMViewExecuteSelectedFile", Verb) {
    UpdateLanguage();
}

void TRSFolderMViewExecuteSelectedFile::UpdateTarget(TObject* Target) {
    using enum TShellExecuteVerb;
    TRSFolderMViewVerbAction::UpdateTarget(Target);
    if (!Enabled() || (fVerb != sevEdit && fVerb != sevPrint && fVerb != sevExplore))
        return;
    TRastrumFolderMView* view = GetTargetFolderView(Target);
    const bool folder = view->GetImageType(view->SelectedImage()) == TRSFolderImageType::rsftFolder;
    SetEnabled(fVerb == sevExplore ? folder : !folder);
}

// ---------------------------------------------------------------------------------------
// Moving, copying, clipboard, renaming

void TRSFolderMViewToFolderAction::ExecuteTarget(TObject* Target) {
    TRastrumFolderMView* view = GetTargetFolderView(Target);
    if (view != nullptr) {
        TRSCommandParamsOf<TRSFolderDestParams> params;
        params.Record.Folder = fLastDirectory.empty() ? view->Folder() : fLastDirectory;
        RunFolderCommand(Target, &params);
        // The folder chosen (kept also when the move or copy failed); a cancelled dialog leaves
        // the start folder.
        fLastDirectory = params.Record.Folder;
    }
    DoActionExecute(Target);
}

TRSFolderMViewMoveSelectedFilesToFolder::TRSFolderMViewMoveSelectedFilesToFolder(TComponent* AOwner)
    : TRSFolderMViewToFolderAction(AOwner, "TRSFolderMViewMoveSelectedFilesToFolder") {}
TRSFolderMViewCopySelectedFilesToFolder::TRSFolderMViewCopySelectedFilesToFolder(TComponent* AOwner)
    : TRSFolderMViewToFolderAction(AOwner, "TRSFolderMViewCopySelectedFilesToFolder") {}

void TRSFolderMViewClipboardAction::ExecuteTarget(TObject* Target) {
    try {
        RunFolderCommand(Target);
    } catch (const std::exception&) {
        MessageDlg(fMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    }
    // Reported as run also after a failure it showed.
    DoActionExecute(Target);
}

TRSFolderMViewCopySelectedFilesToClipboard::TRSFolderMViewCopySelectedFilesToClipboard(TComponent* AOwner)
    : TRSFolderMViewClipboardAction(AOwner, "TRSFolderMViewCopySelectedFilesToClipboard",
                                    "Unable to copy your selection to the clipboard.") {}
TRSFolderMViewCutSelectedFilesToClipboard::TRSFolderMViewCutSelectedFilesToClipboard(TComponent* AOwner)
    : TRSFolderMViewClipboardAction(AOwner, "TRSFolderMViewCutSelectedFilesToClipboard",
                                    "Unable to cut your selection to the clipboard.") {}

TRSFolderMViewRenameSelectedFile::TRSFolderMViewRenameSelectedFile(TComponent* AOwner)
    : TRSTableFolderAction(AOwner, "TRSFolderMViewRenameSelectedFile") {}

void TRSFolderMViewRenameSelectedFile::ExecuteTarget(TObject* Target) {
    TRastrumFolderMView* view = GetTargetFolderView(Target);
    if (view == nullptr)
        return;
    const char* row = fInplaceEditing ? "foldermview.Rename" : "foldermview.RenameAsk";
    if (RunCommand(row, TRSCommandContext{view, nullptr}))
        DoActionExecute(Target);
}

// ---------------------------------------------------------------------------------------
// Making an action by class name

namespace {

// The verbs by their enumerator names.
constexpr std::pair<std::string_view, TShellExecuteVerb> kVerbNames[] = {
    {"sevDefault", TShellExecuteVerb::sevDefault}, {"sevEdit", TShellExecuteVerb::sevEdit},
    {"sevExplore", TShellExecuteVerb::sevExplore}, {"sevOpen", TShellExecuteVerb::sevOpen},
    {"sevPrint", TShellExecuteVerb::sevPrint},     {"sevProperties", TShellExecuteVerb::sevProperties},
};

} // namespace

std::unique_ptr<TBaseRSFolderMViewAction> CreateFolderAction(std::string_view ClassName, TComponent* AOwner) {
    using A = TBaseRSFolderMViewAction;
    const size_t colon = ClassName.find(':');
    const std::string_view name = ClassName.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view argument = ClassName.substr(colon + 1);
        const bool folder = name == "TRSFolderMViewExecuteFolder";
        if (!folder && name != "TRSFolderMViewExecuteSelectedFile")
            return nullptr; // no other class of this family takes an argument
        for (const auto& [verbName, verb] : kVerbNames) {
            if (verbName != argument)
                continue;
            if (folder)
                return std::make_unique<TRSFolderMViewExecuteFolder>(AOwner, verb);
            return std::make_unique<TRSFolderMViewExecuteSelectedFile>(AOwner, verb);
        }
        return nullptr;
    }
    return MakeActionByName<A>(kFolderActionDefs, name, AOwner);
}

} // namespace rs
