// libFuzzer target for PDF pages drawn by the light page module, the command-line converter's
// way: arbitrary bytes are opened for page images only; an open document gives its page count,
// its first and last pages drawn into at most 64 x 64 pixels, and its information. Nothing may
// raise but the document's own exception, and a drawing stays within its box.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target pdfpage_fuzz, seeds in corpus/pdfpage:
// documents of the engine tests and the hostile seeds of corpus/pdfdocument).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "rspdfdocument.h"
#include "rspdfium.h"
#include "rspdfrender.h"
#include "rsxbitmaps.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool engine = [] {
        RegisterPdfPageEngine();
        return CheckPdfPagesAvailable();
    }();
    if (!engine)
        rs::fuzz::Fail("the PDF page module is missing");
    try {
        TPdfDocument doc(TPdfDocument::TPageImagesOnly{});
        doc.LoadFromBytes(std::vector<uint8_t>(Data, Data + Size));
        if (!doc.Active())
            return 0;
        const int32_t pages = doc.PageCount();
        if (pages < 0)
            rs::fuzz::Fail("negative page count");
        (void)doc.GetMetaText("Title");
        (void)doc.GetFileIdentifier(0);
        (void)doc.FileVersion();
        for (const int32_t page : {0, pages - 1}) {
            if (page < 0)
                break;
            TRSBitmap b;
            TRSPdfRenderInfo info;
            try {
                RenderPdfPage(&b, doc, page, kPdfRenderAnnotations, 0xFFFFFFFF, TPdfPageRotation::prNormal,
                              info, 64, 64);
                if (b.Width() > 64 || b.Height() > 64)
                    rs::fuzz::Fail("rendered beyond the box");
            } catch (const EPdfException&) {
            }
        }
    } catch (const EPdfException&) {
    }
    return 0;
}
