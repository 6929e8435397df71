#pragma once
// The class library's printer object, as far as the components use it so far: the list
// of printers, the selected one, and its job settings (copies, orientation, title, paper).
// Qt's print support stands behind it. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rs {

enum class TPrinterOrientation : uint8_t { poPortrait = 0, poLandscape = 1 };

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
    // copies, the orientation and the title.
    void ResetDeviceMode();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
    int32_t fIndex = -1;
    std::string fTitle;
};

// The process's printer object.
TPrinter& Printer();

} // namespace rs
