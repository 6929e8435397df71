#include "rscodecs_register.h"

#include "rsbmp.h"
#include "rsconvertcolor.h"
#include "rsdownload.h"
#include "rsformats.h"
#include "rsgdiplus.h"
#include "rsgif.h"
#include "rsico.h"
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

void BitmapUnitStart() {
    InstallLZWCoders(*GetGlobalSettings());
    GetGlobalSettings()->SetConvertColorFunction(DefaultConvertColor);
    InstallPixelFormatConversion();
    StartBitmapsUnit();
    RegisterJPEGCodec();
    RegisterBMPCodec();
    RegisterICOCodecs();
    RegisterPNMCodec();
    RegisterPNGCodec();
    RegisterWBMPCodec();
    RegisterRawCodec();
    RegisterPCXCodec();
    RegisterTGACodec();
    RegisterGIFCodec();
    RegisterTIFFCodec();
    BindWinInet();
}

void BitmapUnitStop() {
    UnbindWinInet();
    UnregisterJPEGCodec();
    UnregisterBMPCodec();
    UnregisterICOCodecs();
    UnregisterPNMCodec();
    UnregisterPNGCodec();
    UnregisterWBMPCodec();
    UnregisterRawCodec();
    UnregisterPCXCodec();
    UnregisterTGACodec();
    UnregisterGIFCodec();
    UnregisterTIFFCodec();
    StopBitmapsUnit();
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
