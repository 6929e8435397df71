// libFuzzer target for the parameter record (TIOParams::LoadFromStream), the embedded TIFF
// metadata block included. The input is read once with the magic check and once without
// (as a record that starts at its version).
//
// Checked: nothing but EReadError and ERSException leaves the reader; a record that loads is
// written again, that copy loads, and a further round trip writes the same bytes (outside
// the metadata block, whose EXIF rationals are approximated).
//
// Build and run (from the repository root; each command on one line):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target ioparamsstream_fuzz
//   build/fuzz/tests/fuzz/ioparamsstream_fuzz -max_total_time=600 tests/fuzz/corpus/ioparamsstream
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsioparams.h"

using namespace rs;

namespace {

bool LoadOnce(const uint8_t* Data, size_t Size, bool Check, TIOParams& P) {
    TMemoryStream m;
    if (Size)
        m.WriteBuffer(Data, static_cast<int64_t>(Size));
    m.SetPosition(0);
    try {
        P.LoadFromStream(m, Check);
        return true;
    } catch (const EReadError&) {
    } catch (const ERSException&) {
    }
    return false;
}

// The record without its metadata block (the block's EXIF rationals are approximated as
// fractions on every save, so extreme values need not come back bit for bit).
std::vector<uint8_t> WithoutBlock(TMemoryStream& M) {
    const auto* d = static_cast<const uint8_t*>(M.Memory());
    const size_t n = static_cast<size_t>(M.Size());
    auto i32 = [&](size_t at) {
        return at + 4 <= n
                   ? static_cast<size_t>(static_cast<uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 |
                                                               static_cast<uint32_t>(d[at + 3]) << 24))
                   : size_t{0};
    };
    const size_t block = 27 + 2 * i32(23);
    const size_t after = std::min(n, block + 4 + i32(block));
    std::vector<uint8_t> out(d, d + std::min(block, n));
    out.insert(out.end(), d + after, d + n);
    return out;
}

void CheckStable(TIOParams& P) {
    TMemoryStream first;
    P.SaveToStream(first);
    TIOParams again;
    first.SetPosition(0);
    again.LoadFromStream(first, true); // what was written always loads
    TMemoryStream second;
    again.SaveToStream(second);
    TIOParams once_more;
    second.SetPosition(0);
    once_more.LoadFromStream(second, true);
    TMemoryStream third;
    once_more.SaveToStream(third);
    if (WithoutBlock(second) != WithoutBlock(third))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    for (bool check : {true, false}) {
        TIOParams p;
        if (LoadOnce(Data, Size, check, p))
            CheckStable(p);
    }
    return 0;
}
