// Video frames through the I/O component: frames of a file made by ffmpeg, AVIs written from
// bitmaps read by ffprobe, the calls' errors and the file put in place only at the close.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forked_child.h"
#include "input_memory_bound.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "video_tools.h"

namespace video_frames_test {

using namespace rs;
using rs::test::RunTool;
using rs::test::RunToolCapture;
using rs::test::TempDir;

using rs::test::FfmpegFrameRGB;
using rs::test::FfprobeStream;
using rs::test::ReadBytes;

// The bitmap's pixels as red, green, blue bytes.
std::vector<uint8_t> RGBOf(TRSBitmap& B) {
    std::vector<uint8_t> r;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const TRGB*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x)
            r.insert(r.end(), {row[x].r, row[x].g, row[x].b});
    }
    return r;
}

TEST(VideoFrames, ReadsFramesAsFfmpegDecodesThem) {
    ASSERT_TRUE(rs::test::ToolsInstalled({"ffmpeg", "ffprobe"}));
    TempDir dir;
    std::string avi = dir.File("clip.avi");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                       "testsrc2=size=64x48:rate=25:duration=0.48", "-c:v", "mjpeg", avi}),
              0);
    TRastrumIO io;
    EXPECT_FALSE(io.IsOpenAVI());
    EXPECT_EQ(io.OpenAVIFile(avi), 12);
    EXPECT_FALSE(io.Aborting());
    EXPECT_TRUE(io.IsOpenAVI());
    EXPECT_EQ(io.Params().ImageCount(), 12);
    EXPECT_EQ(io.Params().FileType(), 0);
    EXPECT_DOUBLE_EQ(io.Params().AVI_FrameDelayTime(), 40.0);
    for (int32_t n : {11, 0, 6}) {
        ASSERT_TRUE(io.LoadFromAVI(n)) << n;
        TRSBitmap& b = *io.RSBitmap();
        EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs24RGB);
        EXPECT_EQ(io.Params().Width(), 64);
        EXPECT_EQ(io.Params().ImageIndex(), n);
        EXPECT_TRUE(RGBOf(b) == FfmpegFrameRGB(dir, avi, n)) << n;
    }
    // A bitmap kept in file storage takes the frame's rows too.
    io.RSBitmap()->Clear();
    io.RSBitmap()->SetMinFileSize(0);
    io.RSBitmap()->SetLocation(TRSLocation::rsFile);
    ASSERT_TRUE(io.LoadFromAVI(5));
    EXPECT_EQ(io.RSBitmap()->Location(), TRSLocation::rsFile);
    EXPECT_EQ(io.RSBitmap()->Memory(), nullptr);
    EXPECT_TRUE(RGBOf(*io.RSBitmap()) == FfmpegFrameRGB(dir, avi, 5));
    io.RSBitmap()->SetLocation(TRSLocation::rsMemory);
    ASSERT_TRUE(io.LoadFromAVI(6));
    // Out of range: false, the bitmap as it was.
    std::vector<uint8_t> before = RGBOf(*io.RSBitmap());
    for (int32_t n : {12, -1, 1000}) {
        EXPECT_FALSE(io.LoadFromAVI(n)) << n;
        EXPECT_TRUE(io.Aborting());
    }
    EXPECT_TRUE(RGBOf(*io.RSBitmap()) == before);
    io.CloseAVIFile();
    EXPECT_FALSE(io.IsOpenAVI());
    EXPECT_FALSE(io.LoadFromAVI(0));

    // Not a video: 0 with Aborting; the media-file calls read the same way.
    std::string text = dir.File("t.avi");
    std::ofstream(text) << "RIFF....AVI nothing";
    EXPECT_EQ(io.OpenAVIFile(text), 0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.OpenMediaFile(text), 0);
    EXPECT_EQ(io.OpenMediaFile(avi), 12);
    EXPECT_TRUE(io.IsOpenMediaFile());
    ASSERT_TRUE(io.LoadFromMediaFile(3));
    EXPECT_DOUBLE_EQ(io.Params().MEDIAFILE_FrameDelayTime(), 40.0);
    EXPECT_FALSE(io.LoadFromMediaFile(12));
    io.CloseMediaFile();
    EXPECT_FALSE(io.LoadFromMediaFile(3));
}

TEST(VideoFrames, AsynchronousLoadReportsItsStart) {
    ASSERT_TRUE(rs::test::ToolsInstalled({"ffmpeg"}));
    TempDir dir;
    std::string avi = dir.File("clip.avi");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                       "testsrc2=size=32x16:rate=25:duration=0.2", "-c:v", "mjpeg", avi}),
              0);
    TRSBitmap target;
    auto io = TRastrumIO::CreateFromBitmap(&target);
    io->SetAsyncMode(true);
    ASSERT_EQ(io->OpenAVIFile(avi), 5);
    EXPECT_TRUE(io->LoadFromAVI(2)); // started on a worker
    io->WaitThreads(false);
    ASSERT_NE(io->LastAsyncCall(), nullptr);
    EXPECT_TRUE(io->LastAsyncCall()->Result().Succeeded());
    EXPECT_EQ(target.Width(), 32);
    EXPECT_EQ(target.Height(), 16);
}

