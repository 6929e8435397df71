#pragma once
// Icon (ICO) and cursor (CUR) files: the readers, the icon writers, and icons handed over by
// the desktop (theme icons and the icons it shows for files) read as images.
//
// An icon file holds a 6-byte header (reserved 0, type 1 icon / 2 cursor, image count), a
// directory of 16-byte entries (width and height bytes, 0 meaning 256; colour count;
// reserved; planes or the cursor's hot spot x; bit count or hot spot y; data size; data
// offset from the start of the file) and the image data. An entry is either a
// device-independent bitmap whose header states twice the image height, followed by a 1-bit
// AND mask (a set bit is transparent), or a whole PNG stream. All fields are little-endian.
//
// Bitmap entries are decoded by the one DIB decoder (rsdibhelpers.h); PNG entries by the
// PNG codec registered with the I/O component (file type 8): while none is registered a PNG
// entry fails to read (abort flag) and the writer stores bitmap entries instead.
//
// Failures set the flag that Progress.Aborting points to and return; nothing is raised for
// bad data. Every size, count and offset is checked against the stream before anything is
// allocated.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "rsioparams.h"
#include "rsmask.h"

namespace rs {

class TStream;
class TRSBitmap;
struct TRSIconPixels;

// The check for large icons with little content (ReadICOStream's Type).
constexpr int32_t RSIcoNoCheck = 0;   // none
constexpr int32_t RSIcoFailLarge = 1; // such an icon fails the read
constexpr int32_t RSIcoCropLarge = 2; // such an icon is cropped to its non-transparent part

// Reads image ICO_ImageIndex of the icon file that starts at the stream's position (with
// IOParams.IsResource: the bare image data of an icon resource, no header or directory).
// A stream that starts with "BM" is read as a bitmap file by the BMP codec.
//
// Fills ImageCount, Width, Height, OriginalWidth, OriginalHeight, DpiX, DpiY,
// BitsPerSample, SamplesPerPixel, ColorMap (bit counts up to 8), ICO_Sizes and
// ICO_BitCount (the first 16 directory entries), ICO_Format. The size of an entry is the
// directory's unless the bitmap header states another plausible one (a 0 byte, or a size
// above 255, is taken from the header; a directory height above the header's image
// height, such as the colour and mask rows together, gives the header's). Pixel formats:
// 1-bit entries with a black and white palette rs1g; with NativePixelFormat, entries of
// up to 8 bits rs8p with their palette; everything else rs24RGB. Transparent pixels of
// 1-bit entries show what the icon shows over ICO_Background (white: their colour bit
// inverted), those of other palette entries are ICO_Background.
//
// Unless IgnoreAlpha, AlphaMask receives the transparency (8 bits, 0 transparent, 255
// opaque; the caller's mask is reused when given), or nullptr when every pixel is opaque:
// 32-bit entries take their alpha bytes (the AND mask when every alpha byte is 0), the
// others their AND mask. Type (RSIcoNoCheck, RSIcoFailLarge, RSIcoCropLarge) treats a
// 256-pixel-high 32-bit entry whose content lies within its top 66 rows, in a file with no
// entry below 256 pixels wide: RSIcoFailLarge fails, RSIcoCropLarge copies the mask into
// the alpha channel, crops the image to its non-transparent part and returns the cropped
// mask.
//
// With Preview only IOParams is filled (a PNG entry is decoded all the same). Colour rows
// that the stream does not wholly hold fail the read; an AND mask cut short reads as
// opaque.
void ReadICOStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TRSMask>& AlphaMask, bool IgnoreAlpha,
                   int32_t Type = RSIcoNoCheck);

// Reads image CUR_ImageIndex of the cursor file at the stream's position (with IsResource:
// the hot spot as two 16-bit values, then the bare image data). The directory gives the
// size (a 0 byte meaning 256; a height above the header's image height gives the
// header's) and CUR_XHotSpot, CUR_YHotSpot; SamplesPerPixel is 1 and BitsPerSample the
// bit count. Entries of two colours with a black and white palette give
// rs1g, all others rs24RGB; transparent pixels follow CUR_Background. The mask is returned
// even when every pixel is opaque. A CUR_ImageIndex outside the file fails, and so does an
// entry whose bitmap header states a width or height above 256.
void ReadCURStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TRSMask>& AlphaMask, bool IgnoreAlpha);

