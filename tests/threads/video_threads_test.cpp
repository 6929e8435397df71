// The video objects' own threads against the main thread (run under ThreadSanitizer with the
// other concurrency tests): a playing file's notice thread, a capture's reading thread and a
// source reader's pacing thread (with its video processor), each told to a shown view whose
// handlers take frames on the main thread while the thread runs, then paused, resumed, moved
// and destroyed in a loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "mediafile.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsds.h"
#include "rsmmf.h"
#include "rsstartup.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::video_threads_test {

using namespace rs::test;

constexpr int kRounds = 8;

class VideoThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("ffmpeg");
        RegisterCodecsUnits();
        started_ = std::make_unique<TRSStaticUnitsScope>();
        view_ = TRastrumView::Create();
        view_->SetBounds(0, 0, 80, 60);
        view_->Show();
        main_ = std::this_thread::get_id();
    }
    void TearDown() override {
        view_.reset();
        started_.reset();
    }
    // Lets the object's thread run while the main thread handles what it posted.
    void Spin(int Milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
        while (std::chrono::steady_clock::now() < end)
            ProcessGuiEvents(2);
    }
    std::unique_ptr<TRSStaticUnitsScope> started_;
    std::unique_ptr<TRastrumView> view_;
    std::thread::id main_;
    TempDir dir_;
};

TEST_F(VideoThreads, PlayerNoticesWhileThePlayingStateChanges) {
    const std::string clip = dir_.File("clip.avi");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=100",
                       "-frames:v", "60", "-c:v", "mjpeg", clip}),
              0);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        TRSDirectShow ds;
        std::atomic<int> frames{0};
        int offMain = 0;
        TRSBitmap b;
        view_->OnDShowNewFrame = [&](TObject*) {
            offMain += std::this_thread::get_id() != main_;
            ds.GetSample(&b);
            ++frames;
        };
        ds.FileInput = clip;
        ds.EnableSampleGrabber = round % 2 == 0;
        ds.RenderVideo = !ds.EnableSampleGrabber;
        ds.SetNotifyWindow(view_->NoticeHandle(), WM_VIEWDSHOWNEWFRAME, WM_VIEWDSHOWEVENT);
        ASSERT_TRUE(ds.Connect()) << ds.LastError();
        ds.Run();
        Spin(30);
        ds.Pause();
        ds.SetRate(2.0);
        ds.Run();
        Spin(20);
        ds.SetPosition(ds.Duration() / 3);
        Spin(20);
        ds.Step(2);
        ds.Run();
        Spin(10 + round);
        EXPECT_EQ(offMain, 0);
        // Destroyed while running: its thread is joined before the object goes.
    }
    Spin(20);
    view_->OnDShowNewFrame = nullptr;
}

TEST_F(VideoThreads, CaptureThreadWhileTheViewTakesFrames) {
    SetVideoCaptureTestPattern(true);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto ds = std::make_unique<TRSDirectShow>();
        int taken = 0;
        TRSBitmap b;
        view_->OnDShowNewFrame = [&](TObject*) {
            taken += ds->GetSample(&b) ? 1 : 0;
            (void)ds->Position();
        };
        ds->SetVideoInput(static_cast<int32_t>(ds->VideoInputs().size()) - 1, 0, 64, 48);
        ds->EnableSampleGrabber = true;
        ds->RenderVideo = true;
        ds->FileOutput = round % 2 == 0 ? dir_.File("capture.avi") : std::string();
        ds->SetNotifyWindow(view_->NoticeHandle(), WM_VIEWDSHOWNEWFRAME, WM_VIEWDSHOWEVENT);
        ASSERT_TRUE(ds->Connect()) << ds->LastError();
        ASSERT_EQ(ds->Run(), TRSDSRunResult::rsdsSuccess) << ds->LastError();
        Spin(20);
        ds->Pause();
        view_->RepaintNow(); // the view paints the paused frame
        ds->Run();
        Spin(20);
        if (round % 3 == 0)
            ds->Stop();
        EXPECT_GT(taken, 0);
        ds.reset(); // destroyed running (or stopped): the capture thread is joined first
        view_->OnDShowNewFrame = nullptr;
        Spin(5);
    }
    SetVideoCaptureTestPattern(false);
}

