// The PDF engine's binding: the module's table, bound once under the load lock.
#include "rspdfium.h"

#include <atomic>
#include <mutex>
#include <sys/stat.h>

#include "ownmodules.h"
#include "rsdefs.h"
#include "rspdfium_p.h"
#include "rsplugins.h"
#include "rssettings.h"

namespace rs {

namespace {

// Held for binding either module and for the test reset, while plain lookups read the atomic
// pointers without it. A std::mutex cannot be locked twice by one thread, so nothing called under
// it may come back into the binding.
std::mutex gLoadLock;
std::atomic<const TRsPdfTable*> gTable{nullptr};
// The light page module's table (null: not bound) and its rows entry (null: none).
std::atomic<const TRsPdfTable*> gPageTable{nullptr};
std::atomic<const TRsPdfPageRows*> gPageRows{nullptr};

// Only a regular file counts: a folder of that name, or a path stat cannot read, gives false.
// Because stat follows links, a symbolic link to a regular file passes.
bool ModuleFileExists(const std::string& Name) {
    struct stat st {};
    return ::stat(Name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Changes one member of the set and writes the whole set back, so the other active plug-ins stay
// as they were.
void SetEngineActive(bool Active) {
    auto* settings = GetGlobalSettings();
    TRSPlugIns active = settings->ActivePlugIns();
    if (Active)
        active.Include(TRSPlugIn::rspiPDFium);
    else
        active.Exclude(TRSPlugIn::rspiPDFium);
    settings->SetActivePlugIns(active);
}

} // namespace

const char* PdfEngineFile() {
    return kPdfModuleFile;
}

std::string PdfEngineMissingText() {
    return std::string("A required library file (") + kPdfModuleFile + ") was not found";
}

bool PdfiumLoaded() {
    return gTable.load() != nullptr;
}

// Does not load anything itself: LoadPdfiumLibrary must have succeeded before, or this throws.
const TRsPdfTable& PdfEngine() {
    const TRsPdfTable* t = gTable.load();
    if (!t)
        throw Exception(std::string(kPdfModuleFile) + " is not loaded");
    return *t;
}

bool LoadPdfiumLibrary(bool SearchExeFolder) {
    if (PdfiumLoaded())
        return true;
    LogDLLLoading("PDF ENGINE INITIALIZATION...");
    if (SearchExeFolder) {
        const std::vector<std::string> folders = OwnModuleFolders();
        bool found = false;
        // Folder and file name are joined as they are, so each folder must end with its separator.
        // Once one folder has the file, the remaining ones are no longer looked up.
        for (const std::string& f : folders)
            found = found || ModuleFileExists(f + kPdfModuleFile);
        if (!found) {
            LogDLLLoading("DLL not found: " + (folders.empty() ? std::string() : folders.front()) +
                          kPdfModuleFile);
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(gLoadLock);
        // Tested again under the lock: two threads may both pass the first test, and the second
        // must find the table instead of opening the module again.
        if (!gTable.load()) {
            const auto* t = static_cast<const TRsPdfTable*>(
                OwnModuleTable(kPdfModuleFile, kPdfTableEntry, static_cast<uint32_t>(sizeof(TRsPdfTable))));
            // A table of another version is refused as a module lacking an entry is.
            if (!t || t->Version != kPdfTableVersion)
                throw Exception(std::string("File not found: ") + kPdfModuleFile);
            // Stored only after the size and version were accepted, so a refused module leaves the
            // pointer null and other threads never see its table.
            gTable.store(t);
        }
    }
    LogDLLLoading("PDF engine Loaded successfully...");
    SetEngineActive(true);
    return true;
}

const char* PdfPageEngineFile() {
    return kPdfPageModuleFile;
}

namespace {

// The page module's table, bound once; null when no module folder holds a module of this
// build (a later call looks again).
const TRsPdfTable* BindPageModule() {
    if (const TRsPdfTable* t = gPageTable.load())
        return t;
    std::lock_guard<std::mutex> lock(gLoadLock);
    if (!gPageTable.load()) {
        // Both tables from one opening of the module.
        const std::vector<const void*> tables = OwnModuleTables(
            kPdfPageModuleFile, {{kPdfPageTableEntry, static_cast<uint32_t>(sizeof(TRsPdfTable))},
                                 {kPdfPageRowsEntry, static_cast<uint32_t>(sizeof(TRsPdfPageRows))}});
        // The results are read in the order of the request: tables[0] is the page table, tables[1]
        // the rows entry, which may be null without stopping the binding.
        const auto* t = static_cast<const TRsPdfTable*>(tables[0]);
        if (t && t->Version == kPdfTableVersion) {
            // The rows go in before the table. PdfPageRowsEngine reads the table first, so a
            // thread that sees the new table also finds its rows.
            gPageRows.store(static_cast<const TRsPdfPageRows*>(tables[1]));
            gPageTable.store(t);
        }
    }
    return gPageTable.load();
}

} // namespace

// SearchExeFolder matters only for the fallback to the whole engine; the page module is tried the
// same way for both values.
bool CheckPdfPagesAvailable(bool SearchExeFolder) {
    if (BindPageModule()) {
        SetEngineActive(true);
        return true;
    }
    return CheckPdfiumAvailable(false, SearchExeFolder);
}

// Compares addresses, not contents: the whole engine's table gives null even while the page module
// is bound too.
const TRsPdfPageRows* PdfPageRowsEngine(const TRsPdfTable& Engine) {
    return &Engine == gPageTable.load() ? gPageRows.load() : nullptr;
}

const TRsPdfTable& PdfPageEngine() {
    if (const TRsPdfTable* t = BindPageModule())
        return *t;
    // Either throws or leaves the whole engine bound, so the PdfEngine call after it finds a
    // table.
    CheckPdfiumAvailable(true);
    return PdfEngine();
}

bool CheckPdfiumAvailable(bool RaiseError, bool SearchExeFolder) {
    bool ok = false;
    try {
        ok = LoadPdfiumLibrary(SearchExeFolder);
    } catch (const std::exception&) {
        if (RaiseError)
            throw;
        ok = false;
    }
    // Reached with ok false when the folder search found no file, which LoadPdfiumLibrary reports
    // without an exception. A failure to open the module has already left through the rethrow with
    // its own type and text.
    if (RaiseError && !ok)
        throw ERSException(PdfEngineMissingText());
    return ok;
}

void ResetPdfiumImportsForTesting() {
    std::lock_guard<std::mutex> lock(gLoadLock);
    gTable.store(nullptr);
    gPageTable.store(nullptr);
    gPageRows.store(nullptr);
    SetEngineActive(false);
}

} // namespace rs
