// The page layout of printing one image.
#include "rsprintlayout.h"

#include <algorithm>
#include <cmath>

#include "rsmath.h"
#include "rsutils_fit.h"

namespace rs {

namespace {

// Lengths closer than this (inches) count as equal when a poster's rest is walked.
constexpr double kInchEpsilon = 1e-9;

// Places Length within Pages pages laid end to end: 0 is the near edge, 1 the centre, anything
// else the far edge. The result is negative when the image is longer than the pages: 8 inches
// centred on one page of 6.5 gives -0.75, so it runs over equally on both sides.
double Offset(int32_t Position, int32_t Pages, double PageLength, double Length) {
    switch (Position) {
    case 0:
        return 0;
    case 1:
        return (Pages * PageLength - Length) / 2;
    default:
        return Pages * PageLength - Length;
    }
}

} // namespace

TRSPrintLayout CalcPrintLayout(const TRSPrintDevice& D, const TRSPrintLayoutSettings& S) {
    TRSPrintLayout L;
    L.PrintableWidth = D.PageWidth - S.MarginLeft - S.MarginRight;
    L.PrintableHeight = D.PageHeight - S.MarginTop - D.HeadingHeight - S.MarginBottom;
    L.KeepAspect = S.MaintainAR;
    // Written as !(x > 0) so that a NaN length is refused too. Past this point the divisions by
    // resolution, image size and printable size have non-zero divisors.
    if (!(L.PrintableWidth > 0) || !(L.PrintableHeight > 0) || D.DpiX <= 0 || D.DpiY <= 0 ||
        D.ImageWidth <= 0 || D.ImageHeight <= 0)
        return L;
    L.Valid = true;
    const double pw = L.PrintableWidth, ph = L.PrintableHeight;
    const double ownX = D.ImageDpiX <= 1 ? D.DpiX : D.ImageDpiX;
    const double ownY = D.ImageDpiY <= 1 ? D.DpiY : D.ImageDpiY;
    // The image's size in inches at one image pixel per device pixel; f scales this size. 3000 x
    // 2000 pixels at 300 dpi give 10 x 6.667.
    const double bw = double(D.ImageWidth) / D.DpiX, bh = double(D.ImageHeight) / D.DpiY;
    double f = 1;
    switch (S.Size) {
    case TRSSize::rssNormal:
        L.Width = D.ImageWidth / ownX;
        L.Height = D.ImageHeight / ownY;
        f = L.Width / bw;
        break;
    case TRSSize::rssFitToPage:
        // The tighter side decides: 10 x 6.667 on a printable 6.5 x 9 gives min(0.65, 1.35) =
        // 0.65. Filling the page takes the larger, 1.35, and runs over in width.
        f = std::min(pw / bw, ph / bh);
        L.KeepAspect = true;
        break;
    case TRSSize::rssFitToPageStretch:
        L.Width = pw;
        L.Height = ph;
        f = pw / bw;
        L.KeepAspect = false;
        break;
    case TRSSize::rssFillPage:
        f = std::max(pw / bw, ph / bh);
        break;
    case TRSSize::rssSpecifiedSize:
        if (S.MaintainAR) {
            f = std::min(S.SpecWidth / bw, S.SpecHeight / bh);
        } else {
            L.Width = S.SpecWidth;
            L.Height = S.SpecHeight;
            f = S.SpecWidth / bw;
        }
        break;
    case TRSSize::rssMultiplePages: {
        // A page count of 0 (typed, or no number) would divide by zero below: at least 1.
        const double across = std::max<int64_t>(1, Trunc(S.SpecWidth));
        const double down = std::max<int64_t>(1, Trunc(S.SpecHeight));
        f = std::min(across * pw / bw, down * ph / bh);
        break;
    }
    }
    // These modes have only chosen f; the others have already set both lengths themselves.
    if (S.Size == TRSSize::rssFitToPage || S.Size == TRSSize::rssFillPage ||
        S.Size == TRSSize::rssMultiplePages || (S.Size == TRSSize::rssSpecifiedSize && S.MaintainAR)) {
        L.Width = bw * f;
        L.Height = bh * f;
    }
    L.Factor = f;
    if (S.Size == TRSSize::rssMultiplePages) {
        // Rounds up, but an excess below about 0.00001 of a page, such as floating-point noise,
        // adds no page. The grid can be smaller than asked for because the aspect is kept: 2 x 2
        // pages of 6.5 x 9 for a 10 x 6.667 image give f = 1.3 and 13 x 8.667 inches, so 2 across
        // and 1 down.
        L.PagesAcross = std::max(1, RoundToInt32(L.Width / pw + 0.49999));
        L.PagesDown = std::max(1, RoundToInt32(L.Height / ph + 0.49999));
    }
    L.OffsetX = Offset(static_cast<int32_t>(S.HorizontalPos), L.PagesAcross, pw, L.Width);
    L.OffsetY = Offset(static_cast<int32_t>(S.VerticalPos), L.PagesDown, ph, L.Height);
    // A specified size of 0 ends here: the layout stays Valid but has no tiles.
    if (!(L.Width > 0) || !(L.Height > 0))
        return L;

    const double top = S.MarginTop + D.HeadingHeight;
    if (S.Size != TRSSize::rssMultiplePages) {
        L.Tiles.push_back(TRSPrintTile{0, S.MarginLeft + L.OffsetX, top + L.OffsetY, L.Width, L.Height,
                                       TRect{0, 0, D.ImageWidth, D.ImageHeight}});
        return L;
    }
    // The poster: the printed image walked in inches, row by row; the first row and column
    // start at the offset, the last ones take what is left.
    const TRect whole{0, 0, D.ImageWidth, D.ImageHeight};
    double doneH = 0;
    // The epsilon keeps a rounding remainder from producing an extra, practically empty row; the
    // columns do the same.
    for (int32_t row = 0; row < L.PagesDown && L.Height - doneH > kInchEpsilon; ++row) {
        const double th = std::min(row == 0 ? ph - L.OffsetY : ph, L.Height - doneH);
        double doneW = 0;
        for (int32_t col = 0; col < L.PagesAcross && L.Width - doneW > kInchEpsilon; ++col) {
            const double tw = std::min(col == 0 ? pw - L.OffsetX : pw, L.Width - doneW);
            // Dividing by f undoes the print scale, and the resolution turns inches into image
            // pixels: at 300 dpi and f = 1.3, 6.5 inches done start the next column at pixel 1500.
            const int32_t sx = TruncToInt32(D.DpiX * doneW / f), sy = TruncToInt32(D.DpiY * doneH / f);
            TRect src{sx, sy, sx + TruncToInt32(D.DpiX * tw / f), sy + TruncToInt32(D.DpiY * th / f)};
            src = TRect{std::max(src.Left, whole.Left), std::max(src.Top, whole.Top),
                        std::min(src.Right, whole.Right), std::min(src.Bottom, whole.Bottom)};
            L.Tiles.push_back(TRSPrintTile{row * L.PagesAcross + col,
                                           S.MarginLeft + (col == 0 ? L.OffsetX : 0),
                                           top + (row == 0 ? L.OffsetY : 0), tw, th, src});
            doneW += tw;
        }
        doneH += th;
    }
    return L;
}

TRect PrintBoxPixels(int32_t DpiX, int32_t DpiY, double X, double Y, double Width, double Height,
                     int32_t ImageWidth, int32_t ImageHeight, bool MaintainAR) {
    // Position and size are truncated separately, so the right edge is left + width: at 100 dpi, X
    // and Width of 1.006 end at 200, not 201.
    int32_t left = TruncToInt32(DpiX * X), top = TruncToInt32(DpiY * Y);
    int32_t width = TruncToInt32(DpiX * Width), height = TruncToInt32(DpiY * Height);
    if (MaintainAR)
        FitImageBounds(ImageWidth, ImageHeight, left, top, width, height, true, true, true, true, 0, false);
    return TRect{left, top, left + width, top + height};
}

} // namespace rs
