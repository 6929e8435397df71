// Files written before vector objects and layers shared one item stack: twenty object,
// combined and layer files covering every object kind (lines and line labels with arrows,
// boxes, ellipses, arcs, polylines, angles, texts with curves, memos with formats, pictures
// shared and not, rulers, extended objects, groups, anchored objects) and every layer kind
// (images with masks, shapes, lines with their ends and labels, polylines, texts, angles).
// Each file reads into a fresh view and writes again byte for byte: a change of the stores
// that changes a stored byte fails here. Twenty more (tests/data/vector/conversions) hold what
// the conversions between objects and layers made of every kind, and objects copied and moved
// in selection order, before the conversion asked layers for their drawn form and the stack
// kept the selection order. RS_UPDATE_GOLDEN=1 writes the files anew from the
// scenes below (only ever on purpose: the files are the proof of the old forms).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "file_util.h"
#include "offscreen_view.h"
#include "rsstreamrecords.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsvectobjects.h"
#include "rsxlayers.h"
#include "vect_test_util.h"

namespace rs::test::stack_fixtures_test {

using enum TRSVObjectKind;

// An extended kind storing one number, so a record of its own class is in the files.
struct TFixtureMark : TRSExtendedObject {
    int32_t Number = 0;
    void SaveToStream(TStream& S) override { WriteInt32LE(S, Number); }
    bool LoadFromStream(TStream& S) override {
        Number = ReadInt32LE(S);
        return true;
    }
    std::unique_ptr<TRSExtendedObject> Clone() const override {
        auto C = TRSExtendedObject::Clone();
        if (auto* M = dynamic_cast<TFixtureMark*>(C.get()))
            M->Number = Number;
        return C;
    }
};

void RegisterMark() {
    CreateExtendedObjectRegistry();
    RegisterExtendedObjectClass("TFixtureMark", [] { return std::make_unique<TFixtureMark>(); });
}

TLogFontW Font(const std::u16string& Face, int32_t Height, int32_t Weight = 400, uint8_t Italic = 0) {
    TLogFontW F;
    F.lfHeight = Height;
    F.lfWeight = Weight;
    F.lfItalic = Italic;
    std::copy(Face.begin(), Face.end(), F.lfFaceName);
    return F;
}

TFont LayerFont(const std::string& Face, int32_t Height, TFontStyles Style = {}) {
    TFont F;
    F.SetName(Face);
    F.SetHeight(Height);
    F.SetStyle(Style);
    return F;
}

// ---- object scenes ----

void Lines(TRastrumVect& V) {
    auto& S = V.Objects();
    const TRSVArrowShape shapes[] = {TRSVArrowShape::rssNone, TRSVArrowShape::rssInArrow,
                                     TRSVArrowShape::rssOutArrow};
    int32_t y = 10;
    for (TRSVArrowShape b : shapes)
        for (TRSVArrowShape e : shapes) {
            const int32_t h = S.AddNewObject(rskLINE, TRect(10, y, 150, y + 15), 0x0000FF, false);
            S.SetObjBeginShape(h, b);
            S.SetObjEndShape(h, e);
            S.SetObjShapeWidth(h, 6 + y % 7);
            S.SetObjShapeHeight(h, 12 + y % 5);
            S.SetObjPenWidth(h, 1 + y % 3);
            S.SetObjPenStyle(h, static_cast<TPenStyle>(y / 20 % 5));
            y += 20;
        }
    // A line drawn right to left keeps its direction.
    S.AddNewObject(rskLINE, TRect(200, 120, 20, 5), 0x00FF00, false);
}

void LineLabels(TRastrumVect& V) {
    auto& S = V.Objects();
    const TRSLabelBorder borders[] = {TRSLabelBorder::rslNone, TRSLabelBorder::rslRectangle,
                                      TRSLabelBorder::rslRoundRect, TRSLabelBorder::rslEllipse};
    int32_t i = 0;
    for (TRSLabelBorder b : borders) {
        const int32_t h =
            S.AddNewObject(rskLINELABEL, TRect(20 + i * 30, 10, 60 + i * 40, 90), 0x202020, false);
        S.SetObjText(h, i % 2 ? u"label \u00e9" : u"two\nlines");
        S.SetObjFont(h, Font(u"DejaVu Sans", -12 - i), 0x0000FF);
        S.SetObjLabelBorder(h, b);
        S.SetObjLabelPos(h, i % 2 ? TRSLabelPos::rslBegin : TRSLabelPos::rslEnd);
        S.SetObjLabelBrushColor(h, 0x00FFFF - i);
        S.SetObjLabelBrushStyle(h, i == 3 ? TBrushStyle::bsClear : TBrushStyle::bsSolid);
        S.SetObjBeginShape(h, TRSVArrowShape::rssInArrow);
        S.SetObjEndShape(h, i % 2 ? TRSVArrowShape::rssOutArrow : TRSVArrowShape::rssNone);
        ++i;
    }
}

void BoxesAndEllipses(TRastrumVect& V) {
    auto& S = V.Objects();
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t h =
            S.AddNewObject(i % 2 ? rskELLIPSE : rskBOX, TRect(i * 20, i * 10, i * 20 + 50, i * 10 + 40),
                           static_cast<TColor>(0x101010 * (i + 1)), false);
        S.SetObjBrushStyle(h, static_cast<TBrushStyle>(i % 8));
        S.SetObjBrushColor(h, static_cast<TColor>(0x0F0F0F * i));
        S.SetObjTransparency(h, 255 - i * 20);
        S.SetObjBlendOperation(h, i == 5 ? TRSRenderOperation::rslAdd : TRSRenderOperation::rslNormal);
        S.SetObjBoxHighLight(h, i == 2);
        S.SetObjAspectRatio(h, i == 4);
        if (i == 3) {
            auto& Sh = S.GetObjSoftShadow(h);
            Sh.Enabled = true;
            Sh.Radius = 3.5;
            Sh.SetOffsetX(4);
            Sh.SetOffsetY(-2);
            Sh.Intensity = 70;
            Sh.ShadowColor = TRGB{10, 20, 30};
        }
    }
}

