#pragma once
// What the units of our imaging layer share (codecs/rsimaging.cpp and its backends
// rsheif, rswebp, rsdds, rsjxr): the input held in memory, the header and memory checks
// every backend makes before it decodes, the delivery of decoded rows into a bitmap by the
// layer's pixel-format rules, and the parameters a load leaves. Private to the codecs.
#include <cstdint>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "rsformats.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;
class TRSMetadataQueryReader;

// The file types the layer serves.
inline constexpr int32_t kImagingHDP = ft::HDP;
inline constexpr int32_t kImagingDDS = ft::DDS;
inline constexpr int32_t kImagingHEIC = ft::HEIC;
inline constexpr int32_t kImagingWEBP = ft::WEBP;
inline constexpr int32_t kImagingOther = ft::WIC;

// A file's bytes from the stream's position to its end, read whole: from a stream of known
// size in one block (the bytes are there), from a pipe staged as they arrive
// (TRSStagedBytes), never more than kImagingInputLimit. False when the stream fails,
// holds nothing or holds more.
inline constexpr int64_t kImagingInputLimit = int64_t{1} << 31;
bool ReadImagingInput(TStream& Stream, std::vector<uint8_t>& Bytes);

// The most a decode of InputBytes bytes may commit: max(64 MiB, 1024 x InputBytes).
int64_t ImagingMemoryBound(int64_t InputBytes);

// The size a header declares, checked before anything is allocated: sides and pixel budget
// (CheckImageHeader), and Width x Height x WorkBytesPerPixel (what the library and we
// hold at the peak of the decode) within ImagingMemoryBound(InputBytes). False: refused.
bool ImagingHeaderFits(int64_t Width, int64_t Height, int64_t WorkBytesPerPixel, int64_t InputBytes);

// Decoded rows by the layer's pixel-format rules. RGBA rows: with Native an rs32RGB bitmap
// whose fourth bytes and alpha channel both hold the alpha, otherwise rs24RGB with the alpha
// channel; alpha only with HasAlpha (rs24RGB, no channel, otherwise). Rows are R, G, B(, A)
// bytes, Stride apart. False when the bitmap cannot be allocated.
bool DeliverRGBA8(TRSBitmap& Bitmap, const uint8_t* Rows, int64_t Stride, int32_t Width, int32_t Height,
                  int32_t Channels, bool HasAlpha, bool Native);
// 16-bit samples (R, G, B(, A), little-endian in memory order of the host) into rs48RGB;
// the alpha, when there is one, goes to the alpha channel as Round(v x 255 / 65535).
bool DeliverRGB16(TRSBitmap& Bitmap, const uint16_t* Rows, int64_t StrideSamples, int32_t Width,
                  int32_t Height, bool HasAlpha);

// What every load leaves (the imaging component's rules): the codec's name, author and
// version, the file type, samples and bits of the bitmap delivered, the frame's size as the
// original size and the bitmap's as the size, the resolution (0: the global default) and
// the frame count.
struct TRSImagingLoadInfo {
    int32_t FileType = 0;
    const char* CodecName = "";
    std::string CodecVersion;
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    int32_t FrameCount = 1;
    double DpiX = 0;
    double DpiY = 0;
};
void FinishImagingParams(TIOParams& Params, TRSBitmap& Bitmap, const TRSImagingLoadInfo& Info);
// The parameters of a preview (no pixels): Width, Height, the bits and samples the load
// would deliver, frame count and file type.
void PreviewImagingParams(TIOParams& Params, const TRSImagingLoadInfo& Info, int32_t BitsPerSample,
                          int32_t SamplesPerPixel);

// Metadata of a frame: an EXIF block (the TIFF structure, or "Exif\0\0" and the
// structure), an XMP packet and an ICC profile, each empty when absent. The pixels are
// delivered upright already: the EXIF orientation is left as 1.
void LoadImagingMetadata(TIOParams& Params, const uint8_t* Exif, size_t ExifSize, const std::string& Xmp,
                         const uint8_t* Icc, size_t IccSize);
// The same over a directory tree already parsed (a container that is one, as JPEG XR's);
// the TIFF, EXIF, GPS and interoperability fields through its metadata queries.
void LoadImagingMetadata(TIOParams& Params, const TRSMetadataQueryReader& Tree, const std::string& Xmp,
                         const uint8_t* Icc, size_t IccSize);

// The backends. Each reads the bytes of a whole file (ReadImagingInput), frame
// Params.ImageIndex(), and reports bad data, refused sizes and library errors through the
// abort flag; nothing is thrown across a library's frames.
bool IsHEIFContent(const uint8_t* Data, size_t Size, bool Avif);
int32_t HEIFFrameCount(const std::vector<uint8_t>& Bytes);
void ReadHEIF(const std::vector<uint8_t>& Bytes, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
              bool Preview);

bool IsWebPContent(const uint8_t* Data, size_t Size);
int32_t WebPFrameCount(const std::vector<uint8_t>& Bytes);
void ReadWebP(const std::vector<uint8_t>& Bytes, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
              bool Preview);

bool IsDDSContent(const uint8_t* Data, size_t Size);
void ReadDDS(const std::vector<uint8_t>& Bytes, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
             bool Preview);
void WriteDDS(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress);

bool IsJXRContent(const uint8_t* Data, size_t Size);
void ReadJXR(const std::vector<uint8_t>& Bytes, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
             bool Preview);
void WriteJXR(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress);

} // namespace rs
