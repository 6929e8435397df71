#include "rsformats_register.h"

#include <utility>

#include "rscodecs_register.h"
#include "rsdicom.h"
#include "rsjpeg2000.h"
#include "rspsd.h"
#include "rsstartup.h"

namespace rs {

namespace {

// Each unit of the library with its registration and its removal.
constexpr std::pair<TRSFormatUnitProc, TRSFormatUnitProc> kFormatsUnits[] = {
    {RegisterJPEG2000Codec, UnregisterJPEG2000Codec},
    {RegisterPSDCodec, UnregisterPSDCodec},
    {RegisterDICOMCodec, UnregisterDICOMCodec},
};

} // namespace

void RegisterFormatsUnits() {
    for (const auto& unit : kFormatsUnits)
        RegisterFormatUnit(unit.first, unit.second);
    RegisterStaticUnit(TRSStaticUnitStep::JPEG2000Glue, nullptr, DoneJ2000Library);
}

} // namespace rs
