// libFuzzer target for the frame count of a stream as the codecs read it
// (GetWICStreamFrameCount): arbitrary bytes, from a start position taken from the first byte,
// are detected and counted by their type's own routine (TIFF directories, GIF frames, icon
// entries, DCX table, PDF page tree, the imaging layer's containers): their records' counts. Nothing may
// raise, read outside the data or allocate much; the stream is left where it was; the count is never negative
// and never more than one per 8 bytes after the start (at least 1 allowed).
//
// Build and run (from the repository root), see tests/fuzz/CMakeLists.txt:
//   cmake --build build/fuzz --target framecount_fuzz
//   build/fuzz/tests/fuzz/framecount_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/framecount
// The seeds in corpus/framecount are small multi-frame files (TIFF, GIF, ICO, DCX, PDF, WebP)
// and single images, each with one leading byte (the start position: 0).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "classes.h"
#include "fuzz_check.h"
#include "rsimaging.h"
#include "rspdfwrite_records.h"
#include "rsstartup.h"
#include "rsstreams.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool started = [] {
        RegisterCodecsUnits();
        RegisterPDFWriteRecordUnit(); // the PDF record counts the page tree
        static TRSStaticUnitsScope units;
        return true;
    }();
    (void)started;
    if (Size < 1)
        return 0;
    std::vector<uint8_t> bytes(Data + 1, Data + Size);
    const int64_t start = std::min<int64_t>(Data[0] & 0x0F, static_cast<int64_t>(bytes.size()));
    TBytesStream stream(bytes);
    stream.SetPosition(start);
    const int32_t count = GetWICStreamFrameCount(stream);
    const int64_t room = std::max<int64_t>(1, (static_cast<int64_t>(bytes.size()) - start) / 8);
    if (count < 0 || count > room)
        rs::fuzz::Fail("a count beyond the bytes");
    if (stream.Position() != start)
        rs::fuzz::Fail("the position moved");
    // The same bytes give the same count.
    if (GetWICStreamFrameCount(stream) != count)
        rs::fuzz::Fail("a second count differs");
    return 0;
}
