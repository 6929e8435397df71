#include "rsplugins.h"

#include <dlfcn.h>
#include <fenv.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "locks.h"
#include "rsdefs.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "sysinfo.h"
#include "trustedfile.h"

namespace rs {

namespace {

constexpr const char* kRequiredVersion = "6.0.1.0";
constexpr size_t kLogLimit = 2000;

// The load-log lock and the plug-in loader lock live for the whole process, so every
// unload of the stop chain (and any thread still loading) finds them.
TCriticalSection& LogLock() {
    static auto* lock = new TCriticalSection;
    return *lock;
}
TCriticalSection& LoaderLock() {
    static auto* lock = new TCriticalSection;
    return *lock;
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// One plug-in library: its module, interface and file version.
struct TPlugInSlot {
    const char* LogName;      // "RSLib", "DEVaroru"
    const char* InitLine;     // "RSLIB INITIALIZATION..."
    const char* CreateExport; // "rsv_RSLib_create"
    TRSPlugIn Member;
    bool LogFileExists; // the rodavo loader logs whether an explicit file exists
    std::unique_ptr<TRSSharedLibrary> Module;
    std::unique_ptr<TRSPlugInInterface> Interface;
    std::string FileVersion;
    bool GateRefused = false; // failed the version gate: not loaded again automatically
};

TPlugInSlot gRSLib{
    "RSLib", "RSLIB INITIALIZATION...", "rsv_RSLib_create", TRSPlugIn::rspiRSLib, false, {}, {}, {}};
TPlugInSlot gDEVaroru{
    "DEVaroru", "DEVARORU INITIALIZATION...", "rsv_Library_create", TRSPlugIn::rspiDEVaroru, true, {}, {},
    {}};

std::string gPlugInFolder; // under the loader lock

std::array<TRSPlugInGate, 8> gGates{}; // by TRSPlugIn ordinal, under the loader lock

void Unload(TPlugInSlot& s) {
    s.Interface.reset(); // released before its module goes away
    s.Module.reset();
    s.FileVersion.clear();
}

void LoadFile(TPlugInSlot& s, const std::string& name) {
    if (s.Module)
        return;
    // Only absolute paths: a bare name would go through the system's search path. A name
    // no file answers to is not looked at further (the usual case: one stat, not the
    // walk of the trust check up its folders).
    const bool present = IsAbsolute(name) && FileExists(name);
    // The version its file name carries is checked before the library is opened: opening
    // runs its start-up code, which a library of another version must not get to run.
    const std::string version = present ? GetFileVersion(name) : std::string();
    if (present && version != kRequiredVersion) {
        LogDLLLoading(name + ": 0");
        LogDLLLoading("Version MISMATCH");
        LogDLLLoading(std::string(s.LogName) + " Expected Version: " + kRequiredVersion);
        LogDLLLoading(std::string(s.LogName) + " File Version: " + version);
        s.GateRefused = true;
        return;
    }
    s.Module = present ? TRSSharedLibrary::Load(name) : nullptr;
    LogDLLLoading(name + ": " + (s.Module ? "1" : "0"));
    if (!s.Module)
        return;
    s.GateRefused = false; // a library loaded on request gets its own gate check
    s.FileVersion = version;
    LogDLLLoading(std::string(s.LogName) + " Version: " + s.FileVersion);
    auto create = reinterpret_cast<RSVPlugInCreateProc>(s.Module->Symbol(s.CreateExport));
    const RSVPlugInInterface* intf = nullptr;
    if (create && create(&intf) == 0 && intf != nullptr && intf->Size >= sizeof(RSVPlugInInterface) &&
        intf->GetVersion != nullptr && intf->Release != nullptr) {
        s.Interface = std::make_unique<TRSPlugInInterface>(intf);
        LogDLLLoading(std::string(s.LogName) + " Create: ok");
    } else {
        // A table we cannot use is not released through it: the module simply goes.
        Unload(s);
        LogDLLLoading(std::string(s.LogName) + " Create: FAILED");
    }
}

void Load(TPlugInSlot& s, const std::string& fileName, bool reload) {
    TCriticalSectionGuard guard(LoaderLock());
    if (reload) {
        Unload(s);
        s.GateRefused = false;
    }
    LogDLLLoading(s.InitLine);
    if (SameText(fileName, "exe")) {
        const std::string folder = IncludeTrailingPathDelimiter(GetProgramFolder());
        for (const auto& n : PlugInCandidateNames())
            LoadFile(s, folder + n);
    } else if (!fileName.empty()) {
        LoadFile(s, fileName);
        if (!s.Module && s.LogFileExists)
            LogDLLLoading(std::string("File exists? ") + (FileExists(fileName) ? "true" : "false"));
    } else {
        for (const auto& folder : PlugInSearchFolders(false))
            for (const auto& n : PlugInCandidateNames())
                LoadFile(s, folder + n);
    }
}

bool Available(TPlugInSlot& s, bool exeFolderOnly);

// Only a library that passes its version gate hands out its interface.
TRSPlugInInterface* GetInterface(TPlugInSlot& s) {
    TCriticalSectionGuard guard(LoaderLock());
    return Available(s, false) ? s.Interface.get() : nullptr;
}

bool Available(TPlugInSlot& s, bool exeFolderOnly) {
    TCriticalSectionGuard guard(LoaderLock());
    if (s.GateRefused)
        return false;
    if (!s.Module || !s.Interface)
        Load(s, exeFolderOnly ? "exe" : "", false);
    if (!s.Module || !s.Interface)
        return false;
    std::string reported;
    bool ok = s.FileVersion == kRequiredVersion;
    if (ok) {
        try {
            reported = s.Interface->Version();
        } catch (...) {
            Unload(s);
            s.GateRefused = true;
            throw;
        }
        ok = reported == kRequiredVersion;
    }
    if (!ok) {
        try {
            LogDLLLoading("Version MISMATCH");
            LogDLLLoading(std::string(s.LogName) + " Expected Version: " + kRequiredVersion);
            LogDLLLoading(std::string(s.LogName) + " File Version: " + s.FileVersion);
            if (!reported.empty() && reported != s.FileVersion)
                LogDLLLoading(std::string(s.LogName) + " DLL Version: " + reported);
        } catch (...) {
        }
        // A library of another version hands out nothing.
        Unload(s);
        s.GateRefused = true;
        return false;
    }
    auto* settings = GetGlobalSettings();
    TRSPlugIns active = settings->ActivePlugIns();
    active.Include(s.Member);
    settings->SetActivePlugIns(active);
    return true;
}

const char* PlugInLogName(TRSPlugIn p) {
    switch (p) {
    case TRSPlugIn::rspiLanguages:
        return "Languages";
    case TRSPlugIn::rspiPDFium:
        return "PDFium";
    case TRSPlugIn::rspiImageMagick:
        return "ImageMagick";
    case TRSPlugIn::rspiRSLib:
        return "RSLib";
    case TRSPlugIn::rspiDEVaroru:
        return "DEVaroru";
    }
    return "";
}

// Runs the registered test of a plug-in another unit provides; logs its absence.
bool RunGate(TRSPlugIn p, bool exeFolderOnly) {
    TRSPlugInGate gate;
    {
        TCriticalSectionGuard guard(LoaderLock());
        gate = gGates[static_cast<size_t>(p)];
    }
    if (p == TRSPlugIn::rspiLanguages)
        return LanguageLibraryAvailable(false, exeFolderOnly);
    if (gate) {
        if (!gate(exeFolderOnly))
            return false;
        auto* settings = GetGlobalSettings();
        TRSPlugIns active = settings->ActivePlugIns();
        active.Include(p);
        settings->SetActivePlugIns(active);
        return true;
    }
    LogDLLLoading(UpperCase(PlugInLogName(p)) + " INITIALIZATION...");
    LogDLLLoading(std::string(PlugInLogName(p)) + ": not available");
    return false;
}

} // namespace

// ---------------------------------------------------------------------------

namespace {
// Keeps the thread's floating-point environment (rounding, traps, flags) across code of
// a library that runs when it is opened or closed.
class TFPEnvKeeper {
  public:
    TFPEnvKeeper() { fegetenv(&fEnv); }
    ~TFPEnvKeeper() { fesetenv(&fEnv); }
    TFPEnvKeeper(const TFPEnvKeeper&) = delete;
    TFPEnvKeeper& operator=(const TFPEnvKeeper&) = delete;

