#pragma once
// The row colour converter that codecs call through the settings' ConvertColorFunction,
// and the CMYK <-> RGB conversions used wherever CMYK pixels meet RGB ones.
//
// Stored CMYK pixels hold four bytes C, M, Y, K, each 255 minus the ink amount (255 = no
// ink). BGR rows hold B, G, R bytes (the layout of rs24RGB).
//
// The CMYK conversions go through the built-in CMYK profile and the sRGB profile while the
// setting UseCMYKProfile is on (the default) and the profiles can be opened; otherwise
// through simple formulas. The two shared profile objects are made once, on first use,
// under a lock, and only read afterwards: any thread may convert.
#include <cstdint>
#include <functional>

#include "rsdefs.h"
#include "rssettings_types.h"

namespace rs {

class TRSICC;

// ---- the row converter ----

// The colour profiles of an image's parameters object (all may be nullptr): the profile
// the file brought, the fallback profile, and the destination profile.
struct TRSIOParamsProfiles {
    TRSICC* InputICCProfile = nullptr;
    TRSICC* DefaultICCProfile = nullptr;
    TRSICC* OutputICCProfile = nullptr;
};
// Reads the profiles of a parameters object. The I/O subsystem, which owns the parameters
// class, installs it when it starts: the input and default profiles are read as they are
// (never created); the output profile is created holding sRGB on first use.
using TRSIOParamsProfileResolver = std::function<TRSIOParamsProfiles(TIOParams* IOParams)>;
void SetIOParamsProfileResolver(TRSIOParamsProfileResolver Resolver);

// The default of the settings' ConvertColorFunction: converts ImageWidth pixels of
// InputScanline (layout InputColorSpace) into OutputScanline (layout OutputColorSpace).
// The profiles come from IOParams through the installed resolver (none without a
// parameters object or a resolver), called under a lock; then as ConvertColorRow.
// Several threads may convert rows of the same image (the same parameters object) at once:
// the output profile and the transform are made once and shared, and every row gets the
// colours it gets on one thread. Loading or replacing the parameters' profiles while rows
// are converted is not allowed.
void DefaultConvertColor(const void* InputScanline, TRSCMSColorSpace InputColorSpace, void* OutputScanline,
                         TRSCMSColorSpace OutputColorSpace, int32_t ImageWidth, TIOParams* IOParams);

// The conversion with the profiles given.
// 1. The input profile is InputICCProfile, or DefaultICCProfile when that exists and the
//    input profile is missing or not valid.
// 2. When the setting EnableCMS is on, the input profile is valid and not yet applied, the
//    output profile is valid and the input profile accepts the layout (CheckTransform), the
//    row goes through the profile's cached transform to the output profile. The transform
//    stays cached for the next rows.
// 3. Otherwise (or when that transform cannot be made) by formulas: RGB -> BGR swaps,
//    BGR -> BGR copies, BGR -> CMYK, CIELab, Gray8 (the settings' grey weights, per cent) or
//    Gray16 (that grey shl 8); CMYK, CMYK6 (ink amounts in the first four bytes), CIELab,
//    Gray8, Gray16 (high byte), RGB48 (high bytes), RGB48_SE (first byte of each word) and
//    YCbCr (full range: R = Y + 1.402 (Cr - 128), G = Y - 0.34414 (Cb - 128) -
//    0.71414 (Cr - 128), B = Y + 1.772 (Cb - 128), truncated, limited to 0..255) -> BGR. Any other input
//    reaching a CMYK, CIELab, Gray8 or Gray16 output goes through BGR. Pairs still left (RGB, CMYK6, RGB48,
//    RGB48_SE or YCbCr output from another layout) have no conversion: the output row is zero-filled.
// The input row is never written.
void ConvertColorRow(const void* InputScanline, TRSCMSColorSpace InputColorSpace, void* OutputScanline,
                     TRSCMSColorSpace OutputColorSpace, int32_t ImageWidth,
                     const TRSIOParamsProfiles& Profiles);

// ---- CMYK conversions ----

// Makes the shared CMYK and sRGB profile objects and their two transforms (CMYK -> BGR,
// BGR -> CMYK) once; later calls return the first answer. True only when both profiles
// opened and both transforms were made.
bool InitCMYKTransforms();
// Frees the shared profile objects (the bitmap unit's stop); the next CMYK conversion that
// needs them makes them again.
void FreeCMYKTransforms();
// The shared profile objects, nullptr until made.
const TRSICC* SharedCMYKProfile();
const TRSICC* SharedSRGBProfile();

// One stored CMYK pixel (C in the low byte of cmyk) to RGB. Formula: R = C x K div 255,
// G = M x K div 255, B = Y x K div 255.
void CMYKToRGB(uint32_t cmyk, TRGB& rgb);
// A stored CMYK row to a BGR row. With weights (one per pixel, 18-bit fixed point,
// 262144 = 1) each channel d becomes d + floor((s - d) x w / 262144).
void CMYKRowToRGB(const void* src, void* dst, int32_t count, const int32_t* weights);
// The same through the cached CMYK -> BGR transform of profile (made by its InitTransform);
// by the formula when it has none.
void CMYKRowToRGBByProfile(const void* src, void* dst, int32_t count, const TRSICC* profile,
                           const int32_t* weights);
// RGB (R in bits 16..23, G 8..15, B 0..7) to the four stored bytes (C in the low byte).
// Formula: K = max(R, G, B); C = R x 255 div K, M and Y alike; black gives C = M = Y = 255,
// K = 0.
uint32_t RGBToCMYK(int32_t rgb);
// A BGR row to a stored CMYK row.
void RGBRowToCMYK(const void* src, void* dst, int32_t count);

} // namespace rs
