// Playback and the frame grabber over files made by ffmpeg at test time (MP4, Matroska, AVI):
// run, pause, seek, step and rate against a clock the test moves, positions in frames and
// 100-ns units, the frame on show equal to ffmpeg's, and the grabber's frame formats.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "clip_tools.h"
#include "file_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsds.h"
#include "rsmmf.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "video_tools.h"

namespace rs::playback_test {

using namespace rs::test;

// W, H and N describe the clip SetUp makes, which gets its size as the literal "64x48", so W and H
// have to be changed together with that text. N - 1 = 19 is the last frame's index.
constexpr int W = 64, H = 48, N = 20;
constexpr int64_t kFrame = 400000; // 25 fps in 100-ns units

// The parameter serves both as the clip's file extension and as the container handed to
// MakeTestClip.
class Playback : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("ffmpeg");
        file_ = dir_.File(std::string("clip.") + GetParam());
        ASSERT_EQ(MakeTestClip(file_, GetParam(), "64x48", N), 0);
        // Playback runs on now_ alone: reading the clock returns it and a wait adds its ticks to
        // it, so no real time passes and the positions can be compared exactly.
        ds_.Clock = [this] { return now_; };
        ds_.Wait = [this](int64_t t) { now_ += t; };
        ds_.FileInput = file_;
        ds_.EnableSampleGrabber = true;
    }
    // ds_ is declared last and therefore destroyed first, while the clock value its lambdas use
    // and the directory holding its open file still exist.
    TempDir dir_;
    std::string file_;
    // Starting away from zero shows that positions are counted from the moment of Run and not
    // taken from the clock's own value.
    int64_t now_ = 1000;
    TRSDirectShow ds_;
};

TEST_P(Playback, RunPauseSeekStepAndRateFollowTheClock) {
    ASSERT_TRUE(ds_.Connect()) << ds_.LastError();
    EXPECT_TRUE(ds_.Connected());
    EXPECT_EQ(ds_.State(), TRSDirectShowState::gsStopped);
    EXPECT_EQ(ds_.TimeFormat(), TRSTimeFormat::tfTime);
    EXPECT_EQ(ds_.Duration(), N * kFrame);
    EXPECT_EQ(ds_.GetAverageTimePerFrame(), kFrame);

    EXPECT_EQ(ds_.Run(), TRSDSRunResult::rsdsSuccess);
    EXPECT_EQ(ds_.State(), TRSDirectShowState::gsRunning);
    // Ten ticks past the start of frame 3 make 1200010. In time units the position keeps the ten
    // ticks, while in frame units below it is cut down to 3.
    now_ += 3 * kFrame + 10;
    EXPECT_EQ(ds_.Position(), 3 * kFrame + 10);
    ds_.Pause();
    // The clock moves on by more than the whole clip's length, so a position still tied to it
    // would end up far from frame 3.
    now_ += 50 * kFrame;
    EXPECT_EQ(ds_.State(), TRSDirectShowState::gsPaused);
    EXPECT_EQ(ds_.Position(), 3 * kFrame + 10) << "a paused graph does not move";

    ds_.SetTimeFormat(TRSTimeFormat::tfFrame);
    EXPECT_EQ(ds_.TimeFormat(), TRSTimeFormat::tfFrame);
    EXPECT_EQ(ds_.Duration(), N);
    EXPECT_EQ(ds_.Position(), 3);
    ds_.SetTimeFormat(TRSTimeFormat::tfByte);
    EXPECT_EQ(ds_.TimeFormat(), TRSTimeFormat::tfFrame) << "a format the file does not offer";

    // Positions are now in frames, so 7 is a frame index. The graph stays paused, and the two
    // steps that follow count from here.
    ds_.SetPosition(7);
    EXPECT_EQ(ds_.Position(), 7);
    EXPECT_TRUE(ds_.Step(2));
    EXPECT_EQ(ds_.Position(), 9);
    EXPECT_EQ(ds_.State(), TRSDirectShowState::gsPaused);
    // From frame 9 a step of 100 is cut to land on frame 19 and still counts as done. A step of
    // zero frames is refused.
    EXPECT_TRUE(ds_.Step(100));
    EXPECT_EQ(ds_.Position(), N - 1) << "a step stops at the last frame";
    EXPECT_FALSE(ds_.Step(0));

    ds_.SetPosition(0);
    // The rates of zero and below that follow are ignored and leave 2.0 in force, which the run
    // after them depends on.
    ds_.SetRate(2.0);
    ds_.SetRate(0);
    ds_.SetRate(-1);
    EXPECT_EQ(ds_.Rate(), 2.0);
    ds_.Run();
    // Two frame times on the clock at rate 2.0 are four frames of the file.
    now_ += 2 * kFrame;
    EXPECT_EQ(ds_.Position(), 4) << "twice as fast";
    int32_t event = 0;
    EXPECT_FALSE(ds_.GetEventCode(event));
    // Twenty more frame times at double speed would reach frame 44. The position is held at N =
    // 20, the end of the file, which is one more than the last frame that a step can reach.
    now_ += N * kFrame;
    EXPECT_EQ(ds_.Position(), N) << "the end holds";
    ASSERT_TRUE(ds_.GetEventCode(event));
    EXPECT_EQ(event, EC_COMPLETE);
    EXPECT_FALSE(ds_.GetEventCode(event)) << "told once";
    // Running again after the end is accepted and clears the end-of-stream state.
    EXPECT_EQ(ds_.Run(), TRSDSRunResult::rsdsSuccess);
    EXPECT_FALSE(ds_.EndOfStream());
    ds_.Stop();
    EXPECT_EQ(ds_.State(), TRSDirectShowState::gsStopped);

    ds_.Disconnect();
    EXPECT_FALSE(ds_.Connected());
    // With the graph gone the rate reads 0 and the time format tfNone, not the 2.0 and tfFrame
    // that were set before.
    EXPECT_EQ(ds_.Position(), 0);
    EXPECT_EQ(ds_.Rate(), 0);
    EXPECT_EQ(ds_.TimeFormat(), TRSTimeFormat::tfNone);
    EXPECT_EQ(ds_.Run(), TRSDSRunResult::rsdsError);
}

