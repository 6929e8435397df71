// PDF pages on the printer, drawn at its resolution.
#include "rspdfprint.h"

#include <cstring>

#include "graphics.h"
#include "printers.h"
#include "rsmath.h"
#include "rspdfrender.h"

namespace rs {

TPdfDocumentPrinter::TPdfDocumentPrinter(TPrinter* APrinter) : fPrinter(APrinter ? APrinter : &Printer()) {}

bool TPdfDocumentPrinter::BeginPrint(const std::string& AJobTitle) {
    // The first call takes the counter from 0 to 1 and starts the job; a nested one takes it from
    // 1 to 2 and returns at once, its title ignored.
    if (fBeginPrintCounter++ > 0)
        return true;
    fPagePrinted = false;
    fBeginDocCalled = false;
    if (!fPrinter->Printing()) {
        if (!AJobTitle.empty())
            fPrinter->SetTitle(AJobTitle);
        try {
            fPrinter->BeginDoc();
        } catch (const std::exception&) {
        }
        // The printer's own state decides, so an exception swallowed above ends as false unless
        // the printer is printing after all.
        fBeginDocCalled = fPrinter->Printing();
    }
    // A job that was already running leaves fBeginDocCalled false, so this object neither prints
    // into it nor ends it. The counter is then taken back, as a caller that got false makes no
    // matching EndPrint.
    fPrinting = fBeginDocCalled;
    if (!fPrinting)
        --fBeginPrintCounter;
    return fPrinting;
}

void TPdfDocumentPrinter::EndPrint() {
    // The order of the tests matters: an unmatched call stops at the first one without lowering
    // the counter, and an inner call only lowers it, say from 2 to 1.
    if (fBeginPrintCounter <= 0 || --fBeginPrintCounter > 0 || !fPrinting)
        return;
    fPrinting = false;
    if (fPrinter->Printing() && fBeginDocCalled)
        fPrinter->EndDoc();
    fBeginDocCalled = false;
}

bool TPdfDocumentPrinter::Print(TPdfDocument* ADocument, bool PrintAnnotations) {
    if (!ADocument)
        return false;
    // A document without pages gives ToPage -1, which the range check answers with
    // EPdfArgumentOutOfRange.
    return Print(ADocument, 0, ADocument->PageCount() - 1, PrintAnnotations);
}

TDRect TPdfDocumentPrinter::FitPageIntoArea(double PageWidth, double PageHeight, double Left, double Top,
                                            double Width, double Height) {
    // Ratios are height over width. A 600 x 800 page (about 1.33) in a 1000 x 1000 area (1) is
    // limited by the height: w = 1000 * 1 / 1.33 = 750, and the spare 250 is halved, so the page
    // runs from 125 to 875 across.
    const double pageRatio = PageHeight / PageWidth, areaRatio = Height / Width;
    double w = Width, h = Height;
    if (areaRatio >= pageRatio)
        h = Height * pageRatio / areaRatio;
    else
        w = Width * areaRatio / pageRatio;
    Left += (Width - w) / 2;
    Top += (Height - h) / 2;
    return {Left, Top, Left + w, Top + h};
}

void TPdfDocumentPrinter::PrintPage(TPdfPage& Page, const TDRect& Area, bool PrintAnnotations) {
    const TDRect r = FitPageIntoArea(Page.Width(), Page.Height(), Area.Left, Area.Top, Area.Right - Area.Left,
                                     Area.Bottom - Area.Top);
    const int32_t x = RoundToInt32(r.Left), y = RoundToInt32(r.Top);
    const int32_t w = RoundToInt32(r.Right - r.Left), h = RoundToInt32(r.Bottom - r.Top);
    // Must come before the two allocations: it throws for a size that is not positive or too
    // large, so the products below start from checked numbers.
    CheckPdfRenderSize(w, h);
    TBitmap bmp(w, h, TPixelFormat::pf32bit);
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    Page.DrawToBuffer(bgra.data(), w * 4, w, h, TPdfPageRotation::prNormal,
                      kPdfRenderPrinting | (PrintAnnotations ? kPdfRenderAnnotations : 0));
    // Copied row by row through ScanLine, since the bitmap's rows need not follow each other in
    // memory as those of the buffer do.
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(bmp.ScanLine(row), bgra.data() + static_cast<size_t>(row) * static_cast<size_t>(w) * 4,
                    static_cast<size_t>(w) * 4);
    fPrinter->Canvas().Draw(x, y, bmp);
}

bool TPdfDocumentPrinter::Print(TPdfDocument* ADocument, int32_t FromPage, int32_t ToPage,
                                bool PrintAnnotations) {
    if (!ADocument)
        return false;
    if (FromPage < 0)
        throw EPdfArgumentOutOfRange("FromPage", FromPage);
    if (ToPage < FromPage || ToPage >= ADocument->PageCount())
        throw EPdfArgumentOutOfRange("ToPage", ToPage);
    const int32_t total = ToPage - FromPage + 1;
    if (!BeginPrint())
        return false;
    // Ends the job on every way out, exceptions included. It is declared after BeginPrint
    // succeeded, so each EndPrint has its match.
    struct TEnd {
        TPdfDocumentPrinter& P;
        ~TEnd() { P.EndPrint(); }
    } end{*this};
    const double physW = fPrinter->PaperWidth(), physH = fPrinter->PaperHeight();
    const double printW = fPrinter->PageWidth(), printH = fPrinter->PageHeight();
    const double offX = fPrinter->PhysicalOffsetX(), offY = fPrinter->PhysicalOffsetY();
    int32_t count = 0;
    for (int32_t i = FromPage; i <= ToPage; ++i) {
        // Must be asked before Pages(i), which may load the page and so hide whether it was open
        // already.
        const bool wasLoaded = ADocument->IsPageLoaded(i);
        TPdfPage& page = ADocument->Pages(i);
        struct TUnload {
            TPdfPage& Page;
            bool Keep;
            ~TUnload() {
                if (!Keep)
                    Page.Close();
            }
        } unload{page, wasLoaded};
        // Coordinates count from the corner of the printable area. Without the fit option the area
        // is the whole sheet, whose corner lies outside: with an offset of 50 and a paper width of
        // 2480 it runs from -50 to 2430.
        const TDRect area = PrintOptions.Contains(TRSPdfPrintOption::rsppFitPageToPrintArea)
                                ? TDRect{0, 0, printW, printH}
                                : TDRect{-offX, -offY, -offX + physW, -offY + physH};
        // fPagePrinted lasts for the whole job, so a second Print inside an outer BeginPrint also
        // starts on a fresh sheet.
        if (fPrinter->PageNumber() > 1 || fPagePrinted)
            fPrinter->NewPage();
        try {
            if (area.Right > area.Left && area.Bottom > area.Top)
                PrintPage(page, area, PrintAnnotations);
        } catch (...) {
            // A page that failed may have left marks on its sheet, so a later Print in the same
            // job must not reuse it.
            fPagePrinted = true;
            throw;
        }
        fPagePrinted = true;
        ++count;
        if (OnPrintStatus)
            OnPrintStatus(*this, count, total);
    }
    return true;
}

} // namespace rs
