// The printer object over QPrinter and QPrinterInfo.
#include "printers.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

#include "graphics.h"
#include "printers_canvas_p.h"
#include "qt_p.h"
#include "qtapp.h"
#include "rtlconsts.h"
#include "sysutils.h"

namespace rs {

// Runs print jobs on a Qt printer or into a PDF file and reports the page's geometry in pixels.
// The settings go to one QPrinter, which is replaced when another printer is chosen or PDF output
// ends, with the kept settings applied again. A job starts with BeginDoc, which creates the
// painter and canvas, continues through Canvas and NewPage, and ends with EndDoc or Abort.
// fPrinting guards that order: drawing needs a running job, and changes of output or resolution
// are refused during one.
struct TPrinter::TImpl {
    // Members are destroyed in reverse order, so the canvas goes before the painter it was built
    // on, and the painter before its printer.
    std::unique_ptr<QPrinter> Printer;
    std::unique_ptr<QPainter> Painter;
    std::unique_ptr<TPrinterCanvas> Canvas;
};

namespace {

// The printer's own messages.
const char* SPrinterNotPrinting() {
    return "Printer is not currently printing";
}
const char* SPrinterPrinting() {
    return "Printing in progress";
}
const char* SPrinterNoOutput() {
    return "The print job could not be started";
}

std::unique_ptr<QPrinter> MakePrinter(const std::string& Name) {
    // This default printer is what remains when Name is empty or no longer known to the system, so
    // the result is never null.
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!Name.empty()) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(Name));
        if (!info.isNull()) {
            p = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        }
    }
    return p;
}

} // namespace

TPrinter::TPrinter() : fImpl(std::make_unique<TImpl>()) {
    // Must come first: QPrinter needs a running Qt application object.
    EnsureGuiApplication();
    fImpl->Printer = MakePrinter(PrinterName());
}

TPrinter::~TPrinter() {
    // Does nothing without a job. With one, it ends the painter while the printer still exists.
    Abort();
}

std::vector<std::string> TPrinter::Printers() const {
    std::vector<std::string> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        out.push_back(n.toStdString());
    return out;
}

int32_t TPrinter::PrinterIndex() const {
    return fIndex;
}

void TPrinter::SetPrinterIndex(int32_t Index) {
    const auto list = Printers();
    // -1 stands for the system's default printer; with three printers, -1 to 2 are accepted.
    if (Index < -1 || Index >= static_cast<int32_t>(list.size()))
        throw EListError(SPrinterIndexError());
    if (Index == fIndex)
        return;
    fIndex = Index;
    ResetDeviceMode();
}

std::string TPrinter::PrinterName() const {
    if (fIndex >= 0) {
        const auto list = Printers();
        // The list is read anew and may have shrunk since the index was set. The empty name then
        // makes MakePrinter fall back to the default printer.
        if (fIndex < static_cast<int32_t>(list.size()))
            return list[static_cast<size_t>(fIndex)];
        return {};
    }
    return QPrinterInfo::defaultPrinterName().toStdString();
}

int32_t TPrinter::Copies() const {
    return fImpl->Printer->copyCount();
}
void TPrinter::SetCopies(int32_t V) {
    // Zero and negative counts become 1.
    fImpl->Printer->setCopyCount(V < 1 ? 1 : V);
}

TPrinterOrientation TPrinter::Orientation() const {
    return fImpl->Printer->pageLayout().orientation() == QPageLayout::Landscape
               ? TPrinterOrientation::poLandscape
               : TPrinterOrientation::poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation V) {
    fImpl->Printer->setPageOrientation(V == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                             : QPageLayout::Portrait);
}

void TPrinter::SetTitle(const std::string& V) {
    // Kept beside the printer's own copy, because ResetDeviceMode gives the title to the new
    // QPrinter from here.
    fTitle = V;
    fImpl->Printer->setDocName(QString::fromStdString(V));
}

