#pragma once
// The parameter records of the PDF viewer's command rows that take one (see
// RegisterPdfViewerCommands in rspdfviewer.h).
#include <string>
#include <string_view>

#include "rscommandlook.h"
#include "rsfieldtable.h"

namespace rs {

// "pdf.ImportPages": the file (empty: asked of the user), the pages of it in the viewer's
// range syntax (empty: all), and whether they go after the last page instead of at the
// current one.
#define RS_PDF_IMPORTPAGES_FIELDS(F)                                                                         \
    F(std::string, FileName, kAnyValue, )                                                                    \
    F(std::string, PageRange, kAnyValue, )                                                                   \
    F(bool, AppendToEnd, kAnyValue, false)

// "pdf.FindDialog": search all pages rather than the current one.
#define RS_PDF_FIND_FIELDS(F) F(bool, AllPages, kAnyValue, true)

struct TRSPdfImportPagesParams {
    RS_FIELD_DATA_TABLE(TRSPdfImportPagesParams, RS_PDF_IMPORTPAGES_FIELDS)
};
struct TRSPdfFindParams {
    RS_FIELD_DATA_TABLE(TRSPdfFindParams, RS_PDF_FIND_FIELDS)
};

// The presentations of the PDF viewer's commands: the rows take their caption word and style
// from here, the viewer's actions (actions/rsxactions_pdf.h) every value. The view turns are
// choices as rows and toggles as actions.
// clang-format off
inline constexpr TRSCommandLook kPdfViewerCommandLooks[] = {
    {"pdf.ShowAllPages", "", TMsgLanguageWords::RSMsg_ShowAllPages, TMsgLanguageWords::RSMsg_DisplayAllPagesOfDocument, false, 244, TRSCommandStyle::rscmdCheck, scNone},
    {"pdf.RotateViewNormal", "", TMsgLanguageWords::RSMSG_NORMAL, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"pdf.RotateViewNormal", "action", TMsgLanguageWords::RSMSG_NORMAL, TMsgLanguageWords::RSMsg_ShowImageWithDefaultRotation, false, 240, TRSCommandStyle::rscmdCheck, scNone},
    {"pdf.RotateView90", "", TMsgLanguageWords::RSMsg_RotateRight, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"pdf.RotateView90", "action", TMsgLanguageWords::RSMsg_RotateRight, TMsgLanguageWords::RSMsg_RotateTheImage90Clockwise, false, 241, TRSCommandStyle::rscmdCheck, scNone},
    {"pdf.RotateView180", "", TMsgLanguageWords::RSMsg_Rotate180, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"pdf.RotateView180", "action", TMsgLanguageWords::RSMsg_Rotate180, TMsgLanguageWords::RSMsg_RotateTheImage180Clockwise, false, 242, TRSCommandStyle::rscmdCheck, scNone},
    {"pdf.RotateView270", "", TMsgLanguageWords::RSMsg_RotateLeft, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdChoice, scNone},
    {"pdf.RotateView270", "action", TMsgLanguageWords::RSMsg_RotateLeft, TMsgLanguageWords::RSMsg_RotateTheImage90CounterClockwise, false, 243, TRSCommandStyle::rscmdCheck, scNone},
    {"pdf.FindDialog", "", TMsgLanguageWords::RSMsg_Find, TMsgLanguageWords::RSMsg_SearchForTextInYourDocument, true, 231, TRSCommandStyle::rscmdButton, scNone},
    {"pdf.ImportPages", "", TMsgLanguageWords::RSMsg_ImportPagesEllipsis, rsNoMsgWord, false, -1, TRSCommandStyle::rscmdButton, scNone},
    {"pdf.ImportPages", "action", TMsgLanguageWords::RSMsg_ImportPages, TMsgLanguageWords::RSMsg_ImportPagesIntoCurrentDocument, true, 232, TRSCommandStyle::rscmdButton, scNone},
    {"pdf.MovePageForward", "", TMsgLanguageWords::RSMsg_MovePageForward, TMsgLanguageWords::RSMsg_MovePageTowardStartOfDocument, false, 233, TRSCommandStyle::rscmdButton, scNone},
    {"pdf.MovePageBack", "", TMsgLanguageWords::RSMsg_MovePageBack, TMsgLanguageWords::RSMsg_MovePageTowardEndOfDocument, false, 234, TRSCommandStyle::rscmdButton, scNone},
    {"pdf.DeletePage", "", TMsgLanguageWords::RSMsg_DeletePage, TMsgLanguageWords::RSMsg_DeletePageFromDocument, false, 236, TRSCommandStyle::rscmdButton, scNone},
};
// clang-format on
consteval const TRSCommandLook& PdfViewerCommandLook(std::string_view Name, std::string_view Variant = {}) {
    return CommandLook(kPdfViewerCommandLooks, Name, Variant);
}

} // namespace rs
