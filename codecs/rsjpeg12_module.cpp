// The 12-bit JPEG decoder module: the 12-bit IJG library build of DCMTK behind its decoder
// class, which decodes a whole frame held in memory into 16-bit samples (its own error
// handling returns a status). Built as a shared object of its own (see rsjpeg12_module_p.h);
// nothing else of ours is linked into it.
#include <exception>

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmjpeg/djcparam.h"
#include "dcmtk/dcmjpeg/djdijg12.h"
#include "dcmtk/dcmjpeg/djutils.h"

#include "rsjpeg12_module_p.h"

extern "C" __attribute__((visibility("default"))) int32_t
RsJPEG12Decode(uint8_t* Data, uint32_t Size, uint16_t* Out, uint32_t OutBytes, int32_t YCbCr) {
    try {
        // The library reports corrupt data through the decoder's log; it stays quiet here.
        static const bool quiet = [] {
            DCM_dcmjpegLogger.setLogLevel(OFLogger::OFF_LOG_LEVEL);
            return true;
        }();
        (void)quiet;
        // YCbCr data are always turned into RGB.
        DJCodecParameter cp(ECC_lossyYCbCr, EDC_always, EUC_default, EPC_default);
        DJDecompressIJG12Bit decoder(cp, YCbCr != 0);
        OFCondition status = decoder.init();
        if (status.good())
            status = decoder.decode(Data, Size, reinterpret_cast<Uint8*>(Out), OutBytes, OFFalse);
        return status.good() ? 0 : 1;
    } catch (const std::exception&) {
        return 1;
    }
}
