// Objects to layers and back: the kind tables in both directions with the properties each
// kind carries, a round trip objects -> layers -> objects, copies of objects between vector
// views with pictures in slots of their own, removing a layer with its objects, Assign, and
// the image view importing object and combined files as layers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "fuzz_seeds.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "temp_dir.h"
#include "vect_test_util.h"

namespace rs::test::vectlayers_test {

using enum TRSVObjectKind;

// Adds nothing to its base, so an extended object can be made without any behaviour of its own
// getting into the tests.
struct Plain : TRSExtendedObject {};

class VectLayers : public CodecsStarted {
  protected:
    // Runs before each test of the fixture. An override replaces the base version, so the base
    // SetUp has to be called explicitly for its preparation to happen as well.
    void SetUp() override {
        RegisterVectorEditorUnit();
        CodecsStarted::SetUp();
        RegisterExtendedObjectClass("TPlain", [] { return std::make_unique<Plain>(); });
    }
};

// Makes the target or source image view for the layer tests. The tests read the size of this image
// but not its pixels, so the fill value does not matter to them. The image itself counts as layer
// 0, which is why callers take LayersCount() first and index from there.
std::unique_ptr<TRastrumView> MakePlain(int32_t W = 300, int32_t H = 200) {
    auto v = TopLeftView<TRastrumView>(W, H);
    v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(255.0);
    return v;
}

// Builds a font record from a face name. std::copy neither checks the length nor writes a
// terminator, so the name has to fit lfFaceName with room left for a closing zero. A negative
// height, as in Win32, means character height rather than cell height.
TLogFontW Face(const std::u16string& Name, int32_t Height, bool Bold) {
    TLogFontW F;
    F.lfHeight = Height;
    F.lfWeight = Bold ? FW_BOLD : 400;
    std::copy(Name.begin(), Name.end(), F.lfFaceName);
    return F;
}

// One object of every kind with the properties the conversion carries set away from their
// defaults; the handles in drawing order.
std::vector<int32_t> FillKinds(TRastrumVect& V) {
    TRSVObjectStore& S = V.Objects();
    std::vector<int32_t> H;
    const int32_t line = S.AddNewObject(rskLINE, TRect(10, 20, 110, 70), 0x0000FF, false);
    S.SetObjEndShape(line, TRSVArrowShape::rssOutArrow);
    S.SetObjShapeHeight(line, 14);
    S.SetObjPenWidth(line, 3);
    // Moveable and sizeable are left out of the set on purpose: together they turn into the Locked
    // state of the layer.
    S.SetObjStyle(line, TRSVStyle{TRSVStyleItem::rsvsVisible, TRSVStyleItem::rsvsSelectable});
    S.SetObjName(line, "the line");
    S.SetObjID(line, 41);
    H.push_back(line);

    // Placed second rather than last so that skipping it shifts what follows: the box is object 2
    // here but the second layer there.
    const int32_t ext = S.AddNewObject(rskEXTENDED, TRect(0, 0, 20, 20), 0, false);
    H.push_back(ext);

    const int32_t box = S.AddNewObject(rskBOX, TRect(5, 6, 55, 46), 0x00FF00, false);
    // The clear pen has to arrive as a border colour of clNone, while the brush colour arrives as
    // the fill colour.
    S.SetObjPenStyle(box, TPenStyle::psClear);
    S.SetObjBrushStyle(box, TBrushStyle::bsSolid);
    S.SetObjBrushColor(box, 0x123456);
    S.SetObjTransparency(box, 100);
    S.SetObjGroupIndex(box, 3);
    S.SetObjAspectRatio(box, true);
    H.push_back(box);

    const int32_t ell = S.AddNewObject(rskELLIPSE, TRect(60, 60, 100, 90), 0xFF0000, false);
    H.push_back(ell);

    // Horizontal, with y 0 at both ends, so the resulting layer must have no rotation.
    const int32_t ruler = S.AddNewObject(rskRULER, TRect(0, 0, 100, 0), 0, false);
    S.SetObjRulerUnit(ruler, TRSUnits::rsuMillimeters);
    H.push_back(ruler);

    const int32_t label = S.AddNewObject(rskLINELABEL, TRect(30, 150, 130, 150), 0, false);
    S.SetObjText(label, u"label");
    S.SetObjLabelPos(label, TRSLabelPos::rslBegin);
    S.SetObjLabelBorder(label, TRSLabelBorder::rslEllipse);
    S.SetObjLabelBrushStyle(label, TBrushStyle::bsClear);
    H.push_back(label);

    const int32_t poly = S.AddNewObject(rskPOLYLINE, TRect(0, 0, 0, 0), 0x808080, false);
    // The object starts with an empty rectangle and gets its shape from these three points, which
    // form an open corner until the closed flag is set.
    for (TPoint p : {TPoint{20, 100}, TPoint{80, 100}, TPoint{80, 160}})
        S.AddPolyLinePoint(poly, p.X, p.Y);
    S.SetObjPolylineClosed(poly, true);
    H.push_back(poly);

    // The angles are in radians, so 0 to pi/2 is a quarter of the ellipse that fits the rectangle.
    const int32_t arc = S.AddNewObject(rskARC, TRect(150, 20, 250, 120), 0, false);
    S.SetObjArcStartingAngle(arc, 0);
    S.SetObjArcEndingAngle(arc, M_PI / 2);
    H.push_back(arc);

    // The picture is 12 x 8 but its rectangle is 25 x 17 (224 - 200 + 1 by 166 - 150 + 1), which
    // lets a test tell the picture's own size from the size it is shown at. P ends with this
    // function, while the tests look at the picture later.
    TRSBitmap P = PatternPicture(12, 8);
    const int32_t pic = S.AddNewObject(rskBITMAP, TRect(200, 150, 224, 166), 0, false);
    S.SetObjBitmap(pic, &P);
    H.push_back(pic);

    const int32_t text = S.AddNewObject(rskTEXT, TRect(150, 130, 250, 150), 0, false);
    // The accented letter makes the conversion from UTF-16 to the UTF-8 text of the layer visible;
    // plain ASCII would pass even if code units were merely narrowed.
    S.SetObjText(text, u"Text \u00e9");
    S.SetObjFont(text, Face(u"DejaVu Sans", -16, true), 0x0000AA);
    S.SetObjTextEditable(text, false);
    S.SetObjTextAlign(text, TRSAlignment::rsjCenter);
    H.push_back(text);

    const int32_t angle = S.AddNewObject(rskANGLE, TRect(0, 0, 10, 10), 0, false);
    // The middle point is the vertex: from (150, 100) one arm runs right and the other up, a right
    // angle. The rectangle given above is only a placeholder.
    S.SetObjAnglePoints(angle, {TPoint{200, 100}, TPoint{150, 100}, TPoint{150, 50}});
    H.push_back(angle);
    return H;
}

// Converts the eleven objects of FillKinds and checks each layer's kind first, then the properties
// that changed their representation on the way.
TEST_F(VectLayers, ObjectsBecomeLayersOfTheKindTable) {
    auto V = WhiteVectView();
    FillKinds(*V);
    auto D = MakePlain();
    const int32_t Before = D->LayersCount();
    EXPECT_EQ(V->CopyAllObjectsTo(*D), 10); // the extended object has no layer kind
    ASSERT_EQ(D->LayersCount(), Before + 10);
    using enum TRSLayerKind;
    // Several object kinds share a layer kind: line, ruler and line label become line layers, box
    // and ellipse become shapes, polyline and arc become polylines. The entries follow the drawing
    // order of FillKinds without the extended object.
    const TRSLayerKind Kinds[] = {rslkLine,     rslkShape,    rslkShape, rslkLine, rslkLine,
                                  rslkPolyline, rslkPolyline, rslkImage, rslkText, rslkAngle};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(D->GetLayer(Before + i)->Kind(), Kinds[i]) << i;

    // The static_casts from here on are valid only for the kinds checked in the loop above, so a
    // change to the order in FillKinds has to be carried through all these offsets.
    auto& Line = static_cast<TRSLineLayer&>(*D->GetLayer(Before));
    TRSLineIPoints Pts;
    Line.GetPointEx(Pts, TRSPointBase::rspbBitmap);
    EXPECT_EQ(Pts[0], (TPoint{10, 20}));
    EXPECT_EQ(Pts[1], (TPoint{110, 70}));
    EXPECT_EQ(Line.EndShape(), TRSLineEndShape::rsesArrow);
    EXPECT_EQ(Line.StartShape(), TRSLineEndShape::rsesNone);
    EXPECT_EQ(Line.ShapeSize(), 14);
    EXPECT_EQ(Line.LineWidth(), 3);
    EXPECT_EQ(Line.LineColor(), TColor(0x0000FF));
    // A hidden label is what marks a plain line; a line label object gets a visible position
    // instead.
    EXPECT_EQ(Line.LabelPosition(), TRSLineLabelPos::rslpHide);
    EXPECT_TRUE(Line.Locked()); // neither moveable nor sizeable
    EXPECT_EQ(Line.Name(), "the line");
    EXPECT_EQ(Line.Tag(), 41);

    auto& Box = static_cast<TRSShapeLayer&>(*D->GetLayer(Before + 1));
    EXPECT_EQ(Box.Shape(), TRSShape::rssRectangle);
    // The layer has no separate pen style, so "no border" is expressed through the colour.
    EXPECT_EQ(Box.BorderColor(), clNone);
    EXPECT_EQ(Box.FillColor(), TColor(0x123456));
    EXPECT_EQ(Box.Transparency(), 100);
    EXPECT_EQ(Box.GroupIndex(), 3);
    EXPECT_TRUE(Box.AspectRatioLocked());
    EXPECT_FALSE(Box.Locked());
    EXPECT_EQ(Box.PosX(), 5);
    EXPECT_EQ(Box.PosY(), 6);
    // Object rectangles include both edges: 55 - 5 + 1 = 51 wide and 46 - 6 + 1 = 41 high.
    EXPECT_EQ(Box.Width(), 51);
    EXPECT_EQ(Box.Height(), 41);
    EXPECT_EQ(static_cast<TRSShapeLayer&>(*D->GetLayer(Before + 2)).Shape(), TRSShape::rssEllipse);

    auto& Ruler = static_cast<TRSLineLayer&>(*D->GetLayer(Before + 3));
    // A ruler is a line layer told apart by its ruler mode; the bars at both ends and the label
    // below come from the conversion, as FillKinds sets only the unit.
    EXPECT_EQ(Ruler.StartShape(), TRSLineEndShape::rsesBar);
    EXPECT_EQ(Ruler.EndShape(), TRSLineEndShape::rsesBar);
    EXPECT_EQ(Ruler.RulerMode(), TRSRulerMode::rsrmLabel);
    EXPECT_EQ(Ruler.LabelPosition(), TRSLineLabelPos::rslpBelow);
    EXPECT_EQ(Ruler.RulerUnits(), TRSUnits::rsuMillimeters);
    // Adding 360 before fmod lets 0, 360 and -360 all count as not turned.
    EXPECT_NEAR(std::fmod(Ruler.Rotate() + 360, 360), 0, 1e-9);

    auto& Label = static_cast<TRSLineLayer&>(*D->GetLayer(Before + 4));
    EXPECT_EQ(Label.LabelText(), "label");
    EXPECT_EQ(Label.LabelPosition(), TRSLineLabelPos::rslpAtStart);
    EXPECT_EQ(Label.LabelShape(), TRSShape::rssEllipse);
    // The clear label brush becomes clNone, the same way as the clear pen of the box.
    EXPECT_EQ(Label.LabelFillColor(), clNone);

    auto& Poly = static_cast<TRSPolylineLayer&>(*D->GetLayer(Before + 5));
    ASSERT_EQ(Poly.PointCount(), 3);
    EXPECT_TRUE(Poly.PolylineClosed());
    const TPoint Expected[] = {{20, 100}, {80, 100}, {80, 160}};
    for (int i = 0; i < 3; ++i) {
        const TDPoint p = Poly.GetPointEx(i, TRSPointBase::rspbBitmap);
        // Polyline points are allowed to be off by one pixel, whereas the end points of lines and
        // the points of angles must match exactly.
        EXPECT_NEAR(p.X, Expected[i].X, 1.0) << i;
        EXPECT_NEAR(p.Y, Expected[i].Y, 1.0) << i;
    }
    // More than two points shows that the arc was followed as a curve and not replaced by its
    // chord.
    EXPECT_GT(static_cast<TRSPolylineLayer&>(*D->GetLayer(Before + 6)).PointCount(), 2); // the arc

    TRSBitmap* Img = D->GetLayer(Before + 7)->GetBitmap();
    ASSERT_NE(Img, nullptr);
    // The picture keeps its own 12 x 8 pixels; only the layer takes the 25 pixels of the
    // rectangle, so nothing is resampled during the conversion.
    EXPECT_EQ(Img->Width(), 12);
    EXPECT_EQ(Img->Height(), 8);
    EXPECT_EQ(D->GetLayer(Before + 7)->Width(), 25);

    auto& Text = static_cast<TRSTextLayer&>(*D->GetLayer(Before + 8));
    EXPECT_EQ(Text.Text(), "Text \xC3\xA9");
    EXPECT_EQ(Text.Font().Name(), "DejaVu Sans");
    EXPECT_EQ(Text.Font().Height(), -16);
    // The weight FW_BOLD of the font record turns into a style flag here, and the colour given
    // beside the record becomes part of the font.
    EXPECT_TRUE(Text.Font().Style().Contains(TFontStyle::fsBold));
    EXPECT_EQ(Text.Font().Color(), TColor(0x0000AA));
    // The meaning is inverted: an object whose text is not editable gives a read-only layer.
    EXPECT_TRUE(Text.ReadOnly());
    EXPECT_EQ(Text.Alignment(), TRSAlignment::rsjCenter);
    // The rectangle is 250 - 150 + 1 = 101 wide, so that is the lower limit; the exact width
    // depends on the font.
    EXPECT_GE(Text.Width(), 101); // sized to its text, enlarging only

    TRSAnglePoints A;
    static_cast<TRSAngleLayer&>(*D->GetLayer(Before + 9)).GetPointEx(A, TRSPointBase::rspbBitmap);
    EXPECT_EQ(A[0], (TPoint{200, 100}));
    EXPECT_EQ(A[1], (TPoint{150, 100}));
    EXPECT_EQ(A[2], (TPoint{150, 50}));
}

// Two objects with something missing, a height and a picture, must be converted and counted rather
// than skipped.
TEST_F(VectLayers, FlatPolylineAndPictureWithoutPictureStillBecomeLayers) {
    auto V = WhiteVectView();
    TRSVObjectStore& S = V->Objects();
    // A polyline on one row: its base box has no height.
    const int32_t poly = S.AddNewObject(rskPOLYLINE, TRect(0, 0, 0, 0), 0, false);
    // All three points lie on y 40, so positions relative to the box cannot be had by dividing by
    // a plain height of 0.
    for (int32_t x : {10, 50, 90})
        S.AddPolyLinePoint(poly, x, 40);
    S.AddNewObject(rskBITMAP, TRect(5, 5, 25, 15), 0, false); // no picture
    auto D = MakePlain();
    const int32_t Before = D->LayersCount();
    EXPECT_EQ(V->CopyAllObjectsTo(*D), 2);
    auto& P = static_cast<TRSPolylineLayer&>(*D->GetLayer(Before));
    ASSERT_EQ(P.PointCount(), 3);
    // The last point must still be at x 90, so the points keep their spread along the row.
    EXPECT_NEAR(P.GetPointEx(2, TRSPointBase::rspbBitmap).X, 90, 1.0);
    TRSBitmap* B = D->GetLayer(Before + 1)->GetBitmap();
    ASSERT_NE(B, nullptr);
    // Without a picture the layer gets one of the rectangle's size, 25 - 5 + 1 = 21 wide, and the
    // alpha of 0 checked below makes its first pixel fully transparent.
    EXPECT_EQ(B->Width(), 21);
    ASSERT_TRUE(B->HasAlphaChannel());
    EXPECT_EQ(static_cast<uint8_t*>(B->AlphaChannel()->GetScanLine(0))[0], 0);
}

// The opposite direction: layers of every convertible kind are built by hand, together with some
// that must be left out, and copied twice with different flags.
TEST_F(VectLayers, LayersBecomeObjectsOfTheKindTable) {
    auto Src = MakePlain();
    using enum TRSLayerKind;
    // Appends a layer of the given kind and returns it for further setup. The order of these calls
    // fixes the order of the expected objects. Poly is read again after other layers were added,
    // so a layer has to keep its address while the list grows.
    auto Add = [&](TRSLayerKind K) {
        const int32_t i = Src->LayersAddEx(K, 10, 10, 60, 40, nullptr, true, false, true, true);
        return Src->GetLayer(i);
    };
    TRSBitmap P = PatternPicture(6, 4);
    // The image layer is added first, directly above layer 0, so in the second copy below it has
    // to come out at index 1.
    const int32_t imgIdx = Src->LayersAddEx(rslkImage, 0, 0, 0, 0, &P, true, false, true, true);
    Src->GetLayer(imgIdx)->SetPosX(100);
    auto* Ell = static_cast<TRSShapeLayer*>(Add(rslkShape));
    Ell->SetShape(TRSShape::rssEllipse);
    Ell->SetBorderColor(clNone);
    Ell->SetFillColor(0x00FF00);
    // Objects have no rounded rectangle in this table; the layer comes back as an ordinary rskBOX.
    static_cast<TRSShapeLayer*>(Add(rslkShape))->SetShape(TRSShape::rssRoundRect);
    static_cast<TRSShapeLayer*>(Add(rslkShape))->SetShape(TRSShape::rssStar5); // skipped
    auto* Ruler = static_cast<TRSLineLayer*>(Add(rslkLine));
    // Ruler mode together with the visible label is the form in which a ruler object is written to
    // a layer, so this layer must be read as rskRULER.
    Ruler->SetRulerMode(TRSRulerMode::rsrmLabel);
    Ruler->SetLabelPosition(TRSLineLabelPos::rslpBelow);
    Ruler->SetPoints(0, 0, 100, 0, TRSPointBase::rspbBitmap, false, false);
    auto* Label = static_cast<TRSLineLayer*>(Add(rslkLine));
    Label->SetLabelText("hello");
    Label->SetLabelPosition(TRSLineLabelPos::rslpAtEnd);
    auto* Locked = static_cast<TRSLineLayer*>(Add(rslkLine));
    Locked->SetLocked(true);
    Locked->SetPoints(5, 6, 70, 80, TRSPointBase::rspbBitmap, false, false);
    Locked->SetEndShape(TRSLineEndShape::rsesCircle);
    auto* Poly = static_cast<TRSPolylineLayer*>(Add(rslkPolyline));
    // Removes the points the new layer may already have, so that exactly the two added next are
    // counted later.
    Poly->ClearAllPoints();
    Poly->AddPoint(0, 0, TRSPointBase::rspbRange, false);
    Poly->AddPoint(1000, 500, TRSPointBase::rspbRange, false);
    Poly->SetPolylineClosed(true);
    auto* Text = static_cast<TRSTextLayer*>(Add(rslkText));
    Text->SetText("words");
    Text->SetReadOnly(true);
    Add(rslkAngle);

    auto V = WhiteVectView();
    // The source has 11 layers including layer 0. The first flag admits layer 0 and the second
    // admits image layers; with both off these two and the star drop out, which leaves 8.
    EXPECT_EQ(V->CopyAllLayersFrom(*Src, false, false), 8); // no layer 0, no image, no star
    const TRSVObjectKind Kinds[] = {rskELLIPSE, rskBOX,      rskRULER, rskLINELABEL,
                                    rskLINE,    rskPOLYLINE, rskTEXT,  rskANGLE};
    TRSVObjectStore& S = V->Objects();
    ASSERT_EQ(S.ObjectsCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(S.GetObjKind(S.GetObjFromIndex(i)), Kinds[i]) << i;
    const TRSVObject& E = S.GetObjRecord(S.GetObjFromIndex(0));
    // A border colour of clNone is turned back into a clear pen, while the fill colour gives a
    // solid brush.
    EXPECT_EQ(E.PenStyle, TPenStyle::psClear);
    EXPECT_EQ(E.BrushStyle, TBrushStyle::bsSolid);
    EXPECT_EQ(E.BrushColor, TColor(0x00FF00));
    const TRSVObject& L = S.GetObjRecord(S.GetObjFromIndex(4));
    // Locked takes away both style items; the ruler, which is not locked, is checked below as the
    // counterpart.
    EXPECT_FALSE(L.Style.Contains(TRSVStyleItem::rsvsMoveable));
    EXPECT_FALSE(L.Style.Contains(TRSVStyleItem::rsvsSizeable));
    EXPECT_EQ((TRect{L.x1, L.y1, L.x2, L.y2}), (TRect{5, 6, 70, 80}));
    // The mapping of end shapes is not one to one: a circle also comes back as the outward arrow.
    EXPECT_EQ(L.EndShape, TRSVArrowShape::rssOutArrow);
    EXPECT_TRUE(S.GetObjRecord(S.GetObjFromIndex(2)).Style.Contains(TRSVStyleItem::rsvsMoveable));
    EXPECT_EQ(S.GetObjRecord(S.GetObjFromIndex(3)).LabelPosition, TRSLabelPos::rslEnd);
    const int32_t poly = S.GetObjFromIndex(5);
    ASSERT_EQ(S.GetObjPolylinePointsCount(poly), 2);
    for (int i = 0; i < 2; ++i) {
        // The expected position is asked from the source layer instead of being written out, since
        // its points were given in relative units.
        const TDPoint p = Poly->GetPointEx(i, TRSPointBase::rspbBitmap);
        EXPECT_NEAR(S.GetObjPolylinePoints(poly, i).X, p.X, 1.0) << i;
        EXPECT_NEAR(S.GetObjPolylinePoints(poly, i).Y, p.Y, 1.0) << i;
    }
    EXPECT_TRUE(S.GetObjRecord(poly).PolyClosed);
    EXPECT_EQ(*S.GetObjRecord(S.GetObjFromIndex(6)).Text, u"words");
    EXPECT_FALSE(S.GetObjRecord(S.GetObjFromIndex(6)).TextEditable);

    // With image layers and layer 0.
    auto W = WhiteVectView();
    // Layer 0 and the image layer join the eight from before, while the star is still left out.
    // Layer 0 takes index 0 and the image index 1.
    EXPECT_EQ(W->CopyAllLayersFrom(*Src, true, true), 10);
    EXPECT_EQ(W->Objects().GetObjKind(W->Objects().GetObjFromIndex(1)), rskBITMAP);
    TRSBitmap* B = W->Objects().GetObjBitmap(W->Objects().GetObjFromIndex(1));
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Width(), 6);
}

// Runs both conversions one after the other, so it catches a property that each direction handles
// consistently on its own but that does not survive the pair.
TEST_F(VectLayers, ObjectsThroughLayersComeBackWithTheirKindsAndProperties) {
    auto V = WhiteVectView();
    FillKinds(*V);
    auto D = MakePlain();
    V->CopyAllObjectsTo(*D);
    auto Back = WhiteVectView();
    // Layer 0 is D's own image and not one of the objects, so it is excluded; image layers are
    // admitted to bring the picture object back.
    Back->CopyAllLayersFrom(*D, false, true);
    // Arcs come back as polylines; the extended object does not come back.
    const TRSVObjectKind Kinds[] = {rskLINE,     rskBOX,      rskELLIPSE, rskRULER, rskLINELABEL,
                                    rskPOLYLINE, rskPOLYLINE, rskBITMAP,  rskTEXT,  rskANGLE};
    TRSVObjectStore& S = Back->Objects();
    ASSERT_EQ(S.ObjectsCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(S.GetObjKind(S.GetObjFromIndex(i)), Kinds[i]) << i;
    // Index is the position in the returned store. It is one less than in FillKinds for what
    // follows the extended object: the ruler was made fifth and is at 3.
    struct Case {
        int Index;
        int32_t x1, y1, x2, y2;
    };
    for (const Case& c : {Case{0, 10, 20, 110, 70}, Case{3, 0, 0, 100, 0}, Case{4, 30, 150, 130, 150}}) {
        const TRSVObject& O = S.GetObjRecord(S.GetObjFromIndex(c.Index));
        // For the line kinds the rectangle holds start and end point, so an exact match also shows
        // that the direction is kept.
        EXPECT_EQ((TRect{O.x1, O.y1, O.x2, O.y2}), (TRect{c.x1, c.y1, c.x2, c.y2})) << c.Index;
    }
    const TRSVObject& Box = S.GetObjRecord(S.GetObjFromIndex(1));
    EXPECT_EQ(Box.PenStyle, TPenStyle::psClear);
    EXPECT_EQ(Box.BrushColor, TColor(0x123456));
    EXPECT_EQ(Box.Transparency, 100);
    EXPECT_EQ(Box.GroupIndex, 3);
    EXPECT_TRUE(Box.AspectRatio);
    const TRSVObject& Line = S.GetObjRecord(S.GetObjFromIndex(0));
    EXPECT_EQ(Line.Name, "the line");
    EXPECT_EQ(Line.ID, 41);
    EXPECT_EQ(Line.PenWidth, 3);
    EXPECT_EQ(Line.EndShape, TRSVArrowShape::rssOutArrow);
    EXPECT_EQ(Line.ShapeHeight, 14);
    EXPECT_FALSE(Line.Style.Contains(TRSVStyleItem::rsvsMoveable));
    EXPECT_EQ(S.GetObjRecord(S.GetObjFromIndex(3)).RulerUnit, TRSUnits::rsuMillimeters);
    const TRSVObject& Text = S.GetObjRecord(S.GetObjFromIndex(8));
    EXPECT_EQ(*Text.Text, u"Text \u00e9");
    // The font colour of a text object lives in its pen colour, not in the font record.
    EXPECT_EQ(Text.PenColor, TColor(0x0000AA));
    // The record is optional, so its presence has to be asserted before it is dereferenced.
    ASSERT_TRUE(Text.LogFont);
    EXPECT_EQ(Text.LogFont->lfHeight, -16);
    EXPECT_EQ(Text.LogFont->lfWeight, FW_BOLD);
    EXPECT_EQ(std::u16string(Text.LogFont->lfFaceName), u"DejaVu Sans");
    const int32_t angle = S.GetObjFromIndex(9);
    EXPECT_EQ(S.GetObjAnglePoints(angle, 0), (TPoint{200, 100}));
    EXPECT_EQ(S.GetObjAnglePoints(angle, 2), (TPoint{150, 50}));
    const int32_t poly = S.GetObjFromIndex(5);
    ASSERT_EQ(S.GetObjPolylinePointsCount(poly), 3);
    EXPECT_NEAR(S.GetObjPolylinePoints(poly, 2).X, 80, 1);
    EXPECT_NEAR(S.GetObjPolylinePoints(poly, 2).Y, 160, 1);
}

// Pictures are held in counted slots of a store. The test follows one picture through copying,
// removal, a copy of the selection and Assign, watching the counts on both sides.
TEST_F(VectLayers, CopiedPicturesTakeSlotsOfTheirOwn) {
    auto A = WhiteVectView();
    auto B = WhiteVectView();
    TRSVObjectStore& S = A->Objects();
    TRSBitmap P = PatternPicture(10, 10);
    const int32_t p1 = S.AddNewObject(rskBITMAP, TRect(0, 0, 10, 10), 0, false);
    S.SetObjBitmap(p1, &P);
    const int32_t p2 = S.AddNewObject(rskBITMAP, TRect(20, 0, 30, 10), 0, false);
    S.SetObjBitmap(p2, &P); // shared with p1
    ASSERT_EQ(S.BitmapRefCount(S.GetObjRecord(p1).BitmapIdx), 2);
    const int32_t line = S.AddNewObject(rskLINE, TRect(1, 2, 3, 4), 0, false);
    // The length is passed explicitly and covers just the two letters, without the terminating
    // zero.
    S.SetObjUserData(line, const_cast<char*>("ud"), 2);

    const int32_t c = A->CopyObjectTo(p1, *B);
    TRSVObjectStore& T = B->Objects();
    // Remembered before the object is removed, because afterwards its record can no longer be
    // asked for the slot.
    const int32_t slot = T.GetObjRecord(c).BitmapIdx;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(T.BitmapRefCount(slot), 1);
    EXPECT_EQ(S.BitmapRefCount(S.GetObjRecord(p1).BitmapIdx), 2); // the source is unchanged
    T.RemoveObject(c);
    // The copy was the only user of the slot, so removing it brings the count from 1 to 0 and the
    // picture is released.
    EXPECT_EQ(T.SlotBitmap(slot), nullptr);

    // The line was created after both pictures but is selected first; the copies must follow the
    // selection, not the drawing order.
    S.AddSelObject(line);
    S.AddSelObject(p2);
    A->CopySelectedObjectsTo(*B);
    ASSERT_EQ(T.ObjectsCount(), 2);
    EXPECT_EQ(T.GetObjKind(T.GetObjFromIndex(0)), rskLINE); // selection order
    EXPECT_EQ(T.GetObjUserDataLength(T.GetObjFromIndex(0)), 2);
    EXPECT_EQ(T.GetObjKind(T.GetObjFromIndex(1)), rskBITMAP);

    A->SetScaleFactor(3.5);
    B->Assign(A.get());
    // Assign replaces instead of adding: the two objects copied before are gone and the three of A
    // remain, along with its scale factor.
    EXPECT_EQ(T.ObjectsCount(), 3);
    EXPECT_DOUBLE_EQ(B->ScaleFactor(), 3.5);
    // Assigning null is allowed and empties the view's objects.
    B->Assign(nullptr);
    EXPECT_EQ(T.ObjectsCount(), 0);
}

// With layer 0 the view has four layers. Removing layer 2 must take exactly the two objects that
// lie on it.
TEST_F(VectLayers, RemovingALayerRemovesItsObjectsOnly) {
    auto V = WhiteVectView();
    for (int i = 0; i < 3; ++i)
        V->LayersAddEx(TRSLayerKind::rslkShape, 10, 10, 20, 20, nullptr, true, false, true, false);
    TRSVObjectStore& S = V->Objects();
    // The two objects of layer 2 are not neighbours, so the removal has to go on correctly after
    // deleting from the middle of the list.
    for (int32_t layer : {0, 2, 1, 2, 3}) {
        const int32_t h = S.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
        S.SetObjLayer(h, layer);
    }
    V->LayersRemove(2);
    EXPECT_EQ(V->LayersCount(), 3);
    ASSERT_EQ(S.ObjectsCount(), 3);
    // The object from layer 3 must not be renumbered to 2 either, although its layer moves down
    // one place.
    for (int32_t h : S.Objects())
        EXPECT_NE(S.GetObjLayer(h), 2);
}

TEST_F(VectLayers, ImageViewImportsObjectAndCombinedFilesAsLayers) {
    TempDir Dir;
    auto V = WhiteVectView(120, 80);
    TRSVObjectStore& S = V->Objects();
    S.AddNewObject(rskLINE, TRect(1, 2, 50, 60), 0, false);
    S.AddNewObject(rskBOX, TRect(5, 5, 40, 30), 0, false);
    S.AddNewObject(rskEXTENDED, TRect(5, 5, 40, 30), 0, false);
    const std::string Rsv = Dir.File("objects.rsv"), All = Dir.File("both.all");
    V->SaveToFileRSV(Rsv, RSV_ALL);
    // Added after the object file was saved, so only the combined file contains a layer of its
    // own.
    V->LayersAddEx(TRSLayerKind::rslkText, 0, 0, 30, 20, nullptr, true, false, true, false);
    V->SaveToFileAll(All, -1);
    {
        TMemoryStream M;
        M.LoadFromFile(All);
        const auto* p = static_cast<const uint8_t*>(M.Memory());
        // Keeps the combined file as a starting input for fuzzing; the bytes are copied into a
        // vector because the stream ends with this block.
        WriteFuzzSeed("vect_all", "text-layer-and-three-objects", std::vector<uint8_t>(p, p + M.Size()));
    }

    auto D = MakePlain(50, 40);
    D->LayersAddEx(TRSLayerKind::rslkShape, 0, 0, 10, 10, nullptr, true, false, true, false);
    // An object file replaces the image and layers: two layers from three objects.
    EXPECT_EQ(D->LayersImport(Rsv, nullptr, 0, false), 2);
    // Layer 0 plus the line and the box; the shape layer added above is gone and the extended
    // object gave nothing.
    ASSERT_EQ(D->LayersCount(), 3);
    EXPECT_EQ(D->GetLayer(1)->Kind(), TRSLayerKind::rslkLine);
    EXPECT_EQ(D->GetLayer(2)->Kind(), TRSLayerKind::rslkShape);
    // Appended, from a stream.
    TFileStream F(Rsv, fmOpenRead);
    // The last argument selects appending: the same two layers are put on top of the three, which
    // makes five.
    EXPECT_EQ(D->LayersImport("", &F, 25, true), 2);
    EXPECT_EQ(D->LayersCount(), 5);
    // A combined file brings its image too (the objects become layers; its own layers are
    // the vector view's and stay there).
    EXPECT_EQ(D->LayersImport(All, nullptr, 0, false), 2);
    // The width changes from 50 to the 120 of the vector view, and the five layers give way to the
    // new layer 0 and two converted objects.
    EXPECT_EQ(D->RSBitmap()->Width(), 120);
    EXPECT_EQ(D->LayersCount(), 3);
    // A damaged file changes nothing.
    const std::string Bad = Dir.File("bad.rsv");
    {
        TFileStream G(Bad, fmCreate);
        // Eight bytes and nothing after them. The length is given because the text contains zeros,
        // and the block closes the file before it is read.
        G.WriteBuffer("RSVW\x10\0\0\0", 8);
        G.Commit();
    }
    // Failure is reported as -1, which cannot be mistaken for a count of imported layers.
    // Appending is off here, yet the old layers stay, so they may be cleared only once the file
    // has been read.
    EXPECT_EQ(D->LayersImport(Bad, nullptr, 25, false), -1);
    EXPECT_EQ(D->LayersCount(), 3);
    EXPECT_EQ(D->LayersImport(Dir.File("missing.rsv"), nullptr, 25, false), -1);
}

} // namespace rs::test::vectlayers_test
