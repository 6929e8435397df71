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

} // namespace rs
