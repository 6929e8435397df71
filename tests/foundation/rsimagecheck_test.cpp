// The header check every image reader makes before allocating, and the byte store that
// grows with what a stream delivers.
#include "rsimagecheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "trickle_stream.h"

namespace rs {
namespace rsimagecheck_test {

using enum TRSReadResult;
using enum TRSCompressionKind;

// Holds a pixel budget for one scope. The budget is shared by the whole process, so a test that
// left it changed would affect the tests that run after it.
class ScopedBudget {
  public:
    // The member initialiser runs before the body, so fOld gets the old budget before the new one
    // is set.
    explicit ScopedBudget(int64_t Pixels) : fOld(ImagePixelBudget()) { SetImagePixelBudget(Pixels); }
    ~ScopedBudget() { SetImagePixelBudget(fOld); }

  private:
    int64_t fOld;
};

struct CheckCase {
    const char* name;
    TRSImageHeader header;
    // -1 stands for an unknown count, which turns off the checks against the data left, while the
    // size limits still apply.
    int64_t bytesLeft;
    TRSReadResult expected;
    int64_t dataBytes; // expected DataBytes (checked when not refused for the size)
};

// The defaults describe unpadded, byte-aligned rows. Stored = -1 leaves the frame size to be
// worked out from width, depth and alignment.
TRSImageHeader H(int64_t W, int64_t Ht, int32_t Bpp, TRSCompressionKind C = ckNone, int32_t Align = 8,
                 int64_t Stored = -1) {
    TRSImageHeader h;
    h.Width = W;
    h.Height = Ht;
    h.BitsPerPixel = Bpp;
    h.Compression = C;
    h.RowAlignBits = Align;
    h.StoredBytes = Stored;
    return h;
}

TEST(ImageCheck, HeadersAgainstTheLimitsAndTheBytesLeft) {
    constexpr int64_t big = int64_t{8192}; // 8192 x 8192 8-bit: 64 MiB, above the ratio-free size
    // A 3-pixel, 24-bit row takes 9 bytes, padded to 12 by 32-bit alignment, so two rows need 24;
    // with 8-bit alignment they need 18. A 9-pixel, 1-bit row rounds up to 2 bytes. In the planar
    // rows the given 24 bytes replace the 48 that 4 x 4 x 3 would yield. For deflate, 67108864 /
    // 1032 truncates to 65027, which falls 1000 bytes short when multiplied back, so the passing
    // case adds 1.
    const CheckCase cases[] = {
        {"zero width", H(0, 10, 8), 1000, irFailed, 0},
        {"negative height", H(10, -1, 8), 1000, irFailed, 0},
        {"width above 2^31 - 1", H(int64_t{1} << 31, 1, 1), -1, irFailed, 0},
        {"no bits", H(10, 10, 0), 1000, irFailed, 0},
        {"over the budget", H(100000, 100000, 24), -1, irFailed, 0},
        {"at the budget", H(int64_t{1} << 14, int64_t{1} << 14, 8), -1, irOK, int64_t{1} << 28},
        {"budget + 1 row", H(int64_t{1} << 14, (int64_t{1} << 14) + 1, 8), -1, irFailed, 0},
        {"a 150-megapixel camera image", H(14204, 10652, 24), -1, irOK, int64_t{14204} * 10652 * 3},
        {"stored, complete", H(3, 2, 24, ckNone, 32), 24, irOK, 24},
        {"stored, one byte short", H(3, 2, 24, ckNone, 32), 23, irIncomplete, 24},
        {"stored, nothing there", H(3, 2, 24), 0, irIncomplete, 18},
        {"stored, size unknown", H(3, 2, 24), -1, irOK, 18},
        {"1-bit rows round up", H(9, 2, 1), 4, irOK, 4},
        {"planar frame bytes given", H(4, 4, 24, ckNone, 8, 24), 24, irOK, 24},
        {"planar frame short", H(4, 4, 24, ckNone, 8, 24), 23, irIncomplete, 24},
        {"RLE small image, no data", H(1000, 1000, 8, ckRLE), 2, irOK, 1000000},
        {"RLE at 256:1", H(big, big, 8, ckRLE), big * big / 256, irOK, big * big},
        {"RLE beyond 256:1", H(big, big, 8, ckRLE), big * big / 256 - 1, irFailed, big * big},
        {"deflate at 1032:1", H(big, big, 8, ckDeflate), big * big / 1032 + 1, irOK, big * big},
        {"deflate beyond", H(big, big, 8, ckDeflate), big * big / 1032 - 1, irFailed, big * big},
        {"LZW beyond", H(big, big, 8, ckLZW), big * big / 2731 - 1, irFailed, big * big},
        {"JPEG within", H(big, big, 24, ckJPEG), big * big * 3 / 2048, irOK, big * big * 3},
        {"unbounded: any data", H(big, big, 1, ckUnbounded), 1, irOK, big * big / 8},
        {"compressed, size unknown", H(big, big, 8, ckRLE), -1, irOK, big * big},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRSImageCheck r = CheckImageHeader(c.header, c.bytesLeft);
        EXPECT_EQ(r.Result, c.expected);
        // A reason must be present for irIncomplete as well as irFailed, and empty only on irOK.
        EXPECT_EQ(std::string(r.Reason).empty(), c.expected == irOK) << r.Reason;
        // Zero marks headers refused for their size, where DataBytes is not compared. Ratio
        // failures and short data still have to report the full size.
        if (c.dataBytes > 0) {
            EXPECT_EQ(r.DataBytes, c.dataBytes);
        }
    }
}

TEST(ImageCheck, ThePixelBudgetIsASetting) {
    EXPECT_EQ(ImagePixelBudget(), RSDefaultImagePixelBudget);
    EXPECT_EQ(RSDefaultImagePixelBudget, int64_t{16384} * 16384);
    {
        ScopedBudget small(100);
        // 10 x 10 meets the budget of 100 exactly and passes, so the limit is inclusive; 10 x 11 =
        // 110 does not.
        EXPECT_EQ(CheckImageHeader(H(10, 10, 8), -1).Result, irOK);
        EXPECT_EQ(CheckImageHeader(H(10, 11, 8), -1).Result, irFailed);
        EXPECT_STREQ(CheckImageHeader(H(10, 11, 8), -1).Reason, "Image exceeds the pixel budget");
        SetImagePixelBudget(0); // back to the default
        EXPECT_EQ(ImagePixelBudget(), RSDefaultImagePixelBudget);
        SetImagePixelBudget(int64_t{1} << 40);
        EXPECT_EQ(CheckImageHeader(H(100000, 100000, 24), -1).Result, irOK);
    }
    // Proves that the destructor restores the earlier value even after the budget was changed
    // twice more inside the scope.
    EXPECT_EQ(ImagePixelBudget(), RSDefaultImagePixelBudget);
}

TEST(ImageCheck, RatioBoundsPerCoding) {
    EXPECT_EQ(MaxCompressionRatio(ckNone), 1);
    EXPECT_EQ(MaxCompressionRatio(ckRLE), 256);
    EXPECT_EQ(MaxCompressionRatio(ckLZW), 2731);
    EXPECT_EQ(MaxCompressionRatio(ckDeflate), 1032);
    EXPECT_EQ(MaxCompressionRatio(ckJPEG), 2048);
    // Zero means no ratio limit, not that nothing may be expanded.
    EXPECT_EQ(MaxCompressionRatio(ckUnbounded), 0);
}

// ---------------------------------------------------------------- TRSStagedBytes

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    // The i / 251 term shifts each run of 256 values, so the pattern repeats every 64256 bytes
    // rather than every 64 KiB. Chunks of that size that were swapped or dropped would therefore
    // show up in the comparison.
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

TEST(StagedBytes, TakesBackWhatArrivedInOrderAcrossChunks) {
    const std::string data = Pattern(3 << 20); // spans chunks of 64 KiB .. 1 MiB
    test::TrickleStream s(data, 70001);
    TRSStagedBytes st;
    ASSERT_TRUE(st.Append(s, 1000));
    ASSERT_TRUE(st.Append(s, static_cast<int64_t>(data.size()) - 1000));
    EXPECT_EQ(st.Size(), static_cast<int64_t>(data.size()));
    std::string back(data.size(), '\0');
    size_t at = 0;
    // The first two takes end exactly at byte 65536, the next reads one byte past it, and the last
    // asks for a full 1 MiB in one call.
    for (int64_t n : {int64_t{1}, int64_t{65535}, int64_t{1}, int64_t{200000}, int64_t{1} << 20}) {
        ASSERT_TRUE(st.Take(back.data() + at, n));
        at += static_cast<size_t>(n);
    }
    ASSERT_TRUE(st.Skip(10));
    // Skipped bytes never reach the buffer, so they are filled in from the source to let the final
    // comparison cover the whole string.
    std::memcpy(back.data() + at, data.data() + at, 10);
    at += 10;
    const int64_t rest = static_cast<int64_t>(data.size() - at);
    EXPECT_EQ(st.Size(), rest);
    // A refused Take must consume nothing, since the next call still expects all the remaining
    // bytes.
    EXPECT_FALSE(st.Take(back.data() + at, rest + 1)) << "more than held";
    ASSERT_TRUE(st.Take(back.data() + at, rest));
    EXPECT_EQ(back, data);
    EXPECT_EQ(st.Size(), 0);
    EXPECT_FALSE(st.Skip(1));
}

TEST(StagedBytes, AStreamThatEndsEarlyGivesWhatItHad) {
    const std::string data = Pattern(100000);
    test::TrickleStream s(data, 4096);
    TRSStagedBytes st;
    // Append reports failure but keeps the 100000 bytes that did arrive, and they can still be
    // taken.
    EXPECT_FALSE(st.Append(s, int64_t{1} << 40)) << "a terabyte was promised";
    EXPECT_EQ(st.Size(), 100000);
    std::string back(100000, '\0');
    ASSERT_TRUE(st.Take(back.data(), 100000));
    EXPECT_EQ(back, data);
    st.Clear();
    EXPECT_EQ(st.Size(), 0);
    // Asking for zero bytes succeeds even though the stream has already run out.
    EXPECT_TRUE(st.Append(s, 0));
}

} // namespace rsimagecheck_test
} // namespace rs
