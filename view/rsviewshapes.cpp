/*
 * Holds one replaceable callback, shared program-wide, through which a view's object rectangles
 * are looked up.
 */
#include "rsviewshapes.h"

#include <utility>

namespace rs {

namespace {

TRSViewObjectRectsQuery& InstalledObjectRectsQuery() {
    static TRSViewObjectRectsQuery q;
    return q;
}

} // namespace

void SetViewObjectRectsQuery(TRSViewObjectRectsQuery Query) {
    InstalledObjectRectsQuery() = std::move(Query);
}

bool ViewObjectRects(TRastrumView& View, std::vector<TRect>& Rects) {
    const TRSViewObjectRectsQuery& q = InstalledObjectRectsQuery();
    // Calling an empty std::function throws, so with none installed this answers false, Rects
    // untouched.
    return q && q(View, Rects);
}

} // namespace rs
