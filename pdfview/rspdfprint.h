#pragma once
// Printing of PDF documents page by page on the class library's printer: each page is drawn
// at the printer's resolution and placed on the sheet keeping its ratio. Print modes and
// "text through the system" are kept as settings; rendered pages make them moot.
#include <cstdint>
#include <functional>
#include <string>

#include "rsdefs.h"
#include "rspdfdocument.h"

namespace rs {

class TPrinter;

class TPdfDocumentPrinter {
  public:
    // Prints on Printer (the process's printer by default).
    explicit TPdfDocumentPrinter(TPrinter* Printer = nullptr);
    TPdfDocumentPrinter(const TPdfDocumentPrinter&) = delete;
    TPdfDocumentPrinter& operator=(const TPdfDocumentPrinter&) = delete;

    // Opens the print job (with the title when not empty); nested calls only count. False
    // when the printer starts no job, or is already printing a job another part started.
    bool BeginPrint(const std::string& AJobTitle = "");
    // Ends the job this object started, at the outermost call.
    void EndPrint();
    // All pages; false for no document.
    bool Print(TPdfDocument* ADocument, bool PrintAnnotations);
    // Pages FromPage to ToPage (from 0): FromPage < 0 raises EPdfArgumentOutOfRange
    // ("FromPage", ...), ToPage < FromPage or beyond the last page ("ToPage", ...). Each page
    // after the first starts a new sheet; OnPrintStatus follows each page. Pages that were
    // not loaded before are closed again.
    bool Print(TPdfDocument* ADocument, int32_t FromPage, int32_t ToPage, bool PrintAnnotations);

    TPdfPrintMode PrintMode = TPdfPrintMode::pmEMF;
    TRSPdfPrintOptions PrintOptions{TRSPdfPrintOption::rsppAllowPageRange,
                                    TRSPdfPrintOption::rsppHideFormHighlighting,
                                    TRSPdfPrintOption::rsppFitPageToPrintArea};
    // (printer, pages printed so far, pages of the job)
    std::function<void(TPdfDocumentPrinter& Sender, int32_t CurrentPageNum, int32_t PageCount)> OnPrintStatus;

    // Where a page of PageWidth x PageHeight goes in the area: as large as it fits keeping its
    // ratio, centred.
    static TDRect FitPageIntoArea(double PageWidth, double PageHeight, double Left, double Top, double Width,
                                  double Height);

  private:
    void PrintPage(TPdfPage& Page, const TDRect& Area, bool PrintAnnotations);

    TPrinter* fPrinter;
    int32_t fBeginPrintCounter = 0;
    bool fPrinting = false;
    bool fBeginDocCalled = false;
    bool fPagePrinted = false;
};

} // namespace rs
