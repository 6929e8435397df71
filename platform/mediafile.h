#pragma once
// Video files frame by frame, over the system's media libraries: reading any frame of an
// AVI, MP4, Matroska (and the other common containers) by its index, and writing bitmaps as
// the frames of a new AVI file, with a WAV file as its sound track.
//
// Reading indexes the video stream once when the file opens (the presentation time and the
// key-frame flag of every packet), so the frame count is the count of coded frames and
// frame n is the n-th in presentation order. A frame is decoded from the key frame before
// it (or onward from the frame read last, when that lies between), and converted to 24-bit
// RGB the way the common command-line tools convert (bicubic scaling flags, the stream's
// colour matrix and range). Nothing outside the file is ever opened: demuxers that would
// read other files or addresses are not used, and every file is read through our own
// input.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rs {

// One decoded frame: Height rows of Width pixels, 3 bytes each (red, green, blue), top row
// first, rows packed.
struct TMediaFrame {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> RGB;
    // When set, asked where the decoded frame goes (the receiver checks the size and makes
    // room): Rows gets the top row, Stride the distance from a row to the one below it
    // (negative for rows stored bottom-up, at least 3 x Width bytes), and the frame is
    // converted straight into those rows, 3 bytes a pixel, blue, green, red; RGB stays
    // empty. No copy of the whole frame is made on the way. False refuses the frame (the
    // read fails); a read that fails after the place was given leaves its rows undefined.
    std::function<bool(int32_t Width, int32_t Height, uint8_t*& Rows, ptrdiff_t& Stride)> Place;
};

class TMediaReader {
  public:
    TMediaReader();
    ~TMediaReader();
    TMediaReader(const TMediaReader&) = delete;
    TMediaReader& operator=(const TMediaReader&) = delete;

    // Opens the file and indexes its first video stream; false (nothing open) when the file
    // is not a regular file (the open never waits on a FIFO) or cannot be read, holds no video the libraries
    // decode, its frame size is beyond MaxPixels, or Interrupt asked to stop.
    bool Open(const std::string& FileName);
    // The same on Size bytes at Data, which must outlive the reader.
    bool OpenMemory(const uint8_t* Data, size_t Size);
    void Close();
    bool IsOpen() const;

    int64_t FrameCount() const;
    // Frames per second as a fraction (the stream's average rate; 0/1 when unknown).
    int32_t RateNum() const;
    int32_t RateDen() const;
    // The stream's declared frame size.
    int32_t Width() const;
    int32_t Height() const;
    // The turn its frames take to be shown upright (counter-clockwise: 0, 90, 180 or 270), as
    // the file says; the frames are given as they are stored.
    int32_t Rotation() const;

    // Decodes frame Index (0-based, presentation order) into Frame. False for an index out
    // of range, a frame that does not decode, a frame beyond MaxPixels or an interruption;
    // Frame is left as it was then.
    bool ReadFrame(int64_t Index, TMediaFrame& Frame);

    // Asked at every blocking step of the libraries; true stops the work (the call fails).
    std::function<bool()> Interrupt;
    // The most pixels a frame may have; larger frames are refused before any of their
    // memory is taken. Sides above 32767 are refused whatever this says.
    int64_t MaxPixels = int64_t{1} << 28;
    // The decoder's worker threads, set before Open (at least 1).
    int32_t Threads = 1;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

// How the AVI writer's result codes are told.
enum class TAviWriteResult : uint8_t {
    OK = 0,
    NoCompressor = 1, // no encoder for the four-character code
    Memory = 2,
    Unsupported = 3,
    UnknownError = 4,
};

// The layout of the pixels of one frame handed to the writer.
enum class TAviFrameKind : uint8_t {
    Palette8 = 0, // one byte an index into Palette
    BGR24 = 1,    // blue, green, red
    BGRA32 = 2,   // blue, green, red, alpha
};

// Writes an AVI file into an open, seekable file descriptor (the caller's, not closed).
// The stream's format follows the first frame; raw frames ("DIB ") keep it exactly,
// compressed ones are converted to the encoder's nearest pixel layout.
class TAviWriter {
  public:
    TAviWriter();
    ~TAviWriter();
    TAviWriter(const TAviWriter&) = delete;
    TAviWriter& operator=(const TAviWriter&) = delete;

    // Whether FourCC names an encoder the writer has (case as given: "MJPG", "DIB ", ...).
    static bool HasEncoder(const std::string& FourCC);
    // The codes of the encoders the media module has, in the order a person is offered
    // them (raw frames first); empty without the module.
    static std::vector<std::string> Encoders();

