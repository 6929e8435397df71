// libFuzzer target for the print settings record (TIOPrintPreviewParams::LoadFromStream):
// records of the current form ("RSPP", version 81) and of the oldest form without magic.
//
// Checked: only the read error of a short stream is raised; the reader never moves past
// the end of the stream (a length in the first bytes is never believed); whatever was read
// saves as a record of the current form that reads back to the same bytes.
//
// Build and run (from the repository root; each command on one line):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target printparams_fuzz
//   build/fuzz/tests/fuzz/printparams_fuzz -max_total_time=600 /tmp/printparams_corpus
//     tests/fuzz/corpus/printparams
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "classes.h"
#include "fuzz_check.h"
#include "rsprintparams.h"

using namespace rs;

namespace printparams_fuzz {

std::vector<uint8_t> Saved(const TIOPrintPreviewParams& P) {
    TMemoryStream m;
    P.SaveToStream(m);
    const auto* b = static_cast<const uint8_t*>(m.Memory());
    return {b, b + m.Size()};
}

} // namespace printparams_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TMemoryStream m;
    if (Size > 0)
        m.WriteBuffer(Data, static_cast<int64_t>(Size));
    m.SetPosition(0);
    TIOPrintPreviewParams p;
    try {
        p.LoadFromStream(m);
    } catch (const EReadError&) {
    }
    if (m.Position() > static_cast<int64_t>(Size))
        rs::fuzz::Fail("read past the stream");

    const std::vector<uint8_t> once = printparams_fuzz::Saved(p);
    if (once.size() != 132)
        rs::fuzz::Fail("a saved record is not 132 bytes");
    TMemoryStream again;
    again.WriteBuffer(once.data(), static_cast<int64_t>(once.size()));
    again.SetPosition(0);
    TIOPrintPreviewParams q;
    q.LoadFromStream(again);
    if (printparams_fuzz::Saved(q) != once)
        rs::fuzz::Fail("a saved record does not read back");
    return 0;
}
