// Capture from a live source: the test pattern the media libraries draw stands for a device
// (listed only while a test asks for it). Frames go into AVI and ASF files that ffprobe counts
// and ffmpeg decodes, the grabber's frames equal the pattern ffmpeg draws, and only names of the
// device list are ever opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "clip_tools.h"
#include "file_util.h"
#include "mediafile.h"
#include "required_tool.h"
#include "rsds.h"
#include "rsmmf.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "video_tools.h"

namespace rs::capture_test {

using namespace rs::test;

constexpr int W = 320, H = 240;

// The pattern as ffmpeg draws it: Frames frames of W x H at 25 fps, red-first rows.
std::vector<uint8_t> PatternFrames(const TempDir& Dir, int Frames) {
    const std::string out = Dir.File("pattern.rgb");
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "testsrc=size=" + std::to_string(W) + "x" + std::to_string(H) + ":rate=25",
                       "-frames:v", std::to_string(Frames), "-pix_fmt", "rgb24", "-f", "rawvideo", out}),
              0);
    return ReadBytes(out);
}

std::vector<uint8_t> FrameOf(const std::vector<uint8_t>& All, int64_t N) {
    const size_t size = size_t{W} * H * 3, at = static_cast<size_t>(N) * size;
    return at + size <= All.size() ? std::vector<uint8_t>(All.begin() + at, All.begin() + at + size)
                                   : std::vector<uint8_t>{};
}

double Psnr(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
    if (A.size() != B.size() || A.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < A.size(); ++i) {
        const double d = double(A[i]) - double(B[i]);
        sum += d * d;
    }
    const double mse = sum / double(A.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("ffmpeg", "ffprobe");
        SetVideoCaptureTestPattern(true);
    }
    void TearDown() override { SetVideoCaptureTestPattern(false); }

    // Selects the pattern at W x H.
    void SelectPattern(TRSDirectShow& Ds) {
        const auto& inputs = Ds.VideoInputs();
        ASSERT_FALSE(inputs.empty());
        EXPECT_EQ(inputs.back(), "Test pattern");
        Ds.SetVideoInput(static_cast<int32_t>(inputs.size()) - 1, 0, W, H);
    }

    // Runs until at least Frames frames were captured (waiting on the capture's own thread,
    // which the pattern feeds as fast as it is read), then stops.
    static void CaptureFrames(TRSDirectShow& Ds, int64_t Frames) {
        ASSERT_EQ(Ds.Run(), TRSDSRunResult::rsdsSuccess) << Ds.LastError();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Ds.FramesCaptured() < Frames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Ds.Stop();
        ASSERT_GE(Ds.FramesCaptured(), Frames);
    }

    TempDir dir_;
};

