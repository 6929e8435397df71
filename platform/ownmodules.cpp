#include "ownmodules.h"

#include <unistd.h>

#include "dynlib_p.h"
#include "sysinfo.h"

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

} // namespace

std::vector<std::string> OwnModuleFolders() {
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
        TDynamicBinder b(path.c_str());
        b.Bind(entry, Name);
        if (b.Done())
            return entry;
    }
    return nullptr;
}

} // namespace rs
