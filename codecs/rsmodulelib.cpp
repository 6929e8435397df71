/*
 * Turns a failed module lookup into an exception, so ModuleTable can dereference the result
 * without a null check.
 */
#include "rsmodulelib_p.h"

#include "ownmodules.h"
#include "rsdefs.h"

namespace rs {

const void* RequireModuleTable(const char* File, const char* Entry, uint32_t Size) {
    const void* table = OwnModuleTable(File, Entry, Size);
    if (!table)
        throw EOwnModuleMissingAs<ERSException>(MissingOwnModuleText(File));
    return table;
}

} // namespace rs
