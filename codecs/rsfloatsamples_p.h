#pragma once
// Float samples as the readers deliver them in integers: half floats widened, and RGB floats
// (linear light) put through the 1/2.2 gamma before they are scaled, as the TIFF reader's float
// pages and the DDS reader's BC6H blocks are.
#include <cstdint>

namespace rs {

// An IEEE half-precision value as a float (subnormals, infinities and NaN included).
float HalfToFloat(uint16_t h);

// A linear RGB float sample with the 1/2.2 gamma applied (negative values and NaN as 0; values
// above 1 stay above 1).
double FloatRGBGamma(double V);

// A linear RGB float sample as a byte: the gamma applied, times 255, rounded half to even and
// clamped to 0..255.
uint8_t FloatRGBSampleTo8(double V);

} // namespace rs
