#pragma once
// Staircase smoothing: polygons traced along pixel borders (every step one pixel,
// horizontal or vertical) become polygons of long straight segments that pass within half
// a pixel of every step they cover. The corridor test is strict and every vertex is
// searched among up to 16 anchors.
#include <cstdint>
#include <span>
#include <vector>

#include "graphics_types.h"

namespace rs {

// One point of a traced polygon and the code of the step from it to the next point (the
// last point steps to the first): for a step that keeps x, 2 when y increases, else -2; for
// a step that changes x, 1 when y increases, else -1 (left and right at the same y are both
// -1).
struct TRSJaggedPoint {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Code = 0;
};

// The step code from one point to the next.
int32_t JaggedStepCode(const TPoint& From, const TPoint& To);

// Smooths the closed polygon into Out, in 1/32 pixel; Out.size() is the capacity. Returns
// the number of vertices, or -1 as soon as that number reaches the capacity (so at most
// capacity - 1 vertices are returned; callers pass the number of input points). Also -1
// for input that is no staircase: a code other than +-1 and +-2, or a coordinate beyond
// +-2^22 pixels. Nothing is allocated per vertex.
int32_t SmoothJaggedPolygon(std::span<const TRSJaggedPoint> Points, std::span<TPoint> Out);

// What the layers do with a traced outline (pixel points): codes from each point to the
// next, smoothing with the number of points as the capacity, vertices divided by 32
// (truncated towards zero). When more than 2 vertices come back they replace Points
// (repeated neighbours dropped) and the result is true; otherwise Points stays.
bool SmoothJaggedPoints(std::vector<TPoint>& Points);

} // namespace rs
