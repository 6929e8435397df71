/*
 * Keeps the image formats in two linked lists and answers questions about them. The records,
 * sorted by Place and guarded by a lock, describe the formats and carry their codecs; they can
 * exist before the system starts. FillFileFormats builds the registry of entries from them and
 * publishes it through the global settings, where the lookups by code and extension find it.
 * Registering an external record therefore needs a filled registry, while a built-in one may come
 * earlier. Frame counts run through a record's codec, and the file-dialog filters and masks are
 * put together from the registry's entries.
 */
#include "rsformats.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "rsdrawhelpers.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_text.h"
#include "sysutils.h"

namespace rs {

namespace {

// The MPEG and WMV patterns below are subsets of this list, so a new video extension may have to
// be added in two places.
constexpr const char* kVideoPatterns = "*.AVI;*.MPE;*.MPG;*.MPEG;*.WMV";
constexpr const char* kMPEGPatterns = "*.MPE;*.MPG;*.MPEG";
constexpr const char* kWMVPatterns = "*.WMV";

// The registry owns its entries; List is the non-owning view the settings publish, in the
// same (registration) order.
struct TRegistry {
    // Governs lifetime only. Search order is that of List: InsertEntry appends an entry here but
    // puts its pointer in the middle of List.
    std::vector<std::unique_ptr<TRSFileFormatInfo>> Owned;
    // The settings hold the address of this member, so the registry must not be copied or moved
    // while it is published.
    TRSFileFormatList List;
};

// A null pointer means "not filled". Holding the registry on the heap also keeps the address of
// its List unchanged when FreeFileFormats moves the pointer out.
std::unique_ptr<TRegistry>& Registry() {
    static std::unique_ptr<TRegistry> registry;
    return registry;
}

// The published list, or nullptr while the registry is not filled. Lookups go through the
// settings, where the rest of the system finds the registry too.
const TRSFileFormatList* PublishedList() {
    if (!Registry())
        return nullptr;
    // Asks for the settings without creating them, so a mere lookup does not bring them into
    // being.
    const TRSRastrumGlobalSettings* settings = GlobalSettingsIfCreated();
    return settings ? settings->FileFormats() : nullptr;
}

// Code 0 stands for no type and finds nothing. When several entries share a code, the first in
// list order is returned. The pointer belongs to the registry and is dead once the entry is
// unregistered or the registry refilled.
TRSFileFormatInfo* FirstOfType(int32_t FileType) {
    const TRSFileFormatList* list = PublishedList();
    if (!list || FileType == 0)
        return nullptr;
    for (TRSFileFormatInfo* info : *list)
        if (info && info->FileType == FileType)
            return info;
    return nullptr;
}

// The extension string of an entry as lookups see it (code 99: the WICFileTypes list).
std::string ExtensionsOf(const TRSFileFormatInfo& Info) {
    // Computed on each call from the setting, because the text stored in the entry may date from
    // before the setting changed.
    return Info.FileType == ft::WIC ? WICExtensionList() : Info.Extensions;
}

// Item Index (from 0) of a ";"-separated list; empty past the last item. An empty item
// ends the list, as an empty remainder does.
std::string ListItem(const std::string& List, int32_t Index) {
    if (Index < 0)
        return {};
    size_t start = 0;
    std::string item;
    for (int32_t i = 0; i <= Index; ++i) {
        // For "jpg;jpeg" and index 2, the second round leaves start at 8, the length of the list,
        // and the third round ends here.
        if (start >= List.size())
            return {};
        const size_t semi = List.find(';', start);
        const size_t end = semi == std::string::npos ? List.size() : semi;
        // With "a;;b", index 1 gives an empty item. Callers that count upwards stop there and do
        // not reach b.
        item = List.substr(start, end - start);
        start = semi == std::string::npos ? List.size() : semi + 1;
    }
    return item;
}

// The items of an extension list in order, up to the first empty one.
std::vector<std::string> ListItems(const std::string& List) {
    // Ends for any list, since ListItem returns an empty string past the last item.
    std::vector<std::string> items;
    for (int32_t i = 0;; ++i) {
        std::string item = ListItem(List, i);
        if (item.empty())
            return items;
        items.push_back(std::move(item));
    }
}

// The entry of code 99 when the extension (lower case, no dot) is listed in WICFileTypes.
TRSFileFormatInfo* WICEntryOfExtension(const std::string& Ext) {
    const std::string& wic = GetGlobalSettings()->WICFileTypes();
    if (Ext.empty() || wic.empty())
        return nullptr;
    // The added dot and semicolon make this a match of whole items: "tif" is searched as ".TIF;",
    // which is found in "*.TIF;" but not in "*.TIFF;". The semicolon appended to the list lets its
    // last item match too.
    if ((UpperCase(wic) + ";").find("." + UpperCase(Ext) + ";") == std::string::npos)
        return nullptr;
    // May still be null when the imaging component has no entry; the caller then goes on to the
    // other entries.
    return FileFormatInfoByType(ft::WIC);
}

// Takes off one leading dot, so ".JPG" and "jpg" both become "jpg", and a lone dot becomes empty.
std::string LowerNoDot(const std::string& Ext) {
    std::string e = LowerCase(Ext);
    if (!e.empty() && e[0] == '.')
        e.erase(0, 1);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------

TRSFileFormatInfo::TRSFileFormatInfo(int32_t AFileType, std::string AFullName, std::string AExtensions,
                                     bool AInternalFormat, TPreviewParams ADialogPage,
                                     TRSReadImageStream AReadFunction, TRSWriteImageStream AWriteFunction,
                                     TRSTryImageStream ATryFunction)
    : FileType(AFileType), FullName(std::move(AFullName)), Extensions(std::move(AExtensions)),
      InternalFormat(AInternalFormat), DialogPage(ADialogPage), ReadFunction(AReadFunction),
      WriteFunction(AWriteFunction), TryFunction(ATryFunction) {}

// Reads the stored Extensions, so for the imaging component's entry the result is as fresh as the
// last lookup that updated it. Empty when the entry has no extensions.
std::string TRSFileFormatInfo::SuitableExtension() const {
    return LowerCase(ListItem(Extensions, 0));
}

// The placeholders only mark a built-in entry as readable or writable: filters and masks test
// whether the pointer is null. Calling one does nothing, so the bitmap stays as it was and no
// error is raised.
void PlaceholderRead(TStream&, TRSBitmap&, TIOParams&, TProgressRec&, bool) {}
void PlaceholderWrite(TStream&, TRSBitmap&, TIOParams&, TProgressRec&) {}
bool PlaceholderTry(TStream&, int32_t) {
    return false;
}

// ---------------------------------------------------------------------------
// Registration

void RegisterFileFormat(std::unique_ptr<TRSFileFormatInfo> Info) {
    // Fails while the registry is not filled, before the argument is looked at.
    TRegistry* registry = Registry().get();
    if (!registry)
        throw ERSException(SRegistryNotStarted());
    if (!Info)
        throw ERSException(SNoFormatToRegister());
    // Appends whatever the Place is. FillFileFormats keeps the order by calling it in record
    // order; a later built-in record goes through InsertEntry instead.
    registry->List.push_back(Info.get());
    registry->Owned.push_back(std::move(Info));
}

// Does nothing for an unknown code or while no registry exists. It removes one entry, the first
// with the code, and leaves the format's record alone.
void UnregisterFileFormat(int32_t FileType) {
    TRegistry* registry = Registry().get();
    TRSFileFormatInfo* info = FileFormatInfoByType(FileType);
    if (!registry || !info)
        return;
    // The view is cleared before the owner, so the published list does not hold a pointer to a
    // destroyed entry.
    const auto inList = std::find(registry->List.begin(), registry->List.end(), info);
    if (inList != registry->List.end())
        registry->List.erase(inList);
    const auto owned = std::find_if(registry->Owned.begin(), registry->Owned.end(),
                                    [info](const auto& p) { return p.get() == info; });
    if (owned != registry->Owned.end())
        registry->Owned.erase(owned);
}

// Adds an entry without creating a record. If the code has no record, PlaceOfEntry ranks the entry
// after those that have one.
void AddBuiltInFormat(int32_t FileType, const std::string& FullName, const std::string& Extensions,
                      TPreviewParams DialogPage, bool CanRead, bool CanWrite) {
    RegisterFileFormat(std::make_unique<TRSFileFormatInfo>(
        FileType, FullName, Extensions, true, DialogPage, CanRead ? PlaceholderRead : nullptr,
        CanWrite ? PlaceholderWrite : nullptr, PlaceholderTry));
}

// ---------------------------------------------------------------------------
// Records

namespace {

// The records in Place order. Changed on the main thread only; the lock guards the list
// against readers on workers and the routines, which tests replace while loads run.
struct TRecords {
    std::mutex Lock;
    // Held through pointers so that a descriptor keeps its address when the vector grows or
    // shifts; FormatRecord and FormatRecords hand those addresses out.
    std::vector<std::unique_ptr<TRSFormatDescriptor>> List;
};

// Built on first use, so records can be registered during static initialisation, whatever the
// order of the source files.
TRecords& Records() {
    static TRecords records;
    return records;
}

// The caller must hold the lock. Code that already holds it has to use this and not FormatRecord,
// which would lock the same non-recursive mutex again.
TRSFormatDescriptor* RecordLocked(TRecords& R, int32_t FileType) {
    for (const auto& r : R.List)
        if (r->FileType == FileType)
            return r.get();
    return nullptr;
}

// The Place of the record of an entry's code, or past every record for an entry without.
int64_t PlaceOfEntry(const TRSFileFormatInfo* Info) {
    const TRSFormatDescriptor* r = Info ? FormatRecord(Info->FileType) : nullptr;
    return r ? r->Place : INT64_MAX;
}

// The extensions of a record's entry.
std::string EntryExtensions(const TRSFormatDescriptor& R) {
    if (!R.ComputedExtensions)
        return R.Extensions;
    if (R.FileType == ft::WIC)
        return WICExtensionList();
    // Derived from the name patterns: "*.TIF;*.TIFF" becomes "TIF;TIFF". A null pattern gives an
    // empty list.
    std::string extensions = R.NamePatterns ? R.NamePatterns : "";
    for (size_t p; (p = extensions.find("*.")) != std::string::npos;)
        extensions.erase(p, 2);
    return extensions;
}

// Whether the record has an entry in a registry filled now.
bool Listed(const TRSFormatDescriptor& R, bool ImagingComponent) {
    // A record can exist without an entry: it is then known by its code and name patterns but
    // missing from the registry and the dialogs.
    if (R.External || R.Listing == TRSFormatListing::rsflAlways)
        return true;
    return R.Listing == TRSFormatListing::rsflWithImagingComponent && ImagingComponent;
}

// An external format brings its own routines into the entry. A built-in one gets placeholders
// according to CanRead and CanWrite, and a null pointer where the ability is missing.
std::unique_ptr<TRSFileFormatInfo> EntryOf(const TRSFormatDescriptor& R) {
    if (R.External)
        return std::make_unique<TRSFileFormatInfo>(R.FileType, R.FullName, EntryExtensions(R), false,
                                                   R.DialogPage, R.ReadFunction, R.WriteFunction,
                                                   R.TryFunction);
    return std::make_unique<TRSFileFormatInfo>(R.FileType, R.FullName, EntryExtensions(R), true, R.DialogPage,
                                               R.CanRead ? PlaceholderRead : nullptr,
                                               R.CanWrite ? PlaceholderWrite : nullptr, PlaceholderTry);
}

// Puts an entry into the filled registry before the first entry of a later place.
void InsertEntry(std::unique_ptr<TRSFileFormatInfo> Info, int64_t Place) {
    // The registry must be filled, as the pointer is used unchecked. The record lock must be free,
    // because PlaceOfEntry takes it for each entry compared.
    TRegistry* registry = Registry().get();
    // Strictly greater, so among equal places the new entry comes last: 20 added to 10, 20, 30
    // goes just before 30.
    auto at = std::find_if(registry->List.begin(), registry->List.end(),
                           [Place](const TRSFileFormatInfo* e) { return PlaceOfEntry(e) > Place; });
    registry->List.insert(at, Info.get());
    registry->Owned.push_back(std::move(Info));
}

} // namespace

// Registers a record or replaces the one with the same code. The replaced record's codec goes with
// it, so unless the new record carries a codec, RegisterIOCodec has to be called again.
void RegisterFormatRecord(TRSFormatDescriptor Record) {
    const int32_t code = Record.FileType;
    // Tested before the old record is removed, so a refused registration leaves the present one in
    // place.
    if (Record.External && !FileFormatsFilled())
        throw ERSException(SRegistryNotStarted());
    UnregisterFormatRecord(code);
    if (Record.External) {
        // For external formats the flags follow from the routines given, whatever the caller set.
        Record.CanRead = Record.ReadFunction != nullptr;
        Record.CanWrite = Record.WriteFunction != nullptr;
    }
    auto owned = std::make_unique<TRSFormatDescriptor>(std::move(Record));
    // Refers to the descriptor on the heap, so it stays valid after the owning pointer has been
    // moved into the list.
    const TRSFormatDescriptor& r = *owned;
    {
        // The block ends the lock before an entry is made. InsertEntry reads records under the
        // same mutex and would block forever otherwise.
        TRecords& records = Records();
        std::lock_guard guard(records.Lock);
        auto at = std::find_if(records.List.begin(), records.List.end(),
                               [&r](const auto& x) { return x->Place > r.Place; });
        records.List.insert(at, std::move(owned));
    }
    // An external entry goes to the end of the registry whatever its Place; a built-in one is put
    // in at its Place, and only if the registry is filled and the format is listed.
    if (r.External)
        RegisterFileFormat(EntryOf(r));
    else if (FileFormatsFilled() && Listed(r, IsWICAvailable()))
        InsertEntry(EntryOf(r), r.Place);
}

void UnregisterFormatRecord(int32_t FileType) {
    if (FileType == 0 || !FormatRecord(FileType))
        return;
    UnregisterFileFormat(FileType);
    TRecords& records = Records();
    // Declared before the guard because locals are destroyed in reverse order: the mutex is
    // released first, and then the record with its codec routines dies.
    std::unique_ptr<TRSFormatDescriptor> gone; // freed outside the lock
    std::lock_guard guard(records.Lock);
    auto it = std::find_if(records.List.begin(), records.List.end(),
                           [FileType](const auto& x) { return x->FileType == FileType; });
    if (it != records.List.end()) {
        gone = std::move(*it);
        records.List.erase(it);
    }
}

// A snapshot: the lock covers the copying alone, so callers can loop over the result and still
// call functions that lock. The pointers hold until their record is unregistered or replaced.
std::vector<const TRSFormatDescriptor*> FormatRecords() {
    TRecords& records = Records();
    std::lock_guard guard(records.Lock);
    std::vector<const TRSFormatDescriptor*> r;
    r.reserve(records.List.size());
    for (const auto& x : records.List)
        r.push_back(x.get());
    return r;
}

// The lock protects the search, not the use of the result, which stays valid until the record is
// unregistered or replaced.
const TRSFormatDescriptor* FormatRecord(int32_t FileType) {
    TRecords& records = Records();
    std::lock_guard guard(records.Lock);
    return RecordLocked(records, FileType);
}

void RegisterIOCodec(int32_t FileType, TRSIOCodec Codec) {
    TRecords& records = Records();
    std::lock_guard guard(records.Lock);
    // Without a record for the code the codec is dropped silently, so the record has to be
    // registered first.
    if (TRSFormatDescriptor* r = RecordLocked(records, FileType))
        r->Codec = std::move(Codec);
}

void UnregisterIOCodec(int32_t FileType) {
    RegisterIOCodec(FileType, {});
}

// Returns a copy, so the routines run outside the lock and a codec replaced meanwhile does not
// vanish under the caller. An unknown code gives an empty codec.
TRSIOCodec FindIOCodec(int32_t FileType) {
    TRecords& records = Records();
    std::lock_guard guard(records.Lock);
    const TRSFormatDescriptor* r = RecordLocked(records, FileType);
    return r ? r->Codec : TRSIOCodec{};
}

void FillFileFormats() {
    // A refill starts from nothing: pointers to earlier entries become invalid, and external
    // entries are gone, since the loop below passes over external records.
    FreeFileFormats();
    Registry() = std::make_unique<TRegistry>();
    GetGlobalSettings()->SetFileFormats(&Registry()->List);
    // Asked once before the loop, so the component's probe is not run again for each record.
    const bool wic = IsWICAvailable();
    for (const TRSFormatDescriptor* r : FormatRecords())
        if (!r->External && Listed(*r, wic))
            RegisterFileFormat(EntryOf(*r));
}

void FreeFileFormats() {
    // Moved out first, so lookups already see "not filled" while the entries are being taken down.
    // The entries themselves are destroyed on return, after the settings have let go of the list.
    std::unique_ptr<TRegistry> registry = std::move(Registry());
    if (!registry)
        return;
    // Unpublishes only if the settings still point to this list; one that somebody else has set
    // there stays.
    if (TRSRastrumGlobalSettings* settings = GlobalSettingsIfCreated())
        if (settings->FileFormats() == &registry->List)
            settings->SetFileFormats(nullptr);
}

bool FileFormatsFilled() {
    return Registry() != nullptr;
}

void StartBitmapsUnit() {
    FillFileFormats();
    // Installed after the fill, because the hook answers from the registry: the first extension of
    // the type, or empty for an unknown code.
    SetFileTypeExtensionHook([](int32_t FileType) { return FileFormatExtension(FileType, 0); });
}

namespace {
void (*gRegistryStopHook)() = nullptr;
} // namespace

void SetRegistryStopHook(void (*Hook)()) {
    gRegistryStopHook = Hook;
}

void StopBitmapsUnit() {
    // Taken out first, so no extension is asked of a registry that is being emptied.
    SetFileTypeExtensionHook(nullptr);
    // Runs while the registry still exists, since formats can be unregistered properly only then.
    if (gRegistryStopHook)
        gRegistryStopHook(); // the plug-in formats go first
    FreeFileFormats();
}

// ---------------------------------------------------------------------------
// Lookups

TRSFileFormatInfo* FileFormatInfoByType(int32_t FileType) {
    TRSFileFormatInfo* info = FirstOfType(FileType);
    // Writes the current list into the shared entry, so that callers who read its Extensions field
    // see the present setting.
    if (info && FileType == ft::WIC)
        info->Extensions = WICExtensionList();
    return info;
}

TRSFileFormatInfo* FileFormatInfoByExtension(const std::string& Ext) {
    const std::string ext = LowerNoDot(Ext);
    const TRSFileFormatList* list = PublishedList();
    if (!list)
        return nullptr;
    // An extension that the imaging component is told to read maps to its entry, even
    // when a built-in entry lists it too. Without that entry the built-in one serves.
    if (TRSFileFormatInfo* wic = WICEntryOfExtension(ext))
        return wic;
    if (ext.empty())
        return nullptr;
    // List order decides when two entries name the same extension. Entries marked ExplicitOnly are
    // passed over and can be reached by their code alone.
    for (TRSFileFormatInfo* info : *list) {
        if (!info || info->ExplicitOnly)
            continue;
        for (const std::string& item : ListItems(ExtensionsOf(*info)))
            if (LowerCase(item) == ext) {
                if (info->FileType == ft::WIC)
                    info->Extensions = WICExtensionList();
                return info;
            }
    }
    return nullptr;
}

// Index counts from 0. An unknown type and an index past the end both give an empty string, which
// FileTypeExtensionMask uses as its stop.
std::string FileFormatExtension(int32_t FileType, int32_t Index) {
    const TRSFileFormatInfo* info = FirstOfType(FileType);
    return info ? ListItem(ExtensionsOf(*info), Index) : std::string();
}

int32_t FileFormatExtensionCount(int32_t FileType) {
    const TRSFileFormatInfo* info = FirstOfType(FileType);
    return info ? static_cast<int32_t>(ListItems(ExtensionsOf(*info)).size()) : 0;
}

// Turns the setting's pattern form into the entries' form: "*.jxr;*.hdp" becomes "JXR;HDP".
std::string WICExtensionList() {
    std::string result = GetGlobalSettings()->WICFileTypes();
    std::erase_if(result, [](char c) { return c == '*' || c == '.'; });
    return UpperCase(result);
}

int32_t RegistryFileTypeOfExtension(const std::string& Ext) {
    // The registry comes first, so an entry that lists a video extension wins over the fixed codes
    // below. AVI has no fixed code here and gives 0 unless an entry lists it.
    if (const TRSFileFormatInfo* info = FileFormatInfoByExtension(Ext))
        return info->FileType;
    if (ExtInList(Ext, kMPEGPatterns))
        return 23;
    if (ExtInList(Ext, kWMVPatterns))
        return 22;
    return 0;
}

int32_t RegistryFileTypeOfFileName(const std::string& FileName) {
    return RegistryFileTypeOfExtension(ExtractFileExtLower(FileName, true));
}

bool IsKnownFileFormat(const std::string& FileName, bool IncludeVideoFiles) {
    const std::string ext = ExtractFileExtLower(FileName, true);
    // Videos are settled by the flag alone, without a look at the registry.
    if (ExtInList(ext, kVideoPatterns))
        return IncludeVideoFiles;
    const TRSFileFormatInfo* info = FileFormatInfoByExtension(ext);
    // Known means readable here: a format that can only be written gives false.
    return info && info->ReadFunction;
}

// The order of the steps is the priority: the imaging component's list, the records' name
// patterns, AVI, then the registry. The first match wins, and 0 means that no step matched.
int32_t FileNameToFileType(const std::string& FileName, bool AllowAVI, bool UseRegistry) {
    const std::string ext = ExtractFileExtLower(FileName, true);
    if (ext.size() < 2)
        return 0;
    // The imaging component's own list only while its entry exists (otherwise the formats
    // named there would have no reader at all).
    const std::string& wic = GetGlobalSettings()->WICFileTypes();
    if (!wic.empty() && ExtInList(ext, wic) && FirstOfType(ft::WIC))
        return 99;
    // The name patterns of the records (no two records share a pattern).
    for (const TRSFormatDescriptor* d : FormatRecords())
        if (d->NamePatterns && ExtInList(ext, d->NamePatterns)) {
            if (d->FileType == ft::PDF) {
                // The record's code is swapped for that of the plug-in that would do the work;
                // without one, the plain PDF code is still returned, so the type is recognised
                // even if it cannot be read.
                const int32_t pdf = ActivePDFPlugIn();
                return pdf != 0 ? pdf : ft::PDF;
            }
            return d->FileType;
        }
    if (AllowAVI && ExtInList(ext, "*.AVI"))
        return ft::AVI;
    // The last resort, for extensions found in a registry entry but in no record's name patterns.
    if (UseRegistry)
        if (const TRSFileFormatInfo* info = FileFormatInfoByExtension(ext))
            return info->FileType;
    return 0;
}

// Tries the PDFium renderer first, then the two plug-in entries in order of preference; 0 means
// that nothing can render PDF. The first test may try to register the renderer.
int32_t ActivePDFPlugIn() {
    if (PDFRendererAvailable())
        return 18;
    if (FirstOfType(ft::PDFPlugInPages))
        return 8222;
    if (FirstOfType(ft::PDFPlugIn))
        return 8196;
    return 0;
}

bool IsMultiImageReadableType(int32_t FileType) {
    const TRSFormatDescriptor* d = FormatRecord(FileType);
    return d && d->MultiImageRead;
}

bool IsMultiImageWritableType(int32_t FileType) {
    const TRSFormatDescriptor* d = FormatRecord(FileType);
    return d && d->MultiImageWrite;
}

// Counts from the stream's current position and puts that position back, also when the codec
// throws. A format without a count routine has one image, while a routine that fails gives 0.
int32_t FormatFrameCount(int32_t FileType, TStream& Stream) {
    const TRSIOCodec codec = FindIOCodec(FileType);
    if (!codec.Frames.Count)
        return 1;
    const int64_t start = Stream.Position();
    int32_t count = 0;
    try {
        count = codec.Frames.Count(Stream);
    } catch (const std::exception&) {
        count = 0;
    }
    Stream.SetPosition(start);
    // No count beyond what the bytes can hold (a header may claim any number).
    constexpr int64_t kMinFrameBytes = 8;
    const int64_t size = Stream.Size();
    // With 100 bytes in the stream and a start at 20, at most (100 - 20) / 8 = 10 frames are
    // accepted, even if the header claims 65535. The minimum of 1 keeps a single frame in a very
    // short stream. A negative size sets no limit but that of the result type.
    const int64_t room = size >= 0 ? std::max<int64_t>(1, (size - start) / kMinFrameBytes) : INT32_MAX;
    // Also turns a negative count into 0.
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, room));
}

// ---------------------------------------------------------------------------
// Decoders of higher libraries

namespace {

// Guards the probe's routines while they are copied or replaced, not while they run.
std::mutex gProbeLock;
TRSImagingComponentProbe& ImagingProbe() {
    static TRSImagingComponentProbe probe;
    return probe;
}

} // namespace

void SetImagingComponentProbe(TRSImagingComponentProbe Probe) {
    std::lock_guard<std::mutex> guard(gProbeLock);
    ImagingProbe() = std::move(Probe);
}

bool IsWICAvailable() {
    std::function<bool()> available;
    {
        std::lock_guard<std::mutex> guard(gProbeLock);
        // Copied out so that the routine runs without the lock; it may take its time or set a new
        // probe without blocking itself.
        available = ImagingProbe().Available;
    }
    return available && available();
}

bool IsWICStream(TStream& Stream, int32_t FileType) {
    std::function<bool(TStream&, int32_t)> test;
    {
        std::lock_guard<std::mutex> guard(gProbeLock);
        test = ImagingProbe().IsStream;
    }
    // Without a test routine the availability is not even asked.
    if (!test || !IsWICAvailable())
        return false;
    // The position comes back whatever the test does (a stream that cannot seek back has
    // failed already).
    struct TKeep {
        TStream& S;
        int64_t Start;
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // program; it is swallowed for that reason.
        ~TKeep() {
            try {
                S.SetPosition(Start);
            } catch (const std::exception&) {
            }
        }
    } keep{Stream, Stream.Position()};
    // The result is formed before keep is destroyed, so the position is restored after the test
    // has finished reading.
    return test(Stream, FileType);
}

bool PDFRendererAvailable() {
    if (GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiPDFium))
        return true;
    // Not active yet, so this tries to register it and reads success from the set returned. After
    // a failure the attempt is repeated on the next call.
    return RegisterPlugIns(TRSPlugIns{TRSPlugIn::rspiPDFium}, true).Contains(TRSPlugIn::rspiPDFium);
}

