#pragma once
// Feature-line field warp: the in-between frames of a morph. Each frame moves the image a
// growing fraction t of the way from a set of lines drawn on it to the lines they are to
// become; every result pixel takes the source pixel that the lines, weighted by length and
// nearness, carry it back to.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// A line from its start point (X1, Y1) to its end point (X2, Y2), in pixels.
struct TRSMorphLine {
    int32_t X1 = 0;
    int32_t Y1 = 0;
    int32_t X2 = 0;
    int32_t Y2 = 0;
};

// The formats a warp takes its source in (rs24RGB); the component warps a converted copy of
// an image in another.
const TRSPixelFormatSet& MorphSourceFormats();

// The warp of one frame. For every pixel X of Dest and every usable line i, with P, Q the
// line interpolated at T between SrcLines[i] and DstLines[i] (L its length) and P', Q' the
// source line (L' its length):
//   u = (X - P).(Q - P) / L^2, v = (X - P).(-(Q - P).y, (Q - P).x) / L,
//   X'_i = P' + u (Q' - P') + v (-(Q' - P').y, (Q' - P').x) / L',
//   d = |X - P| for u <= 0, |X - Q| for u >= 1, else |v|,  w = (L^0.75 / (0.001 + d))^2;
// the pixel takes the source pixel at Trunc(X + sum w (X'_i - X) / sum w + 0.5), limited to
// the image. Lines whose source line or interpolated line has length 0 are left out (they
// would divide by zero); with no usable line the frame is a copy of the source. T = 0 gives
// the source itself; T = 1 the full warp onto DstLines.
// Source: a non-empty rs24RGB bitmap; Dest is (re)allocated to its size and format. Lines
// beyond the shorter of the two arrays are not used. Rows run in bands on the row engine
// (same bytes for any band count). False, Dest untouched, for another source format, an
// empty source, a T outside 0..1 or a failed allocation.
bool MorphWarpFrame(TRSBitmap& Source, std::span<const TRSMorphLine> SrcLines,
                    std::span<const TRSMorphLine> DstLines, double T, TRSBitmap& Dest);

// Appends FramesCount - 1 new frames, frame f (1 .. FramesCount - 1) warped at
// t = f / FramesCount (MorphWarpFrame), to Frames in order; the caller owns them. Nothing
// for FramesCount < 2. LineCount lines of each array are used (limited to the shorter
// array; a negative count counts as 0, which gives copies). False, and nothing appended,
// when the source is refused (see MorphWarpFrame) or a frame cannot be allocated; true
// otherwise.
bool CreateMorphWarpFrames(TRSBitmap& Source, std::span<const TRSMorphLine> SrcLines,
                           std::span<const TRSMorphLine> DstLines,
                           std::vector<std::unique_ptr<TRSBitmap>>& Frames, int32_t FramesCount,
                           int32_t LineCount);

// Whether the warp may use the processor's vector instructions (default: when it has them).
// Both ways give identical frames; tests switch it off to check the plain loop too. Not meant
// to be changed while frames are made.
void SetMorphSimdEnabled(bool Enabled);
bool MorphSimdEnabled();

} // namespace rs
