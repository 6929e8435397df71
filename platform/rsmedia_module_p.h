#pragma once
// The video module (rsmedia_module.cpp, built as the shared object kMediaModuleFile): FFmpeg's
// libraries and their closure (X, fonts, text conversion, TLS) are mapped only by a program
// that opens its first video file or starts its first AVI. mediafile.cpp opens it and wraps
// its table in TMediaReader, TAviWriter and MergeAviWithWav. The table has a plain C form: no
// exception and no type of ours crosses it; readers and writers are opaque handles, the
// interruption and a frame's pixels pass through callbacks with a context, failures are codes.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct RsMediaReader RsMediaReader;
typedef struct RsMediaWriter RsMediaWriter;
typedef struct RsMediaCapture RsMediaCapture;
typedef struct RsMediaAudio RsMediaAudio;
typedef struct RsMediaSoundOut RsMediaSoundOut;

// Asked at every blocking step; nonzero stops the work (the call fails).
typedef int32_t (*TRsMediaInterruptProc)(void* Context);
// Asked, once a frame is decoded and before it is converted, where its pixels go: *Rows gets
// the top row and *Stride the distance from a row to the one below it (negative for rows
// stored bottom-up), at least 3 x Width bytes; *Layout gets RS_MEDIA_RGB24 or RS_MEDIA_BGR24.
// The module then writes Height rows of Width pixels there, 3 bytes each, so the frame is
// converted straight into the receiver's rows. Returns 0 when it gave a place, nonzero when it
// refuses the frame (the read then fails). The place must hold until ReaderReadFrame returns;
// when that fails after the place was given, the rows are undefined.
// Receives a block of sound: Frames samples of every channel, 16-bit, channels interleaved.
typedef void (*TRsMediaAudioSink)(void* Context, const int16_t* Samples, int32_t Frames);
typedef int32_t (*TRsMediaFramePlace)(void* Context, int32_t Width, int32_t Height, uint8_t** Rows,
                                      ptrdiff_t* Stride, int32_t* Layout);

// Frame layouts handed to a writer, and RS_MEDIA_BGR24 and RS_MEDIA_RGB24 of frames read.
enum { RS_MEDIA_PALETTE8 = 0, RS_MEDIA_BGR24 = 1, RS_MEDIA_BGRA32 = 2, RS_MEDIA_RGB24 = 3 };
// Results of WriterCreate.
enum {
    RS_MEDIA_OK = 0,
    RS_MEDIA_NOCOMPRESSOR = 1,
    RS_MEDIA_MEMORY = 2,
    RS_MEDIA_UNSUPPORTED = 3,
    RS_MEDIA_UNKNOWN = 4
};
// Results of Merge.
enum {
    RS_MEDIA_MERGE_OK = 0,
    RS_MEDIA_MERGE_NOWAV = 1,
    RS_MEDIA_MERGE_NOAUDIO = 2,
    RS_MEDIA_MERGE_WRITE = 3
};

// The version of the table's calls: raised whenever a call's meaning or parameters change
// while the table keeps its size (a module of another build is then refused, as a missing one
// is, instead of being called wrongly).
#define RS_MEDIA_TABLE_VERSION 9

// Kinds of capture source: a video device node, a test pattern the libraries draw, or a
// stream at an http or https address.
enum { RS_MEDIA_CAPTURE_DEVICE = 0, RS_MEDIA_CAPTURE_PATTERN = 1, RS_MEDIA_CAPTURE_URL = 2 };
// What CaptureReadFrame answers at the end of a source.
enum { RS_MEDIA_CAPTURE_ENDED = 1 };

