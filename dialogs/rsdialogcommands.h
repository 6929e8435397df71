#pragma once
// The I/O component's dialogs as rows of the command registry (rscommands.h),
// "iodialogs.<command>", category "iodialogs", captioned with message words: the image's
// save properties ("iodialogs.ImageSaveProperties") and the print preview
// ("iodialogs.PrintPreview"), run on an I/O component or an image view (its component) with
// an image. RegisterDialogsUnit registers them. The print preview takes an optional
// TRSPrintPreviewCommandParams (without one: a plain dialog, no task name, no layers).
#include "rastrumio.h"
#include "rsfieldtable.h"

namespace rs {

#define RS_PRINTPREVIEWCOMMAND_FIELDS(F)                                                                     \
    F(TRSDialogType, DialogType, kAnyValue.Ordinals(2), TRSDialogType::rsdtDialog)                           \
    F(std::string, TaskName, kAnyValue, )                                                                    \
    F(bool, PrintLayers, kAnyValue, false)

struct TRSPrintPreviewCommandParams {
    RS_FIELD_DATA_TABLE(TRSPrintPreviewCommandParams, RS_PRINTPREVIEWCOMMAND_FIELDS)
};

void RegisterDialogCommands();

} // namespace rs
