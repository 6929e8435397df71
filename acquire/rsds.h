#pragma once
// Playback of media files frame by frame and the frame grabber: a file is opened through the
// platform's video reader, played against a clock (run, pause, stop, seek, step, rate), its
// position told in frames or 100-ns units, and the frame on show taken as a bitmap.
//
// The graph of the original design is one engine here: the file source, the grabber (a
// decode of the frame on show into a bottom-up frame buffer of the grabber's pixel format)
// and the renderer (the view paints the frame it grabs). A video input (a video device, or
// the test pattern a test lists) is captured by a thread of the object's own while running:
// each frame is written to the output file (AVI or ASF) and kept as the newest frame, which
// the grabber and the renderer take. What needs hardware the platform
// does not offer here (DVD navigation, property pages, saved graphs, crossbar, tuner and TV
// standards) keeps its neutral answers: 0, false, empty, gsStopped, tfNone.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rsxbitmaps.h"
#include "videonotify.h"

namespace rs {

class TMediaReader;
class TVideoCapture;
class TMediaAudio;
class TAviWriter;
struct TSafeSaveFile;

enum class TRSDirectShowState : uint8_t { gsStopped = 0, gsPaused = 1, gsRunning = 2 };
enum class TRSTimeFormat : uint8_t { tfNone, tfFrame, tfSample, tfField, tfByte, tfTime };
enum class TRSDSRunResult : uint8_t { rsdsSuccess, rsdsError, rsdsBusy };
enum class TRSDSCapturemode : uint8_t { rsdscCapture, rsdscPreview };
enum class TRSReferenceClock : uint8_t {
    rcDefault,
    rcNone,
    rcSystemClock,
    rcVideoInput,
    rcVideoOutput,
    rcAudioInput,
    rcAudioOutput
};
enum class TRSPropertyPages : uint8_t {
    rspVideoInput,
    rspAudioInput,
    rspVideoCodec,
    rspAudioCodec,
    rspVideoInputSource,
    rspTuner
};
enum class TRSPropertyPagesType : uint8_t { rstFilter, rstInput, rstOutput };
enum class TRSDVDMenu : uint8_t { rsdmTITLE, rsdmROOT, rsdmSUBPICTURE, rsdmAUDIO, rsdmANGLE, rsdmCHAPTER };

enum class TRSTVStandard : uint8_t {
    rsvsNONE,
    rsvsNTSC_M,
    rsvsNTSC_M_J,
    rsvsNTSC_433,
    rsvsPAL_B,
    rsvsPAL_D,
    rsvsPAL_H,
    rsvsPAL_I,
    rsvsPAL_M,
    rsvsPAL_N,
    rsvsPAL_60,
    rsvsSECAM_B,
    rsvsSECAM_D,
    rsvsSECAM_G,
    rsvsSECAM_H,
    rsvsSECAM_K,
    rsvsSECAM_K1,
    rsvsSECAM_L,
    rsvsSECAM_L1,
    rsvsPAL_N_COMBO
};
// A set of standards: bit n for the standard of value n.
using TRSTVStandards = uint32_t;

std::string TVStandardName(TRSTVStandard Standard);
// The analog-video-standard bit of a standard (0 for rsvsNONE).
uint32_t TVStandardBit(TRSTVStandard Standard);
// The names of the standards set in Bits, each followed by a blank, the whole trimmed.
std::string TVStandardNames(uint32_t Bits);

// The capture format table: 36 names with their bits per pixel. A name not in the table stands
// for the first row ("CLPL"); BitsPerPixel of an unknown name is that row's.
int32_t VideoFormatCount();
std::string VideoFormatName(int32_t Index);
int32_t VideoFormatIndex(std::string_view Name);
int32_t VideoFormatBitsPerPixel(std::string_view Name);

// The graph-event code told when playback reaches the end of the file.
inline constexpr int32_t EC_COMPLETE = 1;
// The graph-event code told when a video input stops giving frames while running (unplugged,
// failing) or the output file cannot be written on.
inline constexpr int32_t EC_DEVICE_LOST = 0x1F;
inline constexpr int32_t EC_ERRORABORT = 3;

// One capture capability of a video input.
struct TRSVideoFormat {
    std::string Format;
    int32_t BitRate = 0;
    std::string VideoStandard;
    int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    int32_t GranularityX = 0, GranularityY = 0;
    int32_t BitmapWidth = 0, BitmapHeight = 0;
};

class TRSDirectShow : public TObject, public IRSVideoGraph {
  public:
    TRSDirectShow();
    ~TRSDirectShow() override;
    TRSDirectShow(const TRSDirectShow&) = delete;
    TRSDirectShow& operator=(const TRSDirectShow&) = delete;

