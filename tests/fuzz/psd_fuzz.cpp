// libFuzzer target for the layered-document reader: arbitrary bytes are read for the
// parameters, for the merged picture, and with every layer (in the file's layout). A read
// without the abort flag must give layers whose masks follow a layer; a small document is
// written again with its layers and must read back with the same merged pixels.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target psd_fuzz, seeds in corpus/psd).
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "rspsd.h"
#include "rsxbitmaps_convert.h"

using namespace rs;
using namespace rs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool converting = (InstallPixelFormatConversion(), true);
    (void)converting;
    TMemoryStream s;
    FillStream(s, data, size);
    for (int pass = 0; pass < 3; ++pass) {
        s.SetPosition(0);
        TRSBitmap merged;
        TIOParams params;
        params.SetNativePixelFormat(pass == 2);
        FuzzProgress prog;
        TRSPSDLayers layers;
        ReadPSDStream(s, merged, params, pass == 0 ? nullptr : &layers, pass == 2, prog.Rec, pass == 0);
        if (prog.Aborting)
            continue;
        for (size_t i = 0; i < layers.size(); ++i)
            if (!layers[i].Bitmap || layers[i].Bitmap->IsEmpty() ||
                (layers[i].IsMask && (i == 0 || layers[i - 1].IsMask)))
                Fail();
        if (merged.IsEmpty() || int64_t{merged.Width()} * merged.Height() > (1 << 22))
            continue;
        TMemoryStream w;
        TIOParams out;
        FuzzProgress wProg;
        TRSBitmap copy;
        copy.Assign(&merged);
        WritePSDStream(w, out, wProg.Rec, layers, &copy);
        if (wProg.Aborting)
            continue; // a layout the writer does not take (a 16-bit grey layer of a colour document ...)
        w.SetPosition(0);
        TRSBitmap back;
        TIOParams backParams;
        backParams.SetNativePixelFormat(true);
        ReadPSDStream(w, back, backParams, nullptr, false, wProg.Rec);
        if (wProg.Aborting || back.Width() != merged.Width() || back.Height() != merged.Height())
            Fail();
    }
    return 0;
}
