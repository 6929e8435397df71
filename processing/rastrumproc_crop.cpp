// Cropping, auto-crop, rotate-and-crop, tiling and perspective drawing of the processing
// component: the frame around the workers of rscrop.h and rsprojection.h. Crops and tiles
// work on the whole image and ignore the selection.
#include <algorithm>
#include <cmath>

#include "rastrumproc.h"
#include "rscrop.h"
#include "rsgeometry.h"
#include "rsprojection.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Geometry changes of the component's image: cutting out, turning, tiling and drawing another
// bitmap in perspective. Most operations fill a TRSProcRequest whose Check tests the arguments and
// whose Rule does the work on F.Bitmap, then hand it to RunProcessing. The auto-crop methods only
// measure a rectangle and pass it to the plain Crop, so its limits apply to them too. Check and
// Rule capture arguments and locals by reference, so a request has to be run before the method
// that built it returns. White is the fill colour handed to the crop and rotation workers.
constexpr TColor kWhite = 0xFFFFFF;

// The target takes Result's pixels (and alpha), keeping its own events.
void TakeResult(TRSBitmap& Target, TRSBitmap& Result) {
    Target.AssignEx(&Result, false);
    if (TRSBitmap* a = Target.AlphaChannelOpt())
        a->SyncFull();
}

} // namespace

