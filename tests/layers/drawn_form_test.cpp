// The drawn form of the layer kinds (TRSLayer::DrawnForm and SetDrawnForm): each kind gives
// back what it reads, takes only the parts marked for it, and the rule of a label's border.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layer_owner_fake.h"
#include "rsxlayers.h"

namespace rs::test::drawn_form_test {

struct TKindCase {
    const char* Name;
    // A layer of the kind with its drawn form away from the defaults, and a fresh one.
    std::function<std::unique_ptr<TRSLayer>(TFakeLayerOwner&, bool Fresh)> Make;
};

std::unique_ptr<TRSLayer> Shape(TFakeLayerOwner& V, bool Fresh) {
    auto L = std::make_unique<TRSShapeLayer>(&V);
    L->SetBounds(10, 20, 60, 40);
    if (!Fresh)
        L->SetShape(TRSShape::rssRoundRect);
    return L;
}

std::unique_ptr<TRSLayer> Line(TFakeLayerOwner& V, bool Fresh) {
    auto L = std::make_unique<TRSLineLayer>(&V);
    if (Fresh)
        return L;
    L->SetPoints(70, 15, 12, 48, TRSPointBase::rspbBitmap, false, false);
    L->SetStartShape(TRSLineEndShape::rsesDiamond);
    L->SetEndShape(TRSLineEndShape::rsesArrow);
    L->SetShapeSize(9);
    L->SetLabelText("label \xC3\xA9");
    L->SetLabelPosition(TRSLineLabelPos::rslpAtStart);
    L->SetLabelAlignment(TRSAlignment::rsjRight);
    L->SetLabelFillColor(0x00C0FF);
    L->SetLabelShape(TRSShape::rssEllipse);
    L->SetLabelBorderWidth(2);
    L->SetLabelBorderColor(0x000080);
    L->SetReadOnly(true);
    return L;
}

std::unique_ptr<TRSLayer> Polyline(TFakeLayerOwner& V, bool Fresh) {
    auto L = std::make_unique<TRSPolylineLayer>(&V);
    if (Fresh)
        return L;
    const std::vector<TPoint> pts = {{10, 10}, {90, 30}, {40, 70}, {10, 50}};
    L->SetPoints(pts, TRSPointBase::rspbBitmap);
    L->Update();
    L->SetPolylineClosed(true);
    return L;
}

std::unique_ptr<TRSLayer> Text(TFakeLayerOwner& V, bool Fresh) {
    auto L = std::make_unique<TRSTextLayer>(&V);
    if (Fresh)
        return L;
    L->SetText("two\nlines");
    L->SetAutoSize(true);
    L->SetReadOnly(true);
    L->SetAlignment(TRSAlignment::rsjCenter);
    return L;
}

std::unique_ptr<TRSLayer> Angle(TFakeLayerOwner& V, bool Fresh) {
    auto L = std::make_unique<TRSAngleLayer>(&V);
    if (Fresh)
        return L;
    const TPoint pts[] = {{80, 10}, {20, 30}, {50, 90}};
    L->SetPoints(pts, TRSPointBase::rspbBitmap);
    L->SetLabelDecimalPlaces(3);
    return L;
}

const TKindCase kKinds[] = {
    {"shape", Shape}, {"line", Line}, {"polyline", Polyline}, {"text", Text}, {"angle", Angle},
};

// A fresh layer given a layer's form reads that form back; given a form with no part marked
// (or another kind's parts) it stays as it was.
TEST(DrawnForm, EveryKindGivesBackWhatItReadsAndOnlyItsMarkedParts) {
    TRSLayerDrawnForm Other;
    Other.IsTextBox = true;
    Other.Text = "not mine";
    Other.MeasuresAngle = true;
    Other.AnglePoints = {TPoint{1, 2}, TPoint{3, 4}, TPoint{5, 6}};
    for (const TKindCase& c : kKinds) {
        SCOPED_TRACE(c.Name);
        TFakeLayerOwner V;
        V.AddImage(100, 100);
        auto A = c.Make(V, false);
        const TRSLayerDrawnForm F = A->DrawnForm();
        auto B = c.Make(V, true);
        const TRSLayerDrawnForm Fresh = B->DrawnForm();
        EXPECT_FALSE(F == Fresh); // the case sets the form away from a fresh layer's
        B->SetDrawnForm(TRSLayerDrawnForm{});
        EXPECT_TRUE(B->DrawnForm() == Fresh);
        if (!Fresh.IsTextBox && !Fresh.MeasuresAngle) {
            B->SetDrawnForm(Other);
            EXPECT_TRUE(B->DrawnForm() == Fresh);
        }
        B->SetDrawnForm(F);
        TRSLayerDrawnForm Back = B->DrawnForm();
        // A path is read in range units of its box, which grows by the border about the
        // points: each point comes back within a pixel.
        ASSERT_EQ(Back.PathPoints.size(), F.PathPoints.size());
        for (size_t i = 0; i < F.PathPoints.size(); ++i) {
            EXPECT_NEAR(Back.PathPoints[i].X, F.PathPoints[i].X, 1) << i;
            EXPECT_NEAR(Back.PathPoints[i].Y, F.PathPoints[i].Y, 1) << i;
        }
        Back.PathPoints = F.PathPoints;
        EXPECT_EQ(Back.Shape, F.Shape);
        EXPECT_EQ(Back.SegmentStart, F.SegmentStart);
        EXPECT_EQ(Back.SegmentEnd, F.SegmentEnd);
        EXPECT_EQ(Back.Text, F.Text);
        EXPECT_EQ(Back.AnglePoints, F.AnglePoints);
        EXPECT_TRUE(Back == F);
    }
}

// A label has a border when it has both a width and a colour; given back without one, the
// border's width becomes 0 and its shape stays; with one, the shape is taken and the width
// and colour stay.
TEST(DrawnForm, ALabelBorderNeedsAWidthAndAColour) {
    struct TCase {
        int32_t Width;
        TColor Color;
        bool Border;
    };
    for (const TCase& c : {TCase{0, 0x000080, false}, TCase{2, clNone, false}, TCase{2, 0x000080, true}}) {
        SCOPED_TRACE(c.Width);
        TRSLineLayer L(nullptr);
        L.SetLabelShape(TRSShape::rssRoundRect);
        L.SetLabelBorderWidth(c.Width);
        L.SetLabelBorderColor(c.Color);
        EXPECT_EQ(L.DrawnForm().LabelBorder, c.Border);
    }
    TRSLineLayer L(nullptr);
    L.SetLabelShape(TRSShape::rssRoundRect);
    L.SetLabelBorderWidth(3);
    L.SetLabelBorderColor(0x000080);
    TRSLayerDrawnForm F = L.DrawnForm();
    F.LabelShape = TRSShape::rssEllipse;
    L.SetDrawnForm(F);
    EXPECT_EQ(L.LabelShape(), TRSShape::rssEllipse);
    EXPECT_EQ(L.LabelBorderWidth(), 3);
    F.LabelBorder = false;
    F.LabelShape = TRSShape::rssRectangle;
    L.SetDrawnForm(F);
    EXPECT_EQ(L.LabelBorderWidth(), 0);
    EXPECT_EQ(L.LabelShape(), TRSShape::rssEllipse);
}

} // namespace rs::test::drawn_form_test
