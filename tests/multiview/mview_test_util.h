#pragma once
// Thumbnail views for the tests: laid out at their own size without being shown.
#include <memory>
#include <string>
#include <vector>

#include "graphics.h"
#include "qtapp.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsstreamrecords.h"
#include "rsviewgestures.h"
#include "rsxtransitions.h"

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

// A shown 4-column grid (4 x 108 + 10 by 330) of entries named Names (loaded when shown),
// nothing selected.
inline std::unique_ptr<TRastrumMView> ShownGrid(const std::vector<std::string>& Names, bool Multi = true) {
    auto v = OffscreenMView(4 * 108 + 10, 330);
    v->SetEnableMultiSelect(Multi);
    for (const std::string& n : Names)
        v->AppendImage(n, true, false);
    v->Show();
    ProcessGuiEvents(20);
    v->Deselect();
    return v;
}

// A gesture message as the window passes it on.
inline TGestureInfo GestureStep(uint32_t Id, uint32_t Flags, uint64_t Argument, TPoint At = {}) {
    TGestureInfo g;
    g.ID = Id;
    g.Flags = Flags;
    g.Arguments = Argument;
    g.Location = At;
    return g;
}

} // namespace rs::test
