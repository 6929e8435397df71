// Band-parallel format conversion: every band writes its own rows only, and the result
// equals the one-band result (run under ThreadSanitizer with the other concurrency tests).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "bitmap_test_util.h"
#include "rsbwconvert.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {
namespace convert_threads_test {

using enum TRSPixelFormat;

TEST(ConvertThreads, BandsGiveTheOneBandResult) {
    InstallPixelFormatConversion();
    auto* s = GetGlobalSettings();
    // The settings object is global, so both values are put back at the end for whatever runs next
    // in this process.
    const int32_t savedThreads = s->ImageProcMaxThreads();
    const int64_t savedMin = s->ImageProcThreadsMinSize();
    // 257 rows do not divide evenly by four (4 * 64 + 1), so four bands cannot all be the same
    // height.
    TRSBitmap src(301, 257, rs24RGB);
    std::mt19937 rng(9);
    for (int32_t y = 0; y < src.Height(); ++y) {
        auto* r = static_cast<uint8_t*>(src.GetScanLine(y));
        for (int32_t i = 0; i < src.Width() * 3; ++i)
            r[i] = static_cast<uint8_t>(rng());
    }
    for (const TRSPixelFormat to : {rs8g, rs32RGB, rsCMYK, rs48RGB, rs8p, rs1g}) {
        SCOPED_TRACE(static_cast<int>(to));
        std::vector<uint8_t> results[2];
        for (int one = 0; one < 2; ++one) {
            s->SetImageProcMaxThreads(one ? 1 : 4);
            // Pass 0 allows four threads and a minimum size of 1, so this small image is split;
            // pass 1 rules splitting out through both settings.
            s->SetImageProcThreadsMinSize(one ? std::numeric_limits<int64_t>::max() : 1);
            TRSBitmap b(&src);
            // Thresholding decides each pixel by itself; error diffusion would carry state from
            // row to row across band borders.
            b.SetDefaultDitherMethod(TRSDitherMethod::rsThreshold);
            b.SetPixelFormat(to);
            results[one] = test::UsedRowBytes(b);
        }
        // A non-fatal check, so a mismatch still reaches the restoring calls below.
        EXPECT_EQ(results[0], results[1]);
    }
    s->SetImageProcMaxThreads(savedThreads);
    s->SetImageProcThreadsMinSize(savedMin);
}

} // namespace convert_threads_test
} // namespace rs