// A frame is held once: converted into the bitmap's rows, not into a frame of its own first and
// then copied. A black 8000 x 6000 1-bit PNG frame (a few kilobytes of zlib data, a valid
// picture) needs its 144 MB bitmap; the load, child process and media libraries included,
// stays within that and 64 MiB, where a second copy of the frame would add 144 MB more.
TEST(VideoFrames, AFrameIsConvertedIntoTheBitmapsRows) {
    ASSERT_TRUE(rs::test::ToolsInstalled({"ffmpeg"}));
    TempDir dir;
    std::string avi = dir.File("big.avi");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=black:s=8000x6000:r=25:d=0.04",
                       "-c:v", "png", "-pix_fmt", "monob", avi}),
              0);
    const rs::test::TNamedInput in{"8000 x 6000 PNG frame", ReadBytes(avi)};
    ASSERT_LT(in.Bytes.size(), size_t{64} << 10);
    const int64_t bitmap = int64_t{8000} * 6000 * 3;
    rs::test::ExpectEachInputWithinItsMemoryBound(
        "AVI frame", {in},
        [&](const std::vector<uint8_t>&) {
            TRastrumIO io;
            if (io.OpenAVIFile(avi) != 1 || !io.LoadFromAVI(0) || io.RSBitmap()->Width() != 8000)
                std::_Exit(3);
            const auto* row = static_cast<const TRGB*>(io.RSBitmap()->GetScanLine(5999));
            if (row[7999].r != 0 || row[7999].g != 0 || row[7999].b != 0)
                std::_Exit(4);
        },
        [&](const rs::test::TNamedInput& I) { return rs::test::InputByteBound(I) + bitmap; });
}

// A bitmap of W x H in the layout a case asks for.
void Fill(TRastrumIO& IO, int W, int H, int Frame, bool Alpha, bool Grey) {
    TRSBitmap& b = *IO.RSBitmap();
    ASSERT_TRUE(b.Allocate(W, H, TRSPixelFormat::rs24RGB));
    for (int y = 0; y < H; ++y) {
        auto* row = static_cast<TRGB*>(b.GetScanLine(y));
        for (int x = 0; x < W; ++x) {
            auto v = static_cast<uint8_t>(x * 8 + y * 4 + Frame * 30);
            row[x] =
                Grey ? TRGB{v, v, v} : TRGB{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(y * 10)};
        }
    }
    if (Alpha) {
        TRSBitmap* a = b.AlphaChannel();
        for (int y = 0; y < H; ++y) {
            auto* row = static_cast<uint8_t*>(a->GetScanLine(y));
            for (int x = 0; x < W; ++x)
                row[x] = static_cast<uint8_t>(x * 16);
        }
    }
    IO.Params().SetWidth(W);
    IO.Params().SetHeight(H);
    IO.Params().SetBitsPerSample(8);
    IO.Params().SetSamplesPerPixel(Grey ? 1 : 3);
}

struct TAviCase {
    const char* Name;
    const char* Codec;
    bool Grey, Alpha, Wav;
    const char* ProbeCodec;
    const char* PixFmt;
};

const TAviCase kAviCases[] = {
    {"paletted8", "DIB ", true, false, false, "rawvideo", "pal8"},
    {"rgb24", "DIB ", false, false, false, "rawvideo", "bgr24"},
    {"rgb32_alpha", "DIB ", false, true, false, "rawvideo", "bgra"},
    {"mjpg", "MJPG", false, false, false, "mjpeg", ""},
    {"mjpg_wav", "MJPG", false, false, true, "mjpeg", ""},
    {"ffv1_wav", "FFV1", false, false, true, "ffv1", ""},
};

class VideoFramesWrite : public ::testing::TestWithParam<TAviCase> {};

