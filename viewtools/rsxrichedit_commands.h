#pragma once
// The rich-text editor's commands as rows of the command registry (rscommands.h):
// "richedit.<Command>", run on an edit control. Formatting rows work on any rich edit box
// (TRichEditBox, the editor included), the clipboard, undo and select rows on any edit box
// (TEdit too), and the file, search, numbering, justify, zoom, spelling and insertion rows
// only on the editor (TRSRichEdit). A row given another target is neither enabled nor
// checked and does nothing.
//
// The file rows carry the keys of their commands (Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Alt+S); the
// formatting and search keys belong to the editor, which answers the settings' keyboard
// shortcuts itself.
//
// Rows whose work depends on where or how they were asked for take a parameter record:
// the file rows their dialog title and options, the font and colour dialogs the screen
// point they open at, the font size the step (0 asks for a size), the picture a file name
// (empty asks for one).
#include <cstdint>
#include <string>
#include <string_view>

#include "rscommandlook.h"
#include "rsfieldtable.h"

namespace rs {

#define RS_RICHEDIT_OPEN_FIELDS(F)                                                                           \
    F(std::string, DialogTitle, kAnyValue, )                                                                 \
    F(bool, AllowImport, kAnyValue, true)

#define RS_RICHEDIT_SAVEAS_FIELDS(F)                                                                         \
    F(std::string, DialogTitle, kAnyValue, )                                                                 \
    F(bool, AllowExport, kAnyValue, true)

// Save is enabled only for a modified text while EnableOnlyWhenChanged is on.
#define RS_RICHEDIT_SAVE_FIELDS(F)                                                                           \
    RS_RICHEDIT_SAVEAS_FIELDS(F)                                                                             \
    F(bool, EnableOnlyWhenChanged, kAnyValue, true)

// A screen point a dialog opens at (0, 0: where the dialog service puts it).
#define RS_RICHEDIT_PROMPT_FIELDS(F)                                                                         \
    F(int32_t, X, kAnyValue, 0)                                                                              \
    F(int32_t, Y, kAnyValue, 0)

// +1 or -1 steps the selection's size by a point; 0 asks for a font.
#define RS_RICHEDIT_FONTSIZE_FIELDS(F) F(int32_t, Delta, FieldRange(-1, 1), 0)

#define RS_RICHEDIT_PICTURE_FIELDS(F) F(std::string, FileName, kAnyValue, )

#define RS_RICHEDIT_PRINT_FIELDS(F) F(std::string, PrintTitle, kAnyValue, )

struct TRSRichEditOpenParams {
    RS_FIELD_DATA_TABLE(TRSRichEditOpenParams, RS_RICHEDIT_OPEN_FIELDS)
};
struct TRSRichEditSaveAsParams {
    RS_FIELD_DATA_TABLE(TRSRichEditSaveAsParams, RS_RICHEDIT_SAVEAS_FIELDS)
};
struct TRSRichEditSaveParams {
    RS_FIELD_DATA_TABLE(TRSRichEditSaveParams, RS_RICHEDIT_SAVE_FIELDS)
};
struct TRSRichEditPromptParams {
    RS_FIELD_DATA_TABLE(TRSRichEditPromptParams, RS_RICHEDIT_PROMPT_FIELDS)
};
struct TRSRichEditFontSizeParams {
    RS_FIELD_DATA_TABLE(TRSRichEditFontSizeParams, RS_RICHEDIT_FONTSIZE_FIELDS)
};
struct TRSRichEditPictureParams {
    RS_FIELD_DATA_TABLE(TRSRichEditPictureParams, RS_RICHEDIT_PICTURE_FIELDS)
};
struct TRSRichEditPrintParams {
    RS_FIELD_DATA_TABLE(TRSRichEditPrintParams, RS_RICHEDIT_PRINT_FIELDS)
};

// Registers (again: rows of the same names are replaced) the "richedit.*" rows.
void RegisterRichEditCommands();

// The presentations of the rich-text editor's commands: the rows take their caption word and
// style from here, the rich-edit actions (actions/rsxactions_richedit.h) every value.
// clang-format off
inline constexpr TRSCommandLook kRichEditCommandLooks[] = {
    {"richedit.NewDocument", "", TMsgLanguageWords::RSMSG_CLEAR, TMsgLanguageWords::RSMSG_CLEAR, false, 25, TRSCommandStyle::rscmdButton, scCtrl | 'N'},
    {"richedit.PromptToOpen", "", TMsgLanguageWords::RSMsg_OpenFile, TMsgLanguageWords::RSMsg_OpenFile, true, 7, TRSCommandStyle::rscmdButton, scCtrl | 'O'},
    {"richedit.Save", "", TMsgLanguageWords::RSMSG_SAVE, TMsgLanguageWords::RSMSG_SAVE, false, 8, TRSCommandStyle::rscmdButton, scCtrl | 'S'},
    {"richedit.PromptToSave", "", TMsgLanguageWords::RSMsg_SaveAs, TMsgLanguageWords::RSMsg_SaveAs, true, 9, TRSCommandStyle::rscmdButton, scCtrl | scAlt | 'S'},
    {"richedit.PromptToPrint", "", TMsgLanguageWords::RSMSG_PRINT, TMsgLanguageWords::RSMSG_PRINT, true, 26, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.SelectFont", "", TMsgLanguageWords::RSMsg_SelectFont, TMsgLanguageWords::RSMsg_SelectFont, true, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.SelectFontColor", "", TMsgLanguageWords::RSMsg_FontColor, TMsgLanguageWords::RSMsg_FontColor, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.FontSize", "", TMsgLanguageWords::RSMsg_FontSize, TMsgLanguageWords::RSMsg_SpecifyTheFontSize, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.Bold", "", TMsgLanguageWords::RSMsg_Bold, TMsgLanguageWords::RSMsg_Bold, false, -1, TRSCommandStyle::rscmdCheck, scNone},
    {"richedit.Italic", "", TMsgLanguageWords::RSMsg_Italic, TMsgLanguageWords::RSMsg_Italic, false, -1, TRSCommandStyle::rscmdCheck, scNone},
    {"richedit.Underline", "", TMsgLanguageWords::RSMsg_Underline, TMsgLanguageWords::RSMsg_Underline, false, -1, TRSCommandStyle::rscmdCheck, scNone},
    {"richedit.Bullets", "", TMsgLanguageWords::RSMsg_Bullets, TMsgLanguageWords::RSMsg_Bullets, false, -1, TRSCommandStyle::rscmdCheck, scNone},
    {"richedit.Numbering", "", TMsgLanguageWords::RSMsg_Numbering, TMsgLanguageWords::RSMsg_Numbering, false, -1, TRSCommandStyle::rscmdCheck, scNone},
    {"richedit.AlignLeft", "", TMsgLanguageWords::RSMsg_AlignTextLeft, TMsgLanguageWords::RSMsg_AlignTextLeft, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"richedit.AlignRight", "", TMsgLanguageWords::RSMsg_AlignTextRight, TMsgLanguageWords::RSMsg_AlignTextRight, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"richedit.AlignCenter", "", TMsgLanguageWords::RSMsg_CenterText, TMsgLanguageWords::RSMsg_CenterText, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"richedit.AlignJustify", "", TMsgLanguageWords::RSMsg_JustifyText, TMsgLanguageWords::RSMsg_JustifyText, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"richedit.Cut", "", TMsgLanguageWords::RSMsg_Cut, TMsgLanguageWords::RSMsg_Cut, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.Copy", "", TMsgLanguageWords::RSMsg_Copy, TMsgLanguageWords::RSMsg_Copy, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.Paste", "", TMsgLanguageWords::RSMsg_Paste, TMsgLanguageWords::RSMsg_Paste, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.PasteSpecial", "", TMsgLanguageWords::RSMsg_PastePlain, TMsgLanguageWords::RSMsg_PastePlain, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.Delete", "", TMsgLanguageWords::RSMsg_Delete, TMsgLanguageWords::RSMsg_DeleteSelection, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.Undo", "", TMsgLanguageWords::RSMsg_Undo, TMsgLanguageWords::RSMsg_Undo, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.Redo", "", TMsgLanguageWords::RSMsg_Redo, TMsgLanguageWords::RSMsg_Redo, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.SelectAll", "", TMsgLanguageWords::RSMsg_SelectAll, TMsgLanguageWords::RSMsg_SelectAll, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.ZoomIn", "", TMsgLanguageWords::RSMsg_ZoomIn, TMsgLanguageWords::RSMsg_DisplayTheImageLarger, false, 22, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.ZoomOut", "", TMsgLanguageWords::RSMsg_ZoomOut, TMsgLanguageWords::RSMsg_DisplayTheImageSmaller, false, 23, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.ZoomFullSize", "", TMsgLanguageWords::RSMsg_ZoomToFullSize, TMsgLanguageWords::RSMsg_DisplayTheImageAtFullSize, false, 24, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.SpellChecking", "", TMsgLanguageWords::RSMsg_HighlightSpellingErrors, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdCheck, scNone},
    {"richedit.SpellChecking", "action", TMsgLanguageWords::RSMsg_HighlightSpellingErrors, TMsgLanguageWords::RSMsg_HighlightSpellingErrorsHint, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.FindDialog", "", TMsgLanguageWords::RSMsg_Find, TMsgLanguageWords::RSMsg_SearchForTextInYourDocument, true, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.FindNext", "", TMsgLanguageWords::RSMsg_FindNext, TMsgLanguageWords::RSMsg_FindNextInstanceOfTheText, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.ReplaceDialog", "", TMsgLanguageWords::RSMsg_Replace, TMsgLanguageWords::RSMsg_BatchFindAndReplaceTextInYourDocument, true, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.InsertImage", "", TMsgLanguageWords::RSMsg_InsertImage, TMsgLanguageWords::RSMsg_BrowseForAnImageToInsertIntoYourDocument, true, -1, TRSCommandStyle::rscmdButton, scNone},
    {"richedit.InsertObjectDialog", "", TMsgLanguageWords::RSMsg_InsertObject, TMsgLanguageWords::RSMsg_InsertAnObjectIntoYourDocument, true, -1, TRSCommandStyle::rscmdButton, scNone},
};
// clang-format on
consteval const TRSCommandLook& RichEditCommandLook(std::string_view Name, std::string_view Variant = {}) {
    return CommandLook(kRichEditCommandLooks, Name, Variant);
}

} // namespace rs
