#pragma once
// Scanners through the device module: the devices the scanner library's configured backends
// find, their options by name, and frames read in blocks. Without the module there is no
// scanner and nothing is thrown.
//
// The scanner library reads its configuration from the folder SANE_CONFIG_DIR names (else
// its installed one) once, at the first scanner question of the process.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rs {

// The scanner library's status numbers; tScanNoModule when the device module is missing,
// tScanModuleError for a failure inside it.
enum class TScanStatus : int32_t {
    tsGood = 0,
    tsUnsupported = 1,
    tsCancelled = 2,
    tsDeviceBusy = 3,
    tsInvalid = 4,
    tsEndOfFrame = 5,
    tsJammed = 6,
    tsNoDocuments = 7,
    tsCoverOpen = 8,
    tsIOError = 9,
    tsNoMemory = 10,
    tsAccessDenied = 11,
    tsNoModule = 100,
    tsModuleError = 101,
};

// The library's own text of a status ("Document feeder out of documents").
std::string ScanStatusText(TScanStatus Status);

struct TScannerInfo {
    std::string Name; // the device name the library opens ("test:0")
    std::string Vendor;
    std::string Model;
    std::string Type; // "flatbed scanner", "virtual device", ...
};

enum class TScanOptionKind : int32_t { sokBool = 0, sokInt, sokFixed, sokString, sokButton, sokGroup };
enum class TScanOptionUnit : int32_t {
    souNone = 0,
    souPixel,
    souBit,
    souMM,
    souDPI,
    souPercent,
    souMicrosecond
};
enum class TScanConstraint : int32_t { scNone = 0, scRange, scNumbers, scTexts };

struct TScanOption {
    int32_t Index = -1;
    std::string Name;
    std::string Title;
    TScanOptionKind Kind = TScanOptionKind::sokGroup;
    TScanOptionUnit Unit = TScanOptionUnit::souNone;
    int32_t Count = 0;
    bool Active = false;
    bool Settable = false;
    TScanConstraint Constraint = TScanConstraint::scNone;
    double Min = 0, Max = 0, Quant = 0; // a range
    std::vector<double> Numbers;        // a list of numbers
    std::vector<std::string> Texts;     // a list of texts
};

enum class TScanFrameFormat : int32_t { sffGray = 0, sffRGB, sffRed, sffGreen, sffBlue };

// The frame the next reads deliver. Lines is -1 while the height is not known (a hand
// scanner); 16-bit samples come in the machine's byte order, 1-bit ones with 1 = black.
struct TScanParameters {
    TScanFrameFormat Format = TScanFrameFormat::sffGray;
    bool LastFrame = true;
    int32_t BytesPerLine = 0;
    int32_t PixelsPerLine = 0;
    int32_t Lines = 0;
    int32_t Depth = 0;
};

class TScanner {
  public:
    ~TScanner();
    TScanner(const TScanner&) = delete;
    TScanner& operator=(const TScanner&) = delete;

    // The scanners found (LocalOnly leaves network ones out); empty without the module.
    static std::vector<TScannerInfo> List(bool LocalOnly = true);
    // Opens the scanner named Name; nullptr with Status telling why.
    static std::unique_ptr<TScanner> Open(const std::string& Name, TScanStatus& Status);
    // The same over Table, a table of the device module's form (rsdevice_module_p.h): tests
    // and fuzzing give a scanner of their own making.
    static std::unique_ptr<TScanner> OpenOnTable(const void* Table, const std::string& Name,
                                                 TScanStatus& Status);

    const std::string& Name() const { return m_name; }
    // The options as described now (they change with other options: ask again after a set
    // whose ChangedOptions is true).
    std::vector<TScanOption> Options();
    // The option named Name (its first one), or one with Index -1.
    TScanOption FindOption(const std::string& Name);
    TScanStatus GetNumber(const std::string& Name, double& Value);
    TScanStatus GetText(const std::string& Name, std::string& Value);
    // Sets a number (a Bool as 0 or 1) or a text option. Inexact: the scanner rounded the
    // value; ChangedOptions: other options' descriptions or values changed.
    TScanStatus SetNumber(const std::string& Name, double Value, bool* Inexact = nullptr,
                          bool* ChangedOptions = nullptr);
    TScanStatus SetText(const std::string& Name, const std::string& Value, bool* Inexact = nullptr,
                        bool* ChangedOptions = nullptr);

    // Starts a frame (for a feeder: the next page; tsNoDocuments when it is empty).
    TScanStatus Start();
    TScanStatus Parameters(TScanParameters& Out);
    // Up to Max bytes of the frame; tsEndOfFrame (Read 0) once it is done.
    TScanStatus Read(uint8_t* Data, int32_t Max, int32_t& Read);
    // Ends the frame or the batch under way.
    void Cancel();

  private:
    TScanner(const void* Table, void* Handle, std::string Name);
    TScanStatus Set(const std::string& Name, double Number, const char* Text, bool* Inexact, bool* Changed);
    int32_t IndexOf(const std::string& Name);

    const void* m_table;
    void* m_handle;
    std::string m_name;
};

} // namespace rs