// ---------------------------------------------------------------------------
// File-dialog filters

namespace {

// The list up to (not including) its n-th ";" followed by "...", or unchanged when it has
// fewer.
std::string CutAtSemicolon(const std::string& List, int32_t N) {
    // npos means "nothing found yet" and makes the first search start at 0. With N = 2,
    // "*.a;*.b;*.c" becomes "*.a;*.b...".
    size_t pos = std::string::npos;
    for (int32_t i = 0; i < N; ++i) {
        pos = List.find(';', pos == std::string::npos ? 0 : pos + 1);
        if (pos == std::string::npos)
            return List;
    }
    return List.substr(0, pos) + "...";
}

std::string WithoutTrailingSemicolon(std::string S) {
    if (!S.empty() && S.back() == ';')
        S.pop_back();
    return S;
}

// Collects the parts of one filter while formats are added, then joins them. The strings only
// grow, so an object serves for a single Build.
class TFilterBuilder {
  public:
    TFilterBuilder(bool ForSave, TRSShowFormats ShowFormats, int32_t DefaultFileType, int32_t AllListLimit)
        : fForSave(ForSave), fShow(ShowFormats), fDefaultFileType(DefaultFileType),
          fAllListLimit(AllListLimit) {}

    std::string Build(const std::string& ExtendedFilters);