    // Drops the graph and the selections and returns every setting to its default.
    void Refresh();

    // Friendly names: video capture devices (several may share a name), the AVI encoders and
    // the sound encoders.
    const std::vector<std::string>& AudioInputs();
    const std::vector<std::string>& VideoInputs();
    const std::vector<std::string>& VideoCodecs();
    const std::vector<std::string>& AudioCodecs();
    void SetVideoInput(int32_t Idx, int32_t InstanceIndex = 0, int32_t Width = 0, int32_t Height = 0,
                       const std::string& Format = {}, int32_t BitRate = 0);
    void SetAudioInput(int32_t Idx, int32_t InstanceIndex = 0);
    void SetVideoCodec(int32_t Idx);
    // The sound encoder (a name of AudioCodecs) that stores a sound input's samples in the
    // capture file; none (-1, the default) stores them as 16-bit PCM. Taken at the start of the
    // next capture file, whose Run answers rsdsError when the container cannot hold that
    // codec's sound or the codec takes neither the input's rate nor its channels.
    void SetAudioCodec(int32_t Idx);

    std::string FileInput;
    std::string FileOutput;
    bool EnableSampleGrabber = false;
    bool RenderVideo = false;
    // While a file plays at rate 1: its first sound stream is played on the system's sound
    // output (the sound library's default device) from the position where it started. Taken
    // at Run.
    bool RenderAudio = false;
    // Playback keeps to the one steady clock of this engine (there is no graph of filters
    // whose clocks could be chosen or drift apart): these two are kept and not used.
    TRSReferenceClock ReferenceClock = TRSReferenceClock::rcDefault;
    int32_t ClockErrorTolerance = -1;
    // rsdscPreview: a video input's frames go to the grabber and the renderer only, no file
    // is written whatever FileOutput says.
    TRSDSCapturemode CaptureMode = TRSDSCapturemode::rsdscCapture;
    std::u16string DVDInputPath;
    // The pixel format the grabber hands frames in: "RGB32" (default) or "RGB24"; any other
    // name is a format the grabber cannot give (frames then leave the bitmap's content).
    std::string SampleGrabberCapturePixelFormat = "RGB32";

    // Builds the graph. False, with LastError telling why, when nothing can be played: no
    // input, an input that does not open, or a DVD (not available here). A FileInput is
    // played; without one the selected video input is opened for capture.
    bool Connect();
    void Disconnect();
    bool Connected() const override;
    // New-frame notices are posted only while this is set (the view clears it while its
    // handler runs). Any thread.
    bool AcceptNextFrame() const { return fAcceptNextFrame.load(); }
    void SetAcceptNextFrame(bool Value) override { fAcceptNextFrame.store(Value); }
    const std::string& LastError() const { return fLastError; }
    // With RenderVideo, while running or paused: the view paints the frame on show.
    bool RendersVideo() const override;
    bool RenderedFrame(int32_t& Width, int32_t& Height, std::vector<uint8_t>& Rows) override;
    // The container a FileOutput writes by its extension (any case): "avi", "asf" or empty.
    static std::string OutputContainer(const std::string& FileOutput);

