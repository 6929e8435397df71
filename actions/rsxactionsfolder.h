#pragma once
// The ready-made commands of the folder view (TRastrumFolderMView): create a folder, refresh,
// the desktop's verbs on the folder or the selected file, go up, move or copy the selected
// files to a folder, delete them, put them on the clipboard, paste, rename.
//
// Each action is a view of a folder-view row ("foldermview.*", multiview/rsxfoldermview.h) and
// takes its constructor values from kFolderActionDefs (the row's presentation in
// kFolderCommandLooks: the caption and hint words, the picture, the shortcut; and whether it
// needs entries, a selected file, a real folder). The file
// operations themselves (refusing a copy into the copied folder, merging a move onto a folder
// of the same name, the Trash, the clipboard's file lists) are the view's.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "rsxactions.h"
#include "rsxfoldermview.h"

namespace rs {

// One folder-view action's constructor values (Action.Props is unused).
struct TRSFolderActionDef {
    TRSActionDef Action;
    bool RequireImages;    // at least one entry (and, with RequireSelection, a selected file)
    bool RequireSelection; // a selected file (only with RequireImages)
    bool RequireFolder;    // the current folder is a real file-system folder
};
// The def inside an entry (Made, MakeActionByName).
constexpr TRSActionDef& ActionDefOf(TRSFolderActionDef& E) {
    return E.Action;
}
constexpr const TRSActionDef& ActionDefOf(const TRSFolderActionDef& E) {
    return E.Action;
}

extern const TRSFolderActionDef kFolderActionDefs[12];
std::span<const TRSFolderActionDef> FolderActionDefs();
const TRSFolderActionDef& FindFolderActionDef(std::string_view ClassName);

class TBaseRSFolderMViewAction : public TAction, public IRSLanguageUpdatable {
  public:
    explicit TBaseRSFolderMViewAction(TComponent* AOwner = nullptr);
    ~TBaseRSFolderMViewAction() override;

    TRSActionType ActionType() const { return fActionType; }
    bool RequiresFocus() const { return fRequiresFocus; }
    void SetRequiresFocus(bool V) { fRequiresFocus = V; }
    TRastrumFolderMView* RastrumFolderMView() const { return fRSFolderMView; }
    void SetRastrumFolderMView(TRastrumFolderMView* V);
    const TRSFolderActionDef* Def() const { return fDef; }

    bool HandlesTarget(TObject* Target) override;
    // Enabled: BaseEnabled and the row's rule.
    void UpdateTarget(TObject* Target) override;
    // Runs the row on the view, then DoActionExecute.
    void ExecuteTarget(TObject* Target) override;
    void UpdateLanguage() override;

    bool BaseEnabled(TObject* Target);
    // Target as a folder view (null stays null; another class raises EInvalidCast).
    TRastrumFolderMView* GetTargetFolderView(TObject* Target);
    bool IsFolderViewEnabled(TObject* Target);
    bool FolderViewHasSelectedFile(TObject* Target);
    void DoActionExecute(TObject* Target);

  protected:
    void ApplyDef(const TRSFolderActionDef& Def);
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Runs the def's row on Target's view; false when it did not run or failed.
    bool RunFolderCommand(TObject* Target, TRSCommandParams* Params = nullptr);

    TRastrumFolderMView* fRSFolderMView = nullptr;
    bool fRequireSelection = true;
    bool fRequireImages = true;
    TRSActionType fActionType = TRSActionType::rsaButton;
    bool fRequiresFocus = false;
    bool fRequireFolder = false;

  private:
    const TRSFolderActionDef* fDef = nullptr;
};

// A table-made folder action whose class adds nothing to the base (Refresh, Go Up, Delete,
// Paste, Create Folder).
class TRSTableFolderAction : public TBaseRSFolderMViewAction {
  public:
    TRSTableFolderAction(TComponent* AOwner, std::string_view ClassName) : TBaseRSFolderMViewAction(AOwner) {
        ApplyDef(FindFolderActionDef(ClassName));
    }
};

class TRSFolderMViewCreateNewFolder : public TRSTableFolderAction {
  public:
    explicit TRSFolderMViewCreateNewFolder(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
};
class TRSFolderMViewRefreshFileList : public TRSTableFolderAction {
  public:
    explicit TRSFolderMViewRefreshFileList(TComponent* AOwner = nullptr);
};
class TRSFolderMViewOpenParentFolder : public TRSTableFolderAction {
  public:
    explicit TRSFolderMViewOpenParentFolder(TComponent* AOwner = nullptr);
};
class TRSFolderMViewDeleteSelectedFilesFromFolder : public TRSTableFolderAction {
  public:
    explicit TRSFolderMViewDeleteSelectedFilesFromFolder(TComponent* AOwner = nullptr);
};
class TRSFolderMViewPasteFilesFromClipboard : public TRSTableFolderAction {
  public:
    explicit TRSFolderMViewPasteFilesFromClipboard(TComponent* AOwner = nullptr);
};

// The desktop's verb on the current folder or on the selected entry.
class TRSFolderMViewVerbAction : public TRSTableFolderAction {
  public:
    TRSFolderMViewVerbAction(TComponent* AOwner, std::string_view ClassName, TShellExecuteVerb Verb);
    TShellExecuteVerb Verb() const { return fVerb; }
    // A caption the program set survives the change; a default one follows the verb.
    void SetVerb(TShellExecuteVerb V);
    void UpdateLanguage() override;
    void ExecuteTarget(TObject* Target) override;

