// The source reader over media files made by ffmpeg at test time: native types, samples read
// one at a time with their time stamps, each decoding to the frame ffmpeg gives, positions,
// and the empty end-of-stream sample.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "clip_tools.h"
#include "file_util.h"
#include "mediafile.h"
#include "required_tool.h"
#include "rsmmf.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "video_tools.h"

namespace rs::sourcereader_test {

using namespace rs::test;

constexpr int W = 64, H = 48, N = 12;

class SourceReader : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("ffmpeg");
        file_ = dir_.File(std::string("clip.") + GetParam());
        ASSERT_EQ(MakeTestClip(file_, GetParam(), "64x48", N), 0);
    }
    TempDir dir_;
    std::string file_;
};

TEST_P(SourceReader, SamplesInOrderEqualFfmpegFrames) {
    TRSMediaFoundationSourceReader r;
    ASSERT_TRUE(r.SetFileInput(file_));
    ASSERT_EQ(r.StreamCount(), 1);
    EXPECT_EQ(r.GetStreamType(0), "Video");
    EXPECT_EQ(r.IndexOfFirstStream("video"), 0);
    EXPECT_EQ(r.IndexOfFirstStream("Audio"), -1);
    ASSERT_EQ(r.GetMediaTypesCount(0), 1);
    const TRSDictionary* native = r.GetMediaType(0, 0);
    ASSERT_TRUE(native);
    EXPECT_EQ(native->GetString("SubType"), "RGB24");
    EXPECT_EQ(native->GetDouble("FrameWidth"), W);
    EXPECT_EQ(native->GetDouble("FrameRate"), 25);
    EXPECT_EQ(r.GetMediaType(0, 1), nullptr);
    EXPECT_EQ(r.GetCurrentMediaType(0), nullptr) << "none before a selection";
    ASSERT_TRUE(r.SelectMediaType(0, 0));
    ASSERT_TRUE(r.GetCurrentMediaType(0));
    EXPECT_EQ(r.Duration(), N * 400000);

    TRSBitmap b;
    for (int n = 0; n < N; ++n) {
        SCOPED_TRACE(n);
        const auto s = r.GetNextSample();
        ASSERT_EQ(s->StreamIndex, 0u);
        EXPECT_EQ(s->StreamFlags, 0u);
        EXPECT_EQ(s->TimeStamp, n * 400000);
        EXPECT_EQ(s->StreamType, "Video");
        ASSERT_TRUE(s->DecodeSample(&b));
        if (n == 0 || n == 7 || n == N - 1) {
            EXPECT_EQ(BitmapRGB(b), FfmpegFrameRGB(dir_, file_, n));
        }
    }
    for (int i = 0; i < 2; ++i) {
        const auto end = r.GetNextSample();
        EXPECT_EQ(end->StreamIndex, MF_SOURCE_READER_ANY_STREAM);
        EXPECT_EQ(end->StreamFlags, MF_SOURCE_READERF_ENDOFSTREAM);
        EXPECT_TRUE(end->Buffers.empty());
        EXPECT_FALSE(end->DecodeSample(&b));
    }
    // A position between two frames reads the frame on show then.
    r.SetPosition(5 * 400000 + 1000);
    auto s = r.GetNextSample();
    EXPECT_EQ(s->TimeStamp, 5 * 400000);
    ASSERT_TRUE(s->DecodeSample(&b));
    EXPECT_EQ(BitmapRGB(b), FfmpegFrameRGB(dir_, file_, 5));
    r.SetPosition(-1);
    EXPECT_EQ(r.GetNextSample()->TimeStamp, 0);
}

INSTANTIATE_TEST_SUITE_P(Containers, SourceReader, ::testing::Values("mp4", "mkv", "avi"));

TEST(SourceReaderInputs, NothingOpenAnswersEmpty) {
    TRSMediaFoundationSourceReader r;
    EXPECT_FALSE(r.SetFileInput("/nonexistent/clip.mp4"));
    EXPECT_EQ(r.StreamCount(), 0);
    EXPECT_EQ(r.GetStreamType(0), "");
    EXPECT_EQ(r.GetMediaTypesCount(0), 0);
    EXPECT_FALSE(r.SelectMediaType(0, 0));
    const auto s = r.GetNextSample();
    EXPECT_EQ(s->StreamIndex, MF_SOURCE_READER_ANY_STREAM);
    EXPECT_EQ(s->StreamFlags, MF_SOURCE_READERF_ENDOFSTREAM);
}