TEST_P(Playback, FrameAfterASeekEqualsFfmpegsFrame) {
    std::map<int, std::vector<uint8_t>> want;
    // Frame 6 is not used in the grabber loop. It is decoded here for the renderer checks further
    // down.
    for (int n : {0, 5, 6, 13, N - 1})
        want[n] = FfmpegFrameRGB(dir_, file_, n);
    for (const char* format : {"RGB32", "RGB24"}) {
        SCOPED_TRACE(format);
        // The pixel format is set before Connect, and the second round connects again over the
        // first graph without a Disconnect between them.
        ds_.SampleGrabberCapturePixelFormat = format;
        ASSERT_TRUE(ds_.Connect()) << ds_.LastError();
        ds_.SetTimeFormat(TRSTimeFormat::tfFrame);
        TRSBitmap b;
        // The order matters: going from 13 back to 5 fails for a player that can only decode
        // forwards, and N - 1 checks that the last frame can be reached.
        for (int n : {0, 13, 5, N - 1}) {
            SCOPED_TRACE(n);
            ds_.SetPosition(n);
            ASSERT_TRUE(ds_.GetSample(&b));
            ASSERT_EQ(b.Width(), W);
            ASSERT_EQ(b.Height(), H);
            EXPECT_EQ(BitmapRGB(b), want[n]);
        }
        int32_t w = 0, h = 0;
        // The marker shows that GetCurrentVideoFormat fills in the size but leaves the name
        // argument as the caller passed it.
        std::string name = "kept";
        ds_.GetCurrentVideoFormat(w, h, name);
        EXPECT_EQ(w, W);
        EXPECT_EQ(h, H);
        EXPECT_EQ(name, "kept");
    }
    // The renderer's picture without a grabber is the same frame, and so is what the view
    // paints once the graph is paused there.
    ds_.EnableSampleGrabber = false;
    ds_.RenderVideo = true;
    ASSERT_TRUE(ds_.Connect());
    // The new connection counts in time again, although the loop above had left the format at
    // frames. The position is therefore given as 6 * 400000 = 2400000 ticks.
    ds_.SetPosition(6 * kFrame);
    TRSBitmap b;
    ASSERT_TRUE(ds_.GetSample(&b));
    EXPECT_EQ(BitmapRGB(b), want[6]);
    // Brought back to the bitmap's size when asked: every other pixel of every other row.
    TRSBitmap half;
    half.Allocate(W / 2, H / 2, TRSPixelFormat::rs24RGB);
    ASSERT_TRUE(ds_.GetSample(&half, true));
    ASSERT_EQ(half.Width(), W / 2);
    ASSERT_EQ(half.Height(), H / 2);
    // The expected picture takes the top left pixel of each 2x2 block, with no averaging. The last
    // one is x = 62, y = 46, whose bytes end at index 9021 of 9216, so the end address taken by
    // indexing stays inside the vector.
    std::vector<uint8_t> every2nd;
    for (int y = 0; y < H; y += 2)
        for (int x = 0; x < W; x += 2)
            every2nd.insert(every2nd.end(), &want[6][(y * W + x) * 3], &want[6][(y * W + x) * 3 + 3]);
    EXPECT_EQ(BitmapRGB(half), every2nd);
    TRSBitmap full;
    // The bitmap starts at half size on purpose: without the resample argument GetSample has to
    // give it the frame's 64x48 in place of 32x24.
    full.Allocate(W / 2, H / 2, TRSPixelFormat::rs24RGB);
    ASSERT_TRUE(ds_.GetSample(&full));
    EXPECT_EQ(full.Width(), W) << "without Resample the frame's own size";
    int32_t w = 0, h = 0;
    ds_.GetVideoRenderNativeSize(w, h);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    TRect src, dst;
    // The rectangles are kept and handed back as given. They do not crop the data: RenderedFrame
    // below still returns the full 64x48 picture although the source is only a quarter of it.
    ds_.SetVideoRenderRect(TRect{0, 0, W / 2, H / 2}, TRect{10, 10, 74, 58});
    ds_.GetVideoRenderRect(src, dst);
    EXPECT_EQ(src, (TRect{0, 0, W / 2, H / 2}));
    EXPECT_EQ(dst, (TRect{10, 10, 74, 58}));
    w = h = 0;
    std::vector<uint8_t> rows;
    EXPECT_FALSE(ds_.RenderedFrame(w, h, rows)) << "stopped";
    // Pausing from the stopped state is enough to show a picture, and it is the one at the
    // position set earlier, frame 6.
    ds_.Pause();
    ASSERT_TRUE(ds_.RenderedFrame(w, h, rows));
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    // RenderedFrame gives its pixels as blue, green, red, while the expected data is red, green,
    // blue, so the first and third byte of each pixel change places before the comparison.
    std::vector<uint8_t> rgb(rows.size());
    for (size_t i = 0; i + 2 < rows.size(); i += 3)
        rgb[i] = rows[i + 2], rgb[i + 1] = rows[i + 1], rgb[i + 2] = rows[i];
    EXPECT_EQ(rgb, want[6]);
}

