#include "rscodecs_register.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "rastrumio.h"
#include "rsbmp.h"
#include "rsconvertcolor.h"
#include "rsdownload.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsgdiplus.h"
#include "rsgif.h"
#include "rsico.h"
#include "rsimaging.h"
#include "rsiocommands.h"
#include "rsioformats.h"
#include "rsjpeg.h"
#include "rspcx.h"
#include "rspng.h"
#include "rspnm.h"
#include "rsraw.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rstga.h"
#include "rstiff.h"
#include "rstifflzw.h"
#include "rswbmp.h"
#include "rsxbitmaps_convert.h"

namespace rs {

namespace {

// Each codec unit registers the records of its formats (and its hooks) with one call; the
// order does not matter, each record carries its places.
constexpr std::pair<void (*)(), void (*)()> kCodecUnits[] = {
    {RegisterJPEGCodec, UnregisterJPEGCodec}, {RegisterBMPCodec, UnregisterBMPCodec},
    {RegisterICOCodecs, UnregisterICOCodecs}, {RegisterPNMCodec, UnregisterPNMCodec},
    {RegisterPNGCodec, UnregisterPNGCodec},   {RegisterWBMPCodec, UnregisterWBMPCodec},
    {RegisterRawCodec, UnregisterRawCodec},   {RegisterPCXCodec, UnregisterPCXCodec},
    {RegisterTGACodec, UnregisterTGACodec},   {RegisterGIFCodec, UnregisterGIFCodec},
    {RegisterTIFFCodec, UnregisterTIFFCodec}, {RegisterImagingLayer, UnregisterImagingLayer},
};

// The units of higher libraries (RegisterFormatUnit), in registration order.
std::vector<std::pair<TRSFormatUnitProc, TRSFormatUnitProc>>& HigherFormatUnits() {
    static std::vector<std::pair<TRSFormatUnitProc, TRSFormatUnitProc>> units;
    return units;
}

// A video's frame count as the I/O component's media reading opens the file (the count of the
// records that count by the media hook); 0 for a file it cannot read.
int32_t MediaFileFrameCount(const std::string& FileName) {
    try {
        TRastrumIO io;
        return io.OpenMediaFile(FileName);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

void RegisterFormatUnit(TRSFormatUnitProc Register, TRSFormatUnitProc Unregister) {
    auto& units = HigherFormatUnits();
    const std::pair<TRSFormatUnitProc, TRSFormatUnitProc> unit{Register, Unregister};
    if (std::find(units.begin(), units.end(), unit) == units.end())
        units.push_back(unit);
}

void RegisterFormatRecords() {
    RegisterIOFormats();
    for (const auto& unit : kCodecUnits)
        unit.first();
    for (const auto& unit : HigherFormatUnits())
        if (unit.first)
            unit.first();
}

void UnregisterFormatRecords() {
    const auto& higher = HigherFormatUnits();
    for (auto it = higher.rbegin(); it != higher.rend(); ++it)
        if (it->second)
            it->second();
    for (const auto& unit : kCodecUnits)
        unit.second();
    UnregisterIOFormats();
}

void BitmapUnitStart() {
    InstallLZWCoders(*GetGlobalSettings());
    GetGlobalSettings()->SetConvertColorFunction(DefaultConvertColor);
    InstallPixelFormatConversion();
    RegisterFormatRecords();
    SetMediaFrameCountHook(MediaFileFrameCount);
    StartBitmapsUnit();
    BindWinInet();
    RegisterIOCommands();
}

void BitmapUnitStop() {
    UnregisterIOCommands();
    UnbindWinInet();
    StopBitmapsUnit();
    SetMediaFrameCountHook(nullptr);
    UnregisterFormatRecords();
    // Only when the settings still exist: the stop must not create them again.
    if (auto* settings = GlobalSettingsIfCreated()) {
        settings->SetDefGIF_LZWDECOMPFUNC(nullptr);
        settings->SetDefGIF_LZWCOMPFUNC(nullptr);
        settings->SetDefTIFF_LZWDECOMPFUNC(nullptr);
        settings->SetDefTIFF_LZWCOMPFUNC(nullptr);
        settings->SetConvertColorFunction(nullptr);
    }
    FreeCMYKTransforms();
}

void RegisterCodecsUnits() {
    RegisterStaticUnit(TRSStaticUnitStep::BitmapUnit, BitmapUnitStart, BitmapUnitStop);
    // The drawing back end's use count lives from the first step to the last.
    RegisterGDIPlusUnit();
}

} // namespace rs