// Addresses: a "file:" address reads the file it names (escapes decoded); every other
// scheme, a file address on another host, text that is no address, and addresses with
// blanks or control characters open nothing.
TEST(SourceReaderInputs, FileAddressesAndRefusedAddresses) {
    RS_REQUIRE_TOOLS("ffmpeg");
    TempDir dir;
    const std::string file = dir.File("clip one%.mkv");
    ASSERT_EQ(MakeTestClip(file, "mkv", "32x24", 3), 0);
    std::string escaped;
    for (const char c : file)
        escaped += c == ' ' ? std::string("%20") : c == '%' ? std::string("%25") : std::string(1, c);
    TRSBitmap direct, viaAddress;
    {
        TRSMediaFoundationSourceReader r;
        ASSERT_TRUE(r.SetFileInput(file));
        ASSERT_TRUE(r.GetNextSample()->DecodeSample(&direct));
    }
    for (const std::string& url : {"file://" + escaped, "file://localhost" + escaped, "file:" + escaped}) {
        SCOPED_TRACE(url);
        TRSMediaFoundationSourceReader r;
        ASSERT_TRUE(r.SetURLInput(url));
        EXPECT_EQ(r.Duration(), 3 * 400000);
        ASSERT_TRUE(r.GetNextSample()->DecodeSample(&viaAddress));
        EXPECT_EQ(BitmapRGB(viaAddress), BitmapRGB(direct));
    }
    for (const std::string& url : std::vector<std::string>{
             "file://otherhost" + escaped, "file:clip.mkv", "file://" + escaped + "%2",
             "file://" + escaped + "%00", "ftp://127.0.0.1/clip.mkv", "rtsp://127.0.0.1/stream",
             "concat:" + file + "|" + file, "subfile,,start,0,end,0,,:" + file,
             "data:video/x-matroska;base64,AAAA", file, "http://127.0.0.1/a b.mkv",
             std::string("http://127.0.0.1/a\x01.mkv"), "http://" + std::string(2100, 'a'), ""}) {
        SCOPED_TRACE(url);
        TRSMediaFoundationSourceReader r;
        ASSERT_TRUE(r.SetFileInput(file));
        EXPECT_FALSE(r.SetURLInput(url));
        EXPECT_EQ(r.StreamCount(), 0) << "the earlier input is closed";
        EXPECT_TRUE(r.GetNextSample()->Buffers.empty());
        // A stream's sound is opened under the same rules.
        TMediaAudio sound;
        EXPECT_FALSE(sound.OpenURL(url));
    }
}

// Types by stream type, custom types (the stream's own major type whatever the text says;
// one side of a frame size alone changes nothing), what the reader cannot deliver refused
// with the current type kept, and a stream left out of the reads.
TEST(SourceReaderTypes, CustomTypesByStreamTypeAndSelection) {
    RS_REQUIRE_TOOLS("ffmpeg");
    TempDir dir;
    const std::string file = dir.File("clip.mkv");
    ASSERT_EQ(MakeTestClip(file, "mkv", "32x24", 4), 0);
    TRSMediaFoundationSourceReader r;
    EXPECT_TRUE(r.IsAvailable());
    ASSERT_TRUE(r.SetFileInput(file));
    EXPECT_EQ(r.GetMediaTypesCount("VIDEO"), 1);
    EXPECT_EQ(r.GetMediaTypesCount("Audio"), 0);
    EXPECT_EQ(r.GetMediaType("video", 0), r.GetMediaType(0, 0));
    EXPECT_EQ(r.GetMediaType("Audio", 0), nullptr);
    EXPECT_EQ(r.GetCurrentMediaType("Video"), nullptr);
    ASSERT_TRUE(r.SelectMediaType("Video", 0));
    EXPECT_FALSE(r.SelectMediaType("Audio", 0));
    ASSERT_TRUE(r.GetCurrentMediaType("Video"));
    EXPECT_EQ(r.GetCurrentMediaType("Video")->GetString("SubType"), "RGB24");
    TRSBitmap packed;
    ASSERT_TRUE(r.GetNextSample()->DecodeSample(&packed));

    struct {
        const char* What;
        std::function<bool()> Apply;
        bool Taken;
        const char* SubType; // the current subtype afterwards
    } const cases[] = {
        {"RGB32, one side of a size", [&] { return r.SetMediaTypeVideo("RGB32", 640, 0, 0, ""); }, true,
         "RGB32"},
        {"another size", [&] { return r.SetMediaTypeVideo("RGB24", 640, 480, 0, ""); }, false, "RGB32"},
        {"another rate", [&] { return r.SetMediaTypeVideo(0, "RGB24", 0, 0, 30, ""); }, false, "RGB32"},
        {"a subtype not delivered", [&] { return r.SetMediaTypeCustom(0, R"({"SubType":"NV12"})"); }, false,
         "RGB32"},
        {"not JSON", [&] { return r.SetMediaTypeCustom("Video", "{SubType"); }, false, "RGB32"},
        {"no audio stream", [&] { return r.SetMediaTypeAudio("PCM"); }, false, "RGB32"},
        {"audio subtype on video", [&] { return r.SetMediaTypeAudio(0, "PCM"); }, false, "RGB32"},
        {"another major type named",
         [&] {
             return r.SetMediaTypeCustom(0, R"({"MajorType":"Audio","SubType":"RGB24",
                   "FrameWidth":32,"FrameHeight":24,"FrameRate":25,"VideoLighting":"Dim"})");
         },
         true, "RGB24"},
        {"the same size and rate", [&] { return r.SetMediaTypeVideo("RGB32", 32, 24, 25, "Office"); }, true,
         "RGB32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(c.Apply(), c.Taken);
        const TRSDictionary* cur = r.GetCurrentMediaType(0);
        ASSERT_TRUE(cur);
        EXPECT_EQ(cur->GetString("MajorType"), "Video");
        EXPECT_EQ(cur->GetString("SubType"), c.SubType);
        EXPECT_EQ(cur->GetDouble("FrameWidth"), 32);
        EXPECT_EQ(cur->GetDouble("FrameHeight"), 24);
    }
    EXPECT_EQ(r.GetCurrentMediaType(0)->GetString("VideoLighting"), "Office");
    EXPECT_EQ(r.GetCurrentMediaType(0)->GetInteger("DefaultStride"), 32 * 4);
    // RGB32 samples: four bytes a pixel, the same picture.
    r.SetPosition(0);
    auto s = r.GetNextSample();
    ASSERT_EQ(s->Buffers.size(), 1u);
    EXPECT_EQ(s->Buffers[0].size(), 32u * 24 * 4);
    TRSBitmap padded;
    ASSERT_TRUE(s->DecodeSample(&padded));
    EXPECT_EQ(BitmapRGB(padded), BitmapRGB(packed));

    // A stream left out is not read; an unknown stream type changes nothing.
    r.SetSelectedStreams("Video", false);
    s = r.GetNextSample();
    EXPECT_EQ(s->StreamIndex, MF_SOURCE_READER_ANY_STREAM);
    EXPECT_EQ(s->StreamFlags, MF_SOURCE_READERF_ENDOFSTREAM);
    r.SetSelectedStreams("Audio", true);
    EXPECT_TRUE(r.GetNextSample()->Buffers.empty());
    r.SetSelectedStreams(0, true);
    EXPECT_EQ(r.GetNextSample()->StreamIndex, 0u);
    // The lock is re-entrant for its holder.
    r.Lock();
    r.Lock();
    r.SetSamplesBufferSize(2);
    r.Unlock();
    r.Unlock();
    EXPECT_EQ(r.SamplesBufferSize(), 2);
}

