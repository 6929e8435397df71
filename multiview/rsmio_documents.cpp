// The pages of a PDF document read into the target by the multi-image I/O component (a PDF
// reader plug-in, else the PDF engine). The PDF and PostScript writers are the frames
// capability of their records (pdfwrite/).
#include <algorithm>
#include <memory>

#include "rastrumio.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmio_p.h"
#include "rspdfdocument.h"
#include "rspdfediting.h"
#include "rspdfium.h"
#include "rspdfpagecount.h"
#include "rspdfrender.h"
#include "rssquarepixels.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The delay of a page, in milliseconds.
constexpr double kPageDelay = 100;

// The registry's PDF reader plug-in: code 8222, else 8196; none when neither is registered
// with a reader of its own.
const TRSFileFormatInfo* PdfReaderPlugIn() {
    for (const int32_t code : {8222, 8196})
        if (const TRSFileFormatInfo* e = FileFormatInfoByType(code);
            e && e->ReadFunction && !e->InternalFormat)
            return e;
    return nullptr;
}

} // namespace

// ---- reading ----

bool TRastrumMIO::LoadPdfPages(int32_t Count, int32_t Code,
                               const std::function<bool(int32_t, TRSBitmap&, TIOParams&)>& ReadPage) {
    TFrameLoad load(*this);
    if (!load)
        return false;
    IRSMIOTarget* t = load.Target();
    TRSCustomMultiBitmap* c = load.Container();
    int32_t idx = t->InsertionIndex();
    int32_t stored = 0;
    for (int32_t k = 0; k < Count && !fAborting; ++k) {
        t->InsertTargetImage(idx);
        TRSBitmap bmp;
        TIOParams& p = *c->GetParams(idx);
        p.SetImageIndex(k);
        p.SetNativePixelFormat(fNativePixelFormat);
        // A page whose reading raises is a failed page: its slot goes and the load ends.
        bool ok = false;
        try {
            ok = ReadPage(k, bmp, p);
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok || bmp.Width() < 1 || bmp.Height() < 1)
            fAborting = true;
        if (!fAborting) {
            FixDefaultDpi(p);
            if (fAutoAdjustDPI)
                ResampleToSquarePixels(bmp, p, fFilteredAdjustDPI);
        }
        p.SetImageIndex(idx);
        p.SetFileType(Code);
        p.SetFileName(fLoadingFileName);
        if (fAborting) {
            t->DeleteTargetImage(idx);
            break;
        }
        t->SetTargetImage(idx, &bmp);
        c->SetImageDelayTime(idx, kPageDelay);
        t->DoImageLoaded(idx);
        ++stored;
        DoProgress(load.Progress(), mio::Percent(k, Count));
        ++idx;
    }
    return EndFrameLoad(*t, stored);
}

bool TRastrumMIO::LoadFromStreamPDF(TStream& Stream, int32_t Width, int32_t Height,
                                    const std::string& Password) {
    if (const TRSFileFormatInfo* plugIn = PdfReaderPlugIn()) {
        // Each page through a single-image component, which reads PDF pages by the same
        // plug-in (size and password in the page's dictionary, the password never kept).
        const int64_t start = Stream.Position();
        // Never more pages than the bytes can hold.
        const int64_t bytes = std::max<int64_t>(Stream.Size() - start, 0);
        const int32_t n =
            static_cast<int32_t>(std::clamp<int64_t>(GetPDFPageCount(Stream, Password), 0, bytes / 8));
        return LoadPdfPages(n, plugIn->FileType, [&](int32_t, TRSBitmap& Bitmap, TIOParams& Params) {
            std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&Bitmap);
            io->Params().Assign(Params);
            Stream.SetPosition(start);
            const bool ok = io->LoadFromStreamPDF(Stream, Width, Height, Password);
            Params.Assign(io->Params());
            io->SetAttachedRSBitmap(nullptr);
            return ok;
        });
    }
    fAborting = true;
    CheckPdfiumAvailable(true);
    return LoadFromStreamPDFium(Stream, Width, Height, Password);
}

bool TRastrumMIO::LoadFromStreamPDFium(TStream& Stream, int32_t Width, int32_t Height,
                                       const std::string& Password) {
    fAborting = false;
    // The document is opened once and its pages rendered one by one. A document the engine
    // cannot open gives no pages: a failed load.
    std::unique_ptr<TPdfDocument> doc;
    try {
        doc = std::make_unique<TPdfDocument>();
        doc->LoadFromStream(Stream, Password);
        if (!doc->Active())
            doc.reset();
    } catch (const std::exception&) {
        doc.reset();
    }
    const int32_t n = doc ? doc->PageCount() : 0;
    return LoadPdfPages(n, 18, [&](int32_t k, TRSBitmap& Bitmap, TIOParams& Params) {
        TRSPdfRenderInfo info;
        if (!RenderPdfPage(&Bitmap, *doc, k, kPdfRenderAnnotations, 0xFFFFFFFF, TPdfPageRotation::prNormal,
                           info, Width, Height))
            return false;
        SetPdfPageParams(Params, Bitmap, info, n);
        WritePdfMetaData(*doc, Params);
        return true;
    });
}

bool TRastrumMIO::LoadFromFilePDF(const std::string& FileName, int32_t Width, int32_t Height,
                                  const std::string& Password) {
    return LoadFileWith(FileName, [&](TStream& S) { return LoadFromStreamPDF(S, Width, Height, Password); });
}

} // namespace rs
