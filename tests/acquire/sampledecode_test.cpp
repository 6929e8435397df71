// Video samples into bitmaps, against ffmpeg: the same test picture stored by ffmpeg in each
// subtype's layout (packed, padded rows, bottom-up) decodes to the picture ffmpeg itself
// converts from those bytes; short buffers change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "file_util.h"
#include "fuzz_seeds.h"
#include "required_tool.h"
#include "rsmmf.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::sampledecode_test {

using namespace rs::test;

constexpr int W = 96, H = 54;
// ffmpeg's own conversion with each pixel taking its block's chroma sample, rounded
// accurately: the conversion the decoders do, so only the arithmetic's rounding can differ.
const char* const kSwsFlags = "neighbor+full_chroma_int+accurate_rnd";

struct TLayout {
    const char* SubType;
    const char* PixFmt;
    // Planes: bytes per row at the packed pitch, rows, and the divisor from the luma pitch.
    struct TPlane {
        int RowBytes, Rows, PitchDiv;
    };
    std::vector<TPlane> Planes;
    // Largest difference from ffmpeg's own conversion in any channel (0: exact). The YUV
    // subtypes differ by one level at most: the integer arithmetic of YUY2 and NV12 truncates
    // where ffmpeg rounds, and I420's factors are rounded to three places.
    int Tolerance;
};

const std::vector<TLayout>& Layouts() {
    static const std::vector<TLayout> l = {
        {"RGB24", "bgr24", {{W * 3, H, 1}}, 0},
        {"RGB32", "bgra", {{W * 4, H, 1}}, 0},
        {"YUY2", "yuyv422", {{W * 2, H, 1}}, 1},
        {"I420", "yuv420p", {{W, H, 1}, {W / 2, H / 2, 2}, {W / 2, H / 2, 2}}, 1},
        {"NV12", "nv12", {{W, H, 1}, {W, H / 2, 1}}, 1},
    };
    return l;
}

// The frame in Layout at luma Pitch (0: packed), planes top-down, or each plane's rows in
// reverse order for a bottom-up buffer.
std::vector<uint8_t> Repack(const TLayout& L, const std::vector<uint8_t>& Packed, int Pitch, bool BottomUp) {
    std::vector<uint8_t> out;
    size_t src = 0;
    for (const auto& p : L.Planes) {
        const int pitch = Pitch ? Pitch / p.PitchDiv : p.RowBytes;
        const size_t base = out.size();
        out.resize(base + static_cast<size_t>(pitch) * p.Rows, 0xA5);
        for (int r = 0; r < p.Rows; ++r) {
            const int dest = BottomUp ? p.Rows - 1 - r : r;
            std::memcpy(out.data() + base + static_cast<size_t>(dest) * pitch,
                        Packed.data() + src + r * p.RowBytes, p.RowBytes);
        }
        src += static_cast<size_t>(p.RowBytes) * p.Rows;
    }
    return out;
}

// The sample as the decoder harness reads it: the decoder's place in the registry, the
// frame's width, height and stride, then the buffer.
void SeedFuzzer(const std::string& SubType, int32_t Stride, const std::vector<uint8_t>& Buffer) {
    uint8_t index = 0;
    while (MFVideoSampleDecoders()[index]->GetSubType() != SubType)
        ++index;
    std::vector<uint8_t> seed{index};
    for (const uint32_t v : {uint32_t{W}, uint32_t{H}, static_cast<uint32_t>(Stride)})
        for (int i = 0; i < 4; ++i)
            seed.push_back(static_cast<uint8_t>(v >> (8 * i)));
    seed.insert(seed.end(), Buffer.begin(), Buffer.end());
    WriteFuzzSeed("mediasample", SubType + "_" + std::to_string(Stride), seed);
}

class SampleDecode : public ::testing::Test {
  protected:
    void SetUp() override { RS_REQUIRE_TOOLS("ffmpeg"); }
    // One frame of ffmpeg's test pattern in PixFmt, and ffmpeg's RGB of exactly those bytes.
    void Make(const TLayout& L, std::vector<uint8_t>& Raw, std::vector<uint8_t>& RGB) {
        const std::string raw = dir_.File(std::string(L.PixFmt) + ".raw"),
                          rgb = dir_.File(std::string(L.PixFmt) + ".rgb");
        const std::string size = std::to_string(W) + "x" + std::to_string(H);
        ASSERT_EQ(
            RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=1",
                     "-frames:v", "1", "-pix_fmt", L.PixFmt, "-f", "rawvideo", raw}),
            0);
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", L.PixFmt, "-s", size,
                           "-i", raw, "-sws_flags", kSwsFlags, "-pix_fmt", "rgb24", "-f", "rawvideo", rgb}),
                  0);
        Raw = ReadBytes(raw);
        RGB = ReadBytes(rgb);
        ASSERT_EQ(RGB.size(), static_cast<size_t>(W * H * 3));
    }
    TempDir dir_;
};

// The largest channel difference between the bitmap (blue first) and RGB (red first).
int MaxDifference(TRSBitmap& B, const std::vector<uint8_t>& RGB) {
    int worst = 0;
    for (int y = 0; y < H; ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(row[x * 3 + c] - RGB[(y * W + x) * 3 + 2 - c]));
    }
    return worst;
}

