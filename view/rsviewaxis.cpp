#include "rsviewaxis.h"

#include <algorithm>
#include <limits>

#include "rsmath.h"

namespace rs {

namespace {

// The lowest x in [0, Limit) with f(x) >= Target for a non-decreasing f, Limit when none; the
// search starts at an estimate and walks the few steps the rounding leaves.
template <class F> int32_t FirstReaching(int32_t Target, int32_t Limit, double Estimate, F f) {
    int32_t x = static_cast<int32_t>(std::clamp<double>(Estimate, 0, Limit));
    while (x > 0 && f(x - 1) >= Target)
        --x;
    while (x < Limit && f(x) < Target)
        ++x;
    return x;
}

} // namespace

TRSViewAxis::TRSViewAxis(double Zoom, int32_t ZoomedSize, int32_t Extent, int32_t LayersSize) : fZoom(Zoom) {
    constexpr int64_t most = std::numeric_limits<int32_t>::max() - 2;
    // Worked in reals and 64 bits: the layers may reach 2^28 pixels, a hundred times that is
    // no Int32.
    fClientSpan = static_cast<int32_t>(std::min<int64_t>(int64_t{ZoomedSize} + Extent + 1, most));
    fBitmapSpan =
        std::min(TruncToInt32(fClientSpan * 100.0 / Zoom), std::numeric_limits<int32_t>::max() - 1) + 1;
    fClientEntries = fClientSpan + 1;
    fBitmapEntries = fBitmapSpan + 1;
    fLastColumn = std::max(LayersSize - 1, 0);
}

int32_t TRSViewAxis::OffsetOf(int32_t c) const {
    return TruncToInt32(c * fZoom / 100);
}

int32_t TRSViewAxis::ColumnOf(int32_t s) const {
    return TruncToInt32(s * 100.0 / fZoom);
}

int32_t TRSViewAxis::Column(int32_t s) const {
    if (s < 0 || s >= fClientEntries)
        return 0;
    if (fZoom > 100)
        return s < fClientSpan ? std::min(ColumnOf(s), fLastColumn) : 0;
    const int32_t c =
        FirstReaching(s, fBitmapSpan, s * 100.0 / fZoom, [this](int32_t x) { return OffsetOf(x); });
    return c < fBitmapSpan && OffsetOf(c) == s ? std::min(c, fLastColumn) : 0;
}

int32_t TRSViewAxis::Offset(int32_t c) const {
    if (c < 0 || c >= fBitmapEntries)
        return 0;
    if (fZoom <= 100)
        return c < fBitmapSpan ? OffsetOf(c) : 0;
    const int32_t s =
        FirstReaching(c, fClientSpan, c * fZoom / 100, [this](int32_t x) { return ColumnOf(x); });
    return s < fClientSpan && ColumnOf(s) == c ? s : 0;
}

void TRSViewAxis::Fill(std::vector<int32_t>& ClientToBitmap, std::vector<int32_t>& BitmapToClient) const {
    ClientToBitmap.assign(static_cast<size_t>(fClientEntries), 0);
    BitmapToClient.assign(static_cast<size_t>(fBitmapEntries), 0);
    // From the far end down, so that the lowest column of a client offset (the lowest offset
    // of a column) is the one kept.
    if (fZoom <= 100) {
        for (int32_t c = fBitmapSpan - 1; c >= 0; --c) {
            const int32_t s = OffsetOf(c);
            BitmapToClient[static_cast<size_t>(c)] = s;
            if (s < fClientEntries)
                ClientToBitmap[static_cast<size_t>(s)] = std::min(c, fLastColumn);
        }
    } else {
        for (int32_t s = fClientSpan - 1; s >= 0; --s) {
            const int32_t c = ColumnOf(s);
            if (c < fBitmapEntries)
                BitmapToClient[static_cast<size_t>(c)] = s;
            ClientToBitmap[static_cast<size_t>(s)] = std::min(c, fLastColumn);
        }
    }
}

} // namespace rs
