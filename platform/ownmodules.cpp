#include "ownmodules.h"

#include <unistd.h>

#include "dynlib_p.h"
#include "sysinfo.h"

// The folder the build puts the modules in (absolute), given to this file alone.
#ifndef RS_OWN_MODULE_DIR
#define RS_OWN_MODULE_DIR ""
#endif

namespace rs {

std::vector<std::string> OwnModuleFolders() {
    std::vector<std::string> r;
    const std::string program = GetProgramFolder();
    if (!program.empty())
        r.push_back(program);
    const std::string built = RS_OWN_MODULE_DIR;
    if (!built.empty() && built.front() == '/')
        r.push_back(built.back() == '/' ? built : built + '/');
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
