/*
 * Builds layers inside a TFakeLayerOwner and reads their property text back as plain lines.
 * AddSampleLayer takes a fresh layer from AddLayerOfKind, sets the properties shared by the kinds,
 * then those of the concrete class. The owner keeps each layer in its list and callers get a bare
 * pointer, so a layer must not be deleted by the caller or used after the owner is gone.
 * PropertyLines works on a layer from either function, so a test can compare default and changed
 * text.
 */
#pragma once
// One layer of each kind with its own properties set away from their defaults, for the
// record and property-text tests.
#include <string>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "layer_owner_fake.h"
#include "rsxlayers.h"

namespace rs::test {

// A new kind needs an entry here and a case in both switches below; a loop over this array passes
// over a kind that is not listed.
inline constexpr TRSLayerKind kAllLayerKinds[] = {TRSLayerKind::rslkImage, TRSLayerKind::rslkShape,
                                                  TRSLayerKind::rslkLine,  TRSLayerKind::rslkPolyline,
                                                  TRSLayerKind::rslkText,  TRSLayerKind::rslkAngle};

// A new layer of Kind with the kind's defaults, added to V.
inline TRSLayer* AddLayerOfKind(TFakeLayerOwner& V, TRSLayerKind Kind) {
    // Add moves the unique_ptr into the owner's vector and returns the raw pointer, which stays
    // valid when the vector grows because the layer itself does not move.
    switch (Kind) {
    case TRSLayerKind::rslkImage:
        return V.AddImage(8, 8);
    case TRSLayerKind::rslkShape:
        return V.Add(std::make_unique<TRSShapeLayer>(&V));
    case TRSLayerKind::rslkLine:
        return V.Add(std::make_unique<TRSLineLayer>(&V));
    case TRSLayerKind::rslkPolyline:
        return V.Add(std::make_unique<TRSPolylineLayer>(&V));
    case TRSLayerKind::rslkText:
        return V.Add(std::make_unique<TRSTextLayer>(&V));
    case TRSLayerKind::rslkAngle:
        return V.Add(std::make_unique<TRSAngleLayer>(&V));
    }
    // Reached only for a value outside the six cases. AddSampleLayer uses the result unchecked, so
    // its Kind must be one of them.
    return nullptr;
}

// A layer of Kind whose own properties differ from the defaults.
inline TRSLayer* AddSampleLayer(TFakeLayerOwner& V, TRSLayerKind Kind) {
    TRSLayer* L = AddLayerOfKind(V, Kind);
    L->SetName("sample");
    L->SetOpacity(0.375);
    L->SetFillColor(0x00336699);
    L->SetRotate(12.5);
    // A layer whose RS_Font gives null skips the font settings.
    if (TFont* f = L->RS_Font()) {
        f->SetName("DejaVu Sans");
        f->SetHeight(-17);
        f->SetColor(0x00102030);
    }
    // The static_casts are unchecked and rely on AddLayerOfKind having created the matching class
    // for Kind. Returning TStubShapeLayer for rslkShape, for example, would break the cast below,
    // as it derives from TRSLayer directly.
    switch (Kind) {
    case TRSLayerKind::rslkImage: {
        auto* k = static_cast<TRSImageLayer*>(L);
        // Replaces the 8 x 8 bitmap from AddImage; unequal sides let a swap of width and height
        // show.
        k->Bitmap()->Allocate(12, 7, TRSPixelFormat::rs24RGB);
        // As a $00BBGGRR colour this is blue 0x40, green 0x50, red 0x60.
        k->Bitmap()->Fill(static_cast<double>(0x00405060));
        k->SetPosX(5);
        k->SetPosY(6);
        k->SetRotateCenterX(0.3);
        k->SetResampleFilter(TResampleFilter::rfBicubic);
        k->SetUseResampleFilter(true);
        break;
    }
    case TRSLayerKind::rslkShape: {
        auto* k = static_cast<TRSShapeLayer*>(L);
        k->SetShape(static_cast<TRSShape>(17));
        k->SetShapeModifier(3);
        k->SetBounds(20, 30, 140, 90);
        break;
    }
    case TRSLayerKind::rslkLine: {
        auto* k = static_cast<TRSLineLayer*>(L);
        k->SetLinePointsEx(10, 20, 110, 70, false, true);
        k->SetLineColor(0x000000AA);
        k->SetLineWidth(3);
        k->SetShapeFillColor(0x0000AA00);
        // UTF-8 text with one two-byte character: 6 bytes but 5 characters, so byte and character
        // counts differ.
        k->SetLabelText("L\xC3\xA4nge");
        k->SetLabelPosition(static_cast<TRSLineLabelPos>(2));
        k->SetLabelShape(static_cast<TRSShape>(4));
        k->SetLabelAlignment(TRSAlignment::rsjLeft);
        k->SetStartShape(static_cast<TRSLineEndShape>(1));
        k->SetEndShape(static_cast<TRSLineEndShape>(3));
        k->SetShapeSize(14);
        k->SetCurve(0.25);
        k->SetLabelHorzMargin(0.125);
        k->SetLabelVertMargin(0.25);
        k->SetTextOverflow(TRSTextOverflow::rsoShrink);
        k->SetLabelBorderColor(0x00556677);
        k->SetLabelBorderWidth(2);
        k->SetReadOnly(true);
        break;
    }
    case TRSLayerKind::rslkPolyline: {
        auto* k = static_cast<TRSPolylineLayer*>(L);
        k->AddPoint(10, 10, TRSPointBase::rspbBitmap, false);
        k->AddPoint(90, 15, TRSPointBase::rspbBitmap, false);
        k->AddPoint(60, 70, TRSPointBase::rspbBitmap, false);
        k->AddPoint(20, 50, TRSPointBase::rspbBitmap, false);
        k->SetPolylineClosed(true);
        break;
    }
    case TRSLayerKind::rslkText: {
        auto* k = static_cast<TRSTextLayer*>(L);
        k->SetBounds(15, 25, 160, 60);
        k->SetText("first line\r\nsecond line");
        k->SetBorderShape(static_cast<TRSShape>(5));
        k->SetAlignment(TRSAlignment::rsjCenter);
        k->SetLayout(TRSLayout::rslCenter);
        k->SetWordWrap(false);
        k->SetHorzMargin(0.1);
        k->SetVertMargin(0.2);
        k->SetTextOverflow(TRSTextOverflow::rsoHide);
        k->SetBorderRotate(15);
        k->SetTextOffsetX(0.05);
        k->SetTextOffsetY(-0.05);
        k->SetReadOnly(true);
        break;
    }
    case TRSLayerKind::rslkAngle: {
        auto* k = static_cast<TRSAngleLayer*>(L);
        const TPoint p[3] = {{0, 100}, {500, 900}, {1000, 400}};
        k->SetPoints(p, TRSPointBase::rspbRange);
        k->SetLabelText("%s deg");
        k->SetLabelDecimalPlaces(2);
        k->SetAngleMode(TRSAngleMode::rsaSmallOnly);
        break;
    }
    }
    return L;
}

// The lines of L's property text.
inline std::vector<std::string> PropertyLines(TRSLayer& L) {
    TStringList list;
    L.GetProperties(list);
    // Copies the strings out, since the list is destroyed on return.
    std::vector<std::string> r;
    for (int32_t i = 0; i < list.Count(); ++i)
        r.push_back(list.Strings(i));
    return r;
}

} // namespace rs::test
