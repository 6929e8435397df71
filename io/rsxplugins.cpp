#include "rsxplugins.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <utility>

#include "codepage.h"
#include "rastrumio.h"
#include "rsbufstreams.h"
#include "rsdibhelpers.h"
#include "rsexif.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "rsxplugins_p.h"
#include "sysutils.h"
#include "trustedfile.h"

namespace rs {

namespace {

// Longest text read from a library (names, extensions, parameter names and values).
constexpr size_t kMaxLibraryText = 65536;

// The plug-in list, in load order. Records never move (unique_ptr), so a record found by
// an adapter stays valid until UnloadCodecPlugins; the lock only guards the list itself.
struct TPluginList {
    std::mutex Lock;
    std::vector<std::unique_ptr<TRSIOPlugin>> Items;
};

TPluginList& Plugins() {
    static auto* list = new TPluginList; // lives for the process, like the registry's users
    return *list;
}

std::mutex gHookLock;
TRSCRWMetadataReader gCRWReader;

thread_local int32_t tNestedReads = 0;

// A zero-terminated text of a library, at most kMaxLibraryText bytes, as UTF-8 (text that is
// not valid UTF-8 is taken as Windows-1252).
std::string LibraryText(const char* P) {
    if (!P)
        return {};
    const std::string_view raw(P, strnlen(P, kMaxLibraryText));
    return IsValidUTF8(raw) ? std::string(raw) : Win1252ToUTF8(raw);
}

// The Integer a library's info result points to; Default for nil.
int32_t InfoInt(const void* P, int32_t Default = 0) {
    if (!P)
        return Default;
    int32_t v;
    std::memcpy(&v, P, sizeof v);
    return v;
}

void SetAbort(TProgressRec& Progress, bool Value) {
    if (Progress.Aborting)
        *Progress.Aborting = Value;
}

bool IsRefusedLibraryName(const std::string& Name) {
    const std::string n = LowerCase(Name);
    return n == "brenmar.dll" || n == "brenmar.so" || n.rfind("brenmar.so.", 0) == 0;
}

// The path a plug-in is loaded from: FileName with its folder made canonical, when that
// folder is the plug-in folder or the program's folder; empty (Reason set) otherwise.
std::string AllowedPluginPath(const std::string& FileName, std::string& Reason) {
    namespace fs = std::filesystem;
    if (FileName.empty() || FileName[0] != '/') {
        Reason = "not an absolute path";
        return {};
    }
    const fs::path path(FileName);
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        Reason = "not a file name";
        return {};
    }
    std::error_code ec;
    const fs::path folder = fs::canonical(path.parent_path(), ec);
    if (ec) {
        Reason = "folder not found";
        return {};
    }
    for (const std::string& allowed : PlugInSearchFolders(false)) {
        std::error_code ec2;
        const fs::path a = fs::canonical(allowed, ec2);
        if (!ec2 && a == folder)
            return (folder / name).string();
    }
    Reason = "not in the plug-in folder";
    return {};
}

// The version a codec plug-in declares beside itself, read without running any of its code:
// the first line of "<library>.version" (a file as trusted as the library). Empty when
// there is none.
std::string DeclaredPluginVersion(const std::string& Path) {
    // Read through the descriptor its check opened: the file checked is the file read.
    const TFileHandle side = OpenTrustedFile(Path + ".version");
    if (!side.Valid())
        return {};
    char head[80];
    ssize_t got;
    do {
        got = ::read(side.Get(), head, sizeof head);
    } while (got < 0 && errno == EINTR);
    std::string line(head, got > 0 ? static_cast<size_t>(got) : 0);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line.size() <= 64 ? line : std::string();
}

// The library's answer to the version gate, or empty when it does not export one.
bool PassesVersionGate(const TRSSharedLibrary& Lib, std::string& Reported) {
    auto getVersion = reinterpret_cast<TRSX_GetVersion>(Lib.Symbol("RSX_GetVersion"));
    if (!getVersion)
        return false;
    const char* v = getVersion();
    Reported = v ? std::string(v, strnlen(v, 64)) : std::string();
    return Reported == GetGlobalSettings()->RastrumVersion().RSLibVersionStr;
}

TRSXEntryPoints BindEntryPoints(const TRSSharedLibrary& Lib) {
    TRSXEntryPoints ep;
    ep.RSX_ExecuteRead = reinterpret_cast<TRSX_ExecuteRead>(Lib.Symbol("RSX_ExecuteRead"));
    ep.RSX_ExecuteWrite = reinterpret_cast<TRSX_ExecuteWrite>(Lib.Symbol("RSX_ExecuteWrite"));
    ep.RSX_ExecuteTry = reinterpret_cast<TRSX_ExecuteTry>(Lib.Symbol("RSX_ExecuteTry"));
    ep.RSX_AddParameter = reinterpret_cast<TRSX_AddParameter>(Lib.Symbol("RSX_AddParameter"));
    ep.RSX_SetCallBacks = reinterpret_cast<TRSX_SetCallBacks>(Lib.Symbol("RSX_SetCallBacks"));
    ep.RSX_Initialize = reinterpret_cast<TRSX_Initialize>(Lib.Symbol("RSX_Initialize"));
    ep.RSX_Finalize = reinterpret_cast<TRSX_Finalize>(Lib.Symbol("RSX_Finalize"));
    ep.RSX_GetInfo = reinterpret_cast<TRSX_GetInfo>(Lib.Symbol("RSX_GetInfo"));
    ep.RSX_SetInfo = reinterpret_cast<TRSX_SetInfo>(Lib.Symbol("RSX_SetInfo"));
    return ep;
}

// One opening of a plug-in: its library (nil for entry points of this process) and what
// was bound from it.
struct TOpened {
    std::unique_ptr<TRSSharedLibrary> Lib;
    TRSXEntryPoints EntryPoints;
    bool UseCDECL = false;
};
// Opens the plug-in once more; false when it cannot be opened or used.
using TOpenProc = std::function<bool(TOpened& Opened)>;

// A handle of a library, finalised when the scope ends.
class THandleScope {
  public:
    THandleScope(const TRSXEntryPoints& EP, int32_t Format)
        : fFinalize(EP.RSX_Finalize), fHandle(EP.RSX_Initialize(Format)) {}
    ~THandleScope() {
        if (fHandle)
            fFinalize(fHandle);
    }
    THandleScope(const THandleScope&) = delete;
    THandleScope& operator=(const THandleScope&) = delete;
    void* Get() const { return fHandle; }

