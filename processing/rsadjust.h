#pragma once
// Bitmap-level colour adjustments, channel images and measurements used by the processing
// component (and directly by preview dialogs, without frame or undo).
//
// Workers take the bitmap, a half-open rectangle (x1, y1 inclusive, x2, y2 exclusive; clipped
// to the bitmap) and an optional progress function told how many rows are done (returning
// false stops the work; progress is reported on the calling thread only). The colour workers
// take rs24RGB and rs32RGB (the fourth byte is kept) and do nothing for other formats; each
// answers false only when it was stopped.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "rsdefs.h"
#include "rsrowengine.h"

namespace rs {

class TRSBitmap;
class TRSMask;

// ---- per-channel tables ----
struct TRSChannelTables {
    std::array<uint8_t, 256> R{}, G{}, B{};
    static TRSChannelTables Identity();
    bool IsIdentity() const;
};
// Replaces red, green and blue of every pixel of the rectangle by T.R[r], T.G[g], T.B[b].
bool ApplyChannelTables(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        const TRSChannelTables& T, const TRSRowProgress& Progress = {});

// The tables of the table-driven adjustments.
TRSChannelTables ContrastTables(double vv, int32_t mR, int32_t mG, int32_t mB);
TRSChannelTables IntensityTables(int32_t r, int32_t g, int32_t b);
TRSChannelTables Threshold2Tables(int32_t Lo, int32_t Hi, bool Red, bool Green, bool Blue);
// Empty (identity) when HiThresh, each channel raised to 1, equals LoThresh.
TRSChannelTables HistEqualizeTables(TRGB LoThresh, TRGB HiThresh);
TRSChannelTables LevelsTables(int32_t Shadow, int32_t MidTone, int32_t Highlight, int32_t OutShadow,
                              int32_t OutHighlight);

// ---- workers ----
bool HSLvarBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t oHue,
                  int32_t oSat, int32_t oLum, const TRSRowProgress& Progress = {});
bool HSVvarBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t oHue,
                  int32_t oSat, int32_t oVal, const TRSRowProgress& Progress = {});
// Centres mR, mG, mB (the mean colour of the whole image).
bool ContrastBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double vv, int32_t mR,
                    int32_t mG, int32_t mB, const TRSRowProgress& Progress = {});
bool IntensityRGBAllBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r,
                           int32_t g, int32_t b, const TRSRowProgress& Progress = {});
// Per channel: v <= Down -> DownVal; then v > Up -> UpVal. Limits (0,0,0)..(255,255,255)
// change nothing.
bool ThresholdBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB DownLimit,
                     TRGB UpLimit, TRGB DownVal, TRGB UpVal, const TRSRowProgress& Progress = {});
bool Threshold2Bitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Lo,
                      int32_t Hi, bool Red, bool Green, bool Blue, const TRSRowProgress& Progress = {});
// rs24RGB only: spreads the grey levels of the whole image evenly, the rectangle changes.
bool HistAutoEqualizeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            const TRSRowProgress& Progress = {});
bool HistEqualizeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB LoThresh,
                        TRGB HiThresh, const TRSRowProgress& Progress = {});
bool AdjustLevelsBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Shadow,
                        int32_t MidTone, int32_t Highlight, int32_t OutShadow, int32_t OutHighlight,
                        const TRSRowProgress& Progress = {});
// Pixels whose three channels lie within Begin..End (inclusive) become CastColor.
bool CastColorRangeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRGB BeginColor,
                          TRGB EndColor, TRGB CastColor, const TRSRowProgress& Progress = {});
// Answers the number of matching pixels (-1 when stopped). Hue ranges do not wrap.
int64_t MatchHSVRangeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t HueBegin, int32_t HueEnd, int32_t SatBegin, int32_t SatEnd,
                            int32_t ValBegin, int32_t ValEnd, bool ColorizeMatched, TRGB MatchColor,
                            bool ColorizeNonMatched, TRGB NonMatchColor, const TRSRowProgress& Progress = {});
bool SepiaBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Depth,
                 const TRSRowProgress& Progress = {});
// rs24RGB: pixels of alpha 0 become Color.
void PaintTransparentPixels(TRSBitmap& Bitmap, TRGB Color);
void InvertBytes(uint8_t* Buffer, int64_t Count);

