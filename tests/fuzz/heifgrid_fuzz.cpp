// libFuzzer target for the HEIF grid and overlay reader (codecs/rsheifgrid.h): arbitrary bytes
// are read as a file's boxes for the grids and overlays of items 1 and 2 (and the auxiliary
// images that point to them) and for every one of the file, which are weighed as a decode
// would weigh them, and for the counts of items, references and property associations that
// decide whether the library may parse the file. What is found must lie in the bytes given.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target heifgrid_fuzz, seeds in corpus/heifgrid).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rsheifgrid.h"

using namespace rs;

namespace {

void Check(const std::vector<THeifGridInfo>& Found, size_t Size) {
    for (const THeifGridInfo& g : Found) {
        if (g.Valid && (g.TileBytes > static_cast<int64_t>(Size) || g.LeastTileBytes > g.TileBytes ||
                        g.Tiles != int64_t{g.Rows} * g.Columns || g.Tiles <= 0))
            std::abort();
        HeifGridFits(g, 12);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const uint32_t item : {1u, 2u})
        Check(ReadHeifGrids(data, size, item), size);
    Check(ReadEveryHeifGrid(data, size), size);
    // Every entry counted takes at least a byte of the file.
    const THeifItemCounts n = ReadHeifItemCounts(data, size);
    const auto bytes = static_cast<int64_t>(size);
    if (n.Items < 0 || n.Items > bytes || n.References < 0 || n.References > bytes || n.Associations < 0 ||
        n.Associations > bytes || (!n.Found && (n.Items != 0 || n.References != 0 || n.Associations != 0)))
        std::abort();
    HeifItemCountsFit(n);
    return 0;
}