// Each TEST_P above runs once for each container, with a clip of its own.
INSTANTIATE_TEST_SUITE_P(Containers, Playback, ::testing::Values("mp4", "mkv", "avi"));

TEST(PlaybackFile, TimeFormatConversions) {
    RS_REQUIRE_TOOLS("ffmpeg");
    TempDir dir;
    const std::string file = dir.File("c.mkv");
    // 30000/1001: frame times are rounded, and conversions back must land on the same frame.
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "testsrc=size=32x24:rate=30000/1001", "-frames:v", "40", "-c:v", "ffv1", file}),
              0);
    TRSDirectShow ds;
    EXPECT_EQ(ds.ConvertTimeFormat(5, TRSTimeFormat::tfFrame, TRSTimeFormat::tfTime), 0) << "no graph";
    ds.FileInput = file;
    ASSERT_TRUE(ds.Connect());
    struct Case {
        int64_t Source;
        TRSTimeFormat From, To;
        int64_t Want;
    };
    // One frame lasts 333666.67 ticks. Frame 1 rounds up to 333667 and frame 3 falls exactly on
    // 1001000, so one tick earlier is still frame 2. Frame 40, one past the last, gives the end of
    // the clip, and 999 is cut back to it. Byte and sample formats give 0, whether as target or as
    // source.
    for (const Case& c : {
             Case{1, TRSTimeFormat::tfFrame, TRSTimeFormat::tfTime, 333667},
             Case{3, TRSTimeFormat::tfFrame, TRSTimeFormat::tfTime, 1001000},
             Case{1001000, TRSTimeFormat::tfTime, TRSTimeFormat::tfFrame, 3},
             Case{1000999, TRSTimeFormat::tfTime, TRSTimeFormat::tfFrame, 2},
             Case{333667, TRSTimeFormat::tfNone, TRSTimeFormat::tfFrame, 1}, // tfNone: the current (time)
             Case{40, TRSTimeFormat::tfFrame, TRSTimeFormat::tfTime, 13346667},
             Case{999, TRSTimeFormat::tfFrame, TRSTimeFormat::tfTime, 13346667}, // beyond the end
             Case{5, TRSTimeFormat::tfFrame, TRSTimeFormat::tfByte, 0},
             Case{5, TRSTimeFormat::tfSample, TRSTimeFormat::tfFrame, 0},
         }) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(ds.ConvertTimeFormat(c.Source, c.From, c.To), c.Want);
    }
    // Frame 2 is the kind of case that breaks a simple division: it starts at 667333.33 and is
    // rounded down to 667333, which divided by the exact frame time is just under 2 and would be
    // cut to frame 1.
    for (int64_t n = 0; n < 40; ++n)
        ASSERT_EQ(ds.ConvertTimeFormat(ds.ConvertTimeFormat(n, TRSTimeFormat::tfFrame, TRSTimeFormat::tfTime),
                                       TRSTimeFormat::tfTime, TRSTimeFormat::tfFrame),
                  n);
    EXPECT_EQ(ds.GetAverageTimePerFrame(), 333667);
}

// A stream that reports no frame rate (a still picture's stream, some live sources): its
// time per frame is found by watching the position while it plays, for about two seconds on
// the player's clock and no longer, and the poll leaves the time format as it found it.
class TStillStream : public TRSDirectShow {
  public:
    bool ReportsRate = false;

  protected:
    // The base class answers first, and its numbers are replaced only while ReportsRate is off. A
    // rate of 0 over 1 stands for no rate and keeps the denominator from being zero.
    void SourceRate(int32_t& RateNum, int32_t& RateDen) const override {
        TRSDirectShow::SourceRate(RateNum, RateDen);
        if (!ReportsRate) {
            RateNum = 0;
            RateDen = 1;
        }
    }
};

