// The DXT block module: the table of libsquish's functions (rssquish_module_p.h). Nothing else
// of ours is linked into it.
#include "rssquish_module_p.h"

namespace {

// Passes calls unchanged to four libsquish functions and hands out their addresses through one
// exported entry, so a caller has to look up a single symbol by name.
void SquishDecompress(squish::u8* Rgba, const void* Block, int Flags) {
    squish::Decompress(Rgba, Block, Flags);
}
void SquishDecompressImage(squish::u8* Rgba, int Width, int Height, int Pitch, const void* Blocks,
                           int Flags) {
    squish::DecompressImage(Rgba, Width, Height, Pitch, Blocks, Flags);
}
int SquishGetStorageRequirements(int Width, int Height, int Flags) {
    return squish::GetStorageRequirements(Width, Height, Flags);
}
void SquishCompressImage(const squish::u8* Rgba, int Width, int Height, void* Blocks, int Flags,
                         float* Metric) {
    squish::CompressImage(Rgba, Width, Height, Blocks, Flags, Metric);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const void* RsSquishTable() {
    // The initialisers are positional, so they must follow the field order of TRsSquishTable. The
    // table is static: callers do not free it, and its pointers hold while the module stays
    // mapped.
    static const TRsSquishTable table = {sizeof(TRsSquishTable), SquishDecompress, SquishDecompressImage,
                                         SquishGetStorageRequirements, SquishCompressImage};
    return &table;
}
