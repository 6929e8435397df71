// The JPEG XR module: the table of jxrlib's entry points (rsjxr_module_p.h). Nothing else of
// ours is linked into it.
#include "rsjxr_module_p.h"

extern "C" __attribute__((visibility("default"))) const void* RsJxrTable() {
    static const TRsJxrTable table = {sizeof(TRsJxrTable), RS_MODULE_TABLE_VALUES(RS_JXR_ENTRIES)};
    return &table;
}
