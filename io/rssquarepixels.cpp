/*
 * Evens out unequal horizontal and vertical resolution by stretching one side of a bitmap. The new
 * side is computed from the parameters, the pixels are resampled into a work bitmap, and that
 * bitmap then takes the place of the caller's. The parameters are updated last, so an early return
 * leaves them as they were.
 */
#include "rssquarepixels.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "rsioparams.h"
#include "rsresample.h"
#include "rssettings.h"
#include "rsxicc.h"

namespace rs {

void ResampleToSquarePixels(TRSBitmap& Bitmap, TIOParams& IOParams, bool Filtered) {
    const int32_t dpiX = IOParams.DpiX(), dpiY = IOParams.DpiY();
    const int32_t width = IOParams.Width(), height = IOParams.Height();
    if (dpiX == dpiY || dpiX <= 0 || dpiY <= 0 || Bitmap.Width() <= 0 || Bitmap.Height() <= 0 || width <= 0 ||
        height <= 0)
        return;
    // Exact integer arithmetic: Trunc(Height / DpiY x DpiX) without rounding errors.
    const bool landscape = height < width;
    // Multiplying before dividing, in 64 bits, loses nothing to rounding or overflow: height 1000
    // at 204 x 98 dpi gives 204000 / 98 = 2081.
    const int64_t scaled =
        landscape ? static_cast<int64_t>(height) * dpiX / dpiY : static_cast<int64_t>(width) * dpiY / dpiX;
    if (scaled > INT32_MAX)
        return;
    const int32_t side = static_cast<int32_t>(std::max<int64_t>(scaled, 1));
    const int32_t newWidth = landscape ? width : side;
    const int32_t newHeight = landscape ? side : height;

    // The work bitmap: same storage choice and row order as the image.
    TRSBitmap work;
    work.SetMinFileSize(Bitmap.MinFileSize());
    work.SetLocation(Bitmap.Location() == TRSLocation::rsTBitmap ? TRSLocation::rsMemory : Bitmap.Location());
    work.SetOrigin(Bitmap.Origin());
    // Allocation comes before the first change to Bitmap, so a failure here leaves the image
    // intact.
    if (!work.Allocate(newWidth, newHeight, Filtered ? TRSPixelFormat::rs24RGB : Bitmap.PixelFormat()))
        return;
    // Copied before the conversion below, so the stretch starts from the alpha channel as it was
    // on entry.
    std::unique_ptr<TRSBitmap> alpha;
    if (TRSBitmap* a = Bitmap.AlphaChannelOpt())
        alpha = std::make_unique<TRSBitmap>(a);
    if (Filtered) {
        if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB) {
            Bitmap.SetPixelFormat(TRSPixelFormat::rs24RGB);
            if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB)
                return;
        }
        ResampleFiltered(&Bitmap, &work, nullptr, nullptr, nullptr, nullptr,
                         GetGlobalSettings()->DefaultResampleFilter());
    } else {
        StretchNearest(&Bitmap, &work);
    }
    if (alpha)
        StretchNearest(alpha.get(), work.AlphaChannel());
    // The profile must be in work before SwitchTo hands work's content to Bitmap.
    work.ColorProfile()->Assign(Bitmap.ColorProfile());
    work.SwitchTo(&Bitmap);

    if (landscape) {
        IOParams.SetDpiY(dpiX);
        IOParams.SetHeight(newHeight);
    } else {
        IOParams.SetDpiX(dpiY);
        IOParams.SetWidth(newWidth);
    }
}

} // namespace rs
