// Pages rendered into bitmaps, and the engine's start: the hooks of the lower libraries.
#include "rspdfrender.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "classes.h"
#include "rastrumio.h"
#include "rsdictionary.h"
#include "rsimagecheck.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rspdfediting.h"
#include "rspdfium.h"
#include "rspdfpagecount.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsutils_mem.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

int32_t DefaultDpi() {
    const int32_t d = GetGlobalSettings()->PdfViewerDefaults()->DPI();
    return d > 0 ? d : 72;
}

// Page loads draw through the page module (RegisterPdfPageEngine).
std::atomic<bool> gPagesOnly{false};

// A document for the page loads: drawn to images only in a program that asked for that.
std::unique_ptr<TPdfDocument> PageLoadDocument() {
    return gPagesOnly.load() ? std::make_unique<TPdfDocument>(TPdfDocument::TPageImagesOnly{})
                             : std::make_unique<TPdfDocument>();
}

// Reads the stream from its position to its end into a document.
bool LoadStream(TPdfDocument& Doc, TStream& Stream, const std::string& Password) {
    Doc.LoadFromStream(Stream, Password);
    return Doc.Active();
}

} // namespace

void CheckPdfRenderSize(int64_t Width, int64_t Height) {
    TRSImageHeader header;
    header.Width = Width;
    header.Height = Height;
    header.BitsPerPixel = 32;
    header.Compression = TRSCompressionKind::ckUnbounded;
    if (Width <= 0 || Height <= 0 || CheckImageHeader(header, -1).Result != TRSReadResult::irOK)
        throw EPdfException(SPdfPageTooLarge());
}

namespace {

// The pixels page Page is drawn to (see RenderPdfPage) and the resolution it is drawn at (0:
// stretched to them); Info told the page's size and resolution.
struct TPageDrawing {
    int64_t Width = 0, Height = 0;
    double Resolution = 0;
};
TPageDrawing PageDrawing(TPdfPage& Page, TPdfPageRotation Rotation, TRSPdfRenderInfo& Info, int32_t MaxWidth,
                         int32_t MaxHeight, int32_t Dpi) {
    const double pw = Page.Width(), ph = Page.Height();
    double scale;
    if (MaxWidth <= 0 || MaxHeight <= 0)
        scale = (Dpi > 0 ? Dpi : DefaultDpi()) / 72.0;
    else
        scale = pw > 0 && ph > 0 ? std::min(MaxHeight / ph, MaxWidth / pw) : 0;
    TPageDrawing d{Round(pw * scale), Round(ph * scale), 0};
    if (static_cast<int32_t>(Rotation) % 2 == 1)
        std::swap(d.Width, d.Height);
    Info.Width = RoundToInt32(pw);
    Info.Height = RoundToInt32(ph);
    Info.DpiX = Info.DpiY = RoundToInt32(scale * 72);
    // At a resolution the page is drawn at exactly that scale, so that its pixels are those
    // of any renderer at that resolution; a fitted page fills the bitmap.
    d.Resolution = MaxWidth <= 0 || MaxHeight <= 0 ? scale * 72 : 0;
    return d;
}

} // namespace

int64_t PdfDocumentPixels(TPdfDocument& Document, int32_t Dpi) {
    int64_t total = 0;
    for (int32_t i = 0, n = Document.PageCount(); i < n; ++i) {
        TRSPdfRenderInfo info;
        const TPageDrawing d = PageDrawing(Document.Pages(i), TPdfPageRotation::prNormal, info, 0, 0, Dpi);
        int64_t pixels = 0;
        if (!CheckedMulSize(d.Width, d.Height, pixels) || pixels > INT64_MAX - total)
            return INT64_MAX;
        total += pixels;
    }
    return total;
}

int64_t PdfFilePixels(const std::string& FileName) {
    try {
        const std::unique_ptr<TPdfDocument> doc = PageLoadDocument();
        TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        if (!LoadStream(*doc, file, "") || doc->BytesShrunk())
            return -1;
        return PdfDocumentPixels(*doc, 0);
    } catch (...) {
        return -1;
    }
}

