// The video module: video files over libavformat, libavcodec and libswscale, which only this
// shared object links (see rsmedia_module_p.h); their headers stay in this file. Nothing else
// of ours is linked into it, and every entry of its table catches what the code inside throws.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "rsmedia_module_p.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace rs {

namespace {

constexpr int kIOBufferSize = 64 * 1024;
constexpr int kMaxFrameSide = 32767;

// The integer an enumeration field of the library holds, read as its bytes: a decoder copies
// a stream's value there unchecked, and loading a value outside the enumeration as the
// enumeration is undefined.
template <class E> std::underlying_type_t<E> EnumFieldValue(const E& Field) {
    static_assert(std::is_enum_v<E>);
    std::underlying_type_t<E> v;
    std::memcpy(&v, &Field, sizeof v);
    return v;
}

// Where the bytes of a container come from or go to.
struct TByteSource {
    int Handle = -1; // a file descriptor, or -1 for memory
    const uint8_t* Data = nullptr;
    int64_t Size = 0;
    int64_t Pos = 0;
};

int SourceRead(void* Opaque, uint8_t* Buf, int Len) {
    auto* s = static_cast<TByteSource*>(Opaque);
    if (s->Handle >= 0) {
        ssize_t n;
        do {
            n = ::read(s->Handle, Buf, static_cast<size_t>(Len));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return AVERROR(errno);
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
    int64_t left = s->Size - s->Pos;
    if (left <= 0)
        return AVERROR_EOF;
    int n = static_cast<int>(std::min<int64_t>(left, Len));
    std::memcpy(Buf, s->Data + s->Pos, static_cast<size_t>(n));
    s->Pos += n;
    return n;
}

int SourceWrite(void* Opaque, uint8_t* Buf, int Len) {
    auto* s = static_cast<TByteSource*>(Opaque);
    int done = 0;
    while (done < Len) {
        ssize_t n = ::write(s->Handle, Buf + done, static_cast<size_t>(Len - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        done += static_cast<int>(n);
    }
    return done;
}

int64_t SourceSeek(void* Opaque, int64_t Offset, int Whence) {
    auto* s = static_cast<TByteSource*>(Opaque);
    if (s->Handle >= 0) {
        if (Whence & AVSEEK_SIZE) {
            off_t cur = ::lseek(s->Handle, 0, SEEK_CUR);
            off_t end = ::lseek(s->Handle, 0, SEEK_END);
            ::lseek(s->Handle, cur, SEEK_SET);
            return end < 0 ? AVERROR(errno) : end;
        }
        off_t r = ::lseek(s->Handle, Offset, Whence & ~AVSEEK_FORCE);
        return r < 0 ? AVERROR(errno) : r;
    }
    if (Whence & AVSEEK_SIZE)
        return s->Size;
    int64_t base = 0;
    switch (Whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = s->Pos;
        break;
    case SEEK_END:
        base = s->Size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (Offset > INT64_MAX - base)
        return AVERROR(EINVAL);
    int64_t p = base + Offset;
    if (p < 0)
        return AVERROR(EINVAL);
    s->Pos = p;
    return p;
}

// The libraries' own messages are not ours to print: failures come back as results.
void QuietLibraries() {
    static const bool done = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)done;
}

// An AVIOContext over a source; freed with FreeIO.
AVIOContext* NewIO(TByteSource* Source, bool Write) {
    QuietLibraries();
    auto* buf = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    if (!buf)
        return nullptr;
    AVIOContext* io =
        avio_alloc_context(buf, kIOBufferSize, Write ? 1 : 0, Source, Write ? nullptr : SourceRead,
                           Write ? SourceWrite : nullptr, SourceSeek);
    if (!io)
        av_free(buf);
    return io;
}

void FreeIO(AVIOContext*& IO) {
    if (!IO)
        return;
    av_freep(&IO->buffer);
    avio_context_free(&IO);
}

// Containers may name other files (playlists, references, concatenation lists): nothing
// but the file itself is ever opened.
int RefuseIOOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// The demuxers of video files; the others read text lists, devices or other files.
constexpr const char* kVideoDemuxers =
    "avi,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,mpeg,mpegts,asf,flv,ogg,nut,ivf,"
    "h264,hevc,m4v,mjpeg,dv,yuv4mpegpipe";

// Opens a demuxer on Source (which the result's owner keeps alive); nullptr on failure.
AVFormatContext* OpenInput(TByteSource* Source, AVIOContext*& IO, const AVIOInterruptCB* Interrupt,
                           const char* Demuxers = kVideoDemuxers) {
    IO = NewIO(Source, false);
    if (!IO)
        return nullptr;
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) {
        FreeIO(IO);
        return nullptr;
    }
    fmt->pb = IO;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->io_open = RefuseIOOpen;
    if (Interrupt)
        fmt->interrupt_callback = *Interrupt;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "format_whitelist", Demuxers, 0);
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    if (avformat_open_input(&fmt, nullptr, nullptr, &opts) < 0) {
        // avformat_open_input frees the context on failure.
        av_dict_free(&opts);
        FreeIO(IO);
        return nullptr;
    }
    av_dict_free(&opts);
    return fmt;
}

void CloseInput(AVFormatContext*& Fmt, AVIOContext*& IO) {
    if (Fmt)
        avformat_close_input(&Fmt);
    FreeIO(IO);
}

bool FrameSizeAllowed(int64_t W, int64_t H, int64_t MaxPixels) {
    return W > 0 && H > 0 && W <= kMaxFrameSide && H <= kMaxFrameSide && W * H <= MaxPixels;
}

// Converts Frame into the rows Place gives (see TRsMediaFramePlace); Sws is the caller's cached
// scaler.
bool ConvertFrame(SwsContext*& Sws, const AVFrame* Frame, int64_t MaxPixels, TRsMediaFramePlace Place,
                  void* Context) {
    int w = Frame->width, h = Frame->height;
    if (!FrameSizeAllowed(w, h, MaxPixels) || Frame->format < 0)
        return false;
    // The receiver makes room for the rows (its own checks of the size first), and the
    // conversion writes into them: the frame is not held a second time on the way.
    uint8_t* rows = nullptr;
    ptrdiff_t stride = 0;
    int32_t layout = RS_MEDIA_RGB24;
    if (Place(Context, w, h, &rows, &stride, &layout) != 0 || !rows ||
        (layout != RS_MEDIA_RGB24 && layout != RS_MEDIA_BGR24) || std::abs(stride) < ptrdiff_t{w} * 3 ||
        std::abs(stride) > INT_MAX)
        return false;
    auto fmt = static_cast<AVPixelFormat>(Frame->format);
    Sws = sws_getCachedContext(Sws, w, h, fmt, w, h,
                               layout == RS_MEDIA_BGR24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24, SWS_BICUBIC,
                               nullptr, nullptr, nullptr);
    if (!Sws)
        return false;
    // The stream's matrix and range, as the command-line tools take them. The library hands
    // over what the stream says, which need not be one of the enumerations' values: the
    // fields are read as the integers they hold.
    int cs = EnumFieldValue(Frame->colorspace);
    if (cs == AVCOL_SPC_UNSPECIFIED || cs == AVCOL_SPC_RGB || cs >= AVCOL_SPC_NB)
        cs = SWS_CS_DEFAULT;
    int* invTable;
    int srcRange, *table, dstRange, brightness, contrast, saturation;
    if (sws_getColorspaceDetails(Sws, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
        if (EnumFieldValue(Frame->color_range) == AVCOL_RANGE_JPEG)
            srcRange = 1;
        sws_setColorspaceDetails(Sws, sws_getCoefficients(cs), srcRange, table, dstRange, brightness,
                                 contrast, saturation);
    }
    // The scaler's vector code writes whole blocks of pixels: a row whose width is not a
    // multiple of 16 pixels can be written past its end (an 8-pixel frame was), into the
    // neighbouring row or past the last one. Such frames (none of the common video sizes)
    // are converted into rows of our own with room to spare, then copied.
    const bool direct = w % 16 == 0;
    std::vector<uint8_t> staged;
    const ptrdiff_t padded = (ptrdiff_t{w} + 16) * 3 + 64;
    if (!direct)
        staged.resize(static_cast<size_t>(padded) * static_cast<size_t>(h));
    uint8_t* dst[4] = {direct ? rows : staged.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(direct ? stride : padded), 0, 0, 0};
    if (sws_scale(Sws, Frame->data, Frame->linesize, 0, h, dst, dstStride) != h)
        return false;
    if (!direct)
        for (int y = 0; y < h; ++y)
            std::memcpy(rows + stride * y, staged.data() + padded * y, static_cast<size_t>(w) * 3);
    return true;
}

// The best video stream of Fmt into Stream and a decoder for it into Dec (the caller frees it,
// also on failure); false when there is none, its frames are beyond MaxPixels or no decoder
// opens.
bool OpenVideoDecoder(AVFormatContext* Fmt, int64_t MaxPixels, int32_t Threads, int& Stream,
                      AVCodecContext*& Dec) {
    Stream = av_find_best_stream(Fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (Stream < 0)
        return false;
    const AVCodecParameters* par = Fmt->streams[Stream]->codecpar;
    if (!FrameSizeAllowed(par->width, par->height, MaxPixels))
        return false;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return false;
    Dec = avcodec_alloc_context3(codec);
    if (!Dec || avcodec_parameters_to_context(Dec, par) < 0)
        return false;
    Dec->max_pixels = MaxPixels;
    Dec->thread_count = std::max(Threads, 1);
    return avcodec_open2(Dec, codec, nullptr) >= 0;
}

struct TIndexEntry {
    int64_t Pts;
    bool Key;
    int32_t Palette; // the palette in effect (an index into the reader's palettes), or -1
};

// ---- Reading ----

// What a reader of a file and a capture share: the interruption asked at every blocking step,
// the demuxer, the decoder of the one video stream, its frames and the scaler.
struct TDecoding {
    TRsMediaInterruptProc InterruptProc = nullptr;
    void* InterruptContext = nullptr;
    int64_t MaxPixels = 0;
    AVFormatContext* Fmt = nullptr;
    AVCodecContext* Dec = nullptr;
    SwsContext* Sws = nullptr;
    AVFrame* Frame = nullptr;
    AVPacket* Pkt = nullptr;
    int Stream = -1;

    // Reading a source as it comes (a capture, a stream, sound): the source ended and the
    // decoder gave its last frame; the decoder is being drained.
    bool Ended = false;
    bool Draining = false;

    bool Interrupted() const { return InterruptProc && InterruptProc(InterruptContext) != 0; }
    // After a receive that gave no frame (R): the next packet of the stream into the decoder,
    // or, at the end of the source, the drain that gives the frames it still holds. False when
    // reading stops: the end (Ended), a failure or an interruption.
    bool FeedDecoder(int R) {
        if (R == AVERROR_EOF && Draining)
            Ended = true;
        if (R != AVERROR(EAGAIN))
            return false;
        const int r = av_read_frame(Fmt, Pkt);
        if (r == AVERROR_EOF && !Draining) {
            Draining = true;
            return avcodec_send_packet(Dec, nullptr) >= 0;
        }
        if (r < 0)
            return false;
        const bool ok = Pkt->stream_index != Stream || avcodec_send_packet(Dec, Pkt) != AVERROR(ENOMEM);
        av_packet_unref(Pkt);
        return ok;
    }
    static int InterruptCallback(void* Opaque) {
        return static_cast<TDecoding*>(Opaque)->Interrupted() ? 1 : 0;
    }
    // Frees the decoder, its frames and the scaler (the demuxer is its owner's to close).
    void FreeDecoder() {
        sws_freeContext(Sws);
        Sws = nullptr;
        av_frame_free(&Frame);
        av_packet_free(&Pkt);
        avcodec_free_context(&Dec);
        Stream = -1;
    }
};

struct TReader : TDecoding {
    int32_t Threads = 1;
    TByteSource Source;
    AVIOContext* IO = nullptr;
    std::vector<TIndexEntry> Index;   // in presentation order
    int64_t LastPts = AV_NOPTS_VALUE; // the frame the decoder gave last
    // Palettes of paletted streams: a container sends one only where it changes, so a
    // decode that starts after a seek is given the one in effect there.
    std::vector<std::vector<uint8_t>> Palettes;
    int32_t PendingPalette = -1;
    bool DecoderDrained = false;

    ~TReader() { Close(); }

    void Close() {
        FreeDecoder();
        CloseInput(Fmt, IO);
        if (Source.Handle >= 0)
            ::close(Source.Handle);
        Source = TByteSource();
        Index.clear();
        Palettes.clear();
        PendingPalette = -1;
        LastPts = AV_NOPTS_VALUE;
    }

    bool SizeAllowed(int64_t W, int64_t H) const { return FrameSizeAllowed(W, H, MaxPixels); }

    bool Open() {
        AVIOInterruptCB cb{InterruptCallback, static_cast<TDecoding*>(this)};
        Fmt = OpenInput(&Source, IO, &cb);
        if (!Fmt)
            return false;
        if (avformat_find_stream_info(Fmt, nullptr) < 0)
            return false;
        // Frames come out in order whatever the threads; the drain at the end gives the last.
        if (!OpenVideoDecoder(Fmt, MaxPixels, Threads, Stream, Dec))
            return false;
        Frame = av_frame_alloc();
        Pkt = av_packet_alloc();
        if (!Frame || !Pkt)
            return false;
        for (unsigned i = 0; i < Fmt->nb_streams; ++i)
            if (static_cast<int>(i) != Stream)
                Fmt->streams[i]->discard = AVDISCARD_ALL;
        return BuildIndex();
    }

    // Every packet of the video stream, by presentation time. A packet without one (an MPEG
    // program stream times only some) is given its decoding time plus the lead of the
    // presentation time over it the last timed packet had, so the index holds the times the
    // decoder gives its frames.
    bool BuildIndex() {
        int r;
        int64_t lead = 0;
        while ((r = av_read_frame(Fmt, Pkt)) >= 0) {
            if (Interrupted()) {
                av_packet_unref(Pkt);
                return false;
            }
            if (Pkt->stream_index == Stream && !(Pkt->flags & AV_PKT_FLAG_DISCARD)) {
                if (Pkt->pts != AV_NOPTS_VALUE && Pkt->dts != AV_NOPTS_VALUE)
                    lead = Pkt->pts - Pkt->dts;
                int64_t ts = Pkt->pts != AV_NOPTS_VALUE   ? Pkt->pts
                             : Pkt->dts != AV_NOPTS_VALUE ? Pkt->dts + lead
                                                          : AV_NOPTS_VALUE;
                if (ts == AV_NOPTS_VALUE) // the position in the stream stands for it
                    ts = Index.empty() ? 0 : Index.back().Pts + 1;
                size_t palSize = 0;
                const uint8_t* pal = av_packet_get_side_data(Pkt, AV_PKT_DATA_PALETTE, &palSize);
                if (pal && palSize == AVPALETTE_SIZE)
                    Palettes.emplace_back(pal, pal + palSize);
                Index.push_back(
                    {ts, (Pkt->flags & AV_PKT_FLAG_KEY) != 0, static_cast<int32_t>(Palettes.size()) - 1});
            }
            av_packet_unref(Pkt);
        }
        if (r == AVERROR_EXIT || Index.empty())
            return false;
        std::stable_sort(Index.begin(), Index.end(),
                         [](const TIndexEntry& a, const TIndexEntry& b) { return a.Pts < b.Pts; });
        if (!Index.front().Key) // the first frame decodes whatever its flag says
            Index.front().Key = true;
        return Seek(Index.front().Pts);
    }

    bool Seek(int64_t Pts) {
        avcodec_flush_buffers(Dec);
        LastPts = AV_NOPTS_VALUE;
        DecoderDrained = false;
        if (av_seek_frame(Fmt, Stream, Pts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(Fmt, Stream, Pts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return avformat_seek_file(Fmt, Stream, INT64_MIN, Pts, Pts, 0) >= 0;
        return true;
    }

    // The next decoded frame into Frame; false at the end or on an error.
    bool NextFrame() {
        for (;;) {
            if (Interrupted())
                return false;
            int r = avcodec_receive_frame(Dec, Frame);
            if (r >= 0) {
                const int64_t was = LastPts;
                LastPts = Frame->best_effort_timestamp != AV_NOPTS_VALUE ? Frame->best_effort_timestamp
                                                                         : Frame->pts;
                // An untimed frame (the last one an MPEG program stream's drain gives) is the
                // one the index has after the frame before it.
                if (LastPts == AV_NOPTS_VALUE && was != AV_NOPTS_VALUE) {
                    const auto after =
                        std::upper_bound(Index.begin(), Index.end(), was,
                                         [](int64_t Pts, const TIndexEntry& E) { return Pts < E.Pts; });
                    if (after != Index.end())
                        LastPts = after->Pts;
                }
                return true;
            }
            if (r != AVERROR(EAGAIN) || DecoderDrained)
                return false;
            r = av_read_frame(Fmt, Pkt);
            if (r == AVERROR_EXIT)
                return false;
            if (r < 0) {
                DecoderDrained = true;
                if (avcodec_send_packet(Dec, nullptr) < 0)
                    return false;
                continue;
            }
            if (Pkt->stream_index == Stream) {
                if (PendingPalette >= 0 && !av_packet_get_side_data(Pkt, AV_PKT_DATA_PALETTE, nullptr))
                    if (uint8_t* pal = av_packet_new_side_data(Pkt, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE))
                        std::memcpy(pal, Palettes[static_cast<size_t>(PendingPalette)].data(),
                                    AVPALETTE_SIZE);
                PendingPalette = -1;
                r = avcodec_send_packet(Dec, Pkt);
                if (r == AVERROR(ENOMEM) || r == AVERROR_EXIT) {
                    av_packet_unref(Pkt);
                    return false;
                }
                // A damaged packet is skipped, as players do.
            }
            av_packet_unref(Pkt);
        }
    }

    bool Convert(TRsMediaFramePlace Place, void* Context) {
        return ConvertFrame(Sws, Frame, MaxPixels, Place, Context);
    }

    // Decodes on to the frame of Target and converts it: 1 converted, 0 the conversion failed,
    // -1 the decoder gave a later frame first or none.
    int DecodeTo(int64_t Target, TRsMediaFramePlace Place, void* Context) {
        while (NextFrame()) {
            if (LastPts == Target) {
                const bool ok = Convert(Place, Context);
                av_frame_unref(Frame);
                return ok ? 1 : 0;
            }
            av_frame_unref(Frame);
            if (LastPts != AV_NOPTS_VALUE && LastPts > Target)
                return -1;
        }
        return -1;
    }

    bool ReadFrame(int64_t N, TRsMediaFramePlace Place, void* Context) {
        if (!Fmt || N < 0 || N >= static_cast<int64_t>(Index.size()))
            return false;
        const int64_t target = Index[static_cast<size_t>(N)].Pts;
        size_t key = static_cast<size_t>(N);
        while (key > 0 && !Index[key].Key)
            --key;
        // Onward from the frame read last when it lies between the key frame and the target,
        // or when it is the frame just before (frames read in order never seek).
        const bool next = N > 0 && LastPts == Index[static_cast<size_t>(N) - 1].Pts;
        if (LastPts != AV_NOPTS_VALUE && LastPts < target && (LastPts >= Index[key].Pts || next)) {
            const int r = DecodeTo(target, Place, Context);
            if (r >= 0)
                return r == 1;
        }
        // From the key frame; where a container's seek lands past the key frame's data (an
        // MPEG program stream seeks by bytes), from the first frame.
        for (const size_t from : {key, size_t{0}}) {
            if (!Seek(Index[from].Pts))
                return false;
            PendingPalette = Index[from].Palette;
            const int r = DecodeTo(target, Place, Context);
            if (r >= 0)
                return r == 1;
            if (from == 0)
                break;
        }
        return false;
    }
};

// ---- Writing ----

struct TEncoderChoice {
    const char* FourCC;
    const char* Encoder;
    bool Raw;
};

constexpr TEncoderChoice kEncoders[] = {
    {"DIB ", "rawvideo", true},  {"RGB ", "rawvideo", true},  {"RAW ", "rawvideo", true},
    {"MJPG", "mjpeg", false},    {"XVID", "libxvid", false},  {"XVID", "mpeg4", false},
    {"MSVC", "msvideo1", false}, {"CRAM", "msvideo1", false}, {"CVID", "cinepak", false},
    {"HFYU", "huffyuv", false},  {"FFV1", "ffv1", false},
};

// The first encoder present for FourCC (the spelling given, or upper case).
const TEncoderChoice* FindEncoder(const std::string& FourCC, const AVCodec** Codec) {
    std::string code = FourCC;
    for (char& c : code)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (const TEncoderChoice& e : kEncoders)
        if (code == e.FourCC)
            if (const AVCodec* c = avcodec_find_encoder_by_name(e.Encoder)) {
                if (Codec)
                    *Codec = c;
                return &e;
            }
    return nullptr;
}

AVPixelFormat KindFormat(int32_t Kind) {
    switch (Kind) {
    case RS_MEDIA_PALETTE8:
        return AV_PIX_FMT_PAL8;
    case RS_MEDIA_BGRA32:
        return AV_PIX_FMT_BGRA;
    default:
        return AV_PIX_FMT_BGR24;
    }
}

// Writes the packets Enc has ready into Fmt's stream St.
int DrainEncoder(AVCodecContext* Enc, AVFormatContext* Fmt, AVStream* St, AVPacket* Pkt) {
    for (;;) {
        int r = avcodec_receive_packet(Enc, Pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        av_packet_rescale_ts(Pkt, Enc->time_base, St->time_base);
        Pkt->stream_index = St->index;
        r = av_interleaved_write_frame(Fmt, Pkt);
        if (r < 0)
            return r;
    }
}

struct TWriter {
    TByteSource Out;
    AVIOContext* IO = nullptr;
    AVFormatContext* Fmt = nullptr;
    AVCodecContext* Enc = nullptr;
    AVStream* St = nullptr;
    const AVCodec* Codec = nullptr;
    const TEncoderChoice* Choice = nullptr;
    SwsContext* Sws = nullptr;
    AVFrame* Frame = nullptr;
    AVPacket* Pkt = nullptr;
    AVRational Rate{0, 1};
    int32_t Width = 0, Height = 0;
    double Quality = -1;
    uint32_t Tag = 0;
    int64_t Written = 0;
    bool HeaderDone = false;
    bool Failed = false;
    // A sound track: 16-bit samples at SoundRate with SoundChannels interleaved, stored as
    // they are (PCM) or through the encoder SoundEnc; what comes before the first frame starts
    // the file is held until then.
    int32_t SoundRate = 0, SoundChannels = 0;
    AVStream* SoundSt = nullptr;
    AVCodecContext* SoundEnc = nullptr;
    AVFrame* SoundFrame = nullptr;
    // The encoder's samples a frame, and the samples waiting for a whole frame.
    int32_t SoundChunk = 0;
    std::vector<int16_t> SoundPending;
    int64_t SoundWritten = 0;
    std::vector<int16_t> SoundHeld;

    ~TWriter() { Free(); }

    bool AddSound(int32_t Rate, int32_t Channels, const char* Encoder) {
        if (!Fmt || HeaderDone || SoundRate || Rate < 1 || Rate > 768000 || Channels < 1 || Channels > 8)
            return false;
        const std::string name = Encoder ? Encoder : "";
        if (!name.empty() && name != "pcm_s16le" && !OpenSoundEncoder(name, Rate, Channels)) {
            avcodec_free_context(&SoundEnc);
            av_frame_free(&SoundFrame);
            return false;
        }
        SoundRate = Rate;
        SoundChannels = Channels;
        return true;
    }

    // The sample layouts the conversion from 16-bit samples writes, in the order preferred.
    static bool SoundFormatWritten(AVSampleFormat F) {
        switch (av_get_packed_sample_fmt(F)) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S64:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL:
            return true;
        default:
            return false;
        }
    }

    bool OpenSoundEncoder(const std::string& Name, int32_t Rate, int32_t Channels) {
        const AVCodec* c = avcodec_find_encoder_by_name(Name.c_str());
        if (!c || c->type != AVMEDIA_TYPE_AUDIO)
            return false;
        // The container must have a tag for the encoder's sound.
        if (avformat_query_codec(Fmt->oformat, c->id, FF_COMPLIANCE_NORMAL) != 1)
            return false;
        if (c->supported_samplerates) {
            const int* r = c->supported_samplerates;
            while (*r && *r != Rate)
                ++r;
            if (!*r)
                return false;
        }
        AVSampleFormat fmt = c->sample_fmts ? AV_SAMPLE_FMT_NONE : AV_SAMPLE_FMT_S16;
        for (const AVSampleFormat want : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P})
            for (const AVSampleFormat* f = c->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE && fmt < 0; ++f)
                if (*f == want)
                    fmt = *f;
        for (const AVSampleFormat* f = c->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE && fmt < 0; ++f)
            if (SoundFormatWritten(*f))
                fmt = *f;
        if (fmt == AV_SAMPLE_FMT_NONE)
            return false;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, Channels);
        if (c->ch_layouts) {
            const AVChannelLayout* l = c->ch_layouts;
            while (l->nb_channels && av_channel_layout_compare(l, &layout) != 0)
                ++l;
            if (!l->nb_channels)
                return false;
        }
        SoundEnc = avcodec_alloc_context3(c);
        SoundFrame = av_frame_alloc();
        if (!SoundEnc || !SoundFrame)
            return false;
        SoundEnc->sample_rate = Rate;
        SoundEnc->sample_fmt = fmt;
        if (av_channel_layout_copy(&SoundEnc->ch_layout, &layout) < 0)
            return false;
        SoundEnc->time_base = AVRational{1, Rate};
        SoundEnc->thread_count = 1;
        if (Fmt->oformat->flags & AVFMT_GLOBALHEADER)
            SoundEnc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(SoundEnc, c, nullptr) < 0)
            return false;
        // Encoders of any frame length take blocks of 1,024 samples.
        SoundChunk = SoundEnc->frame_size > 0 && !(c->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                         ? SoundEnc->frame_size
                         : 1024;
        return true;
    }

    bool StartSound() {
        if (!SoundRate)
            return true;
        SoundSt = avformat_new_stream(Fmt, nullptr);
        if (!SoundSt)
            return false;
        if (SoundEnc) {
            if (avcodec_parameters_from_context(SoundSt->codecpar, SoundEnc) < 0)
                return false;
            SoundSt->time_base = SoundEnc->time_base;
            return true;
        }
        AVCodecParameters* par = SoundSt->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_PCM_S16LE;
        par->sample_rate = SoundRate;
        av_channel_layout_default(&par->ch_layout, SoundChannels);
        par->format = AV_SAMPLE_FMT_S16;
        par->bits_per_coded_sample = 16;
        par->block_align = 2 * SoundChannels;
        par->bit_rate = int64_t(SoundRate) * SoundChannels * 16;
        SoundSt->time_base = AVRational{1, SoundRate};
        return true;
    }

    // Hands Frames samples of every channel (interleaved, at most SoundChunk) to the encoder
    // in its own layout, and writes the packets it has ready.
    bool EncodeSound(const int16_t* Samples, int32_t Frames) {
        SoundFrame->nb_samples = Frames;
        SoundFrame->format = SoundEnc->sample_fmt;
        SoundFrame->sample_rate = SoundRate;
        if (av_channel_layout_copy(&SoundFrame->ch_layout, &SoundEnc->ch_layout) < 0 ||
            av_frame_get_buffer(SoundFrame, 0) < 0)
            return false;
        const auto fmt = static_cast<AVSampleFormat>(SoundEnc->sample_fmt);
        const bool planar = av_sample_fmt_is_planar(fmt);
        const int size = av_get_bytes_per_sample(fmt);
        const AVSampleFormat packed = av_get_packed_sample_fmt(fmt);
        for (int32_t i = 0; i < Frames; ++i)
            for (int32_t ch = 0; ch < SoundChannels; ++ch) {
                const int16_t v = Samples[size_t(i) * SoundChannels + ch];
                uint8_t* at = planar ? SoundFrame->extended_data[ch] + size_t(i) * size
                                     : SoundFrame->extended_data[0] + (size_t(i) * SoundChannels + ch) * size;
                switch (packed) {
                case AV_SAMPLE_FMT_U8:
                    *at = static_cast<uint8_t>((v >> 8) + 128);
                    break;
                case AV_SAMPLE_FMT_S16:
                    std::memcpy(at, &v, 2);
                    break;
                case AV_SAMPLE_FMT_S32: {
                    const int32_t w = int32_t(v) * 65536;
                    std::memcpy(at, &w, 4);
                    break;
                }
                case AV_SAMPLE_FMT_S64: {
                    const int64_t w = int64_t(v) * (int64_t{1} << 48);
                    std::memcpy(at, &w, 8);
                    break;
                }
                case AV_SAMPLE_FMT_FLT: {
                    const float w = float(v) / 32768.0f;
                    std::memcpy(at, &w, 4);
                    break;
                }
                default: {
                    const double w = double(v) / 32768.0;
                    std::memcpy(at, &w, 8);
                    break;
                }
                }
            }
        // Stamped after the encoder's lead-in, so the track starts at 0 beside the pictures.
        SoundFrame->pts = SoundWritten + SoundEnc->initial_padding;
        SoundWritten += Frames;
        const int r = avcodec_send_frame(SoundEnc, SoundFrame);
        av_frame_unref(SoundFrame);
        return r >= 0 && DrainEncoder(SoundEnc, Fmt, SoundSt, Pkt) >= 0;
    }

    // Frames samples of every channel, interleaved: as one PCM packet stamped by the samples
    // written before it, or into the encoder a whole frame at a time.
    bool PutSound(const int16_t* Samples, int32_t Frames) {
        if (SoundEnc) {
            SoundPending.insert(SoundPending.end(), Samples, Samples + size_t(Frames) * SoundChannels);
            const size_t chunk = size_t(SoundChunk) * SoundChannels;
            size_t done = 0;
            for (; SoundPending.size() - done >= chunk; done += chunk)
                if (!EncodeSound(SoundPending.data() + done, SoundChunk))
                    return false;
            SoundPending.erase(SoundPending.begin(), SoundPending.begin() + static_cast<ptrdiff_t>(done));
            return true;
        }
        const int bytes = Frames * SoundChannels * 2;
        if (av_new_packet(Pkt, bytes) < 0)
            return false;
        for (int i = 0; i < Frames * SoundChannels; ++i) {
            const auto v = static_cast<uint16_t>(Samples[i]);
            Pkt->data[2 * i] = static_cast<uint8_t>(v & 0xFF);
            Pkt->data[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        Pkt->pts = Pkt->dts = SoundWritten;
        Pkt->duration = Frames;
        Pkt->stream_index = SoundSt->index;
        Pkt->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(Pkt, AVRational{1, SoundRate}, SoundSt->time_base);
        SoundWritten += Frames;
        const int r = av_interleaved_write_frame(Fmt, Pkt);
        av_packet_unref(Pkt);
        return r >= 0;
    }

    // The encoder's last samples (a short last frame where the encoder takes one, else padded
    // with silence) and what it still holds.
    bool FinishSound() {
        if (!SoundEnc)
            return true;
        if (!SoundPending.empty()) {
            auto frames = static_cast<int32_t>(SoundPending.size() / static_cast<size_t>(SoundChannels));
            if (!(SoundEnc->codec->capabilities &
                  (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))) {
                SoundPending.resize(size_t(SoundChunk) * SoundChannels, 0);
                frames = SoundChunk;
            }
            if (!EncodeSound(SoundPending.data(), frames))
                return false;
            SoundPending.clear();
        }
        return avcodec_send_frame(SoundEnc, nullptr) >= 0 && DrainEncoder(SoundEnc, Fmt, SoundSt, Pkt) >= 0;
    }

    bool FlushHeldSound() {
        if (SoundHeld.empty())
            return true;
        std::vector<int16_t> held;
        held.swap(SoundHeld);
        return PutSound(held.data(), static_cast<int32_t>(held.size() / static_cast<size_t>(SoundChannels)));
    }

    bool WriteSound(const int16_t* Samples, int32_t Frames) {
        if (Failed || !Fmt || !SoundRate || !Samples || Frames < 0 || Frames > (1 << 24))
            return false;
        if (!HeaderDone) {
            // Held until the first frame: at most a minute of sound.
            if (SoundHeld.size() + size_t(Frames) * SoundChannels > size_t(SoundRate) * SoundChannels * 60)
                return false;
            SoundHeld.insert(SoundHeld.end(), Samples, Samples + size_t(Frames) * SoundChannels);
            return true;
        }
        if (!FlushHeldSound() || !PutSound(Samples, Frames)) {
            Failed = true;
            return false;
        }
        return true;
    }

    void Free() {
        sws_freeContext(Sws);
        Sws = nullptr;
        av_frame_free(&Frame);
        av_frame_free(&SoundFrame);
        av_packet_free(&Pkt);
        avcodec_free_context(&Enc);
        avcodec_free_context(&SoundEnc);
        if (Fmt)
            avformat_free_context(Fmt);
        Fmt = nullptr;
        St = nullptr;
        FreeIO(IO);
    }

    // The stream and its encoder, set up for frames of Kind.
    bool Start(int32_t Kind) {
        AVPixelFormat src = KindFormat(Kind);
        AVPixelFormat fmt = src;
        if (!Choice->Raw) {
            if (Codec->pix_fmts)
                fmt =
                    avcodec_find_best_pix_fmt_of_list(Codec->pix_fmts, src, Kind == RS_MEDIA_BGRA32, nullptr);
            if (fmt == AV_PIX_FMT_NONE)
                return false;
        }
        Enc = avcodec_alloc_context3(Codec);
        St = avformat_new_stream(Fmt, nullptr);
        Frame = av_frame_alloc();
        Pkt = av_packet_alloc();
        if (!Enc || !St || !Frame || !Pkt)
            return false;
        Enc->width = Width;
        Enc->height = Height;
        Enc->pix_fmt = fmt;
        Enc->time_base = av_inv_q(Rate);
        Enc->framerate = Rate;
        Enc->thread_count = 1;
        Enc->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        if (fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUVJ444P)
            Enc->color_range = AVCOL_RANGE_JPEG;
        if (Quality >= 0) {
            // A fixed quantiser from 31 (quality 0) to 1 (quality 1): the default rate control
            // of a small bit rate lets a steady stream's pictures fall apart after a second.
            const int q = 1 + static_cast<int>(std::lround((1 - std::min(Quality, 1.0)) * 30));
            Enc->flags |= AV_CODEC_FLAG_QSCALE;
            Enc->global_quality = FF_QP2LAMBDA * q;
        }
        if (Fmt->oformat->flags & AVFMT_GLOBALHEADER)
            Enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(Enc, Codec, nullptr) < 0)
            return false;
        if (avcodec_parameters_from_context(St->codecpar, Enc) < 0)
            return false;
        St->codecpar->codec_tag = Tag && av_codec_get_id(Fmt->oformat->codec_tag, Tag) == Codec->id ? Tag : 0;
        St->time_base = Enc->time_base;
        St->avg_frame_rate = Rate;
        St->r_frame_rate = Rate;
        Frame->format = fmt;
        Frame->width = Width;
        Frame->height = Height;
        if (av_frame_get_buffer(Frame, 0) < 0)
            return false;
        if (fmt != src) {
            Sws = sws_getContext(Width, Height, src, Width, Height, fmt, SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
            if (!Sws)
                return false;
        }
        if (!StartSound() || avformat_write_header(Fmt, nullptr) < 0)
            return false;
        HeaderDone = true;
        return true;
    }

    bool Write(const uint8_t* Pixels, ptrdiff_t Stride, int32_t Kind, const uint32_t* Palette) {
        if (Failed || !Fmt || !Pixels || (Kind == RS_MEDIA_PALETTE8 && !Palette))
            return false;
        if (!HeaderDone && !Start(Kind)) {
            Failed = true;
            return false;
        }
        AVPixelFormat src = KindFormat(Kind);
        // Frames keep the stream's layout: a raw stream takes only frames of its own kind.
        if (Choice->Raw && src != Enc->pix_fmt)
            return false;
        if (Kind != RS_MEDIA_PALETTE8 && Sws == nullptr && src != Enc->pix_fmt)
            return false;
        if (av_frame_make_writable(Frame) < 0)
            return false;
        uint32_t pal[256];
        const uint8_t* srcData[4] = {Pixels, nullptr, nullptr, nullptr};
        int srcStride[4] = {static_cast<int>(Stride), 0, 0, 0};
        if (Kind == RS_MEDIA_PALETTE8) {
            for (int i = 0; i < 256; ++i)
                pal[i] = Palette[i] | 0xFF000000u;
            srcData[1] = reinterpret_cast<const uint8_t*>(pal);
        }
        if (Sws) {
            if (Kind == RS_MEDIA_PALETTE8 && src != AV_PIX_FMT_PAL8)
                return false;
            if (sws_scale(Sws, srcData, srcStride, 0, Height, Frame->data, Frame->linesize) != Height)
                return false;
        } else {
            int rowBytes = av_image_get_linesize(src, Width, 0);
            for (int y = 0; y < Height; ++y)
                std::memcpy(Frame->data[0] + static_cast<ptrdiff_t>(y) * Frame->linesize[0],
                            Pixels + y * Stride, static_cast<size_t>(rowBytes));
            if (Kind == RS_MEDIA_PALETTE8)
                std::memcpy(Frame->data[1], pal, sizeof pal);
        }
        Frame->pts = Written;
        if (avcodec_send_frame(Enc, Frame) < 0 || DrainEncoder(Enc, Fmt, St, Pkt) < 0) {
            Failed = true;
            return false;
        }
        ++Written;
        return true;
    }

    int Finish() {
        if (!Fmt)
            return AVERROR(EINVAL);
        int r = 0;
        if (!HeaderDone && !Start(RS_MEDIA_BGR24))
            r = AVERROR_UNKNOWN;
        if (r == 0 && SoundSt && (!FlushHeldSound() || !FinishSound()))
            r = AVERROR_UNKNOWN;
        if (r == 0 && Enc) {
            r = avcodec_send_frame(Enc, nullptr);
            if (r >= 0)
                r = DrainEncoder(Enc, Fmt, St, Pkt);
        }
        if (r == 0)
            r = av_write_trailer(Fmt);
        if (r == 0 && IO) {
            avio_flush(IO);
            if (IO->error < 0)
                r = IO->error;
        }
        if (r == 0 && Failed)
            r = AVERROR_UNKNOWN;
        Free();
        return r;
    }
};

// Sets up a writer; RS_MEDIA_OK or the reason it cannot be.
int32_t CreateWriter(TWriter& W, int Handle, const std::string& Container, const std::string& FourCC,
                     int32_t RateNum, int32_t RateDen, int32_t Width, int32_t Height, double Quality) {
    if (Container != "avi" && Container != "asf")
        return RS_MEDIA_UNSUPPORTED;
    W.Choice = FindEncoder(FourCC, &W.Codec);
    if (!W.Choice)
        return RS_MEDIA_NOCOMPRESSOR;
    if (RateNum <= 0 || RateDen <= 0 || Width <= 0 || Height <= 0 || Width > kMaxFrameSide ||
        Height > kMaxFrameSide)
        return RS_MEDIA_UNSUPPORTED;
    W.Rate = AVRational{RateNum, RateDen};
    W.Width = Width;
    W.Height = Height;
    W.Quality = std::isfinite(Quality) ? Quality : -1;
    if (FourCC.size() >= 4)
        W.Tag = MKTAG(FourCC[0], FourCC[1], FourCC[2], FourCC[3]);
    W.Out.Handle = Handle;
    if (avformat_alloc_output_context2(&W.Fmt, nullptr, Container.c_str(), nullptr) < 0 || !W.Fmt)
        return RS_MEDIA_MEMORY;
    W.IO = NewIO(&W.Out, true);
    if (!W.IO)
        return RS_MEDIA_MEMORY;
    W.Fmt->pb = W.IO;
    W.Fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    return RS_MEDIA_OK;
}

// ---- Merging a sound track ----

int32_t MergeAviWithWav(int VideoHandle, const char* WavFileName, int OutHandle, int32_t& Code) {
    Code = 0;
    struct TInput {
        TByteSource Source;
        AVIOContext* IO = nullptr;
        AVFormatContext* Fmt = nullptr;
        ~TInput() {
            CloseInput(Fmt, IO);
            if (Source.Handle >= 0)
                ::close(Source.Handle);
        }
    } video, wav;
    wav.Source.Handle = ::open(WavFileName, O_RDONLY | O_CLOEXEC);
    if (wav.Source.Handle < 0)
        return RS_MEDIA_MERGE_NOWAV;
    wav.Fmt = OpenInput(&wav.Source, wav.IO, nullptr, "wav");
    if (!wav.Fmt || avformat_find_stream_info(wav.Fmt, nullptr) < 0)
        return RS_MEDIA_MERGE_NOWAV;
    if (wav.Fmt->nb_streams == 0)
        return RS_MEDIA_MERGE_NOAUDIO;
    video.Source.Handle = ::dup(VideoHandle);
    if (video.Source.Handle < 0 || ::lseek(video.Source.Handle, 0, SEEK_SET) < 0) {
        Code = AVERROR(errno);
        return RS_MEDIA_MERGE_WRITE;
    }
    video.Fmt = OpenInput(&video.Source, video.IO, nullptr, "avi");
    if (!video.Fmt || avformat_find_stream_info(video.Fmt, nullptr) < 0 || video.Fmt->nb_streams == 0) {
        Code = AVERROR_INVALIDDATA;
        return RS_MEDIA_MERGE_WRITE;
    }

    TByteSource out;
    out.Handle = OutHandle;
    AVFormatContext* ofmt = nullptr;
    AVIOContext* oio = nullptr;
    AVPacket* pkt = av_packet_alloc();
    auto finish = [&](int R) {
        av_packet_free(&pkt);
        if (ofmt)
            avformat_free_context(ofmt);
        FreeIO(oio);
        Code = R;
        return R < 0 ? RS_MEDIA_MERGE_WRITE : RS_MEDIA_MERGE_OK;
    };
    if (!pkt || avformat_alloc_output_context2(&ofmt, nullptr, "avi", nullptr) < 0 ||
        !(oio = NewIO(&out, true)))
        return finish(AVERROR(ENOMEM));
    ofmt->pb = oio;
    ofmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVFormatContext* inputs[2] = {video.Fmt, wav.Fmt};
    AVStream* outStreams[2] = {};
    for (int i = 0; i < 2; ++i) {
        AVStream* in = inputs[i]->streams[0];
        outStreams[i] = avformat_new_stream(ofmt, nullptr);
        if (!outStreams[i] || avcodec_parameters_copy(outStreams[i]->codecpar, in->codecpar) < 0)
            return finish(AVERROR(ENOMEM));
        // Keep the video's own code (MJPG, XVID...) where the container knows it for the codec.
        uint32_t tag = in->codecpar->codec_tag;
        if (tag && av_codec_get_id(ofmt->oformat->codec_tag, tag) != in->codecpar->codec_id)
            tag = 0;
        outStreams[i]->codecpar->codec_tag = tag;
        outStreams[i]->time_base = in->time_base;
        outStreams[i]->avg_frame_rate = in->avg_frame_rate;
        outStreams[i]->r_frame_rate = in->r_frame_rate;
        for (unsigned j = 1; j < inputs[i]->nb_streams; ++j)
            inputs[i]->streams[j]->discard = AVDISCARD_ALL;
    }
    int r = avformat_write_header(ofmt, nullptr);
    if (r < 0)
        return finish(r);
    // One packet waiting from each input; the earlier goes first.
    AVPacket* next[2] = {av_packet_alloc(), av_packet_alloc()};
    bool have[2] = {false, false};
    auto freeNext = [&] {
        av_packet_free(&next[0]);
        av_packet_free(&next[1]);
    };
    if (!next[0] || !next[1]) {
        freeNext();
        return finish(AVERROR(ENOMEM));
    }
    auto pull = [&](int i) {
        have[i] = false;
        while (av_read_frame(inputs[i], next[i]) >= 0) {
            if (next[i]->stream_index == 0) {
                have[i] = true;
                return;
            }
            av_packet_unref(next[i]);
        }
    };
    pull(0);
    pull(1);
    while (r >= 0 && (have[0] || have[1])) {
        int i = !have[0] ? 1 : !have[1] ? 0 : 0;
        if (have[0] && have[1]) {
            int64_t t0 = next[0]->dts != AV_NOPTS_VALUE ? next[0]->dts : next[0]->pts;
            int64_t t1 = next[1]->dts != AV_NOPTS_VALUE ? next[1]->dts : next[1]->pts;
            if (t0 != AV_NOPTS_VALUE && t1 != AV_NOPTS_VALUE &&
                av_compare_ts(t1, inputs[1]->streams[0]->time_base, t0, inputs[0]->streams[0]->time_base) < 0)
                i = 1;
        }
        av_packet_rescale_ts(next[i], inputs[i]->streams[0]->time_base, outStreams[i]->time_base);
        next[i]->stream_index = i;
        next[i]->pos = -1;
        r = av_interleaved_write_frame(ofmt, next[i]);
        pull(i);
    }
    freeNext();
    if (r >= 0)
        r = av_write_trailer(ofmt);
    if (r >= 0) {
        avio_flush(oio);
        if (oio->error < 0)
            r = oio->error;
    }
    return finish(r < 0 ? r : 0);
}

// The stream's average rate, or its base rate when the average is unknown; 0/1 without one.
AVRational StreamRate(const AVFormatContext* Fmt, int Stream) {
    if (!Fmt || Stream < 0)
        return AVRational{0, 1};
    AVRational r = Fmt->streams[Stream]->avg_frame_rate;
    if (r.num <= 0 || r.den <= 0)
        r = Fmt->streams[Stream]->r_frame_rate;
    return r.num > 0 && r.den > 0 ? r : AVRational{0, 1};
}

// ---- Capture from live sources ----

// "/dev/video" and one to three digits: the only device names a capture opens.
// The device and network parts of the libraries, registered once.
void RegisterDevices() {
    QuietLibraries();
    static const bool registered = [] {
        avdevice_register_all();
        avformat_network_init();
        return true;
    }();
    (void)registered;
}

// A sound card's capture device as the sound library names it: "hw:" and card and device
// numbers of one or two digits each.
bool IsSoundDeviceName(const char* Name) {
    if (std::strncmp(Name, "hw:", 3) != 0)
        return false;
    const char* p = Name + 3;
    for (int part = 0; part < 2; ++part) {
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
        if (digits < 1 || digits > 2)
            return false;
        if (part == 0 && *p++ != ',')
            return false;
    }
    return *p == 0;
}

bool IsVideoDeviceNode(const char* Name) {
    constexpr const char kPrefix[] = "/dev/video";
    if (std::strncmp(Name, kPrefix, sizeof kPrefix - 1) != 0)
        return false;
    const char* d = Name + sizeof kPrefix - 1;
    const size_t n = std::strlen(d);
    return n >= 1 && n <= 3 && std::all_of(d, d + n, [](char c) { return c >= '0' && c <= '9'; });
}

// A pixel format or codec name as a device is asked for it: letters, digits and '_' only.
bool IsPlainName(const char* Name) {
    const size_t n = std::strlen(Name);
    return n <= 32 && std::all_of(Name, Name + n, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
           });
}

// An address a stream is read from: "http://" or "https://" and printable ASCII without
// blanks, at most 2,048 characters.
bool IsStreamAddress(const char* Name) {
    const size_t n = std::strlen(Name);
    const bool scheme = std::strncmp(Name, "http://", 7) == 0 || std::strncmp(Name, "https://", 8) == 0;
    return scheme && n <= 2048 && std::all_of(Name, Name + n, [](char c) { return c > ' ' && c < 127; });
}

// The opener of a stream's context: the address the context was opened for and nothing else
// (no playlist entry, segment or reference elsewhere).
using TIOOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
std::atomic<TIOOpen> g_defaultIOOpen{nullptr};
int OpenOwnAddressOnly(AVFormatContext* S, AVIOContext** PB, const char* Url, int Flags,
                       AVDictionary** Options) {
    const TIOOpen open = g_defaultIOOpen.load();
    if (!open || !S->url || !Url || std::strcmp(S->url, Url) != 0 || (Flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    return open(S, PB, Url, Flags, Options);
}

// Opens a live input into D.Fmt: Url through Format, with D's interruption; a stream (an
// "http://" or "https://" address, Format null) over http, https, tcp and tls alone, through
// the demuxers of video files, its peer checked, ten seconds at most without data, reaching
// only its own address; anything else reaches no other file at all. Opts is freed.
bool OpenLiveInput(TDecoding& D, const std::string& Url, const AVInputFormat* Format, bool Stream,
                   AVDictionary* Opts) {
    if (Stream) {
        av_dict_set(&Opts, "protocol_whitelist", "http,https,tcp,tls", 0);
        av_dict_set(&Opts, "format_whitelist", kVideoDemuxers, 0);
        av_dict_set(&Opts, "rw_timeout", "10000000", 0);
        av_dict_set(&Opts, "reconnect", "0", 0);
        // The peer of an https address is checked against the system's authorities and the
        // address's host name (the libraries' default checks nothing).
        av_dict_set(&Opts, "tls_verify", "1", 0);
    } else if (!Format) {
        av_dict_free(&Opts);
        return false;
    }
    D.Fmt = avformat_alloc_context();
    if (!D.Fmt) {
        av_dict_free(&Opts);
        return false;
    }
    D.Fmt->interrupt_callback = AVIOInterruptCB{TDecoding::InterruptCallback, &D};
    if (Stream) {
        g_defaultIOOpen.store(D.Fmt->io_open);
        D.Fmt->io_open = OpenOwnAddressOnly;
    } else
        D.Fmt->io_open = RefuseIOOpen;
    const int r = avformat_open_input(&D.Fmt, Url.c_str(), Format, &Opts);
    av_dict_free(&Opts);
    if (r < 0) {
        D.Fmt = nullptr; // freed by the failed open
        return false;
    }
    return true;
}

struct TCapture : TDecoding {
    int64_t FirstPts = AV_NOPTS_VALUE;

    ~TCapture() {
        FreeDecoder();
        if (Fmt)
            avformat_close_input(&Fmt);
    }

    bool Open(int32_t Kind, const char* Name, int32_t Width, int32_t Height, int32_t RateNum, int32_t RateDen,
              const char* InputFormat) {
        RegisterDevices();
        if ((Width > 0) != (Height > 0) || Width < 0 || Height < 0 || Width > kMaxFrameSide ||
            Height > kMaxFrameSide || RateNum < 0 || (RateNum > 0 && RateDen <= 0) ||
            !IsPlainName(InputFormat))
            return false;
        std::string url;
        const AVInputFormat* format = nullptr;
        AVDictionary* opts = nullptr;
        char text[64];
        if (Kind == RS_MEDIA_CAPTURE_DEVICE && IsVideoDeviceNode(Name)) {
            format = av_find_input_format("video4linux2");
            url = Name;
            if (Width > 0) {
                std::snprintf(text, sizeof text, "%dx%d", Width, Height);
                av_dict_set(&opts, "video_size", text, 0);
            }
            if (RateNum > 0) {
                std::snprintf(text, sizeof text, "%d/%d", RateNum, RateDen);
                av_dict_set(&opts, "framerate", text, 0);
            }
            if (*InputFormat)
                av_dict_set(&opts, "input_format", InputFormat, 0);
        } else if (Kind == RS_MEDIA_CAPTURE_PATTERN && std::strcmp(Name, "testsrc") == 0) {
            // The description is ours alone: only sizes and a rate of numbers enter it.
            format = av_find_input_format("lavfi");
            url = "testsrc";
            if (Width > 0)
                url += "=size=" + std::to_string(Width) + "x" + std::to_string(Height);
            if (RateNum > 0)
                url += std::string(Width > 0 ? ":" : "=") + "rate=" + std::to_string(RateNum) + "/" +
                       std::to_string(RateDen);
        }
        const bool stream = Kind == RS_MEDIA_CAPTURE_URL && IsStreamAddress(Name) && Width == 0 &&
                            RateNum == 0 && !*InputFormat;
        if (stream)
            url = Name;
        if (!OpenLiveInput(*this, url, stream ? nullptr : format, stream, opts))
            return false;
        if (avformat_find_stream_info(Fmt, nullptr) < 0)
            return false;
        if (!OpenVideoDecoder(Fmt, MaxPixels, 1, Stream, Dec))
            return false;
        Frame = av_frame_alloc();
        Pkt = av_packet_alloc();
        return Frame && Pkt;
    }

    void Info(int32_t* RateNum, int32_t* RateDen, int32_t* Width, int32_t* Height, char* Format,
              int32_t FormatSize) const {
        const AVRational rate = StreamRate(Fmt, Stream);
        *RateNum = rate.num;
        *RateDen = rate.den;
        *Width = Dec ? Dec->width : 0;
        *Height = Dec ? Dec->height : 0;
        if (Format && FormatSize > 0) {
            const AVCodecParameters* par = Fmt && Stream >= 0 ? Fmt->streams[Stream]->codecpar : nullptr;
            const char* name = nullptr;
            if (par && par->codec_id == AV_CODEC_ID_RAWVIDEO)
                name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
            else if (par)
                name = avcodec_get_name(par->codec_id);
            std::snprintf(Format, static_cast<size_t>(FormatSize), "%s", name ? name : "");
        }
    }

    bool ReadFrame(TRsMediaFramePlace Place, void* Context, int64_t* Time) {
        for (;;) {
            if (Interrupted())
                return false;
            int r = avcodec_receive_frame(Dec, Frame);
            if (r >= 0) {
                int64_t pts = Frame->best_effort_timestamp != AV_NOPTS_VALUE ? Frame->best_effort_timestamp
                                                                             : Frame->pts;
                if (pts != AV_NOPTS_VALUE && FirstPts == AV_NOPTS_VALUE)
                    FirstPts = pts;
                *Time = pts == AV_NOPTS_VALUE ? 0
                                              : av_rescale_q(pts - FirstPts, Fmt->streams[Stream]->time_base,
                                                             AVRational{1, 10000000});
                const bool ok = ConvertFrame(Sws, Frame, MaxPixels, Place, Context);
                av_frame_unref(Frame);
                return ok;
            }
            if (!FeedDecoder(r))
                return false;
        }
    }
};

// ---- Sound ----

// The tone generator's name: "sine" (440 Hz at 44,100 samples a second), or
// "sine=frequency=F:sample_rate=R" with F from 1 to 20,000 and R from 8,000 to 192,000, plain
// decimal numbers; nothing else.
bool ToneParameters(const std::string& Name, int64_t& Frequency, int64_t& Rate) {
    if (Name == "sine")
        return true;
    const auto number = [&](size_t& At, const char* Key, int64_t Min, int64_t Max, int64_t& Value) {
        const size_t keyLength = std::strlen(Key);
        if (Name.compare(At, keyLength, Key) != 0)
            return false;
        At += keyLength;
        int64_t v = 0;
        size_t digits = 0;
        while (At < Name.size() && Name[At] >= '0' && Name[At] <= '9' && digits < 7) {
            v = v * 10 + (Name[At++] - '0');
            ++digits;
        }
        if (digits == 0 || v < Min || v > Max)
            return false;
        Value = v;
        return true;
    };
    size_t at = 0;
    int64_t f = 0, r = 0;
    if (!number(at, "sine=frequency=", 1, 20000, f) || !number(at, ":sample_rate=", 8000, 192000, r) ||
        at != Name.size())
        return false;
    Frequency = f;
    Rate = r;
    return true;
}

// The first sound stream of a file, decoded frame by frame into 16-bit samples with the
// channels interleaved (at most eight channels).
struct TAudio : TDecoding {
    TByteSource Source;
    AVIOContext* IO = nullptr;
    int Channels = 0, Rate = 0;
    std::vector<int16_t> Out;

    // A live source (a sound card, the test tone) instead of a file.
    int32_t LiveKind = -1;
    std::string LiveName;

    ~TAudio() {
        FreeDecoder();
        CloseInput(Fmt, IO);
        if (Source.Handle >= 0)
            ::close(Source.Handle);
    }

    // A live source: a sound card's capture device, or the libraries' test tone (a 440 Hz
    // sine at 44,100 samples a second, described by the module alone).
    bool OpenLive() {
        RegisterDevices();
        std::string url;
        const AVInputFormat* format = nullptr;
        const bool stream = LiveKind == RS_MEDIA_CAPTURE_URL && IsStreamAddress(LiveName.c_str());
        int64_t frequency = 440, rate = 44100;
        if (LiveKind == RS_MEDIA_CAPTURE_PATTERN && ToneParameters(LiveName, frequency, rate)) {
            // The description is ours alone, made of the two numbers.
            format = av_find_input_format("lavfi");
            url = "sine=frequency=" + std::to_string(frequency) + ":sample_rate=" + std::to_string(rate);
        } else if (LiveKind == RS_MEDIA_CAPTURE_DEVICE && IsSoundDeviceName(LiveName.c_str())) {
            format = av_find_input_format("alsa");
            url = LiveName;
        } else if (stream) {
            url = LiveName;
        }
        return (format || stream) && OpenLiveInput(*this, url, format, stream, nullptr) && OpenStream();
    }

    bool Open() {
        if (LiveKind >= 0)
            return OpenLive();
        AVIOInterruptCB cb{InterruptCallback, static_cast<TDecoding*>(this)};
        Fmt = OpenInput(&Source, IO, &cb);
        return Fmt && OpenStream();
    }

    bool OpenStream() {
        if (avformat_find_stream_info(Fmt, nullptr) < 0)
            return false;
        Stream = av_find_best_stream(Fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (Stream < 0)
            return false;
        const AVCodecParameters* par = Fmt->streams[Stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec)
            return false;
        Dec = avcodec_alloc_context3(codec);
        if (!Dec || avcodec_parameters_to_context(Dec, par) < 0 || avcodec_open2(Dec, codec, nullptr) < 0)
            return false;
        Channels = Dec->ch_layout.nb_channels;
        Rate = Dec->sample_rate;
        if (Channels < 1 || Channels > 8 || Rate < 1 || Rate > 768000)
            return false;
        for (unsigned i = 0; i < Fmt->nb_streams; ++i)
            if (static_cast<int>(i) != Stream)
                Fmt->streams[i]->discard = AVDISCARD_ALL;
        Frame = av_frame_alloc();
        Pkt = av_packet_alloc();
        return Frame && Pkt;
    }

    // One sample of Frame as a 16-bit value.
    static int16_t SampleAt(const AVFrame* F, int Format, int Channels, int C, int I) {
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(Format)) != 0;
        const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(Format));
        const uint8_t* p = planar ? F->extended_data[C] + static_cast<size_t>(I) * bytes
                                  : F->extended_data[0] + (static_cast<size_t>(I) * Channels + C) * bytes;
        const auto fromReal = [](double V) {
            const double v = std::nearbyint(V * 32768.0);
            return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        };
        switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(Format))) {
        case AV_SAMPLE_FMT_U8:
            return static_cast<int16_t>((*p - 128) * 256);
        case AV_SAMPLE_FMT_S16: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case AV_SAMPLE_FMT_S32: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<int16_t>(v >> 16);
        }
        case AV_SAMPLE_FMT_S64: {
            int64_t v;
            std::memcpy(&v, p, 8);
            return static_cast<int16_t>(v >> 48);
        }
        case AV_SAMPLE_FMT_FLT: {
            float v;
            std::memcpy(&v, p, 4);
            return fromReal(v);
        }
        case AV_SAMPLE_FMT_DBL: {
            double v;
            std::memcpy(&v, p, 8);
            return fromReal(v);
        }
        default:
            return 0;
        }
    }

    // The time of the last frame given, in 100-ns units from the stream's start; -1 when the
    // frame had no time stamp.
    int64_t LastTime = -1;

    // Goes to the last point at or before Time (100-ns units from the stream's start) the
    // demuxer can start decoding from; the frames read next begin there.
    bool Seek(int64_t Time) {
        const AVStream* st = Fmt->streams[Stream];
        const int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const int64_t ts = av_rescale_q(Time, AVRational{1, 10000000}, st->time_base) + origin;
        if (av_seek_frame(Fmt, Stream, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(Fmt, Stream, origin, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(Dec);
        Ended = Draining = false;
        LastTime = -1;
        return true;
    }

    // The next decoded frame to Sink; false at the end (Ended) or on failure.
    bool Read(TRsMediaAudioSink Sink, void* Context) {
        for (;;) {
            if (Interrupted())
                return false;
            int r = avcodec_receive_frame(Dec, Frame);
            if (r >= 0) {
                const int n = Frame->nb_samples;
                const int ch = Frame->ch_layout.nb_channels;
                // A frame whose layout differs from the stream's is left out.
                if (n > 0 && ch == Channels && Frame->sample_rate == Rate) {
                    const AVStream* st = Fmt->streams[Stream];
                    const int64_t pts = Frame->best_effort_timestamp != AV_NOPTS_VALUE
                                            ? Frame->best_effort_timestamp
                                            : Frame->pts;
                    const int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
                    LastTime = pts == AV_NOPTS_VALUE
                                   ? -1
                                   : std::max<int64_t>(0, av_rescale_q(pts - origin, st->time_base,
                                                                       AVRational{1, 10000000}));
                    Out.resize(static_cast<size_t>(n) * ch);
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < ch; ++c)
                            Out[static_cast<size_t>(i) * ch + c] = SampleAt(Frame, Frame->format, ch, c, i);
                    av_frame_unref(Frame);
                    Sink(Context, Out.data(), n);
                    return true;
                }
                av_frame_unref(Frame);
                continue;
            }
            if (!FeedDecoder(r))
                return false;
        }
    }
};

// ---- The table: nothing thrown inside leaves it ----

// Obj opened with nothing thrown out of it; freed (which closes its descriptor) when it does
// not open.
template <typename T> T* OpenOrFree(T* Obj) {
    bool ok = false;
    try {
        ok = Obj->Open();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        delete Obj;
        return nullptr;
    }
    return Obj;
}

RsMediaReader* ReaderOpen(int32_t Handle, const uint8_t* Data, uint64_t DataSize, int64_t MaxPixels,
                          int32_t Threads, TRsMediaInterruptProc Interrupt, void* InterruptContext) {
    TReader* r = nullptr;
    try {
        r = new TReader;
    } catch (...) {
        if (Handle >= 0)
            ::close(Handle);
        return nullptr;
    }
    r->InterruptProc = Interrupt;
    r->InterruptContext = InterruptContext;
    r->MaxPixels = MaxPixels;
    r->Threads = Threads;
    r->Source.Handle = Handle;
    if (Handle < 0) {
        r->Source.Data = Data;
        r->Source.Size =
            DataSize > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(DataSize);
    }
    return reinterpret_cast<RsMediaReader*>(OpenOrFree(r));
}

void ReaderClose(RsMediaReader* Reader) {
    delete reinterpret_cast<TReader*>(Reader);
}

RsMediaAudio* AudioOpen(int32_t Handle, TRsMediaInterruptProc Interrupt, void* InterruptContext) {
    TAudio* a = nullptr;
    try {
        a = new TAudio;
    } catch (...) {
        ::close(Handle);
        return nullptr;
    }
    a->InterruptProc = Interrupt;
    a->InterruptContext = InterruptContext;
    a->Source.Handle = Handle;
    return reinterpret_cast<RsMediaAudio*>(OpenOrFree(a));
}

void AudioClose(RsMediaAudio* Audio) {
    delete reinterpret_cast<TAudio*>(Audio);
}

void AudioInfo(const RsMediaAudio* Audio, int32_t* SampleRate, int32_t* Channels) {
    const auto* a = reinterpret_cast<const TAudio*>(Audio);
    *SampleRate = a->Rate;
    *Channels = a->Channels;
}

int32_t AudioRead(RsMediaAudio* Audio, TRsMediaAudioSink Sink, void* Context) {
    auto* a = reinterpret_cast<TAudio*>(Audio);
    try {
        return a->Read(Sink, Context) ? 0 : a->Ended ? RS_MEDIA_CAPTURE_ENDED : -1;
    } catch (...) {
        return -1;
    }
}

RsMediaAudio* SoundCaptureOpen(int32_t Kind, const char* Name, TRsMediaInterruptProc Interrupt,
                               void* InterruptContext) {
    TAudio* a = nullptr;
    try {
        a = new TAudio;
        a->LiveKind = Kind;
        a->LiveName = Name ? Name : "";
    } catch (...) {
        delete a;
        return nullptr;
    }
    a->InterruptProc = Interrupt;
    a->InterruptContext = InterruptContext;
    return reinterpret_cast<RsMediaAudio*>(OpenOrFree(a));
}

int32_t AudioSeek(RsMediaAudio* Audio, int64_t Time) {
    try {
        return reinterpret_cast<TAudio*>(Audio)->Seek(Time) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int64_t AudioLastTime(const RsMediaAudio* Audio) {
    return reinterpret_cast<const TAudio*>(Audio)->LastTime;
}

void ReaderInfo(const RsMediaReader* Reader, int64_t* FrameCount, int32_t* RateNum, int32_t* RateDen,
                int32_t* Width, int32_t* Height) {
    const auto* r = reinterpret_cast<const TReader*>(Reader);
    const AVRational rate = StreamRate(r->Fmt, r->Stream);
    *FrameCount = static_cast<int64_t>(r->Index.size());
    *RateNum = rate.num;
    *RateDen = rate.den;
    *Width = r->Dec ? r->Dec->width : 0;
    *Height = r->Dec ? r->Dec->height : 0;
}

int32_t ReaderRotation(const RsMediaReader* Reader) {
    const auto* r = reinterpret_cast<const TReader*>(Reader);
    if (!r->Fmt || r->Stream < 0)
        return 0;
    size_t size = 0;
    const uint8_t* matrix =
        av_stream_get_side_data(r->Fmt->streams[r->Stream], AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    int32_t m[9];
    std::memcpy(m, matrix, sizeof m);
    const double angle = av_display_rotation_get(m);
    if (!std::isfinite(angle))
        return 0;
    // To the nearest quarter turn, counter-clockwise, 0 to 270.
    const long quarters = std::lround(angle / 90.0);
    return static_cast<int32_t>(((quarters % 4) + 4) % 4) * 90;
}

int32_t ReaderReadFrame(RsMediaReader* Reader, int64_t Index, int64_t MaxPixels, TRsMediaFramePlace Place,
                        void* PlaceContext) {
    auto* r = reinterpret_cast<TReader*>(Reader);
    r->MaxPixels = MaxPixels;
    try {
        return r->ReadFrame(Index, Place, PlaceContext) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

// The sound library's default device through the libraries' output device, fed packets of
// native 16-bit PCM.
struct TSoundOut {
    AVFormatContext* Fmt = nullptr;
    AVStream* St = nullptr;
    AVPacket* Pkt = nullptr;
    int32_t Channels = 0;
    int64_t Written = 0; // sample frames
    bool Started = false;
    ~TSoundOut() {
        if (Fmt && Started)
            av_write_trailer(Fmt);
        av_packet_free(&Pkt);
        avformat_free_context(Fmt);
    }
    bool Open(int32_t SampleRate, int32_t Channels_) {
        if (SampleRate < 1000 || SampleRate > 384000 || Channels_ < 1 || Channels_ > 8)
            return false;
        RegisterDevices();
        const AVOutputFormat* alsa = av_guess_format("alsa", nullptr, nullptr);
        if (!alsa || avformat_alloc_output_context2(&Fmt, alsa, nullptr, "default") < 0 || !Fmt)
            return false;
        St = avformat_new_stream(Fmt, nullptr);
        Pkt = av_packet_alloc();
        if (!St || !Pkt)
            return false;
        Channels = Channels_;
        AVCodecParameters* par = St->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_NE(AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S16LE);
        par->sample_rate = SampleRate;
        av_channel_layout_default(&par->ch_layout, Channels);
        St->time_base = AVRational{1, SampleRate};
        Started = avformat_write_header(Fmt, nullptr) >= 0;
        return Started;
    }
    bool Write(const int16_t* Samples, int32_t Frames) {
        if (Frames <= 0)
            return true;
        const int size = Frames * Channels * 2;
        if (Frames > (INT32_MAX / 2) / Channels || av_new_packet(Pkt, size) < 0)
            return false;
        std::memcpy(Pkt->data, Samples, static_cast<size_t>(size));
        Pkt->pts = Pkt->dts = Written;
        Pkt->duration = Frames;
        Pkt->stream_index = St->index;
        const int r = av_write_frame(Fmt, Pkt);
        av_packet_unref(Pkt);
        Written += Frames;
        return r >= 0;
    }
};

RsMediaSoundOut* SoundOutOpen(int32_t SampleRate, int32_t Channels) {
    TSoundOut* o = nullptr;
    try {
        o = new TSoundOut;
        if (o->Open(SampleRate, Channels))
            return reinterpret_cast<RsMediaSoundOut*>(o);
    } catch (...) {
    }
    delete o;
    return nullptr;
}

int32_t SoundOutWrite(RsMediaSoundOut* Out, const int16_t* Samples, int32_t Frames) {
    try {
        return reinterpret_cast<TSoundOut*>(Out)->Write(Samples, Frames) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

void SoundOutClose(RsMediaSoundOut* Out) {
    delete reinterpret_cast<TSoundOut*>(Out);
}

int32_t AudioEncoders(char* Names, int32_t Size) {
    try {
        std::string list;
        void* it = nullptr;
        while (const AVCodec* c = av_codec_iterate(&it))
            if (c->type == AVMEDIA_TYPE_AUDIO && av_codec_is_encoder(c) && c->name)
                list += std::string(c->name) + "\n";
        if (Names && Size > 0) {
            // Whole names only.
            size_t n = std::min(list.size(), static_cast<size_t>(Size - 1));
            while (n > 0 && list[n - 1] != '\n')
                --n;
            std::memcpy(Names, list.data(), n);
            Names[n] = '\0';
        }
        return static_cast<int32_t>(std::min<size_t>(list.size() + 1, INT32_MAX));
    } catch (...) {
        if (Names && Size > 0)
            Names[0] = '\0';
        return 1;
    }
}

int32_t HasEncoder(const char* FourCC) {
    try {
        return FindEncoder(FourCC, nullptr) != nullptr ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

RsMediaWriter* WriterCreate(int32_t Handle, const char* Container, const char* FourCC, int32_t RateNum,
                            int32_t RateDen, int32_t Width, int32_t Height, double Quality, int32_t* Result) {
    TWriter* w = nullptr;
    try {
        w = new TWriter;
        *Result = CreateWriter(*w, Handle, Container, FourCC, RateNum, RateDen, Width, Height, Quality);
    } catch (const std::bad_alloc&) {
        *Result = RS_MEDIA_MEMORY;
    } catch (...) {
        *Result = RS_MEDIA_UNKNOWN;
    }
    if (*Result != RS_MEDIA_OK) {
        delete w;
        return nullptr;
    }
    return reinterpret_cast<RsMediaWriter*>(w);
}

int32_t WriterWriteFrame(RsMediaWriter* Writer, const uint8_t* Pixels, ptrdiff_t Stride, int32_t Kind,
                         const uint32_t* Palette) {
    try {
        return reinterpret_cast<TWriter*>(Writer)->Write(Pixels, Stride, Kind, Palette) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int32_t WriterFinish(RsMediaWriter* Writer) {
    try {
        return reinterpret_cast<TWriter*>(Writer)->Finish();
    } catch (...) {
        return AVERROR_UNKNOWN;
    }
}

int32_t WriterAddSound(RsMediaWriter* Writer, int32_t SampleRate, int32_t Channels, const char* Encoder) {
    try {
        return reinterpret_cast<TWriter*>(Writer)->AddSound(SampleRate, Channels, Encoder) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int32_t WriterWriteSound(RsMediaWriter* Writer, const int16_t* Samples, int32_t Frames) {
    try {
        return reinterpret_cast<TWriter*>(Writer)->WriteSound(Samples, Frames) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int64_t WriterFramesWritten(const RsMediaWriter* Writer) {
    return reinterpret_cast<const TWriter*>(Writer)->Written;
}

void WriterFree(RsMediaWriter* Writer) {
    delete reinterpret_cast<TWriter*>(Writer);
}

int32_t Merge(int32_t VideoHandle, const char* WavFileName, int32_t OutHandle, int32_t* Code) {
    try {
        return MergeAviWithWav(VideoHandle, WavFileName, OutHandle, *Code);
    } catch (...) {
        *Code = AVERROR(ENOMEM);
        return RS_MEDIA_MERGE_WRITE;
    }
}

RsMediaCapture* CaptureOpen(int32_t Kind, const char* Name, int32_t Width, int32_t Height, int32_t RateNum,
                            int32_t RateDen, const char* InputFormat, int64_t MaxPixels,
                            TRsMediaInterruptProc Interrupt, void* InterruptContext) {
    TCapture* c = nullptr;
    try {
        c = new TCapture;
        c->InterruptProc = Interrupt;
        c->InterruptContext = InterruptContext;
        c->MaxPixels = MaxPixels;
        if (c->Open(Kind, Name ? Name : "", Width, Height, RateNum, RateDen, InputFormat ? InputFormat : ""))
            return reinterpret_cast<RsMediaCapture*>(c);
    } catch (...) {
    }
    delete c;
    return nullptr;
}

void CaptureClose(RsMediaCapture* Capture) {
    delete reinterpret_cast<TCapture*>(Capture);
}

void CaptureInfo(const RsMediaCapture* Capture, int32_t* RateNum, int32_t* RateDen, int32_t* Width,
                 int32_t* Height, char* Format, int32_t FormatSize) {
    reinterpret_cast<const TCapture*>(Capture)->Info(RateNum, RateDen, Width, Height, Format, FormatSize);
}

int32_t CaptureReadFrame(RsMediaCapture* Capture, int64_t MaxPixels, TRsMediaFramePlace Place,
                         void* PlaceContext, int64_t* Time) {
    auto* c = reinterpret_cast<TCapture*>(Capture);
    c->MaxPixels = MaxPixels;
    try {
        return c->ReadFrame(Place, PlaceContext, Time) ? 0 : c->Ended ? RS_MEDIA_CAPTURE_ENDED : -1;
    } catch (...) {
        return -1;
    }
}

const TRsMediaTable kTable = {
    sizeof(TRsMediaTable),
    RS_MEDIA_TABLE_VERSION,
    ReaderOpen,
    ReaderClose,
    ReaderInfo,
    ReaderReadFrame,
    HasEncoder,
    WriterCreate,
    WriterWriteFrame,
    WriterFinish,
    WriterFramesWritten,
    WriterFree,
    Merge,
    CaptureOpen,
    CaptureClose,
    CaptureInfo,
    CaptureReadFrame,
    AudioOpen,
    AudioClose,
    AudioInfo,
    AudioRead,
    ReaderRotation,
    AudioSeek,
    AudioLastTime,
    SoundCaptureOpen,
    WriterAddSound,
    WriterWriteSound,
    AudioEncoders,
    SoundOutOpen,
    SoundOutWrite,
    SoundOutClose,
};

} // namespace
} // namespace rs

extern "C" __attribute__((visibility("default"))) const TRsMediaTable* RsMediaTable() {
    return &rs::kTable;
}
