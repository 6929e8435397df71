#pragma once
// An image view that loads its image on workers of its I/O component, in a window or not: a
// view in a window gets the workers' notices and handed work through the event loop, any
// other view when it waits for its image.
#include <memory>

#include "rastrumio.h"
#include "rastrumview.h"

namespace rs::test {

inline std::unique_ptr<TRastrumView> AsyncLoadingView(bool Windowed) {
    auto v = TRastrumView::Create();
    if (Windowed) {
        v->SetBounds(0, 0, 120, 90);
        v->Show();
    }
    v->SetAsyncLoading(true);
    v->IO().SetAsyncMode(true);
    return v;
}

inline const char* ViewPlace(bool Windowed) {
    return Windowed ? "in a window" : "without a window";
}

} // namespace rs::test
