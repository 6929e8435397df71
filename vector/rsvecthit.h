#pragma once
// How far a bitmap point lies from a vector object (hit testing): 0 on or inside it, -1 for
// an object of no kind (which beats every other distance).
#include "rsvectobjects.h"

#include <cstdint>

namespace rs {

// Distance from bitmap point (bx, by) of the object's layer to object hobj. BoxInnerSelectable:
// boxes, ellipses and polygons count as filled even with a clear brush. HandleTransparency: a
// transparent pixel of a picture with alpha is not hit (1000).
double ObjectHitDistance(TRSVObjectStore& Store, int32_t hobj, int32_t bx, int32_t by,
                         bool BoxInnerSelectable, bool HandleTransparency);

} // namespace rs
