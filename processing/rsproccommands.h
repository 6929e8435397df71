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

#include "rastrumprocops.h"

namespace rs {

// Registers (again) every operation's row; the processing library's start calls it.
void RegisterProcessingCommands();
// Removes the rows; its stop calls it.
void UnregisterProcessingCommands();
// The row name of an operation ("proc.Blur").
std::string ProcCommandName(TRSProcOperation Operation);

} // namespace rs
