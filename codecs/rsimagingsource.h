#pragma once
// Bitmaps in memory as sources of our imaging layer, the layer's format converter (colour
// reduction to a palette with dithering) and its scaler. All three are our own code over the
// bitmap library: the quantiser, the pixel-format conversions and the resampling kernels
// (bitmap/rsresample.h maps the scaler's modes to them).
//
// Palette types (TRSWICFormatConverter::PaletteType), with the palettes they give:
//   0 custom        the palette set with SetPalette (the conversion fails without one)
//   1 optimal       the quantiser's palette of the image, at most 256 entries (the image's own
//                   colours when it has no more than 256)
//   2 black/white   2 entries       3 halftone 8     8 (2 levels a channel)
//   4 halftone 27  27 (3 levels)    5 halftone 64   64 (4 levels)
//   6 halftone 125 125 (5 levels)   7 halftone 216 216 (6 levels, the web palette)
//   8 halftone 252 252 (6 red, 7 green, 6 blue levels)
//   9 halftone 256 256 (8 red, 8 green, 4 blue levels)
//  10 grey 4        4 grey levels   11 grey 16  16   12 grey 256  256
// Levels are spread evenly over 0..255 (level i of n: Round(i x 255 / (n - 1))). Any other
// palette type fails the conversion to rs8p.
// Dither types (DitherType): 0 none (each pixel takes the nearest entry), 1, 2, 3 ordered
// with the 4 x 4, 8 x 8 and 16 x 16 Bayer matrices, 4 and 5 the 4 x 4 and 8 x 8 spirals
// (thresholds growing outward from the cell's centre), 6 and 7 the dual spirals (two spirals
// of half the size on the cell's diagonals), 8 error diffusion (serpentine Floyd-Steinberg);
// any other type fails the conversion. A matrix moves every channel by up to half the
// palette's step before the nearest entry is taken. "Nearest" is the smallest sum of squared
// channel differences, the first entry on ties. Dithering applies to the rs8p and rs1g
// targets (rs1g always maps onto black and white); the other targets are the bitmap
// library's own conversions.
#include <cstdint>
#include <span>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

class TRSBaseBitmap;
class TRSBitmap;

// The pixel layouts a bitmap source presents.
enum class TRSWICPixelFormat : uint8_t {
    wpfUnknown,
    wpfBlackWhite,
    wpf1bppIndexed,
    wpf8bppIndexed,
    wpf8bppGray,
    wpf16bppGray,
    wpf24bppBGR,
    wpf32bppBGRA,
    wpf32bppRGBA,
    wpf48bppRGB,
    wpf32bppCMYK,
};

// Status codes of the source calls.
inline constexpr uint32_t kWICSuccess = 0;
inline constexpr uint32_t kWICNotImplemented = 0x80004001;
inline constexpr uint32_t kWICInvalidArgument = 0x80070057;
inline constexpr uint32_t kWICPaletteUnavailable = 0x88982F45;

// The bitmap format of a source layout; Alpha tells whether the layout carries alpha
// (rs8p: whether the palette does, which ours never does).
TRSPixelFormat WICPixelFormatToRS(TRSWICPixelFormat Format, bool& Alpha);
// The layout a bitmap format is presented in; raises ERSException "Unsupported pixel format"
// for rsNull, rs32f, rsCIELab and rs32RGB.
TRSWICPixelFormat RSPixelFormatToWIC(TRSPixelFormat Format);

// A bitmap (with an optional alpha bitmap of its size) as a source. Neither is owned.
class TRSWICBitmapWrapper {
  public:
    TRSWICBitmapWrapper(TRSBaseBitmap* Bitmap, TRSBaseBitmap* Alpha);

