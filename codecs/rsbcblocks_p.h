#pragma once
// Decoders of the two 16-byte block codings of DDS textures that the DXT block library does not
// know: BC7 (8-bit RGBA, eight modes) and BC6H (RGB half floats, unsigned or signed, fourteen
// modes). Each call decodes one 4 x 4 block into 16 pixels of R, G, B, A bytes, row by row.
// A block that names a reserved mode decodes as the format prescribes: BC7 as transparent
// black, BC6H as black. Every bit pattern is a valid block: nothing here can fail.
#include <cstdint>

namespace rs {

constexpr int kBcBlockBytes = 16;

// One BC7 block.
void DecodeBC7Block(const uint8_t* Block, uint8_t* Rgba);

// One BC6H block, its half floats (linear light) put in 0..255 as the TIFF reader puts RGB
// float samples: the 1/2.2 gamma applied (negative values of the signed coding as 0), times
// 255, rounded half to even and clamped (rsfloatsamples_p.h). Alpha is 255.
void DecodeBC6HBlock(const uint8_t* Block, bool Signed, uint8_t* Rgba);

// The half float a BC6H block gives for each channel of each pixel (R, G, B per pixel), before
// the mapping to bytes: for tests and for callers that keep the dynamic range.
void DecodeBC6HBlockHalves(const uint8_t* Block, bool Signed, uint16_t* Rgb);

} // namespace rs
