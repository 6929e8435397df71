// libFuzzer target for PDF documents opened from memory through the engine: arbitrary bytes
// are opened; an open document gives its page count, page 0 rendered into at most 64 x 64
// pixels and, turned and cut, into a small grey bitmap, its text, links, outline, attachments
// (names, descriptions, contents) and information, and its viewer preferences copied into a
// new document. Nothing may raise but the document's own exception, and what comes back keeps
// its promises.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target pdfdocument_fuzz, seeds in
// corpus/pdfdocument: the documents of the engine tests, of ghostscript, qpdf and our writer).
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
        RegisterPdfEngine();
        return CheckPdfiumAvailable(false);
    }();
    if (!engine)
        rs::fuzz::Fail("the PDF engine module is missing");
    TPdfDocument doc;
    try {
        doc.LoadFromBytes(std::vector<uint8_t>(Data, Data + Size));
    } catch (const EPdfException&) {
        return 0;
    }
    if (!doc.Active())
        return 0;
    const int32_t pages = doc.PageCount();
    if (pages < 0)
        rs::fuzz::Fail("negative page count");
    try {
        for (const auto& b : doc.GetBookmarks())
            if (b.Title.empty())
                rs::fuzz::Fail("an outline entry without title");
        for (int32_t i = 0; i < doc.Attachments().Count(); ++i) {
            const TPdfAttachment a = doc.Attachments().Items(i);
            (void)a.ContentSize();
            (void)a.Description();
        }
        {
            TPdfDocument prefs;
            if (prefs.NewDocument())
                (void)prefs.ApplyViewerPreferences(doc);
        }
        (void)doc.GetMetaText("Title");
        (void)doc.GetFileIdentifier(0);
        (void)doc.FileVersion();
        if (pages == 0)
            return 0;
        TRSBitmap b;
        TRSPdfRenderInfo info;
        try {
            RenderPdfPage(&b, doc, 0, kPdfRenderAnnotations, 0xFFFFFFFF, TPdfPageRotation::prNormal, info, 64,
                          64);
            if (b.Width() > 64 || b.Height() > 64)
                rs::fuzz::Fail("rendered beyond the box");
        } catch (const EPdfException&) {
        }
        TPdfPage& p = doc.Pages(0);
        try {
            TPdfBitmap small(24, 16, TPdfBitmapFormat::bfGray);
            small.FillRect(0, 0, 24, 16, 0xFFFFFFFF);
            p.DrawToPdfBitmap(small, -4, -4, 48, 32, TPdfPageRotation::pr90Clockwise, kPdfRenderAnnotations);
        } catch (const EPdfException&) {
        }
        const int32_t chars = p.GetCharCount();
        if (static_cast<int32_t>(p.ReadText(0, chars).size()) < 0 || chars < 0)
            rs::fuzz::Fail("negative text");
        if (p.BeginFind("a", false, false, false)) {
            int32_t at = 0, count = 0;
            for (int n = 0; n < 16 && p.FindNext(at, count); ++n)
                if (at < 0 || at + count > chars)
                    rs::fuzz::Fail("a match beyond the text");
        }
        for (int32_t l = 0; l < p.GetWebLinkCount(); ++l)
            (void)p.GetWebLinkURL(l);
        (void)p.FormFields();
    } catch (const EPdfException&) {
    }
    return 0;
}
