#pragma once
// The parameter records of the PDF viewer's command rows that take one (see
// RegisterPdfViewerCommands in rspdfviewer.h).
#include <string>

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

} // namespace rs