TEST_F(Capture, OnlyListedNamesOpen) {
    TVideoCapture c;
    SetVideoCaptureTestPattern(false);
    for (const auto& d : VideoCaptureDevices())
        EXPECT_NE(d.Id, "testsrc") << "the pattern is listed only when asked for";
    EXPECT_FALSE(c.Open("testsrc"));
    SetVideoCaptureTestPattern(true);
    // Names that would reach other filters, files or nodes.
    for (const char* name :
         {"testsrc=size=8x8", "movie=/etc/passwd", "/dev/video99", "/dev/null", "/etc/passwd", "",
          "testsrc,format=gray", "lavfi:testsrc", "/dev/video0/../null"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(c.Open(name));
        EXPECT_FALSE(c.IsOpen());
    }
    // A format or size the pattern cannot be asked for in plain words.
    EXPECT_FALSE(c.Open("testsrc", 8, 0));
    EXPECT_FALSE(c.Open("testsrc", 0, 0, 0, 1, "rgb24:x"));
    ASSERT_TRUE(c.Open("testsrc", 64, 48, 10, 1));
    EXPECT_EQ(c.Width(), 64);
    EXPECT_EQ(c.Height(), 48);
    EXPECT_EQ(c.RateNum() * 1, c.RateDen() * 10);
    EXPECT_EQ(c.Format(), "rgb24");
    TMediaFrame f;
    int64_t t0 = -1, t1 = -1;
    ASSERT_TRUE(c.ReadFrame(f, t0));
    ASSERT_TRUE(c.ReadFrame(f, t1));
    EXPECT_EQ(t0, 0);
    EXPECT_EQ(t1, 1000000) << "time stamps in 100-ns units from the first frame";
    EXPECT_EQ(f.RGB.size(), size_t{64} * 48 * 3);
    // An interruption ends a wait.
    c.Interrupt = [] { return true; };
    EXPECT_FALSE(c.ReadFrame(f, t1));

    // The player refuses a selection it does not list and reports a source that does not open.
    TRSDirectShow ds;
    SelectPattern(ds);
    ds.SetVideoInput(static_cast<int32_t>(ds.VideoInputs().size()), 0, W, H);
    SetVideoCaptureTestPattern(false);
    EXPECT_FALSE(ds.Connect()) << "a device no longer listed opens nothing";
    EXPECT_NE(ds.LastError().find("cannot be opened"), std::string::npos);
    EXPECT_FALSE(ds.Connected());
}

TEST_F(Capture, FramesIntoAnAviEqualThePattern) {
    TRSDirectShow ds;
    SelectPattern(ds);
    ds.EnableSampleGrabber = true;
    ds.SampleGrabberCapturePixelFormat = "RGB24";
    ds.FileOutput = dir_.File("capture.AVI"); // the extension in any case
    ASSERT_TRUE(ds.Connect()) << ds.LastError();
    EXPECT_EQ(ds.GetAverageTimePerFrame(), 400000);
    int32_t w = 0, h = 0;
    std::string format;
    ds.GetCurrentVideoFormat(w, h, format);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(format, "RGB24");
    ASSERT_EQ(ds.VideoFormatsCount(), 1);
    EXPECT_EQ(ds.GetVideoFormats(0).BitmapWidth, W);

    CaptureFrames(ds, 12);
    const int64_t n = ds.FramesWritten();
    EXPECT_EQ(n, ds.FramesCaptured());
    EXPECT_EQ(ds.State(), TRSDirectShowState::gsStopped);
    const std::string file = ds.FileOutput;
    EXPECT_NE(FfprobeStream(file, "v:0", "nb_read_frames").find("nb_read_frames=" + std::to_string(n)),
              std::string::npos);
    std::string probe;
    RunToolCapture({"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", file},
                   probe);
    EXPECT_EQ(probe, "avi\n");

    // The grabber's newest frame and the file's frames are the pattern's, exactly.
    const auto pattern = PatternFrames(dir_, static_cast<int>(n));
    TRSBitmap b;
    ASSERT_TRUE(ds.GetSample(&b));
    const int64_t index = ds.SampleTime() / 400000;
    EXPECT_EQ(ds.SampleTime() % 400000, 0);
    EXPECT_EQ(index, n - 1);
    EXPECT_EQ(BitmapRGB(b), FrameOf(pattern, index));
    for (int64_t k : {int64_t{0}, n / 2, n - 1}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(FfmpegFrameRGB(dir_, file, k), FrameOf(pattern, k));
    }
    ds.SampleGrabberCapturePixelFormat = "RGB32";
    ASSERT_TRUE(ds.Connect());
    CaptureFrames(ds, 1);
    ASSERT_TRUE(ds.GetSample(&b));
    EXPECT_EQ(BitmapRGB(b), FrameOf(PatternFrames(dir_, static_cast<int>(ds.SampleTime() / 400000) + 1),
                                    ds.SampleTime() / 400000));
}

// A stopped capture is opened again in the frame size asked; running, nothing changes.
TEST_F(Capture, CurrentFormatOfAStoppedCapture) {
    TRSDirectShow ds;
    SelectPattern(ds);
    ds.EnableSampleGrabber = true;
    ASSERT_TRUE(ds.Connect()) << ds.LastError();
    CaptureFrames(ds, 2);
    ds.SetCurrentVideoFormat(160, 0, "");
    int32_t w = 0, h = 0;
    std::string format;
    ds.GetCurrentVideoFormat(w, h, format);
    EXPECT_EQ(w, W) << "one side alone is no size";
    ds.SetCurrentVideoFormat(160, 120, "");
    ds.GetCurrentVideoFormat(w, h, format);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    ASSERT_EQ(ds.VideoFormatsCount(), 1);
    EXPECT_EQ(ds.GetVideoFormats(0).BitmapWidth, 160);
    TRSBitmap b;
    EXPECT_FALSE(ds.GetSample(&b)) << "no frame of the new size yet";
    CaptureFrames(ds, 1);
    ASSERT_TRUE(ds.GetSample(&b));
    EXPECT_EQ(b.Width(), 160);
    EXPECT_EQ(b.Height(), 120);
    const std::string out = dir_.File("small.rgb");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
                       "-frames:v", std::to_string(ds.SampleTime() / 400000 + 1), "-pix_fmt", "rgb24", "-f",
                       "rawvideo", out}),
              0);
    const auto all = ReadBytes(out);
    const size_t size = 160 * 120 * 3;
    ASSERT_GE(all.size(), size);
    EXPECT_EQ(BitmapRGB(b), std::vector<uint8_t>(all.end() - static_cast<ptrdiff_t>(size), all.end()));
    ASSERT_EQ(ds.Run(), TRSDSRunResult::rsdsSuccess);
    ds.SetCurrentVideoFormat(64, 48, "");
    ds.GetCurrentVideoFormat(w, h, format);
    EXPECT_EQ(w, 160) << "not while running";
    ds.Stop();
}