// A file whose frames are stored turned (a phone's portrait video): the stream's type says so,
// samples come as stored, and through the processor with mfprNormal upright, as ffmpeg shows
// them.
TEST(SourceReaderTypes, TurnedFramesComeUprightThroughTheProcessor) {
    RS_REQUIRE_TOOLS("ffmpeg");
    TempDir dir;
    const std::string plain = dir.File("plain.mp4"), turned = dir.File("turned.mp4");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25",
                       "-frames:v", "2", "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv444p", plain}),
              0);
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v:0",
                       "rotate=90", turned}),
              0);
    TRSMediaFoundationSourceReader r;
    ASSERT_TRUE(r.SetFileInput(turned));
    EXPECT_EQ(r.GetMediaType(0, 0)->GetDouble("VideoRotation"), 90);
    TRSBitmap stored, upright;
    ASSERT_TRUE(r.GetNextSample()->DecodeSample(&stored));
    EXPECT_EQ(stored.Width(), 64);
    r.VideoProcessor()->SetRotation(TRSMediaFoundationVideoProcessorRotation::mfprNormal);
    r.SetPosition(0);
    auto s = r.GetNextSample();
    ASSERT_TRUE(s->DecodeSample(&upright));
    EXPECT_EQ(upright.Width(), 48);
    EXPECT_EQ(upright.Height(), 64);
    const std::string shown = dir.File("shown.rgb");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", turned, "-frames:v", "1", "-pix_fmt", "rgb24",
                       "-f", "rawvideo", shown}),
              0);
    const std::string want = ReadAll(shown);
    const std::vector<uint8_t> got = BitmapRGB(upright);
    EXPECT_TRUE(std::string(got.begin(), got.end()) == want) << "ffmpeg's upright frame, exactly";
    TRSMediaFoundationSourceReader p;
    ASSERT_TRUE(p.SetFileInput(plain));
    EXPECT_FALSE(p.GetMediaType(0, 0)->HasKey("VideoRotation"));
}

// The device list is read on first need and again only when asked.
TEST(SourceReaderInputs, DeviceListReadOnFirstNeedAndOnUpdate) {
    SetVideoCaptureTestPattern(false);
    TRSMFDeviceList list;
    EXPECT_FALSE(list.Populated());
    ASSERT_TRUE(list.Populate());
    const uint32_t before = list.GetCount();
    EXPECT_EQ(list.GetName(before), "");
    TRSMediaFoundationSourceReader r;
    const size_t devices = r.VideoInputs().size();
    SetVideoCaptureTestPattern(true);
    EXPECT_EQ(r.VideoInputs().size(), devices);
    EXPECT_THROW(r.SetVideoInput(static_cast<int32_t>(devices)), ERSException);
    r.UpdateVideoInputs();
    ASSERT_EQ(r.VideoInputs().size(), devices + 1);
    EXPECT_EQ(r.VideoInputs().back(), "Test pattern");
    list.Populate();
    ASSERT_EQ(list.GetCount(), before + 1);
    EXPECT_EQ(list.GetName(before), "Test pattern");
    EXPECT_EQ(list.GetDevice(before), "testsrc");
    list.Clear();
    EXPECT_FALSE(list.Populated());
    EXPECT_EQ(list.GetCount(), 0u);
    SetVideoCaptureTestPattern(false);
    // The index is within the list as read, but only what is listed now opens.
    EXPECT_FALSE(r.SetVideoInput(static_cast<int32_t>(devices)));
    EXPECT_EQ(r.StreamCount(), 0);
}

} // namespace rs::sourcereader_test

