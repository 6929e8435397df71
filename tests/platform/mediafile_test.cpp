// Video files frame by frame: frames and counts against the ffmpeg tools, written AVIs read
// back by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "mediafile.h"
#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "video_tools.h"

namespace mediafile_test {

using namespace rs;
using rs::test::RunTool;
using rs::test::RunToolCapture;
using rs::test::TempDir;

using rs::test::FfprobeStream;
using rs::test::ReadBytes;

// Only the tail is stripped: "25,\n" becomes "25", while leading blanks stay. The emptiness test
// must come first, because back() on an empty string is undefined.
std::string Trim(std::string S) {
    while (!S.empty() && (S.back() == '\n' || S.back() == '\r' || S.back() == ' ' || S.back() == ','))
        S.pop_back();
    return S;
}

// One source video to be made by ffmpeg. Rate stays text so that a fraction such as 30000/1001
// reaches ffmpeg exactly, and Codec holds the arguments put between the generated input and the
// output name. Name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct TSourceCase {
    const char* Name;
    const char* File;
    const char* Rate;
    std::vector<std::string> Codec;
};

// The H.264 entries have B-frames and key frames several frames apart, so decoding order differs
// from display order and most frames can be rebuilt only from an earlier key frame. Raw video and
// MJPEG store each frame by itself, which makes them the simple counterpart.
const TSourceCase kSources[] = {
    {"avi_raw_25", "raw.avi", "25", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}},
    {"avi_mjpeg_ntsc", "mjpeg.avi", "30000/1001", {"-c:v", "mjpeg", "-q:v", "3"}},
    {"mp4_h264_25", "h264.mp4", "25", {"-c:v", "libx264", "-g", "9", "-bf", "2", "-pix_fmt", "yuv420p"}},
    {"mkv_h264_ntsc",
     "h264.mkv",
     "30000/1001",
     {"-c:v", "libx264", "-g", "7", "-bf", "3", "-pix_fmt", "yuv444p"}},
    {"mkv_ffv1_ntsc", "ffv1.mkv", "30000/1001", {"-c:v", "ffv1", "-g", "5"}},
    {"avi_ffv1_25", "ffv1.avi", "25", {"-c:v", "ffv1", "-pix_fmt", "yuv420p"}},
};

class MediaReadTest : public ::testing::TestWithParam<TSourceCase> {};

// Frame Index read into rows of our own, stored bottom-up with a padded stride as a bitmap
// stores them, given back as red, green, blue bytes; the padding must stay untouched.
std::vector<uint8_t> ReadIntoBottomUpRows(TMediaReader& R, int64_t Index) {
    std::vector<uint8_t> rows;
    ptrdiff_t stride = 0;
    int32_t w = 0, h = 0;
    TMediaFrame f;
    // The receiver learns the frame's size only here, so the buffer is made inside the call. Its
    // pointer and stride go back through the reference parameters, and returning true accepts the
    // frame.
    f.Place = [&](int32_t W, int32_t H, uint8_t*& Rows, ptrdiff_t& Stride) {
        w = W, h = H;
        // Seven spare bytes make an uneven stride: a 96 pixel row takes 288 bytes and the stride
        // is 295. A reader that assumed packed or aligned rows would then write into the padding.
        stride = ptrdiff_t{W} * 3 + 7;
        rows.assign(static_cast<size_t>(stride * H), 0xA5);
        // The picture's top row lies last in the buffer and the negative stride walks back towards
        // its start. With 64 rows of 295 bytes the top row begins at offset 18585 and the bottom
        // row at 0.
        Rows = rows.data() + stride * (H - 1);
        Stride = -stride;
        return true;
    };
    // With a receiver in place the pixels go to its rows alone, so RGB must stay empty. Every
    // failure gives an empty vector, which the caller sees as a mismatch with the reference frame.
    if (!R.ReadFrame(Index, f) || !f.RGB.empty() || f.Width != w || f.Height != h)
        return {};
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < h; ++y) {
        // Undoes the bottom-up storage: picture row y is stored row h - 1 - y, so y = 0 reads the
        // last one.
        const uint8_t* row = rows.data() + stride * (h - 1 - y);
        for (int32_t x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        for (ptrdiff_t pad = ptrdiff_t{w} * 3; pad < stride; ++pad)
            if (row[pad] != 0xA5)
                return {};
    }
    return rgb;
}

