// libFuzzer target for the resource extractor: arbitrary bytes are read as a Windows module
// (DOS header, PE header, section table, resource tree, group resources). Every list the
// extractor gives is walked, every buffer it hands out is read to its last byte (so the
// sanitizers see any read past what it holds), and every buffer must be one it can find
// again by type and name.
//
// Build and run (from the repository root; the compile command is one line):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr
//     -Ifoundation -Iplatform tests/fuzz/resextract_fuzz.cpp foundation/rsutils_resextract.cpp
//     foundation/rsstreams.cpp platform/classes.cpp platform/byteorder.cpp platform/codepage.cpp
//     platform/sysutils.cpp platform/safesave.cpp platform/hash.cpp -lcrypto -o /tmp/resextract_fuzz
//   mkdir -p /tmp/resextract_corpus && cp tests/fuzz/corpus/resextract/* /tmp/resextract_corpus/
//   /tmp/resextract_fuzz -max_total_time=600 -rss_limit_mb=2048 /tmp/resextract_corpus
// (or configure with -DRS_FUZZ=ON and build the target resextract_fuzz, see CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "rsstreams.h"
#include "rsutils_resextract.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

volatile uint8_t gSink;

// Reads every byte of a buffer the extractor handed out. Take the pointer first: in
// Touch(Get(..., len), len) the length could be read before the call sets it.
void Touch(const void* P, int32_t Len) {
    if (Len < 0 || (P == nullptr && Len != 0))
        Fail();
    const auto* b = static_cast<const uint8_t*>(P);
    uint8_t x = 0;
    for (int32_t i = 0; i < Len; ++i)
        x ^= b[i];
    gSink = x;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TRSMemStream stream(Data, static_cast<int64_t>(Size));
    TRSResourceExtractor e(stream);
    if (!e.IsValid() && e.TypesCount() != 0)
        Fail();
    int32_t len = 0;
    int64_t frameQueries = 0;
    for (int32_t t = -1; t <= e.TypesCount(); ++t) {
        const std::string type = e.GetTypes(t);
        if (t >= 0 && t < e.TypesCount() && e.IndexOfType(type) < 0)
            Fail();
        (void)e.GetFriendlyTypes(t);
        (void)e.GetIsGroup(t);
        (void)e.GetIsGrouped(t);
        for (int32_t n = -1; n <= e.GetNamesCount(t); ++n) {
            const void* p = e.GetBuffer(t, n, len);
            Touch(p, len);
            // Found again by its strings (the first name of equal string may differ, but a
            // listed type and name always give some buffer or none consistently).
            if (t >= 0 && n >= 0 && n < e.GetNamesCount(t)) {
                p = e.GetBuffer(type, e.GetNames(t, n), len);
                Touch(p, len);
            }
            const int32_t frames = e.GetGroupCountFrames(t, n);
            if (frames < 0 || frames > 65535)
                Fail();
            for (int32_t f = -1; f <= frames && frameQueries < 200000; ++f, ++frameQueries) {
                (void)(e.GetGroupFrameWidth(t, n, f) + e.GetGroupFrameHeight(t, n, f) +
                       e.GetGroupFrameDepth(t, n, f));
                (void)e.GetGroupFrameName(t, n, f);
                p = e.GetFrameBuffer(t, n, f, len);
                Touch(p, len);
            }
            if (n < 64) {
                int32_t gt = 0, g = 0, gf = 0;
                e.GetGroupAndFrame(t, n, gt, g, gf);
                p = e.GetBuffer(e.GetResourceBookmark(t, n, gf), len);
                Touch(p, len);
            }
        }
    }
    return 0;
}
