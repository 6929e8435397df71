// What code outside the layers asks of a layer of any kind, answered by the layer itself: the
// typed makers (a layer made by kind is of its kind's class), the picture operations every
// kind answers (a picture's size restored, a picture cleared), how a kind is placed point by
// point, and the reads the annotation marks take of lines, paths and texts. Each kind must
// answer through these as the kind's own class answers when it is reached by its type.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "layer_owner_fake.h"
#include "rsxlayers.h"

namespace rs::test::kind_virtuals_test {

static_assert(
    std::is_same_v<decltype(NewLayerOf<TRSLayerKind::rslkImage>(nullptr)), std::unique_ptr<TRSImageLayer>>);
static_assert(
    std::is_same_v<decltype(NewLayerOf<TRSLayerKind::rslkShape>(nullptr)), std::unique_ptr<TRSShapeLayer>>);
static_assert(
    std::is_same_v<decltype(NewLayerOf<TRSLayerKind::rslkLine>(nullptr)), std::unique_ptr<TRSLineLayer>>);
static_assert(std::is_same_v<decltype(NewLayerOf<TRSLayerKind::rslkPolyline>(nullptr)),
                             std::unique_ptr<TRSPolylineLayer>>);
static_assert(
    std::is_same_v<decltype(NewLayerOf<TRSLayerKind::rslkText>(nullptr)), std::unique_ptr<TRSTextLayer>>);
static_assert(
    std::is_same_v<decltype(NewLayerOf<TRSLayerKind::rslkAngle>(nullptr)), std::unique_ptr<TRSAngleLayer>>);

using TMaker = std::unique_ptr<TRSLayer> (*)(IRSLayerOwner*);

template <TRSLayerKind K> std::unique_ptr<TRSLayer> Typed(IRSLayerOwner* Owner) {
    return NewLayerOf<K>(Owner);
}

struct TKindRow {
    TRSLayerKind Kind;
    const std::type_info& Class;
    TMaker MakeTyped;
    // How the points tool places the kind (what it tested the kind for).
    TRSPointPlacing Placing;
    // Whether the view may treat the layer as a picture (what it cast to the image layer for).
    bool Picture;
};

const TKindRow kKinds[] = {
    {TRSLayerKind::rslkImage, typeid(TRSImageLayer), Typed<TRSLayerKind::rslkImage>,
     TRSPointPlacing::rsppNone, true},
    {TRSLayerKind::rslkShape, typeid(TRSShapeLayer), Typed<TRSLayerKind::rslkShape>,
     TRSPointPlacing::rsppNone, false},
    {TRSLayerKind::rslkLine, typeid(TRSLineLayer), Typed<TRSLayerKind::rslkLine>,
     TRSPointPlacing::rsppSegment, false},
    {TRSLayerKind::rslkPolyline, typeid(TRSPolylineLayer), Typed<TRSLayerKind::rslkPolyline>,
     TRSPointPlacing::rsppPath, false},
    {TRSLayerKind::rslkText, typeid(TRSTextLayer), Typed<TRSLayerKind::rslkText>, TRSPointPlacing::rsppNone,
     false},
    {TRSLayerKind::rslkAngle, typeid(TRSAngleLayer), Typed<TRSLayerKind::rslkAngle>,
     TRSPointPlacing::rsppArms, false},
};
static_assert(std::size(kKinds) == TRSLayerKindCount);

TEST(LayerKindVirtuals, BothMakersGiveTheKindsOwnClass) {
    TFakeLayerOwner V;
    for (const TKindRow& row : kKinds) {
        SCOPED_TRACE(static_cast<int>(row.Kind));
        const std::unique_ptr<TRSLayer> byKind = NewLayerOfKind(row.Kind, &V);
        const std::unique_ptr<TRSLayer> typed = row.MakeTyped(&V);
        const TRSLayer &made = *byKind, &madeTyped = *typed;
        EXPECT_EQ(typeid(made), row.Class);
        EXPECT_EQ(typeid(madeTyped), row.Class);
        EXPECT_EQ(byKind->Kind(), row.Kind);
        EXPECT_EQ(typed->Kind(), row.Kind);
        EXPECT_EQ(typed->Owner(), &V);
        EXPECT_EQ(typed->IsImage(), row.Picture);
    }
}

// A picture's size and content through the base, against a twin image layer driven by its own
// class; the other kinds keep their box and their state.
TEST(LayerKindVirtuals, PictureOperationsAnswerAsTheImageLayerDoes) {
    TFakeLayerOwner V;
    V.AddImage(120, 90);
    for (const TKindRow& row : kKinds) {
        SCOPED_TRACE(static_cast<int>(row.Kind));
        std::unique_ptr<TRSLayer> L = NewLayerOfKind(row.Kind, &V);
        if (row.Picture)
            L->Bitmap()->Allocate(30, 20, TRSPixelFormat::rs24RGB);
        L->SetBounds(5, 6, 50, 40);
        TRSImageLayer twin(&V, 30, 20);
        twin.SetBounds(5, 6, 50, 40);

        // (A kind whose box follows its points may not take the box as given: what it took stays.)
        const TRect placed = L->LayerRect();
        L->RestoreSize();
        twin.RestoreSize();
        EXPECT_EQ(L->LayerRect(), row.Picture ? twin.LayerRect() : placed);
        EXPECT_TRUE(L->IsOriginalSize());

        L->SetBounds(5, 6, 50, 40);
        twin.SetBounds(5, 6, 50, 40);
        L->SetModified(false);
        const TRect before = L->LayerRect();
        EXPECT_EQ(L->ClearImage(clBlue, 0, 7), row.Picture);
        twin.Clear(clBlue, 0, 7);
        if (!row.Picture) {
            EXPECT_EQ(L->LayerRect(), before);
            EXPECT_FALSE(L->Modified());
            continue;
        }
        EXPECT_EQ(L->LayerRect(), twin.LayerRect());
        EXPECT_EQ(L->PosX(), 1); // a side of at most 1 moves the layer to 1
        EXPECT_EQ(L->PosY(), 6);
        ASSERT_EQ(L->Bitmap()->Width(), 1);
        ASSERT_EQ(L->Bitmap()->Height(), 7);
        EXPECT_EQ(L->Bitmap()->PixelFormat(), TRSPixelFormat::rs24RGB);
        const auto* px = static_cast<const uint8_t*>(L->Bitmap()->GetScanLine(6));
        const auto* tw = static_cast<const uint8_t*>(twin.Bitmap()->GetScanLine(6));
        EXPECT_EQ((std::vector<uint8_t>{px[0], px[1], px[2]}), (std::vector<uint8_t>{tw[0], tw[1], tw[2]}));
        EXPECT_TRUE(L->Modified());
    }
}

// What the points tool learns of a kind before a layer of it exists agrees with what a layer
// of the kind is: a segment has two ends, a path its points, an angle its arms.
TEST(LayerKindVirtuals, PlacingOfAKindAgreesWithItsLayers) {
    TFakeLayerOwner V;
    for (const TKindRow& row : kKinds) {
        SCOPED_TRACE(static_cast<int>(row.Kind));
        EXPECT_EQ(LayerKindPointPlacing(row.Kind), row.Placing);
        std::unique_ptr<TRSLayer> L = NewLayerOfKind(row.Kind, &V);
        EXPECT_EQ(L->PointPlacing(), row.Placing);
        TPoint a, b;
        double start = 0, sweep = 0;
        EXPECT_EQ(L->SegmentEnds(a, b), row.Placing == TRSPointPlacing::rsppSegment);
        EXPECT_EQ(L->PointPath() != nullptr, row.Placing == TRSPointPlacing::rsppPath);
        EXPECT_EQ(L->ArmAngles(start, sweep), row.Placing == TRSPointPlacing::rsppArms);
        // The kinds placed end by end have a box that follows their points.
        const bool endByEnd =
            row.Placing == TRSPointPlacing::rsppSegment || row.Placing == TRSPointPlacing::rsppArms;
        EXPECT_EQ(L->CreatesWithKeptRatio(), !endByEnd);
    }
    // Values outside the kinds are placed by no points.
    EXPECT_EQ(LayerKindPointPlacing(static_cast<TRSLayerKind>(9)), TRSPointPlacing::rsppNone);
}

// The annotation marks read lines, paths and texts through the base: the same values the
// kinds' own accessors give.
TEST(LayerKindVirtuals, AnnotationReadsMatchTheKindsOwnAccessors) {
    TFakeLayerOwner V;
    V.AddImage(200, 150);

    TRSLineLayer line(&V);
    line.SetPoints(70.4, 15.6, 12.5, 48.2, TRSPointBase::rspbBitmap, false, true);
    line.SetLineColor(0x0080FF);
    line.SetLineWidth(6);
    line.SetRotate(30); // a pending turn applies before the ends are read
    TRSLayer& asLine = line;
    TPoint p0, p1;
    ASSERT_TRUE(asLine.SegmentEnds(p0, p1));
    EXPECT_EQ(p0, line.LinePoint1());
    EXPECT_EQ(p1, line.LinePoint2());
    EXPECT_EQ(asLine.BorderColor(), line.LineColor());
    EXPECT_EQ(asLine.BorderWidth(), line.LineWidth());
    EXPECT_EQ(asLine.BorderColor(), static_cast<TColor>(0x0080FF));

    TRSPolylineLayer path(&V);
    const std::vector<TPoint> pts = {{10, 11}, {93, 37}, {41, 72}, {13, 55}};
    path.SetPoints(pts, TRSPointBase::rspbBitmap);
    path.SetBounds(20, 30, 77, 51); // points scaled into a new box, not whole pixels any more
    TRSLayer& asPath = path;
    asPath.Update();
    IRSPointPath* P = asPath.PointPath();
    ASSERT_NE(P, nullptr);
    std::vector<TPoint> own;
    path.GetPointEx(own, TRSPointBase::rspbBitmap);
    std::vector<TPoint> viaBase;
    for (int32_t i = 0; i < P->PointCount(); ++i)
        viaBase.push_back(P->GetPoint(i, TRSPointBase::rspbBitmap));
    EXPECT_EQ(viaBase, own);
    EXPECT_EQ(viaBase.size(), pts.size());

    TRSTextLayer text(&V);
    text.SetText("two\nlines");
    text.Font().SetName("DejaVu Sans");
    text.Font().SetHeight(-17);
    TRSLayer& asText = text;
    ASSERT_EQ(asText.RS_Font(), &text.Font());
    const TRSLayerDrawnForm form = asText.DrawnForm();
    EXPECT_TRUE(form.IsTextBox);
    EXPECT_EQ(form.Text, text.Text());
}

} // namespace rs::test::kind_virtuals_test