void Arcs(TRastrumVect& V) {
    auto& S = V.Objects();
    const double angles[][2] = {{0, 1.5}, {0.25, 4.5}, {3.0, 6.283185307179586}, {-1, 1}};
    int32_t i = 0;
    for (const auto& a : angles) {
        const int32_t h = S.AddNewObject(rskARC, TRect(10 + i * 40, 10, 60 + i * 40, 70), 0x800080, false);
        S.SetObjArcStartingAngle(h, a[0]);
        S.SetObjArcEndingAngle(h, a[1]);
        S.SetObjPenWidth(h, 1 + i);
        S.SetObjBrushStyle(h, i % 2 ? TBrushStyle::bsSolid : TBrushStyle::bsClear);
        ++i;
    }
}

void Polylines(TRastrumVect& V) {
    auto& S = V.Objects();
    const int32_t open = S.AddNewObject(rskPOLYLINE, TRect(0, 0, 10, 10), 0x0000FF, false);
    S.SetObjPolylinePoints(open, {{5, 5}, {60, 10}, {30, 70}, {90, 90}, {120, 15}});
    S.SetObjBeginShape(open, TRSVArrowShape::rssInArrow);
    S.SetObjEndShape(open, TRSVArrowShape::rssOutArrow);
    const int32_t closed = S.AddNewObject(rskPOLYLINE, TRect(0, 0, 10, 10), 0x00FF00, false);
    S.SetObjPolylinePoints(closed, {{150, 20}, {220, 40}, {180, 110}});
    S.SetObjPolylineClosed(closed, true);
    S.SetObjBrushStyle(closed, TBrushStyle::bsSolid);
    S.SetObjBrushColor(closed, 0x808000);
    // Flat: all points on one row.
    const int32_t flat = S.AddNewObject(rskPOLYLINE, TRect(0, 0, 10, 10), 0x000000, false);
    S.SetObjPolylinePoints(flat, {{10, 150}, {100, 150}, {200, 150}});
    // Points added one by one, then the box resized (the base box stays).
    const int32_t grown = S.AddNewObject(rskPOLYLINE, TRect(0, 0, 10, 10), 0xFF0000, false);
    S.SetObjPolylinePoints(grown, {{40, 120}, {50, 130}});
    S.AddPolyLinePoint(grown, 70, 160);
    S.AddPolyLinePoint(grown, 20, 175);
    S.SetObjRect(grown, TRect(30, 110, 110, 190), false);
}

void Angles(TRastrumVect& V) {
    auto& S = V.Objects();
    const std::vector<std::vector<TPoint>> pts = {{{100, 10}, {10, 10}, {10, 100}},
                                                  {{200, 50}, {150, 100}, {250, 100}},
                                                  {{60, 150}, {120, 180}, {30, 190}}};
    int32_t i = 0;
    for (const auto& p : pts) {
        const int32_t h = S.AddNewObject(rskANGLE, TRect(0, 0, 10, 10), 0x0000FF, false);
        S.SetObjAnglePoints(h, p);
        S.SetObjFont(h, Font(u"DejaVu Sans", -11 - i, i == 1 ? 700 : 400), 0x000080);
        S.SetObjPenWidth(h, 1 + i);
        ++i;
    }
}

void Texts(TRastrumVect& V) {
    auto& S = V.Objects();
    const TRSAlignment aligns[] = {TRSAlignment::rsjLeft, TRSAlignment::rsjRight, TRSAlignment::rsjCenter,
                                   TRSAlignment::rsjJustify};
    int32_t i = 0;
    for (TRSAlignment a : aligns) {
        const int32_t h = S.AddNewObject(rskTEXT, TRect(10, 10 + i * 40, 200, 40 + i * 40), 0x000000, false);
        S.SetObjText(h, i % 2 ? u"Text \u03a9 \u00e4" : u"plain text");
        S.SetObjFont(h, Font(i % 2 ? u"DejaVu Serif" : u"DejaVu Sans", -14 - 2 * i, 400, i == 2), 0x0000FF);
        S.SetObjTextAlign(h, a);
        S.SetObjTextAutoSize(h, i == 1);
        S.SetObjTextEditable(h, i != 2);
        S.SetObjFontQuality(h, i == 3 ? TRSFontQuality::rsfqDraft : TRSFontQuality::rsfqAntialiased);
        S.SetObjFontAngle(h, i * 15.0);
        S.SetObjBrushStyle(h, i == 0 ? TBrushStyle::bsSolid : TBrushStyle::bsClear);
        ++i;
    }
}