    // Capturing, the first Run after Connect or Stop starts the output file (written whole
    // at Stop: a file that cannot be made answers rsdsError with LastError, and a failed
    // write ends the capture with EC_ERRORABORT and leaves the earlier file untouched).
    TRSDSRunResult Run();
    void Stop();
    void Pause();
    TRSDirectShowState State() const;
    bool EndOfStream() const { return fEndOfStream; }
    void SetEndOfStream(bool Value) override { fEndOfStream = Value; }

    double Rate() const;
    // Rates above 0 are taken; others change nothing.
    void SetRate(double Value);
    // Frames and 100-ns units are the formats a file offers; others change nothing.
    void SetTimeFormat(TRSTimeFormat Value);
    TRSTimeFormat TimeFormat() const;
    int64_t Duration() const;
    int64_t Position() const;
    void SetPosition(int64_t Value);
    // tfNone as a format stands for the current one; 0 for a format not offered.
    int64_t ConvertTimeFormat(int64_t Source, TRSTimeFormat SourceFormat, TRSTimeFormat TargetFormat) const;
    // Moves Frames frames on (the last frame at most) and pauses.
    bool Step(int32_t Frames);
    // In 100-ns units; without a known rate the position is watched while playing, for about
    // two seconds at most (0 when it does not move).
    int64_t GetAverageTimePerFrame();

    int32_t VideoFormatsCount() const { return static_cast<int32_t>(fVideoFormats.size()); }
    // Raises the list's index error out of range.
    const TRSVideoFormat& GetVideoFormats(int32_t I) const;
    // A stopped capture's frame size (both sides, or neither) and format name: the source is
    // opened again asking for them (a source that cannot give them gives its nearest; one that
    // does not open again is opened as before, with LastError telling why). Nothing for a file
    // or while running or paused.
    void SetCurrentVideoFormat(int32_t Width, int32_t Height, const std::string& Format);
    // The frame size of the grabber's frames; nothing written without one.
    void GetCurrentVideoFormat(int32_t& Width, int32_t& Height, std::string& Format) const;

    // The frame on show into DestBitmap (rs24RGB of the frame's size); false when there is no
    // frame to take (no grabber or renderer, or a grabber format that cannot be given).
    // Capturing, the newest frame captured. The renderer's picture (RenderVideo without a
    // grabber) with Resample is brought to the size DestBitmap had (nearest pixel).
    bool GetSample(TRSBitmap* DestBitmap, bool Resample = false);
    // Capturing: the time stamp (100-ns units from the first frame) of the frame GetSample
    // took last, -1 before any; the frames captured and the frames written to the file.
    int64_t SampleTime() const { return fSampleTime; }
    int64_t FramesCaptured() const { return fFramesCaptured.load(); }
    int64_t FramesWritten() const { return fFramesWritten.load(); }
    // A bottom-up frame of the grabber's format into DestBitmap; without a buffer the grabber's
    // frame on show. A buffer shorter than the frame changes nothing and answers false.
    bool BufferToTRSBitmap(const void* Buffer, size_t Len, TRSBitmap* DestBitmap);

    // The notice target (a view's NoticeHandle) told, with this object's number
    // (ObjectNumber) as parameter, of each new frame on show while running with a grabber or
    // renderer (NewFrameMessage, while AcceptNextFrame) and of the end of the stream
    // (EventMessage). The notices come from a thread of the object's own, which pausing,
    // stopping, seeking, disconnecting and destruction end and wait for.
    void SetNotifyWindow(uintptr_t WindowHandle, int32_t NewFrameMessage, int32_t EventMessage);
    uintptr_t NotifyWindow() const { return fNotifyWindow; }
    int32_t ObjectNumber() const { return fObjectNumber; }
    // The next graph event (EC_COMPLETE once the end is reached while running).
    bool GetEventCode(int32_t& Event) override;