namespace rs::sourcereader_async_test {

using namespace rs::test;

// Notes what the reader tells, and checks that no frame is told before its time on the
// reader's clock.
struct TRecorder : IRSMediaFoundationReaderNotifyReceiver {
    std::mutex Lock;
    std::vector<TRSMediaFountationNotifyType> Types;
    std::vector<int64_t> Stamps;
    int64_t* Now = nullptr;
    int64_t Start = -1;
    bool Early = false;
    void ReceiveNotify(TObject*, TRSMediaFountationNotifyType T, uint32_t, uint32_t, int64_t Stamp,
                       const TRSMFReceivedSample* S) override {
        std::lock_guard<std::mutex> l(Lock);
        Types.push_back(T);
        if (T == TRSMediaFountationNotifyType::rsmfnSTARTINGCAPTURE)
            Start = *Now - Stamp;
        if (T == TRSMediaFountationNotifyType::rsmfnFRAME) {
            Stamps.push_back(Stamp);
            Early = Early || *Now < Start + Stamp || !S || S->Buffers.empty();
        }
    }
};

class SourceReaderCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("ffmpeg");
        file_ = dir_.File("clip.mkv");
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25",
                           "-frames:v", "10", "-c:v", "ffv1", file_}),
                  0);
    }
    // A reader on a clock of its own that only its waits move on: no real sleeping.
    void Prepare(TRSMediaFoundationSourceReader& R, TRecorder& Rec) {
        Rec.Now = &now_;
        R.Clock = [this] { return now_; };
        R.Wait = [this](int64_t Ticks) { now_ += Ticks; };
        R.PushNotifyReceiver(&Rec);
        R.PushNotifyReceiver(&Rec); // once only
        ASSERT_TRUE(R.SetFileInput(file_));
    }
    TempDir dir_;
    std::string file_;
    int64_t now_ = 5000000;
};

TEST_F(SourceReaderCapture, PacedFramesQueuedAndEnded) {
    TRSMediaFoundationSourceReader r;
    TRecorder rec;
    Prepare(r, rec);
    r.SetSamplesBufferSize(3);
    ASSERT_TRUE(r.StartCapture());
    for (int i = 0; i < 2000 && r.Capturing(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(r.PauseCapture()) << "the stream ended by itself";
    ASSERT_EQ(rec.Types.size(), 12u);
    EXPECT_EQ(rec.Types.front(), TRSMediaFountationNotifyType::rsmfnSTARTINGCAPTURE);
    EXPECT_EQ(rec.Types.back(), TRSMediaFountationNotifyType::rsmfnENDOFSTREAM);
    EXPECT_FALSE(rec.Early) << "a frame before its time";
    EXPECT_EQ(rec.Stamps, (std::vector<int64_t>{0, 400000, 800000, 1200000, 1600000, 2000000, 2400000,
                                                2800000, 3200000, 3600000}));
    EXPECT_EQ(now_, 5000000 + 3600000) << "the clock moved by the waits alone";
    // The queue keeps the newest three; then empty samples of any stream.
    for (int64_t stamp : {2800000, 3200000, 3600000}) {
        const auto s = r.GetNextSample();
        EXPECT_EQ(s->TimeStamp, stamp);
        TRSBitmap b;
        EXPECT_TRUE(s->DecodeSample(&b));
    }
    const auto empty = r.GetNextSample();
    EXPECT_EQ(empty->StreamIndex, MF_SOURCE_READER_ANY_STREAM);
    EXPECT_TRUE(empty->Buffers.empty());
}

TEST_F(SourceReaderCapture, PauseResumeAndDestroyInALoop) {
    for (int round = 0; round < 20; ++round) {
        auto r = std::make_unique<TRSMediaFoundationSourceReader>();
        TRecorder rec;
        Prepare(*r, rec);
        ASSERT_TRUE(r->StartCapture());
        if (round % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r->PauseCapture();
        const size_t told = rec.Types.size();
        // Nothing is told after a pause returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(rec.Types.size(), told);
        r->ResumeCapture();
        if (round % 2 == 0)
            r->SetPosition(1200000);
        // Destroyed while it may still be reading.
        r.reset();
        EXPECT_FALSE(rec.Early);
    }
}

// A file with sound: 16-bit PCM blocks between the frames by their time stamps, equal to the
// samples ffmpeg decodes; the sound type, the sound left out or read alone, a new position;
// read by the reader's thread, sound frames are told but queued only when not discarded.
class SourceReaderSound : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("ffmpeg");
        file_ = dir_.File("clip.mkv");
        ASSERT_EQ(RunTool({"ffmpeg", "-v",        "error", "-y",
                           "-f",     "lavfi",     "-i",    "testsrc=size=32x24:rate=25",
                           "-f",     "lavfi",     "-i",    "sine=frequency=440:sample_rate=8000",
                           "-t",     "1",         "-c:v",  "ffv1",
                           "-c:a",   "pcm_s16le", "-ac",   "2",
                           file_}),
                  0);
        const std::string pcm = dir_.File("sound.raw");
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", file_, "-map", "0:a", "-f", "s16le", pcm}),
                  0);
        want_ = ReadAll(pcm);
        ASSERT_EQ(want_.size(), 8000u * 2 * 2);
    }
    // Every sample until the end: the sound's bytes joined, the frames counted, the time
    // stamps in order.
    void ReadAllSamples(TRSMediaFoundationSourceReader& R, std::string& Sound, int& Frames) {
        Sound.clear();
        Frames = 0;
        int64_t last = -1;
        for (int i = 0; i < 1000; ++i) {
            auto s = R.GetNextSample();
            if (s->Buffers.empty()) {
                EXPECT_EQ(s->StreamFlags, MF_SOURCE_READERF_ENDOFSTREAM);
                return;
            }
            EXPECT_GE(s->TimeStamp, last) << "samples by their time stamps";
            last = s->TimeStamp;
            if (s->StreamType == "Audio") {
                EXPECT_EQ(s->StreamIndex, 1u);
                TRSBitmap b;
                EXPECT_FALSE(s->DecodeSample(&b));
                Sound.append(s->Buffers[0].begin(), s->Buffers[0].end());
            } else {
                EXPECT_EQ(s->StreamIndex, 0u);
                ++Frames;
            }
        }
        ADD_FAILURE() << "no end";
    }
    TempDir dir_;
    std::string file_, want_;
};