std::string TPrinter::PaperName() const {
    return fImpl->Printer->pageLayout().pageSize().name().toStdString();
}

void TPrinter::SetPaperName(const std::string& Name) {
    const QString n = QString::fromStdString(Name);
    // Tries Qt's standard sizes in order and takes the first match, ignoring case. A name that
    // matches none leaves the paper unchanged and raises no error.
    for (int id = 0; id <= static_cast<int>(QPageSize::LastPageSize); ++id) {
        const auto pid = static_cast<QPageSize::PageSizeId>(id);
        // The common name ("Letter"), or Qt's longer one ("Letter / ANSI A").
        if (QPageSize::key(pid).compare(n, Qt::CaseInsensitive) == 0 ||
            QPageSize::name(pid).compare(n, Qt::CaseInsensitive) == 0) {
            fImpl->Printer->setPageSize(QPageSize(pid));
            return;
        }
    }
}

void TPrinter::ResetDeviceMode() {
    if (fPrinting)
        throw EPrinter(SPrinterPrinting());
    // Read before the old printer is replaced, since they are stored nowhere else.
    const int32_t copies = Copies();
    const TPrinterOrientation orientation = Orientation();
    const std::string paper = PaperName();
    fImpl->Printer = MakePrinter(PrinterName());
    SetCopies(copies);
    SetOrientation(orientation);
    SetTitle(fTitle);
    // The paper is carried over only for PDF output; on a real printer the new device's own paper
    // stands.
    if (!fOutputFile.empty())
        SetPaperName(paper);
    ApplyOutput();
}

void TPrinter::ApplyOutput() {
    QPrinter& p = *fImpl->Printer;
    if (!fOutputFile.empty()) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(fOutputFile));
        // The sheet whole: a PDF page has no hardware margins.
        p.setFullPage(true);
        p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        // An fResolution of 0 means none was asked for: a PDF then gets 1200 dpi, while a real
        // printer below keeps the resolution it has.
        p.setResolution(fResolution > 0 ? fResolution : 1200);
    } else {
        p.setOutputFileName(QString());
        p.setFullPage(false);
        if (fResolution > 0)
            p.setResolution(fResolution);
    }
}

void TPrinter::SetOutputFileName(const std::string& FileName) {
    if (fPrinting)
        throw EPrinter(SPrinterPrinting());
    if (FileName == fOutputFile)
        return;
    fOutputFile = FileName;
    // Going back to a real printer takes a new QPrinter, because the zero margins and PDF
    // resolution would otherwise stay on the old one. fOutputFile is already empty here, so the
    // reset picks the printer branch.
    if (FileName.empty())
        ResetDeviceMode();
    else
        ApplyOutput();
}

int32_t TPrinter::Resolution() const {
    return fImpl->Printer->resolution();
}

void TPrinter::SetResolution(int32_t Dpi) {
    if (fPrinting)
        throw EPrinter(SPrinterPrinting());
    // Negative values become 0, which means no chosen resolution.
    fResolution = std::max(0, Dpi);
    ApplyOutput();
}

bool TPrinter::HasOutput() const {
    // A PDF file needs no installed printer.
    return !fOutputFile.empty() || !QPrinterInfo::availablePrinterNames().isEmpty();
}

void TPrinter::BeginDoc() {
    if (fPrinting)
        throw EPrinter(SPrinterPrinting());
    if (!HasOutput())
        throw EPrinter(SPrinterNoOutput());
    // Comes before the painter begins, because the output and resolution have to be settled by
    // then, and the canvas size below is computed from them.
    ApplyOutput();
    // Held locally until begin succeeds, so a failed start leaves no painter behind and the object
    // still counts as not printing.
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(fImpl->Printer.get()))
        throw EPrinter(SPrinterNoOutput());
    fImpl->Painter = std::move(painter);
    fImpl->Canvas = std::make_unique<TPrinterCanvas>(*fImpl->Painter, PixelsPerInchY(),
                                                     TRect{0, 0, PageWidth(), PageHeight()});
    fPrinting = true;
    fAborted = false;
    fPageNumber = 1;
}