TEST(PlaybackFile, AverageTimePerFrameOfAStreamWithoutARateEndsWithinItsBound) {
    RS_REQUIRE_TOOLS("ffmpeg");
    TempDir dir;
    const std::string file = dir.File("still.mkv");
    ASSERT_EQ(MakeTestClip(file, "mkv", "32x24", 5), 0);
    for (const bool reportsRate : {false, true}) {
        SCOPED_TRACE(reportsRate ? "with a rate" : "without a rate");
        TStillStream ds;
        ds.ReportsRate = reportsRate;
        int64_t now = 7000;
        int waits = 0;
        ds.Clock = [&] { return now; };
        // The poll's bound is measured on this clock, which only a wait moves. A wait of zero
        // ticks would leave time standing still and the bound would never be reached, so each wait
        // has to be positive.
        ds.Wait = [&](int64_t Ticks) {
            ASSERT_GT(Ticks, 0);
            now += Ticks;
            ++waits;
        };
        ds.FileInput = file;
        ASSERT_TRUE(ds.Connect()) << ds.LastError();
        // Frames are chosen so that the format differs from the time format a new connection
        // starts with. Otherwise a poll that changed the format and did not restore it could go
        // unnoticed.
        ds.SetTimeFormat(TRSTimeFormat::tfFrame);
        const TRSTimeFormat format = ds.TimeFormat();
        const int64_t start = now;
        if (reportsRate) {
            EXPECT_EQ(ds.GetAverageTimePerFrame(), kFrame);
            EXPECT_EQ(waits, 0) << "a known rate is answered at once";
            continue;
        }
        EXPECT_EQ(ds.GetAverageTimePerFrame(), 0) << "a position that never moves";
        // Two seconds of polls of a hundredth of a second each, and not one more.
        EXPECT_GE(now - start, 20000000);
        // In 100-ns units two seconds are 20000000 and one poll is 100000, which makes 200 polls.
        // The upper limits here and on the number of waits leave room for one more.
        EXPECT_LE(now - start, 20000000 + 100000);
        EXPECT_LE(waits, 201);
        EXPECT_EQ(ds.TimeFormat(), format) << "the poll's time format is put back";
        EXPECT_NE(ds.State(), TRSDirectShowState::gsRunning) << "the poll does not leave it playing";
        // Asked again, the bound holds again.
        const int64_t again = now;
        EXPECT_EQ(ds.GetAverageTimePerFrame(), 0);
        EXPECT_LE(now - again, 20000000 + 100000);
    }
}

TEST(PlaybackFile, BufferToBitmapChecksTheBufferAndTheFormat) {
    RS_REQUIRE_TOOLS("ffmpeg");
    TempDir dir;
    const std::string file = dir.File("c.avi");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=6x4:rate=25",
                       "-frames:v", "2", "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", file}),
              0);
    TRSDirectShow ds;
    ds.FileInput = file;
    ds.EnableSampleGrabber = true;
    ds.SampleGrabberCapturePixelFormat = "RGB24";
    TRSBitmap b;
    EXPECT_FALSE(ds.BufferToTRSBitmap(nullptr, 0, &b)) << "no graph";
    ASSERT_TRUE(ds.Connect());
    // 24-bit rows of 6 pixels are padded to 20 bytes; the frame is bottom-up.
    std::vector<uint8_t> frame(20 * 4, 0);
    // Byte 0 of a pixel tells its row and column, for example 25 at row 2, column 5, and byte 2 is
    // a constant 200. A mix-up of rows, columns or channels therefore shows up.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            frame[y * 20 + x * 3] = static_cast<uint8_t>(y * 10 + x);
            frame[y * 20 + x * 3 + 2] = 200;
        }
    // The size and format differ from the frame's, so that any change made by the refused call
    // below would be seen.
    ASSERT_TRUE(b.Allocate(2, 2, TRSPixelFormat::rs8g));
    // A full frame is 4 rows of 20 bytes, 80 in all, and 79 is refused before the bitmap is
    // changed.
    EXPECT_FALSE(ds.BufferToTRSBitmap(frame.data(), frame.size() - 1, &b)) << "short buffer";
    EXPECT_EQ(b.Width(), 2) << "a short buffer touches nothing";
    EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs8g);
    ASSERT_TRUE(ds.BufferToTRSBitmap(frame.data(), frame.size(), &b));
    ASSERT_EQ(b.Width(), 6);
    ASSERT_EQ(b.PixelFormat(), TRSPixelFormat::rs24RGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const auto* p = static_cast<const uint8_t*>(b.GetScanLine(3 - y)) + x * 3;
            ASSERT_EQ(p[0], y * 10 + x);
            ASSERT_EQ(p[2], 200);
        }

    // A format the grabber cannot give: the bitmap takes the frame's size, keeps its content.
    ds.SampleGrabberCapturePixelFormat = "YUY2";
    // Connect itself succeeds with this format; it is GetSample that returns false.
    ASSERT_TRUE(ds.Connect());
    TRSBitmap c;
    ASSERT_TRUE(c.Allocate(6, 4, TRSPixelFormat::rs24RGB));
    // The bitmap already has the frame's size, so the marker byte shows that the failing call
    // neither clears nor overwrites it.
    static_cast<uint8_t*>(c.GetScanLine(0))[0] = 77;
    EXPECT_FALSE(ds.GetSample(&c));
    EXPECT_EQ(c.Width(), 6);
    EXPECT_EQ(static_cast<uint8_t*>(c.GetScanLine(0))[0], 77);
    TRSBitmap d;
    EXPECT_FALSE(ds.GetSample(&d));
    EXPECT_EQ(d.Width(), 6);
    EXPECT_EQ(d.Height(), 4);
}