  private:
    TRSX_Finalize fFinalize;
    void* fHandle;
};

// Registers the formats of one library; the algorithm of AddCodecPlugin after its checks.
int32_t RegisterPluginFormats(const std::string& FileName, const TOpenProc& Open) {
    // The plug-in formats leave the registry before it is emptied.
    SetRegistryStopHook(&UnloadCodecPlugins);
    int32_t result = -1;
    int32_t count = 1;
    for (int32_t n = 0; n < count; ++n) {
        TOpened opened;
        if (!Open(opened))
            break;
        // Destroyed after the handle below is finalised (a record whose registration
        // failed keeps its library open until then).
        std::unique_ptr<TRSIOPlugin> failed;
        auto rec = std::make_unique<TRSIOPlugin>();
        rec->use_cdecl = opened.UseCDECL;
        rec->EntryPoints = opened.EntryPoints;
        const TRSXEntryPoints& ep = rec->EntryPoints;
        THandleScope handle(ep, n);
        if (!handle.Get()) {
            LogDLLLoading("Codec plug-in format " + std::to_string(n) + " not opened: " + FileName);
            break;
        }
        if (n == 0) {
            // The format count, asked once; a library without formats registers nothing.
            count = InfoInt(ep.RSX_GetInfo(handle.Get(), RSX_INFO_FORMATCOUNT));
            if (count < 1) {
                LogDLLLoading("Codec plug-in refused (no formats): " + FileName);
                break;
            }
        }
        int32_t fileType;
        {
            std::lock_guard<std::mutex> guard(Plugins().Lock);
            fileType = RSX_FIRST_FILETYPE + static_cast<int32_t>(Plugins().Items.size());
        }
        if (fileType >= RSX_END_FILETYPE) {
            LogDLLLoading("Codec plug-in format refused (no code left): " + FileName);
            break;
        }
        rec->libhandle = std::move(opened.Lib);
        rec->DLLFileName = FileName;
        rec->FileType = fileType;
        rec->pluginFormat = n;
        rec->Capability = InfoInt(ep.RSX_GetInfo(handle.Get(), RSX_INFO_CAPABILITY));
        // The format's record: external, read and written through the plug-in's routines,
        // detected in the registry pass.
        TRSFormatDescriptor record;
        record.FileType = fileType;
        record.FullName = LibraryText(static_cast<const char*>(ep.RSX_GetInfo(handle.Get(), RSX_INFO_NAME)));
        record.Extensions =
            LibraryText(static_cast<const char*>(ep.RSX_GetInfo(handle.Get(), RSX_INFO_EXTENSIONS)));
        record.Place = kExternalPlace;
        record.External = true;
        if (rec->Capability & RSX_CAP_READ) {
            record.ReadFunction = ReadPluginStream;
            record.TryFunction = TryPluginStream;
        }
        if (rec->Capability & RSX_CAP_WRITE)
            record.WriteFunction = WritePluginStream;
        if (!(rec->Capability & RSX_CAP_MULTITHREAD))
            rec->PluginsCS = std::make_unique<TCriticalSection>();
        {
            std::lock_guard<std::mutex> guard(Plugins().Lock);
            Plugins().Items.push_back(std::move(rec));
        }
        try {
            RegisterFormatRecord(std::move(record));
        } catch (...) {
            std::lock_guard<std::mutex> guard(Plugins().Lock);
            failed = std::move(Plugins().Items.back());
            Plugins().Items.pop_back();
            throw;
        }
        result = fileType;
    }
    return result;
}

// Holds a format's lock (when it has one) for a scope.
class TPluginLock {
  public:
    explicit TPluginLock(TRSIOPlugin& Rec) : fCS(Rec.PluginsCS.get()) {
        if (fCS)
            fCS->Enter();
    }
    ~TPluginLock() {
        if (fCS)
            fCS->Leave();
    }
    TPluginLock(const TPluginLock&) = delete;
    TPluginLock& operator=(const TPluginLock&) = delete;