TEST_F(SampleDecode, EachSubTypePackedPaddedAndBottomUp) {
    for (const auto& L : Layouts()) {
        SCOPED_TRACE(L.SubType);
        std::vector<uint8_t> raw, rgb;
        ASSERT_NO_FATAL_FAILURE(Make(L, raw, rgb));
        const auto* decoder = FindMFVideoSampleDecoder(L.SubType);
        ASSERT_TRUE(decoder);
        const int packed = L.Planes[0].RowBytes;
        struct {
            int Pitch;
            bool BottomUp;
        } const cases[] = {{packed, false}, {packed + 64, false}, {packed, true}, {packed + 32, true}};
        // One bitmap for all: the first decode replaces it, the others write into it in place.
        TRSBitmap b;
        for (const auto& c : cases) {
            SCOPED_TRACE("pitch " + std::to_string(c.Pitch) + (c.BottomUp ? " bottom-up" : ""));
            const auto buffer = Repack(L, raw, c.Pitch == packed ? 0 : c.Pitch, c.BottomUp);
            ASSERT_TRUE(decoder->Decode(W, H, c.BottomUp ? -c.Pitch : c.Pitch, buffer.data(),
                                        static_cast<uint32_t>(buffer.size()), &b));
            ASSERT_EQ(b.Width(), W);
            ASSERT_EQ(b.Height(), H);
            EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs24RGB);
            SeedFuzzer(L.SubType, c.BottomUp ? -c.Pitch : c.Pitch, buffer);
            const int d = MaxDifference(b, rgb);
            EXPECT_LE(d, L.Tolerance);
            RecordProperty(std::string(L.SubType) + "_max_difference", d);
        }
    }
}

TEST_F(SampleDecode, ShortBuffersAndBadStridesTouchNothing) {
    for (const auto& L : Layouts()) {
        SCOPED_TRACE(L.SubType);
        std::vector<uint8_t> raw, rgb;
        ASSERT_NO_FATAL_FAILURE(Make(L, raw, rgb));
        const auto* decoder = FindMFVideoSampleDecoder(L.SubType);
        const int packed = L.Planes[0].RowBytes;
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(2, 2, TRSPixelFormat::rs24RGB));
        std::memset(b.GetScanLine(0), 0x11, 6);
        auto untouched = [&] {
            return b.Width() == 2 && b.Height() == 2 &&
                   static_cast<const uint8_t*>(b.GetScanLine(0))[5] == 0x11;
        };
        struct {
            int Stride;
            size_t Len;
        } const cases[] = {
            {packed, raw.size() - 1},  // one byte short
            {-packed, raw.size() - 1}, // the same bottom-up
            {packed + 64, raw.size()}, // padded rows claimed in a packed buffer
            {packed - 2, raw.size()},  // a pitch shorter than a row
            {0, raw.size()},           // no stride
            {packed, 0},               // no bytes
        };
        for (const auto& c : cases) {
            SCOPED_TRACE("stride " + std::to_string(c.Stride) + " length " + std::to_string(c.Len));
            EXPECT_FALSE(decoder->Decode(W, H, c.Stride, raw.data(), static_cast<uint32_t>(c.Len), &b));
            EXPECT_TRUE(untouched());
        }
        // A bitmap of the frame's size (written in place by a decode) keeps its pixels too.
        TRSBitmap same;
        ASSERT_TRUE(same.Allocate(W, H, TRSPixelFormat::rs24RGB));
        std::memset(same.GetScanLine(H - 1), 0x22, W * 3);
        EXPECT_FALSE(
            decoder->Decode(W, H, -packed, raw.data(), static_cast<uint32_t>(raw.size() - 1), &same));
        EXPECT_EQ(static_cast<const uint8_t*>(same.GetScanLine(H - 1))[W * 3 - 1], 0x22);
        // Sizes far beyond the buffer are refused before anything is allocated.
        EXPECT_FALSE(
            decoder->Decode(0x7FFFFFF0u, 0x7FFFFFF0u, 1, raw.data(), static_cast<uint32_t>(raw.size()), &b));
        EXPECT_TRUE(untouched());
    }
}

TEST_F(SampleDecode, SamplesChooseTheirDecoder) {
    const TLayout& L = Layouts()[4]; // NV12
    std::vector<uint8_t> raw, rgb;
    ASSERT_NO_FATAL_FAILURE(Make(L, raw, rgb));
    auto type = std::make_shared<TRSMediaType>();
    type->MajorType = TRSMFMajorType::mtVideo;
    type->SubType = MFSubTypeFromName("NV12");
    type->FrameSize = PackHalves(W, H);
    TRSMFReceivedSample s;
    s.StreamType = "Video";
    s.MediaType = type;
    // Two buffers are joined; the stride comes from the subtype and width.
    s.Buffers = {std::vector<uint8_t>(raw.begin(), raw.begin() + 1000),
                 std::vector<uint8_t>(raw.begin() + 1000, raw.end())};
    TRSBitmap b;
    ASSERT_TRUE(s.DecodeSample(&b));
    EXPECT_LE(MaxDifference(b, rgb), L.Tolerance);

    TRSBitmap untouched;
    s.StreamType = "Audio";
    EXPECT_FALSE(s.DecodeSample(&untouched));
    s.StreamType = "video";
    EXPECT_FALSE(s.DecodeSample(&untouched));
    s.StreamType = "Video";
    auto mjpg = std::make_shared<TRSMediaType>(*type);
    mjpg->SubType = MFSubTypeFromName("MJPG");
    mjpg->DefaultStride = W;
    s.MediaType = mjpg;
    EXPECT_FALSE(s.DecodeSample(&untouched)) << "no decoder for the subtype";
    EXPECT_TRUE(untouched.IsEmpty());
    // The decoders in their registered order.
    std::string order;
    for (const auto& d : MFVideoSampleDecoders())
        order += d->GetSubType() + " ";
    EXPECT_EQ(order, "RGB24 YUY2 I420 NV12 RGB32 ");
}

} // namespace rs::sampledecode_test
