// The HEIF/AVIF module: the table of libheif's entry points (rsheif_module_p.h). Nothing else
// of ours is linked into it.
#include "rsheif_module_p.h"

extern "C" __attribute__((visibility("default"))) const void* RsHeifTable() {
    static const TRsHeifTable table = {sizeof(TRsHeifTable), RS_MODULE_TABLE_VALUES(RS_HEIF_ENTRIES)};
    return &table;
}
