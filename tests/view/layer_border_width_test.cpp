// The border of shape and polyline layers as the view shows it: as many pixels wide as the
// border width at the view's zoom, for direct shapes, outline polygons and polylines, with
// and without smoothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rsutils.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {
namespace layer_border_width_test {

enum class TKind { Rectangle, Ellipse, RoundRect, TurnedRectangle, LockedEllipse, Polyline, OpenPolyline };

const char* KindName(TKind K) {
    switch (K) {
    case TKind::Rectangle:
        return "rectangle";
    case TKind::Ellipse:
        return "ellipse";
    case TKind::RoundRect:
        return "rounded rectangle";
    case TKind::TurnedRectangle:
        return "rectangle turned 90 (outline polygon)";
    case TKind::LockedEllipse:
        return "ellipse with locked aspect (outline polygon)";
    case TKind::Polyline:
        return "closed polyline";
    case TKind::OpenPolyline:
        return "open polyline";
    }
    return "";
}

// The layer box in bitmap pixels.
constexpr int32_t kLeft = 20, kTop = 20, kSide = 120;

void AddLayer(TRastrumView& V, TKind K, int32_t Pen, bool Smooth) {
    std::unique_ptr<TRSLayer> l;
    if (K == TKind::Polyline || K == TKind::OpenPolyline) {
        // Closed: a square. Open: the same square without its top side.
        auto p = std::make_unique<TRSPolylineLayer>(&V);
        const std::vector<TPoint> pts{
            {kLeft + kSide, kTop}, {kLeft + kSide, kTop + kSide}, {kLeft, kTop + kSide}, {kLeft, kTop}};
        p->SetPoints(pts, K == TKind::Polyline, TRSPointBase::rspbBitmap);
        l = std::move(p);
    } else {
        auto s = std::make_unique<TRSShapeLayer>(&V);
        s->SetBounds(kLeft, kTop, kSide, kSide);
        switch (K) {
        case TKind::Rectangle:
        case TKind::TurnedRectangle:
            s->SetShape(TRSShape::rssRectangle);
            break;
        case TKind::RoundRect:
            s->SetShape(TRSShape::rssRoundRect);
            break;
        default:
            s->SetShape(TRSShape::rssEllipse);
            break;
        }
        if (K == TKind::TurnedRectangle)
            s->SetRotate(90);
        if (K == TKind::LockedEllipse)
            s->SetAspectRatioLocked(true);
        l = std::move(s);
    }
    l->SetBorderColor(clBlack);
    l->SetBorderWidth(Pen);
    l->SetFillColor(TColor(0x0000FFFF)); // yellow: green stays full inside
    l->SetAntiAlias(Smooth);
    V.LayersAdd(std::move(l));
}

// The border's cover (1 - green / 255: black over white or yellow) summed along Count pixels
// from (X, Y) in steps of (DX, DY): the border's width where the line crosses it.
double Cover(TRSBitmap& B, int32_t X, int32_t Y, int32_t DX, int32_t DY, int32_t Count) {
    double s = 0;
    for (int32_t i = 0; i < Count; ++i, X += DX, Y += DY)
        s += (255 - static_cast<const uint8_t*>(B.GetScanLine(Y))[3 * X + 1]) / 255.0;
    return s;
}

// Each side's border, measured across it through the middle of the layer, against the pen
// at the view's zoom: shapes smoothed by drawing at twice the size carry a border of
// Max(1, Round(2 pen zoom)) pixels there, half of that on the screen; the others
// Max(1, Round(pen zoom)). Straight sides hold within 0.1 pixel, smoothed curves within 0.3
// and hard-edged ones within a pixel's step where the curve crosses the measuring line (a
// border one third of a pixel thinner on two sides, as a misplaced reduction made it, or a
// quarter thinner, as soft edges blended twice made it, fails).
TEST(LayerBorderWidth, EachSideAsWideAsThePenAtTheZoom) {
    const TKind kinds[] = {TKind::Rectangle,     TKind::Ellipse,  TKind::RoundRect,   TKind::TurnedRectangle,
                           TKind::LockedEllipse, TKind::Polyline, TKind::OpenPolyline};
    for (TKind k : kinds)
        for (bool smooth : {false, true})
            for (int32_t pen : {1, 2, 3, 6, 10})
                for (double zoom : {50.0, 100.0, 200.0, 300.0}) {
                    SCOPED_TRACE(testing::Message() << KindName(k) << " smooth " << smooth << " pen " << pen
                                                    << " zoom " << zoom);
                    const double z = zoom / 100;
                    const int32_t cw = RoundToInt32(200 * z);
                    auto v = test::ViewOverBackground(cw, cw, 200, 200, 0xFFFFFF);
                    v->SetZoom(zoom);
                    AddLayer(*v, k, pen, smooth);
                    v->Update();
                    TRSBitmap pic = test::ComposeView(*v, cw, cw);
                    const bool shape = k != TKind::Polyline && k != TKind::OpenPolyline;
                    const double expected = shape && smooth ? std::max(1, RoundToInt32(2 * pen * z)) / 2.0
                                                            : std::max(1, RoundToInt32(pen * z));
                    const bool curved = k == TKind::Ellipse || k == TKind::LockedEllipse;
                    const double tolerance = !curved ? 0.1 : smooth ? 0.3 : 1.0;
                    const int32_t mid = RoundToInt32((kTop + kSide / 2) * z);
                    const double left = Cover(pic, 0, mid, 1, 0, mid);
                    const double right = Cover(pic, mid, mid, 1, 0, cw - mid);
                    const double bottom = Cover(pic, mid, mid, 0, 1, cw - mid);
                    EXPECT_NEAR(left, expected, tolerance);
                    EXPECT_NEAR(right, expected, tolerance);
                    EXPECT_NEAR(bottom, expected, tolerance);
                    if (k != TKind::OpenPolyline) {
                        EXPECT_NEAR(Cover(pic, mid, 0, 0, 1, mid), expected, tolerance);
                    }
                    if (zoom == 100 && smooth)
                        std::printf("%-45s pen %2d: left %.2f right %.2f bottom %.2f (pen at zoom %.1f)\n",
                                    KindName(k), pen, left, right, bottom, expected);
                }
}

// Soft edges keep their colour: a smoothed border over nothing is the pen's colour with
// partial alpha, not a mix with the white a layer starts from; the view composes it once.
TEST(LayerBorderWidth, SoftEdgesKeepThePenColour) {
    auto v = test::ViewOverBackground(200, 200, 200, 200, 0xFFFFFF);
    AddLayer(*v, TKind::Polyline, 2, true);
    v->Update();
    TRSBitmap drawn;
    v->GetLayer(1)->CopyToBitmap(drawn, -1, -1, true, false);
    ASSERT_TRUE(drawn.HasAlphaChannel());
    int32_t soft = 0;
    for (int32_t y = 0; y < drawn.Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(drawn.GetScanLine(y));
        const auto* a = static_cast<const uint8_t*>(drawn.AlphaChannel()->GetScanLine(y));
        for (int32_t x = 0; x < drawn.Width(); ++x) {
            if (a[x] == 0 || a[x] == 255 || p[3 * x + 1] == 255)
                continue; // nothing, full cover, or the yellow inside
            ++soft;
            // Outer rim pixels: black, whatever their cover.
            EXPECT_LE(p[3 * x + 1], 1) << x << "," << y << " alpha " << int(a[x]);
        }
    }
    EXPECT_GT(soft, 0);
}

} // namespace layer_border_width_test
} // namespace rs