  private:
    TCriticalSection* fCS;
};

// One call sequence: Initialize and SetCallBacks now, Finalize when the scope ends.
class TCallSequence {
  public:
    TCallSequence(TRSIOPlugin& Rec, TRSPluginUserData& UserData)
        : fEP(Rec.EntryPoints), fHandle(fEP, Rec.pluginFormat) {
        if (fHandle.Get())
            fEP.RSX_SetCallBacks(fHandle.Get(), PluginProgress, PluginRead, PluginWrite, PluginPositionSet,
                                 PluginPositionGet, PluginLength, PluginGetParameter, PluginSetParameter,
                                 &UserData);
    }
    void* Handle() const { return fHandle.Get(); }
    void* Info(int32_t Id) const { return fEP.RSX_GetInfo(fHandle.Get(), Id); }
    const TRSXEntryPoints& EP() const { return fEP; }

  private:
    const TRSXEntryPoints& fEP;
    THandleScope fHandle;
};

// Raises again the first exception a callback met.
void RaiseCallbackError(const TRSPluginUserData& UserData, TProgressRec& Progress) {
    if (UserData.Error) {
        SetAbort(Progress, true);
        std::rethrow_exception(UserData.Error);
    }
}

// Bits per pixel of a library pixel format (1..8), 0 for any other value.
// The library pixel formats are ours from rs1g to rs48RGB, by ordinal, their samples laid out
// as ours (the row order aside, see SwapLibraryRow).
bool IsLibraryFormat(int32_t Pf) {
    return Pf >= static_cast<int32_t>(TRSPixelFormat::rs1g) &&
           Pf <= static_cast<int32_t>(TRSPixelFormat::rs48RGB);
}

// Bits per pixel of a library pixel format, 0 for any other value.
int32_t LibraryBitsPerPixel(int32_t Pf) {
    return IsLibraryFormat(Pf) ? PixelLayout(static_cast<TRSPixelFormat>(Pf)).BitsPerPixel : 0;
}

// Library row order to ours and back: R, G, B bytes against TRGB (b, g, r); big-endian
// 16-bit words against the host's.
void SwapLibraryRow(void* Row, int32_t Pf, int32_t Width) {
    if (Pf == static_cast<int32_t>(TRSPixelFormat::rs24RGB))
        SwapRGB(Row, Width);
    else if (Pf == static_cast<int32_t>(TRSPixelFormat::rs48RGB))
        ByteSwap16Array(Row, Width * 3);
}

// The bytes of Rows rows of RowLen bytes, or -1 when that exceeds the 32-bit buffer limit.
int64_t BufferSize(int64_t RowLen, int32_t Rows) {
    if (RowLen <= 0 || Rows <= 0 || RowLen > INT32_MAX / Rows)
        return -1;
    return RowLen * Rows;
}

// Copies the library's rows into the pixel bitmap (and, through a temporary in the library's
// format, into Bitmap). False when a bitmap cannot be allocated.
bool StorePixels(const uint8_t* Buffer, int32_t Width, int32_t Height, int32_t Pf, TRSBitmap& Bitmap,
                 TIOParams& IOParams) {
    const auto format = static_cast<TRSPixelFormat>(Pf);
    std::unique_ptr<TRSBitmap> temporary;
    TRSBitmap* target = &Bitmap;
    if (!IOParams.NativePixelFormat() && Pf != 1 && Pf != 5) {
        temporary = std::make_unique<TRSBitmap>();
        target = temporary.get();
    }
    if (!target->Allocate(Width, Height, format))
        return false;
    if (temporary && !Bitmap.Allocate(Width, Height, TRSPixelFormat::rs24RGB))
        return false;
    const int64_t n = CalcRowLength(Width, LibraryBitsPerPixel(Pf), 8);
    for (int32_t y = 0; y < Height; ++y) {
        void* row = target->GetScanLine(y);
        std::memcpy(row, Buffer + n * y, static_cast<size_t>(n));
        SwapLibraryRow(row, Pf, Width);
    }
    if (temporary)
        CopyAndConvertFormat(Bitmap, *temporary);
    return !Bitmap.IsEmpty();
}

// Step of a read when the library asks for TIFF-structured metadata: EXIF (or the camera-raw
// heap) and IPTC read by the system itself from the wrapped stream.
void ReadTIFFMetadata(TStream& Stream, TIOParams& IOParams) {
    Stream.SetPosition(0);
    const int64_t exif = FindEXIFInStream(Stream);
    if (exif < 0) {
        Stream.SetPosition(0);
        TRSCRWMetadataReader reader;
        {
            std::lock_guard<std::mutex> guard(gHookLock);
            reader = gCRWReader;
        }
        if (reader)
            reader(Stream, IOParams);
    } else {
        Stream.SetPosition(exif);
        // The EXIF reader gives the resolution in dots per inch already (it applies a
        // centimetre unit itself), so the unit is not applied again here.
        if (LoadEXIFFromTIFFStream(Stream, IOParams, false)) {
            IOParams.SetDpiX(static_cast<int32_t>(
                std::clamp<int64_t>(Trunc(IOParams.EXIF_XResolution()), INT32_MIN, INT32_MAX)));
            IOParams.SetDpiY(static_cast<int32_t>(
                std::clamp<int64_t>(Trunc(IOParams.EXIF_YResolution()), INT32_MIN, INT32_MAX)));
        }
    }
    Stream.SetPosition(0);
    {
        TRastrumIO tiff;
        tiff.ParamsFromStream(Stream, ft::TIFF);
        if (IOParams.IPTC_Info() && tiff.Params().IPTC_Info())
            IOParams.IPTC_Info()->Assign(tiff.Params().IPTC_Info());
        if (!IOParams.EXIF_HasEXIFData() && tiff.Params().EXIF_HasEXIFData())
            CopyEXIFParams(tiff.Params(), IOParams, true);
    }
    Stream.SetPosition(0);
}

// Counts the plug-in reads running on this thread.
class TNestingScope {
  public:
    TNestingScope() { ++tNestedReads; }
    ~TNestingScope() { --tNestedReads; }
    TNestingScope(const TNestingScope&) = delete;
    TNestingScope& operator=(const TNestingScope&) = delete;
};

// One read call sequence (ReadPluginStream without its thumbnail step).
void ReadPlugin(TRSIOPlugin& Rec, TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams,
                TProgressRec& Progress, bool Preview) {
    if (tNestedReads >= pluginsdetail::kMaxNestedReads) {
        SetAbort(Progress, true);
        return;
    }
    TNestingScope nesting;
    TPluginLock lock(Rec);
    TRSBufferedReadStream wrapper(Stream, Preview ? 8192 : 1048576,
                                  GetGlobalSettings()->UseRelativeStreams());
    TRSPluginUserData ud;
    ud.OnProgress = Progress.OnProgress;
    ud.Sender = Progress.Sender;
    ud.Stream = &wrapper;
    ud.IOParams = &IOParams;
    SetAbort(Progress, false);
    TCallSequence seq(Rec, ud);
    if (!seq.Handle()) {
        SetAbort(Progress, true);
        return;
    }
    if (InfoInt(seq.Info(RSX_INFO_HASTIFFMETADATA)) != 0)
        ReadTIFFMetadata(wrapper, IOParams);

    seq.EP().RSX_ExecuteRead(seq.Handle(), Preview ? 1 : 0);
    RaiseCallbackError(ud, Progress);

    const int32_t width = InfoInt(seq.Info(RSX_INFO_WIDTH));
    const int32_t height = InfoInt(seq.Info(RSX_INFO_HEIGHT));
    const int32_t pf = InfoInt(seq.Info(RSX_INFO_PIXELFORMAT));
    const auto* buffer = static_cast<const uint8_t*>(seq.Info(RSX_INFO_BUFFER));
    IOParams.SetWidth(width);
    IOParams.SetHeight(height);
    if (const void* ow = seq.Info(RSX_INFO_ORIGINALWIDTH)) {
        IOParams.SetOriginalWidth(InfoInt(ow));
        IOParams.SetOriginalHeight(InfoInt(seq.Info(RSX_INFO_ORIGINALHEIGHT)));
    } else {
        IOParams.SetOriginalWidth(width);
        IOParams.SetOriginalHeight(height);
    }
    if (IsLibraryFormat(pf)) {
        const TRSPixelLayout& L = PixelLayout(static_cast<TRSPixelFormat>(pf));
        IOParams.SetBitsPerSample(L.BitsPerPixel / L.Channels);
        IOParams.SetSamplesPerPixel(L.Channels);
    }
    IOParams.FreeColorMap();
    if (Preview)
        return;
    if (!buffer) {
        SetAbort(Progress, true);
        return;
    }

    if (pf == 0) {
        // A complete encoded file: read it with the system's own readers.
        const int32_t size = InfoInt(seq.Info(RSX_INFO_BUFFERSIZE));
        if (size <= 0) {
            SetAbort(Progress, true);
            return;
        }
        TRSMemStream encoded(buffer, size);
        auto io = TRastrumIO::CreateFromBitmap(&Bitmap);
        const bool ok = io->LoadFromStream(encoded, 0);
        IOParams.Assign(io->Params());
        if (!ok || io->Aborting())
            SetAbort(Progress, true);
        return;
    }

    // Pixels: the buffer must hold every row the size announces.
    const int32_t bits = LibraryBitsPerPixel(pf);
    const int64_t need =
        bits > 0 && width > 0 && height > 0 ? BufferSize(CalcRowLength(width, bits, 8), height) : -1;
    const void* sizeInfo = seq.Info(RSX_INFO_BUFFERSIZE);
    if (need < 0 || !sizeInfo || InfoInt(sizeInfo) < need) {
        LogDLLLoading("Codec plug-in read refused (buffer smaller than its image): " + Rec.DLLFileName);
        SetAbort(Progress, true);
        return;
    }
    if (!StorePixels(buffer, width, height, pf, Bitmap, IOParams)) {
        SetAbort(Progress, true);
        return;
    }
    if (IOParams.EXIF_HasEXIFData() && IOParams.EnableAdjustOrientation()) {
        ApplyExifOrientation(Bitmap, IOParams.EXIF_Orientation());
        IOParams.SetEXIF_Orientation(1);
    }
}

TRSPluginUserData* UD(void* UserData) {
    return static_cast<TRSPluginUserData*>(UserData);
}

void Remember(TRSPluginUserData& U) {
    if (!U.Error)
        U.Error = std::current_exception();
}

} // namespace

