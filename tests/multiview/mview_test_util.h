#pragma once
// Thumbnail views for the tests: laid out at their own size without being shown.
#include <memory>

#include "rsmview.h"

namespace rs::test {

// A W x H view without border and bars that lays itself out as if it sat in a window.
inline std::unique_ptr<TRastrumMView> OffscreenMView(int32_t W, int32_t H) {
    auto v = TRastrumMView::Create();
    v->SetPaintWhenOffScreen(true);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBounds(0, 0, W, H);
    return v;
}

} // namespace rs::test
