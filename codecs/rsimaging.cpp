/*
 * Recognises WebP, DDS, JPEG XR, HEIF and AVIF data by its content, hands the whole input to the
 * matching backend and binds those backends to the format registry. A read runs from
 * ReadImagingLayerStream to ReadCore, which pulls the stream into memory, derives a code from the
 * bytes and calls one reader. The probe and the frame counters rest on the same content test but
 * put the stream position back afterwards. The functions at the top are steps for the backends:
 * input, memory budget, pixel delivery and parameters. The outer read and write functions turn
 * memory and stream exceptions into the abort flag.
 */
#include "rsimaging.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "classes.h"
#include "rsexif.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsgif.h"
#include "rsimagecheck.h"
#include "rsimaging_p.h"
#include "rsioparams.h"
#include "rsmetaquery.h"
#include "rspdfpagecount.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsstreams.h"
#include "rstiff.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxicc.h"

namespace rs {

// ---------------------------------------------------------------------------
// Shared steps of the backends

namespace {

// Reads until Count bytes arrived or the stream gives no more (streams may hand out less
// than asked for at a time); the bytes read.
int64_t ReadUpTo(TStream& Stream, uint8_t* Dest, int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        const int64_t n = Stream.Read(Dest + done, Count - done);
        // A negative return ends the loop just as end of data does, so the result is a short count
        // and never negative.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

// Takes everything from the current position to the end. A stream that knows its size is read
// straight into a buffer of that length; one that reports a negative size is staged first, because
// its length shows only once it is drained. False means an empty rest, more than
// kImagingInputLimit, or fewer bytes than stated. The position is not restored, so a caller that
// only looks must save it.
bool ReadImagingInput(TStream& Stream, std::vector<uint8_t>& Bytes) {
    Bytes.clear();
    const int64_t size = Stream.Size();
    if (size >= 0) {
        const int64_t left = size - Stream.Position();
        // Tested before the resize, so a stated size beyond the limit allocates nothing.
        if (left <= 0 || left > kImagingInputLimit)
            return false;
        Bytes.resize(static_cast<size_t>(left));
        // Without this test a truncated stream would reach the decoder with a tail of zeros left
        // by resize.
        if (ReadUpTo(Stream, Bytes.data(), left) != left) {
            Bytes.clear();
            return false;
        }
        return true;
    }
    TRSStagedBytes staged;
    // Asks for one byte more than allowed, so that an input of exactly the limit can be told from
    // a longer one: limit bytes pass, limit + 1 are refused.
    staged.Append(Stream, kImagingInputLimit + 1);
    const int64_t held = staged.Size();
    if (held <= 0 || held > kImagingInputLimit)
        return false;
    Bytes.resize(static_cast<size_t>(held));
    return staged.Take(Bytes.data(), held);
}

int64_t ImagingMemoryBound(int64_t InputBytes) {
    return InputMemoryBound(InputBytes);
}

// Two gates for a size stated by a header: the common header check, then the decoder's own working
// memory. With the bound given in rsimaging.h, 4000 x 3000 pixels at 8 working bytes need
// 96,000,000 bytes, which is above 64 MiB, so the input must have at least 93,750 bytes (x 1024)
// to pass.
bool ImagingHeaderFits(int64_t Width, int64_t Height, int64_t WorkBytesPerPixel, int64_t InputBytes) {
    TRSImageHeader h;
    h.Width = Width;
    h.Height = Height;
    h.BitsPerPixel = 32;
    h.Compression = TRSCompressionKind::ckUnbounded;
    if (CheckImageHeader(h, InputBytes).Result == TRSReadResult::irFailed)
        return false;
    // Width and Height are below 2^31 here and the budget keeps their product far below
    // 2^63 / WorkBytesPerPixel.
    return Width * Height * WorkBytesPerPixel <= ImagingMemoryBound(InputBytes);
}

// Turns R, G, B(, A) bytes into the bitmap's B, G, R order. Alpha is used only when HasAlpha is
// set and Channels is 4: it goes into the separate alpha channel and, with Native, also into the
// fourth byte of each rs32RGB pixel. Four-channel input without HasAlpha still advances 4 bytes
// per pixel and drops the fourth. Channels must be at least 3, and Stride is in bytes. False means
// the bitmap could not be allocated.
bool DeliverRGBA8(TRSBitmap& Bitmap, const uint8_t* Rows, int64_t Stride, int32_t Width, int32_t Height,
                  int32_t Channels, bool HasAlpha, bool Native) {
    const bool alpha = HasAlpha && Channels == 4;
    const bool wide = alpha && Native;
    if (!Bitmap.Allocate(Width, Height, wide ? TRSPixelFormat::rs32RGB : TRSPixelFormat::rs24RGB))
        return false;
    TRSBitmap* a = alpha ? Bitmap.AlphaChannel() : nullptr;
    for (int32_t y = 0; y < Height; ++y) {
        // Stride is 64-bit, so the product is too, and the offset of a late row in a large image
        // does not overflow 32 bits.
        const uint8_t* s = Rows + y * Stride;
        auto* d = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        auto* ad = a ? static_cast<uint8_t*>(a->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < Width; ++x, s += Channels) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            if (wide) {
                d[3] = s[3];
                d += 4;
            } else {
                d += 3;
            }
            if (ad)
                ad[x] = s[3];
        }
    }
    // Comes after the last row, since the alpha bytes were written directly through the scan-line
    // pointers.
    if (a)
        a->SyncFull();
    return true;
}

// StrideSamples counts 16-bit samples, not bytes. Colour samples pass unchanged, while alpha is
// reduced to the 8 bits of the alpha channel. HasAlpha also sets the source layout: 4 samples per
// pixel with it, 3 without, so rows padded to 4 samples but lacking alpha do not fit here.
bool DeliverRGB16(TRSBitmap& Bitmap, const uint16_t* Rows, int64_t StrideSamples, int32_t Width,
                  int32_t Height, bool HasAlpha) {
    if (!Bitmap.Allocate(Width, Height, TRSPixelFormat::rs48RGB))
        return false;
    const int32_t n = HasAlpha ? 4 : 3;
    TRSBitmap* a = HasAlpha ? Bitmap.AlphaChannel() : nullptr;
    for (int32_t y = 0; y < Height; ++y) {
        const uint16_t* s = Rows + y * StrideSamples;
        auto* d = static_cast<TRGB48*>(Bitmap.GetScanLine(y));
        auto* ad = a ? static_cast<uint8_t*>(a->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < Width; ++x, s += n) {
            d[x] = TRGB48{s[0], s[1], s[2]};
            // Scales 0..65535 to 0..255 with rounding: 65535 gives 255, 32768 gives 128, 128 gives
            // 0 and 129 gives 1. The largest intermediate value, 16,744,192, fits in 32 bits.
            if (ad)
                ad[x] = static_cast<uint8_t>((uint32_t{s[3]} * 255 + 32767) / 65535);
        }
    }
    if (a)
        a->SyncFull();
    return true;
}

namespace {

// Rounds before testing, so 71.9 gives 72 but 0.4 becomes 0 and yields Default. A NaN fails the
// comparison and yields Default too, and the upper bound keeps the cast within int32_t.
int32_t DpiOrDefault(double Dpi, int32_t Default) {
    const double r = std::nearbyint(Dpi);
    return r >= 1 && r < 1e6 ? static_cast<int32_t>(r) : Default;
}

} // namespace

// Needs only header data, so it serves a preview in which no pixels were decoded. The caller
// passes the depth, as there may be no bitmap to take it from.
void PreviewImagingParams(TIOParams& Params, const TRSImagingLoadInfo& Info, int32_t BitsPerSample,
                          int32_t SamplesPerPixel) {
    Params.SetWIC_CodecInfo(TRSWicCodecInfo{Info.CodecName, "Rastrum", Info.CodecVersion});
    Params.SetFileType(Info.FileType);
    Params.SetWidth(Info.FrameWidth);
    Params.SetHeight(Info.FrameHeight);
    Params.SetOriginalWidth(Info.FrameWidth);
    Params.SetOriginalHeight(Info.FrameHeight);
    Params.SetBitsPerSample(BitsPerSample);
    Params.SetSamplesPerPixel(SamplesPerPixel);
    const auto* st = GetGlobalSettings();
    Params.SetDpiX(DpiOrDefault(Info.DpiX, st->DefaultDPIX()));
    Params.SetDpiY(DpiOrDefault(Info.DpiY, st->DefaultDPIY()));
    Params.SetImageCount(Info.FrameCount);
}

// Derives the depth from the bitmap as delivered, not from what the file stored. Formats the
// switch does not name keep 3 channels of 8 bits.
void FinishImagingParams(TIOParams& Params, TRSBitmap& Bitmap, const TRSImagingLoadInfo& Info) {
    int32_t channels = 3;
    int32_t bits = 8;
    switch (Bitmap.PixelFormat()) {
    case TRSPixelFormat::rs1g:
        channels = 1;
        bits = 1;
        break;
    case TRSPixelFormat::rs8g:
        channels = 1;
        break;
    case TRSPixelFormat::rs16g:
        channels = 1;
        bits = 16;
        break;
    case TRSPixelFormat::rs48RGB:
        bits = 16;
        break;
    case TRSPixelFormat::rs32RGB:
    case TRSPixelFormat::rsCMYK:
        channels = 4;
        break;
    default:
        break;
    }
    // Separate alpha counts as a fourth channel for rs24RGB only; an rs48RGB bitmap stays at 3
    // even when it has an alpha channel.
    if (Bitmap.PixelFormat() == TRSPixelFormat::rs24RGB && Bitmap.AlphaChannelOpt())
        channels = 4;
    // Has to run before the two setters below, because it writes the frame's size to Width and
    // Height. OriginalWidth and OriginalHeight keep that frame size.
    PreviewImagingParams(Params, Info, bits, channels);
    // A thumbnail may be smaller than the frame.
    Params.SetWidth(Bitmap.Width());
    Params.SetHeight(Bitmap.Height());
}

// Applies the metadata tree first and the separate XMP packet after it, so a non-empty Xmp has the
// last word. Params must already hold the resolution to keep, since that is saved and put back
// around the tree. Each source is optional: a closed tree, an empty Xmp or a null Icc skips its
// step.
void LoadImagingMetadata(TIOParams& Params, const TRSMetadataQueryReader& Tree, const std::string& Xmp,
                         const uint8_t* Icc, size_t IccSize) {
    if (Tree.IsOpen()) {
        const int32_t dpiX = Params.DpiX(), dpiY = Params.DpiY();
        ReadMetadataQueries(Tree, Params, 0);
        // The pixels came upright from the decoder; the container's size and resolution
        // stand.
        Params.SetTIFF_Orientation(1);
        Params.SetEXIF_Orientation(1);
        Params.SetDpiX(dpiX);
        Params.SetDpiY(dpiY);
    }
    if (!Xmp.empty())
        Params.SetXMP_Info(Xmp);
    // The bound keeps the size within int32_t for the cast below; a larger profile is left out
    // without failing the read.
    if (Icc && IccSize > 0 && IccSize < (size_t{1} << 30))
        Params.InputICCProfile()->LoadFromBuffer(Icc, static_cast<int32_t>(IccSize));
}

// Builds a tree from a raw EXIF block and passes on to the overload above. A block of 8 bytes or
// fewer is not opened, so only XMP and ICC are then applied.
void LoadImagingMetadata(TIOParams& Params, const uint8_t* Exif, size_t ExifSize, const std::string& Xmp,
                         const uint8_t* Icc, size_t IccSize) {
    TRSMetadataQueryReader tree;
    if (Exif && ExifSize > 8)
        tree.Open(Exif, ExifSize, false);
    LoadImagingMetadata(Params, tree, Xmp, Icc, IccSize);
}

// ---------------------------------------------------------------------------
// The layer

namespace {

// Which of our decoders takes a file's first bytes: the code it serves, 0 for none. AVIF
// answers 99.
int32_t ImagingContentCode(const uint8_t* Data, size_t Size) {
    if (IsWebPContent(Data, Size))
        return kImagingWEBP;
    if (IsDDSContent(Data, Size))
        return kImagingDDS;
    if (IsJXRContent(Data, Size))
        return kImagingHDP;
    // The same test is asked twice with a different last argument. Only data refused by the first
    // call reaches the second, which is how AVIF ends up under its own code and not under HEIC.
    if (IsHEIFContent(Data, Size, false))
        return kImagingHEIC;
    if (IsHEIFContent(Data, Size, true))
        return kImagingOther;
    return 0;
}

// AVIF goes through code 99 only while the setting lists its extension.
bool AvifListed() {
    // The added semicolon lets the last entry of the list match as well. Searching for ".AVIF;"
    // with its terminator keeps a longer extension such as ".AVIFS" from counting, and UpperCase
    // makes the case irrelevant.
    const std::string types = UpperCase(GetGlobalSettings()->WICFileTypes());
    return (types + ";").find(".AVIF;") != std::string::npos;
}

// The bytes a content test looks at.
constexpr int64_t kImagingProbeBytes = 4096;

// An input shorter than the probe is no failure: Head shrinks to the bytes that arrived, so the
// content tests see no zero padding. False means that not one byte came. The stream is left
// advanced.
bool ReadProbe(TStream& Stream, std::vector<uint8_t>& Head) {
    Head.assign(static_cast<size_t>(kImagingProbeBytes), 0);
    const int64_t got = ReadUpTo(Stream, Head.data(), kImagingProbeBytes);
    Head.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    return !Head.empty();
}

// FileType 0 matches nothing here, because a recognised code is never 0; in ReadCore, by contrast,
// 0 accepts whichever format is found.
bool StreamIsFor(TStream& Stream, int32_t FileType) {
    std::vector<uint8_t> head;
    if (!ReadProbe(Stream, head))
        return false;
    const int32_t code = ImagingContentCode(head.data(), head.size());
    if (code == 0)
        return false;
    if (FileType == kImagingOther)
        return code == kImagingOther && AvifListed();
    return code == FileType;
}

// WebP and HEIF containers can hold several frames, so their backends count them from the whole
// file. A DDS file counts as one however many mipmap levels it holds.
int32_t FrameCountOf(const std::vector<uint8_t>& Bytes) {
    switch (ImagingContentCode(Bytes.data(), Bytes.size())) {
    case kImagingWEBP:
        return WebPFrameCount(Bytes);
    case kImagingHEIC:
    case kImagingOther:
        return HEIFFrameCount(Bytes);
    case kImagingDDS:
    case kImagingHDP:
        return 1;
    default:
        return 0;
    }
}

void ReadCore(TStream& Stream, int32_t FileType, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
              bool Preview) {
    std::vector<uint8_t> bytes;
    if (!ReadImagingInput(Stream, bytes)) {
        SetAbort(Progress);
        return;
    }
    // Judged on the whole input, whereas StreamIsFor sees at most the first 4096 bytes. Content
    // wins over the request: DDS data asked for as WebP aborts, although a reader for it exists.
    int32_t code = ImagingContentCode(bytes.data(), bytes.size());
    // Only the decoder of the code asked for reads the data; 99 is AVIF when listed.
    if (code == 0 || (FileType != 0 && code != FileType) || (code == kImagingOther && !AvifListed())) {
        SetAbort(Progress);
        return;
    }
    switch (code) {
    case kImagingWEBP:
        ReadWebP(bytes, Bitmap, Params, Progress, Preview);
        break;
    case kImagingHEIC:
    case kImagingOther:
        ReadHEIF(bytes, Bitmap, Params, Progress, Preview);
        break;
    case kImagingDDS:
        ReadDDS(bytes, Bitmap, Params, Progress, Preview);
        break;
    case kImagingHDP:
        ReadJXR(bytes, Bitmap, Params, Progress, Preview);
        break;
    default:
        SetAbort(Progress);
        break;
    }
}

} // namespace

// An exception during the probe means "no match" and is not passed on. The position is set back
// after the catch, so both outcomes restore it.
bool IsImagingLayerStream(TStream& Stream, int32_t FileType) {
    const int64_t start = Stream.Position();
    bool result = false;
    try {
        result = StreamIsFor(Stream, FileType);
    } catch (const std::exception&) {
        result = false;
    }
    Stream.SetPosition(start);
    return result;
}

// Loads the rest of the stream into memory to count, so it costs as much input as a full read.
// Input that ReadImagingInput refuses counts as 0.
int32_t GetImagingLayerFrameCount(TStream& Stream) {
    const int64_t start = Stream.Position();
    int32_t count = 0;
    try {
        std::vector<uint8_t> bytes;
        if (ReadImagingInput(Stream, bytes))
            count = FrameCountOf(bytes);
    } catch (const std::exception&) {
        count = 0;
    }
    Stream.SetPosition(start);
    return count;
}

int32_t GetImagingLayerFileFrameCount(const std::string& FileName) {
    try {
        TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        return GetImagingLayerFrameCount(file);
    } catch (const std::exception&) {
        return 0;
    }
}

namespace {

// The count of the record of the detected format (1 for a format without one); a video's
// frames are counted by file name only (the media hook), so a stream has none.
int32_t StreamFrameCount(TStream& Stream) {
    const int32_t code = DetectStreamFormat(Stream);
    if (code == 0)
        return 0;
    const TRSFormatDescriptor* format = FormatRecord(code);
    if (format && format->FrameCount == TRSFrameCount::rsfcMedia)
        return 0;
    return FormatFrameCount(code, Stream);
}

} // namespace

// Covers formats outside this layer too: detection picks the registered record, and the count then
// follows that record.
int32_t GetWICStreamFrameCount(TStream& Stream) {
    // The record's count is bounded by the bytes and restores the position; detection may
    // raise on a stream that fails to read.
    const int64_t start = Stream.Position();
    int32_t count = 0;
    try {
        count = StreamFrameCount(Stream);
    } catch (const std::exception&) {
        count = 0;
    }
    Stream.SetPosition(start);
    return count;
}

// Detection decides between two routes. A media record is counted by file name, with a negative
// result raised to 0; anything else is opened and goes through the stream version, which detects
// the format again on the open stream.
int32_t GetWICFileFrameCount(const std::string& FileName) {
    try {
        // Content only: a name's extension alone makes no frame.
        const int32_t code = DetectFileFormat(FileName, 0);
        if (code == 0)
            return 0;
        const TRSFormatDescriptor* format = FormatRecord(code);
        // A video by name (the media hook); every other format by its record.
        if (format && format->FrameCount == TRSFrameCount::rsfcMedia)
            return std::max(GetFileFrameCount(FileName), 0);
        TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        return GetWICStreamFrameCount(file);
    } catch (const std::exception&) {
        return 0;
    }
}

// The barrier between backends and caller: exhausted memory and stream errors become the abort
// flag, while other exception types pass through. The closing 100 is reported for previews as
// well, but not after an abort.
void ReadImagingLayerStream(TStream& Stream, int32_t FileType, TRSBitmap& Bitmap, TIOParams& Params,
                            TProgressRec& Progress, bool Preview) {
    try {
        ReadCore(Stream, FileType, Bitmap, Params, Progress, Preview);
    } catch (const std::bad_alloc&) {
        // Memory may have run out midway through decoding, so a partly filled image is dropped
        // before the abort is reported.
        Bitmap.FreeImage(true);
        SetAbort(Progress);
    } catch (const std::length_error&) {
        // std::vector raises length_error, not bad_alloc, when asked for more than max_size(), so
        // it gets the same treatment.
        Bitmap.FreeImage(true);
        SetAbort(Progress);
    } catch (const EStreamError&) {
        SetAbort(Progress);
    }
    if (!Aborted(Progress) && Progress.OnProgress)
        Progress.OnProgress(Progress.Sender, 100);
}

// Chooses the backend by FileType alone, as there is no content to test. On failure this function
// does not rewind the stream, so bytes already written may remain in it.
void WriteImagingLayerStream(TStream& Stream, int32_t FileType, TRSBitmap& Bitmap, TIOParams& Params,
                             TProgressRec& Progress) {
    try {
        switch (FileType) {
        case kImagingDDS:
            WriteDDS(Stream, Bitmap, Params, Progress);
            break;
        case kImagingHDP:
            WriteJXR(Stream, Bitmap, Params, Progress);
            break;
        default:
            // HEIC and WebP stay read-only; other codes have no writer here.
            SetAbort(Progress);
            return;
        }
    } catch (const std::bad_alloc&) {
        SetAbort(Progress);
    } catch (const EStreamError&) {
        SetAbort(Progress); // a short write
    }
    if (!Aborted(Progress) && Progress.OnProgress)
        Progress.OnProgress(Progress.Sender, 100);
}

namespace {

// A format the layer reads (DDS also writes): listed only with the imaging component, loaded
// and counted through it, read as multi-frame files, detected by its test at DetectPlace.
TRSFormatDescriptor ThroughImagingComponent(TRSFormatDescriptor R, int32_t DetectPlace) {
    // Takes the record by value and overwrites the fields these formats have in common, so a
    // caller states only what differs. CanWrite and SaveRoute stay as given, which is how DDS
    // remains writable.
    R.CanRead = true;
    R.Listing = TRSFormatListing::rsflWithImagingComponent;
    R.AdaptCode = ft::WIC;
    R.MultiImageRead = true;
    R.LoadRoute = TRSLoadRoute::rslrImagingComponent;
    R.FrameCount = TRSFrameCount::rsfcImagingComponent;
    R.Detect = {{DetectPlace, IsImagingComponentContent}};
    return R;
}

// The records of the formats the layer serves, without their routines.
std::vector<TRSFormatDescriptor> ImagingFormatRecords() {
    // HD Photo is spelled out in full because it differs from the helper's pattern: it has a
    // content test of its own at place 50 and leaves MultiImageRead at its default. The list is
    // built anew on each call, once to register and once to obtain the codes to remove.
    return {
        {.FileType = ft::HDP,
         .FullName = "Microsoft HD Photo",
         .Extensions = "WDP;HDP;JXR",
         .CanRead = true,
         .CanWrite = true,
         .Listing = TRSFormatListing::rsflWithImagingComponent,
         .SaveRoute = TRSSaveRoute::rssrImagingComponent,
         .AdaptCode = ft::WIC,
         .LoadRoute = TRSLoadRoute::rslrImagingComponent,
         .FrameCount = TRSFrameCount::rsfcImagingComponent,
         .NamePatterns = "*.WDP;*.JXR;*.HDP",
         .Place = 260,
         .Detect = {{50, [](TStream& S, int32_t) { return IsHDPhotoStream(S); }}}},
        ThroughImagingComponent({.FileType = ft::DDS,
                                 .FullName = "DirectDraw Surface",
                                 .Extensions = "DDS",
                                 .CanWrite = true,
                                 .SaveRoute = TRSSaveRoute::rssrImagingComponent,
                                 .NamePatterns = "*.DDS",
                                 .Place = 280},
                                290),
        ThroughImagingComponent({.FileType = ft::HEIC,
                                 .FullName = "High Efficiency Image File",
                                 .Extensions = "HEIC;HEIF;HEICS;AVCS;HEIFS",
                                 .NamePatterns = "*.HEIC;*.HEIF;*.HEICS;*.AVCS;*.HEIFS",
                                 .Place = 290},
                                291),
        ThroughImagingComponent({.FileType = ft::WEBP,
                                 .FullName = "WebP",
                                 .Extensions = "WEBP",
                                 .NamePatterns = "*.WEBP",
                                 .Place = 300},
                                292),
        ThroughImagingComponent({.FileType = ft::WIC,
                                 .FullName = "Other Windows Images",
                                 .SaveRoute = TRSSaveRoute::rssrImagingComponent,
                                 .Place = 310,
                                 .ComputedExtensions = true},
                                293),
    };
}

} // namespace

void RegisterImagingLayer() {
    SetImagingComponentProbe(TRSImagingComponentProbe{
        [] { return true; }, [](TStream& S, int32_t FileType) { return IsImagingLayerStream(S, FileType); }});
    SetWICFrameCountHook([](const std::string& FileName) { return GetImagingLayerFileFrameCount(FileName); });
    for (TRSFormatDescriptor& r : ImagingFormatRecords()) {
        // Copied so that the lambdas hold the code by value; the record itself is moved away at
        // the end of the pass, and a captured reference to it would dangle.
        const int32_t code = r.FileType;
        r.Codec.Read = [code](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview,
                              TRSCodecReadArgs&) { ReadImagingLayerStream(S, code, B, P, Prog, Preview); };
        // Matches the two cases WriteImagingLayerStream handles. The record for code 99 names a
        // save route but gets no Write routine here.
        if (code == kImagingDDS || code == kImagingHDP)
            r.Codec.Write = [code](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog,
                                   TRSCodecWriteArgs&) { WriteImagingLayerStream(S, code, B, P, Prog); };
        // The reader reads frame IOParams.ImageIndex: the count is the whole capability.
        if (r.FrameCount == TRSFrameCount::rsfcImagingComponent)
            r.Codec.Frames.Count = [](TStream& S) { return GetImagingLayerFrameCount(S); };
        RegisterFormatRecord(std::move(r));
    }
}

// Undoes the registration in reverse: records first, then the count hook, then the probe, which is
// replaced by an empty one.
void UnregisterImagingLayer() {
    for (const TRSFormatDescriptor& r : ImagingFormatRecords())
        UnregisterFormatRecord(r.FileType);
    SetWICFrameCountHook(nullptr);
    SetImagingComponentProbe(TRSImagingComponentProbe{});
}

} // namespace rs