// The sound encoders are the libraries' own: the names ffmpeg's encoder list marks as audio
// (listed in another order there); Refresh reads them again.
TEST_F(Capture, SoundEncodersAreTheLibrariesAudioEncoders) {
    std::string listed;
    ASSERT_EQ(RunToolCapture({"ffmpeg", "-hide_banner", "-encoders"}, listed), 0);
    std::vector<std::string> want;
    bool table = false;
    for (size_t start = 0, end; (end = listed.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = listed.substr(start, end - start);
        if (line.find("------") != std::string::npos) {
            table = true;
            continue;
        }
        // " A....D aac    AAC (Advanced Audio Coding)": the kind, flags, the name.
        if (table && line.size() > 8 && line[1] == 'A') {
            const size_t name = line.find_first_not_of(' ', 8);
            want.push_back(line.substr(name, line.find(' ', name) - name));
        }
    }
    ASSERT_GT(want.size(), 3u) << listed;
    std::sort(want.begin(), want.end());
    const auto sorted = [](std::vector<std::string> Names) {
        std::sort(Names.begin(), Names.end());
        return Names;
    };
    TRSDirectShow ds;
    EXPECT_EQ(sorted(ds.AudioCodecs()), want);
    EXPECT_NE(std::find(want.begin(), want.end(), "pcm_s16le"), want.end());
    ds.Refresh();
    EXPECT_EQ(sorted(ds.AudioCodecs()), want);
}

// In preview mode a capture feeds the grabber and writes no file, whatever FileOutput says.
TEST_F(Capture, PreviewModeWritesNoFile) {
    TRSDirectShow ds;
    SelectPattern(ds);
    ds.EnableSampleGrabber = true;
    ds.CaptureMode = TRSDSCapturemode::rsdscPreview;
    ds.FileOutput = dir_.File("preview.avi");
    ASSERT_TRUE(ds.Connect()) << ds.LastError();
    CaptureFrames(ds, 3);
    EXPECT_FALSE(std::filesystem::exists(ds.FileOutput));
    EXPECT_EQ(ds.FramesWritten(), 0);
    TRSBitmap b;
    EXPECT_TRUE(ds.GetSample(&b));
    EXPECT_EQ(b.Width(), W);
    ds.CaptureMode = TRSDSCapturemode::rsdscCapture;
    ASSERT_TRUE(ds.Connect()) << ds.LastError();
    CaptureFrames(ds, 3);
    EXPECT_TRUE(std::filesystem::exists(ds.FileOutput));
    EXPECT_GT(ds.FramesWritten(), 0);
}

TEST_F(Capture, CodecsAndContainers) {
    TRSDirectShow ds;
    SelectPattern(ds);
    const auto& codecs = ds.VideoCodecs();
    const auto mjpg = std::find(codecs.begin(), codecs.end(), "MJPG");
    ASSERT_NE(mjpg, codecs.end());
    EXPECT_EQ(ds.VideoCodecQuality(), 0) << "no codec selected";
    ds.SetVideoCodecQuality(0.5);
    EXPECT_EQ(ds.VideoCodecQuality(), 0);
    ds.SetVideoCodec(static_cast<int32_t>(mjpg - codecs.begin()));
    EXPECT_EQ(ds.VideoCodecQuality(), 0.9);
    ds.SetVideoCodecQuality(7);
    EXPECT_EQ(ds.VideoCodecQuality(), 1.0);
    ds.SetVideoCodecQuality(0.9);
    struct TCase {
        const char* Name;
        const char* Format; // ffprobe's name, empty: no file
    };
    for (const TCase& c : {TCase{"capture.avi", "avi"}, TCase{"capture.asf", "asf"}, TCase{"capture.mpg", ""},
                           TCase{"capture", ""}}) {
        SCOPED_TRACE(c.Name);
        ds.FileOutput = dir_.File(c.Name);
        ASSERT_TRUE(ds.Connect()) << ds.LastError();
        CaptureFrames(ds, 5);
        if (!*c.Format) {
            EXPECT_FALSE(std::filesystem::exists(ds.FileOutput)) << "no file for that extension";
            EXPECT_EQ(ds.FramesWritten(), 0);
            continue;
        }
        const int64_t n = ds.FramesWritten();
        EXPECT_EQ(n, ds.FramesCaptured());
        std::string probe;
        RunToolCapture({"ffprobe", "-v", "error", "-show_entries", "format=format_name:stream=codec_name",
                        "-of", "csv=p=0", ds.FileOutput},
                       probe);
        EXPECT_NE(probe.find("mjpeg"), std::string::npos) << probe;
        EXPECT_NE(probe.find(c.Format), std::string::npos) << probe;
        EXPECT_NE(
            FfprobeStream(ds.FileOutput, "v:0", "nb_read_frames").find("nb_read_frames=" + std::to_string(n)),
            std::string::npos);
        const auto pattern = PatternFrames(dir_, static_cast<int>(n));
        for (int64_t k : {int64_t{0}, n - 1}) {
            SCOPED_TRACE(k);
            EXPECT_GE(Psnr(FfmpegFrameRGB(dir_, ds.FileOutput, k), FrameOf(pattern, k)), 40.0);
        }
    }
    // A pause keeps the file open; the run after it appends.
    ds.FileOutput = dir_.File("paused.avi");
    ASSERT_TRUE(ds.Connect());
    ASSERT_EQ(ds.Run(), TRSDSRunResult::rsdsSuccess);
    while (ds.FramesCaptured() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ds.Pause();
    EXPECT_EQ(ds.State(), TRSDirectShowState::gsPaused);
    EXPECT_FALSE(std::filesystem::exists(ds.FileOutput)) << "the file appears whole at the stop";
    const int64_t before = ds.FramesCaptured();
    CaptureFrames(ds, before + 3);
    EXPECT_NE(FfprobeStream(ds.FileOutput, "v:0", "nb_read_frames")
                  .find("nb_read_frames=" + std::to_string(ds.FramesWritten())),
              std::string::npos);
    EXPECT_EQ(ds.FramesWritten(), ds.FramesCaptured());
}

TEST_F(Capture, AnOutputThatCannotBeMadeKeepsTheRunFromStarting) {
    TRSDirectShow ds;
    SelectPattern(ds);
    ds.FileOutput = dir_.File("missing/folder/capture.avi");
    ASSERT_TRUE(ds.Connect());
    EXPECT_EQ(ds.Run(), TRSDSRunResult::rsdsError);
    EXPECT_NE(ds.LastError().find("Cannot create the capture file"), std::string::npos);
    EXPECT_EQ(ds.State(), TRSDirectShowState::gsStopped);
    EXPECT_EQ(ds.FramesCaptured(), 0);
}

TEST_F(Capture, NewFrameNoticesWhileAccepted) {
    std::atomic<int> frames{0};
    const uintptr_t target = RegisterNoticeTarget([&](int32_t Msg, int32_t) {
        if (Msg == WM_VIEWDSHOWNEWFRAME)
            ++frames;
    });
    {
        TRSDirectShow ds;
        SelectPattern(ds);
        ds.RenderVideo = true;
        ds.SetNotifyWindow(target, WM_VIEWDSHOWNEWFRAME, WM_VIEWDSHOWEVENT);
        ASSERT_TRUE(ds.Connect());
        ds.SetAcceptNextFrame(false);
        CaptureFrames(ds, 10);
        EXPECT_EQ(frames.load(), 0) << "nothing told while frames are not accepted";
        ds.SetAcceptNextFrame(true);
        CaptureFrames(ds, ds.FramesCaptured() + 10);
        EXPECT_GE(frames.load(), 10);
        // The renderer's picture is the newest frame; the view asks for it while the capture
        // runs or is paused.
        TRSBitmap b;
        ASSERT_TRUE(ds.GetSample(&b));
        EXPECT_EQ(b.Width(), W);
        EXPECT_FALSE(ds.RendersVideo()) << "stopped";
        ASSERT_EQ(ds.Run(), TRSDSRunResult::rsdsSuccess);
        ds.Pause();
        EXPECT_TRUE(ds.RendersVideo());
        int32_t fw = 0, fh = 0;
        std::vector<uint8_t> rows;
        ASSERT_TRUE(ds.RenderedFrame(fw, fh, rows));
        ASSERT_TRUE(ds.GetSample(&b));
        EXPECT_EQ(fw, W);
        EXPECT_EQ(fh, H);
        std::vector<uint8_t> shown;
        for (int y = 0; y < H; ++y) {
            const auto* r = static_cast<const uint8_t*>(b.GetScanLine(y));
            shown.insert(shown.end(), r, r + W * 3);
        }
        EXPECT_EQ(rows, shown);
        ASSERT_EQ(ds.Run(), TRSDSRunResult::rsdsSuccess);
        // Destroyed while running: the capture thread is joined first.
    }
    const int told = frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(frames.load(), told);
    UnregisterNoticeTarget(target);
}

// Counts the reader's notifications (from its thread).
class TNotices : public IRSMediaFoundationReaderNotifyReceiver {
  public:
    void ReceiveNotify(TObject*, TRSMediaFountationNotifyType Type, uint32_t, uint32_t, int64_t,
                       const TRSMFReceivedSample*) override {
        Frames += Type == TRSMediaFountationNotifyType::rsmfnFRAME;
    }
    std::atomic<int> Frames{0};
};

TEST_F(Capture, SourceReaderOnADevice) {
    TRSMediaFoundationSourceReader r;
    const auto inputs = r.VideoInputs();
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(inputs.back(), "Test pattern");
    EXPECT_THROW(r.SetVideoInput(static_cast<int32_t>(inputs.size())), ERSException);
    EXPECT_THROW(r.SetVideoInput(std::string("no such device")), ERSException);
    ASSERT_TRUE(r.SetVideoInput(std::string("TEST pattern"))) << "names compare ignoring case";
    ASSERT_EQ(r.StreamCount(), 1);
    EXPECT_EQ(r.GetStreamType(0), "Video");
    EXPECT_EQ(r.Duration(), 0);
    ASSERT_TRUE(r.SelectMediaType(0, 0));
    // Pulled one at a time: the pattern's frames from the first, exactly, stamped by their time.
    const auto pattern = PatternFrames(dir_, 3);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        auto s = r.GetNextSample();
        ASSERT_EQ(s->StreamIndex, 0u);
        EXPECT_EQ(s->TimeStamp, n * 400000);
        TRSBitmap b;
        ASSERT_TRUE(s->DecodeSample(&b));
        EXPECT_EQ(BitmapRGB(b), FrameOf(pattern, n));
    }
    // Told as the device gives them (not paced); a pause ends a wait for the next frame; a
    // stop opens the device again, so the next start begins at its first frame.
    TNotices notices;
    r.PushNotifyReceiver(&notices);
    r.SetSamplesBufferSize(4);
    ASSERT_TRUE(r.StartCapture());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (notices.Frames < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(r.PauseCapture());
    EXPECT_GE(notices.Frames.load(), 5);
    auto s = r.GetNextSample();
    EXPECT_FALSE(s->Buffers.empty());
    r.StopCapture();
    EXPECT_TRUE(r.GetNextSample()->Buffers.empty()) << "a stop drops the queue";
    r.SetSamplesBufferSize(1000);
    ASSERT_TRUE(r.StartCapture());
    while (notices.Frames < 8 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    r.PauseCapture();
    s = r.GetNextSample();
    EXPECT_EQ(s->TimeStamp, 0) << "afresh after the stop";
    r.ClearNotifyReceivers();
}

// The video processor over the pattern's frames: crop, stretch (nearest pixel) and mirror,
// against the same done by hand on ffmpeg's frames.
TEST_F(Capture, VideoProcessorCropsStretchesAndMirrors) {
    struct TCase {
        const char* Name;
        TRect Source, Dest;
        TRSMediaFoundationVideoProcessorMirror Mirror;
    };
    using M = TRSMediaFoundationVideoProcessorMirror;
    const TCase cases[] = {
        {"as it is", {}, {}, M::mfpmNone},
        {"horizontal", {}, {}, M::mfpmHorizontal},
        {"vertical", {}, {}, M::mfpmVertical},
        {"left half stretched", {0, 0, W / 2, H}, {}, M::mfpmNone},
        {"into the top left quarter", {}, {0, 0, W / 2, H / 2}, M::mfpmNone},
        {"a window beyond the frame, mirrored",
         {W / 4, H / 4, W * 2, H * 2},
         {W / 8, 0, W, H / 3},
         M::mfpmVertical},
    };
    const int n = static_cast<int>(std::size(cases));
    const auto pattern = PatternFrames(dir_, n);
    TRSMediaFoundationSourceReader r;
    ASSERT_TRUE(r.SetVideoInput(std::string("Test pattern")));
    TRSMediaFoundationVideoProcessor* p = r.VideoProcessor();
    ASSERT_EQ(r.VideoProcessor(), p) << "made once";
    ASSERT_TRUE(p->IsAvailable());
    for (int i = 0; i < n; ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        p->SetSourceRectangle(c.Source);
        p->SetDestinationRectangle(c.Dest);
        p->SetMirror(c.Mirror);
        const auto s = r.GetNextSample();
        ASSERT_EQ(s->Buffers.size(), 1u);
        const auto in = FrameOf(pattern, i);
        const auto clip = [](TRect R) {
            if (R.IsEmpty())
                return TRect{0, 0, W, H};
            return TRect{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, W),
                         std::min(R.Bottom, H)};
        };
        const TRect src = clip(c.Source), dst = clip(c.Dest);
        std::vector<uint8_t> want(size_t{W} * H * 3, 0);
        for (int y = dst.Top; y < dst.Bottom; ++y)
            for (int x = dst.Left; x < dst.Right; ++x) {
                const int sx = src.Left + (x - dst.Left) * src.Width() / dst.Width();
                const int sy = src.Top + (y - dst.Top) * src.Height() / dst.Height();
                const int ox = c.Mirror == M::mfpmHorizontal ? W - 1 - x : x;
                const int oy = c.Mirror == M::mfpmVertical ? H - 1 - y : y;
                const uint8_t* from = &in[(size_t(sy) * W + sx) * 3];
                uint8_t* to = &want[(size_t(oy) * W + ox) * 3];
                to[0] = from[2], to[1] = from[1], to[2] = from[0]; // blue first
            }
        EXPECT_EQ(s->Buffers.front(), want);
    }
    // With mfprNormal a stream stored turned is turned upright (counter-clockwise by its
    // rotation), a quarter turn giving a type of the turned size; other subtypes are left.
    TRSMediaFoundationVideoProcessor q;
    q.SetRotation(TRSMediaFoundationVideoProcessorRotation::mfprNormal);
    struct TTurn {
        uint32_t Rotation;
        const char* SubType;
        uint32_t Width, Height; // before
        std::vector<uint8_t> Want;
        uint64_t Size; // after
    };
    const std::vector<uint8_t> ab{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 2 x 2, RGB24
    const std::vector<uint8_t> row{1, 2, 3, 4, 5, 6, 7, 8, 9};            // 3 x 1
    for (const TTurn& c :
         {TTurn{180, "RGB24", 2, 2, {10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}, PackHalves(2, 2)},
          TTurn{90, "RGB24", 2, 2, {4, 5, 6, 10, 11, 12, 1, 2, 3, 7, 8, 9}, PackHalves(2, 2)},
          TTurn{90, "RGB24", 3, 1, {7, 8, 9, 4, 5, 6, 1, 2, 3}, PackHalves(1, 3)},
          TTurn{270, "RGB24", 3, 1, row, PackHalves(1, 3)}, TTurn{0, "RGB24", 2, 2, ab, PackHalves(2, 2)},
          TTurn{180, "RGB32", 2, 2, ab, PackHalves(2, 2)}}) {
        SCOPED_TRACE(std::to_string(c.Rotation) + " " + std::to_string(c.Width));
        auto type = std::make_shared<TRSMediaType>();
        type->MajorType = TRSMFMajorType::mtVideo;
        type->SubType = MFSubTypeFromName(c.SubType);
        type->FrameSize = PackHalves(c.Width, c.Height);
        type->VideoRotation = c.Rotation;
        TRSMFReceivedSample s;
        s.MediaType = type;
        s.Buffers = {c.Width == 2 ? ab : row};
        q.Process(s);
        EXPECT_EQ(s.Buffers.front(), c.Want);
        EXPECT_EQ(s.MediaType->FrameSize, c.Size);
    }
}

// Subtype names against FFmpeg's own lists: every name the map gives is one ffmpeg knows, and
// the way back lands on a code of the same layout.
TEST(CaptureFormats, SubTypesAndFFmpegNames) {
    RS_REQUIRE_TOOLS("ffmpeg");
    std::string pixfmts, codecs;
    ASSERT_EQ(RunToolCapture({"ffmpeg", "-v", "error", "-hide_banner", "-pix_fmts"}, pixfmts), 0);
    ASSERT_EQ(RunToolCapture({"ffmpeg", "-v", "error", "-hide_banner", "-codecs"}, codecs), 0);
    const auto known = [&](const std::string& Name) {
        return pixfmts.find(" " + Name + " ") != std::string::npos ||
               codecs.find(" " + Name + " ") != std::string::npos;
    };
    int mapped = 0;
    for (int32_t i = 0; i < VideoFormatCount(); ++i) {
        const std::string code = VideoFormatName(i), ff = FFmpegFormatOfSubType(code);
        if (ff.empty())
            continue;
        ++mapped;
        SCOPED_TRACE(code);
        EXPECT_TRUE(known(ff)) << ff;
        EXPECT_EQ(FFmpegFormatOfSubType(SubTypeOfFFmpegFormat(ff)), ff);
    }
    EXPECT_GE(mapped, 12);
    struct TCase {
        const char* SubType;
        const char* FFmpeg;
    };
    for (const TCase& c : {TCase{"RGB24", "bgr24"}, TCase{"RGB32", "bgr0"}, TCase{"YUY2", "yuyv422"},
                           TCase{"NV12", "nv12"}, TCase{"I420", "yuv420p"}, TCase{"MJPG", "mjpeg"},
                           TCase{"H264", "h264"}, TCase{"Plum", ""}, TCase{"yuy2", ""}}) {
        SCOPED_TRACE(c.SubType);
        EXPECT_EQ(FFmpegFormatOfSubType(c.SubType), c.FFmpeg);
        if (*c.FFmpeg) {
            EXPECT_TRUE(known(c.FFmpeg));
        }
    }
    // Red-first layouts show as the blue-first code of their size; the first code of a layout
    // is the way back.
    for (const TCase& c :
         {TCase{"RGB24", "rgb24"}, TCase{"RGB32", "rgb0"}, TCase{"ARGB32", "rgba"}, TCase{"YUY2", "yuyv422"},
          TCase{"I420", "yuv420p"}, TCase{"", "yuv444p12le"}, TCase{"", ""}}) {
        SCOPED_TRACE(c.FFmpeg);
        EXPECT_EQ(SubTypeOfFFmpegFormat(c.FFmpeg), c.SubType);
    }
}

} // namespace rs::capture_test

namespace rs::capture_test {

// The sound input beside the pictures: the libraries' test tone goes into the file as 16-bit
// PCM, as far as the frames written reach, and its samples are those ffmpeg's own tone gives.
TEST_F(Capture, SoundInputGoesIntoTheFileBesideThePictures) {
    // The tone is listed only with the test pattern; names not in the list open nothing.
    TMediaAudio probe;
    SetVideoCaptureTestPattern(false);
    EXPECT_FALSE(probe.OpenCapture("sine"));
    SetVideoCaptureTestPattern(true);
    for (const char* name : {"sine=frequency=1", "hw:0,0", "hw:../x", "default", "anullsrc", ""})
        EXPECT_FALSE(probe.OpenCapture(name)) << name;
    ASSERT_TRUE(probe.OpenCapture("sine"));
    EXPECT_EQ(probe.SampleRate(), 44100);
    EXPECT_EQ(probe.Channels(), 1);
    probe.Close();

    const std::string theirs = dir_.File("theirs.raw");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100", "-t", "5", "-f", "s16le", theirs}),
              0);
    const auto tone = ReadBytes(theirs);
    for (const char* ext : {"avi", "asf"}) {
        SCOPED_TRACE(ext);
        TRSDirectShow ds;
        SelectPattern(ds);
        const auto& sounds = ds.AudioInputs();
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.back(), "Test tone");
        ds.SetAudioInput(static_cast<int32_t>(sounds.size()) - 1, 0);
        if (std::string(ext) == "asf") {
            // The ASF muxer takes no raw frames: the pictures go in as MJPEG.
            const auto& codecs = ds.VideoCodecs();
            const auto mjpg = std::find(codecs.begin(), codecs.end(), "MJPG");
            ASSERT_NE(mjpg, codecs.end());
            ds.SetVideoCodec(static_cast<int32_t>(mjpg - codecs.begin()));
        }
        ds.FileOutput = dir_.File(std::string("with_sound.") + ext);
        ASSERT_TRUE(ds.Connect()) << ds.LastError();
        CaptureFrames(ds, 25);
        const int64_t frames = ds.FramesWritten();
        ASSERT_GE(frames, 25);
        ds.Disconnect();

        std::string out;
        ASSERT_EQ(RunToolCapture({"ffprobe", "-v", "error", "-show_entries",
                                  "stream=codec_type,codec_name,sample_rate,channels", "-of", "csv=p=0",
                                  ds.FileOutput},
                                 out),
                  0);
        EXPECT_NE(out.find("video"), std::string::npos) << out;
        EXPECT_NE(out.find("pcm_s16le,audio,44100,1"), std::string::npos) << out;
        // The track's samples: as many as the frames' time holds (to one block of the tone),
        // equal to ffmpeg's tone from its start.
        const std::string ours = dir_.File("ours.raw");
        ASSERT_EQ(
            RunTool({"ffmpeg", "-v", "error", "-y", "-i", ds.FileOutput, "-map", "0:a", "-f", "s16le", ours}),
            0);
        const auto got = ReadBytes(ours);
        const size_t want = static_cast<size_t>(frames * 44100 / 25) * 2;
        EXPECT_GE(got.size(), want);
        EXPECT_LT(got.size(), want + 1024 * 2 + 2);
        ASSERT_GE(tone.size(), got.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), tone.begin()));
    }
}

} // namespace rs::capture_test