typedef struct TRsMediaTable {
    uint32_t Size;    // sizeof(TRsMediaTable) of the module's build
    uint32_t Version; // RS_MEDIA_TABLE_VERSION of the module's build

    // Opens a reader on the file descriptor Handle (which the reader owns from the call on and
    // closes, also on failure) or, with Handle < 0, on DataSize bytes at Data (which must
    // outlive the reader). Interrupt (may be null) is called with InterruptContext. Null when
    // the input holds no video the libraries decode, its frame size is beyond MaxPixels, or the
    // work was interrupted. Threads: the decoder's worker threads (at least 1).
    RsMediaReader* (*ReaderOpen)(int32_t Handle, const uint8_t* Data, uint64_t DataSize, int64_t MaxPixels,
                                 int32_t Threads, TRsMediaInterruptProc Interrupt, void* InterruptContext);
    void (*ReaderClose)(RsMediaReader* Reader);
    // Frame count, rate, declared size.
    void (*ReaderInfo)(const RsMediaReader* Reader, int64_t* FrameCount, int32_t* RateNum, int32_t* RateDen,
                       int32_t* Width, int32_t* Height);
    // Decodes frame Index and converts it into the place Place gives; 0 on success, nonzero
    // otherwise (Place then is not called, or refused the frame, or the conversion failed).
    int32_t (*ReaderReadFrame)(RsMediaReader* Reader, int64_t Index, int64_t MaxPixels,
                               TRsMediaFramePlace Place, void* PlaceContext);

    // Nonzero when FourCC (a zero-ended string) names an encoder the writer has.
    int32_t (*HasEncoder)(const char* FourCC);
    // Starts a file in the open descriptor Handle (the caller's, not closed) in Container
    // ("avi" or "asf"; anything else is RS_MEDIA_UNSUPPORTED); Result gets an RS_MEDIA_ code.
    // Quality from 0 (smallest) to 1 (best) fixes the quantiser of encoders that have one;
    // below 0 the encoder's own rate control decides. Null unless the result is RS_MEDIA_OK.
    RsMediaWriter* (*WriterCreate)(int32_t Handle, const char* Container, const char* FourCC, int32_t RateNum,
                                   int32_t RateDen, int32_t Width, int32_t Height, double Quality,
                                   int32_t* Result);
    // Appends a frame (RS_MEDIA_ layout Kind); 0 on success.
    int32_t (*WriterWriteFrame)(RsMediaWriter* Writer, const uint8_t* Pixels, ptrdiff_t Stride, int32_t Kind,
                                const uint32_t* Palette);
    // Ends the file; 0 or a negative library error code. The writer stays to be freed.
    int32_t (*WriterFinish)(RsMediaWriter* Writer);
    int64_t (*WriterFramesWritten)(const RsMediaWriter* Writer);
    void (*WriterFree)(RsMediaWriter* Writer);

    // Copies the video of the AVI in VideoHandle and the first stream of the WAV file WavFileName
    // into a new AVI in OutHandle; returns an RS_MEDIA_MERGE_ code, Code the library's error.
    int32_t (*Merge)(int32_t VideoHandle, const char* WavFileName, int32_t OutHandle, int32_t* Code);

    // Opens a live source: Kind RS_MEDIA_CAPTURE_DEVICE with Name a video device node
    // ("/dev/video" and at most three digits; no other name is opened), or
    // RS_MEDIA_CAPTURE_PATTERN with Name "testsrc" (the libraries' test pattern; the module
    // builds its description itself), or RS_MEDIA_CAPTURE_URL with Name an "http://" or
    // "https://" address of printable characters without blanks (at most 2,048): only that
    // address is opened, over http, https, tcp and tls alone, through the demuxers of video
    // files, each read or connection given up after ten seconds without data. Width and Height (both or
    // neither), the rate (RateNum 0: the source's own) and InputFormat (a pixel format or codec name the
    // device offers, empty for its own) ask for a capture format; a device that cannot give it picks its
    // nearest. Null when the source does not open, its frames are beyond MaxPixels, or the
    // work was interrupted.
    RsMediaCapture* (*CaptureOpen)(int32_t Kind, const char* Name, int32_t Width, int32_t Height,
                                   int32_t RateNum, int32_t RateDen, const char* InputFormat,
                                   int64_t MaxPixels, TRsMediaInterruptProc Interrupt,
                                   void* InterruptContext);
    void (*CaptureClose)(RsMediaCapture* Capture);
    // Rate, frame size and the source's own format name (its pixel format, or its codec for
    // compressed frames) into Format (FormatSize bytes, zero-ended).
    void (*CaptureInfo)(const RsMediaCapture* Capture, int32_t* RateNum, int32_t* RateDen, int32_t* Width,
                        int32_t* Height, char* Format, int32_t FormatSize);
    // Waits for the next frame and converts it into the place Place gives; *Time gets its time
    // stamp in 100-ns units from the first frame. 0 on success, RS_MEDIA_CAPTURE_ENDED once a
    // source has ended and every frame it held was given, another nonzero value otherwise (an
    // interruption, a failing source, a frame that does not decode or is refused).
    int32_t (*CaptureReadFrame)(RsMediaCapture* Capture, int64_t MaxPixels, TRsMediaFramePlace Place,
                                void* PlaceContext, int64_t* Time);

    // The first sound stream of the media file open on Handle (which the module closes), read
    // from its start through the demuxers of video files; null without one, with more than
    // eight channels, or when its decoder does not open.
    RsMediaAudio* (*AudioOpen)(int32_t Handle, TRsMediaInterruptProc Interrupt, void* InterruptContext);
    void (*AudioClose)(RsMediaAudio* Audio);
    void (*AudioInfo)(const RsMediaAudio* Audio, int32_t* SampleRate, int32_t* Channels);
    // Hands the next decoded block to Sink as 16-bit samples, channels interleaved. 0 on
    // success, RS_MEDIA_CAPTURE_ENDED once every block was given, another nonzero value on
    // failure or interruption.
    int32_t (*AudioRead)(RsMediaAudio* Audio, TRsMediaAudioSink Sink, void* Context);
    // The turn the video stream's frames take to be shown upright, counter-clockwise, to the
    // nearest quarter: 0, 90, 180 or 270 (0 when the file says nothing).
    int32_t (*ReaderRotation)(const RsMediaReader* Reader);
    // Goes to the last point at or before Time (100-ns units from the sound stream's start)
    // that decoding can start from, so the blocks read next begin there; 0 on success.
    int32_t (*AudioSeek)(RsMediaAudio* Audio, int64_t Time);
    // The time of the block AudioRead gave last, in 100-ns units from the stream's start; -1
    // when it had no time stamp.
    int64_t (*AudioLastTime)(const RsMediaAudio* Audio);
    // Opens a live sound source: Kind RS_MEDIA_CAPTURE_DEVICE with Name a sound card's capture
    // device ("hw:" card "," device, one or two digits each; no other name is opened), or
    // RS_MEDIA_CAPTURE_PATTERN with Name "sine" (the libraries' 440 Hz test tone at 44,100
    // samples a second) or "sine=frequency=F:sample_rate=R" (F from 1 to 20,000 Hz, R from 8,000
    // to 192,000, decimal digits only; the tone of a test's own device), described by the
    // module from the numbers alone, or RS_MEDIA_CAPTURE_URL with a stream's
    // address under CaptureOpen's rules (its first sound stream). Read with AudioRead; null
    // when it does not open.
    RsMediaAudio* (*SoundCaptureOpen)(int32_t Kind, const char* Name, TRsMediaInterruptProc Interrupt,
                                      void* InterruptContext);
    // Gives the file a sound track taking 16-bit samples at SampleRate with Channels (1 to 8)
    // interleaved; before the first frame only. Encoder names the sound encoder that stores
    // them (one of AudioEncoders' names); null or empty stores them as 16-bit PCM. Nonzero when
    // the encoder is unknown, the container cannot hold its sound, or it takes neither the rate
    // nor the channels. 0 on success.
    int32_t (*WriterAddSound)(RsMediaWriter* Writer, int32_t SampleRate, int32_t Channels,
                              const char* Encoder);
    // Appends Frames samples of every channel to the sound track (held until the first frame
    // starts the file); 0 on success.
    int32_t (*WriterWriteSound)(RsMediaWriter* Writer, const int16_t* Samples, int32_t Frames);
    // The names of the sound encoders the libraries have ("aac", "flac", "pcm_s16le" ...), in
    // the libraries' order, each ended by '\n', into Names (Size bytes, zero-ended, cut at a
    // whole name); the bytes the whole list needs with its zero.
    int32_t (*AudioEncoders)(char* Names, int32_t Size);
    // The sound output of the system: the sound library's "default" device, played 16-bit PCM
    // at SampleRate with Channels (1 to 8) interleaved. Null when it does not open.
    RsMediaSoundOut* (*SoundOutOpen)(int32_t SampleRate, int32_t Channels);
    // Plays Frames samples of every channel (returns once the device has taken them); 0 on
    // success.
    int32_t (*SoundOutWrite)(RsMediaSoundOut* Out, const int16_t* Samples, int32_t Frames);
    void (*SoundOutClose)(RsMediaSoundOut* Out);
} TRsMediaTable;

// The module's one entry: its table.
typedef const TRsMediaTable* (*TRsMediaTableProc)(void);
}

namespace rs {

inline constexpr const char* kMediaModuleFile = "rsmedia.so";
inline constexpr const char* kMediaTableEntry = "RsMediaTable";

} // namespace rs