TEST_F(SourceReaderSound, BlocksBetweenFramesEqualFfmpegsSamples) {
    TRSMediaFoundationSourceReader r;
    ASSERT_TRUE(r.SetFileInput(file_));
    ASSERT_EQ(r.StreamCount(), 2);
    EXPECT_EQ(r.IndexOfFirstStream("audio"), 1);
    const TRSDictionary* t = r.GetMediaType("Audio", 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetString("SubType"), "PCM");
    EXPECT_EQ(t->GetDouble("AudioNumChannels"), 2);
    EXPECT_EQ(t->GetDouble("AudioSamplesPerSecond"), 8000);
    EXPECT_EQ(t->GetDouble("AudioBitsPerSample"), 16);
    EXPECT_EQ(t->GetDouble("AudioBlockAlignment"), 4);
    EXPECT_TRUE(r.SetMediaTypeAudio("PCM"));
    EXPECT_FALSE(r.SetMediaTypeAudio("Float")) << "given as the engine reads it";
    EXPECT_FALSE(r.SetMediaTypeCustom("Audio", R"({"SubType":"PCM","AudioSamplesPerSecond":44100})"));
    EXPECT_EQ(r.GetCurrentMediaType("Audio")->GetString("SubType"), "PCM");

    std::string sound;
    int frames = 0;
    ReadAllSamples(r, sound, frames);
    EXPECT_EQ(frames, 25);
    EXPECT_TRUE(sound == want_) << sound.size() << " bytes against " << want_.size();
    // Left out, the sound is passed over; read alone, it is all there.
    r.SetPosition(0);
    r.SetSelectedStreams("Audio", false);
    ReadAllSamples(r, sound, frames);
    EXPECT_EQ(frames, 25);
    EXPECT_TRUE(sound.empty());
    r.SetPosition(0);
    r.SetSelectedStreams("Audio", true);
    r.SetSelectedStreams("Video", false);
    ReadAllSamples(r, sound, frames);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(sound == want_);
    // From half a second: the block on show then comes first.
    r.SetPosition(5000000);
    const auto s = r.GetNextSample();
    ASSERT_EQ(s->StreamType, "Audio");
    EXPECT_LE(s->TimeStamp, 5000000);
    EXPECT_GT(s->TimeStamp + s->Duration, 5000000);
    const size_t at = static_cast<size_t>(s->TimeStamp) * 8000 / 10000000 * 4;
    ASSERT_LE(at + s->Buffers[0].size(), want_.size());
    EXPECT_TRUE(std::string(s->Buffers[0].begin(), s->Buffers[0].end()) ==
                want_.substr(at, s->Buffers[0].size()));
}

// A new position goes to the sound's nearest point before it (not a decode from the start):
// the block on show there comes first, and from the position on its samples are those ffmpeg
// decodes when it seeks to the same time, for PCM and for FLAC, forwards and back.
TEST_F(SourceReaderSound, NewPositionGivesTheSoundThereAsFfmpegDecodesIt) {
    const std::string flac = dir_.File("clip_flac.mkv");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", file_, "-c:v", "copy", "-c:a", "flac", flac}), 0);
    for (const std::string& file : {file_, flac}) {
        SCOPED_TRACE(file);
        // The sound itself goes there: its next block starts near the time, not at 0.
        TMediaAudio sound;
        ASSERT_TRUE(sound.Open(file));
        ASSERT_TRUE(sound.Seek(7000000));
        std::vector<int16_t> block;
        int64_t time = -1;
        ASSERT_TRUE(sound.ReadBlock(block, time));
        EXPECT_GT(time, 5000000);
        EXPECT_LE(time, 7000000);
        TRSMediaFoundationSourceReader r;
        ASSERT_TRUE(r.SetFileInput(file));
        r.SetSelectedStreams("Video", false);
        for (const int64_t at : {7000000LL, 2500000LL, 9000000LL, 0LL}) {
            SCOPED_TRACE(at);
            r.SetPosition(at);
            auto s = r.GetNextSample();
            ASSERT_EQ(s->StreamType, "Audio");
            ASSERT_LE(s->TimeStamp, at);
            ASSERT_GT(s->TimeStamp + s->Duration, at);
            // The rest of the sound from the position, as our blocks give it.
            std::string ours(s->Buffers[0].begin(), s->Buffers[0].end());
            ours.erase(0, static_cast<size_t>((at - s->TimeStamp) * 8000 / 10000000) * 4);
            for (int i = 0; i < 1000; ++i) {
                auto n = r.GetNextSample();
                if (n->Buffers.empty())
                    break;
                ours.append(n->Buffers[0].begin(), n->Buffers[0].end());
            }
            const std::string pcm = dir_.File("from.raw");
            char when[32];
            std::snprintf(when, sizeof when, "%.7f", at / 1e7);
            ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-ss", when, "-i", file, "-map", "0:a", "-f",
                               "s16le", pcm}),
                      0);
            const std::string theirs = ReadAll(pcm);
            ASSERT_FALSE(theirs.empty());
            EXPECT_EQ(ours.size(), theirs.size());
            EXPECT_TRUE(ours == theirs);
        }
    }
}

