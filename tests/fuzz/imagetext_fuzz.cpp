// libFuzzer target for images read from text: the input is Base64 text (any bytes, line
// breaks and junk included) decoded and read by the I/O component, which finds the format
// from the content. A read without the abort flag must give a picture; the other text forms
// must refuse to read.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target imagetext_fuzz, seeds in
// corpus/imagetext).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "classes.h"
#include "formats_fuzz_start.h"
#include "rastrumio.h"
#include "rsxbitmaps.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    rs::fuzz::StartFormatsOnce();
    TBytesStream s(std::vector<uint8_t>(Data, Data + Size));
    TRastrumIO io;
    try {
        const bool ok = io.LoadFromText(s, TRSTextFormat::rstfBase64);
        if (ok && (io.Aborting() || io.RSBitmap()->IsEmpty()))
            std::abort();
    } catch (const ERSException&) {
        // Formats of subsystems this build does not have.
    }
    s.SetPosition(0);
    try {
        io.LoadFromText(s, TRSTextFormat::rstfHex);
        std::abort();
    } catch (const ERSException&) {
    }
    return 0;
}
