#pragma once
// The processing component's operations as rows of the command registry (rscommands.h):
// one row per row of the operations table, named "proc.<operation>", category
// "processing", captioned with the operation's undo caption word. A row runs on a target
// that is a processing component or an image view (its component) with an image.
//
// An operation whose call needs no argument, or whose arguments are a parameter record,
// can run from its row (the record's defaults, or the values the caller passes); the
// others are listed and not enabled until their arguments have a record.
#include <string>

#include "rastrumproc.h"
#include "rastrumprocops.h"
#include "rsfieldtable.h"

namespace rs {

// Registers (again) every operation's row; the processing library's start calls it.
void RegisterProcessingCommands();
// Removes the rows; its stop calls it.
void UnregisterProcessingCommands();
// The component a row works on: Target itself, or an image view's component; null for any
// other target.
TRastrumProc* ProcCommandTarget(TObject* Target);
// The row name of an operation ("proc.Blur").
std::string ProcCommandName(TRSProcOperation Operation);

// The component's commands that are no single operation row, registered with the operation
// rows: "proc.Undo" and "proc.Redo" (the latest entry, the other list filled), the clipboard
// ("proc.CutToClipboard", "proc.CopyToClipboard", "proc.PasteFromClipboard", with a
// TRSClipboardCommandParams naming what is copied or where it is pasted), the quarter turns
// ("proc.RotateRight", "proc.RotateLeft": fast antialiasing over the view's background) and
// the effects dialog on three sets of pages ("proc.DoAdjustPreviews", "proc.DoEffectPreviews",
// "proc.DoEditPreviews").
void RegisterProcessingEditCommands();

#define RS_CLIPBOARDCOMMAND_FIELDS(F)                                                                        \
    F(TRSCopyPasteType, Source, kAnyValue.Ordinals(4), TRSCopyPasteType::rscpAuto)

struct TRSClipboardCommandParams {
    RS_FIELD_DATA_TABLE(TRSClipboardCommandParams, RS_CLIPBOARDCOMMAND_FIELDS)
};

} // namespace rs