// Counts what the reader's thread tells, by the sample's stream.
struct TStreamNotices : IRSMediaFoundationReaderNotifyReceiver {
    std::atomic<int> SoundFrames{0}, PictureFrames{0}, Ends{0};
    void ReceiveNotify(TObject*, TRSMediaFountationNotifyType T, uint32_t, uint32_t, int64_t,
                       const TRSMFReceivedSample* S) override {
        if (T == TRSMediaFountationNotifyType::rsmfnENDOFSTREAM)
            ++Ends;
        else if (T == TRSMediaFountationNotifyType::rsmfnFRAME)
            ++(S && S->StreamType == "Audio" ? SoundFrames : PictureFrames);
    }
};

TEST_F(SourceReaderSound, DiscardedSoundIsToldButNotQueued) {
    for (const bool discard : {true, false}) {
        SCOPED_TRACE(discard);
        TRSMediaFoundationSourceReader r;
        int64_t now = 0;
        r.Clock = [&] { return now; };
        r.Wait = [&](int64_t Ticks) { now += Ticks; };
        TStreamNotices notices;
        r.PushNotifyReceiver(&notices);
        r.SetDiscardAudioSamples(discard);
        r.SetSamplesBufferSize(1000);
        ASSERT_TRUE(r.SetFileInput(file_));
        ASSERT_TRUE(r.StartCapture());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (notices.Ends == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        r.PauseCapture();
        EXPECT_EQ(notices.Ends.load(), 1);
        EXPECT_EQ(notices.PictureFrames.load(), 25);
        EXPECT_GT(notices.SoundFrames.load(), 0) << "sound frames are told either way";
        int queuedSound = 0, queuedPictures = 0;
        for (auto s = r.GetNextSample(); !s->Buffers.empty(); s = r.GetNextSample())
            ++(s->StreamType == "Audio" ? queuedSound : queuedPictures);
        EXPECT_EQ(queuedPictures, 25);
        EXPECT_EQ(queuedSound, discard ? 0 : notices.SoundFrames.load());
        r.ClearNotifyReceivers();
    }
}

} // namespace rs::sourcereader_async_test

namespace rs::sourcereader_device_test {

using namespace rs::test;

// A device layer of the tests' own: no video node, the test pattern as the camera, and a
// microphone on the same hardware that is the libraries' tone generator at 1 kHz (an input
// that needs no sound card).
constexpr const char* kTone = "sine=frequency=1000:sample_rate=44100";

struct TFakeSoundDevices {
    std::vector<TVideoCaptureDevice> Sounds{{"Fake microphone", kTone}};
    std::string SoundOfPattern = kTone;

    TFakeSoundDevices() {
        auto c = std::make_shared<TVideoDeviceCalls>();
        c->Nodes = [] { return std::vector<std::string>{}; };
        c->Open = [](const std::string&) { return -ENOENT; };
        c->Ioctl = [](int, unsigned long, void*) { return -ENOTTY; };
        c->Close = [](int) {};
        c->SoundDevices = [this] { return Sounds; };
        c->SoundOf = [this](const std::string& VideoId) {
            return VideoId == "testsrc" ? SoundOfPattern : std::string();
        };
        SetVideoDeviceCalls(c);
        SetVideoCaptureTestPattern(true);
    }
    ~TFakeSoundDevices() {
        SetVideoCaptureTestPattern(false);
        SetVideoDeviceCalls(nullptr);
    }
    TFakeSoundDevices(const TFakeSoundDevices&) = delete;
    TFakeSoundDevices& operator=(const TFakeSoundDevices&) = delete;
};

// Reads synchronously until Bytes bytes of sound came: the sound's bytes, the frames read on
// the way, and whether every sound block came before the frames that start after it.
struct TDeviceReads {
    std::string Sound;
    int Frames = 0;
    int64_t FirstSoundTime = -1;
    bool InOrder = true;
};
TDeviceReads ReadSound(TRSMediaFoundationSourceReader& R, size_t Bytes) {
    TDeviceReads out;
    int64_t lastFrameTime = -1;
    for (int i = 0; i < 2000 && out.Sound.size() < Bytes; ++i) {
        const auto s = R.GetNextSample();
        if (s->Buffers.empty())
            break;
        if (s->StreamType == "Audio") {
            if (out.FirstSoundTime < 0)
                out.FirstSoundTime = s->TimeStamp;
            // A block starting before the newest frame's time would have had to come first.
            out.InOrder = out.InOrder && s->TimeStamp + s->Duration > lastFrameTime;
            out.Sound.append(s->Buffers[0].begin(), s->Buffers[0].end());
        } else {
            ++out.Frames;
            lastFrameTime = s->TimeStamp;
        }
    }
    return out;
}

class SourceReaderDeviceSound : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("ffmpeg");
        const std::string theirs = dir_.File("tone.raw");
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", kTone, "-t", "3", "-f",
                           "s16le", theirs}),
                  0);
        const auto bytes = ReadBytes(theirs);
        tone_.assign(bytes.begin(), bytes.end());
    }
    TempDir dir_;
    std::string tone_;
};

