#pragma once
// Media types and video samples of the source reader: a media type described as a dictionary
// of named values (written and read as JSON through the dictionary), and the decoders that turn
// a video sample of RGB24, RGB32, YUY2, I420 or NV12 into a 24-bit bitmap.
//
// A media type here is our own record of the attributes a stream or device format has (the
// media module fills it from what FFmpeg reports); each attribute is either present or not.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rsdictionary.h"
#include "rsxbitmaps.h"
#include "videonotify.h"

namespace rs {

// The major types a media type can name; mtOther is any type this list does not know.
enum class TRSMFMajorType : uint8_t {
    mtDefault = 0,
    mtAudio,
    mtVideo,
    mtProtected,
    mtSAMI,
    mtScript,
    mtImage,
    mtHTML,
    mtBinary,
    mtFileTransfer,
    mtOther
};

// A subtype: the first field of a subtype identifier of the common form (the rest of the
// identifier fixed), which is a number of the table or a four-character code in memory order.
// CommonForm false stands for an identifier of any other form.
struct TRSMFSubType {
    uint32_t Code = 0;
    bool CommonForm = true;
    bool operator==(const TRSMFSubType&) const = default;
};

// Ratios and sizes hold two 32-bit halves in one 64-bit value: numerator (or width) in the
// high half, denominator (or height) in the low half.
constexpr uint64_t PackHalves(uint32_t High, uint32_t Low) {
    return (static_cast<uint64_t>(High) << 32) | Low;
}

struct TRSMediaType {
    std::optional<TRSMFMajorType> MajorType;
    std::optional<TRSMFSubType> SubType;
    std::optional<uint32_t> Compressed;
    std::optional<uint32_t> AvgBitrate;
    std::optional<uint64_t> FrameSize;
    std::optional<int32_t> DefaultStride;
    std::optional<uint64_t> FrameRate;
    std::optional<uint64_t> FrameRateMax;
    std::optional<uint64_t> FrameRateMin;
    std::optional<uint32_t> InterlaceMode;
    std::optional<uint32_t> VideoLighting;
    std::optional<uint32_t> AudioBitsPerSample;
    std::optional<double> AudioFloatSamplesPerSecond;
    std::optional<uint32_t> AudioNumChannels;
    std::optional<uint32_t> AudioSamplesPerSecond;
    std::optional<uint32_t> AudioBlockAlignment;
    std::optional<uint32_t> AllSamplesIndependent;
    std::optional<uint32_t> AudioPreferWaveFormatEx;
    std::optional<uint32_t> AudioAvgBytesPerSecond;
    std::optional<uint32_t> VideoRotation;
    std::optional<uint64_t> PixelAspectRatio;
    std::optional<uint32_t> SourceContentHint;
};

// The 23 keys of a description, in the order a description is filled.
namespace mfkey {
inline constexpr std::string_view MajorType = "MajorType", SubType = "SubType", Compressed = "Compressed",
                                  AvgBitrate = "AvgBitrate", FrameWidth = "FrameWidth",
                                  FrameHeight = "FrameHeight", DefaultStride = "DefaultStride",
                                  FrameRate = "FrameRate", FrameRateMax = "FrameRateMax",
                                  FrameRateMin = "FrameRateMin", InterlaceMode = "InterlaceMode",
                                  VideoLighting = "VideoLighting", AudioBitsPerSample = "AudioBitsPerSample",
                                  AudioFloatSamplesPerSecond = "AudioFloatSamplesPerSecond",
                                  AudioNumChannels = "AudioNumChannels",
                                  AudioSamplesPerSecond = "AudioSamplesPerSecond",
                                  AudioBlockAlignment = "AudioBlockAlignment",
                                  AllSamplesIndependent = "AllSamplesIndependent",
                                  AudioPreferWaveFormatEx = "AudioPreferWaveFormatEx",
                                  AudioAvgBytesPerSecond = "AudioAvgBytesPerSecond",
                                  VideoRotation = "VideoRotation", PixelAspectRatio = "PixelAspectRatio",
                                  SourceContentHint = "SourceContentHint";
} // namespace mfkey

// Names of the tables (exact comparison, case included).
std::string MFMajorTypeName(TRSMFMajorType Type);          // mtOther: "Unknown", mtDefault: "Unknown"
TRSMFMajorType MFMajorTypeFromName(std::string_view Name); // unknown names: mtDefault
std::string MFSubTypeName(const TRSMFSubType& SubType);    // other forms: empty
TRSMFSubType MFSubTypeFromName(std::string_view Name);
std::string MFInterlaceModeName(uint32_t Code);
uint32_t MFInterlaceModeFromName(std::string_view Name);
std::string MFVideoLightingName(uint32_t Code);
uint32_t MFVideoLightingFromName(std::string_view Name);

// Subtype names (four-character codes and the named RGB subtypes, as MFSubTypeName gives them,
// and the capture format names) and FFmpeg's names of the same layouts: its pixel format or,
// for a compressed format, its codec. RGB subtypes are stored blue first ("RGB24" is FFmpeg's
// "bgr24"). Several codes may name one layout ("YUY2" and "YUYV"); the way back gives the first.
// Names compare exactly; empty when the other side has no name for it.
std::string FFmpegFormatOfSubType(std::string_view SubTypeName);
std::string SubTypeOfFFmpegFormat(std::string_view FFmpegName);

// The smallest row pitch of a frame of the subtype whose first field is Code and Width
// pixels (rows of RGB formats rounded up to 4 bytes, packed YUV two bytes a pixel, planar and
// semi-planar YUV their luma rows); false for other subtypes.
bool MFStrideForSubType(uint32_t Code, uint32_t Width, int32_t& Stride);

// The description of a media type: a new dictionary (103 buckets, keys ignoring case); empty
// without a major type or without a media type.
std::unique_ptr<TRSDictionary> DescribeMediaType(const TRSMediaType* MediaType);
// A media type carrying the attributes of the keys present in Description (looked up at any
// depth). A value of the wrong kind or out of range is left out, never thrown.
std::unique_ptr<TRSMediaType> BuildMediaType(const TRSDictionary& Description);
// The same from JSON text: nullptr when the text is not a JSON object.
std::unique_ptr<TRSMediaType> BuildMediaTypeFromJSON(std::string_view Json);
// The major-type name of a media type, empty for none.
std::string MediaTypeMajorTypeName(const TRSMediaType* MediaType);

// ---------------------------------------------------------------------------
// Video sample decoding

// Decodes one subtype's frames into a 24-bit bitmap. Stride is the signed row pitch of the
// buffer (negative: the buffer holds the picture bottom-up); a buffer shorter than the frame
// its sizes and stride describe, a zero stride or a pitch shorter than a row gives false and
// leaves DestBitmap as it was.
class TRSMediaFoundationVideoSampleDecoder : public TObject {
  public:
    virtual std::string GetSubType() const = 0;
    bool Decode(uint32_t Width, uint32_t Height, int32_t Stride, const void* Buffer, uint32_t BufferLen,
                TRSBitmap* DestBitmap) const;

