// libFuzzer target for the PDF page count scan: arbitrary bytes as a PDF file. Nothing may
// raise, read outside the data or grow with it beyond the scan's fixed state; the count is
// never negative, the stream's position comes back, and the bytes handed out a few at a
// time give the same count.
//
// Build and run as every harness here (see CMakeLists.txt):
//   cmake --build build/fuzz --target pdfpagecount_fuzz
//   build/fuzz/tests/fuzz/pdfpagecount_fuzz -max_total_time=600 tests/fuzz/corpus/pdfpagecount
// The seeds are PDF files of our writer, of qpdf (with and without object streams) and of
// ghostscript, and small handmade page trees.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../common/trickle_stream.h"
#include "classes.h"
#include "fuzz_check.h"
#include "rspdfpagecount.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::vector<uint8_t> bytes(Data, Data + Size);
    TBytesStream s(bytes);
    const int64_t at = static_cast<int64_t>(Size / 2);
    s.SetPosition(at);
    const int32_t n = GetPDFPageCount(s, "");
    if (n < 0 || s.Position() != at)
        rs::fuzz::Fail("page count negative or position moved");
    rs::test::TrickleStream t(std::string(bytes.begin(), bytes.end()), 3);
    if (GetPDFPageCount(t, "") != n)
        rs::fuzz::Fail("count depends on the read size");
    return 0;
}