TEST(PlaybackFile, ConnectTellsWhyNothingPlays) {
    TempDir dir;
    TRSDirectShow ds;
    EXPECT_FALSE(ds.Connect());
    EXPECT_EQ(ds.LastError(), "No input selected");
    ds.FileInput = dir.File("missing.mp4");
    EXPECT_FALSE(ds.Connect());
    EXPECT_EQ(ds.LastError(), "Cannot open the media file: " + ds.FileInput);
    // FileInput still holds the missing file here, and adding a DVD path does not make the
    // connection succeed.
    ds.DVDInputPath = u"default";
    EXPECT_FALSE(ds.Connect());
    EXPECT_FALSE(ds.Connected());
    // Neutral answers without a graph or of what this platform does not have.
    EXPECT_EQ(ds.State(), TRSDirectShowState::gsStopped);
    EXPECT_EQ(ds.DVDGetProperty("time", ""), "");
    EXPECT_FALSE(
        ds.ShowPropertyPages(TRSPropertyPages::rspVideoInput, TRSPropertyPagesType::rstFilter, true));
    EXPECT_EQ(ds.GetSupportedTVStandards(), 0u);
    EXPECT_EQ(ds.GetAverageTimePerFrame(), 0);
    // Unlike the neutral answers around it, a device index out of range is reported by an
    // exception, so callers have to check the index or catch it.
    EXPECT_THROW(ds.GetVideoFormats(0), std::out_of_range);
    int32_t event = 0;
    EXPECT_FALSE(ds.GetEventCode(event));
    // Refresh drops the file name that was set above, so an input must be chosen again before the
    // next Connect.
    ds.Refresh();
    EXPECT_TRUE(ds.FileInput.empty());
    EXPECT_EQ(ds.SampleGrabberCapturePixelFormat, "RGB32");
}

TEST(PlaybackTables, OutputContainersFormatsAndStandards) {
    struct Case {
        const char* Name;
        const char* Want;
    };
    // The extension is compared without regard to case and taken from the last path component
    // only, so the dot in "dir.avi/file" does not count. Anything but avi and asf gives an empty
    // string.
    for (const Case& c : {Case{"cap.avi", "avi"}, Case{"CAP.AVI", "avi"}, Case{"x.Asf", "asf"},
                          Case{"x.mpg", ""}, Case{"noext", ""}, Case{"dir.avi/file", ""}, Case{"", ""}}) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TRSDirectShow::OutputContainer(c.Name), c.Want);
    }
    EXPECT_EQ(VideoFormatCount(), 36);
    EXPECT_EQ(VideoFormatName(0), "CLPL");
    EXPECT_EQ(VideoFormatName(35), "IA44");
    EXPECT_EQ(VideoFormatName(36), "");
    EXPECT_EQ(VideoFormatBitsPerPixel("AYUV"), 16);
    EXPECT_EQ(VideoFormatBitsPerPixel("RGB24"), 24);
    // Because an unknown name gets the bits of row 0, the result cannot be used to tell whether a
    // name is known.
    EXPECT_EQ(VideoFormatBitsPerPixel("rgb24"), 12) << "names are exact; unknown ones are the first row";
    EXPECT_EQ(VideoFormatIndex("Plum"), 19);
    EXPECT_EQ(TVStandardName(TRSTVStandard::rsvsPAL_N_COMBO), "PAL_N_COMBO");
    EXPECT_EQ(TVStandardBit(TRSTVStandard::rsvsSECAM_L1), 0x80000u);
    // The mask 0x11 has two bits set, and their names come out lowest bit first with one space
    // between them.
    EXPECT_EQ(TVStandardNames(0x1 | 0x10), "NTSC_M PAL_B");
    EXPECT_EQ(TVStandardNames(0), "");
}

} // namespace rs::playback_test

