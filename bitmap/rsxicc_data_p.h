#pragma once
// The built-in colour profiles (generated data, see tests/tools/make_icc_data.py).
#include <cstddef>
#include <cstdint>

namespace rs::iccdata {

extern const uint8_t sRGB[];
extern const size_t sRGB_Size;
extern const uint8_t AdobeRGB1998[];
extern const size_t AdobeRGB1998_Size;
// The CMYK profile as a zlib stream, and its inflated size.
extern const uint8_t CMYKPacked[];
extern const size_t CMYKPacked_Size;
extern const size_t CMYK_Size;

} // namespace rs::iccdata