    // Starts the file: NoCompressor for an unknown code, Unsupported for a rate or size the
    // container cannot hold or a container other than "avi" and "asf", UnknownError when the
    // output cannot be set up. Quality from 0 (smallest) to 1 (best) fixes the quantiser of
    // encoders that have one; below 0 the encoder's rate control decides.
    TAviWriteResult Create(int Handle, const std::string& FourCC, int32_t RateNum, int32_t RateDen,
                           int32_t Width, int32_t Height, const std::string& Container = "avi",
                           double Quality = -1);
    // Appends one frame: Height rows of Width pixels, top row first, Stride bytes apart.
    // Palette: 256 entries 0x00RRGGBB for Palette8. All frames have the writer's size;
    // false when the frame does not fit or the encoder fails.
    bool WriteFrame(const uint8_t* Pixels, ptrdiff_t Stride, TAviFrameKind Kind, const uint32_t* Palette);
    // A sound track (before the first frame only), and blocks of it: Frames samples of every
    // channel, 16-bit, interleaved. Encoder names the sound encoder that stores them (a name
    // of SoundEncoders); empty stores them as 16-bit PCM. False when refused (an encoder not
    // present, whose sound the container cannot hold, or that takes neither the rate nor the
    // channels: the samples are not resampled) or the write failed.
    bool AddSound(int32_t SampleRate, int32_t Channels, const std::string& Encoder = {});
    bool WriteSound(const int16_t* Samples, int32_t Frames);
    // Ends the file (encoder flushed, index written). Returns 0 or a negative library
    // error code.
    int Finish();
    int64_t FramesWritten() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

// A live video source: a video device node that captures video, named by its driver's card
// name, or the libraries' test pattern when a test asks for it (a sound capture device is
// told the same way).
struct TVideoCaptureDevice {
    std::string Name; // the friendly name
    std::string Id;   // "/dev/videoN", or "testsrc" for the test pattern
};

// The capture devices in the order of their node numbers, then the test pattern when listed.
std::vector<TVideoCaptureDevice> VideoCaptureDevices();

// The system calls video device nodes are asked through: the names present in /dev
// ("video0"...), open (a handle or a negative errno value), ioctl (0 or a negative errno
// value) and close. Tests install a device of their own; null restores the system's. The
// media module's capture itself always opens the real node.
//
// The sound side: SoundDevices lists the sound capture devices (the system's: each sound
// card's capture device, "hw:C,D", named by the card's description), and SoundOf names the
// one of them on the same hardware as a video device Id (a camera's microphone; empty for
// none). Besides "hw:" ids, a device of the tests' own may give the libraries' tone generator
// as its sound: an Id "sine=frequency=F:sample_rate=R" (numbers only) is opened as that tone.
// A member left null answers nothing (no sound devices, no sound of a camera).
struct TVideoDeviceCalls {
    std::function<std::vector<std::string>()> Nodes;
    std::function<int(const std::string& Path)> Open;
    std::function<int(int Handle, unsigned long Request, void* Arg)> Ioctl;
    std::function<void(int Handle)> Close;
    std::function<std::vector<TVideoCaptureDevice>()> SoundDevices;
    std::function<std::string(const std::string& VideoId)> SoundOf;
};
void SetVideoDeviceCalls(std::shared_ptr<const TVideoDeviceCalls> Calls);

// One capture format a device offers: its four-character code, FFmpeg's name of it (empty
// when FFmpeg has none), and a frame size (Min equals Max) or a range of sizes with their
// steps; BitRate (bits a second) when the size and a frame interval are fixed, else 0.
struct TVideoCaptureFormat {
    std::string FourCC;
    std::string FFmpegName;
    int32_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    int32_t StepWidth = 0, StepHeight = 0;
    int64_t BitRate = 0;
};
// The formats the listed device Id offers, as its driver enumerates them (at most 256 formats
// of 256 sizes each); empty for the test pattern, a name not listed or a device that does not
// answer.
std::vector<TVideoCaptureFormat> VideoCaptureFormats(const std::string& Id);
// Whether the listed device Id is held by another program (it refuses to open, or to give up
// buffers, as busy).
bool VideoCaptureDeviceBusy(const std::string& Id);
// The sound capture devices: each sound card's capture device ("hw:C,D", named by the card's
// description) as the device calls list them, then the libraries' test tone ("sine", "Test
// tone") while the test pattern is listed.
std::vector<TVideoCaptureDevice> SoundCaptureDevices();
// The sound capture device (an Id of SoundCaptureDevices) on the same hardware as the listed
// video device VideoId, as the device calls tell it; empty when it has none.
std::string SoundCaptureDeviceOf(const std::string& VideoId);
// The first of Sounds ("hw:C,D" ids) whose card lies on the same hardware as the video node
// VideoId ("/dev/videoN"), by the "device" links of the system's device tree under SysRoot
// ("/sys" for the system's): the same device, or for interfaces of a USB device (a camera's
// picture and its microphone) the same USB device. Empty for none.
std::string SoundDeviceOnSameHardware(const std::string& SysRoot, const std::string& VideoId,
                                      const std::vector<TVideoCaptureDevice>& Sounds);
// Whether the test pattern is listed as a device (a setting for tests and demonstrations; off
// by default).
void SetVideoCaptureTestPattern(bool Listed);
bool VideoCaptureTestPattern();

// Frames from a live source, one at a time as the source gives them.
class TVideoCapture {
  public:
    TVideoCapture();
    ~TVideoCapture();
    TVideoCapture(const TVideoCapture&) = delete;
    TVideoCapture& operator=(const TVideoCapture&) = delete;

