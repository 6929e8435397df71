// The WebP module: the table of libwebp's and its demuxer's entry points
// (rswebp_module_p.h). Nothing else of ours is linked into it.
#include "rswebp_module_p.h"

extern "C" __attribute__((visibility("default"))) const void* RsWebPTable() {
    static const TRsWebPTable table = {sizeof(TRsWebPTable), RS_MODULE_TABLE_VALUES(RS_WEBP_ENTRIES)};
    return &table;
}