// ---------------------------------------------------------------------------

bool TRSXEntryPoints::Complete() const {
    return RSX_ExecuteRead && RSX_ExecuteWrite && RSX_ExecuteTry && RSX_AddParameter && RSX_SetCallBacks &&
           RSX_Initialize && RSX_Finalize && RSX_GetInfo && RSX_SetInfo;
}

int32_t AddCodecPlugin(const std::string& FileName) {
    if (IsCodecPluginLoaded(FileName))
        return 0;
    if (IsRefusedLibraryName(ExtractFileName(FileName)))
        throw ERSException(SObsoletePlugIn());
    if (!FileFormatsFilled())
        throw ERSException(SRegistryNotStarted());
    std::string reason;
    const std::string path = AllowedPluginPath(FileName, reason);
    if (path.empty()) {
        LogDLLLoading("Codec plug-in refused (" + reason + "): " + FileName);
        return -1;
    }
    if (!PlugInFileTrusted(path, &reason)) {
        LogDLLLoading("Codec plug-in refused (" + reason + "): " + FileName);
        return -1;
    }
    // The version first, from the side file: opening the library runs its start-up code,
    // which a library of another version must not get to run.
    const std::string expected = GetGlobalSettings()->RastrumVersion().RSLibVersionStr;
    const std::string declared = DeclaredPluginVersion(path);
    if (declared != expected) {
        LogDLLLoading("Codec plug-in Version MISMATCH: " + path);
        LogDLLLoading("Codec plug-in Expected Version: " + expected);
        LogDLLLoading("Codec plug-in File Version: " + LibraryText(declared.c_str()));
        return -1;
    }
    bool gateChecked = false;
    return RegisterPluginFormats(FileName, [&](TOpened& Opened) {
        Opened.Lib = TRSSharedLibrary::Load(path);
        if (!Opened.Lib) {
            LogDLLLoading(path + ": 0");
            return false;
        }
        if (!gateChecked) {
            // Asked before anything else of the library is called.
            std::string reported;
            if (!PassesVersionGate(*Opened.Lib, reported)) {
                LogDLLLoading("Codec plug-in Version MISMATCH: " + path);
                LogDLLLoading("Codec plug-in Expected Version: " +
                              GetGlobalSettings()->RastrumVersion().RSLibVersionStr);
                LogDLLLoading("Codec plug-in DLL Version: " + LibraryText(reported.c_str()));
                return false;
            }
            gateChecked = true;
        }
        Opened.UseCDECL = Opened.Lib->Symbol("RSX_UseCDECL") != nullptr;
        Opened.EntryPoints = BindEntryPoints(*Opened.Lib);
        if (!Opened.EntryPoints.Complete()) {
            LogDLLLoading("Codec plug-in refused (an RSX_ entry point is missing): " + path);
            return false;
        }
        return true;
    });
}

