// libFuzzer target for the multi-image I/O component's PDF reading: arbitrary bytes are read
// as a document whose pages become the images of a container, each page drawn into at most
// 48 x 48 pixels by the PDF engine. Nothing may raise; the result is the opposite of Aborting;
// a load that succeeds stores one image per page, each of pixels within the box, with file
// type 18 and its place in the list as ImageIndex; a failed one stores only the pages before
// the page that failed.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target miopdf_fuzz, seeds in corpus/miopdf:
// documents of the engine tests, ghostscript and our writer).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz_check.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rspdfium.h"
#include "rsstreams.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static rs::fuzz::TStarted started;
    static const bool engine = [] {
        RegisterPdfEngine();
        return CheckPdfiumAvailable(false);
    }();
    if (!engine)
        rs::fuzz::Fail("the PDF engine module is missing");
    TRSMultiBitmap m;
    auto io = TRastrumMIO::CreateFromRSMBitmap(&m);
    TRSMemStream s(Data, static_cast<int64_t>(Size));
    bool ok = false;
    try {
        ok = io->LoadFromStreamPDF(s, 48, 48, "");
    } catch (const std::exception& e) {
        rs::fuzz::Fail((std::string("PDF pages raised: ") + e.what()).c_str());
    }
    if (ok == io->Aborting())
        rs::fuzz::Fail("the result is not the opposite of Aborting");
    if (ok && m.Count() < 1)
        rs::fuzz::Fail("a successful load without pages");
    for (int32_t i = 0; i < m.Count(); ++i) {
        const int32_t w = m.GetImageWidth(i), h = m.GetImageHeight(i);
        if (w < 1 || h < 1 || w > 48 || h > 48)
            rs::fuzz::Fail("a page outside its box");
        const TIOParams* p = m.GetParams(i);
        if (!p || p->FileType() != 18 || p->ImageIndex() != i)
            rs::fuzz::Fail("a page without its parameters");
    }
    return 0;
}
