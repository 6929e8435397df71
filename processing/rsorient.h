#pragma once
// Text orientation and fine skew of scanned pages, read from density profiles (the grey sums
// or white counts of rows and columns, DensityProfiles in rscolour2.h). Lines of text make
// the profile across them swing between dense lines and empty gaps, so the sum of squared
// differences between neighbouring entries (the profile's variation) is large across the
// lines and small along them. The orientation compares the variation of the row profile
// with that of the column profile; the skew turns a work copy of the page through a range
// of small angles and keeps the one whose row profile varies most.
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics_types.h"
#include "rsrowengine.h"

namespace rs {

class TRSBitmap;

// The scale both profiles get (their largest entry becomes this).
constexpr int32_t kOrientProfileNorm = 1000;
// More angles than this in one search are refused: no page needs them, and a resolution
// near 0 would otherwise keep the search busy for ever.
constexpr double kMaxSkewAngles = 100000;

// Sum over i of (Profile[i + 1] - Profile[i])^2; 0 for fewer than two entries.
double ProfileVariation(const std::vector<int32_t>& Profile);

// 0 when the text of columns x1..x2-1, rows y1..y2-1 (clipped) runs horizontally, 90 when
// it runs vertically: 90 only when the column profile varies strictly more than the row
// profile. rs1g and rs24RGB are measured as they are, every other format through an
// rs24RGB copy of the rectangle. 0 for an empty image or rectangle.
int32_t TextOrientation(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The angles FineSkewAngle tries, in degrees: first 0, -Resolution, -2 Resolution, ...,
// then Resolution, 2 Resolution, ..., each while its magnitude stays below Range / 2.
struct TRSSkewSearch {
    double StartingAngle = 0;
    double Resolution = 1;
    int32_t Range = 0;
    bool MaxQuality = false; // work on the page itself instead of a reduced copy
};
// A search can run: finite angles, a resolution above 0 and at most kMaxSkewAngles tries.
bool SkewSearchValid(const TRSSkewSearch& Search);

// The copy the skew is measured on: with MaxQuality an exact copy of the rectangle
// (columns x1..x2-1, rows y1..y2-1, clipped), otherwise the rectangle resampled to
// m = max(width div 8, 256) columns and Trunc(height / width x m) rows (at least 1) in
// rs24RGB with the settings' default resampling filter; a copy that would exceed 2^22
// pixels (a very tall, narrow strip) is reduced further in the same proportion, a side
// stopping at 1 pixel. False when
// the rectangle is empty or the copy cannot be made.
bool MakeSkewWorkCopy(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool MaxQuality,
                      TRSBitmap& Work);

// The score of Work turned by Angle degrees (the bitmap rotation: bilinear for rs24RGB, the
// bit rotation for rs1g; the uncovered corners take Background): the truncated variation
// of the turned image's row profile. Work is not changed. Angle 0 scores Work as it is.
// On the reduced copy a turn of a quarter degree moves a line's ends by about a pixel, so
// leans below about half a degree may read as 0 there; MaxQuality resolves them.
int64_t SkewScore(TRSBitmap& Work, double Angle, TColor Background);

// The colour the turned copies are filled with: the average colour of Work, so the
// uncovered corners of a turned page read like the page itself and add no variation of
// their own (a blank page scores 0 at every angle, whatever its colour).
TColor SkewBackground(TRSBitmap& Work);

// The angle in degrees that best straightens the text lines of the rectangle (rs1g or
// rs24RGB; see TRSSkewSearch): StartingAngle plus the offset of the highest score, the
// first of equal scores in the order tried; a score must beat 0 to count, so a page
// without lines gives StartingAngle. Progress(per cent) follows the tries (first sweep
// Trunc(|a| / Range x 100), second sweep Trunc((|a| + Range / 2) / Range x 100)); when it
// answers false the search stops, Aborted (when given) is set and the result is
// StartingAngle. A refused search (SkewSearchValid) or a copy that cannot be made also
// gives StartingAngle.
double FineSkewAngle(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     const TRSSkewSearch& Search, const TRSRowProgress& Progress, bool* Aborted = nullptr);

} // namespace rs