    void GetSize(uint32_t& Width, uint32_t& Height) const;
    // rs24RGB with an alpha bitmap is wpf32bppBGRA; formats without a layout answer
    // kWICNotImplemented.
    uint32_t GetPixelFormat(TRSWICPixelFormat& Format) const;
    // The global settings' default resolution.
    void GetResolution(double& DpiX, double& DpiY) const;
    // rs8p: PaletteUsed entries; other formats answer kWICPaletteUnavailable.
    uint32_t CopyPalette(std::vector<TRGB>& Palette) const;
    // Rows of Rect (nullptr: the whole bitmap; right and bottom exclusive) into Buffer at
    // row x Stride. A rectangle outside the bitmap, a stride shorter than a row of the
    // rectangle or a buffer shorter than its rows answer kWICInvalidArgument and write
    // nothing. rs1g copies the rectangle's bits from bit 0 of each buffer row, rs24RGB with
    // alpha B, G, R, A a pixel, rsCMYK complemented bytes, the others their bytes.
    uint32_t CopyPixels(const TRect* Rect, uint32_t Stride, uint32_t BufferSize, uint8_t* Buffer) const;

  private:
    TRSBaseBitmap* m_bitmap;
    TRSBaseBitmap* m_alpha;
};

class TRSWICBaseFunctionality : public TObject {
  public:
    // Our own layer is always there.
    bool IsAvailable() const { return true; }
};

class TRSWICFormatConverter : public TRSWICBaseFunctionality {
  public:
    uint32_t PaletteType() const { return m_paletteType; }
    void SetPaletteType(uint32_t v) { m_paletteType = v; }
    uint32_t DitherType() const { return m_ditherType; }
    void SetDitherType(uint32_t v) { m_ditherType = v; }

    // The custom palette (palette type 0), at most 256 entries; an empty list clears it.
    void SetPalette(std::span<const TRGB> Palette);
    const std::vector<TRGB>& Palette() const { return m_palette; }

    // Converts Source (with its alpha channel, which the targets drop) into Dest in
    // DestPixelFormat. Raises ERSException "Unsupported pixel format" for a target without a
    // layout. False (Dest untouched) for an empty source, an unknown palette or dither type,
    // palette type 0 without a palette, or a source format without a layout. With
    // CheckParametersOnly nothing is converted. Progress: Trunc(row x 100 / height), reported
    // when it changes. Source is never changed.
    bool Convert(TRSBitmap& Source, TRSBitmap& Dest, TRSPixelFormat DestPixelFormat, bool CheckParametersOnly,
                 const TRSProgressEvent& OnProgressFunction = nullptr, TObject* OnProgressSender = nullptr);

    // The palette a palette type gives for Source (type 1 quantises it); false for an unknown
    // type or type 0 without a palette.
    bool PaletteFor(TRSBitmap& Source, std::vector<TRGB>& Palette) const;

  private:
    uint32_t m_paletteType = 1;
    uint32_t m_ditherType = 0;
    std::vector<TRGB> m_palette;
};

class TRSWICBitmapScaler : public TRSWICBaseFunctionality {
  public:
    // Resizes Source (with SourceAlpha of its size, or none) to Width x Height into Dest, in
    // Source's format; Mode 0 nearest neighbour, 1 linear, 2 cubic, 3 area average, 4 high
    // quality cubic, each exactly our resampler's kernel of the rfWIC* filter. DestAlpha, when
    // given, receives the resized alpha (opaque without SourceAlpha); it may be Dest's own
    // alpha channel. False for an empty source, a side below 1 or another mode.
    bool Resample(TRSBitmap& Source, TRSBitmap* SourceAlpha, TRSBitmap& Dest, TRSBitmap* DestAlpha,
                  int32_t Width, int32_t Height, uint32_t Mode,
                  const TRSProgressEvent& OnProgressFunction = nullptr, TObject* OnProgressSender = nullptr);
};

// The scaler mode of a filter: 1 rfWICLinear, 2 rfWICCubic, 3 rfWICFant, 4 rfWICCubicHQ,
// 0 (nearest neighbour) for every other filter.
uint32_t WICScalerMode(TResampleFilter Filter);

// Resizes Source (with SourceAlpha) to Dest's current width and height through the scaler,
// with the mode of Filter and no destination alpha.
bool WICResample(TRSBitmap& Source, TRSBitmap& Dest, TRSBitmap* SourceAlpha, TObject* OnProgressSender,
                 const TRSProgressEvent& OnProgressFunction, TResampleFilter Filter);

} // namespace rs