namespace rs::capture_test {

// 16-bit little-endian samples of a raw file.
std::vector<int16_t> Samples16(const std::vector<uint8_t>& Bytes) {
    std::vector<int16_t> r(Bytes.size() / 2);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<int16_t>(Bytes[2 * i] | (Bytes[2 * i + 1] << 8));
    return r;
}

double Rms(const std::vector<int16_t>& S) {
    double sum = 0;
    for (int16_t v : S)
        sum += double(v) * v;
    return S.empty() ? 0 : std::sqrt(sum / double(S.size()));
}

// Sign changes a second, twice the frequency of a clean tone.
double Crossings(const std::vector<int16_t>& S, int Rate) {
    int64_t n = 0;
    for (size_t i = 1; i < S.size(); ++i)
        n += (S[i - 1] < 0) != (S[i] < 0);
    return S.size() < 2 ? 0 : double(n) * Rate / double(S.size());
}

// The audio codec chosen encodes the captured sound: ffprobe names that codec in the file, and
// the track decodes to the 440 Hz tone (exactly, for a lossless codec) for the frames' time. A
// codec the container cannot hold, or that refuses the tone's rate, keeps the capture from
// starting and writes no file.
TEST_F(Capture, SoundGoesInThroughTheChosenAudioCodec) {
    const std::string theirs = dir_.File("theirs.raw");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100", "-t", "5", "-f", "s16le", theirs}),
              0);
    const auto tone = Samples16(ReadBytes(theirs));
    struct TCase {
        const char* Ext;
        const char* Codec;
        const char* Probed; // ffprobe's codec_name, empty: refused
        bool Lossless;
    };
    const TCase cases[] = {
        {"avi", "mp2", "mp2", false},           {"avi", "libmp3lame", "mp3", false},
        {"avi", "ac3", "ac3", false},           {"avi", "aac", "aac", false},
        {"avi", "flac", "flac", true},          {"asf", "wmav2", "wmav2", false},
        {"avi", "pcm_alaw", "pcm_alaw", false}, {"avi", "libopus", "", false},
        {"asf", "comfortnoise", "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Codec) + " in " + c.Ext);
        TRSDirectShow ds;
        SelectPattern(ds);
        const auto& sounds = ds.AudioInputs();
        ASSERT_FALSE(sounds.empty());
        ds.SetAudioInput(static_cast<int32_t>(sounds.size()) - 1, 0);
        const auto& codecs = ds.AudioCodecs();
        const auto it = std::find(codecs.begin(), codecs.end(), c.Codec);
        ASSERT_NE(it, codecs.end()) << "the libraries have no " << c.Codec;
        ds.SetAudioCodec(static_cast<int32_t>(it - codecs.begin()));
        if (std::string(c.Ext) == "asf") {
            const auto& video = ds.VideoCodecs();
            const auto mjpg = std::find(video.begin(), video.end(), "MJPG");
            ASSERT_NE(mjpg, video.end());
            ds.SetVideoCodec(static_cast<int32_t>(mjpg - video.begin()));
        }
        ds.FileOutput = dir_.File(std::string("sound_") + c.Codec + "." + c.Ext);
        ASSERT_TRUE(ds.Connect()) << ds.LastError();
        if (!*c.Probed) {
            EXPECT_EQ(ds.Run(), TRSDSRunResult::rsdsError);
            EXPECT_NE(ds.LastError().find(c.Codec), std::string::npos) << ds.LastError();
            ds.Stop();
            EXPECT_FALSE(std::filesystem::exists(ds.FileOutput));
            continue;
        }
        CaptureFrames(ds, 25);
        const int64_t frames = ds.FramesWritten();
        ASSERT_GE(frames, 25);
        ds.Disconnect();

        std::string out;
        ASSERT_EQ(RunToolCapture({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                  "stream=codec_name,sample_rate,channels", "-of", "csv=p=0", ds.FileOutput},
                                 out),
                  0);
        EXPECT_EQ(out, std::string(c.Probed) + ",44100,1\n");
        const std::string decoded = dir_.File("decoded.raw");
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", ds.FileOutput, "-map", "0:a", "-ac", "1",
                           "-ar", "44100", "-f", "s16le", decoded}),
                  0);
        const auto got = Samples16(ReadBytes(decoded));
        const auto want = static_cast<size_t>(frames * 44100 / 25);
        // As far as the pictures reach, to one frame of the codec (an overlapping transform's
        // decoder gives one frame fewer than were stored).
        EXPECT_GE(got.size() + 4608, want) << "the sound reaches as far as the pictures";
        EXPECT_LT(got.size(), want + 8192);
        if (c.Lossless) {
            ASSERT_GE(tone.size(), got.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), tone.begin()));
        } else {
            // Away from the encoder's lead-in and its last frame: the tone's level and pitch.
            ASSERT_GT(got.size(), 3 * 4096u);
            const std::vector<int16_t> middle(got.begin() + 4096, got.end() - 4096);
            const std::vector<int16_t> part(tone.begin(),
                                            tone.begin() + static_cast<ptrdiff_t>(middle.size()));
            EXPECT_NEAR(Rms(middle), Rms(part), Rms(part) * 0.2);
            EXPECT_NEAR(Crossings(middle, 44100), 880, 880 * 0.03);
        }
    }
}

} // namespace rs::capture_test
