// Scanners over the device module's table.
#include "scanners.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "ownmodules.h"
#include "rsdevice_module_p.h"

namespace rs {

namespace {

// Wraps a table of C functions, fetched from the device module, in scanner objects. The table is
// looked up once and the result is kept for the whole process, so a missing module stays missing
// until restart. List and Open start from that table, while an opened scanner holds its own table
// pointer and device handle and passes both through its later calls. Access to an option by name
// describes the options afresh to find its number. Texts returned by the module go back through
// the table's own Free.
const RsDeviceModuleTable* Module() {
    static const auto* table = static_cast<const RsDeviceModuleTable*>(
        OwnModuleTable(kDeviceModuleFile, "RsDeviceModule", sizeof(RsDeviceModuleTable)));
    return table;
}

// Folds the module's raw code into the enum: negative gives tsModuleError, 0 to 11 are cast as
// they stand, and 12 or more becomes tsIOError. A raw 100 therefore gives tsIOError and cannot be
// mistaken for tsNoModule.
TScanStatus StatusOf(int32_t R) {
    if (R < 0)
        return TScanStatus::tsModuleError;
    if (R > static_cast<int32_t>(TScanStatus::tsAccessDenied))
        return TScanStatus::tsIOError; // warming up, locked: the library's newer codes
    return static_cast<TScanStatus>(R);
}

// Takes ownership of Text, which holds NUL-terminated strings back to back, and releases it before
// returning. Empty strings are kept because position carries meaning for the callers: the 5 bytes
// "a\0\0b\0" are read at offsets 0, 2 and 3 and give "a", "" and "b". The last string needs its
// NUL too, since each one is read up to its terminator.
std::vector<std::string> SplitText(const RsDeviceModuleTable* T, char* Text, size_t Length) {
    std::vector<std::string> out;
    for (size_t at = 0; Text && at < Length;) {
        const std::string s(Text + at);
        out.push_back(s);
        at += s.size() + 1;
    }
    T->Free(Text);
    return out;
}

// Empty fields are kept, so the result has one more field than S has tabs: "a\t\tb" gives "a", ""
// and "b", and an empty S gives one empty field.
std::vector<std::string> SplitTabs(const std::string& S) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t tab; (tab = S.find('\t', at)) != std::string::npos; at = tab + 1)
        out.push_back(S.substr(at, tab - at));
    out.push_back(S.substr(at));
    return out;
}

} // namespace

std::string ScanStatusText(TScanStatus Status) {
    switch (Status) {
    case TScanStatus::tsGood:
        return "Success";
    case TScanStatus::tsUnsupported:
        return "Operation not supported";
    case TScanStatus::tsCancelled:
        return "Operation was cancelled";
    case TScanStatus::tsDeviceBusy:
        return "Device busy";
    case TScanStatus::tsInvalid:
        return "Invalid argument";
    case TScanStatus::tsEndOfFrame:
        return "End of file reached";
    case TScanStatus::tsJammed:
        return "Document feeder jammed";
    case TScanStatus::tsNoDocuments:
        return "Document feeder out of documents";
    case TScanStatus::tsCoverOpen:
        return "Scanner cover is open";
    case TScanStatus::tsIOError:
        return "Error during device I/O";
    case TScanStatus::tsNoMemory:
        return "Out of memory";
    case TScanStatus::tsAccessDenied:
        return "Access to resource has been denied";
    case TScanStatus::tsNoModule:
        return "The scanner support is not installed";
    case TScanStatus::tsModuleError:
        return "The scanner support failed";
    }
    // Reached only by a value that is none of the enumerators.
    return "Unknown status";
}

std::vector<TScannerInfo> TScanner::List(bool LocalOnly) {
    const RsDeviceModuleTable* t = Module();
    if (!t)
        return {};
    char* text = nullptr;
    size_t length = 0;
    // A failed listing looks the same to the caller as one that found no scanners.
    if (t->ScannerList(LocalOnly ? 1 : 0, &text, &length) != 0)
        return {};
    std::vector<TScannerInfo> out;
    for (const std::string& entry : SplitText(t, text, length)) {
        std::vector<std::string> f = SplitTabs(entry);
        // Pads a short entry with empty fields and drops extra ones, so the four indexes below
        // exist.
        f.resize(4);
        if (!f[0].empty())
            out.push_back({f[0], f[1], f[2], f[3]});
    }
    return out;
}