void CurvedTexts(TRastrumVect& V) {
    auto& S = V.Objects();
    const int32_t shaped = S.AddNewObject(rskTEXT, TRect(20, 20, 220, 120), 0x000000, false);
    S.SetObjText(shaped, u"Curved along an arc");
    S.SetObjFont(shaped, Font(u"DejaVu Sans", -16), 0x800000);
    S.SetObjTextCurveShape(shaped, TRSCurve::rscArc, 30, true);
    S.SetObjTextCurveCharRot(shaped, 2.5);
    S.SetObjTextCurveStretch(shaped, false);
    const int32_t poly = S.AddNewObject(rskPOLYLINE, TRect(0, 0, 10, 10), 0x0000FF, false);
    S.SetObjPolylinePoints(poly, {{10, 150}, {80, 130}, {150, 180}, {230, 140}});
    const int32_t along = S.AddNewObject(rskTEXT, TRect(10, 130, 230, 180), 0x000000, false);
    S.SetObjText(along, u"along the polyline");
    S.SetObjFont(along, Font(u"DejaVu Serif", -12, 700), 0x008000);
    S.SetObjTextCurveFromPolyline(along, poly);
    S.SetObjTextMaintainAlignmentOnRotate(along, true);
}

void Memos(TRastrumVect& V) {
    auto& S = V.Objects();
    const int32_t memo = S.AddNewObject(rskMEMO, TRect(10, 10, 210, 110), 0, false);
    S.SetObjText(memo, u"first line\nsecond line\nthird");
    S.SetObjFont(memo, Font(u"DejaVu Sans", -13), 0);
    {
        TRSVObject& M = S.GetObjRecord(memo);
        TRSCharInfo plain, bold;
        plain.name = "DejaVu Sans";
        plain.height = -13;
        bold = plain;
        bold.style = TFontStyles{TFontStyle::fsBold, TFontStyle::fsUnderline};
        bold.color = 0x0000FF;
        bold.align = TRSAlignment::rsjCenter;
        M.TextFormat = std::vector<TRSCharInfo>{plain, bold};
        std::vector<int32_t> ref(29, 0);
        for (size_t k = 11; k < 22; ++k)
            ref[k] = 1;
        M.TextFormatRef = ref;
    }
    S.SetObjMemoLineSpace(memo, 2);
    S.SetObjMemoBorderColor(memo, 0x336699);
    S.SetObjMemoBorderStyle(memo, TPenStyle::psDot);
    S.SetObjMemoFixedHeight(memo, 30);
    S.SetObjMemoMarginLeft(memo, 2.5);
    S.SetObjMemoMarginTop(memo, 1);
    S.SetObjMemoMarginRight(memo, 3.25);
    S.SetObjMemoMarginBottom(memo, 0.5);
    S.SetObjMemoCharsBrushStyle(memo, TBrushStyle::bsClear);
    S.SetObjFontLocked(memo, false);
    const int32_t pictured = S.AddNewObject(rskMEMO, TRect(20, 120, 200, 190), 0, false);
    S.SetObjText(pictured, u"over a picture");
    S.SetObjFont(pictured, Font(u"DejaVu Serif", -15, 700), 0xFFFFFF);
    S.SetObjMemoHasBitmap(pictured, true);
    TRSBitmap Pic = PatternPicture(12, 7, 5, 11);
    S.SetObjBitmap(pictured, &Pic);
}

void Pictures(TRastrumVect& V) {
    auto& S = V.Objects();
    TRSBitmap A = PatternPicture(9, 5);
    TRSBitmap B = PatternPicture(6, 8, 17, 3);
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t h = S.AddNewObject(rskBITMAP, TRect(i * 40, 10, i * 40 + 35, 50), 0, false);
        S.SetObjBitmap(h, i < 3 ? &A : &B); // the first three share one slot
        S.SetObjBitmapBorder(h, i == 1);
        S.SetObjTransparency(h, 200 + i * 10);
    }
    // A picture with an alpha channel.
    TRSBitmap C = PatternPicture(10, 10, 3, 29);
    C.AlphaFill(0, 255, TRSGradientDir::gdVertical);
    const int32_t h = S.AddNewObject(rskBITMAP, TRect(20, 80, 120, 180), 0, false);
    S.SetObjBitmap(h, &C);
}

void Rulers(TRastrumVect& V) {
    auto& S = V.Objects();
    const TRSVRulerType types[] = {TRSVRulerType::rsrtRuler, TRSVRulerType::rsrtQuoteBegin,
                                   TRSVRulerType::rsrtQuoteCenter, TRSVRulerType::rsrtQuoteEnd};
    const TRSUnits units[] = {TRSUnits::rsuPixels, TRSUnits::rsuCentimeters, TRSUnits::rsuInches,
                              TRSUnits::rsuMillimeters};
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t h =
            S.AddNewObject(rskRULER, TRect(10, 20 + i * 40, 210 - i * 30, 20 + i * 45), 0, false);
        S.SetObjRulerType(h, types[i]);
        S.SetObjRulerUnit(h, units[i]);
        S.SetObjFont(h, Font(u"DejaVu Sans", -10), 0x000000);
    }
    V.SetScaleFactor(2.5);
}

