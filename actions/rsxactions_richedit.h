#pragma once
// The rich-text editor's ready-made commands: thirty-four actions on the editor TRSRichEdit, on
// any other rich edit box and, for the editing commands, on the components' edit box. Each is a
// view of a "richedit.<Command>" row (viewtools/rsxrichedit_commands.h), which tests the
// target's kind itself: formatting needs a rich edit box, the file, search, numbering, justify,
// zoom, spelling and insertion commands the editor. None fires a view's OnActionExecute.
//
// The constructor values of every class are one table, RichEditActionDefs(), which the classes
// and the tests read. An action is enabled where its row can run on the edit control offered.
// Clear, Print, the zooms and Highlight Spelling Errors have no enable rule beyond the kind of
// control their row works on: they are enabled for it again after an update that found no
// control had disabled them (keeping that state instead would leave them disabled for good).
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rsxactions.h"

namespace rs {

class TRichEditBox;

// The table of the rich-edit actions' constructor values.
std::span<const TRSActionDef> RichEditActionDefs();
// A new action of the class ClassName of the table (null for a name the table lacks).
std::unique_ptr<TBaseRSRichEditAction> CreateRichEditAction(std::string_view ClassName,
                                                            TComponent* AOwner = nullptr);

// A rich-edit action made from its table entry (ClassName in RichEditActionDefs()).
class TRSRichEditTableAction : public TBaseRSRichEditAction {
  public:
    TRSRichEditTableAction(TComponent* AOwner, const char* ClassName);
};

#define RS_RICHEDIT_ACTION(Name, Base)                                                                       \
    class Name : public Base {                                                                               \
      public:                                                                                                \
        explicit Name(TComponent* AOwner = nullptr) : Base(AOwner, #Name) {}                                 \
    };

RS_RICHEDIT_ACTION(TRSRichEditNewDocument, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditBold, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditItalic, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditUnderline, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditBullets, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditNumbering, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditAlignLeft, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditAlignRight, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditAlignCenter, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditAlignJustify, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditCut, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditCopy, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditPaste, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditPasteSpecial, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditDelete, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditUndo, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditRedo, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditSelectAll, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditZoomIn, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditZoomOut, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditZoomFullSize, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditFindDialog, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditFindNext, TRSRichEditTableAction)
RS_RICHEDIT_ACTION(TRSRichEditReplaceDialog, TRSRichEditTableAction)

#undef RS_RICHEDIT_ACTION

class TRSRichEditPromptToOpen : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditPromptToOpen(TComponent* AOwner = nullptr);
    std::string DialogTitle;
    bool AllowImport = true;
    void ExecuteTarget(TObject* Target) override;
};

class TRSRichEditSave : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditSave(TComponent* AOwner = nullptr);
    // Enabled only while the text is modified.
    bool EnableOnlyWhenChanged = true;
    std::string DialogTitle;
    bool AllowExport = true;
    void UpdateTarget(TObject* Target) override;
    void ExecuteTarget(TObject* Target) override;
};

class TRSRichEditPromptToSave : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditPromptToSave(TComponent* AOwner = nullptr);
    std::string DialogTitle;
    bool AllowExport = true;
    void ExecuteTarget(TObject* Target) override;
};

class TRSRichEditPromptToPrint : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditPromptToPrint(TComponent* AOwner = nullptr);
    // The print job's title.
    std::string PrintTitle;
    void ExecuteTarget(TObject* Target) override;
};

// The font and colour dialogs open just below the button that was clicked (at the screen's
// corner from a menu or a key).
class TRSRichEditSelectFont : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditSelectFont(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
};

class TRSRichEditSelectFontColor : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditSelectFontColor(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
};

// A click on the upper half of a button steps the size up a point, on the lower half down;
// from a menu, a key or with Shift it asks for a font.
class TRSRichEditFontSize : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditFontSize(TComponent* AOwner = nullptr);
    void ExecuteTarget(TObject* Target) override;
};

class TRSRichEditSpellChecking : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditSpellChecking(TComponent* AOwner = nullptr);
    // Checked while the editor marks misspelt words.
    void UpdateTarget(TObject* Target) override;
};

// Hidden, not only disabled, where the editor does not allow objects.
class TRSRichEditInsertImage : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditInsertImage(TComponent* AOwner = nullptr);
    void UpdateTarget(TObject* Target) override;
    // The image file from the open dialog of the image formats, inserted sizeable.
    void ExecuteTarget(TObject* Target) override;
};

class TRSRichEditInsertObjectDialog : public TRSRichEditTableAction {
  public:
    explicit TRSRichEditInsertObjectDialog(TComponent* AOwner = nullptr);
    void UpdateTarget(TObject* Target) override;
};

} // namespace rs
