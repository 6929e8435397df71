#include "ownmodules.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <optional>

#include "sysinfo.h"
#include "systemlib.h"

// The folder the build puts the modules in (absolute), the installed folder relative to the
// installed programs' folder, and the installed folder of the configured prefix (absolute);
// given to this file alone.
#ifndef RS_OWN_MODULE_DIR
#define RS_OWN_MODULE_DIR ""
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

std::vector<std::string> OwnModuleFolders() {
    {
        std::lock_guard<std::mutex> lock(gTestFoldersLock);
        if (gTestFolders)
            return *gTestFolders;
    }
    std::vector<std::string> r;
    const std::string program = GetProgramFolder();
    const std::string fromProgram = RS_OWN_MODULE_FROM_PROGRAM;
    if (!program.empty()) {
        AddModuleFolder(r, program);
        if (!fromProgram.empty() && fromProgram.front() != '/')
            AddModuleFolder(r, program + fromProgram);
    }
    AddModuleFolder(r, RS_OWN_MODULE_DIR);
    AddModuleFolder(r, RS_OWN_MODULE_INSTALLED);
    return r;
}

void* OwnModuleEntry(const std::string& File, const char* Name) {
    if (File.empty() || File.find('/') != std::string::npos)
        return nullptr;
    for (const std::string& folder : OwnModuleFolders()) {
        const std::string path = folder + File;
        if (::access(path.c_str(), R_OK) != 0)
            continue;
        void* entry = nullptr;
        TSystemLibraryBinder b(path.c_str());
        b.Bind(entry, Name);
        if (b.Done())
            return entry;
    }
    return nullptr;
}

const void* OwnModuleTable(const std::string& File, const char* Name, uint32_t Size) {
    using TTableProc = const void* (*)();
    const auto entry = reinterpret_cast<TTableProc>(OwnModuleEntry(File, Name));
    const void* table = entry ? entry() : nullptr;
    if (!table)
        return nullptr;
    uint32_t size = 0;
    std::memcpy(&size, table, sizeof size);
    return size == Size ? table : nullptr;
}

} // namespace rs