void Groups(TRastrumVect& V) {
    auto& S = V.Objects();
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t h = S.AddNewObject(i % 3 == 0 ? rskBOX : (i % 3 == 1 ? rskELLIPSE : rskLINE),
                                         TRect(i * 30, i * 20, i * 30 + 40, i * 20 + 30), 0x000080, false);
        S.SetObjName(h, "object " + std::to_string(i) + " \xC3\xA9");
        S.SetObjID(h, 100 + i);
        if (i % 2)
            S.SetObjUserData(h, const_cast<char*>("user\0data"), 9);
    }
    // Two groups: the first three and objects 3 and 5.
    S.UnSelAllObjects();
    for (int32_t i = 0; i < 3; ++i)
        S.AddSelObject(S.GetObjFromIndex(i));
    S.GroupObjects(true);
    S.UnSelAllObjects();
    S.AddSelObject(S.GetObjFromIndex(3));
    S.AddSelObject(S.GetObjFromIndex(5));
    S.GroupObjects(true);
    S.UnSelAllObjects();
    // Styles away from the default.
    S.SetObjStyle(S.GetObjFromIndex(4), TRSVStyle{TRSVStyleItem::rsvsVisible, TRSVStyleItem::rsvsHideGrips});
    S.SetObjStyle(S.GetObjFromIndex(1), TRSVStyle{TRSVStyleItem::rsvsSelectable});
}

void Arranged(TRastrumVect& V) {
    auto& S = V.Objects();
    for (int32_t i = 0; i < 5; ++i)
        S.AddNewObject(rskBOX, TRect(i * 10, i * 10, i * 10 + 60, i * 10 + 60),
                       static_cast<TColor>(0x303030 * i), false);
    // Order changed, one removed (its handle is not given again).
    S.SetObjFrontOf(S.GetObjFromIndex(0), RSV_NONE);
    S.SetObjBackTo(S.GetObjFromIndex(4), RSV_NONE);
    S.SetObjFrontOf(S.GetObjFromIndex(1), RSV_LAST);
    S.RemoveObject(S.GetObjFromIndex(2));
    S.AddNewObject(rskELLIPSE, TRect(5, 100, 95, 150), 0x00FF00, false);
}

void Extended(TRastrumVect& V) {
    RegisterMark();
    auto& S = V.Objects();
    S.SetExtendedObjectToPut("TFixtureMark");
    S.Template().Kind = rskEXTENDED;
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t h = S.AddNewObject(rskEXTENDED, TRect(10 + i * 60, 20, 60 + i * 60, 90), 0, false);
        static_cast<TFixtureMark*>(S.GetObjExtendedObject(h))->Number = 4000 + i;
    }
    S.Template().Kind = rskNONE;
    S.AddNewObject(rskBOX, TRect(0, 100, 50, 150), 0, false);
}

// Every kind once, the first line alone written (a block of one object).
void EveryKind(TRastrumVect& V) {
    Lines(V);
    BoxesAndEllipses(V);
    Arcs(V);
    Polylines(V);
    Angles(V);
    Texts(V);
    Memos(V);
    Pictures(V);
    Rulers(V);
    LineLabels(V);
}

// ---- layer scenes (on the view's image) ----

void Image(TRastrumVect& V, bool Alpha) {
    TRSBitmap* b = V.RSBitmap();
    b->Allocate(64, 48, TRSPixelFormat::rs24RGB);
    b->Fill(static_cast<double>(0x3366CC));
    if (Alpha)
        b->AlphaFill(0, 255, TRSGradientDir::gdHorizontal);
}

void ImagesAndMasks(TRastrumVect& V) {
    Image(V, true);
    TRSBitmap P = PatternPicture(20, 16);
    const int32_t a = V.LayersAdd(&P, 5, 6, true);
    V.GetLayer(a)->SetName("picture");
    V.GetLayer(a)->SetTransparency(180);
    TRSBitmap M;
    M.Allocate(20, 16, TRSPixelFormat::rs24RGB);
    M.Fill(255.0);
    M.AlphaFill(0, 255, TRSGradientDir::gdVertical);
    const int32_t m = V.LayersAdd(&M, 5, 6, true);
    V.GetLayer(m)->SetIsMask(true);
    V.GetLayer(m)->SetMaskInverted(true);
    TRSBitmap Q = PatternPicture(12, 30, 9, 2);
    const int32_t c = V.LayersAdd(&Q, 40, 10, true);
    V.GetLayer(c)->SetRotate(30);
    V.GetLayer(c)->SetVisible(false);
    V.GetLayer(c)->SetLocked(true);
}

void ShapeLayers(TRastrumVect& V) {
    Image(V, false);
    const TRSShape shapes[] = {TRSShape::rssEllipse, TRSShape::rssRectangle, TRSShape::rssRoundRect,
                               TRSShape::rssTriangle, TRSShape::rssStar5};
    int32_t i = 0;
    for (TRSShape s : shapes) {
        auto L = std::make_unique<TRSShapeLayer>(&V);
        L->SetShape(s);
        L->SetBounds(5 + i * 10, 4 + i * 6, 30 + i * 5, 20 + i * 3);
        L->SetBorderColor(static_cast<TColor>(0x800000 + i));
        L->SetBorderWidth(1 + i);
        L->SetFillColor(static_cast<TColor>(0x00FFFF - i * 0x10));
        L->SetName("shape " + std::to_string(i));
        if (i == 3)
            L->SetRotate(45);
        if (i == 4)
            L->SetShapeModifier(30);
        V.LayersAdd(std::move(L));
        ++i;
    }
}