// The expected count and pixels come from the ffmpeg tools and not from constants: 1.3 seconds at
// 25 frames a second is 32.5 frames, so the product of rate and duration does not settle the
// count.
TEST_P(MediaReadTest, CountAndFramesEqualFfmpeg) {
    ASSERT_TRUE(rs::test::ToolsInstalled({"ffmpeg", "ffprobe"}));
    const TSourceCase& c = GetParam();
    TempDir dir;
    std::string file = dir.File(c.File);
    // Order matters to ffmpeg, which applies options to the next file named: the lavfi options
    // belong before -i, the codec options after it and before the output file.
    std::vector<std::string> args = {
        "ffmpeg", "-v",    "error", "-y",
        "-f",     "lavfi", "-i",    std::string("testsrc2=size=96x64:rate=") + c.Rate + ":duration=1.3"};
    args.insert(args.end(), c.Codec.begin(), c.Codec.end());
    args.push_back(file);
    ASSERT_EQ(RunTool(args), 0);

    // nb_read_frames is what ffprobe counted while reading the stream, not the number the
    // container's header claims.
    std::string counted = FfprobeStream(file, "v:0", "nb_read_frames");
    ASSERT_EQ(counted.rfind("nb_read_frames=", 0), 0u) << counted;
    // 15 is the length of "nb_read_frames=", which the assertion above has found at the start;
    // stoll stops at the line end after the digits.
    int64_t expected = std::stoll(counted.substr(15));

    TMediaReader r;
    ASSERT_TRUE(r.Open(file));
    EXPECT_EQ(r.FrameCount(), expected);
    EXPECT_EQ(r.Width(), 96);
    EXPECT_EQ(r.Height(), 64);
    // With 32 frames the order below is 0, 16, 31, 3, 4, 17, 1: jumps ahead, a jump back, a step
    // to the direct neighbour, and another jump back. A reader that keeps its decoding position
    // has to get each of these moves right.
    int64_t n = r.FrameCount();
    // First, middle, last, back to an early one, then onward from there.
    for (int64_t i : {int64_t{0}, n / 2, n - 1, int64_t{3}, int64_t{4}, n / 2 + 1, int64_t{1}}) {
        SCOPED_TRACE("frame " + std::to_string(i));
        TMediaFrame f;
        ASSERT_TRUE(r.ReadFrame(i, f));
        EXPECT_EQ(f.Width, 96);
        EXPECT_EQ(f.Height, 64);
        std::vector<uint8_t> ref = rs::test::FfmpegFrameRGB(dir, file, i);
        ASSERT_EQ(ref.size(), f.RGB.size());
        EXPECT_TRUE(ref == f.RGB);
        // Converted straight into a receiver's rows: the same pixels, blue first.
        EXPECT_TRUE(ReadIntoBottomUpRows(r, i) == ref);
    }
    // The width of 7 is a marker no real frame here has. It must survive the failed reads, which
    // shows that they leave the caller's frame as it was. Index n is the first one past the end.
    TMediaFrame keep;
    keep.Width = 7;
    for (int64_t bad : {n, int64_t{-1}, n + 100})
        EXPECT_FALSE(r.ReadFrame(bad, keep)) << bad;
    EXPECT_EQ(keep.Width, 7);
    // A receiver that refuses the frame fails the read; nothing is handed out.
    int asked = 0;
    // Counts the question and then refuses through the comma operator. The count of exactly one
    // below shows that the reader neither skips the receiver nor asks it again.
    keep.Place = [&](int32_t, int32_t, uint8_t*&, ptrdiff_t&) { return ++asked, false; };
    EXPECT_FALSE(r.ReadFrame(0, keep));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(keep.Width, 7);
    EXPECT_TRUE(keep.RGB.empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, MediaReadTest, ::testing::ValuesIn(kSources),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(MediaReader, RefusesWhatIsNoVideoAndHonoursLimits) {
    ASSERT_TRUE(rs::test::ToolsInstalled({"ffmpeg"}));
    TempDir dir;
    std::string wav = dir.File("tone.wav");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.2", wav}), 0);
    std::string avi = dir.File("v.avi");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                       "testsrc2=size=64x48:rate=25:duration=0.4", "-c:v", "mjpeg", avi}),
              0);
    std::string list = dir.File("list.txt");
    // The list names a video that does open by itself, so a refusal can only concern the list. The
    // same holds for the two playlists below.
    std::ofstream(list) << "ffconcat version 1.0\nfile '" << avi << "'\n";
    std::string m3u = dir.File("list.m3u8");
    std::ofstream(m3u) << "#EXTM3U\n#EXTINF:1,\n" << avi << "\n";
    // A playlist by any name: the container demuxers do not take it and nothing it names is
    // opened.
    std::string hls = dir.File("holiday.mp4");
    std::ofstream(hls) << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n" << avi << "\n#EXT-X-ENDLIST\n";

    // One reader goes through all the refusals, so each failed open must leave it closed, with no
    // frames, and ready for the next attempt.
    TMediaReader r;
    for (const std::string& name : {dir.File("missing.avi"), wav, list, m3u, hls, dir.Path()}) {
        EXPECT_FALSE(r.Open(name)) << name;
        EXPECT_FALSE(r.IsOpen());
        EXPECT_EQ(r.FrameCount(), 0);
    }
    // A FIFO named like a video is refused at once, where the open waited for a writer (if it
    // still waits after 30 s, the test opens the writing end so that it ends, and fails).
    const std::string fifo = dir.File("clip.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The open runs in another thread with a reader of its own, since a blocked open would
    // otherwise hang the whole test with no way to end it.
    auto opening = std::async(std::launch::async, [&] {
        TMediaReader f;
        return f.Open(fifo);
    });
    const bool prompt = opening.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // When the open was prompt, the first wait returns at once and the loop body never runs.
    // Otherwise O_NONBLOCK keeps this side from blocking too: opening a FIFO for writing fails at
    // once while nobody reads it, and the loop tries again after 100 ms.
    while (opening.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); w >= 0)
            ::close(w);
    EXPECT_TRUE(prompt) << "the open waited for a writer";
    EXPECT_FALSE(opening.get());
    // Only the start of an AVI header, with nothing behind it: the signature alone must not be
    // enough for the open to succeed.
    static const uint8_t kJunk[] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'A', 'V', 'I', ' '};
    EXPECT_FALSE(r.OpenMemory(kJunk, sizeof kJunk));

    // The frame size against the limit: 64 x 48 = 3072 pixels.
    r.MaxPixels = 3071;
    // The limit is inclusive: 3071 refuses the 3072 pixels and 3072 itself lets them through.
    EXPECT_FALSE(r.Open(avi));
    r.MaxPixels = 3072;
    ASSERT_TRUE(r.Open(avi));
    // 0.4 seconds at 25 frames a second make 10 frames, so index 9, read below, is the last.
    EXPECT_EQ(r.FrameCount(), 10);
    EXPECT_EQ(r.RateNum(), 25);
    EXPECT_EQ(r.RateDen(), 1);

    // The same bytes from memory.
    std::vector<uint8_t> bytes = ReadBytes(avi);
    TMediaReader m;
    ASSERT_TRUE(m.OpenMemory(bytes.data(), bytes.size()));
    TMediaFrame a, b;
    ASSERT_TRUE(m.ReadFrame(9, a));
    ASSERT_TRUE(r.ReadFrame(9, b));
    EXPECT_TRUE(a.RGB == b.RGB);

    // An interruption ends the work and fails the call.
    std::atomic<int> asked{0};
    // True from the very first question, so the work stops at the earliest point where the reader
    // asks. The counter is atomic so that it holds whichever thread asks.
    r.Interrupt = [&] { return ++asked > 0; };
    EXPECT_FALSE(r.ReadFrame(2, a));
    EXPECT_FALSE(r.Open(avi));
    EXPECT_GT(asked.load(), 0);

    // A question that throws stops the work too; nothing leaves the call, and the reader is
    // usable again once the question is gone.
    ASSERT_TRUE(m.ReadFrame(0, a));
    m.Interrupt = []() -> bool { throw std::runtime_error("stop"); };
    // b still holds frame 9 from the comparison above. A failed read leaves the frame alone, so
    // without this reset the check for an empty RGB could not pass.
    b = TMediaFrame();
    EXPECT_NO_THROW(EXPECT_FALSE(m.ReadFrame(5, b)));
    EXPECT_TRUE(b.RGB.empty());
    EXPECT_NO_THROW(EXPECT_FALSE(r.OpenMemory(bytes.data(), bytes.size())));
    m.Interrupt = nullptr;
    ASSERT_TRUE(m.ReadFrame(9, b));
    // a holds frame 0 and b frame 9, so a difference shows that the read after the stopped one
    // really moved on and did not repeat old pixels.
    EXPECT_TRUE(a.RGB != b.RGB);

    // A limit lowered after the opening holds for the frames read then.
    m.MaxPixels = 3071;
    EXPECT_FALSE(m.ReadFrame(3, a));
    m.MaxPixels = 3072;
    EXPECT_TRUE(m.ReadFrame(3, a));
}

