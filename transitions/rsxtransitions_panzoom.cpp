// Pan and zoom: a moving window of one whole image scaled into the frame, and the start and
// end windows of the camera moves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"
#include "rsxtransitions_p.h"

namespace rs {

namespace {

// How a camera move goes: between two zoom boxes, along the long side, from the fitted box to
// the zoom box at one place, or from the whole usable area to its zoom box. A place is one of
// the nine of a 3 x 3 grid (0 top left, 4 centre, 8 bottom right).
enum class TPanZoomKind : uint8_t { Zoomed, Along, FitThenZoom, WholeThenArea };

// One camera move by name: its kind, its places (for Along, which of the three pans) and whether
// it runs the other way (start and end swapped).
struct TPanZoomRow {
    // Doubles as the key of the row: the value must equal the row's index in kPanZoomRows, which
    // PanZoomRowsInOrder checks at compile time.
    TRSPanZoomType Type;
    TPanZoomKind Kind;
    // For Zoomed both are grid places. FitThenZoom and WholeThenArea read From alone, and for
    // Along it picks one of the three lines of kAlong; in those rows To stays 0.
    int8_t From, To;
    // Lets opposite moves share one calculation: bottom right to top left is the row 0 to 8 with
    // its two rectangles exchanged at the end.
    bool Reverse;
};

using K = TPanZoomKind;
using enum TRSPanZoomType;

// Indexed directly by the enum value, so a new move must be inserted at the position its
// enumerator has, not simply appended.
constexpr TPanZoomRow kPanZoomRows[] = {
    {rspzPanTopLeftToBottomRight, K::Zoomed, 0, 8, false},
    {rspzPanTopRightToBottomLeft, K::Zoomed, 2, 6, false},
    {rspzPanBottomLeftToTopRight, K::Zoomed, 2, 6, true},
    {rspzPanBottomRightToTopLeft, K::Zoomed, 0, 8, true},
    {rspzPanTopLeftToCenter, K::Zoomed, 0, 4, false},
    {rspzPanTopRightToCenter, K::Zoomed, 2, 4, false},
    {rspzPanBottomLeftToCenter, K::Zoomed, 6, 4, false},
    {rspzPanBottomRightToCenter, K::Zoomed, 8, 4, false},
    {rspzPanCenterToTopLeft, K::Zoomed, 0, 4, true},
    {rspzPanCenterToTopRight, K::Zoomed, 2, 4, true},
    {rspzPanCenterToBottomLeft, K::Zoomed, 6, 4, true},
    {rspzPanCenterToBottomRight, K::Zoomed, 8, 4, true},
    {rspzPanLeftToRightOrTopToBottom, K::Along, 0, 0, false},
    {rspzPanLeftToCenterOrTopToCenter, K::Along, 1, 0, false},
    {rspzPanRightToCenterOrBottomToCenter, K::Along, 2, 0, false},
    {rspzPanRightToLeftOrBottomToTop, K::Along, 0, 0, true},
    {rspzPanCenterToLeftToOrCenterToTop, K::Along, 1, 0, true},
    {rspzPanCenterToRightOrCenterToBottom, K::Along, 2, 0, true},
    {rspzZoomInToTopLeft, K::FitThenZoom, 0, 0, false},
    {rspzZoomInToTopRight, K::FitThenZoom, 2, 0, false},
    {rspzZoomInToCenter, K::FitThenZoom, 4, 0, false},
    {rspzZoomInToBottomLeft, K::FitThenZoom, 6, 0, false},
    {rspzZoomInToBottomRight, K::FitThenZoom, 8, 0, false},
    {rspzZoomOutFromTopLeft, K::FitThenZoom, 0, 0, true},
    {rspzZoomOutFromTopRight, K::FitThenZoom, 2, 0, true},
    {rspzZoomOutFromCenter, K::FitThenZoom, 4, 0, true},
    {rspzZoomOutFromBottomLeft, K::FitThenZoom, 6, 0, true},
    {rspzZoomOutFromBottomRight, K::FitThenZoom, 8, 0, true},
    {rspzFullZoomInToTopLeft, K::WholeThenArea, 0, 0, false},
    {rspzFullZoomInToTop, K::WholeThenArea, 1, 0, false},
    {rspzFullZoomInToTopRight, K::WholeThenArea, 2, 0, false},
    {rspzFullZoomInToLeft, K::WholeThenArea, 3, 0, false},
    {rspzFullZoomInToCenter, K::WholeThenArea, 4, 0, false},
    {rspzFullZoomInToRight, K::WholeThenArea, 5, 0, false},
    {rspzFullZoomInToBottomLeft, K::WholeThenArea, 6, 0, false},
    {rspzFullZoomInToBottom, K::WholeThenArea, 7, 0, false},
    {rspzFullZoomInToBottomRight, K::WholeThenArea, 8, 0, false},
    {rspzFullZoomOutFromTopLeft, K::WholeThenArea, 0, 0, true},
    {rspzFullZoomOutFromTop, K::WholeThenArea, 1, 0, true},
    {rspzFullZoomOutFromTopRight, K::WholeThenArea, 2, 0, true},
    {rspzFullZoomOutFromLeft, K::WholeThenArea, 3, 0, true},
    {rspzFullZoomOutFromCenter, K::WholeThenArea, 4, 0, true},
    {rspzFullZoomOutFromRight, K::WholeThenArea, 5, 0, true},
    {rspzFullZoomOutFromBottomLeft, K::WholeThenArea, 6, 0, true},
    {rspzFullZoomOutFromBottom, K::WholeThenArea, 7, 0, true},
    {rspzFullZoomOutFromBottomRight, K::WholeThenArea, 8, 0, true},
};

// Walks the table at compile time and demands that row i carries the type with value i; without
// this, a misplaced row would silently give one move the path of another.
constexpr bool PanZoomRowsInOrder() {
    for (size_t i = 0; i < std::size(kPanZoomRows); ++i)
        if (static_cast<size_t>(kPanZoomRows[i].Type) != i)
            return false;
    // The count catches a move added to the enum but not to the table, which the loop above cannot
    // notice.
    return std::size(kPanZoomRows) == TRSPanZoomTypeCount;
}
static_assert(PanZoomRowsInOrder(), "one row a camera move, in the order of the moves");

// An out-of-range type, including a negative one that turns huge in the cast, falls back to row 0
// instead of reading past the table.
const TPanZoomRow& PanZoomRowOf(TRSPanZoomType Type) {
    const auto t = static_cast<size_t>(Type);
    return kPanZoomRows[t < std::size(kPanZoomRows) ? t : 0];
}

} // namespace

// Builds the two camera windows in image coordinates. It first derives the usable area and the
// largest box of the window's shape that fits it, then lets the kind of the move choose boxes and
// grid places, and finally swaps the pair for reversed moves.
void CalcPanZoomRects(int32_t ClientWidth, int32_t ClientHeight, int32_t ImageWidth, int32_t ImageHeight,
                      TRSPanZoomType PanZoomType, int32_t ZoomPercent, TRect& StartRect, TRect& EndRect) {
    // The margin is 2 pixels at the left and top and 4 at the right and bottom, so an image 1006
    // wide gives the range 2 to 1002, a usable width of 1000.
    const TRect A(2, 2, ImageWidth - 4, ImageHeight - 4);
    const int32_t AW = ImageWidth - 6, AH = ImageHeight - 6;
    // An image of 6 pixels or less leaves no usable area, and an empty window no aspect
    // ratio: the camera then stays on the whole image.
    if (AW <= 0 || AH <= 0 || ClientWidth <= 0 || ClientHeight <= 0) {
        StartRect = EndRect = TRect(0, 0, std::max(0, ImageWidth), std::max(0, ImageHeight));
        return;
    }
    // Compares width over height with a tolerance of 0.01; 1000 x 600 against 400 x 300 is 1.667
    // against 1.333 and counts as different.
    const bool sameAspect =
        std::abs(static_cast<double>(AW) / AH - static_cast<double>(ClientWidth) / ClientHeight) <= 0.01;
    const bool portrait = ImageWidth < ImageHeight;
    // A zoom below 2 percent would hardly move the camera, so 20 stands in and the zoom boxes
    // become 80 percent of the fitted ones.
    if (ZoomPercent < 2)
        ZoomPercent = 20;
    // True when the height limits the fitted box and the width has room to spare. For a usable
    // 1000 x 600 and a 400 x 300 window, 2.5 >= 2 holds, so the box is 800 x 600 and can travel
    // sideways.
    const bool wide = static_cast<double>(AW) / ClientWidth >= static_cast<double>(AH) / ClientHeight;
    int32_t FW = 0, FH = 0;
    if (wide) {
        FH = AH;
        FW = RoundToInt32(static_cast<double>(AH) * ClientWidth / ClientHeight);
    } else {
        FW = AW;
        FH = RoundToInt32(static_cast<double>(AW) * ClientHeight / ClientWidth);
    }
    // Places a box at one of the nine grid positions of the usable area. With 1000 x 600 usable,
    // an 800 x 600 box at place 5 (column 2, row 1) starts at x = 2 + 1000 - 800 = 202 and y = 2.
    auto box = [&](int32_t bw, int32_t bh, int32_t p) {
        const int32_t col = p % 3, row = p / 3;
        const int32_t x = col == 0 ? A.Left : col == 1 ? A.Left + (AW - bw) / 2 : A.Left + AW - bw;
        const int32_t y = row == 0 ? A.Top : row == 1 ? A.Top + (AH - bh) / 2 : A.Top + AH - bh;
        return TRect(x, y, x + bw, y + bh);
    };
    const int32_t keep = 100 - ZoomPercent;
    auto Fit = [&](int32_t p) { return box(FW, FH, p); };
    // Keeps the window's shape: at 20 percent an 800 x 600 fitted box becomes 640 x 480, and at
    // place 8 it covers 362, 122 to 1002, 602.
    auto Zoom = [&](int32_t p) { return box(MulDiv(FW, keep, 100), MulDiv(FH, keep, 100), p); };
    // Keeps the shape of the usable area rather than the window's, so it pairs with the whole area
    // in the full zooms.
    auto AreaZoom = [&](int32_t p) { return box(MulDiv(AW, keep, 100), MulDiv(AH, keep, 100), p); };
    // The pans along the long side: by the zoom box when the image has the window's shape
    // (down a portrait, across a landscape), else by the fitted box along its free axis.
    auto along = [&](int32_t zp1, int32_t zp2, int32_t zl1, int32_t zl2, int32_t f1, int32_t f2, int32_t f3,
                     int32_t f4) {
        if (sameAspect && portrait)
            return std::pair{Zoom(zp1), Zoom(zp2)};
        // A fitted box of another shape than the area has exactly one axis to travel on: sideways
        // when wide, up and down otherwise. With equal shapes it would nearly fill the area and
        // stand still, hence the smaller zoom boxes in the other two cases.
        if (!sameAspect)
            return wide ? std::pair{Fit(f1), Fit(f2)} : std::pair{Fit(f3), Fit(f4)};
        return std::pair{Zoom(zl1), Zoom(zl2)};
    };
    const TPanZoomRow& row = PanZoomRowOf(PanZoomType);
    std::pair<TRect, TRect> r;
    switch (row.Kind) {
    case TPanZoomKind::Zoomed:
        r = {Zoom(row.From), Zoom(row.To)};
        break;
    case TPanZoomKind::Along: {
        // Down a portrait of the window's shape, across a landscape, or along the free axis:
        // the zoom boxes for portrait and landscape, the fitted boxes for wide and tall.
        static constexpr int8_t kAlong[3][8] = {
            {1, 7, 3, 5, 3, 5, 1, 7}, {1, 4, 3, 4, 3, 4, 1, 4}, {7, 4, 5, 4, 5, 4, 7, 4}};
        const int8_t* a = kAlong[row.From];
        r = along(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    }
    case TPanZoomKind::FitThenZoom:
        r = {Fit(row.From), Zoom(row.From)};
        break;
    case TPanZoomKind::WholeThenArea:
        r = {box(AW, AH, 4), AreaZoom(row.From)};
        break;
    }
    const bool swap = row.Reverse;
    if (swap)
        std::swap(r.first, r.second);
    StartRect = r.first;
    EndRect = r.second;
}

// Grows R along one axis to the proportions of Width x Height, cuts it to the image and keeps it
// centred where possible. A 400 x 400 rectangle at 100, 100 for 1600 x 900 in a 1000 x 500 image
// becomes 711 x 400; centring gives x = -55, which is moved to 0.
TRect FitRectToAspect(TRect R, int32_t Width, int32_t Height, int32_t ImageW, int32_t ImageH) {
    // Without a positive size on both sides there is no ratio to compute, so R comes back
    // untouched.
    if (Width <= 0 || Height <= 0 || R.Width() <= 0 || R.Height() <= 0)
        return R;
    const double want = static_cast<double>(Width) / Height;
    int32_t w = R.Width(), h = R.Height();
    if (static_cast<double>(w) / h < want)
        w = RoundToInt32(h * want);
    else
        h = RoundToInt32(w / want);
    // The caps run one after the other, each recomputing the other side from the ratio. The height
    // cap can only make the width smaller, so it does not undo the width cap.
    if (w > ImageW) {
        w = ImageW;
        h = RoundToInt32(w / want);
    }
    if (h > ImageH) {
        h = ImageH;
        w = RoundToInt32(h * want);
    }
    int32_t x = R.Left + (R.Width() - w) / 2, y = R.Top + (R.Height() - h) / 2;
    // The upper bound is held at 0 or more because std::clamp needs its low limit not to exceed
    // the high one.
    x = std::clamp(x, 0, std::max(0, ImageW - w));
    y = std::clamp(y, 0, std::max(0, ImageH - h));
    return TRect(x, y, x + w, y + h);
}

// Draws one frame of the camera move: interpolates the window, pushes it inside the image, keeps
// it from stepping backwards, renders it into a scratch bitmap and then copies or blends that into
// the current view. The window extremes kept in the engine link one frame to the next.
void TRSTransitionDraw::PanZoom(int32_t s) {
    TRSBitmap* full = E.fFullImage;
    if (!full || full->Width() <= 0 || full->Height() <= 0)
        return;
    TBitmap D(W, H, TPixelFormat::pf24bit);
    TRect B(0, 0, W, H);
    // Linear from start at step 0 to end at step 1024. From 2 to 362 at step 512 the slope is
    // -0.3515625 a step and the result 182.
    auto v = [s](int32_t start, int32_t end) {
        const double q = (static_cast<double>(start) - end) / 1024;
        return TruncToInt32(start - s * q);
    };
    int32_t L = v(E.fStartRect.Left, E.fEndRect.Left);
    int32_t T = v(E.fStartRect.Top, E.fEndRect.Top);
    int32_t w = v(E.fStartRect.Right, E.fEndRect.Right) - L;
    int32_t h = v(E.fStartRect.Bottom, E.fEndRect.Bottom) - T;
    const int32_t FW = full->Width(), FH = full->Height();
    bool clipped = false;
    auto clip = [&clipped](int32_t& x, int32_t value) {
        x = value;
        clipped = true;
    };
    // The order matters: the width is capped before the right edge is tested, so FW - w cannot be
    // negative when the window is pushed back. With an image 1000 wide, a window of 400 at 700
    // moves to 600.
    if (L < 0)
        clip(L, 0);
    if (w > FW)
        clip(w, FW);
    if (L + w > FW)
        clip(L, FW - w);
    if (T < 0)
        clip(T, 0);
    if (h > FH)
        clip(h, FH);
    if (T + h > FH)
        clip(T, FH - h);
    if (w <= 0 || h <= 0)
        return;
    // A clipped window may have lost the frame's shape, so it is fitted into the frame and the
    // uncovered border needs a background before the image is drawn.
    if (clipped) {
        B = CalcFitImageRect(w, h, W, H, 0, 0, true, true, true, true, 0, false);
        // The owner may paint the border itself; the plain background colour is used when there is
        // no owner or it reports that it did not draw.
        if (!(E.fOwner && E.fOwner->DrawTransitionBackground(*D.Canvas(), W, H))) {
            const TRGB bg = BG();
            for (int32_t r = 0; r < H; ++r)
                std::fill(reinterpret_cast<TRGB*>(D.ScanLine(r)), reinterpret_cast<TRGB*>(D.ScanLine(r)) + W,
                          bg);
        }
    }
    const bool first = s == 0 || E.fFirstStep;
    // Starts the extremes afresh from this window. A zero in the left minimum or right maximum
    // counts as not yet set, and a clipped window also drops the history.
    if (first || E.fMinLeft == 0 || E.fMaxRight == 0 || clipped) {
        E.fMinLeft = E.fMaxLeft = L;
        E.fMinTop = E.fMaxTop = T;
        E.fMinRight = E.fMaxRight = L + w;
        E.fMinBottom = E.fMaxBottom = T + h;
    }
    // The drawn window never moves back against its direction of travel.
    const TRect& S0 = E.fStartRect;
    const TRect& E0 = E.fEndRect;
    // Each edge is held to its own direction. When the left edge travels right and has reached
    // 182, a later 181 caused by truncation is still drawn at 182, which prevents jitter.
    const int32_t sL = S0.Left > E0.Left ? std::min(E.fMinLeft, L) : std::max(E.fMaxLeft, L);
    const int32_t sT = S0.Top > E0.Top ? std::min(E.fMinTop, T) : std::max(E.fMaxTop, T);
    // Measured from the corrected left edge, so the right side follows the correction before its
    // own limit applies.
    const int32_t sR = S0.Right > E0.Right ? std::min(E.fMinRight, sL + w) : std::max(E.fMaxRight, sL + w);
    const int32_t sB =
        S0.Bottom > E0.Bottom ? std::min(E.fMinBottom, sT + h) : std::max(E.fMaxBottom, sT + h);
    full->RenderToTBitmapEx(&D, B.Left, B.Top, B.Width(), B.Height(), sL, sT, sR - sL, sB - sT, 255,
                            GetGlobalSettings()->PanZoomQualityFilter(), TRSRenderOperation::rslNormal, 1);
    // The first frame replaces the view outright, since blending would mix in whatever the view
    // held before the move; smoothing outside 1 to 254 does the same on each step.
    if (first || E.fSmoothing < 1 || E.fSmoothing > 254) {
        for (int32_t r = 0; r < H; ++r)
            std::memcpy(C(r), D.ScanLine(r), static_cast<size_t>(W) * 3);
    } else {
        // D over the previous frame at a constant opacity of Smoothing / 255.
        const uint32_t a = static_cast<uint32_t>(E.fSmoothing);
        // Adding 127 before dividing rounds to nearest: a new value 200 over an old 50 with
        // smoothing 100 gives (20000 + 7750 + 127) / 255 = 109.
        for (int32_t r = 0; r < H; ++r) {
            const TRGB* d = reinterpret_cast<const TRGB*>(D.ScanLine(r));
            TRGB* c = C(r);
            for (int32_t x = 0; x < W; ++x)
                c[x] = TRGB{static_cast<uint8_t>((d[x].b * a + c[x].b * (255 - a) + 127) / 255),
                            static_cast<uint8_t>((d[x].g * a + c[x].g * (255 - a) + 127) / 255),
                            static_cast<uint8_t>((d[x].r * a + c[x].r * (255 - a) + 127) / 255)};
        }
    }
    // Recorded after drawing from the corrected edges, ready for the next step to compare against.
    E.fMinLeft = std::min(E.fMinLeft, sL);
    E.fMaxLeft = std::max(E.fMaxLeft, sL);
    E.fMinTop = std::min(E.fMinTop, sT);
    E.fMaxTop = std::max(E.fMaxTop, sT);
    E.fMinRight = std::min(E.fMinRight, sR);
    E.fMaxRight = std::max(E.fMaxRight, sR);
    E.fMinBottom = std::min(E.fMinBottom, sB);
    E.fMaxBottom = std::max(E.fMaxBottom, sB);
}

} // namespace rs