void LineAndPolylineLayers(TRastrumVect& V) {
    Image(V, false);
    const TRSLineEndShape ends[] = {TRSLineEndShape::rsesNone,   TRSLineEndShape::rsesArrow,
                                    TRSLineEndShape::rsesCircle, TRSLineEndShape::rsesDiamond,
                                    TRSLineEndShape::rsesArrow2, TRSLineEndShape::rsesReverseArrow,
                                    TRSLineEndShape::rsesBar,    TRSLineEndShape::rsesDot};
    int32_t i = 0;
    for (TRSLineEndShape e : ends) {
        auto L = std::make_unique<TRSLineLayer>(&V);
        L->SetLinePointsEx(2 + i * 3, 3, 60 - i * 2, 10 + i * 4, false, true);
        L->SetStartShape(ends[(i + 3) % 8]);
        L->SetEndShape(e);
        L->SetShapeSize(6 + i);
        L->SetLineColor(static_cast<TColor>(0x000080 + i));
        L->SetLineWidth(1 + i % 4);
        if (i == 2) {
            L->SetLabelText("label");
            L->SetLabelPosition(TRSLineLabelPos::rslpAbove);
            L->SetLabelFont(LayerFont("DejaVu Sans", -11));
        }
        if (i == 5)
            L->SetCurve(0.3);
        V.LayersAdd(std::move(L));
        ++i;
    }
    auto P = std::make_unique<TRSPolylineLayer>(&V);
    const std::vector<TPoint> pts = {{3, 3}, {40, 8}, {25, 40}, {60, 44}};
    P->SetPoints(pts, false, TRSPointBase::rspbBitmap);
    P->SetLineColor(0x008000);
    P->SetLineWidth(2);
    V.LayersAdd(std::move(P));
    auto C = std::make_unique<TRSPolylineLayer>(&V);
    C->SetPoints(TRSShape::rssStar5, true);
    C->SetBounds(10, 10, 30, 30);
    C->SetFillColor(0x00C0C0);
    V.LayersAdd(std::move(C));
}

void TextLayers(TRastrumVect& V) {
    Image(V, false);
    const TRSAlignment aligns[] = {TRSAlignment::rsjLeft, TRSAlignment::rsjCenter, TRSAlignment::rsjRight};
    int32_t i = 0;
    for (TRSAlignment a : aligns) {
        auto T = std::make_unique<TRSTextLayer>(&V);
        T->SetFont(LayerFont(i == 1 ? "DejaVu Serif" : "DejaVu Sans", -12 - i,
                             i == 2 ? TFontStyles{TFontStyle::fsBold} : TFontStyles{}));
        T->SetText(i == 0 ? "Ebene \xC3\xA4" : "two\nlines");
        T->SetAlignment(a);
        T->SetBounds(4 + i * 5, 5 + i * 12, 50, 14);
        T->SetBorderShape(i == 1 ? TRSShape::rssRoundRect : TRSShape::rssRectangle);
        T->SetWordWrap(i != 2);
        T->SetHorzMargin(1.5 * i);
        if (i == 2)
            T->SetRotate(15);
        T->SetName("text " + std::to_string(i));
        V.LayersAdd(std::move(T));
        ++i;
    }
}

void AngleLayers(TRastrumVect& V) {
    Image(V, false);
    const std::vector<std::vector<TPoint>> pts = {{{50, 5}, {5, 5}, {5, 40}}, {{60, 20}, {30, 40}, {10, 10}}};
    int32_t i = 0;
    for (const auto& p : pts) {
        auto A = std::make_unique<TRSAngleLayer>(&V);
        A->SetPoints(p, TRSPointBase::rspbBitmap);
        A->SetLineColor(static_cast<TColor>(0x0000C0 + i));
        A->SetLineWidth(1 + i);
        A->SetLabelDecimalPlaces(i + 1);
        V.LayersAdd(std::move(A));
        ++i;
    }
}

// The objects of every kind made layers by the view's own conversion.
void LayersFromObjects(TRastrumVect& V) {
    auto Src = TRastrumVect::CreateInternal();
    Image(*Src, false);
    EveryKind(*Src);
    Image(V, false);
    Src->CopyAllObjectsTo(V);
}

void ObjectsOnLayers(TRastrumVect& V) {
    ImagesAndMasks(V);
    auto& S = V.Objects();
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t h = S.AddNewObject(i % 2 ? rskELLIPSE : rskLINE, TRect(2 + i * 5, 3, 30 + i * 5, 40),
                                         0xFF0000, false);
        S.SetObjLayer(h, i % 3);
    }
}

// ---- conversions between objects and layers, and the selection order ----

// Every layer of V gets an identity from its place, so the layers a scene makes write the
// same bytes each time (a new layer's identity is drawn at random).
void FixLayerIdentities(TRastrumView& V) {
    for (int32_t i = 0; i < V.LayersCount(); ++i) {
        TGUID G;
        G.D1 = 0x52530000u + static_cast<uint32_t>(i);
        G.D2 = 0x7674;
        G.D4[7] = static_cast<uint8_t>(i);
        V.GetLayer(i)->SetGuid(G);
    }
}

using TScene = std::function<void(TRastrumVect&)>;