    // The selected video codec's quality from 0 (smallest file) to 1 (best picture), 0.9
    // when a codec is selected; 0 without one (setting it then changes nothing). Taken at the
    // start of the next capture file.
    double VideoCodecQuality() const { return fCurVideoCodec >= 0 ? fVideoCodecQuality : 0; }
    void SetVideoCodecQuality(double Value);

    // Not available on this platform: neutral answers.
    const std::vector<std::string>& VideoInputSources() const { return fVideoInputSources; }
    int32_t VideoInputSource() const { return 0; }
    void SetVideoInputSource(int32_t) {}
    int32_t TunerChannel() const { return 0; }
    void SetTunerChannel(int32_t) {}
    TRSTVStandards GetSupportedTVStandards() const { return 0; }
    bool SetTVStandard(TRSTVStandard) { return false; }
    void SetVCRHorizontalLocking(bool) {}
    bool TunerFindSignal() { return false; }
    bool ShowPropertyPages(TRSPropertyPages, TRSPropertyPagesType, bool) { return false; }
    bool SaveGraph(const std::string&) { return false; }
    // Empty without a DVD graph, which this platform never builds; the DVD commands do nothing.
    std::string DVDGetProperty(const std::string&, const std::string&) const { return {}; }
    void DVDSelectAt(int32_t, int32_t) {}
    void DVDActivateButton() {}
    void DVDPlayAt(int32_t, int32_t) {}
    void DVDPlayAt(int32_t, int32_t, int32_t, int32_t, int32_t) {}
    void DVDPlayAdvanced(bool, double) {}
    void DVDShowMenu(TRSDVDMenu) {}

    // The renderer is the view, which paints the frame on show over the image itself: the
    // rectangles are kept for the caller (empty until set), the native size is the frame's
    // while the view renders it (0 x 0 otherwise), and a repaint is the view's own.
    void SetVideoRenderRect(const TRect& SrcRect, const TRect& DstRect);
    void GetVideoRenderRect(TRect& SrcRect, TRect& DstRect) const;
    void GetVideoRenderNativeSize(int32_t& Width, int32_t& Height) const;
    void RepaintVideo(uintptr_t, uintptr_t) {}

    // The playback clock in 100-ns units and the wait of a poll; a test sets both.
    std::function<int64_t()> Clock;
    std::function<void(int64_t Ticks)> Wait;

  protected:
    // The frame rate of the source just opened, as it reports it (0/1 when it has none); the
    // stream's timing follows it. A source of a test's own may report another.
    virtual void SourceRate(int32_t& RateNum, int32_t& RateDen) const;

  private:
    void Reset();
    bool ConnectCapture();
    void TakeStream(int32_t Width, int32_t Height, int32_t RateNum, int32_t RateDen);
    bool StartOutput();
    void FinishOutput();
    void CaptureLoop(bool Frames);
    bool Capturing() const { return fCapture != nullptr; }
    // Appends the sound input's blocks to the file until they reach the end of Frames frames.
    bool WriteSoundUpTo(int64_t Frames);
    void StartNotices();
    void StopNotices();
    void NoticeLoop(bool Frames);
    int64_t FrameTime(int64_t Index) const;
    int64_t FrameAt(int64_t Time) const;
    int64_t MediaTime() const;
    int64_t MediaDuration() const;
    int64_t ToFormat(int64_t Time, TRSTimeFormat Format) const;
    int64_t FromFormat(int64_t Value, TRSTimeFormat Format) const;
    bool GrabFrame(int64_t Index);
    int32_t GrabberBits() const;
    size_t GrabberRowBytes(int32_t Bits) const;