  protected:
    virtual bool ForFolder() const = 0;
    std::string VerbCaption() const;
    std::string VerbHint() const;

    TShellExecuteVerb fVerb;
};
class TRSFolderMViewExecuteFolder : public TRSFolderMViewVerbAction {
  public:
    explicit TRSFolderMViewExecuteFolder(TComponent* AOwner = nullptr);
    TRSFolderMViewExecuteFolder(TComponent* AOwner, TShellExecuteVerb Verb);

  protected:
    bool ForFolder() const override { return true; }
};
class TRSFolderMViewExecuteSelectedFile : public TRSFolderMViewVerbAction {
  public:
    explicit TRSFolderMViewExecuteSelectedFile(TComponent* AOwner = nullptr);
    TRSFolderMViewExecuteSelectedFile(TComponent* AOwner, TShellExecuteVerb Verb);
    // Edit and Print only for a file, Explore only for a folder.
    void UpdateTarget(TObject* Target) override;

  protected:
    bool ForFolder() const override { return false; }
};

// Move or copy the selected files to a folder chosen in the folder dialog, which starts at the
// folder this action chose last (the view's folder the first time).
class TRSFolderMViewToFolderAction : public TRSTableFolderAction {
  public:
    using TRSTableFolderAction::TRSTableFolderAction;
    const std::string& LastDirectory() const { return fLastDirectory; }
    void ExecuteTarget(TObject* Target) override;

  private:
    std::string fLastDirectory;
};
class TRSFolderMViewMoveSelectedFilesToFolder : public TRSFolderMViewToFolderAction {
  public:
    explicit TRSFolderMViewMoveSelectedFilesToFolder(TComponent* AOwner = nullptr);
};
class TRSFolderMViewCopySelectedFilesToFolder : public TRSFolderMViewToFolderAction {
  public:
    explicit TRSFolderMViewCopySelectedFilesToFolder(TComponent* AOwner = nullptr);
};

// The clipboard commands: a failure is shown in an error box (Message), and the action still
// reports that it ran.
class TRSFolderMViewClipboardAction : public TRSTableFolderAction {
  public:
    TRSFolderMViewClipboardAction(TComponent* AOwner, std::string_view ClassName, const char* Message)
        : TRSTableFolderAction(AOwner, ClassName), fMessage(Message) {}
    void ExecuteTarget(TObject* Target) override;

  private:
    const char* fMessage;
};
class TRSFolderMViewCopySelectedFilesToClipboard : public TRSFolderMViewClipboardAction {
  public:
    explicit TRSFolderMViewCopySelectedFilesToClipboard(TComponent* AOwner = nullptr);
};
class TRSFolderMViewCutSelectedFilesToClipboard : public TRSFolderMViewClipboardAction {
  public:
    explicit TRSFolderMViewCutSelectedFilesToClipboard(TComponent* AOwner = nullptr);
};

class TRSFolderMViewRenameSelectedFile : public TRSTableFolderAction {
  public:
    explicit TRSFolderMViewRenameSelectedFile(TComponent* AOwner = nullptr);
    bool InplaceEditing() const { return fInplaceEditing; }
    void SetInplaceEditing(bool V) { fInplaceEditing = V; }
    // In place, or through an input box; OnActionExecute only after a rename.
    void ExecuteTarget(TObject* Target) override;

  private:
    bool fInplaceEditing = true;
};

// A new action of the class ClassName of the table; null for a name the table lacks. The verb
// actions take their verb as "TRSFolderMViewExecuteFolder:sevExplore" (without one: their
// default verb; null for an unknown verb).
std::unique_ptr<TBaseRSFolderMViewAction> CreateFolderAction(std::string_view ClassName,
                                                             TComponent* AOwner = nullptr);

} // namespace rs
