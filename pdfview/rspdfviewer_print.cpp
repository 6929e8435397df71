// The PDF viewer's printing: the print dialog, the job and the viewer's events around the
// document printer (rspdfprint.h).
#include <algorithm>

#include "graphics.h"
#include "rastrumview.h"
#include "rsmath.h"
#include "rspdfprint.h"
#include "rspdfviewer.h"
#include "sysinfo.h"
#include "sysutils.h"

namespace rs {

// Without a document the answer is the defaults of a temporary printer, so options can be read
// before anything is loaded.
TRSPdfPrintOptions TRSPdfViewerInteraction::PrintOptions() const {
    if (!DocValid())
        return TPdfDocumentPrinter().PrintOptions;
    return fDocument->PrintOptions();
}

// A value set while there is no valid document is dropped, and PrintOptions goes on giving the
// defaults.
void TRSPdfViewerInteraction::SetPrintOptions(const TRSPdfPrintOptions& Value) {
    if (DocValid())
        fDocument->SetPrintOptions(Value);
}

bool TRSPdfViewerInteraction::Print(bool ShowPrintDialog, const std::string& TaskName) {
    return Print(-1, -1, ShowPrintDialog, TPrintRange::prAllPages, TaskName);
}

bool TRSPdfViewerInteraction::Print(int32_t Page, bool ShowPrintDialog, const std::string& TaskName) {
    return Print(Page, Page, ShowPrintDialog, TPrintRange::prPageNums, TaskName);
}

// Pages are zero-based here and one-based in the dialog: FromPage 2 and ToPage 4 appear there as 3
// and 5. The result is false for an empty document, a declined dialog or a job that does not
// begin.
bool TRSPdfViewerInteraction::Print(int32_t FromPage, int32_t ToPage, bool ShowPrintDialog,
                                    TPrintRange PrintRange, const std::string& TaskName) {
    const int32_t n = PageCount();
    if (n == 0)
        return false;
    // A negative bound is an open end: -1 and -1 on a document of 10 pages become 0 and 9.
    if (FromPage < 0)
        FromPage = 0;
    if (ToPage < 0)
        ToPage = n - 1;
    std::string task = TaskName;
    if (task.empty())
        task = ChangeFileExt(ExtractFileName(GetProgramFileName()), "");
    if (ShowPrintDialog) {
        TRSPdfPrintChoice c;
        c.MinPage = 1;
        c.MaxPage = n;
        c.AllowRange = PrintOptions().Contains(TRSPdfPrintOption::rsppAllowPageRange);
        if (c.AllowRange) {
            c.FromPage = FromPage + 1;
            c.ToPage = ToPage + 1;
            c.Range = PrintRange;
        }
        if (!ExecutePdfPrintDialog(c))
            return false;
        // Only a page range chosen in the dialog is taken over, shifted back to zero-based; any
        // other answer prints the whole document, whatever pages the caller passed.
        if (c.AllowRange && c.Range == TPrintRange::prPageNums) {
            FromPage = c.FromPage - 1;
            ToPage = c.ToPage - 1;
        } else {
            FromPage = 0;
            ToPage = n - 1;
        }
    }
    TPdfDocumentPrinter printer;
    // Leaving here comes before TEnd exists, so a job that never began gets no EndPrint and no end
    // event.
    if (!printer.BeginPrint(task))
        return false;
    // FromPage is captured by value once the dialog has settled it. Current counts from 1 within
    // the job: with FromPage 4, Current 1 is page index 4.
    printer.OnPrintStatus = [this, FromPage](TPdfDocumentPrinter&, int32_t Current, int32_t Count) {
        if (!fParent)
            return;
        Fire(TRSUserInteractionEvent::rsiPdfPrintPage, Current);
        fParent->SetProgressTask(TRSTask::rstPrinting);
        // A Count of 0 is raised to 1 to keep the division valid; page 3 of 8 reports 37 percent.
        if (fParent->OnProgress)
            fParent->OnProgress(fParent, Current * 100 / std::max(1, Count));
        if (fParent->OnPrintPage) {
            // The page just printed, its size in whole inches.
            TPdfPage& page = fDocument->PageObject(FromPage + Current - 1);
            std::string heading;
            TFont font;
            fParent->OnPrintPage(fParent, Current, false, 72, 72,
                                 static_cast<double>(Round(page.Width() / 72.0)),
                                 static_cast<double>(Round(page.Height() / 72.0)), heading, font);
        }
    };
    printer.PrintMode = fDocument->PrintMode();
    printer.PrintOptions = fDocument->PrintOptions();
    // The job is ended and the end reported also when a page raises.
    struct TEnd {
        // The guard is declared after the printer and so destroyed before it, while P is still
        // alive; the job is ended before the handlers hear of it.
        TRSPdfViewerInteraction& V;
        TPdfDocumentPrinter& P;
        ~TEnd() {
            P.EndPrint();
            V.Fire(TRSUserInteractionEvent::rsiPdfPrintEnd);
            if (V.fParent) {
                V.fParent->SetProgressTask(TRSTask::rstUnknown);
                if (V.fParent->OnFinishWork)
                    V.fParent->OnFinishWork(V.fParent);
            }
        }
    } end{*this, printer};
    return printer.Print(fDocument.get(), FromPage, ToPage, fOptions.Contains(TRSPdfOption::rspoAnnotations));
}

} // namespace rs