// ---- Writing ----

// A frame of W x H whose pixels tell their place and the frame.
std::vector<uint8_t> Pattern(int W, int H, int Bytes, int Frame) {
    // Colour byte k is x * 7 + y * 3 * (k + 1) + Frame * 40, cut to its low eight bits. At x = 2,
    // y = 1, k = 1, frame 1 that is 14 + 6 + 40 = 60. The fourth byte, alpha, follows x and the
    // frame only: 8 + 50 = 58. With one byte per pixel the values serve as palette indices.
    std::vector<uint8_t> p(static_cast<size_t>(W * H * Bytes));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < Bytes; ++k)
                p[static_cast<size_t>((y * W + x) * Bytes + k)] = static_cast<uint8_t>(
                    k == 3 ? (x * 4 + Frame * 50) : (x * 7 + y * 3 * (k + 1) + Frame * 40));
    return p;
}

// Drives both the test against the tools and the one against our own reader. Kind also fixes the
// bytes per pixel, and Lossless chooses between exact equality and a bounded mean difference.
struct TWriteCase {
    const char* Name;
    const char* FourCC;
    TAviFrameKind Kind;
    const char* Codec;  // ffprobe's codec_name
    const char* PixFmt; // ffprobe's pix_fmt; empty: not checked
    bool Lossless;      // frames read back exactly
};

