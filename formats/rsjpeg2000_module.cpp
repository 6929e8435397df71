// The JPEG 2000 library module: OpenJPEG's calls in one table (see rsjpeg2000_module_p.h).
// Built as a shared object of its own that alone links the library; nothing else of ours is
// linked into it.
#include "rsjpeg2000_module_p.h"

namespace {

const TRsJ2000Table kTable = {sizeof(TRsJ2000Table),
#define RS_J2000_TABLE_ENTRY(Name) &::opj_##Name,
                              RS_J2000_LIBRARY_CALLS(RS_J2000_TABLE_ENTRY)
#undef RS_J2000_TABLE_ENTRY
};

} // namespace

// The entry returns an untyped pointer: the loader calls every table entry through one type.
extern "C" __attribute__((visibility("default"))) const void* RsJPEG2000Table() {
    return &kTable;
}
