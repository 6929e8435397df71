// A view makes layers of every kind it draws and converts shape and line layers into
// polylines of their outline and any drawn kind into an image layer of its drawing.
#include <gtest/gtest.h>

#include <memory>

#include "offscreen_view.h"
#include "rsxlayers.h"
#include "shape_standin.h"

namespace rs {
namespace kind_layers_convert_test {

// Checks that an image view can make, add and convert layers of the kinds it draws, working on a
// 200 by 150 white image. Each test starts from a new offscreen view whose layer 0 is the image,
// so added layers take the slots from 1 up. Conversions replace the object in a slot, so the tests
// fetch the layer again by index and check its kind, geometry and colours. The shape catalogue
// hooks are shared state outside the fixture: they are saved and replaced before the view is made,
// and put back only after it is destroyed.
class KindLayersConvert : public ::testing::Test {
  protected:
    void SetUp() override {
        fSaved = ShapeCatalogueHooks();
        SetShapeCatalogueHooks(test::StandInCatalogue());
        View = test::OffscreenView(200, 150);
        View->SetCenter(false);
        View->RSBitmap()->Allocate(200, 150, TRSPixelFormat::rs24RGB);
        View->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
        View->Update();
    }
    void TearDown() override {
        View.reset();
        SetShapeCatalogueHooks(fSaved);
    }
    TRSShapeCatalogueHooks fSaved;
    std::unique_ptr<TRastrumView> View;
};

TEST_F(KindLayersConvert, EveryDrawnKindIsMadeByKind) {
    const TRSLayerKind kinds[] = {TRSLayerKind::rslkImage, TRSLayerKind::rslkShape, TRSLayerKind::rslkLine,
                                  TRSLayerKind::rslkPolyline, TRSLayerKind::rslkAngle};
    for (TRSLayerKind k : kinds) {
        const int32_t i = View->LayersAddKind(k, 10, 20, 60, 40);
        // A new layer goes to the end of the list. With the image in slot 0, the five kinds land
        // in slots 1 to 5, which is why the shape is read from slot 2 below.
        ASSERT_EQ(i, View->LayersCount() - 1);
        TRSLayer* L = View->GetLayer(i);
        EXPECT_EQ(L->Kind(), k);
        EXPECT_EQ(L->Owner(), View.get());
        EXPECT_EQ(L->PosX(), 10) << static_cast<int>(k);
        EXPECT_EQ(L->PosY(), 20) << static_cast<int>(k);
    }
    // The shape keeps the asked size.
    EXPECT_EQ(View->GetLayer(2)->Width(), 60);
    EXPECT_EQ(View->GetLayer(2)->Height(), 40);
    const int32_t n = View->LayersCount();
    // 9 is not a kind the view can make: the call must throw and leave no half-added layer behind,
    // hence the count taken before it.
    EXPECT_THROW(View->LayersAddKind(static_cast<TRSLayerKind>(9)), ERSException);
    EXPECT_EQ(View->LayersCount(), n);
}

TEST_F(KindLayersConvert, ShapeAndLineBecomePolylinesInTheirSlot) {
    const int32_t s = View->LayersAddKind(TRSLayerKind::rslkShape, 20, 30, 80, 40);
    auto* Shape = static_cast<TRSShapeLayer*>(View->GetLayer(s));
    Shape->SetShape(TRSShape::rssDiamond);
    Shape->SetFillColor(clBlue);
    Shape->SetName("diamond");
    const int32_t l = View->LayersAddKind(TRSLayerKind::rslkLine);
    auto* Line = static_cast<TRSLineLayer*>(View->GetLayer(l));
    Line->SetLinePointsEx(10, 10, 110, 60, false, false);
    // The line's drawn points are those of its last paint.
    test::ComposeView(*View, 200, 150);
    const int32_t a = View->LayersAddKind(TRSLayerKind::rslkAngle);

    // Slot s holds a different object after this, so Shape must not be used again; the result is
    // fetched by index.
    Shape->ConvertToPolylineLayer();
    auto* P = dynamic_cast<TRSPolylineLayer*>(View->GetLayer(s));
    ASSERT_NE(P, nullptr);
    EXPECT_TRUE(P->PolylineClosed());
    // One point for each corner of the diamond.
    EXPECT_EQ(P->PointCount(), 4);
    EXPECT_EQ(P->FillColor(), clBlue);
    EXPECT_EQ(P->Name(), "diamond");
    P->Update();
    EXPECT_NEAR(P->PosX(), 20, 1);
    EXPECT_NEAR(P->Width(), 80, 2);

    View->LayersConvertLayersEx(l, TRSLayerKind::rslkPolyline, 1, true, false, false, false);
    auto* Q = dynamic_cast<TRSPolylineLayer*>(View->GetLayer(l));
    ASSERT_NE(Q, nullptr);
    EXPECT_FALSE(Q->PolylineClosed());
    // Asserted, since the two reads below need both points to exist.
    ASSERT_EQ(Q->PointCount(), 2);
    EXPECT_EQ(Q->GetPoint(0, TRSPointBase::rspbBitmap), (TPoint{10, 10}));
    EXPECT_EQ(Q->GetPoint(1, TRSPointBase::rspbBitmap), (TPoint{110, 60}));

    // An angle layer has no outline to become a polyline; it stays.
    View->LayersConvertLayersEx(a, TRSLayerKind::rslkPolyline, 1, true, false, false, false);
    EXPECT_EQ(View->GetLayer(a)->Kind(), TRSLayerKind::rslkAngle);
    // Layer 0 is never converted alone.
    View->LayersConvertLayersEx(0, TRSLayerKind::rslkPolyline, 1, true, false, false, false);
    EXPECT_EQ(View->GetLayer(0)->Kind(), TRSLayerKind::rslkImage);
}

TEST_F(KindLayersConvert, DrawnKindsBecomeImagesOfTheirDrawing) {
    const int32_t s = View->LayersAddKind(TRSLayerKind::rslkShape, 20, 30, 60, 40);
    static_cast<TRSShapeLayer*>(View->GetLayer(s))->SetShape(TRSShape::rssRectangle);
    View->GetLayer(s)->SetFillColor(clRed);
    // Composed before the conversion, because the shape layer is replaced by it.
    TRSBitmap before = test::ComposeView(*View, 200, 150);
    View->LayersConvertLayersEx(-3, TRSLayerKind::rslkImage, 1, false, false, false, false);
    ASSERT_EQ(View->GetLayer(s)->Kind(), TRSLayerKind::rslkImage);
    EXPECT_EQ(View->GetLayer(s)->Width(), 60);
    TRSBitmap after = test::ComposeView(*View, 200, 150);
    // The picture does not change: inside red, outside white.
    EXPECT_EQ(after.GetPixels_rs24RGB(50, 50), before.GetPixels_rs24RGB(50, 50));
    // The equality above would also hold if both pictures were blank, so the colour itself is
    // checked. The layer covers x 20 to 80 and y 30 to 70, so (50, 50) is inside and (10, 10)
    // outside; TRGB lists blue first, making {0, 0, 255} red.
    EXPECT_EQ(after.GetPixels_rs24RGB(50, 50), (TRGB{0, 0, 255}));
    EXPECT_EQ(after.GetPixels_rs24RGB(10, 10), (TRGB{255, 255, 255}));
}

} // namespace kind_layers_convert_test
} // namespace rs