  protected:
    // Fills Dest, allocated rs24RGB of the frame's size; Pitch is |Stride|.
    virtual bool DecodeInto(const uint8_t* Buffer, size_t BufferLen, int32_t Pitch, bool TopDown,
                            TRSBitmap& Dest) const = 0;
    // The bytes the frame needs at Pitch, -1 when Pitch is too short for a row.
    virtual int64_t NeededBytes(int64_t Width, int64_t Height, int64_t Pitch) const = 0;
};

// The five decoders, one class each: RGB24 (rows of blue, green, red), RGB32 (the same with a
// fourth byte dropped), YUY2 (pixel pairs Y0, U, Y1, V), I420 (a luma plane, then U and V planes
// at half the pitch) and NV12 (a luma plane, then interleaved U, V pairs at the same pitch); the
// YUV layouts are studio-range BT.601.
enum class TRSMFSampleLayout : uint8_t { slRGB24, slRGB32, slYUY2, slI420, slNV12 };

template <TRSMFSampleLayout Layout>
class TRSMediaFoundationVideoSampleDecoderOf final : public TRSMediaFoundationVideoSampleDecoder {
  public:
    std::string GetSubType() const override;

  protected:
    bool DecodeInto(const uint8_t* Buffer, size_t BufferLen, int32_t Pitch, bool TopDown,
                    TRSBitmap& Dest) const override;
    int64_t NeededBytes(int64_t Width, int64_t Height, int64_t Pitch) const override;
};

using TRSMediaFoundationVideoSampleDecoder_RGB24 =
    TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slRGB24>;
using TRSMediaFoundationVideoSampleDecoder_RGB32 =
    TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slRGB32>;
using TRSMediaFoundationVideoSampleDecoder_YUY2 =
    TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slYUY2>;
using TRSMediaFoundationVideoSampleDecoder_I420 =
    TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slI420>;
using TRSMediaFoundationVideoSampleDecoder_NV12 =
    TRSMediaFoundationVideoSampleDecoderOf<TRSMFSampleLayout::slNV12>;

// The registered decoders in their order: RGB24, YUY2, I420, NV12, RGB32 (created on first
// use, kept for the life of the process).
const std::vector<std::unique_ptr<TRSMediaFoundationVideoSampleDecoder>>& MFVideoSampleDecoders();
// The first registered decoder of exactly that subtype name, or nullptr.
const TRSMediaFoundationVideoSampleDecoder* FindMFVideoSampleDecoder(std::string_view SubType);

// A sample as the reader hands it out: its stream's kind ("Video", "Audio"), its media type,
// its buffers (joined when decoded) and times in 100-ns units.
struct TRSMFReceivedSample {
    std::string StreamType;
    std::shared_ptr<const TRSMediaType> MediaType;
    std::vector<std::vector<uint8_t>> Buffers;
    uint32_t StreamIndex = 0;
    uint32_t StreamFlags = 0;
    int64_t TimeStamp = 0;
    int64_t Duration = 0;