  private:
    void AddFormat(const TRSFileFormatInfo* Info);
    void AddVideo(const char* Name, const char* Patterns, int32_t Code);
    bool Shows(std::initializer_list<TRSShowFormats> Modes) const {
        return std::find(Modes.begin(), Modes.end(), fShow) != Modes.end();
    }

    bool fForSave;
    TRSShowFormats fShow;
    int32_t fDefaultFileType;
    // How many extensions of one format may enter the all-files mask; 0 means no limit.
    int32_t fAllListLimit;
    // Pairs in fFilter start with "|" and patterns in the two lists end with ";", so adding needs
    // no test for the first item; Build strips the surplus sign. fCommonList takes just the first
    // extension of an image format.
    std::string fFilter, fAllList, fCommonList, fDefaultEntry;
    // Codes from 255 up are not recorded, so several entries sharing such a code each get their
    // own line.
    std::set<int32_t> fDone; // codes below 255 already added
};

void TFilterBuilder::AddFormat(const TRSFileFormatInfo* Info) {
    // Accepts null, so Build can pass the result of a lookup straight in; formats that are not
    // registered drop out here.
    if (!Info || ExtensionsOf(*Info).empty())
        return;
    const int32_t code = Info->FileType;
    if (code < 255 && fDone.count(code))
        return;
    bool qualifies;
    // Saving needs a write routine. For reading PDF the entry's own pointer says too little, so an
    // active renderer is required.
    if (fForSave)
        qualifies = Info->WriteFunction != nullptr;
    else if (code == ft::PDF)
        qualifies = ActivePDFPlugIn() != 0;
    else
        qualifies = Info->ReadFunction != nullptr;
    if (Shows({TRSShowFormats::rssfMultiImagesAndVideos, TRSShowFormats::rssfMultiImagesOnly}))
        qualifies = qualifies && (fForSave ? IsMultiImageWritableType(code) : IsMultiImageReadableType(code));
    if (!qualifies)
        return;
    std::string patterns;
    const std::vector<std::string> extensions = ListItems(ExtensionsOf(*Info));
    if (extensions.empty())
        return;
    for (size_t i = 0; i < extensions.size(); ++i) {
        const std::string p = "*." + LowerCase(extensions[i]) + ";";
        patterns += p;
        // The limit counts within this format: with 2, "tif;tiff;btf" adds "*.tif;*.tiff;" to the
        // full list, while the format's own line keeps all three.
        if (fAllListLimit == 0 || static_cast<int64_t>(i) < fAllListLimit)
            fAllList += p;
        if (i == 0)
            fCommonList += p;
    }
    patterns = WithoutTrailingSemicolon(patterns);
    // Shortens only the visible text, to seven patterns for raw files; the mask after the bar
    // stays whole, so the files are still found.
    const std::string shown = code == ft::RAW ? CutAtSemicolon(patterns, 7) : patterns;
    const std::string pair = Info->FullName + " (" + shown + ")|" + patterns;
    fFilter += "|" + pair;
    if (code == fDefaultFileType)
        fDefaultEntry = pair;
    if (code < 255)
        fDone.insert(code);
}

// Makes no check for duplicates or for saving; Build decides which videos to add. The patterns
// come ready with "*." and are used as they are.
void TFilterBuilder::AddVideo(const char* Name, const char* Patterns, int32_t Code) {
    const std::string pair = std::string(Name) + " (" + Patterns + ")|" + Patterns;
    fAllList += std::string(Patterns) + ";";
    fCommonList += std::string(Patterns) + ";";
    fFilter += "|" + pair;
    if (fDefaultFileType == Code)
        fDefaultEntry = pair;
}

std::string TFilterBuilder::Build(const std::string& ExtendedFilters) {
    using enum TRSShowFormats;
    // Marking these codes as done beforehand keeps them out of the save filter without a special
    // case in AddFormat.
    if (fForSave && !GetGlobalSettings()->RSVectBeingUsed())
        fDone = {ft::RSV, ft::ALL};
    // The passes that follow set the order of the lines. A format added here is skipped by later
    // passes through fDone, provided its code is below 255.
    if (Shows({rssfLayerFormatsOnly, rssfLayerFormatsPriority}))
        for (int32_t code : {ft::RSN, ft::PSD, ft::SVG, ft::PDF})
            AddFormat(FileFormatInfoByType(code));
    if (Shows({rssfImagesAndVideos, rssfImagesOnly, rssfAllOnly, rssfLayerFormatsPriority}))
        for (int32_t code : {ft::JPEG, ft::PNG,  ft::BMP, ft::TIFF, ft::GIF, ft::DICOM, ft::RAW,
                             ft::RSN,  ft::PSD,  ft::SVG, ft::PDF,  ft::PS,  ft::JP2,   ft::J2K,
                             ft::HEIC, ft::WEBP, ft::HDP, ft::WMF,  ft::EMF, ft::ICO,   ft::CUR})
            AddFormat(FileFormatInfoByType(code));
    // Adds what the fixed order above left out, in registry order. The multi-image modes skip that
    // fixed order, so this pass supplies all their image formats.
    if (Shows({rssfImagesAndVideos, rssfImagesOnly, rssfAllOnly, rssfLayerFormatsPriority,
               rssfMultiImagesAndVideos, rssfMultiImagesOnly}))
        if (const TRSFileFormatList* list = PublishedList()) {
            const TRSFileFormatList entries = *list; // AddFormat may refresh entry 99
            for (const TRSFileFormatInfo* info : entries)
                AddFormat(info);
        }
    if (Shows({rssfImagesAndVideos, rssfVideosOnly, rssfAllOnly, rssfMultiImagesAndVideos})) {
        AddVideo("AVI Video", "*.avi", 15);
        // Saving offers AVI as the one video format.
        if (!fForSave) {
            AddVideo("MPEG Video", "*.mpeg;*.mpg", 23);
            AddVideo("Windows Media Video", "*.wmv", 22);
        }
    }

    // Extra pairs the dialog adds: the whole text after the filter, their patterns in the
    // all-images list.
    const std::string extraFilter = Trim(ExtendedFilters);
    std::string extraPatterns;
    {
        size_t start = 0;
        for (int32_t part = 0; start <= ExtendedFilters.size(); ++part) {
            const size_t bar = ExtendedFilters.find('|', start);
            const size_t end = bar == std::string::npos ? ExtendedFilters.size() : bar;
            // Between the bars, names and patterns alternate, so the odd parts are patterns:
            // "A|*.x|B|*.y" yields "*.x;*.y".
            if (part % 2 == 1) {
                if (!extraPatterns.empty())
                    extraPatterns += ";";
                extraPatterns += ExtendedFilters.substr(start, end - start);
            }
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        extraPatterns = Trim(extraPatterns);
    }
    if (!extraFilter.empty()) {
        fFilter += "|" + extraFilter;
        // A default entry replaces the full filter below, so the extra pairs have to be attached
        // to it as well or they would be lost.
        if (!fDefaultEntry.empty())
            fDefaultEntry += "|" + extraFilter;
    }
    if (!extraPatterns.empty())
        fAllList += extraPatterns + ";";

    // When saving, the result is the default format's line if there is one, else all lines without
    // the leading bar. No "all files" line is added.
    if (fForSave)
        return !fDefaultEntry.empty() ? fDefaultEntry : (fFilter.empty() ? fFilter : fFilter.substr(1));

    const std::string allList = WithoutTrailingSemicolon(fAllList);
    std::string header;
    // The image header shows at most five common patterns but filters by the full list; the mode
    // rssfAllOnly gets no header.
    if (fShow == rssfVideosOnly)
        header = GetMsgWord(TMsgLanguageWords::RSMSG_ALLVIDEOFILES) + " (" + allList + ")|" + allList + "|";
    else if (fShow != rssfAllOnly)
        header = GetMsgWord(TMsgLanguageWords::RSMSG_ALLIMAGEFILES) + " (" +
                 CutAtSemicolon(WithoutTrailingSemicolon(fCommonList), 5) + ")|" + allList + "|";
    const std::string allFiles = GetMsgWord(TMsgLanguageWords::RSMSG_ALLFILES) + " (*.*)|*.*";
    // With a default format found, the dialog lists that format, the header and "all files"; the
    // remaining formats get no line of their own.
    if (!fDefaultEntry.empty())
        return fDefaultEntry + "|" + header + allFiles;
    // fFilter begins with its own bar, so it can follow directly.
    return header + allFiles + fFilter;
}

} // namespace

std::string BuildFileDialogFilter(bool ForSave, TRSShowFormats ShowFormats, int32_t DefaultFileType,
                                  int32_t AllListLimit, const std::string& ExtendedFilters) {
    return TFilterBuilder(ForSave, ShowFormats, DefaultFileType, AllListLimit).Build(ExtendedFilters);
}

// Gives a mask such as "*.jpg;*.jpeg", or an empty string for an unknown type or one without
// extensions.
std::string FileTypeExtensionMask(int32_t FileType) {
    std::string mask;
    for (int32_t i = 0;; ++i) {
        const std::string ext = FileFormatExtension(FileType, i);
        if (ext.empty())
            return mask;
        if (!mask.empty())
            mask += ";";
        mask += "*." + LowerCase(ext);
    }
}

std::string FormatsExtensionMask(bool ForRead, bool ForWrite, bool IncludeVideo) {
    std::string mask;
    if (const TRSFileFormatList* list = PublishedList()) {
        // The pointers are copied so that the loop does not depend on the published vector; the
        // entries themselves stay shared with the registry.
        const TRSFileFormatList entries = *list;
        for (const TRSFileFormatInfo* info : entries) {
            if (!info || ExtensionsOf(*info).empty())
                continue;
            // Either ability is enough if it was asked for; with both flags false no image format
            // is taken.
            if (!((ForWrite && info->WriteFunction) || (ForRead && info->ReadFunction)))
                continue;
            const std::string own = FileTypeExtensionMask(info->FileType);
            if (own.empty())
                continue;
            if (!mask.empty())
                mask += ";";
            mask += own;
        }
    }
    if (IncludeVideo) {
        if (!mask.empty())
            mask += ";";
        // Reading covers the whole video list, writing alone only AVI; when both are asked for,
        // reading decides.
        mask += ForRead ? kVideoPatterns : "*.AVI";
    }
    return mask;
}

} // namespace rs
