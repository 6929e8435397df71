// libFuzzer target for the HEIF grid reader (codecs/rsheifgrid.h): arbitrary bytes are read as a
// file's boxes for the grids of items 1 and 2 (and the auxiliary images that point to them),
// which are weighed as a decode would weigh them. What is found must lie in the bytes given.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target heifgrid_fuzz, seeds in corpus/heifgrid).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rsheifgrid.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const uint32_t item : {1u, 2u}) {
        for (const THeifGridInfo& g : ReadHeifGrids(data, size, item)) {
            if (g.Valid && (g.TileBytes > static_cast<int64_t>(size) || g.LeastTileBytes > g.TileBytes ||
                            g.Tiles != int64_t{g.Rows} * g.Columns))
                std::abort();
            HeifGridFits(g, 12);
        }
    }
    return 0;
}