    // Decodes a video sample into DestBitmap: true when a decoder of its subtype filled it.
    bool DecodeSample(TRSBitmap* DestBitmap) const;
};

// ---------------------------------------------------------------------------
// Source reader

// The steady clock in 100-ns units: the default clock of the reader's and the player's pacing.
int64_t SteadyClockTicks();

inline constexpr uint32_t MF_SOURCE_READER_ANY_STREAM = 0xFFFFFFFE;
inline constexpr uint32_t MF_SOURCE_READERF_ERROR = 1;
inline constexpr uint32_t MF_SOURCE_READERF_ENDOFSTREAM = 2;

class TMediaReader;
class TVideoCapture;
class TMediaAudio;

// The absolute path a "file:" address names ("file:///a/b", "file://localhost/a/b",
// "file:/a/b"), its %-escapes decoded; empty for another host, a relative path, a broken
// escape, an escaped NUL or text that is no file address.
std::string FileAddressPath(const std::string& URL);

// The video capture devices as the reader knows them: read from the platform's device list by
// Populate and kept until Clear (or the next Populate).
class TRSMFDeviceList : public TObject {
  public:
    bool Populated() const { return m_populated; }
    void Clear();
    bool Populate();
    uint32_t GetCount() const { return static_cast<uint32_t>(m_names.size()); }
    // Empty out of range.
    std::string GetName(uint32_t Index) const;
    // The device a capture opens ("/dev/video0", or "testsrc" for the test pattern).
    std::string GetDevice(uint32_t Index) const;
    const std::vector<std::string>& GetNames() const { return m_names; }