namespace rs::playback_test {

// Notices posted to a target of the test's own, from whichever thread posts them.
struct TNoticeLog {
    // The callback holds this object's address, so a log must stay where it was made until it is
    // unregistered. Notices can come from a player's thread, hence the lock around the list.
    TNoticeLog() {
        Handle = RegisterNoticeTarget([this](int32_t Msg, int32_t Param) {
            std::lock_guard l(Lock);
            Got.emplace_back(Msg, Param);
        });
    }
    ~TNoticeLog() { UnregisterNoticeTarget(Handle); }
    // This returns a copy and does not empty the list, so each call gives all notices since the
    // log was made. The tests rely on that when they compare two counts.
    std::vector<std::pair<int32_t, int32_t>> Take() {
        std::lock_guard l(Lock);
        return Got;
    }
    // Waits (at most ten seconds) for a notice of Msg.
    bool WaitFor(int32_t Msg) {
        // Since the list is never emptied, a notice that arrived before the call is found at once.
        // The limit is 1000 rounds of 10 ms.
        for (int i = 0; i < 1000; ++i) {
            for (const auto& [m, p] : Take())
                if (m == Msg)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    uintptr_t Handle = 0;
    std::mutex Lock;
    std::vector<std::pair<int32_t, int32_t>> Got;
};

// These tests leave the player's own clock in place and so run in real time. Eight frames at 25
// fps last 0.32 seconds.
class PlaybackNotices : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("ffmpeg");
        file_ = dir_.File("clip.mkv");
        ASSERT_EQ(MakeTestClip(file_, "mkv", "32x24", 8), 0);
    }
    TempDir dir_;
    std::string file_;
};

TEST_F(PlaybackNotices, FramesAndTheEndArePostedWithTheObjectsNumber) {
    TNoticeLog log;
    TRSDirectShow ds;
    ASSERT_NE(ds.ObjectNumber(), 0);
    EXPECT_EQ(LiveVideoObject(ds.ObjectNumber()), &ds);
    ds.FileInput = file_;
    ds.EnableSampleGrabber = true;
    ds.SetNotifyWindow(log.Handle, WM_VIEWDSHOWNEWFRAME, WM_VIEWDSHOWEVENT);
    ASSERT_TRUE(ds.Connect());
    // At four times the speed the clip is over in about 80 ms.
    ds.SetRate(4.0);
    ASSERT_EQ(ds.Run(), TRSDSRunResult::rsdsSuccess);
    // The notice only says that an event is waiting. The code itself is then fetched from the
    // object with GetEventCode.
    ASSERT_TRUE(log.WaitFor(WM_VIEWDSHOWEVENT));
    int32_t event = 0;
    ASSERT_TRUE(ds.GetEventCode(event));
    EXPECT_EQ(event, EC_COMPLETE);
    // Playback is stopped before the log is read, so that the list is complete and its last entry
    // can be checked.
    ds.Stop();
    const auto got = log.Take();
    int frames = 0;
    for (const auto& [m, p] : got) {
        EXPECT_EQ(p, ds.ObjectNumber());
        frames += m == WM_VIEWDSHOWNEWFRAME;
    }
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 8) << "one notice a frame at most";
    EXPECT_EQ(got.back().first, WM_VIEWDSHOWEVENT);

    // While the receiver does not accept frames, only the end is told.
    TNoticeLog quiet;
    // The new target replaces the first one, so the quiet log starts empty and holds only what
    // this second run posts.
    ds.SetNotifyWindow(quiet.Handle, WM_VIEWDSHOWNEWFRAME, WM_VIEWDSHOWEVENT);
    ds.SetAcceptNextFrame(false);
    ds.SetPosition(0);
    ds.Run();
    ASSERT_TRUE(quiet.WaitFor(WM_VIEWDSHOWEVENT));
    ds.Pause();
    EXPECT_EQ(quiet.Take().size(), 1u);
}

