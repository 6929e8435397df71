#include "rsformats_register.h"

#include <utility>

#include "rscameraraw.h"
#include "rscodecs_register.h"
#include "rscrw.h"
#include "rsdicom.h"
#include "rsformats_records.h"
#include "rsimagetext.h"
#include "rsjpeg2000.h"
#include "rsmetafile_remote.h"
#include "rspdfwrite_records.h"
#include "rspsd.h"
#include "rsstartup.h"

namespace rs {

namespace {

// Each unit of the library with its registration and its removal.
constexpr std::pair<TRSFormatUnitProc, TRSFormatUnitProc> kFormatsUnits[] = {
    {RegisterJPEG2000Codec, UnregisterJPEG2000Codec},
    {RegisterPSDCodec, UnregisterPSDCodec},
    {RegisterCRWUnit, UnregisterCRWUnit},
    {RegisterCameraRAWCodec, UnregisterCameraRAWCodec},
    {RegisterImageText, UnregisterImageText},
    {RegisterDICOMCodec, UnregisterDICOMCodec},
    {RegisterMetafileModulePlayer, UnregisterMetafileModulePlayer},
};

} // namespace

void RegisterFormatsUnits() {
    // The records first: the units bind their routines to them.
    RegisterFormatsRecordUnit();
    // PostScript and PDF, whose writers (RegisterPDFWriteUnit) and reader (the PDF engine) a
    // program may add: a program that registers the formats knows them.
    RegisterPDFWriteRecordUnit();
    for (const auto& unit : kFormatsUnits)
        RegisterFormatUnit(unit.first, unit.second);
    RegisterStaticUnit(TRSStaticUnitStep::JPEG2000Glue, nullptr, DoneJ2000Library);
}

} // namespace rs