namespace pluginsdetail {
int32_t AddCodecPluginEntryPoints(const TRSXEntryPoints& EntryPoints, const std::string& Name) {
    if (IsCodecPluginLoaded(Name))
        return 0;
    if (!FileFormatsFilled())
        throw ERSException(SRegistryNotStarted());
    return RegisterPluginFormats(Name, [&](TOpened& Opened) {
        Opened.EntryPoints = EntryPoints;
        return EntryPoints.Complete();
    });
}
} // namespace pluginsdetail

bool IsCodecPluginLoaded(const std::string& FileName) {
    const std::string name = ExtractFileName(FileName);
    std::lock_guard<std::mutex> guard(Plugins().Lock);
    return std::any_of(Plugins().Items.begin(), Plugins().Items.end(),
                       [&](const auto& r) { return ExtractFileName(r->DLLFileName) == name; });
}

void UnloadCodecPlugins() {
    std::vector<std::unique_ptr<TRSIOPlugin>> items;
    {
        std::lock_guard<std::mutex> guard(Plugins().Lock);
        items.swap(Plugins().Items);
    }
    for (auto& rec : items) {
        UnregisterFormatRecord(rec->FileType);
        rec.reset(); // its lock, then its library
    }
}

TRSIOPlugin* FindCodecPlugin(int32_t FileType) {
    std::lock_guard<std::mutex> guard(Plugins().Lock);
    for (const auto& r : Plugins().Items)
        if (r->FileType == FileType)
            return r.get();
    return nullptr;
}