TEST_F(PlaybackNotices, DestroyingAPlayingObjectEndsItsNotices) {
    TNoticeLog log;
    int32_t number = 0;
    // No Stop is called: the destructor alone has to end a playback that is still going, as the
    // clip lasts far longer than the object. Odd rounds wait a millisecond first, so that
    // destruction meets the player at different stages.
    for (int i = 0; i < 20; ++i) {
        TRSDirectShow ds;
        number = ds.ObjectNumber();
        ds.FileInput = file_;
        ds.EnableSampleGrabber = true;
        ds.SetNotifyWindow(log.Handle, WM_VIEWDSHOWNEWFRAME, WM_VIEWDSHOWEVENT);
        ASSERT_TRUE(ds.Connect());
        ds.Run();
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(LiveVideoObject(number), nullptr) << "a destroyed object is no longer found";
    const size_t count = log.Take().size();
    // Fifty milliseconds are longer than one frame's 40, so a player still running would have
    // posted again by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.Take().size(), count) << "nothing posted after destruction";
}

TEST(ReaderWindowReceiver, PostsTheReadersNumberAndTheKind) {
    TNoticeLog log;
    TRSMediaFoundationSourceReader reader;
    TRSMediaFoundationReaderWindowNotifyReceiver receiver(log.Handle, WM_VIEWMFNOTIFY);
    receiver.ReceiveNotify(&reader, TRSMediaFountationNotifyType::rsmfnSTARTINGCAPTURE, 0, 0, 0, nullptr);
    TObject other;
    receiver.ReceiveNotify(&other, TRSMediaFountationNotifyType::rsmfnFRAME, 0, 0, 0, nullptr);
    const auto got = log.Take();
    ASSERT_EQ(got.size(), 1u) << "only a reader is named";
    EXPECT_EQ(got[0].first, WM_VIEWMFNOTIFY);
    // The notice's parameter packs two values, the reader's number above the low eight bits and
    // the kind within them. Number 5 with kind 1 would be 5 * 256 + 1 = 1281.
    EXPECT_EQ(got[0].second >> 8, reader.ObjectNumber());
    EXPECT_EQ(got[0].second & 0xFF, static_cast<int32_t>(TRSMediaFountationNotifyType::rsmfnSTARTINGCAPTURE));
    EXPECT_EQ(LiveVideoObject(reader.ObjectNumber()), &reader);

    // Sound frames the reader drops are not posted; its start, its end, pictures and kept sound are.
    TRSMFReceivedSample sound, picture;
    sound.StreamType = "Audio";
    picture.StreamType = "Video";
    const auto kinds = [&] { // every notice so far
        std::vector<int32_t> k;
        for (const auto& n : log.Take())
            k.push_back(n.second & 0xFF);
        return k;
    };
    using enum TRSMediaFountationNotifyType;
    // A new reader drops sound, so this frame leaves no trace in the list below. The end of the
    // stream is posted even though it comes with a sound sample.
    receiver.ReceiveNotify(&reader, rsmfnFRAME, 1, 0, 0, &sound);
    receiver.ReceiveNotify(&reader, rsmfnFRAME, 0, 0, 0, &picture);
    receiver.ReceiveNotify(&reader, rsmfnENDOFSTREAM, 1, 2, 0, &sound);
    EXPECT_EQ(kinds(), (std::vector<int32_t>{1, 0, 2}));
    // The receiver asks the reader at the time of each notice, so the same sound frame that was
    // held back before is now posted as a fourth entry.
    reader.SetDiscardAudioSamples(false);
    receiver.ReceiveNotify(&reader, rsmfnFRAME, 1, 0, 0, &sound);
    EXPECT_EQ(kinds(), (std::vector<int32_t>{1, 0, 2, 0}));
}

} // namespace rs::playback_test

namespace rs::playback_test {

TEST(VideoObjects, TheIOComponentMakesItsReaderAndPlayerOnce) {
    {
        // This has to come before RegisterVideoObjects, because the makers are shared by the whole
        // process and not kept in one component.
        TRastrumIO io;
        EXPECT_THROW(io.MediaFoundationSourceReader(), ERSException) << "no maker installed yet";
    }
    RegisterVideoObjects();
    TRastrumIO io;
    TObject* reader = io.MediaFoundationSourceReader();
    ASSERT_TRUE(dynamic_cast<TRSMediaFoundationSourceReader*>(reader));
    // The second call returns the same pointer, so the component keeps what it made.
    EXPECT_EQ(io.MediaFoundationSourceReader(), reader);
    auto* ds = dynamic_cast<TRSDirectShow*>(io.DShowParams());
    ASSERT_TRUE(ds);
    EXPECT_EQ(io.DShowParams(), ds);
    EXPECT_EQ(ds->NotifyWindow(), 0u) << "no view attached";
    // The makers are cleared again so that the check at the top of this test also holds when the
    // tests are repeated in one process.
    SetVideoObjectFactories({}, {});
}

TEST_F(PlaybackNotices, ObjectsMadeForAViewTellIt) {
    TNoticeLog log;
    auto ds = MakeDirectShowFor(log.Handle);
    EXPECT_EQ(dynamic_cast<TRSDirectShow&>(*ds).NotifyWindow(), log.Handle);

    auto made = MakeSourceReaderFor(log.Handle);
    auto& reader = dynamic_cast<TRSMediaFoundationSourceReader&>(*made);
    ASSERT_TRUE(reader.SetFileInput(file_));
    ASSERT_TRUE(reader.SelectMediaType(0, 0));
    int64_t now = 0;
    // A wait only moves now forward, so capture is not slowed to real time. The test itself leaves
    // now alone while the capture runs.
    reader.Clock = [&now] { return now; };
    reader.Wait = [&now](int64_t t) { now += t; };
    ASSERT_TRUE(reader.StartCapture());
    ASSERT_TRUE(log.WaitFor(WM_VIEWMFNOTIFY));
    made.reset(); // destroyed while capturing: the thread ends before the receiver goes
    const auto got = log.Take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].first, WM_VIEWMFNOTIFY);
    const size_t count = got.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(log.Take().size(), count);
}

