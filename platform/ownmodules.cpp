#include "ownmodules.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <mutex>
#include <optional>

#include "sysinfo.h"
#include "trustedfile.h"

// The folder the build puts the modules in (absolute), the build's own folder (absolute: a
// program inside it is one the build made), the installed folder relative to the installed
// programs' folder, and the installed folder of the configured prefix (absolute); given to
// this file alone.
#ifndef RS_OWN_MODULE_DIR
#define RS_OWN_MODULE_DIR ""
#endif
#ifndef RS_OWN_MODULE_BUILD_TREE
#define RS_OWN_MODULE_BUILD_TREE ""
#endif
#ifndef RS_OWN_MODULE_FROM_PROGRAM
#define RS_OWN_MODULE_FROM_PROGRAM ""
#endif
#ifndef RS_OWN_MODULE_INSTALLED
#define RS_OWN_MODULE_INSTALLED ""
#endif

namespace rs {

namespace {

void AddModuleFolder(std::vector<std::string>& Folders, std::string Folder) {
    if (Folder.empty() || Folder.front() != '/')
        return;
    if (Folder.back() != '/')
        Folder += '/';
    for (const std::string& f : Folders)
        if (f == Folder)
            return;
    Folders.push_back(std::move(Folder));
}

// The folders a test put in place of the search order.
std::mutex gTestFoldersLock;
std::optional<std::vector<std::string>> gTestFolders;

} // namespace

void SetOwnModuleFoldersForTesting(std::vector<std::string> Folders) {
    std::vector<std::string> r;
    for (std::string& f : Folders)
        AddModuleFolder(r, std::move(f));
    std::lock_guard<std::mutex> lock(gTestFoldersLock);
    gTestFolders = std::move(r);
}

void ResetOwnModuleFoldersForTesting() {
    std::lock_guard<std::mutex> lock(gTestFoldersLock);
    gTestFolders.reset();
}

namespace {

// Folder (ending with '/') with every link resolved, or empty when it does not exist.
std::string RealFolder(const std::string& Folder) {
    char* real = Folder.empty() ? nullptr : ::realpath(Folder.c_str(), nullptr);
    if (!real)
        return {};
    std::string r = real;
    std::free(real);
    return r.back() == '/' ? r : r + '/';
}

} // namespace

bool ProgramRunsFromBuildTree(const std::string& ProgramFolder) {
    static const std::string tree = RealFolder(RS_OWN_MODULE_BUILD_TREE);
    const std::string program = RealFolder(ProgramFolder);
    return !tree.empty() && !program.empty() && program.compare(0, tree.size(), tree) == 0;
}

std::vector<std::string> OwnModuleFoldersFor(const std::string& ProgramFolder) {
    std::vector<std::string> r;
    const std::string fromProgram = RS_OWN_MODULE_FROM_PROGRAM;
    // A program of the build uses the build's modules; no other program ever looks there.
    if (ProgramRunsFromBuildTree(ProgramFolder))
        AddModuleFolder(r, RS_OWN_MODULE_DIR);
    // A program built against an installed tree: that tree's modules, wherever the program is.
    const char* const installed = RsInstalledModuleFolder;
    std::string packaged = installed ? installed : "";
    if (!packaged.empty()) {
        const std::string real = RealFolder(packaged);
        AddModuleFolder(r, real.empty() ? packaged : real);
    }
    if (!ProgramFolder.empty() && !fromProgram.empty() && fromProgram.front() != '/')
        AddModuleFolder(r, ProgramFolder + (ProgramFolder.back() == '/' ? "" : "/") + fromProgram);
    // The prefix this library was configured with says nothing to a program whose tree said
    // where it is.
    if (packaged.empty())
        AddModuleFolder(r, RS_OWN_MODULE_INSTALLED);
    AddModuleFolder(r, ProgramFolder);
    return r;
}

std::string MissingOwnModuleText(const std::string& File) {
    std::string folders;
    for (const std::string& f : OwnModuleFolders())
        folders += (folders.empty() ? "" : ", ") + f;
    return "A required library file (" + File +
           ") was not found, or not trusted or of another build (folders searched: " +
           (folders.empty() ? std::string("none") : folders) + ")";
}

std::vector<std::string> OwnModuleFolders() {
    {
        std::lock_guard<std::mutex> lock(gTestFoldersLock);
        if (gTestFolders)
            return *gTestFolders;
    }
    return OwnModuleFoldersFor(GetProgramFolder());
}

namespace {

// The first module File of the folders that has the entry Name, opened (it stays mapped);
// nullptr when there is none.
void* FindOwnModule(const std::string& File, const char* Name) {
    if (File.empty() || File.find('/') != std::string::npos)
        return nullptr;
    for (const std::string& folder : OwnModuleFolders()) {
        // Checked on its open descriptor and mapped through it (trustedfile.h): a module that
        // someone else could have put in place or changed is never mapped. Its functions, and
        // those of the libraries it brings in, are bound at their first call, as a program
        // linked with those libraries binds them: binding every one at load (a thousand of the
        // C++ runtime's alone behind the PDF engine) cost a short conversion more in the
        // loader than the work it did.
        TLoadedLibrary module = LoadTrustedLibrary(folder + File, RTLD_LAZY | RTLD_LOCAL);
        if (!module.Handle)
            continue;
        if (::dlsym(module.Handle, Name)) {
            // The module stays mapped, and the descriptor that names it stays open with it
            // (none when it was mapped before).
            (void)module.File.Release();
            return module.Handle;
        }
        ::dlclose(module.Handle);
    }
    return nullptr;
}

// The table the entry returns when its first field (a uint32_t) says Size bytes, else nullptr.
const void* TableOf(void* Entry, uint32_t Size) {
    using TTableProc = const void* (*)();
    const void* table = Entry ? reinterpret_cast<TTableProc>(Entry)() : nullptr;
    if (!table)
        return nullptr;
    uint32_t size = 0;
    std::memcpy(&size, table, sizeof size);
    return size == Size ? table : nullptr;
}

} // namespace

void* OwnModuleEntry(const std::string& File, const char* Name) {
    void* module = FindOwnModule(File, Name);
    return module ? ::dlsym(module, Name) : nullptr;
}

const void* OwnModuleTable(const std::string& File, const char* Name, uint32_t Size) {
    return TableOf(OwnModuleEntry(File, Name), Size);
}

std::vector<const void*> OwnModuleTables(const std::string& File,
                                         const std::vector<TOwnModuleTableName>& Tables) {
    std::vector<const void*> r(Tables.size(), nullptr);
    void* module = Tables.empty() ? nullptr : FindOwnModule(File, Tables.front().Name);
    if (module)
        for (size_t i = 0; i < Tables.size(); ++i)
            r[i] = TableOf(::dlsym(module, Tables[i].Name), Tables[i].Size);
    return r;
}

} // namespace rs