// The objects Scene makes, each the layer of a plain view that CopyAllObjectsTo makes of it;
// V reads those layers.
TScene AsLayers(TScene Scene) {
    return [Scene](TRastrumVect& V) {
        auto Src = TRastrumVect::CreateInternal();
        Image(*Src, false);
        Scene(*Src);
        auto Plain = TopLeftView<TRastrumView>(64, 48);
        Plain->RSBitmap()->Assign(Src->RSBitmap());
        EXPECT_GT(Src->CopyAllObjectsTo(*Plain), 0);
        FixLayerIdentities(*Plain);
        TMemoryStream S;
        Plain->LayersSaveToStream(S, -1);
        S.SetPosition(0);
        EXPECT_TRUE(V.LayersLoadFromStream(S));
    };
}

// The layers LayerScene makes, each the object CopyAllLayersFrom makes of it (layer 0 and the
// image layers too WithImages).
TScene AsObjects(TScene LayerScene, bool WithImages) {
    return [LayerScene, WithImages](TRastrumVect& V) {
        auto Src = TRastrumVect::CreateInternal();
        LayerScene(*Src);
        EXPECT_GT(V.CopyAllLayersFrom(*Src, WithImages, WithImages), 0);
    };
}

// Line layers as rulers, labels and plain lines: every label place, labels with and without a
// border (none by width, none by colour) and fill, read-only ones, ruler units.
void LabelledLineLayers(TRastrumVect& V) {
    Image(V, false);
    using enum TRSLineLabelPos;
    struct TRow {
        TRSRulerMode Mode;
        TRSLineLabelPos Pos;
        const char* Text;
        TRSShape Shape;
        int32_t BorderWidth;
        TColor BorderColor, Fill;
        bool ReadOnly;
        TRSAlignment Align;
        TRSUnits Units;
    };
    const TRow rows[] = {
        {TRSRulerMode::rsrmLabel, rslpAbove, "", TRSShape::rssRectangle, 1, 0, clNone, false,
         TRSAlignment::rsjLeft, TRSUnits::rsuCentimeters},
        {TRSRulerMode::rsrmLabel, rslpBelow, "r", TRSShape::rssEllipse, 2, 0x0000FF, 0x00FFFF, true,
         TRSAlignment::rsjCenter, TRSUnits::rsuInches},
        {TRSRulerMode::rsrmLabel, rslpAtStart, "start", TRSShape::rssRoundRect, 1, 0x00FF00, clNone, false,
         TRSAlignment::rsjRight, TRSUnits::rsuPixels},
        {TRSRulerMode::rsrmNone, rslpAtEnd, "end \xC3\xA9", TRSShape::rssEllipse, 0, 0xFF0000, 0x808080,
         false, TRSAlignment::rsjLeft, TRSUnits::rsuMillimeters},
        {TRSRulerMode::rsrmNone, rslpAtEnd, "no colour", TRSShape::rssRoundRect, 3, clNone, 0x404040, true,
         TRSAlignment::rsjJustify, TRSUnits::rsuPixels},
        {TRSRulerMode::rsrmHintOnly, rslpHide, "hidden", TRSShape::rssEllipse, 1, 0x000000, clNone, false,
         TRSAlignment::rsjCenter, TRSUnits::rsuPixels},
        {TRSRulerMode::rsrmNone, rslpAbove, "", TRSShape::rssRectangle, 1, 0x000000, clNone, false,
         TRSAlignment::rsjLeft, TRSUnits::rsuPixels},
    };
    const TRSLineEndShape ends[] = {TRSLineEndShape::rsesNone, TRSLineEndShape::rsesArrow,
                                    TRSLineEndShape::rsesBar, TRSLineEndShape::rsesCircle};
    int32_t i = 0;
    for (const TRow& r : rows) {
        auto L = std::make_unique<TRSLineLayer>(&V);
        L->SetLinePointsEx(3 + i * 4, 4 + i * 5, 58 - i * 3, 40 - i * 2, false, true);
        L->SetRulerMode(r.Mode);
        L->SetLabelText(r.Text);
        L->SetLabelPosition(r.Pos);
        L->SetLabelShape(r.Shape);
        L->SetLabelBorderWidth(r.BorderWidth);
        L->SetLabelBorderColor(r.BorderColor);
        L->SetLabelFillColor(r.Fill);
        L->SetReadOnly(r.ReadOnly);
        L->SetLabelAlignment(r.Align);
        L->SetRulerUnits(r.Units);
        L->SetLabelFont(LayerFont(i % 2 ? "DejaVu Serif" : "DejaVu Sans", -10 - i,
                                  i == 3 ? TFontStyles{TFontStyle::fsItalic} : TFontStyles{}));
        L->SetStartShape(ends[i % 4]);
        L->SetEndShape(ends[(i + 1) % 4]);
        L->SetShapeSize(5 + i);
        V.LayersAdd(std::move(L));
        ++i;
    }
}

// The text layers after CopyAllLayersFrom took them as objects (each sized to its text).
void TextLayersAfterCopy(TRastrumVect& V) {
    TextLayers(V);
    auto W = TRastrumVect::CreateInternal();
    EXPECT_EQ(W->CopyAllLayersFrom(V, false, false), 3);
    FixLayerIdentities(V);
}

// Objects of every kind through layers and back.
void RoundTrip(TRastrumVect& V) {
    auto Src = TRastrumVect::CreateInternal();
    Image(*Src, false);
    EveryKind(*Src);
    auto Plain = TopLeftView<TRastrumView>(64, 48);
    Plain->RSBitmap()->Assign(Src->RSBitmap());
    Src->CopyAllObjectsTo(*Plain);
    V.CopyAllLayersFrom(*Plain, false, true);
}