// True when Played is Track with nothing but silent 16-bit samples put in: what the sound system
// writes when the player falls behind the device (an underrun on a loaded machine). A sample
// dropped, changed or moved fails.
bool IsTrackWithSilenceBetween(const std::vector<uint8_t>& Played, const std::vector<uint8_t>& Track) {
    // An odd length means half a sample, which would put all later pairs out of step.
    if (Played.size() % 2 != 0 || Track.size() % 2 != 0)
        return false;
    size_t t = 0;
    for (size_t p = 0; p < Played.size(); p += 2) {
        const bool silent = Played[p] == 0 && Played[p + 1] == 0;
        // The track's next sample is tried before silence, so a silent sample in the track is used
        // up by the first silent one played. It does not matter which of several equal zeros is
        // matched. Once the track is used up, only silence is accepted.
        if (t < Track.size() && Played[p] == Track[t] && Played[p + 1] == Track[t + 1])
            t += 2;
        else if (!silent)
            return false;
    }
    // Reaching the end of the played data is not enough: a missing tail leaves t short of the
    // track's size.
    return t == Track.size();
}

TEST(PlaybackSound, SilencePutInIsAllThePlayedSoundMayDifferBy) {
    // As little-endian pairs these are the samples 1, 0, 2 and 1027. The silent second one lets
    // the cases tell added silence from silence that was lost: in {1, 0, 2, 0, 3, 4} the 2 meets
    // the expected 0, is not silent, and fails.
    const std::vector<uint8_t> track = {1, 0, 0, 0, 2, 0, 3, 4};
    const struct {
        std::vector<uint8_t> Played;
        bool Same;
    } cases[] = {
        {track, true},
        {{0, 0, 1, 0, 0, 0, 2, 0, 3, 4}, true},             // silence before the first sample
        {{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 4, 0, 0}, true}, // in the middle and at the end
        {{1, 0, 2, 0, 3, 4}, false},                        // a silent sample of the track dropped
        {{1, 0, 0, 0, 2, 0}, false},                        // the end missing
        {{1, 0, 0, 0, 0, 2, 3, 4}, false},                  // a sample changed
        {{1, 0, 0, 0, 5, 0, 2, 0, 3, 4}, false},            // a sound put in
        {{1, 0, 0, 0, 3, 4, 2, 0}, false},                  // two samples swapped
        {{0, 1, 0, 0, 0, 2, 0, 3, 4}, false},               // shifted by a byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTrackWithSilenceBetween(c.Played, track), c.Same) << ::testing::PrintToString(c.Played);
}

// RenderAudio plays the file's sound on the system's sound output: with the sound library's
// default device made a file (its "file" plugin over the null device), what the device took
// is the file's sound track as ffmpeg decodes it (with silence where a loaded machine made the
// player fall behind the device). Without RenderAudio nothing is played.
TEST(PlaybackSound, RenderAudioPlaysTheFilesSoundOnTheSoundOutput) {
    RS_REQUIRE_TOOLS("ffmpeg");
    TempDir dir;
    const std::string clip = dir.File("tone.avi");
    ASSERT_EQ(RunTool({"ffmpeg",   "-v",       "error", "-y",
                       "-f",       "lavfi",    "-i",    "testsrc=size=64x48:rate=25",
                       "-f",       "lavfi",    "-i",    "sine=frequency=440:sample_rate=8000",
                       "-t",       "0.6",      "-c:v",  "mjpeg",
                       "-pix_fmt", "yuvj420p", "-c:a",  "pcm_s16le",
                       clip}),
              0);
    const std::string want = dir.File("want.raw");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", clip, "-map", "0:a", "-f", "s16le", "-c:a",
                       "pcm_s16le", want}),
              0);
    const std::vector<uint8_t> track = ReadBytes(want);
    // 0.6 seconds at 8000 samples of two bytes is about 9600 bytes, so this makes sure the
    // comparison has a real track to work on.
    ASSERT_GT(track.size(), 8000u);
    const std::string played = dir.File("played.raw");
    WriteAll(dir.File("asound.conf"), "pcm.!default { type file; slave.pcm { type null }; file \"" + played +
                                          "\"; format \"raw\" }\n");
    // The variable has to be set before the player opens the sound device, because the sound
    // library reads its configuration from there.
    ScopedEnv alsa("ALSA_CONFIG_PATH", dir.File("asound.conf").c_str());
    // The silent round comes first because it expects that the output file does not exist, and the
    // round with sound creates it.
    for (const bool render : {false, true}) {
        SCOPED_TRACE(render);
        TRSDirectShow ds;
        ds.FileInput = clip;
        ds.RenderAudio = render;
        ASSERT_TRUE(ds.Connect()) << ds.LastError();
        ASSERT_EQ(ds.Run(), TRSDSRunResult::rsdsSuccess);
        // Without sound there is nothing to wait for, so that round lasts its full second, longer
        // than the clip. With sound the 30 seconds are only an upper limit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(render ? 30 : 1);
        // Existence is tested first because file_size throws for a file that is not there yet.
        while (std::chrono::steady_clock::now() < deadline &&
               (!std::filesystem::exists(played) || std::filesystem::file_size(played) < track.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ds.Stop();
        if (!render) {
            EXPECT_FALSE(std::filesystem::exists(played)) << "nothing played";
            continue;
        }
        const std::vector<uint8_t> got = ReadBytes(played);
        EXPECT_TRUE(IsTrackWithSilenceBetween(got, track))
            << got.size() << " bytes played of " << track.size();
    }
}

} // namespace rs::playback_test