// Both corners are inclusive: Crop(10, 20, 59, 49) keeps 50 x 30 pixels. Corners outside the image
// are not refused here; kWhite goes along as the fill colour.
void TRastrumProc::Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TRSProcRequest r(TRSProcOperation::Crop);
    r.Check = [&](const TRSProcFrame& F) {
        if (x2 < x1 || y2 < y1 || F.WorkWidth <= 0 || F.WorkHeight <= 0)
            return false;
        // A rectangle equal to the whole image changes nothing, so it is refused. AutoCrop relies
        // on this when it finds no border and still calls Crop.
        if (x1 == 0 && y1 == 0 && x2 == F.WorkWidth - 1 && y2 == F.WorkHeight - 1)
            return false;
        // The result must stay addressable.
        return static_cast<int64_t>(x2) - x1 + 1 <= INT32_MAX &&
               static_cast<int64_t>(y2) - y1 + 1 <= INT32_MAX;
    };
    r.Rule = [&](TRSProcFrame& F) {
        F.Bitmap->Crop(x1, y1, x2, y2, kWhite);
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::Crop(const TRect& Rect) {
    Crop(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

// Cuts a tilted rectangle out upright. The bounding box of the turned rectangle is copied into a
// bitmap of its own, that box is turned back by -Rotation, and the centre rw x rh pixels become
// the image.
void TRastrumProc::Crop(const TRect& Rect, double Rotation, TRSAntialiasMode AntialiasMode) {
    TRSProcRequest r(TRSProcOperation::Crop);
    // Inclusive size, taken in 64 bits because the difference of two int32 coordinates can exceed
    // int32.
    const int64_t rw = static_cast<int64_t>(Rect.Right) - Rect.Left + 1;
    const int64_t rh = static_cast<int64_t>(Rect.Bottom) - Rect.Top + 1;
    r.Check = [&](const TRSProcFrame& F) {
        // A turned rectangle's bounding box is at most rw + rh on a side, so a quarter of
        // INT32_MAX for each keeps bw and bh within int32.
        return rw >= 1 && rh >= 1 && rw <= INT32_MAX / 4 && rh <= INT32_MAX / 4 && std::isfinite(Rotation) &&
               F.WorkWidth > 0 && F.WorkHeight > 0;
    };
    r.Rule = [&](TRSProcFrame& F) {
        TRSBitmap& B = *F.Bitmap;
        TDPoint pts[4] = {{double(Rect.Left), double(Rect.Top)},
                          {double(Rect.Right), double(Rect.Top)},
                          {double(Rect.Right), double(Rect.Bottom)},
                          {double(Rect.Left), double(Rect.Bottom)}};
        RotateDPoints(pts, Rotation, (Rect.Left + Rect.Right) / 2.0, (Rect.Top + Rect.Bottom) / 2.0);
        double l = pts[0].X, t = pts[0].Y, rr = pts[0].X, b = pts[0].Y;
        for (const TDPoint& p : pts) {
            l = std::min(l, p.X);
            t = std::min(t, p.Y);
            rr = std::max(rr, p.X);
            b = std::max(b, p.Y);
        }
        // The box origin is cut towards zero. A rectangle (0, 0)-(100, 50) turned by 45 degrees
        // about (50, 25) reaches 53.03 to each side, so l is -3.03 and t is -28.03, giving L = -3
        // and T = -28.
        const int32_t L = static_cast<int32_t>(std::trunc(l)), T = static_cast<int32_t>(std::trunc(t));
        // The + 1 counts the last pixel as well: in the same example the span of 106.07 gives bw =
        // bh = 107.
        const int32_t bw = static_cast<int32_t>(std::trunc(rr - l + 1)),
                      bh = static_cast<int32_t>(std::trunc(b - t + 1));
        TRSBitmap box;
        if (bw < 1 || bh < 1 || !box.Allocate(bw, bh, B.PixelFormat()))
            return false;
        B.CopyPaletteTo(&box);
        TRSBitmap* ba = box.AlphaChannel();
        // The box starts fully transparent, so whatever part of it lies beyond the image stays
        // transparent instead of showing up as solid colour. SetFull(false) keeps the alpha from
        // being taken as opaque throughout.
        ba->Fill(0.0);
        ba->SetFull(false);
        B.AlphaChannel(); // the image's pixels carry their alpha into the box
        B.CopyRectTo(&box, L, T, 0, 0, bw, bh, true);
        // Turning the box back brings the wanted rectangle upright around the box's centre. The
        // box size can change here, which is why the copy below asks for Width() and Height()
        // again.
        box.RotateEx(-Rotation, AntialiasMode, kWhite, nullptr, this);
        TRSBitmap res;
        if (!res.Allocate(static_cast<int32_t>(rw), static_cast<int32_t>(rh), B.PixelFormat()))
            return false;
        B.CopyPaletteTo(&res);
        TRSBitmap* ra = res.AlphaChannel();
        ra->Fill(0.0);
        ra->SetFull(false);
        // Equal margins are dropped on both sides: a box 161 wide and rw = 101 start the copy at
        // (161 - 101) / 2 = 30.
        box.CopyRectTo(&res, (box.Width() - static_cast<int32_t>(rw)) / 2,
                       (box.Height() - static_cast<int32_t>(rh)) / 2, 0, 0, static_cast<int32_t>(rw),
                       static_cast<int32_t>(rh), true);
        TakeResult(B, res);
        B.HasAlphaChannel(true);
        return true;
    };
    RunProcessing(r);
}

void TRastrumProc::Crop(const std::array<TDPoint, 4>& Quadrilater) {
    TRSProcRequest r(TRSProcOperation::CropQuadrilateral);
    // Validated before anything changes: a degenerate quadrilateral (collinear corners, a
    // zero side) has no perspective mapping.
    r.Check = [&](const TRSProcFrame& F) {
        // The size is computed only for the verdict; CropQuadBitmap gets the corners again and is
        // not given w and h.
        int32_t w = 0, h = 0;
        return QuadCropSize(Quadrilater.data(), F.WorkWidth, F.WorkHeight, w, h);
    };
    r.Rule = [&](TRSProcFrame& F) {
        // The mapping is written to a separate bitmap, so the source pixels stay intact while they
        // are read and a failure leaves the image as it was.
        TRSBitmap res;
        if (!CropQuadBitmap(*F.Bitmap, Quadrilater.data(), res))
            return false;
        TakeResult(*F.Bitmap, res);
        return true;
    };
    RunProcessing(r);
}

// Returns the inclusive bounds found, in the coordinates the image had before any crop, whether or
// not DoCrop is set. Without a work bitmap, or with an empty one, the answer is (0, 0, -1, -1),
// where Right < Left marks it as empty.
TRect TRastrumProc::AutoCrop(int32_t Tolerance, TRGB BackgroundColor, bool DoCrop) {
    if (!GetWorkBitmap({}, true) || fRSBitmap->IsEmpty())
        return TRect(0, 0, -1, -1);
    const TRect found = AutoCropBounds(*fRSBitmap, Tolerance, BackgroundColor);
    // An image that is all background has nothing to keep: it is left as it is.
    if (DoCrop && found.Right >= found.Left && found.Bottom >= found.Top)
        Crop(found);
    return found;
}

TRect TRastrumProc::AutoCrop(int32_t Tolerance, TColor BackgroundColor, bool DoCrop) {
    return AutoCrop(Tolerance, ColorToTRGB(BackgroundColor), DoCrop);
}

TRect TRastrumProc::AutoCrop2(double BorderRate, bool DoCrop) {
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // rates.
    if (!(BorderRate > 0.0) || !GetWorkBitmap({}, true) || fRSBitmap->IsEmpty())
        return TRect(0, 0, -1, -1);
    const TRect found = AutoCrop2Bounds(*fRSBitmap, BorderRate);
    if (DoCrop && found.Right >= found.Left && found.Bottom >= found.Top)
        Crop(found);
    return found;
}

void TRastrumProc::CropTransparentBorder() {
    if (!GetWorkBitmap({}, true) || fRSBitmap->IsEmpty())
        return;
    const TRect r = FindOpaqueBounds(*fRSBitmap);
    // A negative right or bottom edge means no opaque pixel was found; the image is then kept
    // rather than cropped to nothing.
    if (r.Right < 0 || r.Bottom < 0)
        return;
    // The crop runs with fAutoUndo off and the previous setting is put back afterwards, unlike in
    // AutoCrop, where Crop sees the caller's setting.
    const bool undo = fAutoUndo;
    fAutoUndo = false;
    Crop(r);
    fAutoUndo = undo;
}

void TRastrumProc::RotateAndCrop(double Angle, TRSAntialiasMode AntiAliasMode, double Rate,
                                 TRSCropAlgorithm CropAlgorithm) {
    if (!std::isfinite(Angle))
        return;
    // Folds the angle into -180..180 by whole turns: 270 becomes -90, -200 becomes 160, and 540
    // becomes 180. Both the rotation and the size calculation use the folded value.
    double a = std::fmod(Angle, 360.0);
    if (a > 180.0)
        a -= 360.0;
    else if (a < -180.0)
        a += 360.0;
    TRSProcRequest r(TRSProcOperation::RotateAndCrop);
    // The caption shows the opposite sign of the folded angle and only whole degrees: 30.7 reads
    // as -30. The two bytes at the end are the degree sign in UTF-8.
    r.CaptionText = ProcCaption(TMsgLanguageWords::RSMsg_ROTATEANDCROP) + " " +
                    std::to_string(static_cast<int32_t>(std::trunc(a == 0.0 ? 0.0 : -a))) + "\xC2\xB0";
    r.Check = [](const TRSProcFrame& F) { return !F.Bitmap->IsEmpty(); };
    // The rotation and the canvas resize record their own entries and finish themselves.
    r.Rule = [&](TRSProcFrame& F) {
        // The size has to be noted before Rotate, because afterwards the bitmap has its rotated
        // size and RotateCropSize needs both.
        const int32_t W = F.WorkWidth, H = F.WorkHeight;
        Rotate(a, AntiAliasMode, Background());
        if (fAborting)
            return false; // stopped: the image stays as it was and nothing is cropped either
        if (fRSBitmap == nullptr || fRSBitmap->IsEmpty())
            return true;
        int32_t nw = 0, nh = 0;
        // Only rscaSkewedDocument is told apart; any other algorithm value takes the same second
        // path.
        RotateCropSize(a, W, H, Rate, CropAlgorithm == TRSCropAlgorithm::rscaSkewedDocument,
                       fRSBitmap->Width(), fRSBitmap->Height(), nw, nh);
        // The canvas is cut around its centre, so the margins that the rotation added go from
        // opposite sides alike.
        ImageResize(nw, nh, TRSHAlign::rshCenter, TRSVAlign::rsvCenter, 255);
        return true;
    };
    RunRecorded(r);
}

void TRastrumProc::RotateAndCrop(double Angle, bool AntiAlias, TRSAntialiasMode AntiAliasMode, double Rate) {
    // With AntiAlias off the given mode is ignored and rsrNone is used.
    RotateAndCrop(Angle, AntiAlias ? AntiAliasMode : TRSAntialiasMode::rsrNone, Rate,
                  TRSCropAlgorithm::rscaSkewedDocument);
}

void TRastrumProc::MakeTile(int32_t Columns, int32_t Rows) {
    TRSProcRequest r(TRSProcOperation::MakeTile);
    r.Check = [&](const TRSProcFrame& F) {
        // One column by one row would reproduce the image, so it is refused. The products are
        // formed in 64 bits: 40000 pixels times 60000 columns is 2.4 billion, above INT32_MAX, and
        // is rejected instead of wrapping.
        return Columns >= 1 && Rows >= 1 && (Columns > 1 || Rows > 1) && F.WorkWidth > 0 &&
               F.WorkHeight > 0 && static_cast<int64_t>(F.WorkWidth) * Columns <= INT32_MAX &&
               static_cast<int64_t>(F.WorkHeight) * Rows <= INT32_MAX;
    };
    r.Rule = [&](TRSProcFrame& F) { return MakeTileBitmap(*F.Bitmap, Columns, Rows); };
    RunProcessing(r);
}

void TRastrumProc::PerspectiveDraw(TRSBitmap* Source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                   int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t AlphaMin,
                                   int32_t AlphaMax, bool MergeAlpha) {
    // The source has to be in a pixel format the operation lists; this is tested here because the
    // request carries no reference to the source.
    if (Source == nullptr || Source->IsEmpty() ||
        !ProcOp(TRSProcOperation::PerspectiveDraw).Formats.Contains(Source->PixelFormat()))
        return;
    TRSProcRequest r(TRSProcOperation::PerspectiveDraw);
    r.Check = [&](const TRSProcFrame&) {
        // The image cannot be its own source, since drawing would overwrite pixels still to be
        // read. Corners 0 and 1 must differ in x, and corners 0 and 2 in y.
        return Source != fRSBitmap && x0 != x1 && y0 != y2 && std::max({x0, x1, x2, x3}) != -1 &&
               std::max({y0, y1, y2, y3}) != -1;
    };
    r.Rule = [&](TRSProcFrame& F) {
        // Corners are image coordinates; an extracted selection box starts at its origin.
        ProjectiveDraw(*Source, *F.Bitmap, x0 - F.OriginX, y0 - F.OriginY, x1 - F.OriginX, y1 - F.OriginY,
                       x2 - F.OriginX, y2 - F.OriginY, x3 - F.OriginX, y3 - F.OriginY, AlphaMin, AlphaMax,
                       MergeAlpha, 255);
        return true;
    };
    RunProcessing(r);
}

TRSQuadCoords TRastrumProc::ProjectDraw(TRSBitmap* Source, int32_t CenterDestX, int32_t CenterDestY,
                                        int32_t DestWidth, int32_t DestHeight, double Depth,
                                        int32_t TranslateX, int32_t TranslateY, double RotateX,
                                        double RotateY, int32_t SpecularAlphaMin, int32_t SpecularAlphaMax,
                                        bool MergeAlpha) {
    // Stays at its default value when the call is refused; only the Rule fills it in.
    TRSQuadCoords quad;
    if (Source == nullptr || Source->IsEmpty() ||
        !ProcOp(TRSProcOperation::ProjectDraw).Formats.Contains(Source->PixelFormat()))
        return quad;
    TRSProcRequest r(TRSProcOperation::ProjectDraw);
    // The fitted box and its projection are settled before anything changes.
    r.Check = [&](const TRSProcFrame&) {
        // A trial run without a target bitmap, writing to its own coordinates, so that a refused
        // projection leaves quad untouched.
        TRSQuadCoords probe;
        return Source != fRSBitmap &&
               ProjectFitted(Source, nullptr, CenterDestX, CenterDestY, DestWidth, DestHeight, TranslateX,
                             TranslateY, Depth, RotateX, RotateY, -1, -1, probe, 0, MergeAlpha, 255);
    };
    r.Rule = [&](TRSProcFrame& F) {
        ProjectFitted(Source, F.Bitmap, CenterDestX - F.OriginX, CenterDestY - F.OriginY, DestWidth,
                      DestHeight, TranslateX, TranslateY, Depth, RotateX, RotateY, SpecularAlphaMin,
                      SpecularAlphaMax, quad, 2, MergeAlpha, 255);
        // The projection worked in the coordinates of the frame's bitmap, so the origin is added
        // back: x = 20 in a box starting at 100 is returned as 120.
        quad.x0 += F.OriginX, quad.x1 += F.OriginX, quad.x2 += F.OriginX, quad.x3 += F.OriginX;
        quad.y0 += F.OriginY, quad.y1 += F.OriginY, quad.y2 += F.OriginY, quad.y3 += F.OriginY;
        return true;
    };
    RunProcessing(r);
    return quad;
}

TRSQuadCoords TRastrumProc::ProjectDraw(TRSBitmap* Source, int32_t CenterDestX, int32_t CenterDestY,
                                        double Scale, double Depth, int32_t TranslateX, int32_t TranslateY,
                                        double RotateX, double RotateY, int32_t SpecularAlphaMin,
                                        int32_t SpecularAlphaMax, bool MergeAlpha) {
    if (Source == nullptr || Source->IsEmpty() || !std::isfinite(Scale))
        return {};
    const double w = std::trunc(Source->Width() * Scale), h = std::trunc(Source->Height() * Scale);
    // The range is tested on doubles, before the casts, so an oversized or infinite product never
    // reaches int32. A 300 x 200 source at 0.5 is drawn 150 x 100; at 0.004 its height truncates
    // to 0 and the default quad is returned.
    if (!(w >= 1 && h >= 1 && w <= INT32_MAX && h <= INT32_MAX))
        return {};
    return ProjectDraw(Source, CenterDestX, CenterDestY, static_cast<int32_t>(w), static_cast<int32_t>(h),
                       Depth, TranslateX, TranslateY, RotateX, RotateY, SpecularAlphaMin, SpecularAlphaMax,
                       MergeAlpha);
}

} // namespace rs