int32_t CodecPluginCount() {
    std::lock_guard<std::mutex> guard(Plugins().Lock);
    return static_cast<int32_t>(Plugins().Items.size());
}

bool RegisterLegacyImageMagickPlugin() {
    auto* settings = GetGlobalSettings();
    if (settings->ActivePlugIns().Contains(TRSPlugIn::rspiImageMagick))
        return true;
    const std::vector<std::string> folders = PlugInSearchFolders(false);
    if (folders.empty())
        return false;
    const std::string file = folders.front() + "imagemagick.so";
    if (!FileExists(file))
        return false;
    try {
        if (AddCodecPlugin(file) < 0)
            return false;
    } catch (const Exception& e) {
        LogDLLLoading("ImageMagick (Legacy) Load Error: " + e.Message());
        return false;
    } catch (const std::exception& e) {
        LogDLLLoading(std::string("ImageMagick (Legacy) Load Error: ") + e.what());
        return false;
    }
    TRSPlugIns active = settings->ActivePlugIns();
    active.Include(TRSPlugIn::rspiImageMagick);
    settings->SetActivePlugIns(active);
    return true;
}

// ---------------------------------------------------------------------------

namespace {

// An exception leaves a read or write with the abort flag set.
template <typename F> void AbortOnException(TProgressRec& Progress, F Work) {
    try {
        Work();
    } catch (...) {
        SetAbort(Progress, true);
        throw;
    }
}

void ReadPluginStreamBody(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                          bool Preview) {
    TRSIOPlugin* rec = FindCodecPlugin(IOParams.FileType());
    if (!rec)
        return;
    if (IOParams.GetThumbnail()) {
        // The EXIF thumbnail alone, when the header read provides one.
        const int64_t start = Stream.Position();
        if (TRSBitmap* thumb = IOParams.EXIF_Bitmap())
            thumb->FreeImage(true);
        IOParams.SetGetThumbnail(false);
        try {
            ReadPlugin(*rec, Stream, Bitmap, IOParams, Progress, true);
        } catch (...) {
            IOParams.SetGetThumbnail(true);
            throw;
        }
        IOParams.SetGetThumbnail(true);
        if (TRSBitmap* thumb = IOParams.EXIF_Bitmap(); thumb && !thumb->IsEmpty()) {
            Bitmap.Assign(thumb);
            return;
        }
        Stream.SetPosition(start);
    }
    ReadPlugin(*rec, Stream, Bitmap, IOParams, Progress, Preview);
}

void WritePluginStreamBody(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
    TRSIOPlugin* rec = FindCodecPlugin(IOParams.FileType());
    if (!rec)
        return;
    SetAbort(Progress, false);
    // Libraries know the formats of the info table; a palette image (whose palette they
    // would not get) and the others go as 24-bit colour, on a copy.
    TRSBitmap* source = &Bitmap;
    std::unique_ptr<TRSBitmap> copy;
    const int32_t ordinal = static_cast<int32_t>(Bitmap.PixelFormat());
    if (Bitmap.IsEmpty() || Bitmap.Width() <= 0 || Bitmap.Height() <= 0) {
        SetAbort(Progress, true);
        return;
    }
    if (!IsLibraryFormat(ordinal) || PixelLayout(Bitmap.PixelFormat()).Palette) {
        copy = std::make_unique<TRSBitmap>(&Bitmap);
        copy->SetPixelFormat(TRSPixelFormat::rs24RGB);
        if (copy->PixelFormat() != TRSPixelFormat::rs24RGB || copy->IsEmpty()) {
            SetAbort(Progress, true);
            return;
        }
        source = copy.get();
    }
    int32_t width = source->Width(), height = source->Height();
    int32_t pf = static_cast<int32_t>(source->PixelFormat());
    const int64_t rowLen = CalcRowLength(width, LibraryBitsPerPixel(pf), 8);
    const int64_t size = BufferSize(rowLen, height);
    std::vector<uint8_t> buffer;
    try {
        if (size > 0)
            buffer.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        buffer.clear();
    }
    if (size <= 0 || buffer.empty()) {
        SetAbort(Progress, true);
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = buffer.data() + rowLen * y;
        std::memcpy(row, source->GetScanLine(y), static_cast<size_t>(rowLen));
        SwapLibraryRow(row, pf, width);
    }
    int32_t size32 = static_cast<int32_t>(size);

    TRSPluginUserData ud;
    ud.OnProgress = Progress.OnProgress;
    ud.Sender = Progress.Sender;
    ud.Stream = &Stream;
    ud.IOParams = &IOParams;
    TPluginLock lock(*rec);
    TCallSequence seq(*rec, ud);
    if (!seq.Handle()) {
        SetAbort(Progress, true);
        return;
    }
    const TRSXEntryPoints& ep = seq.EP();
    ep.RSX_SetInfo(seq.Handle(), RSX_INFO_WIDTH, &width);
    ep.RSX_SetInfo(seq.Handle(), RSX_INFO_HEIGHT, &height);
    ep.RSX_SetInfo(seq.Handle(), RSX_INFO_PIXELFORMAT, &pf);
    ep.RSX_SetInfo(seq.Handle(), RSX_INFO_BUFFERSIZE, &size32);
    ep.RSX_SetInfo(seq.Handle(), RSX_INFO_BUFFER, buffer.data());
    const int32_t written = ep.RSX_ExecuteWrite(seq.Handle());
    RaiseCallbackError(ud, Progress);
    if (written == 0 || ud.ShortWrite)
        SetAbort(Progress, true);
}

} // namespace

void ReadPluginStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                      bool Preview) {
    AbortOnException(Progress, [&] { ReadPluginStreamBody(Stream, Bitmap, IOParams, Progress, Preview); });
}

void WritePluginStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
    AbortOnException(Progress, [&] { WritePluginStreamBody(Stream, Bitmap, IOParams, Progress); });
}

bool TryPluginStream(TStream& Stream, int32_t TryingFormat) {
    TRSIOPlugin* rec = FindCodecPlugin(TryingFormat);
    if (!rec)
        return false;
    bool result = false;
    int64_t start = 0;
    try {
        start = Stream.Position();
        TRSPluginUserData ud;
        ud.Stream = &Stream;
        TPluginLock lock(*rec);
        TCallSequence seq(*rec, ud);
        if (seq.Handle())
            result = seq.EP().RSX_ExecuteTry(seq.Handle()) != 0 && !ud.Error;
    } catch (...) {
        result = false;
    }
    try {
        Stream.SetPosition(start);
    } catch (...) {
    }
    return result;
}

// ---------------------------------------------------------------------------
// Callbacks: no exception leaves them (it would cross the library's frames).

void PluginProgress(int32_t percentage, void* UserData) {
    TRSPluginUserData* u = UD(UserData);
    if (!u || !u->OnProgress)
        return;
    try {
        u->OnProgress(u->Sender, percentage);
    } catch (...) {
        // A raising progress handler is ignored, as everywhere.
    }
}

