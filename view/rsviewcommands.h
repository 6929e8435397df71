#pragma once
// The image view's own commands as rows of the command registry (rscommands.h), named
// "view.<Command>", category "view": selection, zoom and fit, frame steps, and opening and
// saving the view's image through its I/O component's dialogs. A row runs on a target that
// is a TRastrumView; its Enabled and Checked are the command's own conditions (a selection
// to clear, a frame to step to), whatever presents the command adds its own on top.
//
// The file rows take a TRSViewFileCommandParams: the dialog's title and file types, and the
// name the command loaded or saved (written back by the row, "" until then).
#include <cstdint>
#include <string>

#include "rsfieldtable.h"

namespace rs {

class TRastrumView;

#define RS_VIEWFILECOMMAND_FIELDS(F)                                                                         \
    F(std::string, DialogTitle, kAnyValue, )                                                                 \
    F(int32_t, DefaultFilter, kAnyValue, -1)                                                                 \
    F(int32_t, LimitToFileType, kAnyValue, -1)                                                               \
    F(std::string, FileName, kAnyValue, )

struct TRSViewFileCommandParams {
    RS_FIELD_DATA_TABLE(TRSViewFileCommandParams, RS_VIEWFILECOMMAND_FIELDS)
};

// Registers (again) the view's rows; every image view does on its first start, a program may
// call it before.
void RegisterViewCommands();
void UnregisterViewCommands();

// Whether plain Save can write View's image back to Name in Name's own format: a local file
// whose format this program writes, and a document of pages (PDF, PostScript) only while
// View shows it in its PDF viewer (a page read as a picture would replace the document with
// that one page). Anything else (an address, a format only read such as a camera RAW, a
// page of a document) is saved through the save dialog instead.
bool CanSaveInPlace(TRastrumView& View, const std::string& Name);

} // namespace rs