void TPrinter::NewPage() {
    if (!fPrinting)
        throw EPrinterNotPrinting(SPrinterNotPrinting());
    // The same painter and canvas go on to the new page, so a reference from Canvas stays valid.
    fImpl->Printer->newPage();
    ++fPageNumber;
}

void TPrinter::EndDoc() {
    if (!fPrinting)
        throw EPrinterNotPrinting(SPrinterNotPrinting());
    // The canvas goes first because it draws with the painter. References obtained from Canvas are
    // invalid from here on.
    fImpl->Canvas.reset();
    const bool ok = fImpl->Painter->end();
    fImpl->Painter.reset();
    fPrinting = false;
    fPageNumber = 0;
    // Thrown last, when the job's state is already cleared, so a new BeginDoc is possible after
    // the failure.
    if (!ok)
        throw EPrinter(SPrinterNoOutput());
}

void TPrinter::Abort() {
    if (!fPrinting)
        return;
    // Comes before the painter's end, which would otherwise complete the job normally.
    fImpl->Printer->abort();
    fImpl->Canvas.reset();
    fImpl->Painter->end();
    fImpl->Painter.reset();
    fPrinting = false;
    fAborted = true;
    fPageNumber = 0;
}

TCanvas& TPrinter::Canvas() {
    if (!fPrinting)
        throw EPrinterNotPrinting(SPrinterNotPrinting());
    return *fImpl->Canvas;
}

namespace {

int32_t PixelsOf(double Length) {
    // Rounds down, with a small allowance for values just below a whole number: 4959.9999999 gives
    // 4960, while 4959.4 gives 4959.
    return static_cast<int32_t>(std::floor(Length + 1e-6));
}

} // namespace

int32_t TPrinter::PageWidth() const {
    // The printable area at the current resolution, so it changes with SetResolution. For PDF
    // output it equals the paper: Letter, 8.5 inches wide, gives 10200 at 1200 dpi.
    return PixelsOf(fImpl->Printer->pageLayout().paintRectPixels(Resolution()).width());
}
int32_t TPrinter::PageHeight() const {
    return PixelsOf(fImpl->Printer->pageLayout().paintRectPixels(Resolution()).height());
}
int32_t TPrinter::PaperWidth() const {
    return PixelsOf(fImpl->Printer->pageLayout().fullRectPixels(Resolution()).width());
}
int32_t TPrinter::PaperHeight() const {
    return PixelsOf(fImpl->Printer->pageLayout().fullRectPixels(Resolution()).height());
}
int32_t TPrinter::PhysicalOffsetX() const {
    // The distance from the paper's left edge to the printable area; 0 for PDF output, which uses
    // the full page.
    return fImpl->Printer->pageLayout().paintRectPixels(Resolution()).left();
}
int32_t TPrinter::PhysicalOffsetY() const {
    return fImpl->Printer->pageLayout().paintRectPixels(Resolution()).top();
}
int32_t TPrinter::PixelsPerInchX() const {
    return Resolution();
}
int32_t TPrinter::PixelsPerInchY() const {
    return Resolution();
}

bool PrinterSetupDialog(TPrinter& Printer) {
    // Refused when nobody can answer a dialog, and during a job, because the dialog changes the
    // live QPrinter.
    if (NoUserCanAnswer() || Printer.Printing())
        return false;
    QPrintDialog dialog(Printer.fImpl->Printer.get());
    return dialog.exec() == QDialog::Accepted;
}

TPrinter& Printer() {
    // Created at the first call, which also sets up the Qt application, and shared by all callers.
    // It is destroyed at program exit, where a job still running is aborted.
    static TPrinter p;
    return p;
}

} // namespace rs