TEST_F(SourceReaderDeviceSound, ACamerasMicrophoneIsItsSecondStream) {
    TFakeSoundDevices fake;
    const auto sounds = SoundCaptureDevices();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].Name, "Fake microphone");
    EXPECT_EQ(sounds[1].Id, "sine") << "the test tone after the devices";
    EXPECT_EQ(SoundCaptureDeviceOf("testsrc"), kTone);
    EXPECT_EQ(SoundCaptureDeviceOf("/dev/video0"), "");

    TRSMediaFoundationSourceReader r;
    ASSERT_TRUE(r.SetVideoInput(std::string("Test pattern")));
    ASSERT_EQ(r.StreamCount(), 2);
    EXPECT_EQ(r.GetStreamType(1), "Audio");
    EXPECT_EQ(r.IndexOfFirstStream("audio"), 1);
    const TRSDictionary* type = r.GetMediaType(1, 0);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->GetString("SubType"), "PCM");
    EXPECT_EQ(type->GetDouble("AudioSamplesPerSecond"), 44100);
    EXPECT_EQ(type->GetDouble("AudioNumChannels"), 1);
    EXPECT_EQ(type->GetDouble("AudioBitsPerSample"), 16);

    // One second of sound: ffmpeg's own tone from its first sample, the pattern's frames of
    // that second (25 a second) between its blocks.
    const size_t second = 44100 * 2;
    TDeviceReads reads = ReadSound(r, second);
    ASSERT_GE(reads.Sound.size(), second);
    EXPECT_EQ(reads.FirstSoundTime, 0);
    EXPECT_TRUE(reads.InOrder);
    EXPECT_GE(reads.Frames, 24);
    EXPECT_LE(reads.Frames, 27);
    ASSERT_GE(tone_.size(), reads.Sound.size());
    EXPECT_TRUE(reads.Sound == tone_.substr(0, reads.Sound.size())) << "the samples ffmpeg's tone has";

    // Stopped, the device and its sound begin afresh.
    r.StopCapture();
    reads = ReadSound(r, 4096);
    EXPECT_EQ(reads.FirstSoundTime, 0);
    ASSERT_GE(reads.Sound.size(), 4096u);
    EXPECT_TRUE(reads.Sound == tone_.substr(0, reads.Sound.size()));

    // Sound left out of the reads: pictures alone, the live sound not read.
    r.SetSelectedStreams("Audio", false);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r.GetNextSample()->StreamType, "Video");
    // Nothing selected: the end at once, never a wait on the endless sound.
    r.SetSelectedStreams("Video", false);
    EXPECT_EQ(r.GetNextSample()->StreamFlags & MF_SOURCE_READERF_ENDOFSTREAM, MF_SOURCE_READERF_ENDOFSTREAM);
}

TEST_F(SourceReaderDeviceSound, ACameraWithoutUsableSoundHasPicturesAlone) {
    const struct {
        const char* Case;
        std::vector<TVideoCaptureDevice> Sounds;
        std::string SoundOf;
    } kCases[] = {
        {"no sound on the camera's hardware", {{"Fake microphone", kTone}}, ""},
        {"a sound the list does not hold",
         {{"Fake microphone", kTone}},
         "sine=frequency=5:sample_rate=44100"},
        {"a tone out of range",
         {{"Bad", "sine=frequency=0:sample_rate=44100"}},
         "sine=frequency=0:sample_rate=44100"},
        {"a tone with more than numbers",
         {{"Bad", "sine=frequency=1000:sample_rate=44100,amovie=x"}},
         "sine=frequency=1000:sample_rate=44100,amovie=x"},
        {"a card that is not there", {{"Card", "hw:9,0"}}, "hw:9,0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Case);
        TFakeSoundDevices fake;
        fake.Sounds = c.Sounds;
        fake.SoundOfPattern = c.SoundOf;
        TRSMediaFoundationSourceReader r;
        ASSERT_TRUE(r.SetVideoInput(std::string("Test pattern")));
        EXPECT_EQ(r.StreamCount(), 1);
        EXPECT_EQ(r.GetNextSample()->StreamType, "Video");
    }
}

// Counts what the reader's thread tells of each stream.
struct TStreamNotices : IRSMediaFoundationReaderNotifyReceiver {
    std::atomic<int> Sound{0}, Pictures{0};
    void ReceiveNotify(TObject*, TRSMediaFountationNotifyType T, uint32_t, uint32_t, int64_t,
                       const TRSMFReceivedSample* S) override {
        if (T == TRSMediaFountationNotifyType::rsmfnFRAME && S)
            ++(S->StreamType == "Audio" ? Sound : Pictures);
    }
};

// Pauses end the sound's wait for its next block; the read they broke off is made again, so
// the device's sound goes on after every resume (it is no end of the sound).
TEST_F(SourceReaderDeviceSound, SoundGoesOnAfterPausesThatBrokeOffItsReads) {
    TFakeSoundDevices fake;
    TRSMediaFoundationSourceReader r;
    TStreamNotices notices;
    r.PushNotifyReceiver(&notices);
    ASSERT_TRUE(r.SetVideoInput(std::string("Test pattern")));
    ASSERT_EQ(r.StreamCount(), 2);
    const auto waitFor = [](const std::atomic<int>& Count, int Above) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Count.load() <= Above && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return Count.load() > Above;
    };
    ASSERT_TRUE(r.StartCapture());
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int sound = notices.Sound.load(), pictures = notices.Pictures.load();
        ASSERT_TRUE(waitFor(notices.Sound, sound)) << "the sound stopped";
        ASSERT_TRUE(waitFor(notices.Pictures, pictures));
        EXPECT_TRUE(r.PauseCapture());
        r.ResumeCapture();
    }
    r.PauseCapture();
}

} // namespace rs::sourcereader_device_test