int32_t PluginRead(void* buffer, int32_t bufferLength, void* UserData) {
    TRSPluginUserData* u = UD(UserData);
    if (!u || !u->Stream || !buffer || bufferLength <= 0)
        return 0;
    try {
        return static_cast<int32_t>(
            std::clamp<int64_t>(u->Stream->Read(buffer, bufferLength), 0, bufferLength));
    } catch (...) {
        Remember(*u);
        return 0;
    }
}

int32_t PluginWrite(void* buffer, int32_t bufferLength, void* UserData) {
    TRSPluginUserData* u = UD(UserData);
    if (!u || !u->Stream || !buffer || bufferLength <= 0)
        return 0;
    try {
        const int64_t n = std::clamp<int64_t>(u->Stream->Write(buffer, bufferLength), 0, bufferLength);
        if (n < bufferLength)
            u->ShortWrite = true;
        return static_cast<int32_t>(n);
    } catch (...) {
        Remember(*u);
        u->ShortWrite = true;
        return 0;
    }
}

void PluginPositionSet(int32_t position, void* UserData) {
    TRSPluginUserData* u = UD(UserData);
    if (!u || !u->Stream)
        return;
    try {
        u->Stream->SetPosition(static_cast<int64_t>(position));
    } catch (...) {
        Remember(*u);
    }
}

int32_t PluginPositionGet(void* UserData) {
    TRSPluginUserData* u = UD(UserData);
    if (!u || !u->Stream)
        return 0;
    try {
        return static_cast<int32_t>(static_cast<uint32_t>(u->Stream->Position()));
    } catch (...) {
        Remember(*u);
        return 0;
    }
}

int32_t PluginLength(void* UserData) {
    TRSPluginUserData* u = UD(UserData);
    if (!u || !u->Stream)
        return 0;
    try {
        return static_cast<int32_t>(static_cast<uint32_t>(u->Stream->Size()));
    } catch (...) {
        Remember(*u);
        return 0;
    }
}

int32_t PluginGetParameter(const char* Param, char* value, int32_t valueLength, void* UserData) {
    TRSPluginUserData* u = UD(UserData);
    if (value && valueLength > 0)
        value[0] = '\0';
    if (!u || !u->IOParams || !Param)
        return -1;
    try {
        const std::string text = u->IOParams->GetProperty(LibraryText(Param));
        if (value && valueLength > 0) {
            // Cut at a character boundary so that the copy stays valid UTF-8.
            size_t n = std::min(text.size(), static_cast<size_t>(valueLength) - 1);
            while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
                --n;
            std::memcpy(value, text.data(), n);
            value[n] = '\0';
        }
        return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    } catch (...) {
        Remember(*u);
        return -1;
    }
}

void PluginSetParameter(const char* Param, const char* value, void* UserData) {
    TRSPluginUserData* u = UD(UserData);
    if (!u || !u->IOParams || !Param)
        return;
    try {
        u->IOParams->SetProperty(LibraryText(Param), LibraryText(value));
    } catch (...) {
        Remember(*u);
    }
}

void SetCRWMetadataReader(TRSCRWMetadataReader Reader) {
    std::lock_guard<std::mutex> guard(gHookLock);
    gCRWReader = std::move(Reader);
}

} // namespace rs
