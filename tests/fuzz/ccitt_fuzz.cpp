// libFuzzer target for the fax decoders: arbitrary bytes are decoded as modified Huffman,
// Group 3 one- and two-dimensional and Group 4 rows of a width taken from the first bytes,
// in both fill orders. Rows are never written beyond their bytes (the guard byte after each
// row stays), and decoding always moves on or ends.
//
// Build and run (from the repository root):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target ccitt_fuzz
//   build/fuzz/tests/fuzz/ccitt_fuzz -max_total_time=600 tests/fuzz/corpus/ccitt
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rsccitt.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 3)
        return 0;
    const int32_t width = 1 + ((Data[0] | (Data[1] << 8)) % 4000);
    const int32_t fillOrder = 1 + (Data[2] & 1);
    const uint8_t* d = Data + 3;
    const int64_t size = static_cast<int64_t>(Size - 3);
    const size_t rowBytes = static_cast<size_t>((width + 7) / 8);
    std::vector<uint8_t> row(rowBytes + 1), ref(rowBytes + 1, 0xFF);
    row[rowBytes] = ref[rowBytes] = 0xA5;
    std::vector<int32_t> changes;
    int64_t p1 = 0, p2 = 0, p3 = 0, p4 = 0, byte = 0;
    for (int r = 0; r < 64; ++r) {
        const int64_t q1 = CCITTDecodeMHRow(row.data(), d, size, fillOrder, p1, width);
        const int64_t q2 = CCITTDecode2DRow(row.data(), d, size, true, fillOrder, p2, ref.data(), width);
        const int64_t q3 = CCITTDecode2DRowRuns(row.data(), d, size, false, fillOrder, p3, changes, width);
        const int64_t q4 = CCITTDecode2DRowRuns(row.data(), d, size, true, fillOrder, p4, changes, width);
        if (byte < size)
            byte += CCITTDecodeMHAlignedRow(row.data(), d + byte, size - byte, fillOrder, width);
        if (row[rowBytes] != 0xA5 || ref[rowBytes] != 0xA5)
            std::abort();
        for (size_t i = 1; i < changes.size(); ++i)
            if (changes[i] < changes[i - 1] || changes[i] > width)
                std::abort();
        if (q1 < p1 || q2 < p2 || q3 < p3 || q4 < p4)
            std::abort(); // a row never moves back
        p1 = q1, p2 = q2, p3 = q3, p4 = q4;
    }
    return 0;
}