std::unique_ptr<TScanner> TScanner::Open(const std::string& Name, TScanStatus& Status) {
    return OpenOnTable(Module(), Name, Status);
}

// Table is kept by pointer and used again by the destructor, so it must outlive the returned
// scanner.
std::unique_ptr<TScanner> TScanner::OpenOnTable(const void* Table, const std::string& Name,
                                                TScanStatus& Status) {
    const auto* t = static_cast<const RsDeviceModuleTable*>(Table);
    if (!t) {
        Status = TScanStatus::tsNoModule;
        return nullptr;
    }
    RsDevScanner* s = nullptr;
    Status = StatusOf(t->ScannerOpen(Name.c_str(), &s));
    if (Status != TScanStatus::tsGood || !s)
        return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<TScanner>(new TScanner(t, s, Name));
}

TScanner::TScanner(const void* Table, void* Handle, std::string Name)
    : m_table(Table), m_handle(Handle), m_name(std::move(Name)) {}

// Copying is deleted, so one object owns the handle and closes it once.
TScanner::~TScanner() {
    static_cast<const RsDeviceModuleTable*>(m_table)->ScannerClose(static_cast<RsDevScanner*>(m_handle));
}

std::vector<TScanOption> TScanner::Options() {
    const auto* t = static_cast<const RsDeviceModuleTable*>(m_table);
    auto* s = static_cast<RsDevScanner*>(m_handle);
    int32_t count = 0;
    if (t->ScannerOptionCount(s, &count) != 0)
        return {};
    std::vector<TScanOption> out;
    // In SANE, option 0 holds the option count itself, so the real options start at 1.
    for (int32_t i = 1; i < count; ++i) {
        RsDevScanOption o{};
        char* text = nullptr;
        size_t length = 0;
        // An option that cannot be described is left out, so a position in the result can differ
        // from the option's Index; pass Index to the module, not the position.
        if (t->ScannerDescribe(s, i, &o, &text, &length) != 0)
            continue;
        std::vector<std::string> parts = SplitText(t, text, length);
        // The texts are the name, the title, then the constraint's values. Padding to two makes
        // the first two reads valid when the module gives fewer.
        parts.resize(std::max<size_t>(parts.size(), 2));
        TScanOption opt;
        opt.Index = i;
        opt.Name = parts[0];
        opt.Title = parts[1];
        opt.Kind = static_cast<TScanOptionKind>(o.Kind);
        opt.Unit = static_cast<TScanOptionUnit>(o.Unit);
        opt.Count = o.Count;
        opt.Active = o.Active != 0;
        opt.Settable = o.Settable != 0;
        opt.Constraint = static_cast<TScanConstraint>(o.Constraint);
        opt.Min = o.Min;
        opt.Max = o.Max;
        opt.Quant = o.Quant;
        // With scNumbers, the parts "resolution", "Resolution", "75", "300" fill Numbers with 75
        // and 300. For the other constraints except scTexts, extra parts are ignored.
        for (size_t k = 2; k < parts.size(); ++k) {
            if (opt.Constraint == TScanConstraint::scNumbers)
                opt.Numbers.push_back(std::strtod(parts[k].c_str(), nullptr));
            else if (opt.Constraint == TScanConstraint::scTexts)
                opt.Texts.push_back(parts[k]);
        }
        out.push_back(std::move(opt));
    }
    return out;
}

TScanOption TScanner::FindOption(const std::string& Name) {
    // The loop keeps the temporary vector alive while it runs, and the match is moved out of it
    // before it is destroyed.
    for (TScanOption& o : Options())
        if (o.Name == Name)
            return std::move(o);
    return {};
}

// Without the check, an empty Name would match the first option that has no name. The number is
// not cached, so each call costs a full round of descriptions.
int32_t TScanner::IndexOf(const std::string& Name) {
    return Name.empty() ? -1 : FindOption(Name).Index;
}