namespace rs::sourcereader_stream_test {

using namespace rs::test;

// A server on 127.0.0.1 that answers every request for the clip as a stream without a length:
// the first connection gets all of it, later ones the first Part bytes; then each connection
// stays open and silent until the server ends (or a minute passes).
class TStallingServer {
  public:
    TStallingServer(std::string Clip, size_t Part) : fClip(std::move(Clip)), fPart(Part) {
        fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fListen < 0 || ::bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fListen, 4) != 0 || ::getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        fPort = ntohs(a.sin_port);
        fAccepter = std::thread([this] { Accept(); });
    }
    ~TStallingServer() {
        {
            std::lock_guard<std::mutex> l(fLock);
            fStop = true;
        }
        fWake.notify_all();
        if (fAccepter.joinable())
            fAccepter.join();
        for (auto& t : fConnections)
            t.join();
        if (fListen >= 0)
            ::close(fListen);
    }
    TStallingServer(const TStallingServer&) = delete;
    TStallingServer& operator=(const TStallingServer&) = delete;

    int Port() const { return fPort; }
    // Connections that were given all they get.
    int Served() const { return fServed.load(); }

  private:
    void Accept() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int n = 0; n < 4 && std::chrono::steady_clock::now() < deadline;) {
            {
                std::lock_guard<std::mutex> l(fLock);
                if (fStop)
                    return;
            }
            pollfd p{fListen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int c = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            fConnections.emplace_back([this, c, first = n == 0] { Serve(c, first); });
            ++n;
        }
    }
    void Serve(int C, bool First) {
        // The request, up to its blank line (read with a deadline).
        std::string request;
        char buffer[1024];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{C, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(C, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: video/x-matroska\r\nConnection: close\r\n\r\n";
        answer += First ? fClip : fClip.substr(0, fPart);
        for (size_t sent = 0; sent < answer.size() && std::chrono::steady_clock::now() < deadline;) {
            pollfd p{C, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::send(C, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ++fServed;
        std::unique_lock<std::mutex> l(fLock);
        fWake.wait_for(l, std::chrono::seconds(60), [this] { return fStop; });
        ::close(C);
    }

    std::string fClip;
    size_t fPart;
    int fListen = -1, fPort = 0;
    std::atomic<int> fServed{0};
    std::mutex fLock;
    std::condition_variable fWake;
    bool fStop = false;
    std::thread fAccepter;
    std::vector<std::thread> fConnections;
};

// Notes when the reader last told anything (on the real clock).
struct TLastNotice : IRSMediaFoundationReaderNotifyReceiver {
    std::atomic<int64_t> Last{0};
    std::atomic<int> Frames{0};
    void ReceiveNotify(TObject*, TRSMediaFountationNotifyType, uint32_t, uint32_t, int64_t,
                       const TRSMFReceivedSample*) override {
        ++Frames;
        Last = std::chrono::steady_clock::now().time_since_epoch().count();
    }
};

// A stream whose sound stalls (its connection gives half the clip, then nothing): the
// reader's thread waits in a sound read, and a pause ends that wait at once instead of after
// the ten seconds a stream may be silent.
TEST(SourceReaderStream, APauseEndsAStalledSoundReadAtOnce) {
    RS_REQUIRE_TOOLS("ffmpeg");
    TempDir dir;
    const std::string clip = dir.File("clip.mkv");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25", "-f",
                       "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "8", "-c:v", "ffv1",
                       "-c:a", "pcm_s16le", clip}),
              0);
    const auto bytes = ReadBytes(clip);
    TStallingServer server(std::string(bytes.begin(), bytes.end()), bytes.size() / 2);
    ASSERT_GT(server.Port(), 0);

    TRSMediaFoundationSourceReader r;
    int64_t now = 0;
    r.Clock = [&now] { return now; };
    r.Wait = [&now](int64_t Ticks) { now += Ticks; };
    TLastNotice notices;
    r.PushNotifyReceiver(&notices);
    r.SetDiscardAudioSamples(false);
    ASSERT_TRUE(r.SetURLInput("http://127.0.0.1:" + std::to_string(server.Port()) + "/clip.mkv"));
    ASSERT_EQ(r.StreamCount(), 2);
    ASSERT_TRUE(r.StartCapture());

    // Both connections served, then the reader told nothing for a second: it waits in the
    // stalled sound read (the pictures' connection has the whole clip).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto quiet = [&] {
        const auto last =
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(notices.Last));
        return server.Served() >= 2 && notices.Frames > 0 &&
               std::chrono::steady_clock::now() - last > std::chrono::seconds(1);
    };
    while (!quiet() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(quiet()) << "the reader never came to the stall";
    ASSERT_TRUE(r.Capturing());

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(r.PauseCapture());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5))
        << "the pause waited for the sound read's own time limit";
    EXPECT_FALSE(r.Capturing());
}

} // namespace rs::sourcereader_stream_test
