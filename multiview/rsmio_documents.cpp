// The document formats of the multi-image I/O component: the target's images written as the
// pages of one PDF or PostScript document (the library's own writers), and the pages of a PDF
// document read into the target (a PDF reader plug-in, else the PDF engine).
#include <algorithm>
#include <memory>

#include "rastrumio.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmio_p.h"
#include "rspdfbuilder.h"
#include "rspdfdocument.h"
#include "rspdfediting.h"
#include "rspdfium.h"
#include "rspdfpagecount.h"
#include "rspdfrender.h"
#include "rspswriter.h"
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

// ---- writing ----

void TRastrumMIO::WriteDocument(bool SelectedOnly,
                                const std::function<void(int32_t, int32_t, TRSBitmap&)>& Page,
                                const std::function<void()>& Close) {
    // A page or the closing step that raises (a stream that refuses bytes, a document of too
    // many pages) ends the save as a failure: the rest of the document is not written.
    bool failed = false;
    WriteFrames(
        SelectedOnly,
        [&](int32_t i, int32_t src, TRSBitmap& work) {
            try {
                Page(i, src, work);
            } catch (const std::exception&) {
                failed = true;
                fAborting = true;
            }
        },
        [&] {
            if (failed)
                return;
            try {
                Close();
            } catch (const std::exception&) {
                fAborting = true;
            }
        });
}

void TRastrumMIO::SaveToStreamPS(TStream& Stream, bool SelectedOnly) {
    TProgressRec silent = mio::ProgressRecord(this, {}, &fAborting);
    std::unique_ptr<TRSPSContext> ps;
    WriteDocument(
        SelectedOnly,
        [&](int32_t, int32_t src, TRSBitmap& work) {
            TIOParams& p = *GetParams(src);
            // The header takes the title and paper of the first written image.
            if (!ps)
                ps = BeginPSStream(Stream, p);
            AddPSPage(*ps, Stream, work, p, silent);
        },
        [&] { EndPSStream(ps.get(), Stream); });
}

void TRastrumMIO::SaveToStreamPDF(TStream& Stream, bool SelectedOnly) {
    TProgressRec silent = mio::ProgressRecord(this, {}, &fAborting);
    std::unique_ptr<TRSPDFBuilder> pdf;
    WriteDocument(
        SelectedOnly,
        [&](int32_t, int32_t src, TRSBitmap& work) {
            if (!pdf)
                pdf = std::make_unique<TRSPDFBuilder>();
            pdf->AddPageWithImage(work, *GetParams(src), silent);
        },
        [&] {
            if (!pdf)
                return;
            // The document's information is that of image 0 of the target, whichever images
            // were written; creation time 0 is the time of writing.
            const TIOParams& p = *GetParams(0);
            pdf->SaveToStream(Stream, p.PDF_Title(), p.PDF_Author(), p.PDF_Subject(), p.PDF_Keywords(),
                              p.PDF_Creator(), p.PDF_Producer(), 0);
        });
}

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