// Boxes selected one by one, a group whole, one selected again, one taken out and selected
// again: CopySelectedObjectsTo copies them in selection order.
void SelectionCopied(TRastrumVect& V) {
    auto Src = TRastrumVect::CreateInternal();
    auto& S = Src->Objects();
    std::vector<int32_t> h;
    for (int32_t i = 0; i < 7; ++i)
        h.push_back(S.AddNewObject(i % 2 ? rskELLIPSE : rskBOX, TRect(i * 12, i * 7, i * 12 + 30, i * 7 + 25),
                                   static_cast<TColor>(0x202020 * (i + 1)), false));
    S.SetObjGroupIndex(h[1], 7);
    S.SetObjGroupIndex(h[5], 7);
    S.AddSelObject(h[4]);
    S.AddSelObject(h[0]);
    S.SelectObjectWithEvent(h[5]); // and h[1], its group
    S.AddToSelection(h[0], false); // selected already: listed once
    S.AddSelObject(h[3]);
    S.UnSelObject(h[4]);
    S.AddSelObject(h[4]);
    Src->CopySelectedObjectsTo(V);
}

// The selection moved in selection order: before object 0, then to the bottom.
void SelectionArranged(TRastrumVect& V) {
    auto& S = V.Objects();
    std::vector<int32_t> h;
    for (int32_t i = 0; i < 6; ++i)
        h.push_back(S.AddNewObject(rskBOX, TRect(i * 9, i * 9, i * 9 + 40, i * 9 + 40),
                                   static_cast<TColor>(0x2A2A2A * i), false));
    S.AddSelObject(h[4]);
    S.AddSelObject(h[1]);
    S.AddSelObject(h[3]);
    S.SetObjFrontOf(RSV_ALLSELECTED, h[0]);
    S.UnSelAllObjects();
    S.AddSelObject(h[5]);
    S.AddSelObject(h[2]);
    S.SetObjBackTo(RSV_ALLSELECTED, RSV_NONE);
}

// ---- the files ----

enum class TForm : uint8_t { Objects, OneObject, Combined, Layers };

const char* const kConversions = "vector/conversions";

struct TFixture {
    const char* Name;
    TForm Form;
    int32_t Compression; // combined and layer files: the pictures' compression
    std::function<void(TRastrumVect&)> Make;
    // The file holds the scene as read back and written again: a store that removed or
    // rearranged objects writes its own handles, which a store reading them numbers anew, and
    // a view that read layers has its bottom layer selected, where the scene has its last.
    bool Settled = false;
    const char* Folder = "stack_fixtures";
};

const std::vector<TFixture>& Fixtures() {
    static const std::vector<TFixture> list = {
        {"lines_arrows.rsv", TForm::Objects, 0, Lines},
        {"line_labels.rsv", TForm::Objects, 0, LineLabels},
        {"boxes_ellipses.rsv", TForm::Objects, 0, BoxesAndEllipses},
        {"arcs.rsv", TForm::Objects, 0, Arcs},
        {"polylines.rsv", TForm::Objects, 0, Polylines},
        {"angles.rsv", TForm::Objects, 0, Angles},
        {"texts.rsv", TForm::Objects, 0, Texts},
        {"curved_texts.rsv", TForm::Objects, 0, CurvedTexts},
        {"memos.rsv", TForm::Objects, 0, Memos},
        {"pictures.rsv", TForm::Objects, 0, Pictures},
        {"rulers.rsv", TForm::Objects, 0, Rulers},
        {"groups.rsv", TForm::Objects, 0, Groups},
        {"arranged.rsv", TForm::Objects, 0, Arranged, true},
        {"extended.rsv", TForm::Objects, 0, Extended},
        {"one_object.rsv", TForm::OneObject, 0, EveryKind, true},
        {"every_kind_on_layers.rsa", TForm::Combined, -1, ObjectsOnLayers, true},
        {"images_masks.rsl", TForm::Layers, -2, ImagesAndMasks, true},
        {"shapes.rsl", TForm::Layers, -1, ShapeLayers, true},
        {"lines_polylines.rsl", TForm::Layers, -1, LineAndPolylineLayers, true},
        {"texts.rsl", TForm::Layers, -1, TextLayers, true},
        {"angles.rsl", TForm::Layers, -1, AngleLayers, true},
        {"layers_from_objects.rsl", TForm::Layers, -2, LayersFromObjects, true},
        // Written before the conversions asked layers for their drawn form and the stack kept
        // the selection order: every object kind made layers and back, the stores of both
        // fed in selection order. Their layers have fixed identities, so these scenes are
        // compared too.
        {"objects_lines.rsl", TForm::Layers, -1, AsLayers(Lines), true, kConversions},
        {"objects_line_labels.rsl", TForm::Layers, -1, AsLayers(LineLabels), true, kConversions},
        {"objects_rulers.rsl", TForm::Layers, -1, AsLayers(Rulers), true, kConversions},
        {"objects_boxes_ellipses.rsl", TForm::Layers, -1, AsLayers(BoxesAndEllipses), true, kConversions},
        {"objects_arcs.rsl", TForm::Layers, -1, AsLayers(Arcs), true, kConversions},
        {"objects_polylines.rsl", TForm::Layers, -1, AsLayers(Polylines), true, kConversions},
        {"objects_angles.rsl", TForm::Layers, -1, AsLayers(Angles), true, kConversions},
        {"objects_texts.rsl", TForm::Layers, -1, AsLayers(Texts), true, kConversions},
        {"objects_memos.rsl", TForm::Layers, -1, AsLayers(Memos), true, kConversions},
        {"objects_pictures.rsl", TForm::Layers, -1, AsLayers(Pictures), true, kConversions},
        {"layers_labelled_lines.rsv", TForm::Objects, 0, AsObjects(LabelledLineLayers, false), false,
         kConversions},
        {"layers_lines_polylines.rsv", TForm::Objects, 0, AsObjects(LineAndPolylineLayers, false), false,
         kConversions},
        {"layers_texts.rsv", TForm::Objects, 0, AsObjects(TextLayers, false), false, kConversions},
        {"layers_angles.rsv", TForm::Objects, 0, AsObjects(AngleLayers, false), false, kConversions},
        {"layers_shapes.rsv", TForm::Objects, 0, AsObjects(ShapeLayers, false), false, kConversions},
        {"layers_images.rsv", TForm::Objects, 0, AsObjects(ImagesAndMasks, true), false, kConversions},
        {"texts_after_copy.rsl", TForm::Layers, -1, TextLayersAfterCopy, true, kConversions},
        {"round_trip.rsv", TForm::Objects, 0, RoundTrip, false, kConversions},
        {"selection_copied.rsv", TForm::Objects, 0, SelectionCopied, false, kConversions},
        {"selection_arranged.rsv", TForm::Objects, 0, SelectionArranged, true, kConversions},
    };
    return list;
}

