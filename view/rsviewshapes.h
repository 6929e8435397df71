#pragma once
// The shapes of an image view that are not its layers: the objects of a vector-object view.
// The vector-object library sits beside the libraries that ask (the thumbnail view's morph),
// so it installs its answer here when it is registered.
#include <functional>
#include <vector>

#include "graphics_types.h"

namespace rs {

class TRastrumView;

// Fills Rects with View's object rectangles in index order (bitmap coordinates) and answers
// true; false, Rects untouched, for a view without objects of its own kind.
using TRSViewObjectRectsQuery = std::function<bool(TRastrumView& View, std::vector<TRect>& Rects)>;
// Installs Query (nullptr: no view has such objects).
void SetViewObjectRectsQuery(TRSViewObjectRectsQuery Query);
// Whether View is a vector-object view; its object rectangles into Rects when it is.
bool ViewObjectRects(TRastrumView& View, std::vector<TRect>& Rects);

} // namespace rs
