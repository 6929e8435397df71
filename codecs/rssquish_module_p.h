#pragma once
// The DXT block module (rssquish_module.cpp, built as rssquish.so): libsquish is mapped at the
// first block-coded DDS file a program reads or writes (uncompressed surfaces and the content
// test need no module). Its one entry returns a table of the library's functions rsdds.cpp
// calls; there `squish::` names these wrappers, which take the library's arguments
// (rsmodulelib_p.h).
#include <squish.h>

#include <cstdint>

#include "rsmodulelib_p.h"

extern "C" {
typedef struct TRsSquishTable {
    uint32_t Size; // sizeof(TRsSquishTable) of the module's build
    void (*Decompress)(squish::u8* Rgba, const void* Block, int Flags);
    void (*DecompressImage)(squish::u8* Rgba, int Width, int Height, int Pitch, const void* Blocks,
                            int Flags);
    int (*GetStorageRequirements)(int Width, int Height, int Flags);
    void (*CompressImage)(const squish::u8* Rgba, int Width, int Height, void* Blocks, int Flags,
                          float* Metric);
} TRsSquishTable;
}

namespace rs {

struct TSquishModule {
    using Table = TRsSquishTable;
    static constexpr const char* File = "rssquish.so";
    static constexpr const char* Entry = "RsSquishTable";
};

// The library's names as rsdds.cpp uses them, inside namespace rs.
namespace squish {

using ::squish::kBc4;
using ::squish::kBc5;
using ::squish::kColourClusterFit;
using ::squish::kColourIterativeClusterFit;
using ::squish::kColourRangeFit;
using ::squish::kDxt1;
using ::squish::kDxt3;
using ::squish::kDxt5;
using ::squish::u8;

inline void Decompress(u8* Rgba, const void* Block, int Flags) {
    ModuleTable<TSquishModule>().Decompress(Rgba, Block, Flags);
}
inline void DecompressImage(u8* Rgba, int Width, int Height, int Pitch, const void* Blocks, int Flags) {
    ModuleTable<TSquishModule>().DecompressImage(Rgba, Width, Height, Pitch, Blocks, Flags);
}
inline int GetStorageRequirements(int Width, int Height, int Flags) {
    return ModuleTable<TSquishModule>().GetStorageRequirements(Width, Height, Flags);
}
inline void CompressImage(const u8* Rgba, int Width, int Height, void* Blocks, int Flags,
                          float* Metric = nullptr) {
    ModuleTable<TSquishModule>().CompressImage(Rgba, Width, Height, Blocks, Flags, Metric);
}

} // namespace squish

} // namespace rs
