#pragma once
// The I/O component's file commands as rows of the command registry (rscommands.h):
// "io.LoadFromFile" and "io.SaveToFile", category "file", run on a TRastrumIO with a
// parameter record that names the file and its type (0: by content or by the extension).
// The library's start registers them (RegisterCodecsUnits), its stop removes them.
#include <cstdint>
#include <string>

#include "rsfieldtable.h"

namespace rs {

#define RS_IOFILECOMMAND_FIELDS(F)                                                                           \
    F(std::string, FileName, kAnyValue, )                                                                    \
    F(int32_t, FileFormat, kAnyValue, 0)

struct TRSIOFileCommandParams {
    RS_FIELD_DATA_TABLE(TRSIOFileCommandParams, RS_IOFILECOMMAND_FIELDS)
};

void RegisterIOCommands();
void UnregisterIOCommands();

} // namespace rs