// ---- channel images (rs24RGB sources; the target becomes rs24RGB of the same size) ----
// Pos: byte position in the pixel (0 blue, 1 green, 2 red; outside 0..2 red).
bool RGBChannelBitmap(TRSBitmap& Src, TRSBitmap& Dst, int32_t Pos);
// Ch: 1 saturation, 2 value, other hue; each scaled to 0..255.
bool HSVChannelBitmap(TRSBitmap& Src, TRSBitmap& Dst, int32_t Ch);
// Ch: 0 C, 1 M, 2 Y, other K: the stored CMYK byte of the pixel.
bool CMYKChannelBitmap(TRSBitmap& Src, TRSBitmap& Dst, int32_t Ch);
// The formats of channel images (those made above, and those MergeRGBChannels takes).
const TRSPixelFormatSet& ChannelImageFormats();
// Raises "Bitmaps are not 24bit" unless R, G and B are channel images, and "Bitmaps are not
// same size" unless their sizes agree.
void CheckRGBChannels(TRSBitmap& R, TRSBitmap& G, TRSBitmap& B);
// Replaces Dst by red from R's pixel means, green from G's, blue from B's. Raises
// "Bitmaps are not 24bit" / "Bitmaps are not same size".
void MergeRGBChannels(TRSBitmap& Dst, TRSBitmap& R, TRSBitmap& G, TRSBitmap& B);

// ---- measurements ----
// Mean colour of the pixels of the rectangle counted by the mask (image coordinates of the
// pixel offset by the mask's box corner; no mask or an empty one counts all). rs24RGB only.
TRGB AverageRGBExact(TRSBitmap& Bitmap, TRSMask* Mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A grid of about SampleCount samples; HueSpread receives the spread of their hues.
TRGB AverageRGBSampled(TRSBitmap& Bitmap, TRSMask* Mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       bool Circular, int32_t SampleCount, int32_t& HueSpread);
// Standard deviation of blue, green and red (memory order) around the whole image's means.
std::array<double, 3> ChannelStdDev(TRSBitmap& Bitmap, TRSMask* Mask, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2);
double MeanStdDev(TRSBitmap& Bitmap, TRSMask* Mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Mean of the truncated row means of the whole bitmap. False (and 128 each) when the pixels
// could not be read.
bool AverageRGB(TRSBitmap& Bitmap, int32_t& R, int32_t& G, int32_t& B);

struct THistogramItem {
    uint32_t R = 0, G = 0, B = 0, Gray = 0, Hue = 0;
};
using TRSHistogram = std::vector<THistogramItem>;
enum class TRSHistogramItem : uint8_t { rshcRed, rshcGreen, rshcBlue, rshcGray, rshcHue };
using TRSHistogramContent = TSet<TRSHistogramItem, 8>;
// Counts the pixels of columns x1..x2-1, rows y1..y2-1 (selected by Mask when it is given
// and not empty). Length: 360 for hue alone, 65,536 for rs16g, else 256.
void CalcHistogram(TRSBitmap& Bitmap, int32_t x1, int32_t y1, TRSHistogram& Hist, TRSHistogramContent Content,
                   TRSMask* Mask, int32_t y2, int32_t x2);
// Alpha bytes at most MaxAlpha (0 without alpha channel).
int64_t CountTransparentPixels(TRSBitmap& Bitmap, uint8_t MaxAlpha);
// Same size, same alpha presence and the same pixels (bits beyond the width not compared).
bool BitmapsEqual(TRSBitmap& A, TRSBitmap& B);

// ---- skew of a scanned page ----
// Hough vote of the black pixels (clear bits) of an rs1g bitmap over AngleRange degrees
// around the horizontal; the skew in degrees. 0 for other formats, a precision (cut to
// tenths) outside 0.1 .. 1 or a range outside 0 .. 180. Progress gets per cent of rows.
double HoughSkewAngle(TRSBitmap& Bitmap, const TRSRowProgress& Progress, int32_t AngleRange,
                      double Precision);
// The Hough step on Bitmap, resampled to ResampleWidth first (ResampleWidth < 1 or the
// width: as it is). Works on rs1g pages without edge detection; other inputs answer 0.
double DetectSkewAngle(TRSBitmap& Bitmap, int32_t ResampleWidth, int32_t AngleRange,
                       const TRSRowProgress& Progress, bool EdgeDetect, double Precision);

} // namespace rs