  private:
    std::vector<std::string> m_names, m_devices;
    bool m_populated = false;
};

// Told of the reader's events. Called on the reader's thread while it holds its lock: a
// receiver only notes or posts what it was told (the sample is the reader's, valid during the
// call only).
class IRSMediaFoundationReaderNotifyReceiver {
  public:
    virtual ~IRSMediaFoundationReaderNotifyReceiver() = default;
    virtual void ReceiveNotify(TObject* Sender, TRSMediaFountationNotifyType NotifyType, uint32_t StreamIndex,
                               uint32_t StreamFlags, int64_t Timestamp,
                               const TRSMFReceivedSample* Sample) = 0;
};

enum class TRSMediaFoundationVideoProcessorMirror : uint8_t { mfpmNone, mfpmHorizontal, mfpmVertical };
enum class TRSMediaFoundationVideoProcessorRotation : uint8_t { mfprNone, mfprNormal };

// Mirrors, rotates and crops the video samples of a source reader on their way: with
// mfprNormal a frame whose type says it is stored turned (its VideoRotation, counter-clockwise)
// is first turned upright, and a quarter turn gives the sample a type of the turned size; then
// the source rectangle of the frame (empty: the whole frame) is stretched (nearest pixel) over
// the destination rectangle (empty: the whole frame) of a black frame of the same size, and
// mirrored. Settings may change while a reader's thread uses them.
class TRSMediaFoundationVideoProcessor : public TObject {
  public:
    bool IsAvailable() const { return true; }
    void SetSourceRectangle(const TRect& Rect);
    void SetDestinationRectangle(const TRect& Rect);
    void SetMirror(TRSMediaFoundationVideoProcessorMirror Mirror);
    void SetRotation(TRSMediaFoundationVideoProcessorRotation Rotation);
    // The pass over one RGB24 sample (packed rows, top row first); other samples are left as
    // they are.
    void Process(TRSMFReceivedSample& Sample) const;

  private:
    mutable std::mutex fLock;
    TRect fSource, fDest;
    TRSMediaFoundationVideoProcessorMirror fMirror = TRSMediaFoundationVideoProcessorMirror::mfpmNone;
    TRSMediaFoundationVideoProcessorRotation fRotation = TRSMediaFoundationVideoProcessorRotation::mfprNone;
};

// Frames of a media file as samples, pulled one at a time. A file input has a stream "Video",
// whose native type is RGB24 (rows blue first, top-down, packed) of the stream's frame size
// and rate, and, when the file has sound, a stream "Audio" of 16-bit PCM (channels
// interleaved) at the sound's rate; time stamps are the frames' times in 100-ns units from the
// first frame, and the sound's from its first sample. Sound blocks come between the frames by
// their time stamps. After the last frame a read answers an empty sample of stream
// MF_SOURCE_READER_ANY_STREAM with the end-of-stream flag; a frame that does not decode ends
// the stream with the error flag as well.
//
// With a receiver registered, capture reads on a thread of the reader's own: each sample is
// held back until its time stamp (from the first sample's) has come, queued (at most
// SamplesBufferSize, the oldest dropped) and told to the receivers; GetNextSample then takes
// the oldest queued one, or an empty one. Pausing, stopping and destroying end the thread and
// wait for it, so no receiver is called after they return.
class TRSMediaFoundationSourceReader : public TObject {
  public:
    TRSMediaFoundationSourceReader();
    ~TRSMediaFoundationSourceReader() override;

    // The media engine is always there (its module is opened at the first input).
    bool IsAvailable() const { return true; }
    // The reader's lock (re-entrant): held, no sample is queued or told and no type changes.
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