// A FourCC has four characters, so the trailing space in "DIB " belongs to the code. The three raw
// entries differ only in frame kind, and there the stored pixel format must follow it.
const TWriteCase kWrites[] = {
    {"raw_pal8", "DIB ", TAviFrameKind::Palette8, "rawvideo", "pal8", true},
    {"raw_bgr24", "DIB ", TAviFrameKind::BGR24, "rawvideo", "bgr24", true},
    {"raw_bgra", "DIB ", TAviFrameKind::BGRA32, "rawvideo", "bgra", true},
    {"mjpg", "MJPG", TAviFrameKind::BGR24, "mjpeg", "", false},
    {"ffv1_alpha", "FFV1", TAviFrameKind::BGRA32, "ffv1", "", true},
    {"hfyu", "HFYU", TAviFrameKind::BGR24, "huffyuv", "", true},
    {"xvid", "XVID", TAviFrameKind::BGR24, "mpeg4", "", false},
    {"msvc", "MSVC", TAviFrameKind::BGR24, "msvideo1", "", false},
    {"cvid", "CVID", TAviFrameKind::BGR24, "cinepak", "", false},
};

class AviWriteTest : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(AviWriteTest, FfprobeAndFfmpegReadItBack) {
    ASSERT_TRUE(rs::test::ToolsInstalled({"ffmpeg", "ffprobe"}));
    const TWriteCase& c = GetParam();
    TempDir dir;
    std::string file = dir.File("out.avi");
    // Both sides are multiples of 4, which suits the 4 x 4 blocks that Microsoft Video 1 and
    // Cinepak work in.
    const int w = 32, h = 24, frames = 3;
    int bytes = c.Kind == TAviFrameKind::Palette8 ? 1 : c.Kind == TAviFrameKind::BGR24 ? 3 : 4;
    uint32_t palette[256];
    // Entries are laid out as red, green, blue from the high byte down. Index 200 gives red 200,
    // green 55 and blue 100; no two entries are alike, so a wrong index always shows as a wrong
    // colour.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = (i << 16) | ((255 - i) << 8) | (i / 2);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    TAviWriter wr;
    // The rate is 29.97 as a fraction already in lowest terms, so ffprobe can be expected to print
    // the same two numbers.
    ASSERT_EQ(wr.Create(fd, c.FourCC, 2997, 100, w, h), TAviWriteResult::OK);
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < frames; ++i) {
        sent.push_back(Pattern(w, h, bytes, i));
        ASSERT_TRUE(wr.WriteFrame(sent.back().data(), w * bytes, c.Kind, palette));
    }
    EXPECT_EQ(wr.Finish(), 0);
    ::close(fd);

    std::string info = FfprobeStream(file, "v:0", "codec_name,pix_fmt,r_frame_rate,nb_read_frames");
    // The line end in each searched text closes the value: "nb_read_frames=3\n" does not match a
    // count of 30.
    EXPECT_NE(info.find(std::string("codec_name=") + c.Codec + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("r_frame_rate=2997/100\n"), std::string::npos) << info;
    EXPECT_NE(info.find("nb_read_frames=3\n"), std::string::npos) << info;
    if (*c.PixFmt) {
        EXPECT_NE(info.find(std::string("pix_fmt=") + c.PixFmt + "\n"), std::string::npos) << info;
    }

    // Each frame as ffmpeg decodes it, in the layout sent (indices through the palette).
    for (int i = 0; i < frames; ++i) {
        std::string out = dir.File("f" + std::to_string(i) + ".raw");
        const char* pix = c.Kind == TAviFrameKind::BGRA32 ? "bgra" : "bgr24";
        // The comma in eq(n\,1) is escaped because a bare one would end the filter. Passthrough
        // keeps ffmpeg from repeating frames to fill the time before the selected one, so the
        // single frame written is the one asked for.
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", file, "-vf",
                           "select=eq(n\\," + std::to_string(i) + ")", "-fps_mode", "passthrough",
                           "-frames:v", "1", "-pix_fmt", pix, "-f", "rawvideo", out}),
                  0);
        std::vector<uint8_t> got = ReadBytes(out);
        std::vector<uint8_t> want;
        if (c.Kind == TAviFrameKind::Palette8) {
            for (uint8_t v : sent[static_cast<size_t>(i)]) {
                // Blue lies in the low byte, so shifting by 0, 8 and 16 gives the bgr24 order:
                // index 200 becomes 100, 55, 200.
                uint32_t p = palette[v];
                want.insert(want.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                         static_cast<uint8_t>(p >> 16)});
            }
        } else {
            want = sent[static_cast<size_t>(i)];
        }
        // Must stop the test on a mismatch, because the loop for lossy codecs indexes both buffers
        // by the size of one.
        ASSERT_EQ(got.size(), want.size());
        if (c.Lossless) {
            EXPECT_TRUE(got == want) << "frame " << i;
        } else {
            // Lossy codecs: the frame is recognisably the one sent.
            double err = 0;
            for (size_t k = 0; k < got.size(); ++k)
                err += std::abs(int(got[k]) - int(want[k]));
            // The mean difference per byte: a 32 x 24 frame of three channels has 2304 bytes, so
            // the sum must stay below 92160.
            EXPECT_LT(err / double(got.size()), 40.0) << "frame " << i;
        }
    }
}

