#include "rsmodulelib_p.h"

#include "ownmodules.h"
#include "rsdefs.h"
#include "rsmessages.h"
#include "rssettings.h"

namespace rs {

const void* RequireModuleTable(const char* File, const char* Entry, uint32_t Size) {
    const void* table = OwnModuleTable(File, Entry, Size);
    if (!table)
        throw ERSException(SRequiredLibraryFile(GetGlobalSettings()->RastrumVersion().RSLibVersionStr));
    return table;
}

} // namespace rs
