/*
 * Names the 16-bit numbers that open the 12-byte directory entries, so that page writing and page
 * removal agree on them. The constants ascend, which is also the order page removal sorts its
 * copied entries into. Tags whose values are file offsets get special handling there, because the
 * data they point to moves.
 */
#pragma once
// Tag numbers of the TIFF image directory, shared by the TIFF reader and writer.
#include <cstdint>

namespace rs {
namespace tifftag {

inline constexpr uint16_t kNewSubfileType = 254;
inline constexpr uint16_t kImageWidth = 256;
inline constexpr uint16_t kImageLength = 257;
inline constexpr uint16_t kBitsPerSample = 258;
inline constexpr uint16_t kCompression = 259;
inline constexpr uint16_t kPhotometric = 262;
inline constexpr uint16_t kFillOrder = 266;
inline constexpr uint16_t kDocumentName = 269;
inline constexpr uint16_t kImageDescription = 270;
// Page removal rewrites this entry together with kStripByteCounts; without those lengths the
// strips cannot be moved and the entry is dropped.
inline constexpr uint16_t kStripOffsets = 273;
inline constexpr uint16_t kOrientation = 274;
inline constexpr uint16_t kSamplesPerPixel = 277;
inline constexpr uint16_t kRowsPerStrip = 278;
inline constexpr uint16_t kStripByteCounts = 279;
inline constexpr uint16_t kPlanarConfiguration = 284;
inline constexpr uint16_t kPageName = 285;
inline constexpr uint16_t kXPosition = 286;
inline constexpr uint16_t kYPosition = 287;
inline constexpr uint16_t kT4Options = 292;
inline constexpr uint16_t kT6Options = 293;
inline constexpr uint16_t kPageNumber = 297;
inline constexpr uint16_t kTransferFunction = 301;
inline constexpr uint16_t kSoftware = 305;
inline constexpr uint16_t kPredictor = 317;
// Written as all reds, then greens, then blues, with 8-bit values times 257, so 255 becomes 65535.
inline constexpr uint16_t kColorMap = 320;
inline constexpr uint16_t kTileWidth = 322;
inline constexpr uint16_t kTileLength = 323;
inline constexpr uint16_t kTileOffsets = 324;
inline constexpr uint16_t kTileByteCounts = 325;
inline constexpr uint16_t kCleanFaxData = 327;
// Like kExifIFD, points to further directories, which page removal copies recursively.
inline constexpr uint16_t kSubIFDs = 330;
inline constexpr uint16_t kExtraSamples = 338;
inline constexpr uint16_t kSampleFormat = 339;
inline constexpr uint16_t kJPEGTables = 347;
inline constexpr uint16_t kJPEGProc = 512;
inline constexpr uint16_t kJPEGInterchangeFormat = 513;
inline constexpr uint16_t kJPEGInterchangeFormatLength = 514;
inline constexpr uint16_t kJPEGRestartInterval = 515;
inline constexpr uint16_t kYCbCrSubSampling = 530;
inline constexpr uint16_t kImagingAnnot = 32932;
inline constexpr uint16_t kIPTC = 33723;
inline constexpr uint16_t kPhotoshopResources = 34377;
inline constexpr uint16_t kExifIFD = 34665;
inline constexpr uint16_t kICCProfile = 34675;
inline constexpr uint16_t kGPSIFD = 34853;
// A note moved from offset 5000 to 3000 is recorded with displacement -2000 for relocation; zero
// needs none.
inline constexpr uint16_t kMakerNote = 37500;
inline constexpr uint16_t kPhotoshopSourceData = 37724;
inline constexpr uint16_t kInteropIFD = 40965;

} // namespace tifftag
} // namespace rs