    // Opens the device whose Id the device list holds (any other name opens nothing), asking
    // for a frame size (both sides or neither), a rate (RateNum 0: the source's own) and an
    // input format (a pixel format or codec name of the device; empty: its own). False when
    // it is not listed, does not open (busy, gone), or its frames are beyond MaxPixels.
    bool Open(const std::string& Id, int32_t Width = 0, int32_t Height = 0, int32_t RateNum = 0,
              int32_t RateDen = 1, const std::string& InputFormat = {});
    // Opens a stream at an "http://" or "https://" address (printable, no blanks, at most
    // 2,048 characters): that address alone, read through the demuxers of video files, each
    // read or connection given up after ten seconds without data. False for any other text.
    bool OpenURL(const std::string& URL);
    void Close();
    bool IsOpen() const;
    // What the source gives: its rate (0/1 when unknown), frame size and its own format name.
    int32_t RateNum() const;
    int32_t RateDen() const;
    int32_t Width() const;
    int32_t Height() const;
    const std::string& Format() const;

    // Waits for the next frame and converts it as TMediaReader::ReadFrame does; Time gets its
    // time stamp in 100-ns units from the first frame. False when Interrupt stopped the wait,
    // the source ended or failed, or the frame was refused.
    bool ReadFrame(TMediaFrame& Frame, int64_t& Time);
    // After a ReadFrame that answered false: the source ended (a stream's last frame was given),
    // rather than failed or was interrupted.
    bool Ended() const;

    // Asked while waiting (any thread may make it answer true); true stops the wait.
    std::function<bool()> Interrupt;
    int64_t MaxPixels = int64_t{1} << 28;

  private:
    bool OpenSource(int32_t Kind, const std::string& Name, int32_t Width, int32_t Height, int32_t RateNum,
                    int32_t RateDen, const std::string& InputFormat);

    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

// The sound encoders the media module's libraries have, by their names ("aac", "flac",
// "pcm_s16le" ...) in the libraries' order; empty without the module.
std::vector<std::string> SoundEncoders();

// The system's sound output (the sound library's default device) through the media module:
// 16-bit samples with the channels interleaved, played as they are written.
class TSoundOutput {
  public:
    TSoundOutput();
    ~TSoundOutput();
    TSoundOutput(const TSoundOutput&) = delete;
    TSoundOutput& operator=(const TSoundOutput&) = delete;

    // False without the module or a device that takes SampleRate and Channels (1 to 8).
    bool Open(int32_t SampleRate, int32_t Channels);
    // Frames samples of every channel; returns once the device has taken them. False when
    // not open or the device failed.
    bool Write(const int16_t* Samples, int32_t Frames);
    void Close();
    bool IsOpen() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

// The first sound stream of a media file, decoded block by block into 16-bit samples with the
// channels interleaved.
class TMediaAudio {
  public:
    TMediaAudio();
    ~TMediaAudio();
    TMediaAudio(const TMediaAudio&) = delete;
    TMediaAudio& operator=(const TMediaAudio&) = delete;

    // False when the file has no sound stream the media module can decode (or more than eight
    // channels).
    bool Open(const std::string& FileName);
    // A live source of the sound device list (any other Id opens nothing).
    bool OpenCapture(const std::string& Id);
    // The sound of a stream at an "http://" or "https://" address, under the rules of
    // TVideoCapture::OpenURL; false for any other text.
    bool OpenURL(const std::string& URL);
    void Close();
    bool IsOpen() const;
    int32_t SampleRate() const;
    int32_t Channels() const;
    // The next block and the time of its first sample (100-ns units, counted in samples from
    // the stream's first); false at the end (Ended) or on a failure.
    bool ReadBlock(std::vector<int16_t>& Samples, int64_t& Time);
    bool Ended() const;
    // Goes to the last point at or before Time (100-ns units) decoding can start from, so the
    // next blocks begin there, their times counted from it; false when the stream cannot be
    // positioned (it stays where it was).
    bool Seek(int64_t Time);

    // Asked while opening and while waiting for a block (any thread may make it answer true,
    // set before the Open): true stops the wait, and the read fails (not Ended). A stream that
    // gives nothing is thus given up at once rather than after its ten seconds.
    std::function<bool()> Interrupt;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

// Why merging a sound track failed.
enum class TAviMergeError : uint8_t {
    None = 0,
    NoWav = 1,         // the sound file cannot be opened or is not a media file
    NoAudioStream = 2, // it holds no stream
    Write = 3,         // reading the video or writing the output failed (Code tells)
};

// Copies the video of the AVI in VideoHandle and the first stream of WavFileName (its PCM
// samples as they are) into a new AVI written to OutHandle, interleaved by time. Code
// receives the library's error for Write.
TAviMergeError MergeAviWithWav(int VideoHandle, const std::string& WavFileName, int OutHandle, int& Code);

} // namespace rs
