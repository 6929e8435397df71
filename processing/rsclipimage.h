#pragma once
// Images on the clipboard: the formats the processing component writes and reads, and the
// one decoder of clipboard blocks. A block comes from any program on the desktop, so every
// size in it is checked against the block before anything is allocated.
#include <cstdint>
#include <vector>

namespace rs {

class TRSBitmap;

// The raw bitmap record of the library ("RASTRUM RAW FORMAT").
uint32_t RastrumRawClipboardFormat();
// The layer stream ("RASTRUM LAYER FORMAT"; written and read once the layers exist).
uint32_t RastrumLayerClipboardFormat();
// A PNG file, under the name other programs of the desktop use ("image/png").
uint32_t PNGClipboardFormat();

// What a decoded block said besides the pixels.
struct TRSClipImageInfo {
    int32_t DpiX = 0; // 0: not stated
    int32_t DpiY = 0;
};

// Decodes a block of Format (the raw record, a packed DIB, or PNG when a PNG codec is
// registered with the I/O component) into Dest. False, with Dest unchanged, for another
// format or a block that is malformed, truncated or lies about its sizes.
bool DecodeClipboardImage(uint32_t Format, const std::vector<uint8_t>& Block, TRSBitmap& Dest,
                          TRSClipImageInfo* Info = nullptr);

} // namespace rs
