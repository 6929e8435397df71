// libFuzzer target for the metadata queries: arbitrary bytes are opened as a directory tree
// (plain and behind "/app1"), every query of the imaging layer's parameters runs over it (the
// maker note and the thumbnail among them), and single queries of each directory and the
// thumbnail's stream must answer values that lie within the bytes.
//
// Build and run (from the repository root; the libraries of a clang build with RS_FUZZ=ON,
// see tests/fuzz/CMakeLists.txt):
//   cmake --build build/fuzz --target metaquery_fuzz
//   mkdir -p /tmp/metaquery_corpus && cp tests/fuzz/corpus/metaquery/* /tmp/metaquery_corpus/ &&
//   build/fuzz/tests/fuzz/metaquery_fuzz -max_total_time=600 -rss_limit_mb=2048 /tmp/metaquery_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rsioparams.h"
#include "rsmetaquery.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool app1 : {false, true}) {
        TRSMetadataQueryReader r;
        if (!r.Open(data, size, app1))
            continue;
        TIOParams p;
        ReadMetadataQueries(r, p, app1 ? 3 : 0);
        const std::string prefix = r.Prefix();
        if (r.Query(prefix + "/thumb").Bytes.size() > size)
            std::abort();
        for (const char* dir : {"/ifd", "/ifd/exif", "/ifd/gps", "/ifd/exif/interop", "/thumb"})
            for (uint16_t tag : {uint16_t{0}, uint16_t{2}, uint16_t{271}, uint16_t{282}, uint16_t{700},
                                 uint16_t{37510}, uint16_t{40091}}) {
                const TRSMetaValue v = r.Query(prefix + dir + "/{ushort=" + std::to_string(tag) + "}");
                // A value never holds more than the bytes could.
                if (v.Items.size() + v.Reals.size() > size || v.Bytes.size() > size ||
                    v.Text.size() > 3 * size)
                    std::abort();
                (void)MetaBytes(v);
                (void)MetaXPText(v);
            }
    }
    return 0;
}