  private:
    fenv_t fEnv;
};
} // namespace

bool PlugInFileTrusted(const std::string& AbsolutePath, std::string* Reason) {
    return OpenTrustedFile(AbsolutePath, Reason).Valid();
}

std::unique_ptr<TRSSharedLibrary> TRSSharedLibrary::Load(const std::string& AbsolutePath) {
    if (!IsAbsolute(AbsolutePath))
        return nullptr;
    // Nobody but us or the superuser can change what is checked (the file and every folder
    // above it), and what is checked is what is mapped: the same open descriptor.
    std::string reason;
    TFileHandle trusted = OpenTrustedFile(AbsolutePath, &reason);
    if (!trusted.Valid()) {
        std::error_code ec;
        if (std::filesystem::exists(AbsolutePath, ec))
            LogDLLLoading("Library refused (" + reason + "): " + AbsolutePath);
        return nullptr;
    }
    void* h;
    {
        TFPEnvKeeper keep;
        h = LoadLibraryThrough(trusted, RTLD_NOW | RTLD_LOCAL);
    }
    if (!h) {
        dlerror(); // clear the thread's error text
        return nullptr;
    }
    return std::unique_ptr<TRSSharedLibrary>(new TRSSharedLibrary(h, std::move(trusted), AbsolutePath));
}

TRSSharedLibrary::~TRSSharedLibrary() {
    if (fHandle) {
        TFPEnvKeeper keep;
        dlclose(fHandle);
    }
}

void* TRSSharedLibrary::Symbol(const char* Name) const {
    return fHandle ? dlsym(fHandle, Name) : nullptr;
}

TRSPlugInInterface::~TRSPlugInInterface() {
    if (fIntf && fIntf->Release)
        fIntf->Release(fIntf->Instance);
}

std::string TRSPlugInInterface::Version() const {
    std::array<char, 256> buf{};
    if (!fIntf || !fIntf->GetVersion || fIntf->GetVersion(fIntf->Instance, buf.data(), buf.size()) != 0)
        throw ERSException(SPlugInVersionError());
    buf.back() = '\0';
    return std::string(buf.data());
}

TRSRodavoRect MakeRodavoRect(int32_t X, int32_t Y, int32_t Width, int32_t Height) {
    return TRSRodavoRect{X, Y, Width, Height};
}

void SetPlugInFolder(const std::string& Folder) {
    if (!Folder.empty() && !IsAbsolute(Folder))
        throw ERSException(SPlugInFolderNotAbsolute(Folder));
    TCriticalSectionGuard guard(LoaderLock());
    gPlugInFolder = Folder;
}

std::string PlugInFolder() {
    TCriticalSectionGuard guard(LoaderLock());
    return gPlugInFolder;
}

std::vector<std::string> PlugInSearchFolders(bool ExeFolderOnly) {
    std::vector<std::string> folders;
    if (!ExeFolderOnly) {
        const std::string configured = PlugInFolder();
        if (!configured.empty())
            folders.push_back(IncludeTrailingPathDelimiter(configured));
    }
    const std::string exe = GetProgramFolder();
    if (IsAbsolute(exe)) {
        const std::string f = IncludeTrailingPathDelimiter(exe);
        if (folders.empty() || folders.front() != f)
            folders.push_back(f);
    }
    return folders;
}

const std::vector<std::string>& PlugInCandidateNames() {
    static const std::vector<std::string> names{"devaroru.so", "devaroru32.so", "rslib.so", "veroz32.so"};
    return names;
}

std::string GetFileVersion(const std::string& FileName) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(FileName, ec);
    if (ec)
        return {};
    const std::string name = real.filename().string();
    const auto pos = name.find(".so.");
    if (pos == std::string::npos)
        return {};
    const std::string suffix = name.substr(pos + 4);
    std::array<uint32_t, 4> parts{};
    size_t count = 0, i = 0;
    while (i <= suffix.size()) {
        size_t j = i;
        while (j < suffix.size() && suffix[j] >= '0' && suffix[j] <= '9')
            ++j;
        if (j == i || j - i > 9 || count == parts.size())
            return {};
        parts[count++] = static_cast<uint32_t>(std::strtoul(suffix.substr(i, j - i).c_str(), nullptr, 10));
        if (j == suffix.size())
            break;
        if (suffix[j] != '.')
            return {};
        i = j + 1;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

void LogDLLLoading(const std::string& Line) {
    TCriticalSectionGuard guard(LogLock());
    auto* settings = GetGlobalSettings();
    const std::string& log = settings->DLLLoadingLog();
    if (log.size() > kLogLimit)
        return;
    settings->SetDLLLoadingLog(log + Line + "\r\n");
}

void LoadRSLib(const std::string& FileName, bool Reload) {
    Load(gRSLib, FileName, Reload);
}
void LoadDEVaroru(const std::string& FileName, bool Reload) {
    Load(gDEVaroru, FileName, Reload);
}

void LoadRSLibFile(const std::string& Name) {
    TCriticalSectionGuard guard(LoaderLock());
    LoadFile(gRSLib, Name);
}
void LoadDEVaroruFile(const std::string& Name) {
    TCriticalSectionGuard guard(LoaderLock());
    LoadFile(gDEVaroru, Name);
}

void UnloadRSLib() {
    TCriticalSectionGuard guard(LoaderLock());
    Unload(gRSLib);
    gRSLib.GateRefused = false;
}
void UnloadDEVaroru() {
    TCriticalSectionGuard guard(LoaderLock());
    Unload(gDEVaroru);
    gDEVaroru.GateRefused = false;
}

TRSLib* GetRSLib() {
    return GetInterface(gRSLib);
}
TRSDEVaroruLibrary* GetDEVaroruLibrary() {
    return GetInterface(gDEVaroru);
}

bool RSLibAvailable(bool ExeFolderOnly) {
    return Available(gRSLib, ExeFolderOnly);
}
bool DEVaroruAvailable(bool ExeFolderOnly) {
    return Available(gDEVaroru, ExeFolderOnly);
}

// ---------------------------------------------------------------------------

void ResolveImagingEngine(TRSImagingEngine& Engine, bool NativeAvailable, bool WICAvailable,
                          bool LegacyAvailable) {
    using enum TRSImagingEngine;
    if ((Engine == rsenNative && !NativeAvailable) || (Engine == rsenWIC && !WICAvailable) ||
        (Engine == rsenLegacy && !LegacyAvailable) || (Engine == rsenDLL && !RSLibAvailable(false)))
        Engine = rsenAuto;
    if (Engine != rsenAuto)
        return;
    const TRSOpSys os = GetGlobalSettings()->OpSys();
    if (NativeAvailable &&
        (os == TRSOpSys::rsosWin2000 || os == TRSOpSys::rsosWinXP || os == TRSOpSys::rsosWin2003))
        Engine = rsenNative;
    else if (RSLibAvailable(true))
        Engine = rsenDLL;
    else if (NativeAvailable)
        Engine = rsenNative;
    else if (WICAvailable)
        Engine = rsenWIC;
    else if (LegacyAvailable)
        Engine = rsenLegacy;
}

namespace {

// Availability per format on this platform: native code for all four through the
// system's libraries; no imaging component of the operating system; no legacy path.
struct TEngineFormat {
    TRSImagingEngine (TRSRastrumGlobalSettings::*Configured)() const;
    TRSImagingEngine (TRSRastrumGlobalSettings::*Resolved)() const;
    void (TRSRastrumGlobalSettings::*SetResolved)(TRSImagingEngine);
    bool Native, WIC, Legacy;
};

TRSImagingEngine ActiveEngine(const TEngineFormat& f, bool recheck) {
    // Codecs ask from any thread (a writer thread encoding while another decodes): the
    // first resolution is written once, under this lock, and read under it.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    auto* settings = GetGlobalSettings();
    TRSImagingEngine e = (settings->*f.Resolved)();
    if (recheck || e == TRSImagingEngine::rsenAuto) {
        e = (settings->*f.Configured)();
        ResolveImagingEngine(e, f.Native, f.WIC, f.Legacy);
        (settings->*f.SetResolved)(e);
    }
    return e;
}

} // namespace

TRSImagingEngine ActiveJPEGEngine(bool Recheck) {
    using S = TRSRastrumGlobalSettings;
    return ActiveEngine(
        {&S::JPEGEngine, &S::ResolvedJPEGEngine, &S::SetResolvedJPEGEngine, true, false, false}, Recheck);
}
TRSImagingEngine ActivePNGEngine(bool Recheck) {
    using S = TRSRastrumGlobalSettings;
    return ActiveEngine({&S::PNGEngine, &S::ResolvedPNGEngine, &S::SetResolvedPNGEngine, true, false, false},
                        Recheck);
}
TRSImagingEngine ActiveJPEG2000Engine(bool Recheck) {
    using S = TRSRastrumGlobalSettings;
    return ActiveEngine(
        {&S::JPEG2000Engine, &S::ResolvedJPEG2000Engine, &S::SetResolvedJPEG2000Engine, true, false, false},
        Recheck);
}
TRSImagingEngine ActiveCameraRawEngine(bool Recheck) {
    using S = TRSRastrumGlobalSettings;
    // The legacy engine is the same decoder driven by an argument list (formats library).
    return ActiveEngine(
        {&S::CameraRawEngine, &S::ResolvedCameraRawEngine, &S::SetResolvedCameraRawEngine, true, false, true},
        Recheck);
}

// ---------------------------------------------------------------------------

void RegisterPlugInGate(TRSPlugIn PlugIn, TRSPlugInGate Gate) {
    if (PlugIn == TRSPlugIn::rspiRSLib || PlugIn == TRSPlugIn::rspiDEVaroru ||
        PlugIn == TRSPlugIn::rspiLanguages)
        throw ERSException(SPlugInLoadedByUnit());
    TCriticalSectionGuard guard(LoaderLock());
    gGates[static_cast<size_t>(PlugIn)] = Gate;
}

TRSPlugIns RegisterPlugIns(TRSPlugIns PlugIns, bool ExeFolderOnly) {
    using enum TRSPlugIn;
    if (PlugIns.Empty())
        PlugIns = {rspiRSLib, rspiDEVaroru, rspiLanguages, rspiPDFium, rspiImageMagick};
    auto wanted = [&](TRSPlugIn p) {
        return PlugIns.Contains(p) && !GetGlobalSettings()->ActivePlugIns().Contains(p);
    };
    if (wanted(rspiDEVaroru))
        DEVaroruAvailable(ExeFolderOnly);
    if (wanted(rspiRSLib))
        RSLibAvailable(ExeFolderOnly);
    if (wanted(rspiLanguages))
        RunGate(rspiLanguages, ExeFolderOnly);
    if (wanted(rspiPDFium))
        RunGate(rspiPDFium, ExeFolderOnly);
    if (wanted(rspiImageMagick)) {
        try {
            RunGate(rspiImageMagick, ExeFolderOnly);
        } catch (const Exception& e) {
            LogDLLLoading("ImageMagick Load Error: " + e.Message());
        }
    }
    return GetGlobalSettings()->ActivePlugIns();
}

} // namespace rs
