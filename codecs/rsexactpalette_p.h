#pragma once
// The exact palette of an image that has few colours: what the palette writers use before
// they reduce colours, so that an image of at most 2^bits colours (a loaded palette image,
// a two-colour image that is not black and white, a 1-bit image with a mask) is written
// with exactly its colours and the alpha of each. Private to codecs/.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "rsdefs.h"

namespace rs {
class TIOParams;
class TRSBitmap;
class TRSMask;
class TRSQuantizer;
} // namespace rs

namespace rs::codec_detail {

// The alpha row of an image row (8 bits a pixel); an empty function: the image is opaque.
using TAlphaRows = std::function<const uint8_t*(int32_t Row)>;

// How the alpha of the pixels enters the palette.
enum class TExactAlpha : uint8_t {
    Keep,   // an entry is a colour and its alpha; the image's alpha is kept exactly
    Binary, // pixels whose alpha is not 255 share one transparent index past the colours
    Ignore, // the alpha is not looked at
};

class TExactPalette {
  public:
    // The entries in index order, and the alpha of each (255 for opaque ones).
    const std::vector<TRGB>& Colours() const { return fColours; }
    const std::vector<uint8_t>& Alpha() const { return fAlpha; }
    int32_t Count() const { return static_cast<int32_t>(fColours.size()); }
    // True when an entry is not opaque (TExactAlpha::Keep).
    bool Translucent() const;
    // True when a pixel is transparent (TExactAlpha::Binary); its index is Count().
    bool HasTransparent() const { return fHasTransparent; }
    int32_t TransparentIndex() const { return Count(); }
    // True when the two entries are black and white, opaque (the 1-bit grey layout).
    bool IsBlackWhite() const;
    // True when every entry is a grey.
    bool AllGrey() const;
    // The smallest of 1, 2, 4 and 8 bits whose indices cover Entries entries.
    static int32_t BitsFor(int32_t Entries);

    // The indices of one row of the source: its scan line and its alpha row (nullptr when
    // opaque), one byte per pixel into Out. Safe to call from several threads.
    void MapRow(const void* SrcRow, const uint8_t* AlphaRow, int32_t Width, uint8_t* Out) const;

  private:
    friend std::optional<TExactPalette> FindExactPalette(TRSBitmap&, const TAlphaRows&, TExactAlpha, int32_t,
                                                         std::span<const TRGB>);
    static uint32_t Key(TRGB C, uint8_t A) {
        return uint32_t{C.b} | uint32_t{C.g} << 8 | uint32_t{C.r} << 16 | uint32_t{A} << 24;
    }
    int32_t Find(uint32_t Key) const;
    void Insert(uint32_t Key, uint8_t Index);

    std::vector<TRGB> fColours;
    std::vector<uint8_t> fAlpha;
    bool fHasTransparent = false;
    TExactAlpha fRule = TExactAlpha::Keep;
    int32_t fFormat = 0;              // the source's pixel format (TRSPixelFormat)
    std::vector<TRGB> fSourcePalette; // rs8p sources
    std::vector<uint32_t> fSlotKeys;  // open-addressed key table (1024 slots)
    std::vector<int16_t> fSlotIndex;  // -1 for an empty slot
};

// The exact palette of Source (rs1g, rs8g, rs8p or rs24RGB; other formats give none) when
// it needs at most Limit entries (Binary: Limit colours besides the transparent index).
// AlphaRows gives the alpha of each row. When every entry
// is found among Preferred (the palette the reader left, at most Limit entries), the
// entries keep that order and the palette is Preferred itself; otherwise the entries come
// in order of first appearance.
std::optional<TExactPalette> FindExactPalette(TRSBitmap& Source, const TAlphaRows& AlphaRows,
                                              TExactAlpha Rule, int32_t Limit,
                                              std::span<const TRGB> Preferred = {});

// The transparency a writer stores, one byte a pixel, read in place: the rows of a selection
// mask, or those of a bitmap's alpha channel (no copy of it is made for the writer). A mask
// of one bit a pixel and a channel in another layout than rs8g have no bytes.
class TAlphaPlane {
  public:
    TAlphaPlane() = default;
    explicit TAlphaPlane(TRSMask* Mask) : fMask(Mask) {}
    explicit TAlphaPlane(TRSBitmap* Channel) : fChannel(Channel) {}

    explicit operator bool() const { return fMask || fChannel; }
    // Whether the rows are of one byte a pixel.
    bool HasBytes() const;
    // Whether the rows exist (a mask's are made on first use).
    bool HasRows() const;
    int32_t Width() const;
    int32_t Height() const;
    // The flag that says every value is 255, as it stands (the values are not looked at).
    bool Full() const;
    // Row Y (0 = top), Width bytes; nullptr outside.
    const uint8_t* Row(int32_t Y) const;
    // The alpha channel read, or nullptr (none, or a mask, which is always in memory): what
    // RowsMayBand decides on before the rows are read from several threads.
    const TRSBitmap* Channel() const { return fChannel; }

  private:
    TRSMask* fMask = nullptr;
    TRSBitmap* fChannel = nullptr;
};

// The rows of a bitmap's alpha channel, or of an alpha plane of 8 bits at the image's size;
// an empty function when there is none or it is full.
TAlphaRows AlphaRowsOf(TRSBitmap& Bitmap);
TAlphaRows AlphaRowsOf(const TAlphaPlane& Alpha, int32_t Width, int32_t Height);

// The Count-entry palette of an opaque image for a palette writer: its exact colours when
// it has at most Count (Exact, kept when already found), in the order of the ColorMap of
// Params when that holds them, else a quantiser's (Quantizer). The colours go into Palette.
void ChoosePalette(TRSBitmap& Source, const TIOParams& Params, int32_t Count, std::span<TRGB> Palette,
                   std::optional<TExactPalette>& Exact, std::unique_ptr<TRSQuantizer>& Quantizer);

// The indices of an opaque 24-bit row by the palette ChoosePalette chose: the exact
// palette's when there is one, else the quantiser's.
void MapOpaqueRow(const std::optional<TExactPalette>& Exact, const TRSQuantizer* Quantizer, const TRGB* Row,
                  int32_t Width, uint8_t* Out);

// Packs Count indices of Bits bits (1, 2, 4 or 8) most significant bit first; the bits after
// the last index are 0.
void PackIndices(const uint8_t* Values, int32_t Count, int32_t Bits, uint8_t* Out);

} // namespace rs::codec_detail
