// A first text measurement through the back end, so that the first real text drawing is
// quick (fonts loaded, layout caches warm).
#include "graphics.h"
#include "rsgdiplus.h"

namespace rs {

void WarmUpGDIPlusText(TCanvas* Canvas) {
    if (GDIPlusRunsAsLibrary() || !Canvas || !Canvas->Bitmap())
        return;
    try {
        TRSCanvas c(Canvas, true, true, nullptr);
        (void)c.TextWidth(" ");
    } catch (...) {
        // Only a warm-up: any failure shows again, and is reported, when text is drawn.
    }
}

} // namespace rs