    bool SetFileInput(const std::string& FileName);
    // A file by its "file:" address (an absolute path, %-escapes decoded), or a stream over
    // http or https through the media module (paced as a file; no positions). Other schemes,
    // and addresses with blanks or control characters, are refused (false).
    bool SetURLInput(const std::string& URL);
    // The video capture devices' names (the platform's device list, read on first need and
    // again by UpdateVideoInputs), and a device as input: by index (outside the list raises
    // "Invalid video input index") or by name (ASCII case ignored; an unknown name is index
    // -1). A device's samples are not paced: each is told as the device gives it, its time
    // stamp counted from its first frame. A device with sound (a camera's microphone, as the
    // platform's device calls tell) has a second stream, "Audio", of 16-bit PCM at the sound's
    // rate, its blocks counted from its first sample and given between the frames by their time
    // stamps; a sound that does not open leaves the device without the stream. False when the
    // device does not open.
    void UpdateVideoInputs();
    std::vector<std::string> VideoInputs();
    bool SetVideoInput(int32_t Index);
    bool SetVideoInput(const std::string& Name);
    int32_t StreamCount() const;
    int64_t Duration() const { return m_duration; }
    // The "MajorType" of the stream's first native type; empty for an unknown stream.
    std::string GetStreamType(int32_t StreamIndex) const;
    // The first stream of that type (ASCII case ignored), or -1.
    int32_t IndexOfFirstStream(const std::string& StreamType) const;
    int32_t GetMediaTypesCount(int32_t StreamIndex) const;
    int32_t GetMediaTypesCount(const std::string& StreamType) const;
    // Descriptions owned by the reader; nullptr out of range or for an unknown stream type.
    TRSDictionary* GetMediaType(int32_t StreamIndex, int32_t MediaTypeIndex) const;
    TRSDictionary* GetMediaType(const std::string& StreamType, int32_t MediaTypeIndex) const;
    // The stream's current type after a selection; nullptr before the first one.
    TRSDictionary* GetCurrentMediaType(int32_t StreamIndex) const;
    TRSDictionary* GetCurrentMediaType(const std::string& StreamType) const;
    // A stream left out is not read: with no stream selected a read answers the empty
    // end-of-stream sample. An unknown stream type changes nothing.
    void SetSelectedStreams(int32_t StreamIndex, bool Selected);
    void SetSelectedStreams(const std::string& StreamType, bool Selected);
    // Selects a native type; a video type in a subtype no sample decoder has is taken in the
    // first decoder subtype the reader can deliver instead (RGB24, YUY2, I420, NV12, RGB32).
    bool SelectMediaType(int32_t StreamIndex, int32_t MediaTypeIndex);
    bool SelectMediaType(const std::string& StreamType, int32_t MediaTypeIndex);
    // A type described in JSON (the keys of a description) as the stream's current type; its
    // "MajorType" is always the stream's own. The reader delivers a video stream's frames in
    // RGB24 or RGB32 at the stream's own size and rate: a type asking for another subtype,
    // size or rate is refused (false) and the current type kept.
    bool SetMediaTypeCustom(int32_t StreamIndex, const std::string& JsonDescription);
    bool SetMediaTypeCustom(const std::string& StreamType, const std::string& JsonDescription);
    // A custom type of the subtype, with the frame size only when both sides are given, the
    // rate only above 0 and the lighting only when not empty; the overloads without an index
    // take the first stream of that major type (false without one).
    bool SetMediaTypeVideo(int32_t StreamIndex, const std::string& SubTypeStr, int32_t FrameWidth,
                           int32_t FrameHeight, double FrameRate, const std::string& VideoLighting);
    bool SetMediaTypeVideo(const std::string& SubTypeStr, int32_t FrameWidth, int32_t FrameHeight,
                           double FrameRate, const std::string& VideoLighting);
    bool SetMediaTypeAudio(int32_t StreamIndex, const std::string& SubTypeStr);
    bool SetMediaTypeAudio(const std::string& SubTypeStr);
    // Moves the next read to the frame shown at Position (100-ns units; before the first
    // frame: the first).
    void SetPosition(int64_t Position);
    // The next sample, owned by the caller, never nullptr.
    std::unique_ptr<TRSMFReceivedSample> GetNextSample();

    void PushNotifyReceiver(IRSMediaFoundationReaderNotifyReceiver* Receiver);
    void PopNotifyReceiver();
    void ClearNotifyReceivers();
    bool StartCapture();
    // Ends reading and waits for the reader's thread; true when it was capturing.
    bool PauseCapture();
    void ResumeCapture();
    void StopCapture();
    void Flush();
    bool Capturing();
    int32_t SamplesBufferSize();
    void SetSamplesBufferSize(int32_t Value);
    // Made on first use; from then on every video sample passes through it.
    TRSMediaFoundationVideoProcessor* VideoProcessor();
    // Sound frames are then told but never queued (any thread).
    bool DiscardAudioSamples() const { return m_discardAudioSamples.load(); }
    void SetDiscardAudioSamples(bool Value) { m_discardAudioSamples.store(Value); }

    // The clock of the pacing in 100-ns units, and the wait until a sample's time; a test
    // sets both (a clock of its own that the wait moves on). The default wait ends early
    // when capture stops.
    std::function<int64_t()> Clock;
    std::function<void(int64_t Ticks)> Wait;

    // The number a view's notice names this reader by (videonotify.h).
    int32_t ObjectNumber() const { return m_objectNumber; }