// Writes an icon file at the stream's position with one entry per element of Sizes (at
// least 1, at most 65535), each a resampled copy of Bitmap (nearest neighbour for rs1g,
// the settings' DefaultResampleFilter otherwise) at BitCount[i] bits: 0 takes IOParams'
// BitsPerSample x SamplesPerPixel, 15 is 24, and the others go through
// BitCountToBitsAndSamples with alpha (1, 4, 8, 32; any other value 24).
//
// With a registered PNG codec, entries are PNG streams when ICO_Format is rsifPNG and
// entries of 256 pixels whatever the format; otherwise bitmap entries of 1, 4, 8, 24 or 32 bits, each with
// its AND mask (set where the alpha channel is below 255). Palettes of 4- and 8-bit entries made from colour
// images start with black, which every pixel whose alpha is below 255 takes; the other 15 or 255 entries come
// from a quantiser. The image is converted on a copy where the entry needs another pixel format (1 bit: rs1g;
// 4 and 8 bits: rs8p with a palette that fits, else rs24RGB; 24 and 32 bits: rs24RGB). Bitmap is never
// changed; IOParams loses its ColorMap, and when Bitmap is not rs24RGB its BitsPerSample and SamplesPerPixel
// become 1.
//
// Directory entries state planes 1 and the entry's bit count, a colour count of 2 or 16
// for 1- and 4-bit entries and 0 otherwise, the data size and offset; a size of 256 is
// stored as 0. Every write is checked: a stream that takes fewer bytes, an abort from the
// progress event or a size outside 1..256 sets the abort flag.
void WriteICOStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams,
                    std::span<const int32_t> BitCount, std::span<const TIOICOSize> Sizes,
                    TProgressRec& Progress);

// One image of a multi-image icon: its bitmap and the parameters that give its depth.
struct TRSIconEntryImage {
    TRSBitmap* Bitmap = nullptr;
    TIOParams* Params = nullptr;
};

// Writes one entry per image at the image's own size (a side of 256 or more gives
// width and height bytes of 0; the readers then take the size from the entry's header) and
// at its parameters' BitsPerSample x SamplesPerPixel (images other than rs24RGB and rs8p
// are written at 1 bit; rs24RGB images whose alpha channel holds values other than 0 and
// 255 at 32 bits). Palettes of 4- and 8-bit entries are wholly the quantiser's. An image
// with a side of 256 or more is written as a PNG entry when a PNG codec is registered.
// The images are never changed; their parameters lose their ColorMap.
void WriteMultiICOStream(TStream& Stream, std::span<const TRSIconEntryImage> Images, TProgressRec& Progress);

// Registers the icon reader and writer and the cursor reader with the I/O component
// (file types 6 and 7); the unregister removes them. The I/O component's icon save writes
// the leading ICO_Sizes pairs whose width is above 0 (the image's own size, at most 256,
// when there is none) with the matching ICO_BitCount values.
void RegisterICOCodecs();
void UnregisterICOCodecs();

// ---------------------------------------------------------------------------
// Icons handed over by the desktop.
//
// An icon is an RGBA image (TRSIconPixels, shellicons.h) with an optional transparency
// mask; it is written into memory as a one-entry icon file (a 32-bit bitmap entry whose AND
// mask is the icon's mask, or alpha 0 where it has none) and read back with ReadICOStream.

// Writes Icon as a one-entry icon file at the stream's position; an empty icon writes
// nothing and gives false. The stream's write error passes to the caller.
bool WriteIconHandleToStream(TStream& Stream, const TRSIconPixels& Icon);
// The same, returning false instead of raising.
bool TryWriteIconHandleToStream(TStream& Stream, const TRSIconPixels& Icon) noexcept;

// Icon becomes Bitmap (rs24RGB) with the icon's transparency as alpha channel. Type as for
// ReadICOStream. False, and Bitmap without alpha channel, for a null or empty icon or when
// the read fails (RSIcoFailLarge on a large icon with little content).
bool IconHandleToBitmap(const TRSIconPixels* Icon, TRSBitmap& Bitmap, int32_t Type);

// The icon the desktop shows for FileName at Size x Size pixels (see LoadFileIconPixels);
// nullptr when there is none.
std::unique_ptr<TRSIconPixels> GetFileShellIcon(const std::string& FileName, int32_t Size = 32);

// The desktop's icon of FileName (32 x 32) into Bitmap through IconHandleToBitmap with no
// check; false when there is none.
bool FileShellIconToBitmap(const std::string& FileName, TRSBitmap& Bitmap);

} // namespace rs
