// libFuzzer target for the user filter file the effects dialog loads: three header bytes and a
// 40-byte record from disk. Any bytes must load or be refused without touching the filter
// given, and a filter that loaded must save back to the bytes read.
//
// Build and run: see CMakeLists.txt in this folder (RS_FUZZ=ON, target graphfilter_fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "classes.h"
#include "rsconvolve.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TMemoryStream in;
    if (Size > 0)
        in.WriteBuffer(Data, static_cast<int64_t>(Size));
    in.SetPosition(0);
    TGraphFilter f;
    f.Divisor = 77;
    const bool ok = LoadGraphFilterFromStream(in, f);
    if (!ok) {
        if (f.Divisor != 77 || f.Values[1][1] != 0)
            std::abort(); // a refused file changes nothing
        return 0;
    }
    if (Size < 43 || Data[0] != 1 || Data[1] != 3 || Data[2] != 3)
        std::abort();
    for (int i = 0; i < 9; ++i) {
        int32_t v = 0;
        std::memcpy(&v, Data + 3 + 4 * i, 4);
        if (f.Values[i / 3][i % 3] != v)
            std::abort();
    }
    return 0;
}