std::vector<uint8_t> StreamBytes(TMemoryStream& S) {
    std::vector<uint8_t> b(static_cast<size_t>(S.Size()));
    S.SetPosition(0);
    if (!b.empty())
        S.ReadBuffer(b.data(), static_cast<int64_t>(b.size()));
    return b;
}

// What a view holding the fixture's content writes in the fixture's form.
std::vector<uint8_t> Written(TRastrumVect& V, const TFixture& F) {
    TMemoryStream S;
    switch (F.Form) {
    case TForm::Objects:
        V.SaveToStreamRSV(S, RSV_ALL);
        break;
    case TForm::OneObject:
        V.SaveToStreamRSV(S, V.Objects().GetObjFromIndex(0));
        break;
    case TForm::Combined:
        V.SaveToStreamAll(S, F.Compression);
        break;
    case TForm::Layers:
        V.LayersSaveToStream(S, F.Compression);
        break;
    }
    return StreamBytes(S);
}

bool Read(TRastrumVect& V, const TFixture& F, const std::vector<uint8_t>& Bytes) {
    TMemoryStream S;
    S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    S.SetPosition(0);
    switch (F.Form) {
    case TForm::Objects:
    case TForm::OneObject:
        return V.LoadFromStreamRSV(S, false);
    case TForm::Combined:
        return V.LoadFromStreamAll(S);
    case TForm::Layers:
        return V.LayersLoadFromStream(S);
    }
    return false;
}

// The bytes the fixture's scene gives in the fixture's form (Settled: read and written again).
std::vector<uint8_t> SceneBytes(const TFixture& F) {
    auto Made = TRastrumVect::CreateInternal();
    F.Make(*Made);
    std::vector<uint8_t> b = Written(*Made, F);
    if (F.Settled) {
        auto Again = TRastrumVect::CreateInternal();
        EXPECT_TRUE(Read(*Again, F, b));
        b = Written(*Again, F);
    }
    return b;
}

std::string PathOf(const TFixture& F) {
    return std::string(RS_TEST_DATA) + "/" + F.Folder + "/" + F.Name;
}

class StackFixtures : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterMark();
    }
};

// Each file reads and writes again byte for byte; a read file written in the one-object form
// holds its one object.
TEST_F(StackFixtures, FilesWrittenBeforeReadBackByteIdentical) {
    const char* update = std::getenv("RS_UPDATE_GOLDEN");
    for (const TFixture& F : Fixtures()) {
        SCOPED_TRACE(F.Name);
        if (update && *update == '1')
            WriteAll(PathOf(F), SceneBytes(F));
        const std::vector<uint8_t> Stored = ReadBytes(PathOf(F));
        ASSERT_FALSE(Stored.empty());
        auto V = TRastrumVect::CreateInternal();
        ASSERT_TRUE(Read(*V, F, Stored));
        const TFixture Again{
            F.Name, F.Form == TForm::OneObject ? TForm::Objects : F.Form, F.Compression, {}, false};
        const std::vector<uint8_t> Rewritten = Written(*V, Again);
        ASSERT_EQ(Rewritten.size(), Stored.size());
        EXPECT_TRUE(Rewritten == Stored);
    }
}

// The object scenes still write what the files hold: a writer that changed what it writes of a
// live store shows here first, and so does a conversion between objects and layers that makes
// other layers or objects. (Layer records carry an identity drawn at random when a layer is
// made: the conversion scenes fix theirs, the other files of layers are compared above only.)
TEST_F(StackFixtures, TheObjectScenesWriteTheStoredBytes) {
    for (const TFixture& F : Fixtures()) {
        if (F.Form != TForm::Objects && F.Form != TForm::OneObject && F.Folder != kConversions)
            continue;
        SCOPED_TRACE(F.Name);
        EXPECT_TRUE(SceneBytes(F) == ReadBytes(PathOf(F)));
    }
}

} // namespace rs::test::stack_fixtures_test