// Value is left untouched when no option has this name.
TScanStatus TScanner::GetNumber(const std::string& Name, double& Value) {
    const auto* t = static_cast<const RsDeviceModuleTable*>(m_table);
    const int32_t i = IndexOf(Name);
    if (i < 0)
        return TScanStatus::tsUnsupported;
    char* text = nullptr;
    const TScanStatus s =
        StatusOf(t->ScannerGetValue(static_cast<RsDevScanner*>(m_handle), i, &Value, &text));
    // The module's call has outputs for both a number and a text, so a text is released here even
    // though only the number is wanted.
    t->Free(text);
    return s;
}

TScanStatus TScanner::GetText(const std::string& Name, std::string& Value) {
    const auto* t = static_cast<const RsDeviceModuleTable*>(m_table);
    const int32_t i = IndexOf(Name);
    if (i < 0)
        return TScanStatus::tsUnsupported;
    char* text = nullptr;
    double number = 0;
    const TScanStatus s =
        StatusOf(t->ScannerGetValue(static_cast<RsDevScanner*>(m_handle), i, &number, &text));
    // Copied before the release below. Value is overwritten even when the call fails, and becomes
    // empty if no text came back.
    Value = text ? text : "";
    t->Free(text);
    return s;
}

// Shared by both setters; a null Text marks a numeric value. If the option is not found, Inexact
// and Changed are not written, so callers should initialise them.
TScanStatus TScanner::Set(const std::string& Name, double Number, const char* Text, bool* Inexact,
                          bool* Changed) {
    const auto* t = static_cast<const RsDeviceModuleTable*>(m_table);
    const int32_t i = IndexOf(Name);
    if (i < 0)
        return TScanStatus::tsUnsupported;
    int32_t info = 0;
    const TScanStatus s =
        StatusOf(t->ScannerSetValue(static_cast<RsDevScanner*>(m_handle), i, Number, Text, &info));
    // The module reports both facts as bits of one number: 1 is inexact, 2 is changed options, and
    // 3 sets both flags.
    if (Inexact)
        *Inexact = (info & 1) != 0;
    if (Changed)
        *Changed = (info & 2) != 0;
    return s;
}

TScanStatus TScanner::SetNumber(const std::string& Name, double Value, bool* Inexact, bool* ChangedOptions) {
    return Set(Name, Value, nullptr, Inexact, ChangedOptions);
}

// Value.c_str() is never null, so even an empty Value is passed as a text.
TScanStatus TScanner::SetText(const std::string& Name, const std::string& Value, bool* Inexact,
                              bool* ChangedOptions) {
    return Set(Name, 0, Value.c_str(), Inexact, ChangedOptions);
}

TScanStatus TScanner::Start() {
    return StatusOf(
        static_cast<const RsDeviceModuleTable*>(m_table)->ScannerStart(static_cast<RsDevScanner*>(m_handle)));
}

TScanStatus TScanner::Parameters(TScanParameters& Out) {
    RsDevScanParameters p{};
    const TScanStatus s = StatusOf(static_cast<const RsDeviceModuleTable*>(m_table)->ScannerParameters(
        static_cast<RsDevScanner*>(m_handle), &p));
    // Clears what an earlier frame left, so on failure Out holds the defaults.
    Out = {};
    if (s != TScanStatus::tsGood)
        return s;
    // Checked before the cast so that Format is always a named enumerator: 0 to 4 pass, while 5
    // returns tsUnsupported with Out still at its defaults.
    if (p.Format < 0 || p.Format > static_cast<int32_t>(TScanFrameFormat::sffBlue))
        return TScanStatus::tsUnsupported;
    Out.Format = static_cast<TScanFrameFormat>(p.Format);
    Out.LastFrame = p.LastFrame != 0;
    Out.BytesPerLine = p.BytesPerLine;
    Out.PixelsPerLine = p.PixelsPerLine;
    Out.Lines = p.Lines;
    Out.Depth = p.Depth;
    return s;
}

// Data must have room for Max bytes. The parameter Read hides the method's name here and receives
// the module's count directly.
TScanStatus TScanner::Read(uint8_t* Data, int32_t Max, int32_t& Read) {
    return StatusOf(static_cast<const RsDeviceModuleTable*>(m_table)->ScannerRead(
        static_cast<RsDevScanner*>(m_handle), Data, Max, &Read));
}

// The handle stays open; only the destructor closes it.
void TScanner::Cancel() {
    static_cast<const RsDeviceModuleTable*>(m_table)->ScannerCancel(static_cast<RsDevScanner*>(m_handle));
}

} // namespace rs