bool RenderPdfPage(TRSBitmap* Bitmap, TPdfDocument& Document, int32_t Index, int32_t DrawFlags,
                   uint32_t PageColor, TPdfPageRotation Rotation, TRSPdfRenderInfo& Info, int32_t MaxWidth,
                   int32_t MaxHeight, int32_t Dpi) {
    if (Index < 0 || Index >= Document.PageCount())
        return false;
    TPdfPage& page = Document.Pages(Index);
    const TPageDrawing drawing = PageDrawing(page, Rotation, Info, MaxWidth, MaxHeight, Dpi);
    const int64_t w = drawing.Width, h = drawing.Height;
    if (!Bitmap)
        return true;
    CheckPdfRenderSize(w, h);
    const auto W = static_cast<int32_t>(w), H = static_cast<int32_t>(h);
    const double res = drawing.Resolution;
    if (!Bitmap->Allocate(W, H, TRSPixelFormat::rs24RGB))
        throw EPdfException(SPdfPageTooLarge());
    // Rows evenly spaced in memory are drawn into as they are: no 32-bit page between.
    const auto* first = static_cast<uint8_t*>(Bitmap->GetScanLine(0));
    const ptrdiff_t stride = H > 1 ? static_cast<uint8_t*>(Bitmap->GetScanLine(1)) - first : W * 3;
    if ((stride >= W * 3 || stride <= -W * 3) &&
        static_cast<uint8_t*>(Bitmap->GetScanLine(H - 1)) == first + stride * (H - 1)) {
        page.DrawToBuffer(static_cast<uint8_t*>(Bitmap->GetScanLine(0)), stride, W, H, Rotation,
                          DrawFlags | kPdfRenderBgr24, PageColor | 0xFF000000u, res);
        return true;
    }
    // Every byte is written by the drawing: no clearing first.
    const auto bgra =
        std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(W) * static_cast<size_t>(H) * 4);
    page.DrawToBuffer(bgra.get(), W * 4, W, H, Rotation, DrawFlags, PageColor | 0xFF000000u, res);
    for (int32_t y = 0; y < H; ++y) {
        auto* dst = static_cast<uint8_t*>(Bitmap->GetScanLine(y));
        const uint8_t* src = bgra.get() + static_cast<size_t>(y) * static_cast<size_t>(W) * 4;
        for (int32_t x = 0; x < W; ++x, dst += 3, src += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return true;
}

int32_t RenderPdfStreamPage(TRSBitmap* Bitmap, TIOParams* Params, TStream& Stream, int32_t PageIndex,
                            int32_t MaxWidth, int32_t MaxHeight, const std::string& Password,
                            TRSPdfRenderInfo& Info, TPdfPageRotation Rotation, uint32_t PageColor,
                            int32_t DrawFlags) {
    try {
        const std::unique_ptr<TPdfDocument> owned = PageLoadDocument();
        TPdfDocument& doc = *owned;
        if (!LoadStream(doc, Stream, Password))
            return -1;
        if (DrawFlags < 0)
            DrawFlags = kPdfRenderAnnotations;
        RenderPdfPage(Bitmap, doc, PageIndex < 0 ? 0 : PageIndex, DrawFlags, PageColor, Rotation, Info,
                      MaxWidth, MaxHeight);
        if (doc.BytesShrunk())
            return -1; // the file was cut while it was read: not the page it holds
        if (Params)
            WritePdfMetaData(doc, *Params);
        return doc.PageCount();
    } catch (...) {
        return -1;
    }
}

void SetPdfPageParams(TIOParams& Params, const TRSBitmap& Bitmap, const TRSPdfRenderInfo& Info,
                      int32_t PageCount) {
    SetPdfPageParams(Params, Bitmap.Width(), Bitmap.Height(), Info, PageCount);
}

void SetPdfPageParams(TIOParams& Params, int32_t Width, int32_t Height, const TRSPdfRenderInfo& Info,
                      int32_t PageCount) {
    Params.SetImageCount(PageCount);
    // A page is drawn as 24-bit colour: the depth the picture read before had does not stay.
    Params.SetBitsPerSample(8);
    Params.SetSamplesPerPixel(3);
    Params.SetWidth(Width);
    Params.SetHeight(Height);
    Params.SetOriginalWidth(Info.Width);
    Params.SetOriginalHeight(Info.Height);
    Params.SetDpiX(Info.DpiX);
    Params.SetDpiY(Info.DpiY);
}

TRSRowReadResult ReadPdfPageRows(TStream& Stream, TIOParams& Params, TProgressRec& Progress,
                                 TRSRowSink& Sink) {
    // A page fitted to a load size is stretched into the bitmap: the whole-image way.
    if (Params.LoadToWidth() > 0 && Params.LoadToHeight() > 0)
        return TRSRowReadResult::rrrDeclined;
    std::unique_ptr<TPdfDocument> doc;
    try {
        doc = PageLoadDocument();
    } catch (...) {
        return TRSRowReadResult::rrrDeclined; // no engine: the load says which module is missing
    }
    if (!doc->CanDrawRows())
        return TRSRowReadResult::rrrDeclined;
    TRSRowReadProgress progress(Progress);
    // What the page reader answers with the abort flag (RenderPdfStreamPage's -1) fails here.
    const auto failed = [&progress] {
        SetAbortFlag(progress.Rec.Aborting);
        return TRSRowReadResult::rrrFailed;
    };
    const int32_t index = std::max(Params.ImageIndex(), 0);
    TRSPdfRenderInfo info;
    TPageDrawing drawing;
    try {
        if (!LoadStream(*doc, Stream, ""))
            return failed();
        if (index >= doc->PageCount()) {
            Params.SetImageCount(doc->PageCount());
            return failed();
        }
        drawing = PageDrawing(doc->Pages(index), TPdfPageRotation::prNormal, info, 0, 0, 0);
        CheckPdfRenderSize(drawing.Width, drawing.Height);
        if (doc->BytesShrunk())
            return failed();
    } catch (...) {
        return failed();
    }
    const auto W = static_cast<int32_t>(drawing.Width), H = static_cast<int32_t>(drawing.Height);
    SetPdfPageParams(Params, W, H, info, doc->PageCount());
    WritePdfMetaData(*doc, Params);
    if (!Sink.Start(W, H, TRSPixelFormat::rs24RGB, Params))
        return TRSRowReadResult::rrrDeclined;
    // The rows as the engine hands them, a batch of pointers at a time.
    std::vector<uint8_t*> rows;
    const auto put = [&](uint8_t* First, ptrdiff_t Stride, int32_t Count) {
        rows.resize(static_cast<size_t>(Count));
        for (int32_t i = 0; i < Count; ++i)
            rows[static_cast<size_t>(i)] = First + i * Stride;
        return Sink.Put(rows.data(), Count) && !*progress.Rec.Aborting;
    };
    try {
        if (!doc->Pages(index).DrawRows(W, H, TPdfPageRotation::prNormal, kPdfRenderAnnotations, 0xFFFFFFFF,
                                        drawing.Resolution, put))
            SetAbortFlag(progress.Rec.Aborting); // started: the rows cannot come another way now
    } catch (...) {
        SetAbortFlag(progress.Rec.Aborting);
    }
    // A file cut while the engine read it read as zeros past the cut: not the page it held.
    if (doc->BytesShrunk())
        SetAbortFlag(progress.Rec.Aborting);
    return FinishRows(Sink, progress);
}

namespace {

bool PagesAvailable(bool ExeFolderOnly) {
    return gPagesOnly.load() ? CheckPdfPagesAvailable(ExeFolderOnly)
                             : CheckPdfiumAvailable(false, ExeFolderOnly);
}

} // namespace

void RegisterPdfPageEngine() {
    RegisterPdfEngine();
    gPagesOnly.store(true);
}

void RegisterPdfEngine() {
    gPagesOnly.store(false);
    RegisterPlugInGate(TRSPlugIn::rspiPDFium,
                       [](bool ExeFolderOnly) { return PagesAvailable(ExeFolderOnly); });
    SetPDFEnginePageCount([](TStream& Stream, const std::string& Password) -> int32_t {
        if (!PagesAvailable(true))
            return -1;
        try {
            Stream.SetPosition(0);
            const std::unique_ptr<TPdfDocument> doc = PageLoadDocument();
            doc->LoadFromStream(Stream, Password);
            return doc->BytesShrunk() ? 0 : doc->PageCount();
        } catch (...) {
            return 0;
        }
    });
    SetPDFEngineRowReader(ReadPdfPageRows);
    SetPDFEngineReader(
        [](TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress, bool) {
            TRSDictionary& dict = *Params.Dict();
            const int32_t w = dict.HasKey("PDF:DesiredWidth") ? dict.GetInteger("PDF:DesiredWidth") : 0;
            const int32_t h = dict.HasKey("PDF:DesiredHeight") ? dict.GetInteger("PDF:DesiredHeight") : 0;
            const std::string pw = dict.HasKey("PDF:Password") ? dict.GetString("PDF:Password") : "";
            TRSPdfRenderInfo info;
            const int32_t count =
                RenderPdfStreamPage(&Bitmap, &Params, Stream, Params.ImageIndex(), w, h, pw, info);
            if (count <= 0) {
                SetAbortFlag(Progress.Aborting);
                return;
            }
            // A page the document does not have is a failed load (nothing was drawn), with
            // the count the caller can name.
            if (Params.ImageIndex() >= count) {
                Params.SetImageCount(count);
                SetAbortFlag(Progress.Aborting);
                return;
            }
            SetPdfPageParams(Params, Bitmap, info, count);
        });
}

} // namespace rs