TEST_P(VideoFramesWrite, FfprobeShowsCodecRateCountAndSound) {
    ASSERT_TRUE(rs::test::ToolsInstalled({"ffmpeg", "ffprobe"}));
    const TAviCase& c = GetParam();
    TempDir dir;
    std::string wav = dir.File("sound.WAV");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "pcm_s16le",
                       "-f", "wav", wav}),
              0);
    std::string out = dir.File("out.avi");
    std::ofstream(out) << "the old file";
    TRastrumIO io;
    Fill(io, 32, 24, 0, c.Alpha, c.Grey);
    ASSERT_EQ(io.CreateAVIFile(out, 29.97, c.Codec, c.Wav ? wav : ""), TRSCreateAVIFileResult::rsaviOK);
    for (int i = 0; i < 3; ++i) {
        Fill(io, 32, 24, i, c.Alpha, c.Grey);
        io.SaveToAVI();
        EXPECT_FALSE(io.Aborting()) << i;
    }
    // Nothing replaces the old file before the close.
    EXPECT_TRUE(ReadBytes(out) ==
                std::vector<uint8_t>({'t', 'h', 'e', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'}));
    io.CloseAVIFile();
    std::string v = FfprobeStream(out, "v:0", "codec_name,pix_fmt,r_frame_rate,nb_read_frames");
    EXPECT_NE(v.find(std::string("codec_name=") + c.ProbeCodec + "\n"), std::string::npos) << v;
    EXPECT_NE(v.find("r_frame_rate=2997/100\n"), std::string::npos) << v;
    EXPECT_NE(v.find("nb_read_frames=3\n"), std::string::npos) << v;
    if (*c.PixFmt) {
        EXPECT_NE(v.find(std::string("pix_fmt=") + c.PixFmt + "\n"), std::string::npos) << v;
    }
    std::string a = FfprobeStream(out, "a", "codec_name");
    EXPECT_EQ(a, c.Wav ? "codec_name=pcm_s16le\n" : "") << a;
    // Only the files the test made are left.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"out.avi", "sound.WAV"}));
    // A raw frame reads back as it was sent (grey through the palette).
    if (std::string(c.Codec) == "DIB ") {
        TRastrumIO back;
        ASSERT_EQ(back.OpenAVIFile(out), 3);
        ASSERT_TRUE(back.LoadFromAVI(2));
        TRastrumIO sent;
        Fill(sent, 32, 24, 2, false, c.Grey);
        // A paletted frame holds the image as the palette conversion gives it.
        if (c.Grey) {
            ASSERT_TRUE(ConvertPixelFormat(*sent.RSBitmap(), TRSPixelFormat::rs8p));
            ASSERT_TRUE(ConvertPixelFormat(*sent.RSBitmap(), TRSPixelFormat::rs24RGB));
        }
        std::vector<uint8_t> got = RGBOf(*back.RSBitmap()), want = RGBOf(*sent.RSBitmap());
        ASSERT_EQ(got.size(), want.size());
        size_t diff = 0;
        for (size_t k = 0; k < got.size(); ++k)
            diff += got[k] != want[k];
        EXPECT_EQ(diff, 0u) << "first " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << " vs "
                            << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, VideoFramesWrite, ::testing::ValuesIn(kAviCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(VideoFrames, WritingErrors) {
    TempDir dir;
    std::string out = dir.File("out.avi");
    TRastrumIO io;
    Fill(io, 16, 16, 0, false, false);
    struct TRaise {
        const char* Codec;
        const char* Wav;
        const char* Message;
    };
    for (const TRaise& r : std::vector<TRaise>{{"MJPG", "sound.mp3", "Only WAV supported for AVI audio"},
                                               {"MJPG", "sound", "Only WAV supported for AVI audio"},
                                               {"", "", "Unsupported operation"}}) {
        try {
            io.CreateAVIFile(out, 25, r.Codec, *r.Wav ? dir.File(r.Wav) : "");
            ADD_FAILURE() << r.Wav << " did not raise";
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), r.Message);
        }
    }
    EXPECT_THROW(io.MediaFoundationSourceReader(), ERSException) << "no maker installed";
    EXPECT_THROW(io.DShowParams(), ERSException);
    for (const char* codec : {"H264", "ABCD"}) {
        EXPECT_EQ(io.CreateAVIFile(out, 25, codec), TRSCreateAVIFileResult::rsaviNOCOMPRESSOR) << codec;
        EXPECT_TRUE(io.Aborting());
    }
    EXPECT_TRUE(dir.Entries().empty());
    // SaveToAVI without a file does nothing.
    io.SaveToAVI();
    EXPECT_TRUE(dir.Entries().empty());

    // A sound file that is missing or not a sound file: the close raises, the old file stays.
    std::ofstream(out) << "old";
    std::string notSound = dir.File("notes.wav");
    std::ofstream(notSound) << "no sound here";
    for (const std::string& wav : {dir.File("missing.wav"), notSound}) {
        ASSERT_EQ(io.CreateAVIFile(out, 25, "MJPG", wav), TRSCreateAVIFileResult::rsaviOK);
        io.SaveToAVI();
        try {
            io.CloseAVIFile();
            ADD_FAILURE() << wav << " did not raise";
        } catch (const ERSException& e) {
            EXPECT_STREQ(e.what(), "Unable to open WAV file");
        }
        EXPECT_TRUE(ReadBytes(out) == std::vector<uint8_t>({'o', 'l', 'd'}));
    }
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"out.avi", "notes.wav"}));

    // A frame of another size than the stream's is refused.
    ASSERT_EQ(io.CreateAVIFile(out, 25, "DIB "), TRSCreateAVIFileResult::rsaviOK);
    io.SaveToAVI();
    EXPECT_FALSE(io.Aborting());
    ASSERT_TRUE(io.RSBitmap()->Allocate(8, 8, TRSPixelFormat::rs24RGB));
    io.SaveToAVI();
    EXPECT_TRUE(io.Aborting());
    io.CloseAVIFile();
    EXPECT_NE(FfprobeStream(out, "v:0", "nb_read_frames").find("nb_read_frames=1"), std::string::npos);
}

} // namespace video_frames_test