  private:
    void Release();
    void DescribeStream(int32_t Width, int32_t Height, int32_t RateNum, int32_t RateDen,
                        int32_t Rotation = 0);
    void AddStream(std::shared_ptr<TRSMediaType> Type);
    void OpenAudio(int64_t Position);
    // Makes Audio the reader's stream 1, "Audio", of 16-bit PCM at its rate and channels.
    void AddAudioStream(std::unique_ptr<TMediaAudio> Audio);
    // A sound source whose waits end when a pause asks the reading thread to stop.
    std::unique_ptr<TMediaAudio> NewAudio();
    // Opens the sound of the device m_captureId into stream 1 (nothing when it has none).
    void OpenDeviceSound();
    std::unique_ptr<TRSMFReceivedSample> ReadAudio();
    std::shared_ptr<const TRSMediaType> CurrentType(size_t Stream);
    bool ApplyType(int32_t StreamIndex, const TRSMediaType& Type);
    void ReadCurrentTypes();
    int64_t FrameTime(int64_t Index) const;
    std::unique_ptr<TRSMFReceivedSample> ReadNext();
    void Notify(TRSMediaFountationNotifyType Type, const TRSMFReceivedSample& S);
    void Run();
    void StartThread();

    std::unique_ptr<TMediaReader> m_file;
    // A device input: the source, its ID (reopened by StopCapture so the next start begins
    // afresh), and the flag that ends a wait for its next frame (set while a pause waits for
    // the reading thread).
    std::unique_ptr<TVideoCapture> m_capture;
    std::string m_captureId;
    std::atomic<bool> m_interruptRead{false};
    std::unique_ptr<TRSMediaFoundationVideoProcessor> m_videoProcessor;
    std::atomic<TRSMediaFoundationVideoProcessor*> m_processor{nullptr}; // read by the thread
    std::vector<std::vector<std::unique_ptr<TRSDictionary>>> m_streams;
    std::vector<std::unique_ptr<TRSDictionary>> m_selectedMediaType;
    // Per stream (the video stream first, then the sound stream a file has): the type the
    // engine reads, the type samples are given in (a video stream's frames may be asked for in
    // RGB32), and whether the stream is read.
    std::vector<std::shared_ptr<const TRSMediaType>> m_nativeTypes, m_currentTypes;
    std::vector<bool> m_streamSelected;
    // A file's sound: its blocks in 16-bit PCM, the next one read ahead (given before the next
    // frame when it starts earlier), and the file to open again for a new position.
    std::unique_ptr<TMediaAudio> m_audio;
    std::unique_ptr<TRSMFReceivedSample> m_audioNext;
    // A sound read that a pause interrupted (not the sound's end): the next read tries again.
    bool m_audioInterrupted = false;
    // The sound device of a device input, opened again with it.
    std::string m_soundId;
    std::string m_fileName;
    TRSMFDeviceList m_videoInputs;
    // A stream over the network: read as it comes, paced as a file.
    bool m_paced = false;
    int64_t m_duration = 0;
    int64_t m_nextFrame = 0;

    std::recursive_mutex m_lock;
    std::condition_variable_any m_wake;
    std::vector<IRSMediaFoundationReaderNotifyReceiver*> m_notifyReceivers;
    std::deque<std::unique_ptr<TRSMFReceivedSample>> m_receivedSamples;
    bool m_capturing = false;
    int64_t m_firstTimeStamp = -1;
    int32_t m_samplesBufferSize = 1;
    std::atomic<bool> m_discardAudioSamples{true};
    std::thread m_thread;
    int32_t m_objectNumber = 0;
};

// A receiver that posts each notification to a notice target (a view's NoticeHandle) as
// Message, with the reader's number and the kind (PackReaderNotice); the view finds the reader
// on the main thread, or nothing once it is destroyed.
class TRSMediaFoundationReaderWindowNotifyReceiver : public IRSMediaFoundationReaderNotifyReceiver {
  public:
    TRSMediaFoundationReaderWindowNotifyReceiver(uintptr_t Handle, int32_t Message);
    void ReceiveNotify(TObject* Sender, TRSMediaFountationNotifyType NotifyType, uint32_t StreamIndex,
                       uint32_t StreamFlags, int64_t Timestamp, const TRSMFReceivedSample* Sample) override;

  private:
    uintptr_t m_handle;
    int32_t m_message;
};

} // namespace rs