    std::vector<std::string> fAudioInputs, fVideoInputs, fVideoCodecs, fAudioCodecs;
    bool fListsRead = false, fInputsRead = false, fSoundInputsRead = false, fSoundCodecsRead = false;
    std::vector<std::string> fAudioInputIds;
    // The devices behind VideoInputs and the one selected with the capture format asked.
    std::vector<std::string> fVideoInputIds;
    std::string fCurVideoDevice;
    int32_t fCaptureWidth = 0, fCaptureHeight = 0;
    double fVideoCodecQuality = 0.9;
    std::string fCaptureFormat;
    int32_t fCurVideoInput = -1, fCurAudioInput = -1, fCurVideoCodec = -1, fCurAudioCodec = -1;
    std::vector<TRSVideoFormat> fVideoFormats;
    std::vector<std::string> fVideoInputSources;
    TRect fRenderSrc, fRenderDst;

    std::unique_ptr<TMediaReader> fFile;
    // Capture: the source, the output file being written, and the newest frame (packed
    // blue-first rows, top row first) with its time stamp, which the capture thread hands over
    // under fFrameLock.
    std::unique_ptr<TVideoCapture> fCapture;
    // The selected sound input while capturing, and the samples of it written to the file.
    std::unique_ptr<TMediaAudio> fSound;
    int64_t fSoundWritten = 0;
    std::unique_ptr<TAviWriter> fWriter;
    std::unique_ptr<TSafeSaveFile> fOutput;
    std::atomic<bool> fCaptureStop{false};
    // The selected device was held by another program when the graph was built: Run opens it
    // then (and answers rsdsBusy while it is still held).
    bool fCaptureWaiting = false;
    std::atomic<int32_t> fCaptureEvent{0};
    std::atomic<int64_t> fFramesCaptured{0}, fFramesWritten{0};
    std::mutex fFrameLock;
    std::vector<uint8_t> fNewestFrame;
    int64_t fNewestTime = -1, fNewestSerial = 0; // guarded by fFrameLock
    int64_t fSampleTime = -1;
    bool fGrabber = false;
    std::string fGrabberFormat;
    TRSDirectShowState fState = TRSDirectShowState::gsStopped;
    TRSTimeFormat fTimeFormat = TRSTimeFormat::tfTime;
    double fRate = 1.0;
    int64_t fBasePos = 0, fRunStart = 0;
    bool fEndOfStream = false, fCompleteTold = false;
    std::string fLastError;
    uintptr_t fNotifyWindow = 0;
    int32_t fNewFrameMessage = 0, fEventMessage = 0;

    // The grabber's frame: bottom-up rows of its format, the frame's index and size.
    std::vector<uint8_t> fSampleGrabberTempBuffer;
    std::atomic<bool> fAcceptNextFrame{true};
    int32_t fObjectNumber = 0;
    std::mutex fNoticeLock;
    std::condition_variable fNoticeWake;
    bool fNoticeStop = false; // guarded by fNoticeLock
    std::thread fNoticeThread;
    // RenderAudio: the file's sound played from the position at the start, on a thread of
    // its own (started and stopped with the notices).
    std::thread fSoundThread;
    std::atomic<bool> fSoundStop{false};
    void StartSound();
    void StopSound();
    void SoundLoop(std::string FileName, int64_t From);
    int64_t fGrabbedIndex = -1;
    int32_t fFrameWidth = 0, fFrameHeight = 0;
    // The stream's frame count and rate, read once at Connect (the notice thread reads them).
    int64_t fFrameCount = 0;
    int32_t fRateNum = 0, fRateDen = 0;
};

// The I/O component's video objects (its MediaFoundationSourceReader and DShowParams):
// with a notice handle, a source reader that posts its notifications there as message 8054,
// and a player that posts frames and graph events as 8044 and 8045.
std::unique_ptr<TObject> MakeSourceReaderFor(uintptr_t NoticeHandle);
std::unique_ptr<TObject> MakeDirectShowFor(uintptr_t NoticeHandle);
// Installs both makers in the I/O component (once at start-up).
void RegisterVideoObjects();

} // namespace rs