// Our reader gives the frames ffmpeg gives, in any order (a paletted stream carries its
// palette only where it changes: a frame read after a seek still gets it).
TEST_P(AviWriteTest, ReadBackEqualsFfmpeg) {
    ASSERT_TRUE(rs::test::ToolsInstalled({"ffmpeg"}));
    const TWriteCase& c = GetParam();
    TempDir dir;
    std::string file = dir.File("out.avi");
    int bytes = c.Kind == TAviFrameKind::Palette8 ? 1 : c.Kind == TAviFrameKind::BGR24 ? 3 : 4;
    uint32_t palette[256];
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    TAviWriter wr;
    ASSERT_EQ(wr.Create(fd, c.FourCC, 25, 1, 32, 24), TAviWriteResult::OK);
    // Green moves by 70 from frame to frame: index 10 has green 30, 100 and 170 in frames 0, 1 and
    // 2. A frame shown with its neighbour's palette therefore differs from ffmpeg's.
    for (int i = 0; i < 3; ++i) {
        for (uint32_t k = 0; k < 256; ++k) // a palette of its own for every frame
            palette[k] = (k << 16) | (((k * 3 + uint32_t(i) * 70) & 255) << 8) | ((255 - k) & 255);
        std::vector<uint8_t> f = Pattern(32, 24, bytes, i);
        ASSERT_TRUE(wr.WriteFrame(f.data(), 32 * bytes, c.Kind, palette));
    }
    ASSERT_EQ(wr.Finish(), 0);
    ::close(fd);
    TMediaReader r;
    ASSERT_TRUE(r.Open(file));
    ASSERT_EQ(r.FrameCount(), 3);
    // The last frame comes first, before any other was decoded, and again at the end after its
    // predecessor. Both ways must give the same pixels.
    for (int64_t i : {2, 0, 1, 2}) {
        TMediaFrame f;
        ASSERT_TRUE(r.ReadFrame(i, f)) << i;
        EXPECT_TRUE(f.RGB == rs::test::FfmpegFrameRGB(dir, file, i)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, AviWriteTest, ::testing::ValuesIn(kWrites),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(AviWriter, UnknownCodesAndBadFrames) {
    for (const char* code : {"H264", "XXXX", "", "DIV"})
        EXPECT_FALSE(TAviWriter::HasEncoder(code)) << code;
    // The lower-case "mjpg" shows that the case of a code does not matter here.
    for (const char* code : {"MJPG", "mjpg", "DIB ", "FFV1", "HFYU", "CVID", "MSVC", "XVID"})
        EXPECT_TRUE(TAviWriter::HasEncoder(code)) << code;
    TAviWriter wr;
    // The descriptor is -1 throughout, so these answers come from the arguments: an unknown code
    // is NoCompressor, while a zero rate or width is Unsupported. The same writer must still
    // accept the proper call below.
    EXPECT_EQ(wr.Create(-1, "H264", 25, 1, 8, 8), TAviWriteResult::NoCompressor);
    EXPECT_EQ(wr.Create(-1, "DIB ", 0, 1, 8, 8), TAviWriteResult::Unsupported);
    EXPECT_EQ(wr.Create(-1, "DIB ", 25, 1, 0, 8), TAviWriteResult::Unsupported);

    TempDir dir;
    int fd = ::open(dir.File("x.avi").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(wr.Create(fd, "DIB ", 25, 1, 4, 2), TAviWriteResult::OK);
    // 32 bytes, enough for the widest layout of 4 x 2 pixels. The strides 12, 16 and 4 below are 4
    // pixels of three, four and one byte.
    std::vector<uint8_t> px(4 * 2 * 4);
    ASSERT_TRUE(wr.WriteFrame(px.data(), 12, TAviFrameKind::BGR24, nullptr));
    // A raw stream takes frames of its own layout only; a palette frame needs its palette.
    EXPECT_FALSE(wr.WriteFrame(px.data(), 16, TAviFrameKind::BGRA32, nullptr));
    EXPECT_FALSE(wr.WriteFrame(px.data(), 4, TAviFrameKind::Palette8, nullptr));
    // Refused frames are not counted and do not keep the file from being finished.
    EXPECT_EQ(wr.FramesWritten(), 1);
    EXPECT_EQ(wr.Finish(), 0);
    ::close(fd);
}

TEST(AviWriter, MergesAWavTrackAsPcm) {
    ASSERT_TRUE(rs::test::ToolsInstalled({"ffmpeg", "ffprobe"}));
    TempDir dir;
    std::string wav = dir.File("tone.wav");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ar",
                       "22050", "-c:a", "pcm_s16le", wav}),
              0);
    // Opened for reading as well, since the merge later takes the finished video from this same
    // descriptor.
    int video = ::open(dir.File("v.avi").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(video, 0);
    TAviWriter wr;
    ASSERT_EQ(wr.Create(video, "MJPG", 25, 1, 32, 24), TAviWriteResult::OK);
    // 25 frames at 25 a second last one second, as long as the tone.
    for (int i = 0; i < 25; ++i) {
        std::vector<uint8_t> f = Pattern(32, 24, 3, i);
        ASSERT_TRUE(wr.WriteFrame(f.data(), 96, TAviFrameKind::BGR24, nullptr));
    }
    ASSERT_EQ(wr.Finish(), 0);
    std::string outName = dir.File("with_sound.avi");
    int out = ::open(outName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int code = 0;
    EXPECT_EQ(MergeAviWithWav(video, wav, out, code), TAviMergeError::None);
    EXPECT_EQ(code, 0);
    ::close(out);
    std::string v = FfprobeStream(outName, "v:0", "codec_name,nb_read_frames");
    EXPECT_EQ(v, "codec_name=mjpeg\nnb_read_frames=25\n");
    std::string a = FfprobeStream(outName, "a:0", "codec_name,sample_rate,channels,nb_read_frames");
    // Matched only up to the channels, because the number of audio frames depends on how the
    // samples were divided into packets.
    EXPECT_NE(a.find("codec_name=pcm_s16le\nsample_rate=22050\nchannels=1\n"), std::string::npos) << a;
    // The samples are the WAV's own.
    std::string pcmOurs = dir.File("ours.pcm"), pcmWav = dir.File("wav.pcm");
    // Both files are decoded to bare 16-bit samples, so headers and packet sizes drop out and only
    // the sound is compared.
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-i", outName, "-map", "0:a", "-f", "s16le", pcmOurs}), 0);
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-i", wav, "-f", "s16le", pcmWav}), 0);
    EXPECT_TRUE(ReadBytes(pcmOurs) == ReadBytes(pcmWav));

    // What is no sound file, or no file at all.
    std::string text = dir.File("notes.wav");
    std::ofstream(text) << "not a sound file";
    int o2 = ::open(dir.File("o2.avi").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A missing file and a file that is no sound give the same answer.
    EXPECT_EQ(MergeAviWithWav(video, dir.File("none.wav"), o2, code), TAviMergeError::NoWav);
    EXPECT_EQ(MergeAviWithWav(video, text, o2, code), TAviMergeError::NoWav);
    ::close(o2);
    ::close(video);
}

} // namespace mediafile_test
