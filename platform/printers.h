#pragma once
// The class library's printer object: the list of printers, the selected one, its job
// settings (copies, orientation, title, paper, resolution), and the print job itself
// (BeginDoc, NewPage, EndDoc) drawn through its Canvas in device pixels. Besides the
// installed printers a PDF file can always be the output (SetOutputFileName), so printing
// works, and is checked, on machines without a print queue. Qt's print support stands
// behind it. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sysutils.h"

namespace rs {

enum class TPrinterOrientation : uint8_t { poPortrait = 0, poLandscape = 1 };

class TCanvas;

// Raised for a printing request the printer's state does not allow (NewPage or EndDoc
// without BeginDoc, BeginDoc while printing) and when a job cannot be started.
class EPrinter : public Exception {
    using Exception::Exception;
};
// NewPage or EndDoc without a job ("Printer is not currently printing").
class EPrinterNotPrinting : public EPrinter {
    using EPrinter::EPrinter;
};

class TPrinter {
  public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Names of the installed printers (empty when there are none).
    std::vector<std::string> Printers() const;
    // Index into Printers of the selected printer; -1 selects the default printer.
    // Raises EListError for an index outside -1 .. count - 1.
    int32_t PrinterIndex() const;
    void SetPrinterIndex(int32_t Index);
    // Name of the selected printer; empty when there is none.
    std::string PrinterName() const;

    int32_t Copies() const;
    void SetCopies(int32_t V); // values below 1 count as 1
    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation V);
    // Title of the print job.
    const std::string& Title() const { return fTitle; }
    void SetTitle(const std::string& V);
    // Paper by its common name ("A4", "Letter", "A5" ...); an unknown name is ignored.
    std::string PaperName() const;
    void SetPaperName(const std::string& Name);

    // Selects the current printer again with the driver's default settings, keeping the
    // copies, the orientation, the title, the output file and the resolution asked for.
    void ResetDeviceMode();

    // Output to a PDF file instead of the selected printer (empty: the printer). The PDF
    // output prints the whole sheet: no hardware margins, offsets 0.
    const std::string& OutputFileName() const { return fOutputFile; }
    void SetOutputFileName(const std::string& FileName);
    // Device pixels per inch (both directions); 0 asks for the device's own (the PDF output
    // then uses 1200). Only before BeginDoc.
    int32_t Resolution() const;
    void SetResolution(int32_t Dpi);
    // Whether there is anything to print on: an installed printer or a PDF file named.
    bool HasOutput() const;

    // The job. BeginDoc starts a document titled Title (EPrinter when the output cannot be
    // opened); NewPage ends the page and starts the next; EndDoc ends the document (the file
    // is complete afterwards); Abort drops the job. NewPage and EndDoc without a job raise
    // EPrinterNotPrinting.
    void BeginDoc();
    void NewPage();
    void EndDoc();
    void Abort();
    bool Printing() const { return fPrinting; }
    bool Aborted() const { return fAborted; }
    // Page number of the page being drawn (1 for the first).
    int32_t PageNumber() const { return fPageNumber; }
    // The canvas of the page being drawn, in device pixels with (0, 0) at the top left of
    // the printable area; its font's PixelsPerInch is the device resolution. EPrinter
    // without a job.
    TCanvas& Canvas();

    // Geometry in device pixels: the printable area (PageWidth, PageHeight), the whole sheet
    // (PaperWidth, PaperHeight) and the printable area's offset on the sheet; resolution in
    // pixels per inch. Valid with or without a job.
    int32_t PageWidth() const;
    int32_t PageHeight() const;
    int32_t PaperWidth() const;
    int32_t PaperHeight() const;
    int32_t PhysicalOffsetX() const;
    int32_t PhysicalOffsetY() const;
    int32_t PixelsPerInchX() const;
    int32_t PixelsPerInchY() const;

  private:
    friend bool PrinterSetupDialog(TPrinter& Printer);
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
    void ApplyOutput();
    int32_t fIndex = -1;
    std::string fTitle;
    std::string fOutputFile;
    int32_t fResolution = 0;
    bool fPrinting = false;
    bool fAborted = false;
    int32_t fPageNumber = 0;
};

// The process's printer object.
TPrinter& Printer();

// The print setup dialog for Printer (the system's, over its printer, paper and orientation);
// true when the user confirmed. False at once where no user can answer (offscreen) and while
// the printer prints.
bool PrinterSetupDialog(TPrinter& Printer);

} // namespace rs
