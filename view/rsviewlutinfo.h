#pragma once
// The image view's coordinate tables as they stand (TRastrumView::LutInfo): tests and the
// viewers that check a layout read them without anything else of the view.
#include <cstdint>
#include <vector>

namespace rs {

// An axis whose tables would pass TRSViewAxis::WholeTableEntries holds none: its vectors are
// empty and its window pointers null, and the conversions compute each entry.
struct TRSViewLutInfo {
    const std::vector<int32_t>* GXScr2Bmp;
    const std::vector<int32_t>* GYScr2Bmp;
    const std::vector<int32_t>* GXBmp2Scr;
    const std::vector<int32_t>* GYBmp2Scr;
    const int32_t *XScr2Bmp, *YScr2Bmp, *XBmp2Scr, *YBmp2Scr;
    int32_t XScr2BmpSize, YScr2BmpSize, XBmp2ScrSize, YBmp2ScrSize;
    int32_t o1x, o1y, o2x, o2y, rx, ry;
};

} // namespace rs