// Counts what the pacing thread tells, from that thread.
class TCounter : public IRSMediaFoundationReaderNotifyReceiver {
  public:
    void ReceiveNotify(TObject*, TRSMediaFountationNotifyType, uint32_t, uint32_t, int64_t,
                       const TRSMFReceivedSample*) override {
        ++Count;
    }
    std::atomic<int> Count{0};
};

TEST_F(VideoThreads, SourceReaderPauseResumeAndDestroy) {
    const std::string clip = dir_.File("clip.mkv");
    // With sound: its blocks come between the frames, told (and queued unless discarded) by the
    // same thread.
    ASSERT_EQ(RunTool({"ffmpeg",    "-v",    "error", "-y",
                       "-f",        "lavfi", "-i",    "testsrc=size=64x48:rate=200",
                       "-f",        "lavfi", "-i",    "sine=sample_rate=8000",
                       "-frames:v", "80",    "-t",    "0.4",
                       "-c:v",      "ffv1",  "-c:a",  "pcm_s16le",
                       clip}),
              0);
    int notices = 0;
    view_->OnMediaFoundationNotify = [&](TObject*, TObject*, TRSMediaFountationNotifyType) { ++notices; };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        TCounter counter;
        TRSMediaFoundationReaderWindowNotifyReceiver poster(view_->NoticeHandle(), WM_VIEWMFNOTIFY);
        auto reader = std::make_unique<TRSMediaFoundationSourceReader>();
        // Odd rounds read the test pattern as a device: not paced, a pause ends its wait. Its
        // microphone is the libraries' tone (a device layer of the test's own), read by the
        // same thread between the frames, and a pause ends that wait too.
        SetVideoCaptureTestPattern(true);
        auto calls = std::make_shared<TVideoDeviceCalls>();
        calls->Nodes = [] { return std::vector<std::string>{}; };
        calls->Open = [](const std::string&) { return -ENOENT; };
        calls->Ioctl = [](int, unsigned long, void*) { return -ENOTTY; };
        calls->Close = [](int) {};
        calls->SoundDevices = [] {
            return std::vector<TVideoCaptureDevice>{{"Microphone", "sine=frequency=1000:sample_rate=8000"}};
        };
        calls->SoundOf = [](const std::string&) {
            return std::string("sine=frequency=1000:sample_rate=8000");
        };
        SetVideoDeviceCalls(calls);
        struct TRestore {
            ~TRestore() { SetVideoDeviceCalls(nullptr); }
        } restore;
        if (round % 2 == 0)
            ASSERT_TRUE(reader->SetFileInput(clip));
        else
            ASSERT_TRUE(reader->SetVideoInput(std::string("Test pattern")));
        EXPECT_EQ(reader->StreamCount(), 2) << "pictures and sound";
        reader->PushNotifyReceiver(&counter);
        reader->PushNotifyReceiver(&poster);
        reader->SetDiscardAudioSamples(round % 4 < 2);
        // From the third round the processor takes every sample, its settings changed while
        // the thread reads.
        TRSMediaFoundationVideoProcessor* processor = round >= 2 ? reader->VideoProcessor() : nullptr;
        ASSERT_TRUE(reader->StartCapture());
        if (processor) {
            processor->SetMirror(TRSMediaFoundationVideoProcessorMirror::mfpmHorizontal);
            processor->SetSourceRectangle(TRect{0, 0, 32, 24});
        }
        Spin(10);
        if (processor)
            processor->SetDestinationRectangle(TRect{8, 8, 40, 30});
        // Streams left out and taken back, sound kept or dropped, while the thread reads.
        reader->SetSelectedStreams("Audio", round % 3 != 0);
        reader->SetDiscardAudioSamples(round % 4 >= 2);
        while (!reader->GetNextSample()->Buffers.empty()) {
        }
        EXPECT_TRUE(reader->PauseCapture());
        reader->ResumeCapture();
        Spin(5 + round);
        reader->SetPosition(0);
        reader->ResumeCapture();
        reader.reset(); // destroyed while reading: the thread is joined before the receivers go
    }
    SetVideoCaptureTestPattern(false);
    Spin(20);
    EXPECT_GT(notices, 0);
    view_->OnMediaFoundationNotify = nullptr;
}

} // namespace rs::video_threads_test
